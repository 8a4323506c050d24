// MovieCopyFrame on a hand-filled Movie with a scripted clock: late copies, the background read
// turn, the path choice, rectangle mapping and negative pitches.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "decoder/movie.h"
#include "decoder/timer.h"
#include "presentation/copy_driver.h"
#include "presentation/copy_movie.h"
#include "presentation/sound_backend.h"
#include "tests/presentation/copy_reference.h"

using namespace copytest;

namespace {

const u8 kSentinel = 0xA5;

// The clock: a 1 MHz counter moved by hand.
u64 g_counter;
int Frequency(u64* f) {
  *f = 1000000;
  return 1;
}
u64 Counter() { return g_counter; }
u32 Ticks() { return (u32)(g_counter / 1000); }
const TimerSources kClock = {Frequency, Counter, Ticks, Ticks};
void AdvanceMs(u32 ms) { g_counter += (u64)ms * 1000; }

int g_fills;
int CountFill(ReaderBackEnd*) {
  ++g_fills;
  return 1;
}

struct MovieFixture : ::testing::Test {
  TestPlanes planes;
  PlaneBuffers buffers;
  SoundBackEnd track;
  std::vector<u8> map;
  Movie m;

  void SetUp() override {
    g_counter = 5000000;
    TimerResetForTest(&kClock);
    QORTimerRead();  // time 0 is now
    g_fills = 0;
    CopySetTickSourceForTest(nullptr, 0);
    MakePlanes(&planes, 64, 32, 11, false);
    memset(&buffers, 0, sizeof buffers);
    buffers.SetCount = 1;
    buffers.LumaWidth = 64;
    buffers.LumaHeight = 32;
    buffers.Sets[0] = planes.Set;
    memset(&track, 0, sizeof track);
    track.ClockScale = 0x10000;
    map.assign(4 * 2 + 16, 0);
    memset(&m, 0, sizeof m);
    m.Width = m.FileWidth = 64;
    m.Height = m.FileHeight = 32;
    m.Planes = &buffers;
    m.ChangedBlocks = map.data();
    m.BlocksPerRow = 4;
    m.BlockCount = 8;
    m.ChangedThreshold = 2;
    m.Reader.BackgroundFill = CountFill;
    m.Reader.RingTarget = 1 << 20;
    m.PeakSecondBytes = 1 << 20;
  }
  void TearDown() override {
    TimerResetForTest(nullptr);
    CopySetTickSourceForTest(nullptr, 1);
  }

  // Plays at 25 frames a second with one track; the clock started at time 1.
  void Playing() {
    m.PlayingTrackCount = 1;
    m.SoundTracks = &track;
    m.RateNum = 25;
    m.RateDen = 1;
    m.LateLimit = 80;
    m.ClockStart = 1;
    m.ClockBaseFrame = 0;
    m.FramesPlayed = 1;  // due 40 ms after the clock start
  }

  std::vector<u8> buffer = std::vector<u8>(64 * 4 * 40, kSentinel);
  u32 Copy(u32 flags, s32 pitch = 256) {
    return MovieCopyFrame(&m, buffer.data(), pitch, 32, 0, 0, 0, 0, 64, 32, flags);
  }
  bool Untouched() const {
    for (u8 v : buffer)
      if (v != kSentinel) return false;
    return true;
  }
};

TEST_F(MovieFixture, LateFramesSkipThreeAndCopyTheFourth) {
  Playing();
  AdvanceMs(300);  // 259 ms late: more than two frame times
  const u32 want[] = {1, 1, 1, 0, 1, 1, 1, 0};
  for (int frame = 0; frame < 8; ++frame) {
    m.CopySkipped = 0;  // a new frame became current
    buffer.assign(buffer.size(), kSentinel);
    EXPECT_EQ(want[frame], Copy(3)) << frame;
    EXPECT_EQ(want[frame] == 1, Untouched()) << frame;
    if (want[frame]) {
      EXPECT_EQ(1u, m.KeepChangedBlocks) << frame;
    }
    EXPECT_EQ(0u, m.Reader.Busy);
  }
  EXPECT_EQ(6u, m.SkippedBlits);
  // A second copy of a skipped frame writes nothing and reports the skip.
  m.CopySkipped = 0;
  EXPECT_EQ(1u, Copy(3));
  buffer.assign(buffer.size(), kSentinel);
  EXPECT_EQ(1u, Copy(3));
  EXPECT_TRUE(Untouched());
}

TEST_F(MovieFixture, NeverSkipCopiesEveryLateFrameAndReportsIt) {
  Playing();
  AdvanceMs(300);
  for (u32 openFlags : {0u, (u32)kOpenNeverSkip}) {
    m.OpenFlags = openFlags;
    for (int frame = 0; frame < 6; ++frame) {
      buffer.assign(buffer.size(), kSentinel);
      EXPECT_EQ(1u, Copy(3 | (openFlags ? 0u : u32(kCopyNeverSkip)))) << frame;
      EXPECT_FALSE(Untouched());
      EXPECT_EQ(0u, m.CopySkipped);
    }
  }
  EXPECT_EQ(0u, m.SkippedBlits);
}

TEST_F(MovieFixture, OnTimePausedOrSilentMoviesAreNeverSkipped) {
  Playing();
  AdvanceMs(100);  // 59 ms late, within the limit
  m.ConsecutiveSkips = 2;
  EXPECT_EQ(0u, Copy(3));
  EXPECT_EQ(0u, m.ConsecutiveSkips);
  AdvanceMs(1000);
  m.Paused = 1;
  EXPECT_EQ(0u, Copy(3));
  m.Paused = 0;
  m.PlayingTrackCount = 0;
  EXPECT_EQ(0u, Copy(3));
  EXPECT_EQ(0u, m.SkippedBlits);
}

TEST_F(MovieFixture, FormatsOutsideTheTableCopyNothing) {
  for (u32 flags : {0u, 16u}) {
    EXPECT_EQ(0u, Copy(flags));
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(flags, m.LastCopyFlags);
  }
  // Nothing either without planes or destination.
  m.Planes = nullptr;
  EXPECT_EQ(0u, Copy(3));
  EXPECT_TRUE(Untouched());
}

TEST_F(MovieFixture, BackgroundReadTurnUnlessAskedNotTo) {
  EXPECT_EQ(0u, Copy(3));
  EXPECT_EQ(1, g_fills);
  EXPECT_EQ(0u, Copy(3 | kCopyNoFill));
  EXPECT_EQ(1, g_fills);
  m.OpenFlags = kOpenNoFill;
  EXPECT_EQ(0u, Copy(3));
  EXPECT_EQ(1, g_fills);
  m.OpenFlags = 0;
  m.Reader.Filled = 1 << 20;  // the ring holds enough
  EXPECT_EQ(0u, Copy(3));
  EXPECT_EQ(1, g_fills);
}

TEST_F(MovieFixture, ChangedPathFollowsTheMapUnlessCopyAll) {
  map[1] = 1;  // block (1, 0)
  m.DecodeCount = 7;  // 7 of 8 blocks unchanged: at least the threshold
  EXPECT_EQ(0u, Copy(3));
  const ptrdiff_t pitch = 256;
  auto blockWritten = [&](int bx, int by) {
    return buffer[(by * 16) * pitch + bx * 64] != kSentinel || buffer[(by * 16 + 15) * pitch + bx * 64 + 63] != kSentinel;
  };
  EXPECT_TRUE(blockWritten(1, 0));
  EXPECT_FALSE(blockWritten(0, 0));
  EXPECT_FALSE(blockWritten(3, 1));
  buffer.assign(buffer.size(), kSentinel);
  EXPECT_EQ(0u, Copy(3 | kCopyAll));
  EXPECT_TRUE(blockWritten(0, 0));
  EXPECT_TRUE(blockWritten(3, 1));
  EXPECT_EQ(3u | kCopyAll, m.LastCopyFlags);
}

TEST_F(MovieFixture, NegativePitchWritesLinesUpwards) {
  EXPECT_EQ(0u, Copy(3));
  std::vector<u8> topDown = buffer;
  buffer.assign(buffer.size(), kSentinel);
  // The same 32 lines stored bottom-up in a buffer of 32 lines.
  EXPECT_EQ(0u, MovieCopyFrame(&m, buffer.data(), -256, 32, 0, 0, 0, 0, 64, 32, 3));
  for (int line = 0; line < 32; ++line)
    ASSERT_EQ(0, memcmp(&topDown[line * 256], &buffer[(31 - line) * 256], 256)) << line;
  // YV12 cannot be copied bottom-up.
  buffer.assign(buffer.size(), kSentinel);
  EXPECT_EQ(0u, MovieCopyFrame(&m, buffer.data() + 256 * 39, -64, 32, 0, 0, 0, 0, 64, 32, 15));
  EXPECT_TRUE(Untouched());
}

TEST_F(MovieFixture, DisplayRectangleMapsToDecodedPixels) {
  // Shown 2x wide and tall: display coordinates are halved; out-of-range sizes are clamped.
  m.Width = 128;
  m.Height = 64;
  // The integer path, which IntRgb models exactly.
  EXPECT_EQ(0u, MovieCopyFrame(&m, buffer.data(), 256, 32, 0, 0, 64, 32, 500, 500, 3 | kCopyNoMmx));
  // Decoded (32, 16) on: 32 x 16 pixels written from line 0 column 0.
  EXPECT_NE(kSentinel, buffer[0]);
  const Rgb want = IntRgb(planes.Y[16 * planes.Set.Planes[0].Pitch + 32],
                          planes.C2[8 * planes.Set.Planes[2].Pitch + 16],
                          planes.C1[8 * planes.Set.Planes[1].Pitch + 16]);
  EXPECT_EQ(want.b, buffer[0]);
  EXPECT_EQ(want.r, buffer[2]);
  EXPECT_EQ(kSentinel, buffer[32 * 4]);
  EXPECT_EQ(kSentinel, buffer[16 * 256]);
  // An empty rectangle after mapping reports CopySkipped.
  buffer.assign(buffer.size(), kSentinel);
  m.CopySkipped = 0;
  EXPECT_EQ(0u, MovieCopyFrame(&m, buffer.data(), 256, 32, 0, 0, 0, 0, 1, 64, 3));
  m.Width = 0;  // and never divides by a zero display size
  EXPECT_EQ(0u, MovieCopyFrame(&m, buffer.data(), 256, 32, 0, 0, 0, 0, 64, 64, 3));
  EXPECT_TRUE(Untouched());
}

TEST_F(MovieFixture, AlphaFormatsNeedTheMoviesAlphaPlane) {
  // Without an alpha plane format 5 is format 3 (byte 3 zero) and 0x800 is ignored.
  EXPECT_EQ(0u, Copy(5 | kCopyAlphaAsPicture));
  EXPECT_EQ(0, buffer[3]);
  EXPECT_EQ(5u, m.LastCopyFlags);
  TestPlanes withAlpha;
  MakePlanes(&withAlpha, 64, 32, 12, true);
  buffers.Sets[0] = withAlpha.Set;
  m.OpenFlags = kOpenAlpha;
  EXPECT_EQ(0u, Copy(5));
  EXPECT_EQ(withAlpha.A[0], buffer[3]);
  EXPECT_EQ(withAlpha.A[1], buffer[7]);
}

}  // namespace
