// The settings in the profile: defaults, reading and writing back, the switch-string limit,
// and where the kept placement puts the frame window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/settings.h"
#include "tests/frontend/fake_effects.h"

namespace {

using Log = std::vector<std::string>;

TEST(FrontEndSettings, DefaultsAndWritingBack) {
  FrontEnd fe = FakeFrontEnd();
  // Values that differ from the defaults, so that a field the reading leaves alone shows up.
  fe.X = fe.Y = fe.W = fe.H = 7;
  FrontEndReadSettings(fe);
  // In the order of the switch slots, since the loop compares by index.
  const char* defaults[kSwitchSlotCount] = {"", "", "/l104", "/l104", "", "", "/z"};
  for (u32 i = 0; i < kSwitchSlotCount; ++i) EXPECT_EQ(fe.Switches[i], defaults[i]) << i;
  EXPECT_EQ(fe.Path, "");
  EXPECT_EQ(fe.X, 100);
  EXPECT_EQ(fe.Y, 100);
  EXPECT_EQ(fe.W, 0);
  EXPECT_EQ(fe.H, 0);
  fe.Path = "C:\\media";
  fe.X = -12;
  fe.W = 640;
  fe.Switches[kSwitchVexaPlay] = " /l3";
  FrontEndWriteSettings(fe);
  // Fields not changed since reading are written too, with their defaults, and the leading space
  // of /l3 is kept.
  EXPECT_EQ(TakeLog(), (Log{"profile Path=C:\\media", "profile VexaComp=", "profile VexaMix=",
                            "profile PlimComp=/l104", "profile PlimMix=/l104",
                            "profile VexaPlay= /l3", "profile PlimPlay=", "profile VexaConv=/z",
                            "profile X=-12", "profile Y=100", "profile W=640", "profile H=0"}));
  // Read back as written; the profile's text is cut at 255 characters.
  FrontEnd again = FakeFrontEnd();
  // Y cannot be read as a number and falls back to 100, and 300 characters come back as 255.
  World().Profile = {{"X", "-12"}, {"Y", "junk"}, {"VexaComp", std::string(300, 'c')}};
  FrontEndReadSettings(again);
  EXPECT_EQ(again.X, -12);
  EXPECT_EQ(again.Y, 100);
  EXPECT_EQ(again.Switches[kSwitchVexaComp], std::string(255, 'c'));
}

TEST(FrontEndSettings, SwitchStringsLongerThanTheProfileKeepsAreRefused) {
  FrontEnd fe = FakeFrontEnd();
  const std::string fits(255, 'a'), tooLong(256, 'b');
  EXPECT_TRUE(FrontEndKeepSwitchString(fe, kSwitchVexaComp, fits));
  // 256 characters is one too many: the call refuses and the slot keeps the 255 stored before.
  EXPECT_FALSE(FrontEndKeepSwitchString(fe, kSwitchVexaComp, tooLong));
  EXPECT_EQ(fe.Switches[kSwitchVexaComp], fits);
  EXPECT_TRUE(FrontEndWriteQuickPlay(fe, true, " /l3"));
  EXPECT_FALSE(FrontEndWriteQuickPlay(fe, false, tooLong));
  const std::string refusal =
      "box Notice...: These settings are too long to keep: a tool's switches can hold at most "
      "255 characters.";
  // Keeping a switch string logs no profile write, while quick play goes to the profile at once;
  // each refused text gives its own box.
  EXPECT_EQ(TakeLog(), (Log{refusal, "profile VexaQuickPlay= /l3", refusal}));
}

TEST(FrontEndSettings, KeptPlacement) {
  const struct {
    bool sizable;
    s32 x, y, w, h;
    WindowBounds expected;
  } cases[] = {
      {true, 10, 20, 600, 400, {10, 20, 610, 420}},
      {true, 10, 20, 0, 400, {10, 20, 510, 320}},  // W 0 keeps the dialog's size
      {true, 10, 20, 600, 0, {10, 20, 510, 320}},
      {false, 10, 20, 600, 400, {10, 20, 510, 320}},  // a fixed-size dialog only moves
      {true, -30, -40, 0, 0, {-30, -40, 470, 260}},
      {true, 0x7FFFFFF0, 0, 600, 400, {0x7FFFFFF0, 0, 0x7FFFFFFF, 400}},
  };
  for (const auto& c : cases) {
    FrontEnd fe = FakeFrontEnd();
    fe.Sizable = c.sizable;
    fe.X = c.x, fe.Y = c.y, fe.W = c.w, fe.H = c.h;
    // The dialog is 500 by 300, so at 10,20 it ends at 510,320; a kept 600 by 400 ends at 610,420
    // instead. A zero in either W or H discards both. In the last row 0x7FFFFFF0 plus 600 would
    // pass the largest signed 32-bit value, so the right edge stops at 0x7FFFFFFF.
    const WindowBounds r = FrontEndPlacedRect({200, 300, 700, 600}, fe);
    EXPECT_EQ(r.Left, c.expected.Left);
    EXPECT_EQ(r.Top, c.expected.Top);
    EXPECT_EQ(r.Right, c.expected.Right);
    EXPECT_EQ(r.Bottom, c.expected.Bottom) << c.x << "," << c.y << " " << c.w << "x" << c.h;
  }
}

}  // namespace
