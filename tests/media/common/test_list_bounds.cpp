// The limits of list files at their bound: names of 127 characters (the room of a name, its
// terminator included, is 128) and of 128, lines of 256 characters and of 257, and sequence
// numbers whose digits make the name one character too long. The list is read from a heap block
// of exactly its size, so that a read past its end is one the address sanitizer sees.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "media/common/gfile_list.h"
#include "tests/media/common/list_walk.h"

namespace {

std::string Name(size_t length) { return std::string(length - 4, 'n') + ".avi"; }

TEST(ListBounds, NamesAndLinesAtTheirLimits) {
  const std::string n127 = Name(127), n128 = Name(128);
  // A line of exactly `length` characters: the name, blanks, then the switch S2.
  auto line = [](const std::string& name, size_t length) {
    return name + std::string(length - name.size() - 4, ' ') + " /S2";
  };
  const std::string seq125 = std::string(125, 's');
  struct Case {
    const char* what;
    std::string text;
    u32 steps;
    std::vector<std::string> expect;
  } cases[] = {
      {"a name of 127 characters", n127 + "\nok.avi", 2, {n127 + " 0-0", "ok.avi 0-0"}},
      {"a name of 128 characters is refused, not cut", n128 + "\nok.avi", 2, {"LONG", "ok.avi 0-0"}},
      {"a name of 127 characters with switches", n127 + " /S2 /E3\nok.avi", 2, {n127 + " 2-3", "ok.avi 0-0"}},
      {"a name of 128 characters with switches", n128 + " /S2 /E3\nok.avi", 2, {"LONG", "ok.avi 0-0"}},
      {"a line of 256 characters", line("a.avi", 256) + "\nok.avi", 2,
       {"a.avi 2-1073741823", "ok.avi 0-0"}},
      {"a line of 256 characters ending in CR LF", line("a.avi", 256) + "\r\nok.avi", 2,
       {"a.avi 2-1073741823", "ok.avi 0-0"}},
      {"a line of 257 characters", line("a.avi", 257) + "\nok.avi", 2, {"LONG", "ok.avi 0-0"}},
      {"a line of 256 characters, a CR and more text", line("a.avi", 256) + "\rx\nok.avi", 2, {"LONG", "ok.avi 0-0"}},
      {"a line of 257 characters ending in CR LF", line("a.avi", 257) + "\r\nok.avi", 2, {"LONG", "ok.avi 0-0"}},
      {"a last line of 127 characters without a line end", n127, 2, {n127 + " 0-0", "END"}},
      {"a last line of 128 characters without a line end", n128, 2, {"LONG", "END"}},
      {"sequence numbers of 127 and of 128 characters", seq125 + "??*99-101\nok.avi", 4,
       {seq125 + "99*", "LONG", "LONG", "ok.avi 0-0"}},
      {"a sequence pattern of 127 characters", std::string(125, 'p') + "??*1-1", 2,
       {std::string(125, 'p') + "01*", "END"}},
      {"a sequence pattern of 128 characters", std::string(126, 'p') + "??*1-1\nok.avi", 2,
       {"LONG", "ok.avi 0-0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<char[]> exact(new char[c.text.size()]);
    memcpy(exact.get(), c.text.data(), c.text.size());
    ListCursor cursor;
    ASSERT_TRUE(ListCursorOpenMemory(&cursor, exact.get(), u32(c.text.size())));
    EXPECT_EQ(WalkList(&cursor, c.steps), c.expect);
    ListCursorClose(&cursor);
  }
}

TEST(ListBounds, ANameGivenDirectlyAtTheLimit) {
  const std::string n127 = Name(127), n128 = Name(128);
  ListCursor cursor;
  ASSERT_TRUE(ListCursorOfName(&cursor, n127.c_str()));
  EXPECT_EQ(WalkList(&cursor, 2), (std::vector<std::string>{n127 + " 0-0", "END"}));
  EXPECT_FALSE(ListCursorOfName(&cursor, n128.c_str()));
}

}  // namespace
