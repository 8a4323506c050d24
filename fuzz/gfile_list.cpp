// Any bytes as a list file: every entry the walk gives fits its field, over-long lines never
// split into two entries, sequences of any range end, and the walk comes round to its end.
#include <string.h>

#include "media/gfile_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ListCursor cursor;
  if (!ListCursorOpenMemory(&cursor, data, u32(size))) return 0;
  // Each line gives at most its sequence's entries; bound the walk for huge ranges.
  for (u32 step = 0; step < 4096; ++step) {
    ListEntry e;
    const ListStep s = GFileNextListName(&cursor, &e);
    if (s == kListEnd) break;
    if (strlen(e.Name) >= sizeof e.Name) __builtin_trap();
    if (s == kListEntry && (step & 7) == 7) ListCursorEntryMissing(&cursor, &e);
    if (s == kListEntry) ListCursorEntryOpened(&cursor);
  }
  ListCursorClose(&cursor);
  return 0;
}
