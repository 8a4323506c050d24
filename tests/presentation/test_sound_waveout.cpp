// The waveOut back end against a fake device that plays written buffers on request.
#include <gtest/gtest.h>

#include <deque>

#include "decoder/movie.h"
#include "presentation/sound_waveout.h"
#include "tests/presentation/sound_feed.h"

namespace {

// The ops in kFakeOps take this header as a void pointer and cast it back. The done flag changes
// in FakeInit, FakeSetDone, FakeReset and PlayBuffers; preparing or writing a header leaves it as
// it was.
struct FakeHeader {
  u8* data;
  u32 length;
  u32 done;
  u32 prepared;
};

struct WrittenBuffer {
  std::vector<u8> bytes;
};

// One device serves the whole file, and SetUp assigns a fresh one before each test so that counts
// and buffers do not carry over. The queue holds raw pointers to headers the back end owns, while
// played holds copies of the bytes.
struct FakeWaveDevice {
  bool failOpen = false;
  bool open = false;
  bool paused = false;
  int opens = 0;
  u32 volumeWord = 0xFFFFFFFF;
  std::deque<FakeHeader*> queue;  // written, not yet played
  std::vector<WrittenBuffer> played;
};
FakeWaveDevice g_fake;

// A refused open returns 0, leaves *device alone and is not counted. With failOpen false, an opens
// count of 0 therefore proves that the back end gave up before it reached the device.
s32 FakeOpen(void** device, u32, u32, u32) {
  if (g_fake.failOpen) return 0;
  g_fake.open = true;
  ++g_fake.opens;
  *device = &g_fake;
  return 1;
}
void FakeClose(void*) { g_fake.open = false; }
// Marks the waiting headers done without adding their bytes to played, then drops the pointers so
// that a later PlayBuffers cannot touch headers the back end may have released.
void FakeReset(void*) {
  for (FakeHeader* h : g_fake.queue) h->done = 1;
  g_fake.queue.clear();
}
void FakePause(void*) { g_fake.paused = true; }
void FakeRestart(void*) { g_fake.paused = false; }
void FakeSetVolume(void*, u32 word) { g_fake.volumeWord = word; }
void FakeInit(void* header, u8* data) {
  auto* h = static_cast<FakeHeader*>(header);
  *h = FakeHeader{data, 0, 0, 0};
}
void FakeSetLength(void* header, u32 bytes) { static_cast<FakeHeader*>(header)->length = bytes; }
s32 FakeIsDone(const void* header) { return static_cast<const FakeHeader*>(header)->done; }
void FakeSetDone(void* header, s32 done) { static_cast<FakeHeader*>(header)->done = u32(done); }
void FakePrepare(void*, void* header) { static_cast<FakeHeader*>(header)->prepared = 1; }
void FakeUnprepare(void*, void* header) { static_cast<FakeHeader*>(header)->prepared = 0; }
void FakeWrite(void*, void* header) {
  auto* h = static_cast<FakeHeader*>(header);
  // A failed ASSERT returns from this function alone: the unprepared header stays out of the queue
  // and the test fails, but the back end carries on.
  ASSERT_TRUE(h->prepared);
  g_fake.queue.push_back(h);
}

// The entries are matched by position. Several share a signature (close, reset, pause and restart,
// for example), so a swapped pair would still compile and call the wrong function.
const WaveDeviceOps kFakeOps = {sizeof(FakeHeader), FakeOpen,     FakeClose,     FakeReset,
                                FakePause,          FakeRestart,  FakeSetVolume, FakeInit,
                                FakeSetLength,      FakeIsDone,   FakeSetDone,   FakePrepare,
                                FakeUnprepare,      FakeWrite};

// The device plays up to n queued buffers.
void PlayBuffers(size_t n) {
  while (n-- && !g_fake.queue.empty()) {
    FakeHeader* h = g_fake.queue.front();
    g_fake.queue.pop_front();
    // Bytes are copied when a buffer is played, not when it is written, so a back end that
    // overwrites a queued buffer shows up as wrong data in played.
    g_fake.played.push_back({std::vector<u8>(h->data, h->data + h->length)});
    h->done = 1;
  }
}

std::vector<u8> PlayedBytes() {
  std::vector<u8> all;
  for (auto& b : g_fake.played) all.insert(all.end(), b.bytes.begin(), b.bytes.end());
  return all;
}

// SetUp installs kFakeOps before a track is opened. Tests go through Open when the open must
// succeed and call WaveOutTrackOpen themselves when it must fail; opened then stays false and
// TearDown skips Close.
class WaveOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = FakeWaveDevice();
    ASSERT_EQ(WaveOutEntryWith(&kFakeOps, nullptr), &WaveOutTrackOpen);
  }
  void TearDown() override {
    if (opened) track.Close(&track);
  }
  // Opens a track for a movie of `seconds` (as frames at 25 per second).
  void Open(u32 rate, u32 bits, u32 channels, u32 frames, u32 rateNum = 25, u32 rateDen = 1) {
    movie.FrameCount = frames;
    movie.RateNum = rateNum;
    movie.RateDen = rateDen;
    ASSERT_EQ(WaveOutTrackOpen(&track, rate, bits, channels, 0, &movie), 1);
    // Reached only after a successful open, because ASSERT_EQ returns from this helper on failure.
    // The test body itself still runs on.
    opened = true;
  }
  WaveOutState& W() { return WaveOutStateOf(&track); }
  Movie movie{};
  SoundBackEnd track{};
  bool opened = false;
};

// The expected sizes are a sixteenth and a half of a second of sound, rounded up to 32 bytes. At
// 44100 Hz, 16 bits, stereo, 176400 / 16 = 11025 becomes 11040, and 88200 becomes 88224.
TEST(WaveOutSizes, BufferThresholdAndTotal) {
  struct Case {
    u32 rate, bits, channels, buffer, threshold;
  } cases[] = {
      {44100, 16, 2, 11040, 88224},
      {22050, 8, 1, 1408, 11040},
      {11025, 16, 1, 1408, 11040},
      {8000, 8, 1, 512, 4000},
      {15, 8, 1, 0, 32},  // less than a byte per sixteenth of a second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(WaveOutBufferBytesFor(c.rate, c.bits, c.channels), c.buffer);
    EXPECT_EQ(WaveOutStartThresholdFor(c.rate, c.bits, c.channels), c.threshold);
  }
  // Sizes that pass 32 bits before the division.
  EXPECT_EQ(WaveOutBufferBytesFor(0xFFFFFFFFu, 16, 8), 0xFFFFFFE0u);
  // 250 frames at 25 per second are 10 s of 176400 bytes. A zero in either part of the rate gives
  // one second of sound, 30000 frames at 30000/1001 last 1001 s, and a total beyond 32 bits is
  // held at 0xFFFFFFFF.
  EXPECT_EQ(WaveOutTotalBytesFor(176400, 250, 25, 1), 1764000u);
  EXPECT_EQ(WaveOutTotalBytesFor(176400, 250, 0, 1), 176400u);
  EXPECT_EQ(WaveOutTotalBytesFor(176400, 250, 25, 0), 176400u);
  EXPECT_EQ(WaveOutTotalBytesFor(176400, 30000, 30000, 1001), 176576400u);
  EXPECT_EQ(WaveOutTotalBytesFor(0xFFFFFFFFu, 0xFFFFFFFFu, 1, 1), 0xFFFFFFFFu);
}

// Pan lowers the side it moves away from and leaves the other at full volume: 0xC000 is halfway
// from the centre to 0x10000, so the low half drops from 0x7FFF to 0x3FFF.
TEST(WaveOutSizes, VolumeWord) {
  struct Case {
    u32 volume, pan, word;
  } cases[] = {
      {0x7FFF, 0x7FFF, 0x7FFF7FFF}, {0x7FFF, 0x10000, 0x7FFF0000}, {0x7FFF, 0, 0x00007FFF},
      {0, 0x8000, 0},               {0x7FFF, 0xC000, 0x7FFF3FFF},
  };
  for (const Case& c : cases) EXPECT_EQ(WaveOutVolumeWord(c.volume, c.pan), c.word) << c.pan;
}

TEST_F(WaveOutTest, OpenFillsTheRecord) {
  Open(44100, 16, 2, 250);
  EXPECT_EQ(track.ChunkBytes, 11040u);
  EXPECT_EQ(track.On, 1u);
  EXPECT_EQ(track.SampleRate, 44100u);
  EXPECT_EQ(W().TotalBytes, 1764000u);
  EXPECT_EQ(track.SpeakerList, nullptr);
  EXPECT_EQ(track.SpeakerLevels, nullptr);
  EXPECT_TRUE(g_fake.open);
}

TEST_F(WaveOutTest, VolumeAndPanReachTheDevice) {
  Open(44100, 16, 2, 250);
  // 0x10000 is above the range and is held at 0x7FFF. Both halves of the word come out equal
  // because the pan has not been moved from the centre yet.
  track.SetVolume(&track, 0x10000);
  EXPECT_EQ(W().Volume, 0x7FFFu);
  EXPECT_EQ(g_fake.volumeWord, 0x7FFF7FFFu);
  track.SetPan(&track, 0x10000);
  EXPECT_EQ(g_fake.volumeWord & 0xFFFF, 0u);
  track.SetPan(&track, 0);
  EXPECT_EQ(g_fake.volumeWord >> 16, 0u);
  track.SetVolume(&track, 0);
  EXPECT_EQ(W().Volume, 0u);
  EXPECT_EQ(g_fake.volumeWord, 0u);
}

TEST_F(WaveOutTest, FailedDeviceOpenLeavesNothingHeld) {
  g_fake.failOpen = true;
  movie.FrameCount = 250;
  movie.RateNum = 25;
  movie.RateDen = 1;
  EXPECT_EQ(WaveOutTrackOpen(&track, 44100, 16, 2, 0, &movie), 0);
  EXPECT_EQ(W().Block, nullptr);
  EXPECT_EQ(W().Device, nullptr);
}

TEST_F(WaveOutTest, RateTooLowForABufferFailsTheOpen) {
  movie.FrameCount = 250;
  movie.RateNum = 25;
  movie.RateDen = 1;
  // 15 bytes per second give a buffer size of 0, so the open has to fail before any device or
  // memory is taken.
  EXPECT_EQ(WaveOutTrackOpen(&track, 15, 8, 1, 0, &movie), 0);
  EXPECT_EQ(g_fake.opens, 0);
  EXPECT_EQ(W().Block, nullptr);
}

TEST_F(WaveOutTest, CollectsHalfASecondThenStreamsInOrder) {
  Open(44100, 16, 2, 250);
  FeedSource src;
  src.pcm = PatternPcm(11040 * 40);
  void* area;
  u32 bytes;
  EXPECT_EQ(track.Lock(&track, &area, &bytes), 0);  // no Ready yet
  EXPECT_EQ(track.Unlock(&track, 100), 0);

  FeedPass(&track, src);  // fills all sixteen buffers
  EXPECT_EQ(src.readPos, 16u * 11040);
  // Eight buffers (88320 bytes) reach the threshold; they were written together, in order.
  ASSERT_EQ(g_fake.queue.size(), 16u);
  EXPECT_EQ(track.Ready(&track), 0);  // every buffer is queued

  // Five played buffers free five places, so the next pass reads exactly five more: 16 + 5 = 21.
  PlayBuffers(5);
  FeedPass(&track, src);
  EXPECT_EQ(src.readPos, 21u * 11040);
  PlayBuffers(100);
  std::vector<u8> played = PlayedBytes();
  ASSERT_EQ(played.size(), 21u * 11040);
  EXPECT_TRUE(std::equal(played.begin(), played.end(), src.pcm.begin()));
  EXPECT_EQ(track.Starved, 0u);
}

// The first pass queues the ten full buffers and keeps the 3000 odd bytes back. The tail then
// starts the device on its own, far below the usual 88224 bytes, and is padded with zeros to a
// full 11040.
TEST_F(WaveOutTest, RunningDryRestartsCollectingAndPlaysAShortTail) {
  Open(44100, 16, 2, 250);
  FeedSource src;
  src.pcm = PatternPcm(11040 * 10 + 3000);
  FeedPass(&track, src);
  EXPECT_EQ(g_fake.queue.size(), 10u);
  PlayBuffers(100);  // the device runs dry
  // The last 3000 bytes arrive after the device ran dry, at the end of the sound.
  src.pastTail = true;
  FeedPass(&track, src);
  EXPECT_EQ(track.Starved, 1u);
  EXPECT_EQ(W().Playing, 1u);
  ASSERT_EQ(g_fake.queue.size(), 1u);
  PlayBuffers(1);
  const std::vector<u8>& tail = g_fake.played.back().bytes;
  ASSERT_EQ(tail.size(), 11040u);
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 3000, src.pcm.end() - 3000));
  for (size_t i = 3000; i < tail.size(); ++i) ASSERT_EQ(tail[i], 0) << i;
}

// The threshold is capped at the sound's total, or a sound this short would never start. 35280
// bytes take three full buffers (33120) and a fourth with 2160 bytes of sound and 8880 of silence.
TEST_F(WaveOutTest, ShortSoundStartsWhenAllOfItIsCollected) {
  Open(44100, 16, 2, 5);  // 0.2 s: 35280 bytes, under the half-second threshold
  EXPECT_EQ(W().StartThreshold, 35280u);
  FeedSource src;
  src.pcm = PatternPcm(35280);
  FeedPass(&track, src);
  EXPECT_EQ(g_fake.queue.size(), 0u);  // the core waits for the tail before the last bytes
  src.pastTail = true;
  FeedPass(&track, src);
  ASSERT_EQ(g_fake.queue.size(), 4u);
  PlayBuffers(4);
  std::vector<u8> played = PlayedBytes();
  ASSERT_EQ(played.size(), 4u * 11040);
  EXPECT_TRUE(std::equal(src.pcm.begin(), src.pcm.end(), played.begin()));
  for (size_t i = 35280; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << i;
}

// The core delivers 16-bit samples, so a chunk is twice the device buffer. Each sample keeps its
// high byte, moved to unsigned: 0x10 + 0x80 = 0x90.
TEST_F(WaveOutTest, EightBitTracksUseSilence80AndDoubleChunks) {
  Open(22050, 8, 1, 250);
  EXPECT_EQ(track.ChunkBytes, 2u * 1408);
  FeedSource src;
  src.pcm.assign(2 * 1408 * 12, 0);
  for (size_t i = 1; i < src.pcm.size(); i += 2) src.pcm[i] = 0x10;  // high byte 0x10
  FeedPass(&track, src);
  ASSERT_FALSE(g_fake.queue.empty());
  PlayBuffers(1);
  for (u8 b : g_fake.played[0].bytes) ASSERT_EQ(b, 0x90);
  // Buffers not yet written hold silence.
  void* area;
  u32 bytes;
  track.Close(&track);
  // Cleared by hand so that TearDown does not close the track a second time if the next Open
  // fails.
  opened = false;
  Open(22050, 8, 1, 250);
  ASSERT_EQ(track.Ready(&track), 1);
  ASSERT_EQ(track.Lock(&track, &area, &bytes), 1);
  for (u32 i = 0; i < bytes; ++i) ASSERT_EQ(static_cast<u8*>(area)[i], 0x80);
}

TEST_F(WaveOutTest, PauseStopsFeedingAndTheDevice) {
  Open(44100, 16, 2, 250);
  EXPECT_EQ(track.Pause(&track, 1), 1);
  EXPECT_TRUE(g_fake.paused);
  EXPECT_EQ(track.Ready(&track), 0);
  EXPECT_EQ(track.Pause(&track, 0), 0);
  EXPECT_FALSE(g_fake.paused);
  EXPECT_EQ(track.Ready(&track), 1);
}

// Switching off closes the device and frees the block, so switching on has to open again (opens
// becomes 2) and collect from buffer 0 with nothing counted.
TEST_F(WaveOutTest, SwitchingOffAndOnStartsAFreshCollection) {
  Open(44100, 16, 2, 250);
  FeedSource src;
  src.pcm = PatternPcm(11040 * 12 + 4);
  FeedPass(&track, src);
  EXPECT_EQ(g_fake.queue.size(), 12u);
  EXPECT_EQ(track.SetOnOff(&track, 0), 0);
  EXPECT_FALSE(g_fake.open);
  EXPECT_EQ(W().Block, nullptr);
  EXPECT_EQ(track.Ready(&track), 0);
  EXPECT_EQ(track.SetOnOff(&track, 1), 1);
  EXPECT_EQ(g_fake.opens, 2);
  EXPECT_EQ(W().Playing, 0u);
  EXPECT_EQ(W().CollectedBytes, 0u);
  ASSERT_EQ(track.Ready(&track), 1);
  EXPECT_EQ(W().CurrentBuffer, 0);
  g_fake.failOpen = true;
  EXPECT_EQ(track.SetOnOff(&track, 0), 0);
  EXPECT_EQ(track.SetOnOff(&track, 1), 0);  // a failed reopen leaves the track silent
  EXPECT_EQ(track.On, 0u);
}

}  // namespace
