// The entries of a list file as GFileNextListName walks them, as text the tests compare.
#ifndef TESTS_MEDIA_COMMON_LIST_WALK_H
#define TESTS_MEDIA_COMMON_LIST_WALK_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "media/common/gfile_list.h"

// Each entry as "name S-E" (sequence entries "name*"), "END" at the end, "LONG" for a line or
// name that does not fit. Every name handed back fits its room with its terminator.
inline std::vector<std::string> WalkList(ListCursor* c, u32 steps) {
  std::vector<std::string> out;
  for (u32 i = 0; i < steps; ++i) {
    ListEntry e;
    const ListStep s = GFileNextListName(c, &e);
    if (s == kListEnd) {
      out.push_back("END");
    } else if (s == kListTooLong) {
      out.push_back("LONG");
    } else {
      EXPECT_LT(strnlen(e.Name, sizeof e.Name), sizeof e.Name);
      out.push_back(std::string(e.Name) +
                    (e.FromSequence ? "*" : " " + std::to_string(e.Start) + "-" + std::to_string(e.End)));
    }
  }
  return out;
}

#endif
