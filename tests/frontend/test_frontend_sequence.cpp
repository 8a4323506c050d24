// Sequence detection: filling patterns, finding runs of numbered files around one name, the
// list editor's form with its member flags, and the questions.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundations/compare_nocase.h"
#include "foundations/sequence_digits.h"
#include "frontend/sequence.h"
#include "tests/frontend/fake_effects.h"

namespace {

// A folder of numbered files: prefix, each number with its width, suffix.
std::set<std::string> NumberedFiles(const std::string& prefix, int first, int last, int width,
                                    const std::string& suffix) {
  std::set<std::string> names;
  for (int n = first; n <= last; ++n) {
    std::string digits = std::to_string(n);
    if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
    names.insert(prefix + digits + suffix);
  }
  return names;
}

FileExistsProbe In(const std::set<std::string>& files, int* probes = nullptr) {
  return [&files, probes](const std::string& name) {
    if (probes) ++*probes;
    return files.count(name) != 0;
  };
}

TEST(Sequence, FillPattern) {
  const struct {
    const char* pattern;
    u64 number;
    const char* name;
  } cases[] = {
      {"img????.bmp", 5, "img0005.bmp"},
      {"img??", 123, "img123"},
      {"img?.bmp", 10, "img10.bmp"},
      {"img?.bmp", 0, "img0.bmp"},
      {"a?b?c", 12, "a1b2c"},
      {"a?b?c", 345, "a34b5c"},
      {"plain.bmp", 77, "plain.bmp"},
      {"??", 18446744073709551615u, "18446744073709551615"},
      {"", 3, ""},
  };
  for (const auto& c : cases) {
    std::string out;
    SeqDetectPutNumber(c.pattern, &out, c.number);
    EXPECT_EQ(out, c.name) << c.pattern << " " << c.number;
  }
  // The shared routine stays inside a short buffer and says how long the name is.
  char small[6];
  memset(small, 'X', sizeof small);
  EXPECT_EQ(SequenceFillDigits(small, sizeof small, "img??", 123), 6u);
  EXPECT_STREQ(small, "img12");
  EXPECT_EQ(SequenceFillDigits(nullptr, 0, "img??", 7), 5u);
}

TEST(Sequence, FindRunsAroundAFile) {
  std::set<std::string> files;
  for (auto run :
       {NumberedFiles("img", 0, 120, 4, ".bmp"), NumberedFiles("shot12_", 1, 9, 1, ".tga"),
        NumberedFiles("x", 8, 12, 1, ".bmp"), NumberedFiles("take2_", 1, 15, 2, ".bmp"),
        NumberedFiles("C:\\shots2\\pic", 0, 120, 4, ".bmp"), NumberedFiles("k", 5, 6, 1, "_0.bmp")})
    files.insert(run.begin(), run.end());
  files.insert("img5.bmp");
  files.insert("clip.bmp");
  const struct {
    const char* name;
    const char* sequence;  // null: none
  } cases[] = {
      {"img0005.bmp", "img0???.bmp*0-120"},
      {"shot12_3.tga", "shot12_?.tga*1-9"},
      {"x9.bmp", "x?.bmp*8-12"},              // the pattern grows to two digits for 10 to 12
      {"take2_07.bmp", "take2_??.bmp*1-15"},  // 207 first, narrowed to the two last digits
      {"C:\\shots2\\pic0005.bmp", "C:\\shots2\\pic0???.bmp*0-120"},
      {"k5_0.bmp", "k?_0.bmp*5-6"},  // 50 has no neighbour, 5 has
      {"img5.bmp", nullptr},
      {"clip.bmp", nullptr},
      {"lone0003.bmp", nullptr},
  };
  for (const auto& c : cases) {
    SequenceFound found{"", 0, 0};
    const bool ok = SeqDetectFind(c.name, In(files), &found);
    EXPECT_EQ(ok, c.sequence != nullptr) << c.name;
    if (ok && c.sequence) {
      EXPECT_EQ(found.Name, c.sequence) << c.name;
    }
  }
  SequenceFound found;
  ASSERT_TRUE(SeqDetectFind("img0005.bmp", In(files), &found));
  EXPECT_EQ(found.First, 0);
  EXPECT_EQ(found.Last, 120);
}

TEST(Sequence, ProbesCostOneOpenPerNeighbour) {
  const std::set<std::string> files = NumberedFiles("img", 0, 120, 4, ".bmp");
  int probes = 0;
  SequenceFound found;
  ASSERT_TRUE(SeqDetectFind("img0005.bmp", In(files, &probes), &found));
  EXPECT_EQ(probes, 121);  // every other member once, and the one past the end
  probes = 0;
  EXPECT_FALSE(SeqDetectFind("a12.bmp", In(files, &probes), &found));
  EXPECT_EQ(probes, 4);  // two for 12, two for 2
}

TEST(Sequence, NoRunBeyondThirtyOneBits) {
  // 9999999999 and 10000000000 differ in every digit: nothing narrows them.
  const std::set<std::string> files = {"n9999999999.bmp", "n10000000000.bmp"};
  SequenceFound found;
  EXPECT_FALSE(SeqDetectFind("n9999999999.bmp", In(files), &found));
  // Large numbers that narrow to small ones are fine.
  const std::set<std::string> narrow = {"n4294967296.bmp", "n4294967297.bmp"};
  ASSERT_TRUE(SeqDetectFind("n4294967296.bmp", In(narrow), &found));
  EXPECT_EQ(found.Name, "n429496729?.bmp*6-7");
  // Digits beyond 64 bits are left to fewer digits.
  const std::string huge = "v" + std::string(25, '1') + ".bmp";
  EXPECT_FALSE(SeqDetectFind(huge, In(narrow), &found));
  std::vector<SelectionEntry> none;
  const std::set<std::string> listed = {"p2147483647.bmp", "p2147483646.bmp"};
  EXPECT_TRUE(SeqDetectFindInList("p2147483647.bmp", In(listed), &found, &none));
  EXPECT_EQ(found.Name, "p??????????.bmp*2147483646-2147483647");
  EXPECT_FALSE(SeqDetectFindInList("p2147483648.bmp", In(listed), &found, &none));
}

TEST(Sequence, InListFormAndMemberFlags) {
  const std::set<std::string> files = {"a.bmp", "b01.bmp", "b02.bmp", "b03.bmp", "B02.BMP"};
  std::vector<SelectionEntry> list =
      SelectionEntries("\"a.bmp\" \"b01.bmp\" \"B02.BMP\" \"b03.bmp\" \"xb02.bmp\"");
  SequenceFound found;
  ASSERT_TRUE(SeqDetectFindInList("b01.bmp", In(files), &found, &list));
  EXPECT_EQ(found.Name, "b??.bmp*1-3");
  EXPECT_EQ(found.First, 1);
  EXPECT_EQ(found.Last, 3);
  std::vector<bool> flags;
  for (const SelectionEntry& e : list) flags.push_back(e.InSequence);
  // Whole entries, without regard to case; b00 and b04 do not exist and flag nothing.
  EXPECT_EQ(flags, (std::vector<bool>{false, false, true, true, false}));
  // Only the first run of digits varies; its width is kept.
  const std::set<std::string> more = {"s1_007.bmp", "s1_008.bmp", "s2_007.bmp"};
  ASSERT_TRUE(SeqDetectFindInList("s1_007.bmp", In(NumberedFiles("s", 1, 2, 1, "_007.bmp")), &found,
                                  nullptr));
  EXPECT_EQ(found.Name, "s?_007.bmp*1-2");
  EXPECT_FALSE(
      SeqDetectFindInList("s1_007.bmp", In({"s1_007.bmp", "s1_008.bmp"}), &found, nullptr));
  EXPECT_FALSE(SeqDetectFindInList("none.bmp", In(more), &found, nullptr));
}

// The list editor's new list: each name not flagged is asked about against the rest.
std::vector<std::string> AddToNewList(FrontEnd& fe, const std::string& selection) {
  std::vector<SelectionEntry> entries = SelectionEntries(selection);
  std::vector<std::string> added;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string name = entries[i].Name;
    if (!entries[i].InSequence) {
      const std::string before = name;
      if (SeqDetectPromptInList(fe, &entries, &name)) {
        // The members after this one have left the list; find this one again.
        for (i = 0; entries[i].Name != before; ++i) {
        }
      }
    }
    added.push_back(name);
  }
  return added;
}

TEST(Sequence, ListEditorAsksOnce) {
  FrontEnd fe = FakeFrontEnd();
  for (const char* f : {"a.bmp", "b01.bmp", "b02.bmp", "b03.bmp"})
    PutFile(std::string("C:\\media\\") + f, "");
  const std::string selection = "\"a.bmp\" \"b01.bmp\" \"b02.bmp\" \"b03.bmp\"";
  const std::string question =
      "box Treat as sequence?: File, \"b01.bmp\", appears to be part of a sequence of files (1 "
      "to 3).\nDo you want to treat the sequence as a single animation?";
  World().Answers = {kAnswerYes};
  EXPECT_EQ(AddToNewList(fe, selection), (std::vector<std::string>{"a.bmp", "b??.bmp*1-3"}));
  std::vector<std::string> boxes;
  for (const std::string& line : TakeLog())
    if (line.rfind("box ", 0) == 0) boxes.push_back(line);
  EXPECT_EQ(boxes, std::vector<std::string>{question});
  World().Answers = {kAnswerNo};
  EXPECT_EQ(AddToNewList(fe, selection),
            (std::vector<std::string>{"a.bmp", "b01.bmp", "b02.bmp", "b03.bmp"}));
  boxes.clear();
  for (const std::string& line : TakeLog())
    if (line.rfind("box ", 0) == 0) boxes.push_back(line);
  EXPECT_EQ(boxes, std::vector<std::string>{question});
}

TEST(Sequence, ToolDialogQuestion) {
  FrontEnd fe = FakeFrontEnd();
  for (const std::string& f : NumberedFiles("C:\\media\\img", 0, 120, 4, ".bmp")) PutFile(f, "");
  std::string name = "img0005.bmp";
  World().Answers = {kAnswerNo};
  EXPECT_FALSE(SeqDetectPrompt(fe, &name));
  EXPECT_EQ(name, "img0005.bmp");
  std::vector<std::string> log = TakeLog();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "probe C:\\media\\img0004.bmp");  // relative names lie in Path
  EXPECT_EQ(log.back(),
            "box Treat as sequence?: File, \"img0005.bmp\", appears to be part of a sequence of "
            "files (0 to 120).\nDo you want to treat the sequence as a single animation?");
  World().Answers = {kAnswerYes};
  EXPECT_TRUE(SeqDetectPrompt(fe, &name));
  EXPECT_EQ(name, "img0???.bmp*0-120");
  TakeLog();
  name = "clip.bmp";
  EXPECT_FALSE(SeqDetectPrompt(fe, &name));
  EXPECT_TRUE(TakeLog().empty()) << "no digits: no probe and no question";
}

}  // namespace
