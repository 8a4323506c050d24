#include "media/common/gfile_list.h"

#include <string.h>

#include "foundations/cmdline.h"
#include "foundations/sequence_digits.h"
#include "media/common/media_file.h"

namespace {

const u32 kListFileBuffer = 4096;
// Sequence numbers are kept well inside 64 bits so that first + E - 1 cannot wrap.
const u64 kLargestNumber = u64(1) << 62;

enum LineRead { kLineRead, kLineTooLong, kLineNone };

// One line of the list file without its CR LF; an over-long line is consumed whole. Carriage
// returns past the room belong to the line's end (a full line written with CR LF fits) unless
// more text follows them.
LineRead ReadLine(MediaFile* f, char* line, u32 room) {
  u32 n = 0;
  bool any = false, tooLong = false;
  u8 b;
  while (MediaFileRead(f, &b, 1) == 1) {
    any = true;
    if (b == '\n') break;
    if (n + 1 < room) {
      line[n++] = char(b);
    } else if (b != '\r') {
      tooLong = true;
    }
  }
  while (n && line[n - 1] == '\r') --n;
  line[n] = 0;
  if (!any) return kLineNone;
  return tooLong ? kLineTooLong : kLineRead;
}

// Reads decimal digits at *p (saturating); false when there are none.
bool ReadNumber(const char** p, u64* value) {
  if (**p < '0' || **p > '9') return false;
  u64 v = 0;
  while (**p >= '0' && **p <= '9') {
    v = v * 10 + u64(**p - '0');
    if (v > kLargestNumber) v = kLargestNumber;
    ++*p;
  }
  *value = v;
  return true;
}

struct LineSwitches {
  u32 Start, End, Repeats;
  bool Defaults;  // neither S nor E was given
};

// Takes S, E and L off the line and trims it. A negative S or E counts as not given.
LineSwitches TakeSwitches(char* line) {
  LineSwitches s;
  const s32 start = GetSwitchNum(line, 'S', 1);
  const s32 end = GetSwitchNum(line, 'E', s32(kListDefaultEnd));
  const s32 repeats = GetSwitchNum(line, 'L', 0);
  s.Start = start > 0 ? u32(start) : 1;
  s.End = end >= 0 ? u32(end) : kListDefaultEnd;
  s.Repeats = repeats > 1 ? u32(repeats - 1) : 0;
  s.Defaults = s.Start == 1 && s.End == kListDefaultEnd;
  Trim(line);
  return s;
}

// Starts the sequence of a pattern line; false when the pattern does not fit.
bool StartSequence(ListCursor* c, const char* line, const LineSwitches& s) {
  const char* star = strchr(line, '*');
  const size_t patternBytes = star ? size_t(star - line) : strlen(line);
  if (patternBytes >= sizeof c->Pattern) return false;
  memcpy(c->Pattern, line, patternBytes);
  c->Pattern[patternBytes] = 0;
  u64 start = s.Start, end = s.End;
  bool hasLast = false;
  if (star) {
    const char* p = star + 1;
    u64 first = 0, last = 0;
    ReadNumber(&p, &first);
    if (*p == '-') {
      ++p;
      hasLast = ReadNumber(&p, &last);
    }
    start = first + s.Start - 1;
    end = first + s.End - 1;
    if (hasLast && end > last) end = last;
  }
  c->Backwards = end < start;
  c->First = start;
  c->Count = (c->Backwards ? start - end : end - start) + 1;
  c->Index = 0;
  c->OpenEnded = !hasLast;
  c->Opened = 0;
  return true;
}

ListStep NextOfSequence(ListCursor* c, ListEntry* e) {
  const u64 number = c->Backwards ? c->First - c->Index : c->First + c->Index;
  ++c->Index;
  e->Start = e->End = 0;
  e->FromSequence = true;
  e->OpenEnded = c->OpenEnded;
  const size_t length = SequenceFillDigits(e->Name, sizeof e->Name, c->Pattern, number);
  return length < sizeof e->Name ? kListEntry : kListTooLong;
}

// Gives the entry of a line read (file or given name): a sequence's first number, a plain
// name, or nothing for a comment or an empty line (*skip).
ListStep EntryOfLine(ListCursor* c, char* line, bool fromFile, ListEntry* e, bool* skip) {
  *skip = false;
  char parsed[kListLineLongest + 1];
  CopyBounded(parsed, sizeof parsed, line);
  const LineSwitches s = TakeSwitches(parsed);
  if (parsed[0] == '#' || parsed[0] == 0) {
    *skip = true;
    return kListEntry;
  }
  if (ListNameIsSequence(parsed)) {
    if (!StartSequence(c, parsed, s)) {
      CopyBounded(e->Name, sizeof e->Name, parsed);
      return kListTooLong;
    }
    return NextOfSequence(c, e);
  }
  // A name given directly is used as it stands, switch text and all.
  const char* name = fromFile ? parsed : line;
  CopyBounded(e->Name, sizeof e->Name, name);
  if (strlen(name) >= sizeof e->Name) return kListTooLong;
  e->FromSequence = e->OpenEnded = false;
  e->Start = fromFile && !s.Defaults ? s.Start : 0;
  e->End = fromFile && !s.Defaults ? s.End : 0;
  if (fromFile && s.Repeats) {
    c->Repeats = s.Repeats;
    c->Saved = *e;
  }
  return kListEntry;
}

}  // namespace

// A sequence pattern writes its varying digits as "?" before any "*": a "?" only after it
// would give every number the same name.
bool ListNameIsSequence(const char* name) {
  const char* mark = strchr(name, '?');
  const char* star = strchr(name, '*');
  return mark && (!star || mark < star);
}

bool ListNameIsList(const char* name) {
  const size_t n = strlen(name);
  return n >= 4 && CompareNoCase(name + n - 4, ".LST") == 0;
}

bool ListCursorOpenFile(ListCursor* cursor, const char* listName) {
  memset(cursor, 0, sizeof *cursor);
  cursor->File = MediaFileOpenRead(listName, kListFileBuffer);
  return cursor->File != nullptr;
}

bool ListCursorOpenMemory(ListCursor* cursor, const void* bytes, u32 size) {
  memset(cursor, 0, sizeof *cursor);
  cursor->File = MediaFileOpenMemory(bytes, size, "list");
  return cursor->File != nullptr;
}

bool ListCursorOfName(ListCursor* cursor, const char* name) {
  memset(cursor, 0, sizeof *cursor);
  if (strlen(name) >= sizeof cursor->Given) return false;
  CopyBounded(cursor->Given, sizeof cursor->Given, name);
  return true;
}

void ListCursorClose(ListCursor* cursor) {
  MediaFileClose(cursor->File);
  cursor->File = nullptr;
}

void ListCursorRewind(ListCursor* cursor) {
  if (cursor->File) MediaFileSeek(cursor->File, 0);
  cursor->GivenTaken = false;
  cursor->Count = cursor->Index = 0;
  cursor->Repeats = 0;
}

ListStep GFileNextListName(ListCursor* c, ListEntry* e) {
  memset(e, 0, sizeof *e);
  if (c->Repeats) {
    --c->Repeats;
    *e = c->Saved;
    return kListEntry;
  }
  if (c->Index < c->Count) return NextOfSequence(c, e);
  c->Count = c->Index = 0;
  char line[kListLineLongest + 1];
  for (;;) {
    bool fromFile = c->File != nullptr;
    if (fromFile) {
      const LineRead r = ReadLine(c->File, line, sizeof line);
      if (r == kLineTooLong) {
        CopyBounded(e->Name, sizeof e->Name, line);
        return kListTooLong;
      }
      if (r == kLineNone) break;
    } else {
      if (c->GivenTaken) break;
      c->GivenTaken = true;
      CopyBounded(line, sizeof line, c->Given);
    }
    bool skip;
    const ListStep step = EntryOfLine(c, line, fromFile, e, &skip);
    if (!skip) return step;
  }
  ListCursorRewind(c);
  memset(e, 0, sizeof *e);
  return kListEnd;
}

u32 ListCursorRepeatsLeft(const ListCursor* cursor) { return cursor->Repeats; }

void ListCursorSkipRepeats(ListCursor* cursor, u32 n) {
  cursor->Repeats -= n < cursor->Repeats ? n : cursor->Repeats;
}

void ListCursorEntryOpened(ListCursor* cursor) {
  if (cursor->Index) ++cursor->Opened;
}

bool ListCursorEntryMissing(ListCursor* cursor, const ListEntry* entry) {
  if (!entry->FromSequence || !entry->OpenEnded || cursor->Opened == 0) return false;
  cursor->Index = cursor->Count;
  return true;
}
