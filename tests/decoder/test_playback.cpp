// The playback core on a hand-built Movie, with an injected clock, a recording sound back end
// and scripted stand-ins for the frame load and the two decoders.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "decoder/audio_decoder.h"
#include "decoder/frame_load.h"
#include "decoder/movie.h"
#include "decoder/playback.h"
#include "decoder/service.h"
#include "decoder/sync.h"
#include "decoder/timer.h"
#include "decoder/video_decoder.h"
#include "tests/support/fake_sound.h"

// ---- Stand-ins for the calls the core makes out of this module ----

namespace {
// State of the scripted audio decoder. Tests assign a fresh AudioScript() before decoding, which
// puts Next back to 1 and Calls to 0, so the expected bytes don't depend on earlier tests.
struct AudioScript {
  u32 BlockBytes = 100;  // PCM bytes each block yields
  // Being a u8 it wraps from 255 to 0, just as Counting() does, so streams longer than 256 bytes
  // can still be compared.
  u8 Next = 1;           // the next PCM byte value
  int Calls = 0;
  std::vector<u8> Output;
} g_audio;

// State of the scripted video decoder. MarkBlocks holds indices into the changed map, numbered row
// by row.
struct VideoScript {
  int Calls = 0;
  std::vector<u32> MarkBlocks;  // changed-map entries each decode sets
} g_video;

// Packets of the TestPlayer now alive, set by its constructor and cleared by its destructor. Two
// players alive at once would overwrite each other's pointer.
std::vector<std::vector<u8>>* g_packets = nullptr;
}  // namespace

// Each AudioBlock is one word; the PCM bytes count up so that order and losses show.
u32 AudioDecDecode(AudioDecoder*, const u8** pcm, u32* bytes, const u8* input, const u8* inputEnd,
                   const u8** next) {
  // With less than one word left it yields zero bytes and doesn't move the input. Calls stays as
  // it was, so it counts decoded blocks and not attempts.
  if (inputEnd - input < 4) {
    *bytes = 0;
    *next = input;
    return 0;
  }
  // The caller gets a pointer into Output, so the PCM must be used or copied before the next call
  // overwrites it.
  g_audio.Output.resize(g_audio.BlockBytes);
  for (u8& b : g_audio.Output) b = g_audio.Next++;
  g_audio.Calls += 1;
  *pcm = g_audio.Output.data();
  *bytes = g_audio.BlockBytes;
  *next = input + 4;
  return *bytes;
}

// Ignores the packet and the planes and just marks the scripted blocks. The indices aren't
// checked, so they must fit the map that TestPlayer allocates.
u32 VideoDecFrame(PlaneBuffers*, u32, u8* changedMap, u32, const u8*, size_t, u8* const*,
                  u32) {
  g_video.Calls += 1;
  for (u32 b : g_video.MarkBlocks) changedMap[b] = 1;
  return 0;
}

void MovieNoteReadFailure(Movie* m) { m->ReadFailed = 1; }

// Keeps two effects of loading a frame: LastFrame gets the old number and FrameData the new
// packet. Frame numbers start at 1, with 0 taken as 1. Without a packet for n, FrameData keeps its
// old value.
void MovieLoadFrame(Movie* m, u32 n) {
  if (n == 0) n = 1;
  m->LastFrame = m->CurrentFrame;
  if (g_packets && n <= g_packets->size()) m->FrameData = (*g_packets)[n - 1].data();
  // Stored through SyncStore after FrameData is set, because the sound thread may be feeding at
  // the same time and the tail check depends on CurrentFrame.
  SyncStore(&m->CurrentFrame, n);
}

namespace {

// ---- The injected clock ----

std::atomic<u64> g_nowMs{0};
// A frequency of 1000 makes one counter tick one millisecond, so the times in the tests read
// directly as milliseconds.
int FakeFrequency(u64* f) {
  *f = 1000;
  return 1;
}
u64 FakeCounter() { return g_nowMs; }
u32 FakeTicks() { return u32(g_nowMs.load()); }

// Puts the timer under the test's control for one scope. It must be created before the playback
// calls whose times are checked, and its destructor takes the fake sources out again.
struct FakeClock {
  FakeClock() {
    g_nowMs = 0;
    TimerSources s = {FakeFrequency, FakeCounter, FakeTicks, FakeTicks};
    TimerResetForTest(&s);
    QORTimerRead();  // the clock's zero
    // Tests start at 1000 rather than 0, since a ClockStart of 0 stands for a clock that isn't
    // running.
    g_nowMs = 1000;
  }
  ~FakeClock() { TimerResetForTest(nullptr); }
  void Set(u64 ms) { g_nowMs = ms; }
  void Add(u64 ms) { g_nowMs += ms; }
};

// ---- A movie as MovieOpen leaves it, without a file ----

struct TestPlayer {
  // The Movie holds raw pointers into the vectors and arrays below it, so a TestPlayer must stay
  // where it was built and must not be copied.
  Movie m{};
  std::vector<u32> rings[kTimingRings];
  std::vector<u32> index;
  std::vector<std::vector<u8>> packets;
  std::vector<u8> changed;
  SoundBackEnd tracks[2]{};
  u32 playing[2] = {0, 1};
  std::vector<u8> ringBytes[2];
  FakeSound fake[2];
  AudioDecoder decoder{};

  TestPlayer(u32 rateNum, u32 rateDen, u32 frames, u32 width = 64, u32 height = 64) {
    m.FrameCount = m.IndexFrameCount = frames;
    m.RateNum = m.FileRateNum = rateNum;
    m.RateDen = m.FileRateDen = rateDen;
    // Rounds to the nearest whole rate, for example 30000/1001 gives (30000 + 500) / 1001 = 30.
    // Rates under one half would give 0, so the next line raises them to 1.
    m.FramesPerSecond = (rateNum + rateDen / 2) / rateDen;
    if (m.FramesPerSecond == 0) m.FramesPerSecond = 1;
    // Two frame times in milliseconds: 2000 * 1 / 25 = 80 at 25 frames per second.
    m.LateLimit = 2000 * rateDen / rateNum;
    for (u32 i = 0; i < kTimingRings; ++i) {
      // Each timing ring has one slot per frame of a second, so at one frame per second it has a
      // single slot.
      rings[i].assign(m.FramesPerSecond, 0);
      m.TimingRings[i] = rings[i].data();
    }
    m.Width = m.FileWidth = width;
    m.Height = m.FileHeight = height;
    m.BlocksPerRow = (width + 15) / 16;
    m.BlockCount = m.BlocksPerRow * ((height + 15) / 16);
    changed.assign(m.BlockCount + 16, 0);
    m.ChangedBlocks = changed.data();
    m.CurrentFrame = 1;
    m.VideoOn = 1;
    // -1 means that no rectangles are cached for this frame; 0 would be a valid cached count.
    m.DirtyRectCount = -1;
    m.SoundTracks = tracks;
    m.PlayingTracks = playing;
    tracks[0].ClockScale = 0x10000;
    // Writes frames + 1 entries so that the last one marks the end of the last packet. Packets are
    // 16 bytes apart from offset 64, and the low bit set here isn't part of the offset.
    for (u32 k = 0; k <= frames; ++k) index.push_back(64 + 16 * k + 1);
    m.FrameIndex = index.data();
    // The -1 takes the low bit off again. With 10 frames the last entry is 225, so the packets end
    // at 224 and the field becomes 216.
    m.FileSizeMinus8 = index[frames] - 1 - 8;
    g_packets = &packets;
  }
  ~TestPlayer() { g_packets = nullptr; }

  // A played track with a ring of ringSize bytes (the first track is the clock's).
  SoundBackEnd* AddTrack(u32 ringSize, u32 bits = 16, u32 channels = 2) {
    // The new track's index is the old count. There is storage for two tracks, so a third call
    // would run past the arrays.
    u32 i = m.PlayingTrackCount++;
    m.AudioTrackCount = m.PlayingTrackCount;
    SoundBackEnd* t = &tracks[i];
    FakeSoundAttach(t, &fake[i], 44100, bits, channels);
    // All bits set means that no size is rounded down; a test that needs alignment sets its own
    // mask.
    t->AlignMask = 0xFFFFFFFFu;
    t->ClockScale = 0x10000;
    ringBytes[i].assign(ringSize, 0);
    t->RingSize = ringSize;
    // Equal read and write positions describe both an empty and a full ring, so BufferedBytes,
    // still 0 here, has to tell them apart.
    t->RingStart = t->ReadPos = t->WritePos = ringBytes[i].data();
    t->RingEnd = t->RingStart + ringSize;
    t->DeviceIs8Bit = bits == 8;
    // With 100 frames this is 95, so frame 96 is the first one past the tail, where the feeder
    // hands over partial chunks as well.
    t->TailFrame = s32(m.FrameCount) - 5;
    t->Decoder = &decoder;
    m.SoundOn = 1;
    return t;
  }

  // Every frame's packet: for each track an AudioPacket of `blocks` one-word blocks that
  // decode to decodedBytes, then a video packet of one word.
  void MakePackets(u32 decodedBytes, u32 blocks) {
    // Call this after AddTrack, because the number of audio packets per frame is taken from
    // AudioTrackCount at this moment.
    packets.clear();
    index.clear();
    u32 offset = 64;
    for (u32 k = 0; k < m.FrameCount; ++k) {
      std::vector<u8> p;
      auto word = [&](u32 v) {
        // Words go out lowest byte first.
        for (int b = 0; b < 4; ++b) p.push_back(u8(v >> (8 * b)));
      };
      for (u32 t = 0; t < m.AudioTrackCount; ++t) {
        // The size counts the decodedBytes word and the blocks but not itself. Three blocks give 4
        // + 12 = 16, so one track's audio packet takes 20 bytes.
        word(4 + 4 * blocks);
        word(decodedBytes);
        for (u32 b = 0; b < blocks; ++b) word(0);
      }
      word(0);
      index.push_back(offset | 1);
      offset += u32(p.size());
      packets.push_back(p);
    }
    index.push_back(offset);
    // Filling the vectors again may have moved their storage, so the movie's pointers into index
    // and packets have to be renewed.
    m.FrameIndex = index.data();
    m.FrameData = packets[m.CurrentFrame - 1].data();
  }

  // A running clock: frame 1 decoded at `at`.
  void PlayFirstFrame(FakeClock& clock, u64 at) {
    // Runs the playing loop once: the wait call starts the clock, the decode uses frame 1, and the
    // advance leaves the movie at frame 2. A failed ASSERT leaves just this helper, and the
    // calling test goes on.
    clock.Set(at);
    ASSERT_EQ(0, MovieShouldWait(&m));
    ASSERT_EQ(0, MovieDecodeFrame(&m));
    MovieAdvanceFrame(&m);
  }
};

// Builds n bytes counting up from `from` modulo 256, the same pattern the scripted audio decoder
// produces.
std::vector<u8> Counting(u8 from, size_t n) {
  std::vector<u8> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = u8(from + i);
  return v;
}

// ---- Timing ----

TEST(PlaybackTiming, FirstCallIsImmediateAndAPausedMovieWaits) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  EXPECT_EQ(0, MovieShouldWait(&p.m));
  MovieSetPaused(&p.m, 1);
  EXPECT_EQ(1, MovieShouldWait(&p.m));
  // Passing time doesn't end a pause; the wait lasts until the movie is resumed.
  clock.Add(500);
  EXPECT_EQ(1, MovieShouldWait(&p.m));
  MovieSetPaused(&p.m, 0);
  EXPECT_EQ(0, MovieShouldWait(&p.m));
}

// At 25 frames per second frame 2 is due 40 ms after the start, so 1039 waits and 1040 doesn't.
// Being 100 ms late exceeds the limit of 80 and moves ClockStart to the present time.
TEST(PlaybackTiming, LateWithoutSoundRebasesTheClock) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  EXPECT_EQ(80u, p.m.LateLimit);
  p.PlayFirstFrame(clock, 1000);
  clock.Set(1039);
  EXPECT_EQ(1, MovieShouldWait(&p.m));
  clock.Set(1040);
  EXPECT_EQ(0, MovieShouldWait(&p.m));
  // Frame 2 found 100 ms late: due at once, and the next 80 ms after the re-base.
  clock.Set(1140);
  EXPECT_EQ(0, MovieShouldWait(&p.m));
  EXPECT_EQ(1140u, p.m.ClockStart);
  MovieDecodeFrame(&p.m);
  MovieAdvanceFrame(&p.m);
  // Due times count from frame 1, so frame 3 lies 2 * 40 = 80 ms after the new ClockStart of 1140,
  // which is 1220.
  clock.Set(1219);
  EXPECT_EQ(1, MovieShouldWait(&p.m));
  clock.Set(1220);
  EXPECT_EQ(0, MovieShouldWait(&p.m));
}

// With sound playing, lateness is kept as an offset on the due times and reduced in steps, because
// moving the clock would part the picture from the sound.
TEST(PlaybackTiming, LateWithSoundWorksTheLagOff) {
  FakeClock clock;
  TestPlayer p(30, 1, 100);
  p.AddTrack(4096);
  p.PlayFirstFrame(clock, 1000);
  // Frame 2 is due at 33 ms; 300 ms late.
  clock.Set(1000 + 33 + 300);
  EXPECT_EQ(0, MovieShouldWait(&p.m));
  EXPECT_EQ(10, p.m.LagStep);
  // The 300 ms of lag less the first step of 10 leaves 290. Frame 3 takes the next step when it
  // comes due, which gives 280.
  EXPECT_EQ(290, p.m.LagOffset);
  EXPECT_EQ(1000u, p.m.ClockStart);  // with sound the clock is not re-based
  MovieDecodeFrame(&p.m);
  MovieAdvanceFrame(&p.m);
  // Frame 3 is due at 66 ms behind the 290 ms lag.
  clock.Set(1000 + 290 + 65);
  EXPECT_EQ(1, MovieShouldWait(&p.m));
  clock.Set(1000 + 290 + 66);
  EXPECT_EQ(0, MovieShouldWait(&p.m));
  EXPECT_EQ(280, p.m.LagOffset);
}

// The pause lasts from 1020 to 6020, so ClockStart moves by those 5000 ms, from 1000 to 6000.
// Frame 2 still has the 20 ms to go that it had when the pause began.
TEST(PlaybackTiming, APauseKeepsTheDueTimes) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  p.PlayFirstFrame(clock, 1000);
  clock.Set(1020);
  MovieSetPaused(&p.m, 1);
  clock.Set(6020);
  EXPECT_EQ(1, MovieShouldWait(&p.m));
  MovieSetPaused(&p.m, 0);
  EXPECT_EQ(6000u, p.m.ClockStart);
  clock.Set(6039);
  EXPECT_EQ(1, MovieShouldWait(&p.m));
  clock.Set(6040);
  EXPECT_EQ(0, MovieShouldWait(&p.m));
}

TEST(PlaybackTiming, PausingPausesEveryTrack) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  p.AddTrack(4096);
  p.AddTrack(4096);
  MovieSetPaused(&p.m, 1);
  MovieSetPaused(&p.m, 0);
  EXPECT_EQ((std::vector<s32>{1, 0}), p.fake[0].Pauses);
  EXPECT_EQ((std::vector<s32>{1, 0}), p.fake[1].Pauses);
}

// The second call returns 0 because the result is the state reached, not the one asked for. With
// SoundOn still 0 the movie must run on the plain timer, or it would wait for a sound clock that
// never moves.
TEST(PlaybackTiming, SoundThatCannotBeSwitchedBackOnDoesNotStall) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  p.AddTrack(4096);
  p.PlayFirstFrame(clock, 1000);
  p.fake[0].FailSwitchOn = true;
  EXPECT_EQ(0, MovieSetSoundEnabled(&p.m, 0));
  EXPECT_EQ(0, MovieSetSoundEnabled(&p.m, 1));
  EXPECT_EQ(0u, p.m.SoundOn);
  clock.Set(1040);
  EXPECT_EQ(0, MovieShouldWait(&p.m));
}

TEST(PlaybackTiming, TheTimerStartingAtZeroStillStartsTheClock) {
  FakeClock clock;
  clock.Set(0);
  TestPlayer p(25, 1, 100);
  p.PlayFirstFrame(clock, 0);
  // A start time of 0 would look like a stopped clock, so another value has to be stored. The
  // checks at 39 and 41 leave room for that small shift around the due time of 40.
  EXPECT_NE(0u, p.m.ClockStart);
  EXPECT_NE(0u, p.m.PlayStart);
  clock.Set(39);
  EXPECT_EQ(1, MovieShouldWait(&p.m));
  clock.Set(41);
  EXPECT_EQ(0, MovieShouldWait(&p.m));
}

TEST(PlaybackTiming, AFailedReadStopsPlayback) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  p.PlayFirstFrame(clock, 1000);
  p.m.Reader.ReadError = 1;
  EXPECT_EQ(1, MovieDecodeFrame(&p.m));
  EXPECT_EQ(1u, p.m.ReadFailed);
  // After a read failure the wait call must answer 0, or a loop waiting for the next frame would
  // never get to see the failure.
  EXPECT_EQ(0, MovieShouldWait(&p.m));
  // The failing path must also give the reader back, so Busy may not stay set.
  EXPECT_EQ(0u, p.m.Reader.Busy);
}

TEST(PlaybackTiming, SlowestFramesAreKept) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  // Durations of frames 1 to 4. The 20 of frame 4 has to replace the 10 of frame 3 in second place
  // without disturbing the 30 of frame 2.
  const u32 durations[] = {5, 30, 10, 20};
  u64 t = 1000;
  for (u32 d : durations) {
    clock.Set(t);
    MovieDecodeFrame(&p.m);
    clock.Set(t + d);
    MovieShouldWait(&p.m);  // the frame's time ends with the next call
    MovieAdvanceFrame(&p.m);
    t += 100;
  }
  EXPECT_EQ(30u, p.m.SlowestMs);
  EXPECT_EQ(2u, p.m.SlowestFrame);
  EXPECT_EQ(20u, p.m.SecondSlowestMs);
  EXPECT_EQ(4u, p.m.SecondSlowestFrame);
}

// ---- Statistics ----

TEST(PlaybackStats, RecentStatsAtFrameTwoCoverOneFrame) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  p.PlayFirstFrame(clock, 1000);
  clock.Set(1040);
  MovieDecodeFrame(&p.m);
  RecentFrameStats s;
  MovieFillRecentStats(&p.m, 0, &s);
  EXPECT_EQ(1u, s.Frames);
  EXPECT_EQ(2u, s.FrameNumber);
  EXPECT_EQ(40u, s.SpanMs);
  EXPECT_EQ(16u * 25, s.DataRate);  // 16-byte packets at 25 per second
}

// One frame per second leaves the timing rings a single slot, so an average over the earlier slots
// would have a count of zero. The statistics must still report one frame and a span of at least 1
// ms.
TEST(PlaybackStats, OneFramePerSecondDividesByNothing) {
  FakeClock clock;
  TestPlayer p(1, 1, 10);
  p.PlayFirstFrame(clock, 1000);
  clock.Set(2000);
  MovieDecodeFrame(&p.m);
  RecentFrameStats s;
  MovieFillRecentStats(&p.m, 0, &s);
  EXPECT_EQ(1u, s.Frames);
  EXPECT_EQ(16u, s.DataRate);
  EXPECT_GE(s.SpanMs, 1u);
  PlaybackSummary sum;
  MovieFillSummary(&p.m, &sum);
  // (FileSizeMinus8 - offset of frame 1) over the frames: (224 - 8 - 64) / 10.
  EXPECT_EQ(15u, sum.AvgDataRate);
  // At one frame per second the data rate and the frame size are the same number: 152 / 10, cut to
  // 15.
  EXPECT_EQ(15u, sum.AvgFrameSize);
  EXPECT_EQ(2u, sum.FramesPlayed);
  EXPECT_EQ(0u, sum.SkippedFrames);
}

// ---- Sound feeding ----

TEST(SoundFeeding, WrapsTheRingAndHandsOverWholeChunksOnly) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  SoundBackEnd* t = p.AddTrack(1024);
  // 200 bytes buffered from 40 before the ring's end.
  std::vector<u8> want = Counting(1, 200);
  memcpy(t->RingStart + 984, want.data(), 40);
  memcpy(t->RingStart, want.data() + 40, 160);
  t->ReadPos = t->RingStart + 984;
  t->WritePos = t->RingStart + 160;
  t->BufferedBytes = 200;
  MovieFeedSound(&p.m);
  // 64-byte chunks while more than a chunk is buffered: three of them, 8 bytes stay.
  EXPECT_EQ((std::vector<u32>{64, 64, 64}), p.fake[0].HandOvers);
  EXPECT_EQ(std::vector<u8>(want.begin(), want.begin() + 192), p.fake[0].Played);
  EXPECT_EQ(8u, t->BufferedBytes);
  EXPECT_EQ(t->RingStart + 152, t->ReadPos);
  // Past the sound's tail frame the rest goes too.
  p.m.CurrentFrame = 96;
  MovieFeedSound(&p.m);
  EXPECT_EQ(8u, p.fake[0].HandOvers.back());
  EXPECT_EQ(want, p.fake[0].Played);
  EXPECT_EQ(0u, t->BufferedBytes);
}

// The ring stays 16-bit for an 8-bit device, so 8 ring bytes become 4 device bytes. Of the 20
// bytes buffered two chunks use 16, and the last 4 aren't more than a chunk, so they stay.
TEST(SoundFeeding, EightBitDevicesGetTheHighBytePlus128) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  SoundBackEnd* t = p.AddTrack(1024, 8, 1);
  p.fake[0].ChunkDeviceBytes = 4;
  t->ChunkBytes = 8;
  const s16 samples[] = {0x1234, -32768, 32767, 0, -1, 0x0100, 0x7F00, -256, 5, 6};
  memcpy(t->RingStart, samples, sizeof(samples));
  t->BufferedBytes = sizeof(samples);
  MovieFeedSound(&p.m);
  EXPECT_EQ((std::vector<u32>{4, 4}), p.fake[0].HandOvers);
  // The low byte is dropped and the high byte gets 128 added modulo 256: 0x1234 gives 0x12 + 0x80
  // = 0x92, and -32768 gives 0x80 + 0x80 = 0x00.
  EXPECT_EQ((std::vector<u8>{0x92, 0x00, 0xFF, 0x80, 0x7F, 0x81, 0xFF, 0x7F}), p.fake[0].Played);
  EXPECT_EQ(4u, t->BufferedBytes);
}

TEST(SoundFeeding, ABackEndAlignmentAppliesBeforeTheTail) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  SoundBackEnd* t = p.AddTrack(1024);
  // Rounds sizes down to a multiple of 64. Of the 100 bytes 64 go out; the other 36 still exceed
  // ChunkBytes, so one more area is locked but rounds to 0.
  t->AlignMask = ~63u;
  p.fake[0].ChunkDeviceBytes = 128;
  t->ChunkBytes = 32;
  t->BufferedBytes = 100;
  MovieFeedSound(&p.m);
  // 36 bytes align to none: the locked area goes back empty and feeding stops.
  EXPECT_EQ((std::vector<u32>{64, 0}), p.fake[0].HandOvers);
  EXPECT_EQ(36u, t->BufferedBytes);
}

TEST(SoundFeeding, ABusySoundClientIsSkipped) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  SoundBackEnd* t = p.AddTrack(1024);
  // No real thread runs behind this one. It has just the state and the mutex that linking a client
  // needs.
  ServiceThread bare{};
  bare.State = kServiceRunning;
  bare.Started = 1;
  bare.Mutex = SyncMutexCreate();
  ASSERT_EQ(1, ServiceLinkClient(&bare, &p.m.SoundClient, MovieSoundPriority, MovieSoundService));
  t->BufferedBytes = 500;
  std::atomic<bool> held{false}, done{false};
  std::thread holder([&] {
    ServiceClientLock(&p.m.SoundClient);
    held = true;
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ServiceClientUnlock(&p.m.SoundClient);
  });
  while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The holder lets go once `done` is set below, so a feed that waited for the lock would hang
  // here. It has to return without touching the ring.
  MovieFeedSound(&p.m);
  done = true;
  holder.join();
  EXPECT_TRUE(p.fake[0].HandOvers.empty());
  MovieFeedSound(&p.m);
  EXPECT_FALSE(p.fake[0].HandOvers.empty());
  // Unlink the client before closing the mutex that guards the client list.
  ServiceRemoveClients(&bare, nullptr, nullptr, &p.m.SoundClient, 0);
  SyncMutexClose(bare.Mutex);
}

// Each frame keeps 250 of the 300 bytes decoded. The third brings the total to 750 in a ring of
// 512, so the read position moves past the oldest 238 and meets the write position in a full ring.
TEST(SoundFeeding, DecodingFillsTheRingAndDropsTheOldestWhenFull) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  SoundBackEnd* t = p.AddTrack(512);
  p.fake[0].FreeChunks = 0;  // the device takes nothing
  g_audio = AudioScript();
  p.MakePackets(250, 3);  // blocks of 100: 100 + 100 + 50 bytes
  MovieDecodeFrame(&p.m);
  EXPECT_EQ(3, g_audio.Calls);
  EXPECT_EQ(250u, t->BufferedBytes);
  EXPECT_EQ(0, memcmp(t->RingStart, Counting(1, 250).data(), 250));
  MovieAdvanceFrame(&p.m);
  MovieDecodeFrame(&p.m);
  // 500 bytes decoded into 512: nothing lost yet. The third frame drops the oldest 238.
  EXPECT_EQ(500u, t->BufferedBytes);
  MovieAdvanceFrame(&p.m);
  MovieDecodeFrame(&p.m);
  EXPECT_EQ(512u, t->BufferedBytes);
  EXPECT_EQ(t->RingStart + 238, t->ReadPos);
  EXPECT_EQ(t->ReadPos, t->WritePos);
  // What remains, oldest first, is the newest 512 bytes of the stream.
  std::vector<u8> stream;
  for (int f = 0; f < 3; ++f) {
    // The decoder's counter moves 300 per frame although 250 bytes are kept, so frame f starts at
    // 1 + 300 * f and 50 values are missing between frames.
    std::vector<u8> blocks = Counting(u8(1 + 300 * f), 250);
    stream.insert(stream.end(), blocks.begin(), blocks.end());
  }
  // -1 lifts the device's limit, and frame 96 lies past the tail, so one feed empties the ring.
  p.fake[0].FreeChunks = -1;
  p.m.CurrentFrame = 96;
  MovieFeedSound(&p.m);
  EXPECT_EQ(std::vector<u8>(stream.end() - 512, stream.end()), p.fake[0].Played);
}

// The loop has two limits, the claimed size and the packet's end. Two blocks of 100 bytes are
// there, so it stops at 200 and doesn't read the video packet as audio.
TEST(SoundFeeding, TheAudioLoopStopsAtThePacketsEnd) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  SoundBackEnd* t = p.AddTrack(4096);
  p.fake[0].FreeChunks = 0;
  g_audio = AudioScript();
  p.MakePackets(1000, 2);  // claims 1000 bytes but holds two blocks
  MovieDecodeFrame(&p.m);
  EXPECT_EQ(2, g_audio.Calls);
  EXPECT_EQ(200u, t->BufferedBytes);
}

TEST(SoundFeeding, SwitchingOffPrefillsSilenceUnlessNothingWasPlayed) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  SoundBackEnd* t = p.AddTrack(1024);
  t->FillTarget = 256;
  t->BufferedBytes = 100;
  t->ReadPos = t->RingStart + 300;
  // At frame 1 before its decode the ring is only emptied.
  EXPECT_EQ(0, MovieSetSoundEnabled(&p.m, 0));
  EXPECT_EQ(0u, p.m.SoundOn);
  EXPECT_EQ(0u, t->BufferedBytes);
  EXPECT_EQ(t->RingStart, t->ReadPos);
  EXPECT_EQ(1, MovieSetSoundEnabled(&p.m, 1));
  EXPECT_EQ(1u, p.m.SoundOn);
  // Switching the sound on stops the clock, and the next wait call starts it afresh.
  EXPECT_EQ(0u, p.m.ClockStart);

  p.PlayFirstFrame(clock, 1000);
  // Filling the ring with 0x55 first proves that the silence is really written and not left from
  // the ring's zeroed start.
  memset(t->RingStart, 0x55, t->RingSize);
  t->BufferedBytes = 40;
  EXPECT_EQ(0, MovieSetSoundEnabled(&p.m, 0));
  // Emptied, then 256 bytes of silence in front of the read position, wrapping backwards.
  EXPECT_EQ(256u, t->BufferedBytes);
  EXPECT_EQ(t->RingEnd - 256, t->ReadPos);
  EXPECT_EQ(std::vector<u8>(256, 0), std::vector<u8>(t->ReadPos, t->RingEnd));
  EXPECT_EQ((std::vector<s32>{0, 1, 0}), p.fake[0].Switches);
}

TEST(SoundFeeding, StarvationIsRecoveredAndCountedOutsideTheEnds) {
  FakeClock clock;
  TestPlayer p(25, 1, 100);
  SoundBackEnd* t = p.AddTrack(4096);
  p.PlayFirstFrame(clock, 1000);
  // Frame 1 starving is ignored.
  SyncStore(&t->Starved, 1u);
  // PlayFirstFrame has already moved on to frame 2, so the number is put back to test the first
  // frame. The flag must be cleared even when the starvation isn't counted, or the next frame
  // would react to it.
  p.m.CurrentFrame = 1;
  MovieAdvanceFrame(&p.m);
  EXPECT_EQ(0u, p.m.SoundSkips);
  EXPECT_EQ(0u, t->Starved);
  // In the middle it counts, switches the sound off and on, and stops the clock.
  SyncStore(&t->Starved, 1u);
  MovieAdvanceFrame(&p.m);
  EXPECT_EQ(1u, p.m.SoundSkips);
  EXPECT_EQ((std::vector<s32>{0, 1}), p.fake[0].Switches);
  EXPECT_EQ(0u, p.m.ClockStart);
  EXPECT_EQ(3u, p.m.CurrentFrame);
  // In the tail (frame > TailFrame) it is ignored again.
  p.m.CurrentFrame = 97;
  SyncStore(&t->Starved, 1u);
  MovieAdvanceFrame(&p.m);
  EXPECT_EQ(1u, p.m.SoundSkips);
}

TEST(SoundFeeding, AfterTheLastFrameComesTheFirst) {
  FakeClock clock;
  TestPlayer p(25, 1, 3);
  p.m.CurrentFrame = 3;
  MovieAdvanceFrame(&p.m);
  EXPECT_EQ(1u, p.m.CurrentFrame);
}

// The sound thread feeds while the playing thread decodes: every decoded byte reaches the
// device once, in order.
TEST(SoundFeeding, TheSoundThreadAndTheDecoderShareTheRing) {
  FakeClock clock;
  const u32 frames = 120;
  TestPlayer p(25, 1, frames);
  SoundBackEnd* t = p.AddTrack(65536);
  // The tail is moved to the last frame so that the loop doesn't reach it, and partial chunks wait
  // for the final feed after the loop.
  t->TailFrame = s32(frames);
  g_audio = AudioScript();
  // Three blocks of 96 make exactly the 288 bytes each packet claims, so no decoded byte is cut
  // off. The whole stream is 120 * 288 = 34560 bytes and fits the ring even if the sound thread
  // lags far behind.
  g_audio.BlockBytes = 96;
  p.MakePackets(288, 3);
  ServiceThread* thread = ServiceCreate(-200);
  ASSERT_NE(nullptr, thread);
  ASSERT_EQ(1, ServiceLinkClient(thread, &p.m.SoundClient, MovieSoundPriority, MovieSoundService));
  for (u32 f = 0; f < frames; ++f) {
    clock.Add(40);
    MovieShouldWait(&p.m);
    MovieDecodeFrame(&p.m);
    if (f + 1 < frames) MovieAdvanceFrame(&p.m);
    if (f % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The client is removed before the final feed, so the sound thread can't take chunks or hold the
  // lock while the rest is handed over.
  EXPECT_EQ(kServiceEndedSound,
            ServiceRemoveClients(thread, nullptr, nullptr, &p.m.SoundClient, kServiceEndIdle));
  SyncStore(&p.m.CurrentFrame, frames + 1);  // past the tail: hand over the rest
  MovieFeedSound(&p.m);
  std::vector<u8> stream;
  u8 next = 1;
  for (u32 i = 0; i < frames * 288; ++i) stream.push_back(next++);
  EXPECT_EQ(stream.size(), p.fake[0].Played.size());
  EXPECT_TRUE(stream == p.fake[0].Played);
}

// ---- Sound output selection ----

SoundTrackOpenFunc g_entryResult = nullptr;
int g_entryCalls = 0;
// Its address is what the tests compare; it opens nothing.
s32 OpenA(SoundBackEnd*, u32, u32, u32, u32, Movie*) { return 1; }
SoundTrackOpenFunc EntryA(void*) {
  ++g_entryCalls;
  return g_entryResult;
}
SoundTrackOpenFunc EntryB(void*) { return OpenA; }

// The selection is kept between calls, so the test resets it at both ends. Before a track is
// opened an entry that returns null is refused. Afterwards the chosen entry is accepted even then,
// and a different one is refused.
TEST(SoundOut, SelectionRules) {
  SoundOutResetForTest();
  EXPECT_EQ(0, SoundOutSelect(nullptr, nullptr));
  g_entryResult = nullptr;
  EXPECT_EQ(0, SoundOutSelect(EntryA, nullptr));  // the back end could not start
  EXPECT_EQ(nullptr, SoundSelectedTrackOpen());
  g_entryResult = OpenA;
  EXPECT_EQ(1, SoundOutSelect(EntryA, nullptr));
  EXPECT_EQ(OpenA, SoundSelectedTrackOpen());
  SoundNoteTrackOpened();
  g_entryCalls = 0;
  g_entryResult = nullptr;
  EXPECT_EQ(1, SoundOutSelect(EntryA, nullptr));  // the same entry again: called, result kept
  EXPECT_EQ(1, g_entryCalls);
  EXPECT_EQ(OpenA, SoundSelectedTrackOpen());
  EXPECT_EQ(0, SoundOutSelect(EntryB, nullptr));  // another one after a track was opened
  SoundOutResetForTest();
  EXPECT_EQ(1, SoundOutSelect(EntryB, nullptr));
  SoundOutResetForTest();
}

// ---- The movie's service clients ----

struct BareThread {
  // A service thread without a thread: tests run its passes themselves through ServicePass, which
  // makes the number of fills exact. PassCount starts at 1 so that a client's last pass of 0 means
  // not served yet.
  ServiceThread T{};
  BareThread() {
    T.State = kServiceRunning;
    T.Started = 1;
    T.PassCount = 1;
    T.Mutex = SyncMutexCreate();
  }
  // The clients must be unlinked while the mutex still exists. A client lives inside its Movie, so
  // the Movie has to be declared before the BareThread to outlive it.
  ~BareThread() {
    while (T.Clients) ServiceRemoveClients(nullptr, &T, T.Clients, nullptr, 0);
    SyncMutexClose(T.Mutex);
  }
};

int g_fillCalls = 0;
// Reports progress and raises Filled. With a RingTarget of 100, 10 is a tenth of the ring.
int FillTenPercent(ReaderBackEnd* r) {
  ++g_fillCalls;
  r->Filled += 10;
  return 10;
}
int FillNothing(ReaderBackEnd*) {
  ++g_fillCalls;
  return 0;
}

// Below half full the priority is 0xFFFFFFFF minus the percentage, even if already served in this
// pass. From half on it is 0x80000000 minus the last pass, or 0 if that is the current one. So a
// low ring outranks a fuller one.
TEST(MovieClients, IoPriorityTable) {
  Movie m{};
  m.Reader.RingTarget = 100;
  struct Case {
    s32 filled;
    u32 lastPass;
    u32 readError;
    u32 expected;
  } cases[] = {
      {10, 0, 0, 0xFFFFFFF5u},      // 10 %: emptier rings above everything
      {0, 7, 0, 0xFFFFFFFFu},       // empty
      {49, 7, 0, 0xFFFFFFCEu},      // (49 + 1) * 100 / 101 = 49
      {50, 3, 0, 0x80000000u - 3},  // exactly half: served longest ago first
      {100, 0, 0, 0x80000000u},     // full, never served
      {100, 7, 0, 0},               // already served in this pass
      {10, 0, 1, 0},                // read error: nothing to do
  };
  for (const Case& c : cases) {
    m.Reader.Filled = c.filled;
    m.LastIoPass = c.lastPass;
    m.Reader.ReadError = c.readError;
    EXPECT_EQ(c.expected, MovieIoPriority(&m.IoClient, 7)) << c.filled << " " << c.lastPass;
  }
}

// The priority falls as the last pass rises, so the client waiting longest comes first. 0 takes it
// out of the current pass.
TEST(MovieClients, SoundPriorityOncePerPassOldestFirst) {
  Movie m{};
  m.LastSoundPass = 5;
  EXPECT_EQ(0xFFFFFFFFu - 5, MovieSoundPriority(&m.SoundClient, 6));
  EXPECT_EQ(0u, MovieSoundPriority(&m.SoundClient, 5));
  MovieSoundService(&m.SoundClient, 6);  // no tracks: only the pass is noted
  EXPECT_EQ(6u, m.LastSoundPass);
}

TEST(MovieClients, IoRingBelowHalfIsServedAgainInTheSamePass) {
  Movie m{};
  m.Reader.RingTarget = 100;
  m.Reader.Filled = 10;
  m.Reader.BackgroundFill = FillTenPercent;
  BareThread t;
  ASSERT_EQ(1, ServiceLinkClient(&t.T, &m.IoClient, MovieIoPriority, MovieIoService));
  g_fillCalls = 0;
  ServicePass(&t.T);
  // The ring goes 10, 20, 30, 40, 50. At half it falls under the once-per-pass rule and gets no
  // fifth fill.
  EXPECT_EQ(4, g_fillCalls);  // 10 -> 50 %, then served in this pass
  EXPECT_EQ(50, m.Reader.Filled);
  EXPECT_EQ(t.T.PassCount, m.LastIoPass);
}

// A ring at 10 % keeps its high priority however often it is served, so without this rule a fill
// that brings nothing would keep the pass from ending.
TEST(MovieClients, IoFillWithoutProgressIsNotRetriedInThePass) {
  Movie m{};
  m.Reader.RingTarget = 100;
  m.Reader.Filled = 10;
  m.Reader.BackgroundFill = FillNothing;
  BareThread t;
  ASSERT_EQ(1, ServiceLinkClient(&t.T, &m.IoClient, MovieIoPriority, MovieIoService));
  g_fillCalls = 0;
  ServicePass(&t.T);
  EXPECT_EQ(1, g_fillCalls);
  ServicePass(&t.T);  // the next pass tries again
  EXPECT_EQ(2, g_fillCalls);
  m.Reader.ReadError = 1;
  ServicePass(&t.T);
  EXPECT_EQ(2, g_fillCalls);
}

// ---- Dirty rectangles ----

struct DirtyCase {
  const char* name;
  // The frame size before scaling. The blocks count in these units, while the expected rectangles
  // are in scaled pixels.
  u32 width, height;
  std::vector<std::pair<u32, u32>> blocks;  // (column, row) changed
  u32 flags;
  u32 scaleMode;
  std::vector<DirtyRect> expected;
};

bool operator==(const DirtyRect& a, const DirtyRect& b) {
  return a.X == b.X && a.Y == b.Y && a.Width == b.Width && a.Height == b.Height;
}

TEST(DirtyRects, Cases) {
  // Rectangles are cut at the frame's edge: 100 lines are six rows of 16 plus 4, so row 6 starts
  // at 96 and is 4 high. Distant blocks stay apart unless a flag asks for one rectangle.
  const DirtyCase cases[] = {
      {"top-left block", 640, 480, {{0, 0}}, 0, 0, {{0, 0, 16, 16}}},
      {"top-left doubled", 640, 480, {{0, 0}}, 0, 4, {{0, 0, 32, 32}}},
      {"opposite corners", 640, 480, {{0, 0}, {39, 29}}, 0, 0, {{0, 0, 16, 16}, {624, 464, 16, 16}}},
      {"one rectangle only", 640, 480, {{0, 0}, {39, 29}}, 0x8000000, 0, {{0, 0, 640, 480}}},
      {"last row of a 100-high frame", 160, 100, {{2, 6}}, 0, 0, {{32, 96, 16, 4}}},
      {"partial last column and row", 40, 40, {{2, 2}}, 0, 0, {{32, 32, 8, 8}}},
      {"width doubled", 64, 64, {{1, 1}, {3, 3}}, 0, 3, {{32, 16, 32, 16}, {96, 48, 32, 16}}},
      {"nothing changed", 640, 480, {}, 0, 0, {}},
      {"shown without a blit", 640, 480, {{0, 0}}, 0x4000000, 0, {}},
      {"raster order", 640, 480, {{30, 0}, {0, 20}, {5, 0}}, 0, 0,
       {{80, 0, 16, 16}, {480, 0, 16, 16}, {0, 320, 16, 16}}},
  };
  for (const DirtyCase& c : cases) {
    TestPlayer p(25, 1, 10, c.width, c.height);
    u32 w = c.width, h = c.height;
    // Mode 3 doubles the width alone, modes 1 and 2 the height alone, and modes from 4 on both.
    // The changed map keeps its unscaled layout, so BlocksPerRow stays as it is.
    if (c.scaleMode == 1 || c.scaleMode == 2 || c.scaleMode >= 4) h *= 2;
    if (c.scaleMode >= 3) w *= 2;
    p.m.Width = w;
    p.m.Height = h;
    p.m.LastCopyFlags = c.scaleMode << 28;
    for (auto [col, row] : c.blocks) p.changed[row * p.m.BlocksPerRow + col] = 1;
    int n = MovieCollectDirtyRects(&p.m, c.flags);
    // A wrong count ends the test here, before the loop uses it to index the expected list.
    ASSERT_EQ(int(c.expected.size()), n) << c.name;
    for (int i = 0; i < n; ++i) EXPECT_TRUE(c.expected[i] == p.m.DirtyRects[i]) << c.name << " " << i;
  }
}

TEST(DirtyRects, AtMostEightAndCachedForTheFrame) {
  TestPlayer p(25, 1, 10, 640, 480);
  // The twelve blocks lie three columns and two rows apart, so no two touch, and they must be
  // merged to fit into eight rectangles.
  for (u32 i = 0; i < 12; ++i) p.changed[(i * 2) * p.m.BlocksPerRow + (i * 3)] = 1;
  EXPECT_EQ(8, MovieCollectDirtyRects(&p.m, 0));
  p.changed[0] = 1;  // not seen until the next decode clears the cache
  EXPECT_EQ(8, MovieCollectDirtyRects(&p.m, 0));
  s64 covered = 0;
  for (int i = 0; i < 8; ++i) covered += s64(p.m.DirtyRects[i].Width) * p.m.DirtyRects[i].Height;
  // A single rectangle over the whole frame would also cover the changes, so the merged area is
  // held below a quarter of it.
  EXPECT_LT(covered, 640 * 480 / 4);
}

TEST(DirtyRects, ASkippedCopyHasNothingToBlitUnlessNeverSkipped) {
  TestPlayer p(25, 1, 10, 64, 64);
  p.changed[0] = 1;
  p.m.CopySkipped = 1;
  EXPECT_EQ(0, MovieCollectDirtyRects(&p.m, 0));
  // The same frame now gives one rectangle, so the 0 returned for the skipped copy must not have
  // been cached as its count.
  EXPECT_EQ(1, MovieCollectDirtyRects(&p.m, 0x80000));
}

TEST(DirtyRects, DecodingClearsTheMapUnlessChangesAreKept) {
  FakeClock clock;
  TestPlayer p(25, 1, 10, 64, 64);
  PlaneBuffers planes{};
  p.m.Planes = &planes;
  p.MakePackets(0, 0);
  g_video = VideoScript();
  // The 64 by 64 frame has four blocks per row, so block 5 is column 1, row 1.
  g_video.MarkBlocks = {5};
  p.changed[0] = 1;
  MovieDecodeFrame(&p.m);
  // The map is cleared before the video decoder runs; clearing it afterwards would lose block 5 as
  // well.
  EXPECT_EQ(0, p.changed[0]);
  EXPECT_EQ(1, p.changed[5]);
  EXPECT_EQ(1, MovieCollectDirtyRects(&p.m, 0));
  MovieAdvanceFrame(&p.m);
  p.m.KeepChangedBlocks = 1;
  g_video.MarkBlocks = {6};
  MovieDecodeFrame(&p.m);
  // With KeepChangedBlocks set, block 5 from the frame before stays beside the new block 6, so
  // changes add up over frames.
  EXPECT_EQ(1, p.changed[5]);
  EXPECT_EQ(1, p.changed[6]);
  // The decode dropped the count cached for the previous frame, so the next collection reads the
  // map again.
  EXPECT_EQ(-1, p.m.DirtyRectCount);
}

}  // namespace
