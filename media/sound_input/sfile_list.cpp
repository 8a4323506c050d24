// List files and numbered sequences as a kind of the sound input: the entries opened one at a
// time in the list's output format, one after another. A list within a list is opened one level
// deeper, and an entry past kListDepthLimit is skipped, so that a list naming itself (or a cycle
// of lists) ends instead of recursing without end.
#include <stdio.h>
#include <string.h>

#include "decoder/allocator.h"
#include "media/common/gfile_list.h"
#include "media/sound_input/sfile.h"

namespace {

const u32 kListDepthLimit = 8;
const char kNoFiles[] = "No files in the list file.";
const char kTooDeep[] = "Lists within lists go too deep: %s is skipped.";

struct ListFormat {
  u32 Rate, Bits, Channels;
};

struct ListState {
  ListCursor Cursor;
  SFile* Entry;
  ListFormat Format;
  u32 Depth;
  u64 Skip;      // output bytes before the (trimmed) start
  u64 SkipLeft;  // of them still to pass
};

SFile* OpenEntry(const ListState* l, const ListEntry& e, MessageCallback listCallback, u32* reported) {
  SFileRequest r{};
  r.Name = e.Name;
  r.Rate = l->Format.Rate;
  r.Bits = l->Format.Bits;
  r.Channels = l->Format.Channels;
  r.Start = -s32(e.Start);
  r.End = -s32(e.End);
  r.ListDepth = l->Depth + 1;
  r.ListCallback = listCallback;
  r.DepthReported = reported;
  return SFileOpenRequest(r);
}

// The next entry that opens, or null at the end of the list. Names that do not fit and lines
// that do not open are passed over, with their repeats. A sequence ends at its first number
// that does not open, where the graphics input's walk of it ends too: a range may hold
// billions of numbers, and each would cost a failed open.
SFile* NextEntry(ListState* l, MessageCallback listCallback, u32* reported) {
  ListEntry e;
  for (;;) {
    const ListStep step = GFileNextListName(&l->Cursor, &e);
    if (step == kListEnd) return nullptr;
    if (step == kListTooLong) continue;
    SFile* entry = OpenEntry(l, e, listCallback, reported);
    if (entry) {
      ListCursorEntryOpened(&l->Cursor);
      if (SFileOutputBytes(entry) == 0) l->Cursor.Repeats = 0;  // repeats of nothing add nothing
      return entry;
    }
    if (e.FromSequence) {
      l->Cursor.Index = l->Cursor.Count;
    } else {
      l->Cursor.Repeats = 0;
    }
  }
}

// The repeats still due of the line the last entry came from (none for a sequence's numbers).
u32 RepeatsLeft(const ListState* l) { return l->Cursor.Repeats; }

u64 Times(u64 bytes, u64 times) { return bytes && times > ~u64(0) / bytes ? ~u64(0) : bytes * times; }
u64 Sum(u64 a, u64 b) { return a > ~u64(0) - b ? ~u64(0) : a + b; }

// Passes over what is left to skip: whole entries while it covers them, then bytes of the
// entry it ends in.
bool SkipInto(ListState* l) {
  while (l->SkipLeft) {
    if (!l->Entry) l->Entry = NextEntry(l, nullptr, nullptr);
    if (!l->Entry) return false;
    const u64 whole = SFileOutputBytes(l->Entry);
    if (l->SkipLeft >= whole) {
      // This entry and the repeats of its line that the skip covers as well.
      const u64 covered = whole ? l->SkipLeft / whole - 1 : 0;
      const u32 repeats = covered < RepeatsLeft(l) ? u32(covered) : RepeatsLeft(l);
      l->Cursor.Repeats -= repeats;
      l->SkipLeft -= whole * (u64(repeats) + 1);
      SFileClose(l->Entry);
      l->Entry = nullptr;
      continue;
    }
    u8 dropped[4096];
    const u32 piece = sizeof dropped - sizeof dropped % l->Entry->FrameBytes;
    const u32 want = u32(l->SkipLeft < piece ? l->SkipLeft : piece);
    const u32 got = SFileGet(l->Entry, dropped, want);
    if (got == 0) return false;
    l->SkipLeft -= got;
  }
  return true;
}

u32 Read(void* state, u8* buffer, u32 capacity) {
  ListState* l = static_cast<ListState*>(state);
  if (!SkipInto(l)) return 0;
  for (;;) {
    if (!l->Entry) l->Entry = NextEntry(l, nullptr, nullptr);
    if (!l->Entry) return 0;
    const u32 got = SFileGet(l->Entry, buffer, capacity);
    if (got) return got;
    SFileClose(l->Entry);
    l->Entry = nullptr;
  }
}

bool Position(void* state, u64 skip, u64) {
  ListState* l = static_cast<ListState*>(state);
  l->Skip = l->SkipLeft = skip;
  return true;
}

bool Rewind(void* state) {
  ListState* l = static_cast<ListState*>(state);
  SFileClose(l->Entry);
  l->Entry = nullptr;
  ListCursorRewind(&l->Cursor);
  l->SkipLeft = l->Skip;
  return true;
}

void Close(void* state) {
  ListState* l = static_cast<ListState*>(state);
  SFileClose(l->Entry);
  ListCursorClose(&l->Cursor);
  MemFree(l);
}

// Every entry opened once: the sum of their lengths in the output format, whose parts the
// caller left open come from the first entry that opens.
u64 Walk(ListState* l, const SFileRequest& r) {
  u32 reported = 0;
  MessageCallback listCallback = r.ListDepth ? r.ListCallback : r.Callback;
  u32* depthReported = r.ListDepth ? r.DepthReported : &reported;
  u64 total = 0;
  bool first = true;
  while (SFile* entry = NextEntry(l, listCallback, depthReported)) {
    if (first) l->Format = ListFormat{entry->Rate, entry->Bits, entry->Channels};
    first = false;
    // A line's repeats give the same length again: counted here, not opened again.
    total = Sum(total, Times(SFileOutputBytes(entry), u64(RepeatsLeft(l)) + 1));
    l->Cursor.Repeats = 0;
    SFileClose(entry);
  }
  return total;
}

bool OpenCursor(ListCursor* cursor, const char* name) {
  if (ListNameIsList(name)) return ListCursorOpenFile(cursor, name);
  return ListNameIsSequence(name) && ListCursorOfName(cursor, name);
}

void ReportTooDeep(const SFileRequest& r) {
  if (!r.ListCallback || !r.DepthReported || *r.DepthReported) return;
  *r.DepthReported = 1;
  char text[64 + kListNameRoom];
  snprintf(text, sizeof text, kTooDeep, r.Name);
  r.ListCallback(text, MESSAGE_ERROR);
}

u32 Either(u32 asked, u32 a, u32 b) { return asked == a || asked == b ? asked : 0; }

}  // namespace

bool SFileOpenList(const SFileRequest& r, SFileSource* source, bool* failed) {
  ListCursor cursor;
  if (!OpenCursor(&cursor, r.Name)) return false;
  if (r.ListDepth >= kListDepthLimit) {
    ListCursorClose(&cursor);
    ReportTooDeep(r);
    *failed = true;
    return false;
  }
  ListState* l = static_cast<ListState*>(MemAlloc(sizeof(ListState)));
  if (!l) {
    ListCursorClose(&cursor);
    return false;
  }
  memset(l, 0, sizeof *l);
  l->Cursor = cursor;
  l->Depth = r.ListDepth;
  l->Format = ListFormat{r.Rate, Either(r.Bits, 8, 16), Either(r.Channels, 1, 2)};
  const u64 total = Walk(l, r);
  ListCursorRewind(&l->Cursor);
  if (total == 0) {
    Close(l);
    if (r.Callback) r.Callback(kNoFiles, MESSAGE_ERROR);
    *failed = true;
    return false;
  }
  SFileSetKind(source, SFileReader{l, Read, Position, Rewind, Close}, kSFileList, "List", kSFileTrimSeek);
  SFileSetFormat(source, l->Format.Rate, l->Format.Bits, l->Format.Channels, total);
  SFileCopyName(source->Name, r.Name);
  source->FramesAsMs = true;
  return true;
}
