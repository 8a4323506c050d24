// The Open, Save and folder dialogs of the tool dialogs: the proposed names, the names given
// back, and the current folder put back to the browser's folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/file_dialogs.h"
#include "tests/frontend/fake_effects.h"

namespace {

using Log = std::vector<std::string>;

// The proposal is the current name with the kind's extension. Where that would give the same name
// again, New_ goes in front of the file part and the folder stays: clip.AVI becomes clip.vxa, but
// clip.vxa becomes New_clip.vxa.
TEST(FrontEndFileDialogs, SaveProposesTheKindsName) {
  const struct {
    const char* name;
    FileKind kind;
    const char* proposed;
    const char* filter;
  } cases[] = {
      {"C:\\lists\\a.lst", kKindList, "C:\\lists\\New_a.lst", "List files (*.lst)"},
      {"clip.AVI", kKindVexa, "clip.vxa", "Vexa Video files (*.vxa)"},
      {"clip.vxa", kKindVexa, "New_clip.vxa", "Vexa Video files (*.vxa)"},
      {"C:\\x\\clip", kKindNone, "C:\\x\\New_clip", "none"},
  };
  for (const auto& c : cases) {
    FrontEnd fe = FakeFrontEnd();
    std::string name = c.name;
    // The scripted answer differs from each proposal, so the check on name proves that the user's
    // choice is what comes back.
    World().SaveChoice = "C:\\chosen.out";
    EXPECT_TRUE(FrontEndSaveDialog(fe, &name, c.kind, "Save as", nullptr));
    EXPECT_EQ(name, "C:\\chosen.out");
    const std::string ext = kFileKinds[c.kind].Extension;
    EXPECT_EQ(TakeLog(), (Log{"save dialog Save as proposing " + std::string(c.proposed) +
                                  " in C:\\media ext " + ext + " filter " + c.filter,
                              "current folder C:\\media"}))
        << c.name;
  }
  // A fresh fake has no SaveChoice and so answers like a cancelled dialog. The current folder must
  // be put back on this path too.
  FrontEnd fe = FakeFrontEnd();
  std::string name = "a.vxa";
  EXPECT_FALSE(FrontEndSaveDialog(fe, &name, kKindAvi, "Save as", nullptr));
  EXPECT_EQ(name, "a.vxa") << "a cancelled dialog leaves the name";
  EXPECT_EQ(TakeLog().back(), "current folder C:\\media");
}

// With kOpenMultiSelect set, the scripted choice is a folder followed by bare names, and the
// result is a list with each name in quotes and a blank after it. Without the flag it is one full
// path, returned unquoted. Names in the current folder lose their path, compared without regard to
// case; others keep it.
TEST(FrontEndFileDialogs, OpenGivesRelativeNamesOrAList) {
  const struct {
    u32 index;
    std::vector<std::string> chosen;
    bool ok;
    const char* list;
    const char* logged;
  } cases[] = {
      {2, {"C:\\media\\one.vxa"}, true, "one.vxa", "open dialog Pick index 2 in C:\\media"},
      {1,
       {"D:\\other\\one.vxa"},
       true,
       "D:\\other\\one.vxa",
       "open dialog Pick index 1 in C:\\media"},
      {6 | kOpenMultiSelect,
       {"C:\\MEDIA", "a.vxa", "b c.vxa"},
       true,
       "\"a.vxa\" \"b c.vxa\" ",
       "open dialog Pick index 6 in C:\\media multi"},
      {1 | kOpenMultiSelect,
       {"D:\\other", "a.vxa", "b.vxa"},
       true,
       "\"D:\\other\\a.vxa\" \"D:\\other\\b.vxa\" ",
       "open dialog Pick index 1 in C:\\media multi"},
      {1, {}, false, "unchanged", "open dialog Pick index 1 in C:\\media"},
  };
  for (const auto& c : cases) {
    FrontEnd fe = FakeFrontEnd();
    World().Chosen = c.chosen;
    // This text must survive the cancelled case and be replaced in the others.
    std::string list = "unchanged";
    EXPECT_EQ(FrontEndOpenDialog(fe, c.index, &list, "Pick", nullptr), c.ok);
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(TakeLog(), (Log{c.logged, "current folder C:\\media"}));
  }
}

TEST(FrontEndFileDialogs, FolderAndNameFields) {
  FrontEnd fe = FakeFrontEnd();
  std::string folder = "unchanged";
  // The fake answers the folder dialog from SaveChoice as well.
  World().SaveChoice = "C:\\out";
  EXPECT_TRUE(FrontEndChooseFolder(fe, nullptr, "Output folder", &folder));
  EXPECT_EQ(folder, "C:\\out");
  EXPECT_TRUE(FrontEndCheckNameField(fe, "a b.vxa"));
  // Put between quotes on a command line, this name would end its own quoting early and turn /x
  // into a separate switch. Blanks, as in the name before, do no such harm.
  EXPECT_FALSE(FrontEndCheckNameField(fe, "a\" /x \"b.vxa"));
  EXPECT_EQ(TakeLog(), (Log{"folder dialog Output folder", "current folder C:\\media",
                            "box Notice...: A file name cannot contain a double quote (\")."}));
}

}  // namespace
