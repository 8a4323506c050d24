// The seek's sound lead-in, which only a build that plays sound reaches: here the Vexa reading
// calls run over the player's core with a recording sound back end. The frames of the second
// before the target that come before its key frame are decoded for their sound only.
#include <gtest/gtest.h>

#include <stdio.h>

#include <utility>
#include <vector>

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/movie.h"
#include "decoder/playback.h"
#include "decoder/vexa_format.h"
#include "media/vexa_reading/movie_reading.h"
#include "tests/support/audio_block_writer.h"
#include "tests/support/fake_sound.h"
#include "tests/support/vexa_writer.h"

namespace {

const u32 kRate = 22050;

// 20 frames at 10 a second, key frames 1 and 15, one cosine-coded 16-bit track with id 0. The
// video is large enough that the file is read through the ring rather than preloaded.
std::vector<u8> LeadInFile() {
  AudioDecoder* d = AudioDecOpen(kRate, 1, 1);
  const std::vector<u8> block = CosineTestBlock(d->TransformLength, d->BandCount, 3);
  const u32 decoded = d->BlockBytes - d->OverlapBytes;
  MemFree(d);
  TestMovie spec;
  spec.RateNum = 10;
  spec.Tracks.push_back(TestTrack{decoded, kRate | kTrackDct | kTrack16Bit, 0});
  for (u32 f = 1; f <= 20; ++f) {
    TestFrame frame;
    frame.Key = f == 1 || f == 15;
    TestAudioPacket a;
    a.Present = true;
    a.DecodedBytes = decoded;
    a.Blocks = block;
    frame.Audio.push_back(a);
    frame.Video = ComposeVideoPacket('i', {}, std::vector<u8>(4096, 0), std::vector<u8>(64, 0),
                                     std::vector<u8>(64, 0));
    spec.Frames.push_back(frame);
  }
  return BuildVexaFile(spec);
}

// Every frame packet the reader loads, with VideoOn at that moment.
Movie* g_spied = nullptr;
ReaderReadFrameFunc g_readFrame = nullptr;
std::vector<std::pair<u32, u32>> g_loads;

u32 SpyReadFrame(ReaderBackEnd* r, u32 frameIndex, u32 offset, void* dest, u32 bytes) {
  g_loads.push_back({frameIndex + 1, g_spied->VideoOn});
  return g_readFrame(r, frameIndex, offset, dest, bytes);
}

// The seeks start at frame 3, frames 1 and 2 decoded; the seek loads FirstLoad .. Target.
struct LeadInCase {
  u32 Target, Flags;
  u32 FirstLoad;
  u32 Decodes;
  u32 FirstWithVideo;  // loads from this frame on see VideoOn 1 (past the target: none do)
};

TEST(MovieSeekFrameLeadIn, DecodesTheSecondBeforeTheKeyFrameForItsSoundOnly) {
  const LeadInCase cases[] = {
      {20, 0, 10, 10, 16},                 // 10 to 14 for their sound, video again from 15
      {15, 0, 5, 10, 21},                  // onto the key frame: sound only on the way
      {20, kSeekNoSoundLeadIn, 15, 5, 0},  // no lead-in: from the key frame, with video
      {12, 0, 4, 9, 0},                    // key frame 1 is further back than a second: on from 3
  };
  const std::string path = TestTempPath("movie_reading_lead_in.vxa");
  ASSERT_TRUE(WriteTestFile(path, LeadInFile()));
  for (const LeadInCase& c : cases) {
    FakeSound fake;
    fake.ChunkDeviceBytes = 512;
    SoundOutResetForTest();
    ASSERT_EQ(1, SoundOutSelect(FakeSoundEntry, &fake));
    Movie* m = MovieOpen(path.c_str(), 0);
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(1u, m->PlayingTrackCount);
    ASSERT_EQ(nullptr, m->PreloadImage);
    ASSERT_EQ(1u, m->SoundOn);
    for (u32 f = 1; f < 3; ++f) {
      MovieDecodeFrame(m);
      MovieAdvanceFrame(m);
    }
    g_spied = m;
    g_readFrame = m->Reader.ReadFrame;
    m->Reader.ReadFrame = SpyReadFrame;
    g_loads.clear();
    const size_t switches = fake.Switches.size();
    const u32 played = m->FramesPlayed;

    MovieSeekFrame(m, c.Target, c.Flags);

    m->Reader.ReadFrame = g_readFrame;
    EXPECT_EQ(c.Target, m->CurrentFrame) << c.Target;
    EXPECT_EQ(c.Decodes, m->FramesPlayed - played) << c.Target;
    ASSERT_EQ(c.Target - c.FirstLoad + 1, g_loads.size()) << c.Target;
    for (size_t i = 0; i < g_loads.size(); ++i) {
      EXPECT_EQ(c.FirstLoad + i, g_loads[i].first) << c.Target;
      EXPECT_EQ(g_loads[i].first >= c.FirstWithVideo ? 1u : 0u, g_loads[i].second)
          << "target " << c.Target << ", load of frame " << g_loads[i].first;
    }
    EXPECT_EQ(1u, m->VideoOn) << c.Target;
    EXPECT_EQ(1u, m->SoundOn) << c.Target;
    EXPECT_EQ(0u, m->Reader.Busy) << c.Target;
    // The sound went off for the decode and on again.
    EXPECT_EQ((std::vector<s32>{0, 1}), std::vector<s32>(fake.Switches.begin() + switches, fake.Switches.end()))
        << c.Target;
    MovieClose(m);
  }
  SoundOutResetForTest();
  remove(path.c_str());
}

}  // namespace
