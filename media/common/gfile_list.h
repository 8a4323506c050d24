// List files and numbered image sequences as the graphics and sound inputs walk them: a cursor
// that gives one entry name at a time, from the lines of a list file or from a name given
// directly, expanding sequence patterns and repeating lines.
//
// A list file (".LST", any case) has one entry per line, CR LF or LF, of at most 256 characters;
// "#" starts a comment line, empty lines are skipped. An entry is a file name or a sequence
// pattern, with the switches S (first frame, 1-based), E (last frame, inclusive) and L (play the
// entry that many times). A sequence pattern writes its varying digits as "?", optionally
// followed by "*first" or "*first-last"; S and E then choose the numbers first + S - 1 to
// first + E - 1 (capped at last), running backwards when the end lies below the start; without
// "*" the numbers run from S to E.
#ifndef MEDIA_COMMON_GFILE_LIST_H
#define MEDIA_COMMON_GFILE_LIST_H

#include "qor_types.h"

struct MediaFile;

const u32 kListNameRoom = 128;      // entry names, terminator included
const u32 kListLineLongest = 256;   // characters of a list line
const u32 kListDefaultEnd = 1073741823;

struct ListEntry {
  char Name[kListNameRoom];
  u32 Start, End;      // the entry's frame range; 0 and 0 for the whole entry
  bool FromSequence;   // a number of a sequence
  bool OpenEnded;      // ... of a sequence without a last number
};

enum ListStep : u32 {
  kListEntry,     // Name holds the next entry
  kListEnd,       // no more entries; the cursor has started again from the beginning
  kListTooLong,   // a line or a name does not fit; Name holds its start
};

struct ListCursor {
  MediaFile* File;  // null: the lines come from Given
  char Given[kListNameRoom];
  bool GivenTaken;
  // The running sequence.
  char Pattern[kListNameRoom];
  u64 First;
  u64 Count, Index;
  bool Backwards, OpenEnded;
  u32 Opened;  // entries of the running sequence that opened
  // A plain line still to be repeated.
  u32 Repeats;
  ListEntry Saved;
};

// Whether the name's extension is ".LST" (any case).
bool ListNameIsList(const char* name);
// Whether the name is a numbered sequence: a "?" for each varying digit, before any "*".
bool ListNameIsSequence(const char* name);
// A cursor over a list file (false when it does not open) or over one name given directly.
bool ListCursorOpenFile(ListCursor* cursor, const char* listName);
// The same over a list held in memory (tests and fuzzing); the bytes must outlive the cursor.
bool ListCursorOpenMemory(ListCursor* cursor, const void* bytes, u32 size);
// false when the name does not fit.
bool ListCursorOfName(ListCursor* cursor, const char* name);
void ListCursorClose(ListCursor* cursor);
// Back to the first line; the running sequence and repeats are forgotten.
void ListCursorRewind(ListCursor* cursor);

// The next entry. After kListEnd the cursor starts again, so asking once more gives the first
// entry again.
ListStep GFileNextListName(ListCursor* cursor, ListEntry* entry);

// Plays of the entry just given still to come after it (its line's L switch), and passing
// over n of them, so that a caller can count a repeated entry once and multiply.
u32 ListCursorRepeatsLeft(const ListCursor* cursor);
void ListCursorSkipRepeats(ListCursor* cursor, u32 n);

// The caller's word on the entry just given: it opened, or it did not. A sequence without a
// last number ends at its first missing number once one of its entries opened; the answer is
// then true (go on with the next line) instead of a failure.
void ListCursorEntryOpened(ListCursor* cursor);
bool ListCursorEntryMissing(ListCursor* cursor, const ListEntry* entry);

#endif
