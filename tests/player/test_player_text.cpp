// The help box, the statistics line and the playback summary from fixed records.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "player/player_text.h"

namespace {

std::string Stats(const RecentFrameStats& st) {
  char out[kPlayerStatsBytes];
  PlayerFormatStats(st, out, sizeof out);
  return out;
}

std::string Summary(const PlaybackSummary& s, const SummaryDisplay& d) {
  char out[kPlayerSummaryBytes];
  PlayerFormatSummary(s, d, out, sizeof out);
  return out;
}

// /! and /# are accepted by the parser but must not appear in the help. A new switch for users has
// to be added to the list here as well as to the text.
TEST(PlayerHelp, NamesEverySwitchButTheFrontEndOnes) {
  char text[kPlayerHelpBytes];
  PlayerFormatHelp(text, sizeof text);
  const std::string t = text;
  // rfind from position 0 can only match at the start, so this checks that the text begins with
  // these lines.
  EXPECT_EQ(t.rfind("Vexa Video Player 1.7d\n  SYNTAX: VexaPlay <Vexa1 Vexa2 ...> [/Switches]:\n", 0), 0u);
  for (const char* s : {"/L", "/F", "/T", "/M", "/E", "/U", "/I", "/Z", "/S", "/Q", "/J", "/R", "/C",
                        "/N", "/G", "/P", "/K", "/A", "/X", "/Y", "/W", "/H", "/D", "/B"})
    EXPECT_NE(t.find(std::string("  ") + s + "  "), std::string::npos) << s;
  EXPECT_EQ(t.find("/!"), std::string::npos);
  EXPECT_EQ(t.find("/#"), std::string::npos);
  for (const char* s : {"Loop the animation (just/L for infinite).", "Add 100 for grayscale, 1000 to show alpha.",
                        "scaling (i.e. for 2x, use '/w-2').  For full screen, use -1 ('/w-1').",
                        "Window style: 0=normal, 1=no caption, 2=nothing.  Add 100 for always-on-top.",
                        "13=1280x1024", "10=RGB off-screen system surface"})
    EXPECT_NE(t.find(s), std::string::npos) << s;
  // A text that was cut would fill the buffer up to its closing zero, so a shorter one proves that
  // nothing was lost.
  EXPECT_LT(t.size(), kPlayerHelpBytes - 1);
}

TEST(PlayerStats, Line) {
  // The times are shares of the 1000 ms span: 250 ms gives 25%. Read adds the normal and idle
  // reads, 30 + 20 = 50 ms or 5%, while background reads stay apart at 7%. The buffer shows 50%
  // for 49 of 99, where plain truncation would give 49%.
  RecentFrameStats st = {};
  st.FrameNumber = 120;
  st.Frames = 29;
  st.SpanMs = 1000;
  st.ReadBufferTarget = 99;
  st.ReadBufferFilled = 49;
  st.VideoMs = 250;
  st.AudioMs = 100;
  st.BlitMs = 50;
  st.ReadMs = 30;
  st.IdleReadMs = 20;
  st.BackgroundReadMs = 70;
  st.DataRate = 123456;
  EXPECT_EQ(Stats(st), "Fr: 120, FPS: 29.0, Buf: 50%, Vid: 25%, Aud: 10%, Blit: 5%, Read: 5%, Back: 7%, Rate: 123456");
}

TEST(PlayerStats, NoSpanAndLargeCountsStayInRange) {
  RecentFrameStats st = {};
  st.Frames = 3;
  st.SpanMs = 0;  // divides by 1
  // Over a span of 1 ms this is 4294967295 x 100 percent, and Read doubles it by adding two such
  // times. Both need 64-bit arithmetic before the division.
  st.VideoMs = 0xFFFFFFFFu;
  st.ReadMs = 0xFFFFFFFFu;
  st.IdleReadMs = 0xFFFFFFFFu;
  // Both buffer counts are at their maximum and must still give 100%, without wrapping around or
  // dividing by zero.
  st.ReadBufferFilled = 0xFFFFFFFFu;
  st.ReadBufferTarget = 0xFFFFFFFFu;
  EXPECT_EQ(Stats(st), "Fr: 0, FPS: 3000.0, Buf: 100%, Vid: 429496729500%, Aud: 0%, Blit: 0%, "
                       "Read: 858993459000%, Back: 0%, Rate: 0");
}

PlaybackSummary SampleSummary() {
  PlaybackSummary s = {};
  s.Width = 320;
  s.Height = 240;
  // 30000/1001 is 29.97, which the summary prints as 29.9: the decimals are cut, not rounded.
  s.FileRateNum = 30000;
  s.FileRateDen = 1001;
  s.PlayRateNum = 15;
  s.PlayRateDen = 1;
  s.TotalFrames = 300;
  // 150 frames in 10000 ms make the 15.0 frames per second obtained, counted apart from the rate
  // asked for.
  s.FramesPlayed = 150;
  s.TotalTimeMs = 10000;
  s.OpenTimeMs = 65000;
  s.SkippedBlits = 2;
  s.SoundSkips = 1;
  s.VideoMs = 2500;
  s.AudioMs = 1000;
  // 3.33% of the total time is printed as 3.3, and the 5 ms of reading below, 0.05%, as 0.0.
  s.BlitMs = 333;
  s.ReadMs = 5;
  s.IdleReadMs = 0;
  s.BackgroundReadMs = 10000;
  s.DeviceBytesPerSec = 1500000;
  // A frame's time is shown as a rate: 1000 / 40 ms is 25.0 frames per second.
  s.SlowestMs = 40;
  s.SlowestFrame = 17;
  s.SecondSlowestMs = 0;  // counts as 1 ms
  s.SecondSlowestFrame = 18;
  s.AvgDataRate = 90000;
  s.AvgFrameSize = 3000;
  s.PeakDataRate = 120000;
  s.PeakDataRateFrame = 31;
  s.TotalMemory = 1000000;
  s.InputMemory = 500000;
  s.PeakInputMemory = 400000;
  return s;
}

TEST(PlayerSummary, Text) {
  const SummaryDisplay d = {"DIB Section", 1024, 768, 32};
  // The whole text is compared, so any change to wording, order or blank lines has to be made here
  // too. Skipped frames is 0 because SampleSummary leaves that field cleared.
  EXPECT_EQ(Summary(SampleSummary(), d),
            "Video: 320 x 240 at 29.9 frames/sec\nTotal frames: 300\n\nTotal frames played: 150\n"
            "Frame rate played: 15.0 frames/sec\nFrame rate obtained: 15.0 frames/sec\nSkipped frames: 0\n"
            "Skipped blits: 2\nSound skips: 1\n\nPercentage spent decompressing video: 25.0\n"
            "Percentage spent decompressing audio: 10.0\nPercentage spent blitting: 3.3\n"
            "Percentage spent reading: 0.0\nPercentage spent reading while idle: 0.0\n"
            "Percentage spent reading in background: 100.0\nSpeed of playback device: 1500000 bytes/sec\n\n"
            "Total playback time: 10 seconds\nTotal open time: 1 minute 5 seconds\n"
            "Slowest frame: 17 (25.0 frames/sec)\nSecond slowest frame: 18 (1000.0 frames/sec)\n\n"
            "Average data rate: 90000\nAverage frame size: 3000\nPeak data rate: 120000 bytes/sec (frame: 31)\n\n"
            "Total memory used: 1000000\nTotal input memory: 500000\nHighest input memory used: 400000\n\n"
            "Blitting style: DIB Section\nVideo mode: 1024 x 768 at 32 bits\n");
}

TEST(PlayerSummary, FastPlayOneFrameAndZeroDivisors) {
  PlaybackSummary s = SampleSummary();
  // A play rate of 0 selects the words "As fast as possible" instead of a division.
  s.PlayRateNum = 0;  // a bare /F
  s.PlayRateDen = 0;
  // With one frame played there is no second slowest, so that line is left out.
  s.FramesPlayed = 1;
  // Zero time counts as 1 ms: one frame gives 1000.0 frames per second, and 2500 ms of video gives
  // 250000.0 percent.
  s.TotalTimeMs = 0;
  s.FileRateDen = 0;
  s.SlowestMs = 0;
  const std::string t = Summary(s, {"DirectDraw primary surface", 640, 480, 16});
  EXPECT_NE(t.find("Frame rate played: As fast as possible\n"), std::string::npos);
  EXPECT_NE(t.find("Video: 320 x 240 at 30000.0 frames/sec\n"), std::string::npos);
  EXPECT_NE(t.find("Frame rate obtained: 1000.0 frames/sec\n"), std::string::npos);
  EXPECT_NE(t.find("Percentage spent decompressing video: 250000.0\n"), std::string::npos);
  EXPECT_NE(t.find("Slowest frame: 17 (1000.0 frames/sec)\n\nAverage"), std::string::npos);  // no second line
  EXPECT_EQ(t.find("Second slowest"), std::string::npos);
}

TEST(PlayerSummary, LargestNumbersFitTheBuffer) {
  PlaybackSummary s;
  // With all bits set, unsigned counts print at their full ten digits. Together with the long
  // style name this makes a text near the worst case for the buffer.
  memset(&s, 0xFF, sizeof s);
  std::string name(300, 'x');
  const std::string t = Summary(s, {name.c_str(), 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
  EXPECT_NE(t.find("Video mode: 4294967295 x 4294967295 at 4294967295 bits\n"), std::string::npos);
  EXPECT_GT(t.size(), 1024u);  // longer than a wsprintfA buffer could hold
  // As with the help text, staying below the last usable character shows that the end was not cut
  // off.
  EXPECT_LT(t.size(), kPlayerSummaryBytes - 1);
}

}  // namespace
