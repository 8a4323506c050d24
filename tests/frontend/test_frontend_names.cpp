// The front end's name operations: splitting name lists, extensions, relative names, quoting,
// output names, and the file kinds' tables as printed.
#include <gtest/gtest.h>
#include <string.h>

#include "frontend/names.h"

namespace {

// FrontEndNextName copies the next name out and returns where to go on, or null when none is left.
// A quoted name ends at its closing quote, while an unquoted one takes the whole rest of the list,
// blanks included, without those at its ends.
TEST(FrontEndNames, NextNameSplitsLists) {
  const struct {
    const char* list;
    std::vector<std::string> names;
  } cases[] = {
      {"\"a.vxa\" \"b c.vxa\"", {"a.vxa", "b c.vxa"}},
      {"my clip.vxa", {"my clip.vxa"}},  // unquoted: one name, blanks and all
      {"  my clip.vxa  ", {"my clip.vxa"}},
      {"\"a.vxa\"\"b.vxa\"", {"a.vxa", "b.vxa"}},         // no blank between quoted names
      {"\"a.vxa\" rest of it", {"a.vxa", "rest of it"}},  // then the rest is one name
      {"\"open name.vxa", {"open name.vxa"}},             // unclosed quote: the rest
      {"\x01\t\r\n\"a.vxa\"\x1f \"b\"", {"a.vxa", "b"}},  // control bytes are skipped
      {"\"\" \"a\"", {"", "a"}},                          // an empty quoted name is a name
      {"\xe9t\xe9.vxa", {"\xe9t\xe9.vxa"}},               // bytes above 127 are letters
      {"", {}},
      {"   ", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    std::string name;
    // The end is told by the null pointer, not by an empty name: the list "" "a" yields an empty
    // name first and must go on to a.
    for (const char* p = c.list; (p = FrontEndNextName(p, &name));) got.push_back(name);
    EXPECT_EQ(got, c.names) << c.list;
    EXPECT_TRUE(name.empty()) << "out is emptied at the end of " << c.list;
  }
  std::string name = "x";
  // A null list is allowed and still empties the output.
  EXPECT_EQ(FrontEndNextName(nullptr, &name), nullptr);
  EXPECT_EQ(name, "");
  // Unlike the loop above, FrontEndSplitNames drops empty names.
  EXPECT_EQ(FrontEndSplitNames("\"\" \"a\" \"\""), std::vector<std::string>{"a"});
}

// The returned pointer is already past the closing quote and the three blanks, at the first letter
// of the next name.
TEST(FrontEndNames, NextNamePointsAtTheNextName) {
  const char list[] = "\"a b\"   c.vxa";
  std::string name;
  const char* rest = FrontEndNextName(list, &name);
  EXPECT_EQ(name, "a b");
  EXPECT_STREQ(rest, "c.vxa");
}

// The extension starts at the last dot after the last backslash, so the dot in dir.x\clip does not
// count. Whatever follows that dot belongs to it, so .bmp*0-120 is replaced as a whole.
TEST(FrontEndNames, Extensions) {
  const struct {
    const char *name, *ext, *withAvi, *withNone;
  } cases[] = {
      {"clip.vxa", ".vxa", "clip.avi", "clip"},
      {"clip", "", "clip.avi", "clip"},
      {"dir.x\\clip", "", "dir.x\\clip.avi", "dir.x\\clip"},
      {"C:clip.tar.gz", ".gz", "C:clip.tar.avi", "C:clip.tar"},
      {"C:\\a.b\\", "", "C:\\a.b\\.avi", "C:\\a.b\\"},
      {"img0???.bmp*0-120", ".bmp*0-120", "img0???.avi", "img0???"},
  };
  for (const auto& c : cases) {
    const std::string name = c.name;
    // Without an extension the position is the length of the name, which substr accepts and
    // answers with an empty string.
    EXPECT_EQ(name.substr(FrontEndFindExtension(name)), c.ext) << c.name;
    std::string a = name, n = name;
    // The new extension is given without its dot. An empty one, as in the next call, removes the
    // old extension together with its dot.
    FrontEndSetExtension(&a, "avi");
    FrontEndSetExtension(&n, "");
    EXPECT_EQ(a, c.withAvi) << c.name;
    EXPECT_EQ(n, c.withNone) << c.name;
  }
}

// Both .lst and .list count, in either case, and one closing quote is ignored; two are not. In a
// selection of several names the last one decides, so "a.vxa" "b.lst" is taken as a list.
TEST(FrontEndNames, ListNames) {
  const struct {
    const char* text;
    bool list;
  } cases[] = {{"a.lst", true},      {"A.LiSt", true},      {"\"C:\\x y\\a.List\"", true},
               {"a.lst\"\"", false}, {"a.lstx", false},     {"lst", false},
               {"a.lst.vxa", false}, {"dir.lst\\a", false}, {"\"a.vxa\" \"b.lst\"", true}};
  for (const auto& c : cases) EXPECT_EQ(FrontEndIsListName(c.text), c.list) << c.text;
  EXPECT_TRUE(FrontEndExtensionIs("\"jobs.QLst\"", ".QLST"));
}

// A name is shortened when its file lies directly in the folder; one in a subfolder keeps its full
// path. The match must end at a backslash, or C:\mediax would pass for C:\media. A backslash at
// the end of the folder makes no difference, and an empty folder changes nothing.
TEST(FrontEndNames, MakeRelative) {
  const struct {
    const char *name, *folder, *result;
  } cases[] = {
      {"C:\\media\\a.vxa", "C:\\media", "a.vxa"},
      {"C:\\media\\a.vxa", "C:\\media\\", "a.vxa"},
      {"c:\\MEDIA\\a.vxa", "C:\\media", "a.vxa"},
      {"C:\\media\\sub\\a.vxa", "C:\\media", "C:\\media\\sub\\a.vxa"},
      {"C:\\a.vxa", "C:\\", "a.vxa"},
      {"C:a.vxa", "C:\\", "C:a.vxa"},  // the drive's current folder is not its root
      {"a.vxa", "C:\\media", "a.vxa"},
      {"C:\\media\\a.vxa", "", "C:\\media\\a.vxa"},
      {"C:\\mediax\\a.vxa", "C:\\media", "C:\\mediax\\a.vxa"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FrontEndMakeRelative(c.name, c.folder), c.result) << c.name << " in " << c.folder;
}

TEST(FrontEndNames, JoinFolder) {
  EXPECT_EQ(FrontEndJoinFolder("C:\\media", "a.vxa"), "C:\\media\\a.vxa");
  EXPECT_EQ(FrontEndJoinFolder("C:\\", "a.vxa"), "C:\\a.vxa");
  EXPECT_EQ(FrontEndJoinFolder("C:\\media", "D:\\b.vxa"), "D:\\b.vxa");
  EXPECT_EQ(FrontEndJoinFolder("C:\\media", "\\\\server\\b.vxa"), "\\\\server\\b.vxa");
  EXPECT_EQ(FrontEndJoinFolder("C:\\media", "\\b.vxa"), "\\b.vxa");
  EXPECT_EQ(FrontEndJoinFolder("", "a.vxa"), "a.vxa");
}

// The mark goes together with the digits after it, wherever it occurs, and a mark without digits
// goes too, as in z|.
TEST(FrontEndNames, StripOffsetsAndQuote) {
  EXPECT_EQ(FrontEndStripOffsets("\"x.exe|1234\" \"y.vxa\" \"z|\"", '|'),
            "\"x.exe\" \"y.vxa\" \"z\"");
  // Removing :1234 and then the second colon leaves the x joined to /q.
  EXPECT_EQ(FrontEndStripOffsets("/l3 /q:1234:x", ':'), "/l3 /qx");
  // Quotes are added when the name holds a blank or a tab; a plain name stays bare.
  EXPECT_EQ(FrontEndQuoteName("a.vxa"), "a.vxa");
  EXPECT_EQ(FrontEndQuoteName("a b.vxa"), "\"a b.vxa\"");
  EXPECT_EQ(FrontEndQuoteName("a\tb.vxa"), "\"a\tb.vxa\"");
  EXPECT_EQ(FrontEndTrimmed(" \t a b \r\n"), "a b");
}

TEST(FrontEndNames, OutputNames) {
  const struct {
    const char* name;
    FileKind kind;
    const char* result;
  } cases[] = {
      {"clip.vxa", kKindVexa, "New_clip.vxa"},
      {"CLIP.VXA", kKindVexa, "New_CLIP.VXA"},
      {"C:\\media\\clip.vxa", kKindVexa, "C:\\media\\New_clip.vxa"},
      {"clip.avi", kKindVexa, "clip.vxa"},
      {"img0???.bmp*0-120", kKindAvi, "img0.avi"},
      {"shot??.tga", kKindTga, "shot.tga"},
      {"clip", kKindNone, "New_clip"},
      {"C:\\a.lst", kKindList, "C:\\New_a.lst"},
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    FrontEndOutputName(&name, c.kind);
    EXPECT_EQ(name, c.result) << c.name;
  }
}

// The quoted names stay bare when their folder is the current one, whatever its case or closing
// backslash; otherwise each gets the folder in front. The blank after the last name is part of the
// result.
TEST(FrontEndNames, MultiSelectList) {
  EXPECT_EQ(FrontEndMultiSelectToList("C:\\media", {"a.vxa", "b c.vxa"}, "c:\\MEDIA\\"),
            "\"a.vxa\" \"b c.vxa\" ");
  EXPECT_EQ(FrontEndMultiSelectToList("D:\\clips", {"a.vxa", "b.vxa"}, "C:\\media"),
            "\"D:\\clips\\a.vxa\" \"D:\\clips\\b.vxa\" ");
  EXPECT_EQ(FrontEndMultiSelectToList("D:\\", {"a.vxa"}, "C:\\media"), "\"D:\\a.vxa\" ");
}

// The rows are compared by position, so they must follow the order of FileKind. A kind added
// before kKindNone needs a row at the same place here, or the loop reads past the table.
TEST(FrontEndNames, KindTableAsPrinted) {
  const char* printed[][3] = {
      {"vxa", "Vexa Video files (*.vxa)", "*.vxa"},
      {"plm", "Plimmer Video files (*.plm)", "*.plm"},
      {"lst", "List files (*.lst)", "*.lst;*.list"},
      {"avi", "AVI files (*.avi)", "*.avi"},
      {"wav", "WAV files (*.wav)", "*.wav"},
      {"flc", "FLC files (*.flc)", "*.flc"},
      {"bmp", "BMP files (*.bmp)", "*.bmp"},
      {"gif", "GIF files (*.gif)", "*.gif"},
      {"jpg", "JPG files (*.jpg)", "*.jpg"},
      {"tga", "TGA files (*.tga)", "*.tga"},
      {"tif", "TIFF files (*.tif*)", "*.tif;*.tiff"},
      {"pcx", "PCX files (*.pcx)", "*.pcx"},
      {"png", "PNG files (*.png)", "*.png"},
      {"exe", "EXE files (*.exe)", "*.exe"},
      {"scr", "Screen savers (*.scr)", "*.scr"},
  };
  for (u32 k = 0; k < kKindNone; ++k) {
    const std::vector<std::string> filter = FrontEndKindFilter(FileKind(k));
    EXPECT_STREQ(kFileKinds[k].Extension, printed[k][0]);
    EXPECT_EQ(filter,
              (std::vector<std::string>{printed[k][1], printed[k][2], "All files (*.*)", "*.*"}));
  }
  // kKindNone has an entry of its own in the table, so it can be used as an index: its extension
  // is empty, and its filter list has no strings.
  EXPECT_STREQ(kFileKinds[kKindNone].Extension, "");
  EXPECT_TRUE(FrontEndKindFilter(kKindNone).empty());
  const std::vector<std::string> main = FrontEndMainFilter();
  // Six pairs of a label and its patterns, so labels have even indexes and patterns odd ones.
  // ASSERT stops the test before a shorter list is read out of bounds.
  ASSERT_EQ(main.size(), 12u);
  EXPECT_EQ(main[6], "Vexa files (*.vxa)");
  EXPECT_EQ(main[7], "*.vxa;*.exe;*.scr");
  EXPECT_EQ(main[9], "*.plm;*.exe");
  EXPECT_EQ(main[11], "*.*");
}

}  // namespace
