// The list file editor's core over scripted effects and list files in memory: the fields and
// the line they rewrite, the sort, what is loaded and the exact bytes saved, the buttons, the
// close question and failed saves.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundations/compare_nocase.h"
#include "frontend/list_edit.h"
#include "frontend/list_edit_res.h"
#include "frontend/names.h"
#include "tests/frontend/fake_effects.h"

namespace {

using Lines = std::vector<std::string>;

// ---- List files in the fake world's files

std::set<std::string> g_unwritable;

// Names are resolved against the folder by joining strings alone, so no test depends on the
// current directory or on a real drive.
std::string MemoryFullName(const std::string& name, const std::string& folder) {
  return FrontEndJoinFolder(folder, name);
}

// Keys are compared without regard to case, as Windows file names are, so a list can be opened
// under another spelling than the one it was put under. On a miss the caller's bytes stay
// untouched.
bool MemoryRead(const std::string& name, std::string* bytes) {
  for (const auto& f : World().Files)
    if (CompareNoCase(f.first.c_str(), name.c_str()) == 0) {
      *bytes = f.second;
      return true;
    }
  return false;
}

bool MemoryReplace(const std::string& name, const std::string& bytes) {
  // The attempt is logged before the refusal below, so a failed save still leaves a "replace"
  // entry that a test can look for. A refused write keeps the old bytes. Unlike reading, the
  // refusal matches the name exactly, case included.
  World().Log.push_back("replace " + name);
  if (g_unwritable.count(name)) return false;
  World().Files[name] = bytes;
  return true;
}

const ListFileStore kMemoryStore = {MemoryFullName, MemoryRead, MemoryReplace};

// ---- The editor as a script sees it

std::function<void(ListEditor*)> g_script;
ListEditor g_seen;  // the editor as the script left it

// Takes the place of the editor's window loop: it sets a window value that is not null, lets the
// script press buttons or save, and returns as if the window had ended.
void ScriptedRun(ListEditor* e) {
  e->Window = reinterpret_cast<void*>(intptr_t(0x5151));
  if (g_script) g_script(e);
  // The copy is taken after the script, so the checks that follow Open see the lines, title and
  // flags as the script left them.
  g_seen = *e;
}

// Opens the editor on the text; the script runs while it shows.
ListEditor Open(FrontEnd& fe, const std::string& text,
                std::function<void(ListEditor*)> script = nullptr) {
  // Replaced on every call, also by an empty function: a script from an earlier Open may hold
  // references to locals that are gone.
  g_script = std::move(script);
  // Cleared first, so that if the run function were not reached the checks would see a blank
  // editor and not the one from the previous Open.
  g_seen = ListEditor{};
  ListEditShow(fe, text, kMemoryStore, ScriptedRun);
  return g_seen;
}

struct ListEditTest : ::testing::Test {
  void SetUp() override {
    fe = FakeFrontEnd();
    // The set is global and outlives a test; without this a name made unwritable in one test would
    // fail saves in the next.
    g_unwritable.clear();
  }
  FrontEnd fe;
};

// ---- Fields and lines

TEST_F(ListEditTest, FieldsRewriteTheSelectedLine) {
  // Forty digits are more than a field passes on: the last case expects a shorter run of sevens in
  // the line, so the value is cut and not refused.
  const std::string longField(40, '7');
  const struct {
    const char* line;
    std::vector<std::string> fields;  // start, end, loop as typed; "=" keeps the shown value
    const char* shownStart;
    const char* result;
  } cases[] = {
      {"clip.avi", {"10", "", ""}, "", "clip.avi /S10"},
      {"clip.avi /S10", {"", "", ""}, "10", "clip.avi"},
      {"clip.avi /s5", {"=", "=", "="}, "5", "clip.avi /S5"},
      // Always S, E, L in this order, whatever the line had.
      {"a.avi /L2 /e9 /s3", {"=", "=", "="}, "3", "a.avi /S3 /E9 /L2"},
      {"a.avi", {"  -2000 ", "", " 3"}, "", "a.avi /S-2000 /L3"},
      {"my clip.avi  /E4 ", {"", "=", ""}, "", "my clip.avi /E4"},
      {"a.avi", {longField, "", ""}, "", "a.avi /S7777777777777777777777777777777"},
  };
  for (const auto& k : cases) {
    ListEditor e{};
    e.Fe = &fe;
    // The first line is a bystander. Comparing the whole list afterwards shows that the update
    // touches the selected line and leaves its neighbour alone.
    e.Lines = {"first.avi", k.line};
    ListEditSelect(&e, 1);
    EXPECT_EQ(e.Fields[kFieldStart], k.shownStart) << k.line;
    // Selecting has already filled the fields from the line, so "=" tests the round trip. For
    // "a.avi /L2 /e9 /s3" the fields hold 3, 9 and 2, and the update writes them back as "/S3 /E9
    // /L2". An empty string instead clears the field, which removes its option.
    for (u32 i = 0; i < kListEditFieldCount; ++i)
      if (k.fields[i] != "=") e.Fields[i] = k.fields[i];
    ListEditUpdateLine(&e);
    EXPECT_EQ(e.Lines, (Lines{"first.avi", k.result})) << k.line;
    EXPECT_EQ(e.Selected, 1);
    EXPECT_TRUE(e.Changed) << k.line;
  }
}

// Index 3 in a list of one line is out of range and becomes -1. The stale "9" must vanish on
// selecting, and a "9" typed afterwards must not reach any line.
TEST_F(ListEditTest, NoSelectionShowsEmptyFieldsAndChangesNothing) {
  ListEditor e{};
  e.Fe = &fe;
  e.Lines = {"a.avi /S4"};
  e.Fields[kFieldStart] = "9";
  ListEditSelect(&e, 3);
  EXPECT_EQ(e.Selected, -1);
  EXPECT_EQ(e.Fields[kFieldStart], "");
  e.Fields[kFieldStart] = "9";
  ListEditUpdateLine(&e);
  EXPECT_EQ(e.Lines, Lines{"a.avi /S4"});
  EXPECT_FALSE(e.Changed);
}

// ---- Sorting

TEST(ListEditSort, CompareByBytesWithLettersUpperCase) {
  // The '_' row fixes the direction of the folding: '_' is 0x5F, above 'A' (0x41) but below 'a'
  // (0x61), so folding to lower case would turn the result round. The "\xe9" row needs unsigned
  // bytes, since a signed char would make it negative. Digits are compared as characters, so
  // "img10" comes before "img9".
  const struct {
    const char *a, *b;
    int sign;
  } cases[] = {
      {"a.bmp", "B.bmp", -1}, {"ABC", "abc", 0}, {"ab", "abc", -1}, {"abc", "ab", 1},
      // '_' lies above the upper-case letters; bytes above 127 above everything ASCII.
      {"_x", "ax", 1},        {"z", "\xe9", -1}, {"", "", 0},       {"img10", "img9", -1},
  };
  for (const auto& k : cases) {
    const int c = ListEditCompare(k.a, k.b);
    // The size of the result carries no meaning here, so it is reduced to -1, 0 or 1 before
    // comparing.
    EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, k.sign) << k.a << " / " << k.b;
  }
}

TEST(ListEditSort, ThreeOrMoreNamesAreSortedFewerStay) {
  // The 3 passed below is the least number of names that gets sorted. From there on the text is
  // rebuilt with every name quoted and followed by a blank; under it the text comes back exactly
  // as given, without the trailing blank. Names that differ in case alone, as "a.bmp" and "A.BMP",
  // keep their given order.
  const struct {
    const char *list, *sorted;
  } cases[] = {
      {"\"c.bmp\" \"a.bmp\" \"b.bmp\"", "\"a.bmp\" \"b.bmp\" \"c.bmp\" "},
      {"\"c.bmp\" \"a.bmp\"", "\"c.bmp\" \"a.bmp\""},
      {"one name with blanks.avi", "one name with blanks.avi"},
      {"\"B b.bmp\" \"a.bmp\" \"c\" \"A.BMP\"", "\"a.bmp\" \"A.BMP\" \"B b.bmp\" \"c\" "},
      {"", ""},
  };
  for (const auto& k : cases) EXPECT_EQ(ListEditSortNames(k.list, 3), k.sorted) << k.list;
}

TEST(ListEditSort, ManyNamesComeOutInOrder) {
  std::string list;
  // 7919 shares no factor with 20000, so the product modulo 20000 yields each number from 0 to
  // 19999 once, in scattered order. The largest product, about 158 million, still fits an int.
  for (int i = 0; i < 20000; ++i) list += "\"n" + std::to_string((i * 7919) % 20000) + "\" ";
  const std::vector<std::string> names = FrontEndSplitNames(ListEditSortNames(list, 3));
  ASSERT_EQ(names.size(), 20000u);
  for (size_t i = 1; i < names.size(); ++i)
    ASSERT_LE(ListEditCompare(names[i - 1], names[i]), 0) << names[i - 1] << " " << names[i];
}

// ---- Opening

TEST_F(ListEditTest, NewListFromSelectedFiles) {
  // The sorting limit of three shows here too: three names come out sorted, while two stay in the
  // order of the selection.
  const struct {
    const char* selection;
    Lines lines;
  } cases[] = {
      {"\"c.bmp\" \"a.bmp\" \"b.bmp\"", {"a.bmp", "b.bmp", "c.bmp"}},
      {"\"c.bmp\" \"a.bmp\"", {"c.bmp", "a.bmp"}},
      {"clip.avi", {"clip.avi"}},
      // A name with its own folder keeps it.
      {"\"D:\\x\\v.vxa\" \"a.bmp\"", {"D:\\x\\v.vxa", "a.bmp"}},
  };
  for (const auto& k : cases) {
    const ListEditor e = Open(fe, k.selection);
    EXPECT_EQ(e.Lines, k.lines) << k.selection;
    EXPECT_EQ(e.Title, "List file editor - Untitled.lst");
    EXPECT_EQ(e.Folder, "C:\\media\\");
    EXPECT_EQ(e.Name, "");
    EXPECT_TRUE(e.Changed) << "a new list is a change";
    EXPECT_EQ(e.Selected, 0);
  }
}

TEST_F(ListEditTest, EmptyTextGivesAnEmptyEditor) {
  const ListEditor e = Open(fe, "");
  EXPECT_TRUE(e.Lines.empty());
  EXPECT_EQ(e.Selected, -1);
  EXPECT_FALSE(e.Changed);
  EXPECT_EQ(e.Title, "List file editor - Untitled.lst");
  EXPECT_EQ(TakeLog(), Lines{}) << "closing an unchanged editor asks nothing";
}

TEST_F(ListEditTest, SequenceQuestionForNewList) {
  // The three numbered files must exist in the fake folder as well as in the selection, so that a
  // sequence from 1 to 3 can be found.
  for (const char* f : {"a.bmp", "b01.bmp", "b02.bmp", "b03.bmp"}) PutFile(std::string("C:\\media\\") + f, "x");
  // Four names are sorted first, giving a, b01, b02, b03, which is why the question names b01
  // although b02 was selected first. A Yes folds the three members into one line.
  const char kSelection[] = "\"b02.bmp\" \"a.bmp\" \"b03.bmp\" \"b01.bmp\"";
  const std::string question =
      "box Treat as sequence?: File, \"b01.bmp\", appears to be part of a sequence of files (1 to "
      "3).\nDo you want to treat the sequence as a single animation?";
  World().Answers = {kAnswerYes};
  ListEditor e = Open(fe, kSelection);
  EXPECT_EQ(e.Lines, (Lines{"a.bmp", "b??.bmp*1-3"}));
  Lines log = TakeLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), question), 1);

  World().Answers = {kAnswerNo, kAnswerNo};  // the second No answers the close question
  e = Open(fe, kSelection);
  EXPECT_EQ(e.Lines, (Lines{"a.bmp", "b01.bmp", "b02.bmp", "b03.bmp"}));
  log = TakeLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), question), 1) << "members are not asked again";
}

// One line of each kind: a bare name in the list's own folder, one with options, a comment that
// mentions the folder, an empty line, a file in another folder and a name with a partial path.
// Loading strips the list's folder from the first two alone, and saving must put it back to give
// these bytes again.
const char kOtherList[] =
    "D:\\lists\\a.bmp\r\n"
    "D:\\lists\\b.avi /S10 /L2\r\n"
    "# taken from D:\\lists\\old\r\n"
    "\r\n"
    "E:\\other\\c.bmp\r\n"
    "sub\\d.bmp\r\n";

TEST_F(ListEditTest, ListFromAnotherFolderShowsBareNamesAndSavesTheSameBytes) {
  PutFile("D:\\lists\\my.lst", kOtherList);
  ListEditor e = Open(fe, "\"D:\\lists\\my.lst\"", [](ListEditor* e) {
    EXPECT_TRUE(ListEditSave(e));
  });
  EXPECT_EQ(e.Lines, (Lines{"a.bmp", "b.avi /S10 /L2", "# taken from D:\\lists\\old", "",
                            "E:\\other\\c.bmp", "sub\\d.bmp"}));
  EXPECT_EQ(e.Name, "D:\\lists\\my.lst");
  EXPECT_EQ(e.Folder, "D:\\lists\\");
  EXPECT_EQ(e.Title, "List file editor - D:\\lists\\my.lst");
  EXPECT_EQ(World().Files["D:\\lists\\my.lst"], kOtherList);
  EXPECT_FALSE(e.Changed);
}

TEST_F(ListEditTest, ListFileNamesAreRecognisedAndRead) {
  // Lines ending in a bare line feed are accepted, and a name that already lacks a folder loads
  // the same way as one that carries the list's folder.
  PutFile("C:\\media\\k.LiSt", "x.bmp\nC:\\media\\y.bmp\n");
  // A list named relative to the browser's folder, among other names, in any case.
  ListEditor e = Open(fe, "\"k.LiSt\" \"z.bmp\"");
  EXPECT_EQ(e.Name, "C:\\media\\k.LiSt");
  EXPECT_EQ(e.Lines, (Lines{"x.bmp", "y.bmp"}));
  EXPECT_FALSE(e.Changed);
}

TEST_F(ListEditTest, LongLinesAreNeverSplit) {
  // The line is 307 characters long, more than MAX_PATH, so a reader with a buffer of that size
  // would break it in two. The last line has no line end and must still be read.
  const std::string longName = "D:\\" + std::string(300, 'n') + ".avi";
  PutFile("C:\\media\\long.lst", longName + "\nlast.avi");
  const ListEditor e = Open(fe, "long.lst");
  EXPECT_EQ(e.Lines, (Lines{longName, "last.avi"}));
}

// A list that cannot be read must not leave its name behind, or a later save would go to that
// file. It also counts as unchanged, unlike a new list made from selected files.
TEST_F(ListEditTest, ListThatCannotBeOpenedGivesAnEmptyUntitledEditor) {
  const ListEditor e = Open(fe, "\"C:\\media\\gone.lst\"");
  EXPECT_TRUE(e.Lines.empty());
  EXPECT_EQ(e.Name, "");
  EXPECT_EQ(e.Title, "List file editor - Untitled.lst");
  EXPECT_FALSE(e.Changed);
}

// ---- Saving

TEST(ListEditBytes, SavedBytesExactly) {
  // The folder is put before bare names, and options or a sequence pattern after the name do not
  // matter. A backslash or a drive letter in the name, as in "C:d.bmp", keeps the line as it is.
  // Comments and blank lines are written unchanged, with their leading blanks.
  const Lines lines = {"a.bmp",       "D:\\x\\b.avi /S3", "# a comment", "", "  ",
                       "img??.bmp*1-5 /L2", "sub\\c.bmp", "C:d.bmp",    "  #indented note"};
  EXPECT_EQ(ListEditFileBytes(lines, "C:\\lists\\"),
            "C:\\lists\\a.bmp\r\n"
            "D:\\x\\b.avi /S3\r\n"
            "# a comment\r\n"
            "\r\n"
            "  \r\n"
            "C:\\lists\\img??.bmp*1-5 /L2\r\n"
            "sub\\c.bmp\r\n"
            "C:d.bmp\r\n"
            "  #indented note\r\n");
  // An empty list is a file of no bytes, not one empty line.
  EXPECT_EQ(ListEditFileBytes({}, "C:\\lists\\"), "");
}

TEST(ListEditBytes, SplitLines) {
  // A line feed ends a line and takes a carriage return before it along; a carriage return
  // elsewhere stays in the text. A final line end adds no empty line, so "a\r\nb\r\n" gives two
  // lines, yet "\r\n" alone gives one empty line.
  const struct {
    const char* bytes;
    Lines lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}}, {"a\nb", {"a", "b"}},     {"a\r\n\r\nb", {"a", "", "b"}},
      {"", {}},                   {"\r\n", {""}},           {"a\rb\n", {"a\rb"}},
  };
  for (const auto& k : cases) EXPECT_EQ(ListEditSplitLines(k.bytes), k.lines) << k.bytes;
}

TEST_F(ListEditTest, SaveAsAddsTheListExtensionAndRetitles) {
  // The chosen name has no extension, so the save must add one; the title, the stored name and the
  // written file all have to carry the completed name.
  World().SaveChoice = "C:\\media\\mine";
  ListEditor e = Open(fe, "\"c.bmp\" \"a.bmp\" \"b.bmp\"",
                      [](ListEditor* e) { ListEditCommand(e, IDC_LE_SAVE_AS); });
  EXPECT_EQ(e.Name, "C:\\media\\mine.LST");
  EXPECT_EQ(e.Title, "List file editor - C:\\media\\mine.LST");
  EXPECT_FALSE(e.Changed);
  EXPECT_EQ(World().Files["C:\\media\\mine.LST"],
            "C:\\media\\a.bmp\r\nC:\\media\\b.bmp\r\nC:\\media\\c.bmp\r\n");
  const Lines log = TakeLog();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "save dialog Choose the output list filename... proposing "
                      "C:\\media\\untitled.lst in C:\\media ext lst filter List files (*.lst)"),
            log.end());
}

TEST_F(ListEditTest, SaveThatFailsTellsAndKeepsTheEditorOpen) {
  PutFile("C:\\media\\old.lst", "old.bmp\r\n");
  g_unwritable.insert("C:\\media\\old.lst");
  // Starts as true so that the check below fails if the script does not run or the close is
  // allowed.
  bool closed = true;
  World().Answers = {kAnswerYes};  // save it?
  Open(fe, "old.lst", [&closed](ListEditor* e) {
    // Duplicating a line is just a way to make the list changed, so that closing asks the question
    // and the Yes leads into the refused write.
    ListEditCommand(e, IDC_LE_DUPLICATE);
    closed = ListEditCommand(e, IDC_LE_CLOSE);
  });
  EXPECT_FALSE(closed);
  // The list must still count as changed after the failure, or the next close would drop the edits
  // without asking.
  EXPECT_TRUE(g_seen.Changed);
  EXPECT_EQ(World().Files["C:\\media\\old.lst"], "old.bmp\r\n");
  const Lines log = TakeLog();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "replace C:\\media\\old.lst");
  EXPECT_EQ(log.back(),
            "box Notice...: The list file \"C:\\media\\old.lst\" could not be written. The list is "
            "not saved; a list that was there before is unchanged.");
}

TEST_F(ListEditTest, LineLongerThanTheReaderTakesIsWarnedAbout) {
  for (size_t extra : {0, 1}) {
    // The folder and the name make a saved line of 128 characters, or one more.
    fe.Path = "C:\\" + std::string(100, 'f');
    // The path has 103 characters, the backslash 1 and ".bmp" 4, which leaves 20 for the name: 103
    // + 1 + 20 + 4 = 128. With extra at 1 the saved line has 129 and is the first length to be
    // warned about.
    const std::string name = std::string(128 - fe.Path.size() - 1 - 4 + extra, 'n') + ".bmp";
    World().SaveChoice = "C:\\l.lst";
    Open(fe, name, [](ListEditor* e) { ListEditCommand(e, IDC_LE_SAVE_AS); });
    const Lines log = TakeLog();
    // A result of 0 means the message starts with this text; what follows it is left open.
    const bool warned = !log.empty() && log.back().find("box Notice...: The list was saved, but it "
                                                        "has a line of 129 characters") == 0;
    EXPECT_EQ(warned, extra == 1) << log.back();
  }
}

// ---- Buttons and closing

TEST_F(ListEditTest, ButtonsMoveTheLines) {
  // Removing keeps the index, so the next line moves under the selection; after the last line is
  // removed it steps back to the new last one. A moved line takes the selection along. Moves past
  // either end, and a removal without a selection, must not mark the list as changed.
  const struct {
    int button;
    s32 selected;
    Lines lines;
    s32 selectedAfter;
    bool changed;
  } cases[] = {
      {IDC_LE_REMOVE, 1, {"a", "c"}, 1, true},
      {IDC_LE_REMOVE, 2, {"a", "b"}, 1, true},
      {IDC_LE_REMOVE, -1, {"a", "b", "c"}, -1, false},
      {IDC_LE_DUPLICATE, 1, {"a", "b", "b", "c"}, 1, true},
      {IDC_LE_MOVE_UP, 1, {"b", "a", "c"}, 0, true},
      {IDC_LE_MOVE_UP, 0, {"a", "b", "c"}, 0, false},
      {IDC_LE_MOVE_DOWN, 1, {"a", "c", "b"}, 2, true},
      {IDC_LE_MOVE_DOWN, 2, {"a", "b", "c"}, 2, false},
  };
  for (const auto& k : cases) {
    ListEditor e{};
    e.Fe = &fe;
    e.Lines = {"a", "b", "c"};
    ListEditSelect(&e, k.selected);
    // The result tells whether the editor closes, so these buttons have to return false.
    EXPECT_FALSE(ListEditCommand(&e, k.button));
    EXPECT_EQ(e.Lines, k.lines) << k.button << " at " << k.selected;
    EXPECT_EQ(e.Selected, k.selectedAfter) << k.button << " at " << k.selected;
    EXPECT_EQ(e.Changed, k.changed) << k.button << " at " << k.selected;
  }
  ListEditor e{};
  e.Fe = &fe;
  e.Lines = {"only"};
  ListEditSelect(&e, 0);
  ListEditCommand(&e, IDC_LE_REMOVE);
  EXPECT_EQ(e.Selected, -1) << "the last line removed leaves no selection";
}

TEST_F(ListEditTest, AddAppendsSortedNamesRelativeToTheList) {
  PutFile("D:\\lists\\my.lst", "D:\\lists\\a.bmp\r\n");
  // With several files chosen the dialog gives the folder first and then bare names; with a single
  // file, as further down, it gives one full path. The add must handle both shapes.
  World().Chosen = {"C:\\media", "z.bmp", "x.bmp", "y.bmp"};
  ListEditor e = Open(fe, "D:\\lists\\my.lst", [](ListEditor* e) { ListEditCommand(e, IDC_LE_ADD); });
  // The list lies in another folder than the browser: the added names keep their folder.
  EXPECT_EQ(e.Lines, (Lines{"a.bmp", "C:\\media\\x.bmp", "C:\\media\\y.bmp", "C:\\media\\z.bmp"}));
  EXPECT_TRUE(e.Changed);
  EXPECT_EQ(TakeLog().front(), "open dialog Choose the files to add... index 1 in C:\\media multi");

  World().Chosen = {"C:\\media\\b01.bmp"};
  PutFile("C:\\media\\b01.bmp", "x");
  PutFile("C:\\media\\b02.bmp", "x");
  World().Answers = {kAnswerYes, kAnswerNo};  // a sequence; then do not save
  e = Open(fe, "", [](ListEditor* e) { ListEditCommand(e, IDC_LE_ADD); });
  EXPECT_EQ(e.Lines, (Lines{"b0?.bmp*1-2"}));
}

TEST_F(ListEditTest, CloseAsksToSaveAChangedList) {
  const struct {
    std::deque<s32> answers;
    const char* saveChoice;
    bool closes;
    bool written;
  } cases[] = {
      {{kAnswerNo}, "", true, false},
      {{kAnswerCancel}, "", false, false},
      {{kAnswerYes}, "C:\\media\\new.lst", true, true},
      // The Save dialog cancelled: the editor stays open.
      {{kAnswerYes}, "", false, false},
  };
  // Both buttons must take the same path through the question, so neither can discard changes
  // silently.
  for (int id : {IDC_LE_CLOSE, IDC_TOOL_CANCEL}) {
    for (const auto& k : cases) {
      // A new fake world for each row: the third row writes new.lst, and were it still there the
      // rows after it would wrongly count as written.
      fe = FakeFrontEnd();
      World().Answers = k.answers;
      World().SaveChoice = k.saveChoice;
      bool closed = false;
      Open(fe, "\"a.bmp\" \"b.bmp\"", [&](ListEditor* e) { closed = ListEditCommand(e, id); });
      EXPECT_EQ(closed, k.closes) << id << " " << k.saveChoice;
      EXPECT_EQ(World().Files.count("C:\\media\\new.lst") == 1, k.written);
      const Lines log = TakeLog();
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.front(),
                "box Save?: You have changed this list file, would you like to save it?");
    }
  }
}

TEST_F(ListEditTest, HelpPage) {
  Open(fe, "", [](ListEditor* e) { ListEditCommand(e, IDC_LE_HELP); });
  const Lines log = TakeLog();
  // Exactly one entry also shows that opening and closing an empty editor logs nothing of its own.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("/vexahmal.htm#START"), std::string::npos) << log[0];
}

}  // namespace
