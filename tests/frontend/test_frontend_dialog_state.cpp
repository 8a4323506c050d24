// The pieces every tool dialog's codec shares: one-decimal values in integer arithmetic,
// numbers typed into fields, the groups of boxes that may be left empty, and the shared
// switch rows (peak rate, sound formats, de-interlace, scaling type).
#include <gtest/gtest.h>

#include <string>

#include "frontend/dialog_state.h"

namespace {

// FormatTenthsRounded takes a numerator and a denominator, so 9/4 is 22.5 tenths and must print as
// 2.3, and -9/4 as -2.3. A result that rounds to zero carries no minus sign (-1/21 gives 0.0), and
// a denominator of 0 is read as 1. The two s32 limits guard the width of the arithmetic:
// 2147483647 times 10 no longer fits in 32 bits.
TEST(DialogState, TenthsRoundHalfAwayFromZero) {
  const struct {
    s32 num;
    u32 den;
    const char* text;
  } cases[] = {
      {9, 4, "2.3"},  // 2.25: the C libraries give 2.2 or 2.3
      {-9, 4, "-2.3"},
      {5, 2, "2.5"},
      {3, 1, "3.0"},
      {2997, 100, "30.0"},
      {1, 20, "0.1"},
      {1, 21, "0.0"},
      {-1, 21, "0.0"},
      {10, 0, "10.0"},
      {0, 7, "0.0"},
      {2147483647, 1, "2147483647.0"},
      {-2147483647 - 1, 1, "-2147483648.0"},
      {7, 4294967295u, "0.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatTenthsRounded(c.num, c.den), c.text) << c.num << "/" << c.den;
}

// The second argument, 4, is the value returned when no digit follows the optional blanks and
// sign, as for "x7" or "-". Reading stops at the first character that is not a digit, so "+7x"
// gives 7, and a number too large for s32 is held at the nearer limit instead of wrapping.
TEST(DialogState, FieldNumbers) {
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
  for (const auto& c : cases) EXPECT_EQ(FieldNumber(c.text, 4), c.value) << c.text;
}

TEST(DialogState, GroupsThatMayBeLeftEmpty) {
  ControlState s;
  const std::vector<s32> group = {1, 2, 3};
  // No box of the group has id 0, so this call leaves the whole group unchecked.
  CheckOneOf(&s, group, 0);
  ClickInGroup(&s, group, 2);
  EXPECT_EQ(FirstChecked(s, group), 2);
  ClickInGroup(&s, group, 3);
  EXPECT_TRUE(IsChecked(s, 3));
  EXPECT_FALSE(IsChecked(s, 2));
  // A second click on the checked box clears it, which radio buttons would not do. FirstChecked
  // then answers 0 for "none", so 0 cannot serve as the id of a box in such a group.
  ClickInGroup(&s, group, 3);
  EXPECT_EQ(FirstChecked(s, group), 0);
}

TEST(DialogState, TextsAreReadTrimmedAndQuotedValuesWhole) {
  // Switch letters match in either case: 'x' finds /X and 'Y' finds /y. An unquoted value ends at
  // the next slash, so /y5/z is two switches, while a quoted value keeps its blank.
  SwitchLine line = SwitchLineOf("/X\"a b\" /y5/z /-w");
  EXPECT_EQ(TakeText(&line, 'x', ""), "a b");
  EXPECT_EQ(TakeText(&line, 'Y', ""), "5");
  // Starts as true so that the check below proves the call cleared it.
  bool found = true;
  EXPECT_EQ(TakeText(&line, 'Z', "dflt", &found), "dflt");  // a bare switch has no text
  EXPECT_FALSE(found);
  // The failed TakeText above must leave the bare /z on the line, or this flag would be lost.
  EXPECT_TRUE(TakeFlag(&line, 'z'));
  ControlState s;
  s.Texts[1] = "  50 \t";
  EXPECT_EQ(FieldText(s, 1), "50");
  // Field 2 was never given a text; reading it yields an empty string.
  EXPECT_EQ(FieldText(s, 2), "");
}

// Values up to 10 are multiples, kept with one decimal in field 3; larger ones are whole numbers
// in field 4. So /m10 reads as 10.0 but /m10.5 as 10. A semicolon divides: /m9;4 is 2.25 and
// becomes 2.3, /m100;3 becomes 33. Without the switch the multiple 3.0 is set.
TEST(DialogState, PeakRate) {
  const PeakRateIds ids = {1, 2, 3, 4};
  const struct {
    const char* switches;
    bool multiple;
    const char* text;
  } cases[] = {
      {"", true, "3.0"},        {"/m2.5", true, "2.5"},  {"/m25", false, "25"},
      {"/m10", true, "10.0"},   {"/m10.5", false, "10"}, {"/m9;4", true, "2.3"},
      {"/m100;3", false, "33"}, {"/m-1", true, "-1.0"},
  };
  for (const auto& c : cases) {
    SwitchLine line = SwitchLineOf(c.switches);
    ControlState s;
    DecodePeakRate(&line, &s, ids);
    EnablePeakRate(&s, ids);
    EXPECT_EQ(IsChecked(s, 1), c.multiple) << c.switches;
    EXPECT_EQ(IsChecked(s, 2), !c.multiple) << c.switches;
    EXPECT_EQ(FieldText(s, c.multiple ? 3 : 4), c.text) << c.switches;
    EXPECT_EQ(FieldText(s, c.multiple ? 4 : 3), "") << c.switches;
    EXPECT_EQ(s.Enabled[3], c.multiple) << c.switches;
    EXPECT_EQ(s.Enabled[4], !c.multiple) << c.switches;
    std::string out;
    EncodePeakRate(s, &out, ids);
    // Encoding writes the field's text, not the switch that was read: /m9;4 comes back as /m2.3,
    // and an empty line as /m3.0.
    EXPECT_EQ(out, std::string(" /m") + c.text) << c.switches;
  }
  // Written even when the field is empty.
  ControlState empty;
  empty.Checks[2] = true;
  std::string out;
  EncodePeakRate(empty, &out, ids);
  EXPECT_EQ(out, " /m");
}

// Boxes 1 to 4 stand for the pairs listed in written below. The two decoders agree when both
// switches are given with known values and differ when one is absent: /b8 alone checks box 1 for
// the mixers and nothing for the compressors.
TEST(DialogState, SoundFormatsOfTheMixersAndOfTheCompressors) {
  const std::vector<s32> ids = {1, 2, 3, 4};
  const struct {
    const char* switches;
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
  for (const auto& c : cases) {
    ControlState mixer, compressor;
    // Each decoder gets a SwitchLine of its own, so what one takes from the line cannot change
    // what the other finds.
    SwitchLine a = SwitchLineOf(c.switches), b = SwitchLineOf(c.switches);
    DecodeSoundFormat(&a, &mixer, ids);
    DecodeCompressorSoundFormat(&b, &compressor, ids);
    EXPECT_EQ(FirstChecked(mixer, ids), c.mixer) << c.switches;
    EXPECT_EQ(FirstChecked(compressor, ids), c.compressor) << c.switches;
  }
  const char* const written[] = {"", " /b8 /c1", " /b8 /c2", " /b16 /c1", " /b16 /c2"};
  // Starts at 0, where no box is checked and nothing may be written.
  for (s32 on = 0; on <= 4; ++on) {
    ControlState s;
    CheckOneOf(&s, ids, on);
    std::string out;
    EncodeSoundFormat(s, &out, ids);
    EXPECT_EQ(out, written[on]);
  }
}

// The number is a sum: 1 for even lines, 2 for odd lines, 8 for blending. So 9 is even and
// blended, 10 odd and blended. The sum 3 asks for even and odd together, checks nothing and is
// written back as nothing.
TEST(DialogState, Deinterlace) {
  const struct {
    const char* switches;
    bool even, odd, blended;
    const char* written;
  } cases[] = {
      {"/;9", true, false, true, " /;9"},   {"/;2", false, true, false, " /;2"},
      {"/;10", false, true, true, " /;10"}, {"/;8", false, false, true, " /;8"},
      {"/;3", false, false, false, ""},     {"", false, false, false, ""},
  };
  for (const auto& c : cases) {
    ControlState s;
    SwitchLine line = SwitchLineOf(c.switches);
    DecodeDeinterlace(&line, &s, 1, 2, 3);
    EXPECT_EQ(IsChecked(s, 1), c.even) << c.switches;
    EXPECT_EQ(IsChecked(s, 2), c.odd) << c.switches;
    EXPECT_EQ(IsChecked(s, 3), c.blended) << c.switches;
    std::string out;
    EncodeDeinterlace(s, &out, 1, 2, 3);
    EXPECT_EQ(out, c.written) << c.switches;
  }
  // "Odd lines" wins over "Even lines".
  ControlState both;
  both.Checks = {{1, true}, {2, true}, {3, false}};
  std::string out;
  EncodeDeinterlace(both, &out, 1, 2, 3);
  EXPECT_EQ(out, " /;2");
}

// The hundreds give the type, capped at 2, and the remainder is kept: 203 splits into 2 and 3.
// Beyond the cap 450 still gives type 2 with rest 50, and a negative value stays whole as the rest
// of type 0.
TEST(DialogState, ScalingType) {
  const struct {
    s32 value, type, rest;
  } cases[] = {{0, 0, 0},    {3, 0, 3},   {99, 0, 99}, {100, 1, 0},  {103, 1, 3},
               {199, 1, 99}, {200, 2, 0}, {203, 2, 3}, {450, 2, 50}, {-5, 0, -5}};
  // No case expects a rest of -1, so a call that forgot to write it would fail.
  for (const auto& c : cases) {
    s32 rest = -1;
    EXPECT_EQ(SplitScalingType(c.value, &rest), c.type) << c.value;
    EXPECT_EQ(rest, c.rest) << c.value;
  }
  EXPECT_EQ(ScalingTypeAddend(0), 0);
  EXPECT_EQ(ScalingTypeAddend(1), 100);
  EXPECT_EQ(ScalingTypeAddend(2), 200);
}

}  // namespace
