// The player's command line: switches into settings, the embedded text, screensaver requests,
// displayed sizes and the names it opens.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "decoder/movie.h"
#include "player/player_settings.h"

namespace {

struct Parsed {
  // Read only after the parser has run. It holds every setting, including those the line did not
  // mention.
  PlayerSettings S;
  std::string Left;  // what stays on the line (the names)
};

// Runs the parser on a writable copy, because PlayerParseSwitches edits the line in place and can
// add the quick string to it; the 300 extra bytes leave room for that. Left is read back from the
// same buffer, so it shows what was removed. Blanks at both ends are trimmed, so that tests need
// not count those left behind by removed switches. The screen passed in is 1024 x 768 for every
// test.
Parsed Parse(const std::string& text, const char* quick = nullptr, int saver = 0) {
  std::vector<char> line(PlayerLineBytes(text.c_str(), "") + 300, 0);
  strcpy(line.data(), text.c_str());
  Parsed p;
  PlayerParseSwitches(line.data(), line.size(), quick, 1024, 768, saver, &p.S);
  p.Left = line.data();
  while (!p.Left.empty() && p.Left.back() == ' ') p.Left.pop_back();
  while (!p.Left.empty() && p.Left.front() == ' ') p.Left.erase(0, 1);
  return p;
}

TEST(PlayerSwitches, Defaults) {
  const Parsed p = Parse("clip.vxa");
  EXPECT_EQ(p.S.LoopCount, 1);
  EXPECT_EQ(p.S.ListRepeat, 1);
  EXPECT_EQ(p.S.RateGiven, 0u);
  EXPECT_EQ(p.S.TrackGiven, 0u);
  EXPECT_EQ(p.S.ReadSpeed, kNotGiven);
  EXPECT_EQ(p.S.ReadBufferSize, kNotGiven);
  EXPECT_EQ(p.S.PlayX, kPlayCentred);
  EXPECT_EQ(p.S.PlayY, kPlayCentred);
  EXPECT_EQ(p.S.WidthNum, 0);
  EXPECT_EQ(p.S.OpenFlags, 0u);
  EXPECT_EQ(p.S.OutBufOpenFlags, 0u);
  EXPECT_EQ(p.S.ScreenWidth, 1024u);
  // A mode width of 0 means that no display mode was asked for, so ScreenWidth keeps the size
  // passed in.
  EXPECT_EQ(p.S.ModeWidth, 0u);
  EXPECT_EQ(p.Left, "clip.vxa");
}

// Every line starts with the name "a", followed by the switches under test. To add a switch, add a
// row with a lambda that captures nothing, as Check is a plain function pointer.
TEST(PlayerSwitches, Table) {
  struct Case {
    const char* Line;
    void (*Check)(const PlayerSettings&);
  };
  const Case cases[] = {
      {"a /L", [](const PlayerSettings& s) { EXPECT_EQ(s.LoopCount, 0); }},
      {"a /L0", [](const PlayerSettings& s) { EXPECT_EQ(s.LoopCount, 0); }},
      {"a /l3", [](const PlayerSettings& s) { EXPECT_EQ(s.LoopCount, 3); }},
      {"a /#4242", [](const PlayerSettings& s) { EXPECT_EQ(s.OwnerWindow, 4242u); }},
      {"a /F29.97", [](const PlayerSettings& s) {
         EXPECT_EQ(s.RateGiven, 1u);
         // The rate is kept as a fraction: the digits without the point, 2997, over 10 for each
         // decimal place, here 100.
         EXPECT_EQ(s.RateNum, 2997);
         EXPECT_EQ(s.RateDen, 100u);
       }},
      {"a /F", [](const PlayerSettings& s) {
         EXPECT_EQ(s.RateGiven, 1u);
         // A bare /F still counts as given, with a rate of 0/0. RateGiven is what tells it apart
         // from a line without /F.
         EXPECT_EQ(s.RateNum, 0);
         EXPECT_EQ(s.RateDen, 0u);
       }},
      {"a /T3 /M150000 /E65536", [](const PlayerSettings& s) {
         EXPECT_EQ(s.TrackGiven, 1u);
         EXPECT_EQ(s.TrackId, 3);
         EXPECT_EQ(s.ReadSpeed, 150000u);
         EXPECT_EQ(s.ReadBufferSize, 65536u);
       }},
      {"a /U5", [](const PlayerSettings& s) { EXPECT_EQ(s.DisabledControls, 5u); }},
      {"a /I102", [](const PlayerSettings& s) {
         // 102 splits into 100 for always-on-top and 2 for the window style.
         EXPECT_EQ(s.WindowStyle, 2u);
         EXPECT_EQ(s.AlwaysOnTop, 1u);
       }},
      {"a /I1", [](const PlayerSettings& s) {
         EXPECT_EQ(s.WindowStyle, 1u);
         EXPECT_EQ(s.AlwaysOnTop, 0u);
       }},
      {"a /Z /S /Q /J /C", [](const PlayerSettings& s) {
         // The five flags are added up, so 5 means that each switch set its own flag to 1. /R is
         // not on this line, so the black background stays off.
         EXPECT_EQ(s.UseWaveOut + s.ShowSummary + s.ShowStats + s.KeepPlayingUnfocused + s.HideCursor, 5u);
         EXPECT_EQ(s.BlackBackground, 0u);
       }},
      {"a /R", [](const PlayerSettings& s) {
         EXPECT_EQ(s.BlackBackground, 1u);
         // No /I is given here: /R alone moves the window to style 2.
         EXPECT_EQ(s.WindowStyle, 2u);  // forced
       }},
      {"a /N /G /P /K", [](const PlayerSettings& s) {
         // Each switch adds its bit to the same word, so none may overwrite what an earlier one
         // set.
         EXPECT_EQ(s.OpenFlags, kOpenNeverSkip | kOpenNoFill | kOpenPreload | kOpenNoIoThread);
       }},
      {"a /A4", [](const PlayerSettings& s) { EXPECT_EQ(s.OpenFlags, 4u << kOpenScaleShift); }},
      {"a /A9", [](const PlayerSettings& s) { EXPECT_EQ(s.OpenFlags, 7u << kOpenScaleShift); }},
      {"a /A103", [](const PlayerSettings& s) {
         // 103 is 100 for grayscale plus a scale of 3. The scale sits in a field of its own above
         // kOpenScaleShift and stops at 7, as the /A9 row shows.
         EXPECT_EQ(s.OpenFlags, (3u << kOpenScaleShift) | kOpenGray);
         EXPECT_EQ(s.DisplayFlags, 0u);
       }},
      {"a /A1000", [](const PlayerSettings& s) {
         // 1000 leaves the scale at 0 and is the only form of /A here that also changes
         // DisplayFlags.
         EXPECT_EQ(s.OpenFlags, kOpenAlpha);
         EXPECT_EQ(s.DisplayFlags, 0x100800u);
       }},
      // The hundreds and thousands count only when exactly 1.
      {"a /A2200", [](const PlayerSettings& s) {
         EXPECT_EQ(s.OpenFlags, 0u);
         EXPECT_EQ(s.DisplayFlags, 0u);
       }},
      {"a /X10 /Y-20", [](const PlayerSettings& s) {
         EXPECT_EQ(s.PlayX, 10);
         EXPECT_EQ(s.PlayY, -20);
       }},
      {"a /W-2 /H480", [](const PlayerSettings& s) {
         // A negative number is a multiple of the video's size and a positive one is in pixels;
         // see the Extents test. Without a written fraction the denominator is 1.
         EXPECT_EQ(s.WidthNum, -2);
         EXPECT_EQ(s.WidthDen, 1u);
         EXPECT_EQ(s.HeightNum, 480);
       }},
      {"a /D208", [](const PlayerSettings& s) {
         // The last two digits choose the size and the hundreds the depth: 208 is size 08, 640 x
         // 480, with depth code 2, 32 bits. /D1 below has 0 in the hundreds and gets 16 bits.
         EXPECT_EQ(s.ModeWidth, 640u);
         EXPECT_EQ(s.ModeHeight, 480u);
         EXPECT_EQ(s.ModeDepth, 32u);
         EXPECT_EQ(s.ScreenWidth, 640u);  // the mode's size replaces the screen's
         EXPECT_EQ(s.ScreenHeight, 480u);
         // An accepted mode also sets this bit; a refused one, as in /D14, leaves the flags at 0.
         EXPECT_EQ(s.OutBufOpenFlags, 0x800000u);
       }},
      {"a /D1", [](const PlayerSettings& s) {
         EXPECT_EQ(s.ModeWidth, 320u);
         EXPECT_EQ(s.ModeHeight, 200u);
         EXPECT_EQ(s.ModeDepth, 16u);
       }},
      {"a /D613", [](const PlayerSettings& s) {
         // 613 is size 13, 1280 wide, with 6 in the hundreds, for which ModeDepth holds an order
         // code instead of a bit count.
         EXPECT_EQ(s.ModeWidth, 1280u);
         EXPECT_EQ(s.ModeDepth, 3u);  // order code 3: 32, then 24 bits
       }},
      // Codes outside the tables ask for no mode.
      {"a /D14", [](const PlayerSettings& s) {
         // Here the size code 14 is unknown. In /D708 size 08 is valid, but the 7 in the hundreds
         // is not. Either one drops the whole request, so the screen size stays as passed in.
         EXPECT_EQ(s.ModeWidth, 0u);
         EXPECT_EQ(s.OutBufOpenFlags, 0u);
         EXPECT_EQ(s.ScreenWidth, 1024u);
       }},
      {"a /D708", [](const PlayerSettings& s) { EXPECT_EQ(s.ModeWidth, 0u); }},
      {"a /B2", [](const PlayerSettings& s) { EXPECT_EQ(s.OutBufOpenFlags, 2u); }},
      {"a /B35", [](const PlayerSettings& s) { EXPECT_EQ(s.OutBufOpenFlags, 3u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Line);
    const Parsed p = Parse(c.Line);
    c.Check(p.S);
    // Only the name may remain, so each known switch must be removed together with its digits.
    EXPECT_EQ(p.Left, "a");
  }
}

// A switch the parser does not know is left whole, digits included, and in its place between the
// names.
TEST(PlayerSwitches, UnknownSwitchesStayOnTheLine) {
  EXPECT_EQ(Parse("a /? b").Left, "a /? b");
  EXPECT_EQ(Parse("a /V2").Left, "a /V2");
}

TEST(PlayerSwitches, QuickPlayIsAppendedAndRead) {
  // /! turns on the quick string, whose switches then act as if typed. /! itself is removed, and
  // the blank inside the quoted name does not split it.
  const Parsed p = Parse("\"my clip.vxa\" /! /#77", "/L3 /Q");
  EXPECT_EQ(p.S.LoopCount, 3);
  EXPECT_EQ(p.S.ShowStats, 1u);
  EXPECT_EQ(p.S.OwnerWindow, 77u);
  EXPECT_EQ(p.Left, "\"my clip.vxa\"");
  // Without /! the profile string is not used.
  EXPECT_EQ(Parse("a", "/L3").S.LoopCount, 1);
}

TEST(PlayerSwitches, ScreensaverOverrides) {
  // With saver set to 1 these settings win over the line: /L2 becomes 0, which is endless, /I1
  // becomes style 2 and /B1 becomes 2. The switches are still taken off the line, leaving the
  // embedded offset.
  const Parsed p = Parse(":4096 /L2 /I1 /B1", nullptr, 1);
  EXPECT_EQ(p.S.LoopCount, 0);
  EXPECT_EQ(p.S.BlackBackground, 1u);
  EXPECT_EQ(p.S.WindowStyle, 2u);
  EXPECT_EQ(p.S.HideCursor, 1u);
  EXPECT_EQ(p.S.OutBufOpenFlags, 2u);  // the DIB section, /B dropped
  EXPECT_EQ(p.Left, ":4096");
}

TEST(PlayerLine, EmbeddedTextIsCutAndJoinedWithABlank) {
  char embedded[600];
  std::string text = "/L :40960";
  // The text is padded to 512 characters with '~'. PlayerCutEmbedded has to end the string before
  // the padding, in place, so it needs a writable buffer.
  text.append(512 - text.size(), '~');
  strcpy(embedded, text.c_str());
  PlayerCutEmbedded(embedded);
  EXPECT_STREQ(embedded, "/L :40960");
  const char* real = "clip.vxa /Q";
  // Sized after the cut, from the text that is really joined. The second join below can reuse the
  // buffer because its result is shorter.
  std::vector<char> line(PlayerLineBytes(embedded, real));
  PlayerJoinLine(line.data(), line.size(), embedded, real, 0);
  EXPECT_STREQ(line.data(), "/L :40960 clip.vxa /Q");
  // A screensaver's real command line is its protocol, not switches.
  PlayerJoinLine(line.data(), line.size(), embedded, "/s", 1);
  EXPECT_STREQ(line.data(), "/L :40960");
  // Room for everything, quick-play string included.
  EXPECT_GE(line.size(), strlen(embedded) + strlen(real) + 256 + 3);
}

TEST(PlayerSaver, FileNames) {
  // The extension is compared without regard to case and may be followed by a closing quote. It
  // needs a name before it, so ".scr" alone does not count.
  const std::pair<const char*, int> cases[] = {
      {"C:\\Windows\\vexaplay.scr", 1}, {"C:\\x\\SAVER.SCR", 1}, {"\"C:\\x\\a.scr\"", 1},
      {"C:\\x\\vexaplay.exe", 0},       {".scr", 0},             {"a.scrx", 0},
      {"xscr", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PlayerIsScreenSaver(c.first), c.second) << c.first;
}

TEST(PlayerSaver, Modes) {
  // 1, 2 and 3 are fixed codes, with 1 also for an empty or unknown line. /p returns the number
  // after it instead, or 0 if there is none, while the number after /c is dropped.
  const std::pair<const char*, u64> cases[] = {
      {"", 1},        {"/s", 2},         {"-S", 2},  {"/c", 3},   {"/c:1234", 3},
      {"/p 5678", 5678}, {"/P:91", 91},  {"/p", 0},  {"/x", 1},   {"junk /s", 2},
  };
  for (const auto& c : cases) EXPECT_EQ(PlayerSaverMode(c.first), c.second) << c.first;
}

TEST(PlayerScale, Extents) {
  struct Case {
    s32 Num;
    u32 Den, Video, Screen, Expected, Classes;
  };
  // The class is this bit shifted by 0 for smaller, 1 for a whole fraction, 2 for larger and 3 for
  // a whole multiple; the same size gives 0. For example, 1024 from 320 is 3.2 times, so only
  // larger, while 5 from 320 is exactly 1/64, a whole fraction.
  const u32 b = kWidthClassBit;
  const Case cases[] = {
      {0, 1, 320, 1024, 320, 0},            // the video's own
      {320, 1, 320, 1024, 320, 0},          // the same size in pixels
      {640, 1, 320, 1024, 640, b << 3},     // a multiple
      {-2, 1, 320, 1024, 640, b << 3},      // twice as a multiple
      {-3, 2, 320, 1024, 480, b << 2},      // 1.5 times: larger
      {160, 1, 320, 1024, 160, b << 1},     // half: a whole fraction
      {100, 1, 320, 1024, 100, b},          // smaller
      {-1, 1, 320, 1024, 1024, b << 2},     // the screen
      {1, 3, 320, 1024, 1, b << 1},         // never 0 pixels
      {5, 0, 320, 1024, 5, b << 1},         // a zero denominator counts as 1
      {-2, 1, 0, 1024, 1, 0},               // no video size: nothing divides by zero
  };
  for (const Case& c : cases) {
    // 99 is not an expected result, so a row that expects 0 fails if the function leaves classes
    // unwritten or only adds bits to it.
    u32 classes = 99;
    EXPECT_EQ(PlayerScaleExtent(c.Num, c.Den, b, c.Video, c.Screen, &classes), c.Expected) << c.Num << "/" << c.Den;
    EXPECT_EQ(classes, c.Classes) << c.Num << "/" << c.Den;
  }
  u32 classes = 0;
  // The same rules on the height's bit: 240 doubled is 480, a whole multiple, so the bit is
  // shifted by 3.
  EXPECT_EQ(PlayerScaleExtent(-2, 1, kHeightClassBit, 240, 768, &classes), 480u);
  EXPECT_EQ(classes, 0x8000000u);
}

TEST(PlayerNames, Resolve) {
  struct Case {
    const char* Name;
    PlayerNameKind Kind;
    const char* File;
    u64 Offset;
  };
  // ".vxa" is added only if the last part of the path has no dot; the one in "dir.x" does not
  // count. An offset must be all decimal digits and fit in 64 bits, so signs, letters, an empty
  // number and overflow are refused.
  const Case cases[] = {
      {"clip", kNamePlain, "clip.vxa", 0},
      {"clip.vxa", kNamePlain, "clip.vxa", 0},
      {"c:\\dir.x\\clip", kNamePlain, "c:\\dir.x\\clip.vxa", 0},
      {"movie.exe|1234", kNameEmbedded, "movie.exe", 1234},
      {":40960", kNameOwnProgram, "", 40960},
      {":", kNameBadOffset, "", 0},
      {":12a", kNameBadOffset, "", 0},
      {":-5", kNameBadOffset, "", 0},
      {"movie.exe|", kNameBadOffset, "movie.exe", 0},
      {"movie.exe|+7", kNameBadOffset, "movie.exe", 0},
      {"movie.exe|99999999999999999999999", kNameBadOffset, "movie.exe", 0},
      {"big.exe|5000000000", kNameEmbedded, "big.exe", 5000000000ull},
  };
  for (const Case& c : cases) {
    char file[64];
    const PlayerName n = PlayerResolveName(c.Name, file, sizeof file);
    EXPECT_EQ(n.Kind, c.Kind) << c.Name;
    EXPECT_STREQ(file, c.File) << c.Name;
    // For a refused offset only the kind and the file name are checked, so callers must look at
    // Kind before using Offset.
    if (c.Kind != kNameBadOffset) {
      EXPECT_EQ(n.Offset, c.Offset) << c.Name;
    }
  }
  // Six bytes hold five characters and the closing zero: a long name is cut, not written past the
  // end.
  char small[6];
  PlayerResolveName("longname", small, sizeof small);
  EXPECT_STREQ(small, "longn");
}

}  // namespace
