// List files and sequences as GFileNextListName walks them, over hand-made lists in memory;
// the graphics-input switches (GFileCommandLine, the rate and size rules).
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "media/common/gfile_list.h"
#include "tests/media/common/list_walk.h"
#include "media/graphics_input/gfile_switches.h"
#include "qorutil.h"

namespace {

TEST(GFileList, LinesOfAListFile) {
  const std::string line256 = std::string(250, 'x') + ".avi";  // 254 characters fit a line
  struct Case {
    const char* what;
    std::string text;
    u32 steps;
    std::vector<std::string> expect;
  } cases[] = {
      {"plain names, CR LF and LF, comments and empty lines skipped",
       "a.avi\r\n# not this\r\n\r\n  b.bmp  \nc.flc", 5,
       {"a.avi 0-0", "b.bmp 0-0", "c.flc 0-0", "END", "a.avi 0-0"}},
      {"S and E, defaults when only one is given", "a.avi /S10 /E20\nb.avi /E5\nc.avi /S3", 3,
       {"a.avi 10-20", "b.avi 1-5", "c.avi 3-1073741823"}},
      {"L repeats a plain line", "shot.avi /S10 /E20 /L3\nnext.avi", 5,
       {"shot.avi 10-20", "shot.avi 10-20", "shot.avi 10-20", "next.avi 0-0", "END"}},
      {"a negative S or E is the default", "a.avi /S-5 /E-1", 1, {"a.avi 0-0"}},
      {"a sequence line", "img??.bmp*5-7\nafter.avi", 5,
       {"img05.bmp*", "img06.bmp*", "img07.bmp*", "after.avi 0-0", "END"}},
      {"a sequence backwards", "img??*8-5", 5, {"img08*", "img07*", "img06*", "img05*", "END"}},
      {"S and E choose inside a sequence", "img??*0-99 /S4 /E1", 5,
       {"img03*", "img02*", "img01*", "img00*", "END"}},
      {"0-0 is one entry", "img??*0-0", 2, {"img00*", "END"}},
      {"digits that do not fit go before the leftmost ?", "img??*123-124", 2,
       {"img123*", "img124*"}},
      {"without * the numbers run from S to E", "f???.tga /S9 /E11", 4,
       {"f009.tga*", "f010.tga*", "f011.tga*", "END"}},
      {"a ? only after the * is no pattern: one plain name", "clip.avi*0 ?.raw*1-2", 2,
       {"clip.avi*0 ?.raw*1-2 0-0", "END"}},
      {"a line of 256 characters fits a line but not a name", line256 + "\nok.avi", 2,
       {"LONG", "ok.avi 0-0"}},
      {"a longer line is refused whole, never split", std::string(300, 'y') + "\nok.avi", 2,
       {"LONG", "ok.avi 0-0"}},
  };
  for (const Case& c : cases) {
    // A new cursor for each case, so no position or sequence state carries over from the case
    // before.
    ListCursor cursor;
    ASSERT_TRUE(ListCursorOpenMemory(&cursor, c.text.data(), u32(c.text.size())));
    EXPECT_EQ(WalkList(&cursor, c.steps), c.expect) << c.what;
    ListCursorClose(&cursor);
  }
}

// Names handed over directly follow other rules than lines of a list: switches are read after a
// sequence pattern, while behind a plain name they stay part of the name.
TEST(GFileList, ANameGivenDirectly) {
  ListCursor cursor;
  // A plain name is used as it stands, switch text and all.
  ASSERT_TRUE(ListCursorOfName(&cursor, "clip.avi /S5"));
  EXPECT_EQ(WalkList(&cursor, 3), (std::vector<std::string>{"clip.avi /S5 0-0", "END", "clip.avi /S5 0-0"}));
  // A sequence yields its numbers once, and a second pass ends the input.
  ASSERT_TRUE(ListCursorOfName(&cursor, "img??*5-6 /E1"));
  // E1 cuts 5-6 to its first number, and the step after END begins the same sequence again.
  EXPECT_EQ(WalkList(&cursor, 3), (std::vector<std::string>{"img05*", "END", "img05*"}));
  EXPECT_FALSE(ListCursorOfName(&cursor, std::string(130, 'n').c_str()));
}

// The caller reports back after each entry, and the answer depends on that order. Number 7
// reported missing before anything opened is a failure; once 7 has opened, a missing 8 ends the
// sequence, and the next step gives after.avi instead of img09.
TEST(GFileList, AnOpenEndedSequenceEndsAtItsFirstMissingNumber) {
  const std::string text = "img??*7\nafter.avi";
  ListCursor cursor;
  ASSERT_TRUE(ListCursorOpenMemory(&cursor, text.data(), u32(text.size())));
  ListEntry e;
  ASSERT_EQ(GFileNextListName(&cursor, &e), kListEntry);
  EXPECT_TRUE(e.OpenEnded);
  // Before any entry opened, a missing one is a failure.
  EXPECT_FALSE(ListCursorEntryMissing(&cursor, &e));
  ListCursorEntryOpened(&cursor);
  ASSERT_EQ(GFileNextListName(&cursor, &e), kListEntry);
  EXPECT_STREQ(e.Name, "img08");
  EXPECT_TRUE(ListCursorEntryMissing(&cursor, &e));
  ASSERT_EQ(GFileNextListName(&cursor, &e), kListEntry);
  EXPECT_STREQ(e.Name, "after.avi");
  // A sequence with a last number does not end early.
  ListCursor closed;
  ASSERT_TRUE(ListCursorOfName(&closed, "img??*1-3"));
  ASSERT_EQ(GFileNextListName(&closed, &e), kListEntry);
  ListCursorEntryOpened(&closed);
  ASSERT_EQ(GFileNextListName(&closed, &e), kListEntry);
  EXPECT_FALSE(ListCursorEntryMissing(&closed, &e));
  ListCursorClose(&cursor);
}

// The extension is compared without regard to case and as a whole, so .list does not match, and
// neither does a name without a dot.
TEST(GFileList, ListNamesAreKnownByTheirExtension) {
  EXPECT_TRUE(ListNameIsList("clips.LST"));
  EXPECT_TRUE(ListNameIsList("c:\\x\\clips.lst"));
  EXPECT_FALSE(ListNameIsList("clips.list"));
  EXPECT_FALSE(ListNameIsList("lst"));
}

// Positive rates are reduced to lowest terms, 60/4 to 15/1. Negative ones are a time per frame:
// -40 gives 1000/40 = 25/1, and -1500, the last value read as milliseconds, gives 1000/1500 = 2/3.
// Zero comes out as 0/0.
TEST(GFileSwitches, RateRule) {
  struct Case {
    s32 num;
    u32 den;
    s32 wantNum;
    u32 wantDen;
  } cases[] = {
      {30, 1, 30, 1},         {30000, 1001, 30000, 1001}, {60, 4, 15, 1},
      {-40, 1, 25, 1},        // 40 ms a frame
      {-3337, 1, 100000, 3337},  // below -1500: 1/100000 s a frame
      {-1500, 1, 2, 3},       {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    s32 num = c.num;
    u32 den = c.den;
    GFileRateSwitch(&num, &den);
    EXPECT_EQ(num, c.wantNum) << c.num << "/" << c.den;
    EXPECT_EQ(den, c.wantDen) << c.num << "/" << c.den;
  }
}

// A negative factor becomes -1000 - 1000 x factor, so that a fraction fits an integer: -1/2 gives
// -1500 and -2/1 gives -3000. Exactly -1 stays -1, which the open reads as keeping the aspect.
// Positive sizes drop the fraction, 641/2 to 320.
TEST(GFileSwitches, SizeRule) {
  struct Case {
    s32 num;
    u32 den;
    s32 want;
  } cases[] = {{-1, 2, -1500}, {-2, 1, -3000}, {-1, 1, -1}, {320, 1, 320}, {641, 2, 320}, {0, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(GFileSizeSwitch(c.num, c.den), c.want) << c.num << "/" << c.den;
}

// The start values differ from the results the tests expect, so an output that GFileCommandLine
// leaves unwritten fails its check.
struct Outputs {
  u32 flags = 99;
  s32 readNum = 99, outNum = 99, width = 99, height = 99, cropX = 99, cropY = 99;
  u32 readDen = 99, outDen = 99, median = 99, soften = 99, contrast = 99, brightness = 99;
  float gamma = 99;
  u32 threshold = 99, cropW = 99, cropH = 99, start = 99, end = 99, interval = 99, first = 99,
      count = 99, alternation = 99;
  u8 system = 99, dither = 99;
  char palette[128] = "untouched";
};

// The line is edited in place while it is read, so callers pass a writable array and not a string
// literal.
void Read(char* line, Outputs* o) {
  GFileCommandLine(line, &o->flags, &o->readNum, &o->readDen, &o->outNum, &o->outDen, &o->median,
                   &o->soften, &o->contrast, &o->brightness, &o->gamma, &o->threshold, &o->width,
                   &o->height, &o->cropX, &o->cropY, &o->cropW, &o->cropH, &o->start, &o->end,
                   &o->interval, &o->first, &o->count, &o->alternation, &o->system, &o->dither,
                   o->palette);
}

TEST(GFileSwitches, DefaultsWithNoSwitches) {
  char line[] = "input.avi";
  Outputs o;
  Read(line, &o);
  EXPECT_EQ(o.flags, 0u);
  EXPECT_EQ(o.readNum, 0);
  EXPECT_EQ(o.outNum, 0);
  EXPECT_EQ(o.median, 0u);
  EXPECT_EQ(o.brightness, 100u);
  EXPECT_FLOAT_EQ(o.gamma, 1.0f);
  EXPECT_EQ(o.width, 0);
  EXPECT_EQ(o.interval, 65536u);
  EXPECT_EQ(o.count, 256u);
  EXPECT_EQ(o.first, 0u);
  EXPECT_STREQ(o.palette, "");
  EXPECT_STREQ(line, "input.avi");
}

// Several values are changed on the way through: /(-0.5 becomes -1500 by the size rule, /F-40
// becomes 25/1 by the rate rule, and /]22;10 is the quotient 2.2.
TEST(GFileSwitches, EverySwitchIsReadAndRemoved) {
  char line[] =
      "in.avi /S5 /E9 /X-10 /Y4 /W320 /H200 /(-0.5 /)120 /:2560 /{20 /}8 /[150 /~1 /]22;10 "
      "/Z1203 /;9 /Q200 /I100 /U10 /F-40 /A30000;1001 /$64 /T1 /D2 /&pal.bmp";
  Outputs o;
  Read(line, &o);
  // Trimmed first, so the check holds whether or not blanks stay behind where the switches stood.
  Trim(line);
  EXPECT_STREQ(line, "in.avi");
  EXPECT_EQ(o.start, 5u);
  EXPECT_EQ(o.end, 9u);
  EXPECT_EQ(o.cropX, -10);
  EXPECT_EQ(o.cropY, 4);
  EXPECT_EQ(o.cropW, 320u);
  EXPECT_EQ(o.cropH, 200u);
  EXPECT_EQ(o.width, -1500);
  EXPECT_EQ(o.height, 120);
  EXPECT_EQ(o.soften, 2560u);
  EXPECT_EQ(o.contrast, 20u);
  EXPECT_EQ(o.threshold, 8u);
  EXPECT_EQ(o.brightness, 150u);
  EXPECT_EQ(o.median, 1u);
  EXPECT_FLOAT_EQ(o.gamma, 2.2f);
  // Z1203: keep alpha, box filter (203 mod 200 = 3), palette bits 3; ;9: even field, blend.
  EXPECT_EQ(o.flags, u32(GFILE_KEEP_ALPHA | GFILE_FILTER_BOX | 3 | GFILE_DEINTERLACE_EVEN |
                         GFILE_DEINTERLACE_BLEND));
  EXPECT_EQ(o.count, 200u);
  EXPECT_EQ(o.first, 56u);  // 100 + 200 would pass 256
  EXPECT_EQ(o.interval, 10u);
  EXPECT_EQ(o.readNum, 25);
  EXPECT_EQ(o.readDen, 1u);
  EXPECT_EQ(o.outNum, 30000);
  EXPECT_EQ(o.outDen, 1001u);
  EXPECT_EQ(o.alternation, 64u);
  EXPECT_EQ(o.dither, 1);
  EXPECT_EQ(o.system, 2);
  EXPECT_STREQ(o.palette, "pal.bmp");
}

// The Z value is split by decimal places: 1107 is 1000 for alpha, 100 for the triangle filter and
// 7 for the low bits. Of the rest only low bits count, so 250 is 200 for the box filter and 50, of
// which 2 remains (50 = 48 + 2).
TEST(GFileSwitches, FlagsOfTheZAndDeinterlaceValues) {
  struct Case {
    s32 z;
    u32 flags;
  } cases[] = {{0, 0}, {4, 4}, {105, GFILE_FILTER_TRIANGLE | 5}, {250, GFILE_FILTER_BOX | 2},
               {1000, GFILE_KEEP_ALPHA}, {1107, GFILE_KEEP_ALPHA | GFILE_FILTER_TRIANGLE | 7}};
  for (const Case& c : cases) EXPECT_EQ(GFileFlagsOfZ(c.z), c.flags) << c.z;
  EXPECT_EQ(GFileFlagsOfDeinterlace(1), u32(GFILE_DEINTERLACE_EVEN));
  EXPECT_EQ(GFileFlagsOfDeinterlace(2), u32(GFILE_DEINTERLACE_ODD));
  EXPECT_EQ(GFileFlagsOfDeinterlace(8), u32(GFILE_DEINTERLACE_BLEND));
  // Even and odd exclude each other, so 3 is not read as 1 and 2 together, though 9 in the switch
  // test is 1 and 8.
  EXPECT_EQ(GFileFlagsOfDeinterlace(3), 0u);
}

}  // namespace
