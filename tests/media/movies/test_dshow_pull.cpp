// Frames by index and PCM by the byte from a scripted stream of timed samples: the times asked
// for at 25 frames a second, the sample taken for each (within 0.5 ms), seeking back or
// rewinding, the last frame kept after the end, copies bounded by the sample and the frame,
// top-down rows, format changes, operations that throw, and sound zero-filled after the end.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <vector>

#include "media/movies/dshow_pull.h"

namespace {

struct ScriptedSample {
  s64 start;
  std::vector<u8> data;
  bool formatChanged = false;
};

// A stream that plays its samples in order; a seek goes to the last sample starting at or
// before the time. Each pulled sample lives in a block of its own that the next pull frees,
// so that a pointer kept past its sample is caught by the sanitizer.
struct Script {
  std::vector<ScriptedSample> samples;
  size_t next = 0;
  std::unique_ptr<u8[]> live;
  std::vector<s64> seeks;
  int rewinds = 0;
  int throwAtPull = -1;  // the pull (counted from 0) that throws
  int pulls = 0;
  DShowVideoFormat format = {};
  DShowVideoFormat changedFormat = {};

  static Script* Of(void* c) { return static_cast<Script*>(c); }
  static bool Next(void* c, DShowPulledSample* out) {
    Script* s = Of(c);
    s->live.reset();
    if (s->pulls++ == s->throwAtPull) throw 42;
    if (s->next >= s->samples.size()) return false;
    const ScriptedSample& x = s->samples[s->next++];
    s->live.reset(new u8[x.data.size() + 1]);
    memcpy(s->live.get(), x.data.data(), x.data.size());
    *out = DShowPulledSample{s->live.get(), u32(x.data.size()), x.start, x.start + 1, x.formatChanged};
    return true;
  }
  static void Seek(void* c, s64 time) {
    Script* s = Of(c);
    s->live.reset();
    s->seeks.push_back(time);
    s->next = 0;
    while (s->next + 1 < s->samples.size() && s->samples[s->next + 1].start <= time) ++s->next;
  }
  static void Rewind(void* c) {
    Of(c)->live.reset();
    ++Of(c)->rewinds;
    Of(c)->next = 0;
  }
  static void ReadVideo(void* c, DShowVideoFormat* f) { *f = Of(c)->changedFormat; }
  static void ReadAudio(void* c, DShowAudioFormat* f) { *f = DShowAudioFormat{22050, 8, 1}; }
  DShowPullOps Ops() { return DShowPullOps{this, Next, Seek, Rewind, ReadVideo, ReadAudio}; }
};

DShowVideoFormat Format(u32 width, u32 height, bool topDown = false) {
  DShowVideoFormat f = {};
  f.Width = width;
  f.Height = height;
  f.Bits = 24;
  f.Stride = (width * 3 + 3) & ~3u;
  f.TopDown = topDown;
  return f;
}

// Frame i: every byte i, at 25 frames a second.
Script TwentyFive(u32 frames, u32 bytes = 8) {
  Script s;
  for (u32 i = 0; i < frames; ++i) s.samples.push_back({s64(i) * 400000, std::vector<u8>(bytes, u8(i + 1))});
  s.format = Format(2, 1);
  return s;
}

struct Video {
  DShowVideoPull v = {};
  Video(Script* s, u32 frames, bool seekByTime = true) {
    v.Ops = s->Ops();
    v.SeekByTime = seekByTime;
    v.FrameCount = frames;
    v.Duration = s64(frames) * 400000;
    v.RateNum = 25;
    v.RateDen = 1;
    v.Connection = s->format;
    EXPECT_TRUE(DShowVideoPullStart(&v));
  }
  ~Video() { DShowVideoPullFree(&v); }
  int Shown() const { return v.Frame[0] - 1; }  // the frame whose bytes are in the buffer
};

TEST(DShowPull, EachFrameIsTheLastSampleAtOrBeforeItsTime) {
  Script s = TwentyFive(10);
  Video video(&s, 10);
  EXPECT_EQ(video.Shown(), -1) << "blank before the first read";
  const s64 times[] = {0, 400000, 800000};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(DShowPullFrame(&video.v, i), 1);
    EXPECT_EQ(video.v.LastRequest, times[i]);
    EXPECT_EQ(video.Shown(), int(i));
  }
  EXPECT_TRUE(s.seeks.empty());
  EXPECT_EQ(s.rewinds, 0);
}

TEST(DShowPull, SamplesWithinHalfAMillisecondCount) {
  Script s = TwentyFive(3);
  s.samples[1].start = 400000 + 4999;
  s.samples[2].start = 800000 + 5001;
  Video video(&s, 3);
  DShowPullFrame(&video.v, 0);
  DShowPullFrame(&video.v, 1);
  EXPECT_EQ(video.Shown(), 1);
  EXPECT_EQ(DShowPullFrame(&video.v, 2), 0) << "no new sample for frame 2";
  EXPECT_EQ(video.Shown(), 1);
}

TEST(DShowPull, AnEarlierFrameSeeksBackOrRewinds) {
  for (bool byTime : {true, false}) {
    Script s = TwentyFive(10);
    Video video(&s, 10, byTime);
    for (u32 i = 0; i <= 5; ++i) DShowPullFrame(&video.v, i);
    EXPECT_EQ(DShowPullFrame(&video.v, 2), 1);
    EXPECT_EQ(video.Shown(), 2);
    EXPECT_EQ(DShowPullFrame(&video.v, 3), 1);
    EXPECT_EQ(video.Shown(), 3);
    EXPECT_EQ(DShowPullFrame(&video.v, 0), 1);
    EXPECT_EQ(video.Shown(), 0);
    if (byTime) {
      EXPECT_EQ(s.seeks, std::vector<s64>{800000});
      EXPECT_EQ(s.rewinds, 1) << "frame 0 rewinds";
    } else {
      EXPECT_TRUE(s.seeks.empty());
      EXPECT_EQ(s.rewinds, 2);
    }
  }
}

TEST(DShowPull, TheLastFrameStaysAfterTheEnd) {
  Script s = TwentyFive(10);
  Video video(&s, 10);
  for (u32 i = 0; i < 10; ++i) EXPECT_EQ(DShowPullFrame(&video.v, i), 1);
  for (u32 i : {10u, 11u, 40u}) {
    EXPECT_EQ(DShowPullFrame(&video.v, i), 0);
    EXPECT_EQ(video.Shown(), 9);
  }
  const int pulls = s.pulls;
  DShowPullFrame(&video.v, 41);
  EXPECT_EQ(s.pulls, pulls) << "nothing is pulled after the end";
}

TEST(DShowPull, CopiesTakeNoMoreThanTheSampleAndTheFrameHold) {
  Script s = TwentyFive(3);
  s.samples[1].data.assign(3, 0x22);   // shorter than the 8-byte frame
  s.samples[2].data.assign(64, 0x33);  // longer
  Video video(&s, 3);
  DShowPullFrame(&video.v, 0);
  DShowPullFrame(&video.v, 1);
  EXPECT_EQ(std::vector<u8>(video.v.Frame, video.v.Frame + 8),
            (std::vector<u8>{0x22, 0x22, 0x22, 1, 1, 1, 1, 1}));
  DShowPullFrame(&video.v, 2);
  EXPECT_EQ(video.v.FrameBytes, 8u);
  EXPECT_EQ(std::vector<u8>(video.v.Frame, video.v.Frame + 8), std::vector<u8>(8, 0x33));
}

TEST(DShowPull, TopDownRowsAreTurnedOver) {
  Script s;
  s.format = Format(1, 3, true);  // rows of 4 bytes
  s.samples.push_back({0, {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0}});
  Video video(&s, 1);
  DShowPullFrame(&video.v, 0);
  EXPECT_EQ(std::vector<u8>(video.v.Frame, video.v.Frame + 12),
            (std::vector<u8>{3, 3, 3, 0, 2, 2, 2, 0, 1, 1, 1, 0}));
}

TEST(DShowPull, AFormatChangeIsPublishedWithItsSample) {
  Script s = TwentyFive(4);
  s.changedFormat = Format(4, 2);  // 16-byte rows, 32 bytes
  s.samples[2].formatChanged = true;
  s.samples[2].data.assign(32, 3);
  s.samples[3].data.assign(32, 4);
  Video video(&s, 4);
  DShowPullFrame(&video.v, 0);
  DShowPullFrame(&video.v, 1);
  EXPECT_EQ(video.v.Published.Width, 2u) << "frame 1 is still in the old format";
  DShowPullFrame(&video.v, 2);
  EXPECT_EQ(video.v.Published.Width, 4u);
  EXPECT_EQ(video.v.Published.Stride, 12u);
  EXPECT_GE(video.v.FrameBytes, 24u);
  EXPECT_EQ(video.Shown(), 2);
}

// An operation that throws leaves no pointer into a sample that is gone: the next read works.
TEST(DShowPull, AThrowingPullLeavesAConsistentState) {
  Script s = TwentyFive(5);
  s.throwAtPull = 2;
  Video video(&s, 5);
  DShowPullFrame(&video.v, 0);
  EXPECT_THROW(DShowPullFrame(&video.v, 1), int);
  EXPECT_EQ(video.v.HeldData, nullptr);
  EXPECT_EQ(DShowPullFrame(&video.v, 2), 1);
  EXPECT_EQ(video.Shown(), 2);
}

// The open takes the first sample at once: a stream without one is refused there, and the
// first read counts the sample taken at the open.
TEST(DShowPull, TheFirstSampleComesAtTheOpen) {
  Script none;
  none.format = Format(2, 1);
  Video empty(&none, 1);
  EXPECT_FALSE(DShowVideoPullFirst(&empty.v));
  Script s = TwentyFive(3);
  Video video(&s, 3);
  ASSERT_TRUE(DShowVideoPullFirst(&video.v));
  EXPECT_EQ(video.Shown(), 0);
  const int pulls = s.pulls;
  EXPECT_EQ(DShowPullFrame(&video.v, 0), 1);
  EXPECT_EQ(s.pulls, pulls) << "frame 0 is the sample taken at the open";
  EXPECT_EQ(DShowPullFrame(&video.v, 0), 0) << "and is counted once";
  EXPECT_EQ(DShowPullFrame(&video.v, 2), 1);
  EXPECT_EQ(video.Shown(), 2);

  DShowAudioPull silent = {};
  silent.Ops = none.Ops();
  silent.Total = silent.Remaining = 10;
  EXPECT_FALSE(DShowAudioPullFirst(&silent));
  Script sound;
  sound.samples.push_back({0, {1, 2, 3}});
  sound.samples.push_back({1, {4, 5}});
  DShowAudioPull a = {};
  a.Ops = sound.Ops();
  a.Total = a.Remaining = 5;
  ASSERT_TRUE(DShowAudioPullFirst(&a));
  u8 buf[5];
  EXPECT_EQ(DShowPullAudio(&a, buf, 5), 5u);
  EXPECT_EQ(std::vector<u8>(buf, buf + 5), (std::vector<u8>{1, 2, 3, 4, 5}));
}

TEST(DShowPull, SoundIsExactThenZeroFilledUntilTheTotal) {
  Script s;
  std::vector<u8> pcm;
  for (u32 k = 0; k < 3; ++k) {
    std::vector<u8> block(100);
    for (u32 i = 0; i < 100; ++i) block[i] = u8(k * 100 + i + 1);
    pcm.insert(pcm.end(), block.begin(), block.end());
    s.samples.push_back({s64(k), block});
  }
  s.samples[1].formatChanged = true;
  DShowAudioPull a = {};
  a.Ops = s.Ops();
  a.Format = DShowAudioFormat{8000, 8, 1};
  a.Total = a.Remaining = 350;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<u8> got;
    u8 buf[64];
    while (a.Remaining) {
      const u32 n = DShowPullAudio(&a, buf, 64);
      got.insert(got.end(), buf, buf + n);
    }
    ASSERT_EQ(got.size(), 350u);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), got.begin()));
    EXPECT_EQ(std::vector<u8>(got.begin() + 300, got.end()), std::vector<u8>(50, 0));
    EXPECT_EQ(DShowPullAudio(&a, buf, 64), 0u);
    EXPECT_EQ(a.Format.Rate, 22050u) << "the changed format was read";
    DShowRewindAudioPull(&a);
    EXPECT_EQ(a.Remaining, 350u);
  }
  EXPECT_EQ(s.rewinds, 2);
}

}  // namespace
