// What the tool dialogs share: the one-decimal numbers, numbers typed into fields, the
// check-box groups that may be left empty, the switch rows read and written in table order,
// and the rows several dialogs have in common (peak rate, sound formats, de-interlace,
// scaling type).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/tool_dialog.h"

namespace {

// Checks the part of the tool dialogs that needs no window. Most cases take one path: a table of
// SwitchRow entries decodes a switch string into DialogControls, which holds checks, texts,
// selections and enabling by control id, and the same table encodes those controls back into
// switches. Other cases try the helpers around that path: number formatting and parsing, clicks in
// box groups, the SwitchLine reader and the check that a typed value survives being written. Each
// test builds its own controls and tables, so the tests depend on no order among themselves.
TEST(ToolDialog, TenthsRoundHalvesAwayFromZero) {
  const struct {
    s32 num;
    // A zero denominator counts as 1, so 7/0 gives "7.0" instead of dividing by zero.
    u32 den;
    const char* text;
  } cases[] = {
      {3, 1, "3.0"},
      {5, 2, "2.5"},
      {9, 4, "2.3"},  // 2.25
      {-9, 4, "-2.3"},
      {1, 3, "0.3"},
      {2, 3, "0.7"},
      {1, 40, "0.0"},
      {-1, 40, "0.0"},
      {1, 20, "0.1"},  // 0.025, 0.05
      {199, 20, "10.0"},
      {7, 0, "7.0"},
      {-2147483647 - 1, 1, "-2147483648.0"},
      {2147483647, 4294967295u, "0.5"},  // 0.49999999988
      {2997, 100, "30.0"},
      {0, 7, "0.0"},
      {2147483647, 1, "2147483647.0"},
      {7, 4294967295u, "0.0"},
  };
  // Rounding works on the exact quotient: 2147483647/4294967295 lies just under 0.5, is
  // 4.9999999988 tenths, and so shows "0.5". A negative value that rounds to nothing loses its
  // sign: -1/40 is "0.0", not "-0.0".
  for (const auto& k : cases)
    EXPECT_EQ(FormatTenths(k.num, k.den), k.text) << k.num << "/" << k.den;
}

TEST(ToolDialog, GroupsMayBeLeftEmpty) {
  const ControlGroup group = {10, 11, 12};
  DialogControls c;
  ClickInGroup(&c, group, 11);
  EXPECT_EQ(FirstChecked(c, group), 11);
  ClickInGroup(&c, group, 12);
  EXPECT_FALSE(IsChecked(c, 11));
  EXPECT_EQ(FirstChecked(c, group), 12);
  // A second click on the checked box clears it, which radio buttons would not allow; FirstChecked
  // then answers 0 for "none".
  ClickInGroup(&c, group, 12);
  EXPECT_EQ(FirstChecked(c, group), 0);
  // A click records a state for every box of its group: 10 was never clicked, yet it has an entry
  // beside 11 and 12.
  EXPECT_EQ(c.Checks.size(), 3u);
  // Of several groups, only the one that holds the box changes.
  const ControlGroup other = {20, 21};
  ClickInGroups(&c, {&group, &other}, 21);
  EXPECT_EQ(FirstChecked(c, other), 21);
  EXPECT_EQ(FirstChecked(c, group), 0);
}

TEST(ToolDialog, RowsReadEachSwitchOnceAndWriteInTableOrder) {
  const SwitchRow rows[] = {
      FlagRow('o', 1),         TextRow('p', 2, "8"), CheckNumberRow('~', 3),
      CheckTextRow('l', 4, 5), TextRow('x', 6),
  };
  // A second /x is read by no row; a bare /p is not a field's value.
  DialogControls c = DecodeSwitchTable(rows, " /X3 /L /p /~0 /x4 /O /q");
  EXPECT_TRUE(IsChecked(c, 1));
  // The bare /p supplies no value, so the row's default "8" stands.
  EXPECT_EQ(FieldText(c, 2), "8");
  // A number row checks its box by value, not by presence: /~0 leaves it clear.
  EXPECT_FALSE(IsChecked(c, 3));
  EXPECT_TRUE(IsChecked(c, 4));
  EXPECT_EQ(FieldText(c, 5), "");
  // The first of two equal switches wins, whatever its case: /X3 is taken, /x4 is not.
  EXPECT_EQ(FieldText(c, 6), "3");
  // The output follows the rows, not the order of the input. The unknown /q is dropped, and /p8 is
  // written although it only came from the default.
  EXPECT_EQ(EncodeSwitchTable(rows, c), " /o /p8 /l /x3");
  c.Texts[5] = " 2 ";
  c.Checks[3] = true;
  // An emptied text field writes no switch at all; the default "8" does not come back on encoding.
  c.Texts[2] = "";
  EXPECT_EQ(EncodeSwitchTable(rows, c), " /o /~1 /l2 /x3");
}

TEST(ToolDialog, GroupRows) {
  const ControlGroup styles = {1, 2, 3}, formats = {4, 5}, keys = {6, 7, 8};
  // The rows count differently. ChoiceRow counts from 0, so /d2 is the third style, id 3, while
  // GroupPlaceRow counts from 1, so /y2 is the second format, id 5. BitsRow gives each box a bit:
  // /u5 is 1 + 4, ids 6 and 8. The combo box has 4 entries, 0 to 3, so /b4 falls back to entry 0.
  // The first style and entry 0 are written as no switch.
  const SwitchRow rows[] = {ChoiceRow('d', styles), GroupPlaceRow('y', formats), BitsRow('u', keys),
                            ComboRow('b', 9, 4)};
  const struct {
    const char* switches;
    std::vector<int> checked;
    s32 entry;
    const char* written;
  } cases[] = {
      {"", {1}, 0, ""},
      {" /d2 /y2 /u5 /b3", {3, 5, 6, 8}, 3, " /d2 /y2 /u5 /b3"},
      // A value a group has no place for: the first of radio buttons, none of the others.
      {" /d7 /y3 /u8 /b4", {1}, 0, ""},
      {" /d-1 /y0 /b-2", {1}, 0, ""},
      {" /d1 /y1 /u2", {2, 4, 7}, 0, " /d1 /y1 /u2"},
  };
  for (const auto& k : cases) {
    const DialogControls c = DecodeSwitchTable(rows, k.switches);
    // Goes through all eight boxes, so a box checked by mistake fails as well as one left clear.
    for (int id = 1; id <= 8; ++id) {
      bool on = false;
      for (int e : k.checked) on = on || e == id;
      EXPECT_EQ(IsChecked(c, id), on) << k.switches << " box " << id;
    }
    EXPECT_EQ(SelectedEntry(c, 9), k.entry) << k.switches;
    EXPECT_EQ(EncodeSwitchTable(rows, c), k.written) << k.switches;
  }
}

TEST(ToolDialog, SwitchValuesThatTheReaderTakesBackWhole) {
  const struct {
    const char* value;
    bool whole;
  } cases[] = {
      {"", true},
      {"10", true},
      {"-2", true},
      {"29.97", true},
      {"30000;1001", true},
      {"\"my pal.bmp\"", true},  // a quoted name is one value
      {"10 20", false},           // a loose "20" after the switch
      {"30000/1001", false},      // "/1001" is another switch
      {"C:/pal.bmp", false},
      {"1\"2", false},            // would open a quote on the command line
      {"\"a\"b\"", false},
      {"\"open", false},
      {"a\tb", false},
  };
  for (const auto& k : cases) EXPECT_EQ(SwitchValueReadsBack(k.value), k.whole) << k.value;
}

// The third argument of CustomRow: names the field whose value the row would write for these
// controls, or 0 when it writes none.
int SecondFieldWhenChecked(const DialogControls& c) { return IsChecked(c, 20) ? 21 : 0; }

TEST(ToolDialog, TheFirstFieldWhoseWrittenValueWouldNotReadBack) {
  const ControlGroup peak = {10, 11, 12, 13}, palette = {14, 15, 16};
  const SwitchRow rows[] = {
      TextRow('k', 1),
      CheckTextRow('l', 2, 3),
      PeakRateRow(peak),
      PaletteFileRow(palette),
      CustomRow([](SwitchLine*, DialogControls*) {}, [](const DialogControls&, std::string*) {},
                SecondFieldWhenChecked),
  };
  // The base state holds unreadable texts in fields 3, 13 and 21, each behind an unchecked box.
  // Every step below turns on or spoils one of them.
  auto controls = [] {
    DialogControls c;
    c.Texts = {{1, "5"}, {3, "2 3"}, {12, "2.5"}, {13, "9 9"}, {16, "my pal.bmp"}, {21, "a b"}};
    c.Checks = {{2, false}, {10, true}, {11, false}, {15, true}, {20, false}};
    return c;
  };
  // Fields not written (an unchecked box's, the other peak field, a custom row's unused one)
  // do not count; a palette name with a blank is written quoted.
  EXPECT_EQ(FirstUnreadableField(rows, controls()), 0);
  DialogControls c = controls();
  c.Texts[1] = "10 20";
  c.Checks[2] = true;
  EXPECT_EQ(FirstUnreadableField(rows, c), 1);
  c = controls();
  c.Checks[2] = true;
  EXPECT_EQ(FirstUnreadableField(rows, c), 3);
  c = controls();
  c.Checks[10] = false;
  c.Checks[11] = true;
  EXPECT_EQ(FirstUnreadableField(rows, c), 13);
  c = controls();
  c.Texts[16] = "C:/pal.bmp";
  EXPECT_EQ(FirstUnreadableField(rows, c), 16);
  // Continues with the same controls: the bad name in 16 stops counting once its box is off. Box
  // 15 must stay off for the next step too, since the palette row comes before the custom row and
  // would be reported first.
  c.Checks[15] = false;
  EXPECT_EQ(FirstUnreadableField(rows, c), 0);
  c.Checks[20] = true;
  EXPECT_EQ(FirstUnreadableField(rows, c), 21);
}

TEST(ToolDialog, SwitchLineTakesWhatItReads) {
  SwitchLine line(" /t\"my track\" /n-5 /m29.97 /t2");
  EXPECT_EQ(line.Text('t', "none"), "my track");
  EXPECT_EQ(line.Number('n', 0), -5);
  s32 num;
  u32 den;
  // The decimal becomes a fraction over a power of ten, 29.97 = 2997/100; 3 and 1 are the default.
  line.Fraction('m', &num, &den, 3, 1);
  EXPECT_EQ(num, 2997);
  EXPECT_EQ(den, 100u);
  bool found = false;
  // The first read of 't' used up its switch, so this one gets /t2 and the next finds none and
  // returns the default.
  EXPECT_EQ(line.Text('t', "none", &found), "2");
  EXPECT_TRUE(found);
  EXPECT_EQ(line.Text('t', "a default longer than the line", &found),
            "a default longer than the line");
  EXPECT_FALSE(found);
}

TEST(ToolDialog, FieldNumbers) {
  const struct {
    const char* text;
    s32 value;
  } cases[] = {{"", 4},
               {"  12", 12},
               {"-3", -3},
               {"+7x", 7},
               {"x7", 4},
               {"-", 4},
               {"99999999999", 2147483647},
               {"-99999999999", -2147483647 - 1}};
  // Blanks and a sign may come first, and reading stops at the first character that is no digit:
  // "+7x" is 7. Without a digit the default 4 is returned, and numbers too large are held at the
  // s32 limits.
  for (const auto& c : cases) EXPECT_EQ(FieldNumber(c.text, 4), c.value) << c.text;
}

TEST(ToolDialog, TextsAreReadTrimmedAndQuotedValuesWhole) {
  // A slash ends an unquoted value even without a blank before it: /y5/z is two switches.
  SwitchLine line("/X\"a b\" /y5/z /-w");
  EXPECT_EQ(line.Text('x', ""), "a b");
  EXPECT_EQ(line.Text('Y', ""), "5");
  // Starts as true so that the check below proves the failed read clears it.
  bool found = true;
  EXPECT_EQ(line.Text('Z', "dflt", &found), "dflt");  // a bare switch has no text
  EXPECT_FALSE(found);
  // The failed text read above did not use up the bare /z, so it can still be read as a flag.
  EXPECT_TRUE(line.Flag('z'));
  DialogControls s;
  s.Texts[1] = "  50 \t";
  EXPECT_EQ(FieldText(s, 1), "50");
  EXPECT_EQ(FieldText(s, 2), "");
}

TEST(ToolDialog, PeakRate) {
  const ControlGroup ids = {1, 2, 3, 4};
  const SwitchRow rows[] = {PeakRateRow(ids)};
  const struct {
    const char* switches;
    // One switch carries two meanings, told apart by size: up to 10 it is a multiple shown with
    // one decimal, above 10 a whole rate with the fraction cut off. So /m10 is "10.0", /m10.5 is
    // "10" and /m100;3 is "33".
    bool multiple;
    const char* text;
  } cases[] = {
      {"", true, "3.0"},        {"/m2.5", true, "2.5"},  {"/m25", false, "25"},
      {"/m10", true, "10.0"},   {"/m10.5", false, "10"}, {"/m9;4", true, "2.3"},
      {"/m100;3", false, "33"}, {"/m-1", true, "-1.0"},
  };
  for (const auto& c : cases) {
    DialogControls s = DecodeSwitchTable(rows, c.switches);
    // Boxes 1 and 2 choose between fields 3 and 4; only the chosen field is enabled.
    EnablePeakRate(&s, ids);
    EXPECT_EQ(IsChecked(s, 1), c.multiple) << c.switches;
    EXPECT_EQ(IsChecked(s, 2), !c.multiple) << c.switches;
    EXPECT_EQ(FieldText(s, c.multiple ? 3 : 4), c.text) << c.switches;
    EXPECT_EQ(FieldText(s, c.multiple ? 4 : 3), "") << c.switches;
    EXPECT_EQ(s.Enabled[3], c.multiple) << c.switches;
    EXPECT_EQ(s.Enabled[4], !c.multiple) << c.switches;
    EXPECT_EQ(EncodeSwitchTable(rows, s), std::string(" /m") + c.text) << c.switches;
  }
  // Written even when the field is empty.
  DialogControls empty;
  empty.Checks[2] = true;
  EXPECT_EQ(EncodeSwitchTable(rows, empty), " /m");
}

TEST(ToolDialog, SoundFormatsOfTheMixersAndOfTheCompressors) {
  const ControlGroup ids = {1, 2, 3, 4};
  const struct {
    const char* switches;
    // Place of the checked box, 0 for none. The mixer results fit 1 for /b8 or 3 for /b16, plus
    // half of /c rounded down: /b16 /c2 is 3 + 1 = 4, while /b16 /c9 is 3 + 4 = 7, past the four
    // boxes, so none. The compressors need a usable /c, and take a missing /b as 8 bits.
    s32 mixer, compressor;
  } cases[] = {
      {"/b8 /c1", 1, 1},
      {"/b8 /c2", 2, 2},
      {"/b16 /c1", 3, 3},
      {"/b16 /c2", 4, 4},
      // The mixers count /C alone as half an entry: /c2 is the first box, /c1 none.
      {"/c2", 1, 2},
      {"/c1", 0, 1},
      {"/b8", 1, 0},
      {"/b16", 3, 0},
      {"/b12 /c2", 1, 0},
      {"", 0, 0},
      {"/b16 /c9", 0, 0},
  };
  const SwitchRow mixerRows[] = {SoundFormatRow(ids)};
  const SwitchRow compressorRows[] = {CompressorSoundFormatRow(ids)};
  for (const auto& c : cases) {
    const DialogControls mixer = DecodeSwitchTable(mixerRows, c.switches);
    const DialogControls compressor = DecodeSwitchTable(compressorRows, c.switches);
    EXPECT_EQ(FirstChecked(mixer, ids), c.mixer) << c.switches;
    EXPECT_EQ(FirstChecked(compressor, ids), c.compressor) << c.switches;
  }
  const char* const written[] = {"", " /b8 /c1", " /b8 /c2", " /b16 /c1", " /b16 /c2"};
  for (s32 on = 0; on <= 4; ++on) {
    DialogControls s;
    CheckOneOf(&s, ids, on);
    // Reading differs between the two rows, but writing does not: both give the full /b and /c
    // pair, which either reads back to the same box.
    EXPECT_EQ(EncodeSwitchTable(mixerRows, s), written[on]);
    EXPECT_EQ(EncodeSwitchTable(compressorRows, s), written[on]);
  }
}

TEST(ToolDialog, Deinterlace) {
  const struct {
    const char* switches;
    bool even, odd, blended;
    const char* written;
  } cases[] = {
      {"/;9", true, false, true, " /;9"},   {"/;2", false, true, false, " /;2"},
      {"/;10", false, true, true, " /;10"}, {"/;8", false, false, true, " /;8"},
      {"/;3", false, false, false, ""},     {"", false, false, false, ""},
  };
  const ControlGroup lines = {1, 2, 3};
  const SwitchRow rows[] = {DeinterlaceRow(lines)};
  for (const auto& c : cases) {
    const DialogControls s = DecodeSwitchTable(rows, c.switches);
    EXPECT_EQ(IsChecked(s, 1), c.even) << c.switches;
    EXPECT_EQ(IsChecked(s, 2), c.odd) << c.switches;
    EXPECT_EQ(IsChecked(s, 3), c.blended) << c.switches;
    EXPECT_EQ(EncodeSwitchTable(rows, s), c.written) << c.switches;
  }
  // "Odd lines" wins over "Even lines".
  DialogControls both;
  both.Checks = {{1, true}, {2, true}, {3, false}};
  EXPECT_EQ(EncodeSwitchTable(rows, both), " /;2");
}

TEST(ToolDialog, ScalingType) {
  const struct {
    // The hundreds hold the type and the remainder is the setting itself: 103 is type 1 with 3.
    // Types stop at 2, so 450 gives type 2 and rest 50, and a negative value passes through whole
    // as type 0.
    s32 value, type, rest;
  } cases[] = {{0, 0, 0},    {3, 0, 3},   {99, 0, 99}, {100, 1, 0},  {103, 1, 3},
               {199, 1, 99}, {200, 2, 0}, {203, 2, 3}, {450, 2, 50}, {-5, 0, -5}};
  for (const auto& c : cases) {
    // No case expects -1, so a call that leaves the rest unwritten fails.
    s32 rest = -1;
    EXPECT_EQ(SplitScalingType(c.value, &rest), c.type) << c.value;
    EXPECT_EQ(rest, c.rest) << c.value;
  }
  // The addend is the way back: type 1 adds 100, and 100 + 3 splits into 1 and 3 again.
  EXPECT_EQ(ScalingTypeAddend(0), 0);
  EXPECT_EQ(ScalingTypeAddend(1), 100);
  EXPECT_EQ(ScalingTypeAddend(2), 200);
}

}  // namespace
