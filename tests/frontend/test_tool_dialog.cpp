// What the tool dialogs share: the one-decimal numbers, the check-box groups that may be left
// empty, and the switch rows read and written in table order.
#include <gtest/gtest.h>

#include <string>

#include "frontend/tool_dialog.h"

namespace {

TEST(ToolDialog, TenthsRoundHalvesAwayFromZero) {
  const struct {
    s32 num;
    u32 den;
    const char* text;
  } cases[] = {
      {3, 1, "3.0"},        {5, 2, "2.5"},       {9, 4, "2.3"},  // 2.25
      {-9, 4, "-2.3"},      {1, 3, "0.3"},       {2, 3, "0.7"},
      {1, 40, "0.0"},       {-1, 40, "0.0"},     {1, 20, "0.1"},  // 0.025, 0.05
      {199, 20, "10.0"},    {7, 0, "7.0"},       {-2147483647 - 1, 1, "-2147483648.0"},
      {2147483647, 4294967295u, "0.5"},  // 0.49999999988
  };
  for (const auto& k : cases)
    EXPECT_EQ(FormatTenths(k.num, k.den), k.text) << k.num << "/" << k.den;
}

TEST(ToolDialog, GroupsMayBeLeftEmpty) {
  const int group[] = {10, 11, 12};
  DialogControls c;
  ClickInGroup(&c, group, 3, 11);
  EXPECT_EQ(CheckedPlace(c, group, 3), 2);
  ClickInGroup(&c, group, 3, 12);
  EXPECT_FALSE(IsChecked(c, 11));
  EXPECT_EQ(CheckedPlace(c, group, 3), 3);
  ClickInGroup(&c, group, 3, 12);
  EXPECT_EQ(CheckedPlace(c, group, 3), 0);
  EXPECT_EQ(c.Checks.size(), 3u);
}

TEST(ToolDialog, RowsReadEachSwitchOnceAndWriteInTableOrder) {
  const SwitchRow rows[] = {
      FlagRow('o', 1),        TextRow('p', 2, "8"), CheckNumberRow('~', 3),
      CheckTextRow('l', 4, 5), TextRow('x', 6),
  };
  DialogControls c;
  // A second /x is read by no row; a bare /p is not a field's value.
  DecodeSwitchRows(rows, " /X3 /L /p /~0 /x4 /O /q", &c);
  EXPECT_TRUE(IsChecked(c, 1));
  EXPECT_EQ(FieldText(c, 2), "8");
  EXPECT_FALSE(IsChecked(c, 3));
  EXPECT_TRUE(IsChecked(c, 4));
  EXPECT_EQ(FieldText(c, 5), "");
  EXPECT_EQ(FieldText(c, 6), "3");
  EXPECT_EQ(EncodeSwitchRows(rows, c), " /o /p8 /l /x3");
  c.Texts[5] = " 2 ";
  c.Checks[3] = true;
  c.Texts[2] = "";
  EXPECT_EQ(EncodeSwitchRows(rows, c), " /o /~1 /l2 /x3");
}

TEST(ToolDialog, SwitchLineTakesWhatItReads) {
  SwitchLine line(" /t\"my track\" /n-5 /m29.97 /t2");
  EXPECT_EQ(line.Text('t', "none"), "my track");
  EXPECT_EQ(line.Number('n', 0), -5);
  s32 num;
  u32 den;
  line.Fraction('m', &num, &den, 3, 1);
  EXPECT_EQ(num, 2997);
  EXPECT_EQ(den, 100u);
  bool found = false;
  EXPECT_EQ(line.Text('t', "none", &found), "2");
  EXPECT_TRUE(found);
  EXPECT_EQ(line.Text('t', "a default longer than the line", &found),
            "a default longer than the line");
  EXPECT_FALSE(found);
}

}  // namespace
