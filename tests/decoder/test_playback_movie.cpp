// A movie played end to end through the core: opened from a file with a sound track, its frames
// decoded and stepped on the real clock with the service threads running, paused and resumed,
// its sound fed into a recording back end, then closed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/movie.h"
#include "decoder/playback.h"
#include "decoder/service.h"
#include "decoder/vexa_format.h"
#include "tests/support/audio_block_writer.h"
#include "tests/support/fake_sound.h"
#include "tests/support/vexa_writer.h"

namespace {

const u32 kRate = 22050;
const u32 kFrames = 40;
const u32 kBlocksPerFrame = 2;
const u32 kTrackFormat = kRate | kTrackDct | kTrack16Bit;

// A cosine-coded mono block with a few non-zero coefficients that change from block to block.
std::vector<u8> SoundBlock(const AudioDecoder* d, u32 seed) {
  AudioBitWriter w;
  w.Put(0, kAudioCosineLeadBits);
  std::vector<s32> levels(d->TransformLength - 2, 0);
  for (u32 i = 0; i < 24; ++i) levels[(seed * 37 + i * 11) % 200] = s32((seed + i) % 15) - 7;
  PutAudioTransform(w, 3000.0 + seed * 10, -500.0, std::vector<u32>(d->BandCount, 20), levels);
  w.Align();
  return w.bytes;
}

struct PlayedMovie {
  TestMovie spec;
  std::vector<std::vector<u8>> blocks;  // kBlocksPerFrame per frame
  u32 decodedBytes = 0;

  PlayedMovie() {
    AudioDecoder* d = AudioDecOpen(kRate, 1, 1);
    decodedBytes = kBlocksPerFrame * (d->BlockBytes - d->OverlapBytes);
    spec.Width = 48;
    spec.Height = 40;
    spec.RateNum = 25;
    spec.RateDen = 1;
    // Twice a frame's sound: the ring then holds what the device has not taken yet.
    spec.Tracks.push_back(TestTrack{2 * decodedBytes, kTrackFormat, 0});
    for (u32 k = 0; k < kFrames; ++k) {
      TestFrame f;
      TestAudioPacket a;
      a.Present = true;
      a.DecodedBytes = decodedBytes;
      for (u32 b = 0; b < kBlocksPerFrame; ++b) {
        blocks.push_back(SoundBlock(d, k * kBlocksPerFrame + b));
        a.Blocks.insert(a.Blocks.end(), blocks.back().begin(), blocks.back().end());
      }
      f.Audio.push_back(a);
      f.Video = ComposeVideoPacket('i', {}, std::vector<u8>(4096, 0), std::vector<u8>(16, 0),
                                   std::vector<u8>(16, 0));
      f.Key = true;
      spec.Frames.push_back(f);
    }
    MemFree(d);
  }

  // The PCM the core should hand over when frames play in this order.
  std::vector<u8> ExpectedSound(const std::vector<u32>& order) const {
    AudioDecoder* d = AudioDecOpen(kRate, 1, 1);
    std::vector<u8> out;
    for (u32 frame : order) {
      u32 left = decodedBytes;
      for (u32 b = 0; b < kBlocksPerFrame; ++b) {
        const std::vector<u8>& block = blocks[(frame - 1) * kBlocksPerFrame + b];
        const u8 *pcm = nullptr, *next = nullptr;
        u32 bytes = 0;
        AudioDecDecode(d, &pcm, &bytes, block.data(), block.data() + block.size(), &next);
        u32 n = bytes < left ? bytes : left;
        out.insert(out.end(), pcm, pcm + n);
        left -= n;
      }
    }
    MemFree(d);
    return out;
  }
};

TEST(PlaybackMovie, PlaysThroughTheCoreWithSound) {
  PlayedMovie movie;
  std::string path = TestTempPath("playback_movie.vxa");
  ASSERT_TRUE(WriteTestFile(path, BuildVexaFile(movie.spec)));

  FakeSound fake;
  fake.ChunkDeviceBytes = 512;
  SoundOutResetForTest();
  ASSERT_EQ(1, SoundOutSelect(FakeSoundEntry, &fake));
  g_movieSettings.ReadBufferSize = 32768;  // a ring far smaller than the file: read ahead
  Movie* m = MovieOpen(path.c_str(), kOpenPresetBuffer);
  ASSERT_NE(nullptr, m) << MovieLastError();
  ASSERT_EQ(1u, m->PlayingTrackCount);
  EXPECT_EQ(1u, fake.Opens);
  EXPECT_EQ(kRate, fake.OpenRate);
  EXPECT_EQ(1u, fake.OpenChannels);
  EXPECT_NE(nullptr, g_soundThread);
  EXPECT_NE(nullptr, g_ioThread);

  std::vector<u32> order;
  const u32 toPlay = kFrames + 5;  // into the second time round
  auto started = std::chrono::steady_clock::now();
  bool pausedOnce = false;
  while (order.size() < toPlay) {
    if (MovieShouldWait(m)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (order.size() == 10 && !pausedOnce) {
      pausedOnce = true;
      MovieSetPaused(m, 1);
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
      while (std::chrono::steady_clock::now() < until) EXPECT_EQ(1, MovieShouldWait(m));
      MovieSetPaused(m, 0);
    }
    ASSERT_EQ(0, MovieDecodeFrame(m));
    order.push_back(m->CurrentFrame);
    EXPECT_GE(MovieCollectDirtyRects(m, 0), 0);
    MovieAdvanceFrame(m);
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // 45 frames at 25 per second and a 0.1 s pause take about 1.9 s; frames were not rushed.
  EXPECT_GT(seconds, 1.5);

  for (u32 i = 0; i < toPlay; ++i) EXPECT_EQ(i % kFrames + 1, order[i]);
  PlaybackSummary summary;
  MovieFillSummary(m, &summary);
  EXPECT_EQ(toPlay, summary.FramesPlayed);
  EXPECT_EQ(kFrames, summary.TotalFrames);
  EXPECT_EQ(0u, summary.SoundSkips);
  EXPECT_EQ(48u, summary.Width);

  MovieClose(m);
  EXPECT_EQ(nullptr, g_soundThread);
  EXPECT_EQ(nullptr, g_ioThread);
  EXPECT_EQ(1u, fake.Closes);
  EXPECT_EQ((std::vector<s32>{1, 0, 1}), fake.Pauses);  // the pause, the resume, the close

  // Every byte the device got is the decoded sound in play order; at most a chunk is left.
  std::vector<u8> expected = movie.ExpectedSound(order);
  ASSERT_LE(fake.Played.size(), expected.size());
  EXPECT_GE(fake.Played.size() + 2 * 512, expected.size());
  EXPECT_TRUE(std::equal(fake.Played.begin(), fake.Played.end(), expected.begin()));
  SoundOutResetForTest();
  remove(path.c_str());
}

}  // namespace
