// Vexa reading in the tool library, on small files from the test writer: the key frame search,
// which frames a seek loads and decodes, sound extraction against the audio decoder, and the
// 32-bit whole-frame copy of the tool library's core.
#include <gtest/gtest.h>

#include <stdio.h>

#include <set>
#include <string>
#include <vector>

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/movie.h"
#include "decoder/playback.h"
#include "decoder/vexa_format.h"
#include "media/vexa_reading/movie_reading.h"
#include "tests/support/audio_block_writer.h"
#include "tests/support/vexa_writer.h"

namespace {

// Video the decoder accepts without any picture content of interest.
std::vector<u8> BlankVideo() {
  return ComposeVideoPacket('i', {}, std::vector<u8>(1024, 0), std::vector<u8>(64, 0),
                            std::vector<u8>(64, 0));
}

TestMovie MovieWithKeys(u32 frames, const std::set<u32>& keys) {
  TestMovie spec;
  for (u32 f = 1; f <= frames; ++f) {
    TestFrame frame;
    frame.Key = keys.count(f) != 0;
    frame.Video = BlankVideo();
    spec.Frames.push_back(frame);
  }
  return spec;
}

struct OpenedMovie {
  Movie* M = nullptr;
  std::string Path = TestTempPath("movie_reading.vxa");
  explicit OpenedMovie(const std::vector<u8>& file, u32 flags = 0) {
    if (WriteTestFile(Path, file)) M = MovieOpenForReading(Path.c_str(), flags);
  }
  ~OpenedMovie() {
    MovieClose(M);
    remove(Path.c_str());
  }
};

// ---- Key frames

struct KeyCase {
  u32 Frames;
  std::set<u32> Keys;
  u32 N, Flags, Expected;
};

TEST(MovieNearestKeyFrame, AnswersEachModeAndBound) {
  const std::set<u32> all = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const KeyCase cases[] = {
      {10, all, 5, kKeyFrameEarlier, 5},
      {10, all, 5, kKeyFrameEarlier | kKeyFrameNotSelf, 4},
      {10, all, 1, kKeyFrameEarlier | kKeyFrameNotSelf, 1},
      {10, all, 10, kKeyFrameLater | kKeyFrameNotSelf, 0},
      {10, all, 10, kKeyFrameLater, 10},
      {20, {1, 7, 13}, 10, kKeyFrameNearest, 7},   // equal distance: the earlier
      {20, {1, 6, 13}, 10, kKeyFrameNearest, 13},  // 4 back, 3 on
      {20, {1, 6, 13}, 10, kKeyFrameLater, 13},
      {20, {1, 6, 13}, 13, kKeyFrameLater | kKeyFrameNotSelf, 0},
      {20, {1, 6, 13}, 13, kKeyFrameEarlier | kKeyFrameNotSelf, 6},
      {20, {}, 9, kKeyFrameEarlier, 1},  // frame 1 starts every decode, marked or not
      {20, {}, 1, kKeyFrameEarlier, 1},
      {20, {}, 9, kKeyFrameNearest, 0},
      {20, {20}, 1, kKeyFrameNearest, 20},
      {20, {1}, 20, kKeyFrameNearest | kKeyFrameNotSelf, 1},
      {20, {1, 6, 13}, 6, 3, 6},                     // N itself, before the mode is looked at
      {20, {1, 6, 13}, 7, 3, 0},                     // unknown mode
      {20, {1, 6, 13}, 0, kKeyFrameEarlier, 0},      // outside 1..FrameCount
      {20, {1, 6, 13}, 21, kKeyFrameEarlier, 0},
      {20, {1, 6, 13}, 21, kKeyFrameNearest, 0},
      {20, {1, 6, 13}, 0xFFFFFFFF, kKeyFrameNearest, 0},
  };
  for (const KeyCase& c : cases) {
    OpenedMovie movie(BuildVexaFile(MovieWithKeys(c.Frames, c.Keys)));
    ASSERT_NE(nullptr, movie.M);
    EXPECT_EQ(c.Expected, MovieNearestKeyFrame(movie.M, c.N, c.Flags))
        << "N " << c.N << " flags " << c.Flags << " of " << c.Frames << " frames";
  }
  EXPECT_EQ(0u, MovieNearestKeyFrame(nullptr, 1, kKeyFrameEarlier));
}

// ---- Seeking

// Plays frames 1 .. from - 1 as a reader does (decode, advance), and decodes frame `from` too
// when asked.
void PlayTo(Movie* m, u32 from, bool decodeIt) {
  while (m->CurrentFrame < from) {
    MovieDecodeFrame(m);
    MovieAdvanceFrame(m);
  }
  if (decodeIt) MovieDecodeFrame(m);
}

struct SeekCase {
  u32 From;
  bool FromDecoded;
  u32 To, Flags;
  u32 Decodes;   // frames decoded by the seek
  u32 Current;   // the current frame after it
  u32 LastDecoded;
};

TEST(MovieSeekFrame, DecodesFromTheKeyFrameOrTheCurrentFrame) {
  // Frames 1 and 15 are the only key frames, as in the worked examples of the seek.
  const SeekCase cases[] = {
      {10, false, 20, 0, 5, 20, 19},   // frame 15 loaded, 15 to 19 decoded
      {17, false, 20, 0, 3, 20, 19},   // goes on from 17
      {17, true, 20, 0, 2, 20, 19},    // 17 is decoded already
      {20, false, 12, 0, 11, 12, 11},  // back: frame 1 loaded, 1 to 11 decoded
      {18, true, 1, kSeekAsKeyFrame, 0, 1, 18},  // only loads frame 1
      {18, true, 7, kSeekAsKeyFrame, 0, 7, 18},  // frame 7 taken as a key frame
      {12, false, 12, 0, 0, 12, 11},   // the current frame: nothing
      {5, false, 15, 0, 0, 15, 4},     // to the key frame itself: loaded only
      {5, true, 0, 0, 0, 1, 5},        // 0 counts as 1: frame 1 is loaded
      {5, false, 99, 0, 5, 20, 19},    // past the end counts as the last frame
  };
  for (const SeekCase& c : cases) {
    OpenedMovie movie(BuildVexaFile(MovieWithKeys(20, {1, 15})));
    ASSERT_NE(nullptr, movie.M);
    Movie* m = movie.M;
    PlayTo(m, c.From, c.FromDecoded);
    const u32 played = m->FramesPlayed;
    MovieSeekFrame(m, c.To, c.Flags);
    EXPECT_EQ(c.Decodes, m->FramesPlayed - played) << "from " << c.From << " to " << c.To;
    EXPECT_EQ(c.Current, m->CurrentFrame) << "from " << c.From << " to " << c.To;
    EXPECT_EQ(c.LastDecoded, m->DecodedFrame) << "from " << c.From << " to " << c.To;
    EXPECT_EQ(0u, m->Reader.Busy) << "from " << c.From << " to " << c.To;
    EXPECT_EQ(1u, m->VideoOn);
  }
}

TEST(MovieSeekFrame, RestartsTheClockAndKeepsTheChangedBlocksOfTheWay) {
  OpenedMovie movie(BuildVexaFile(MovieWithKeys(20, {1, 15})));
  ASSERT_NE(nullptr, movie.M);
  Movie* m = movie.M;
  PlayTo(m, 3, true);
  m->ClockStart = 1234;
  m->PausedElapsed = 56;
  MovieSeekFrame(m, 9, 0);
  EXPECT_EQ(0u, m->ClockStart);
  EXPECT_EQ(0u, m->PausedElapsed);
  EXPECT_EQ(1u, m->KeepChangedBlocks);
  MovieSeekFrame(nullptr, 3, 0);  // ignored
}

TEST(MovieSeekFrame, ClearsBusyOnTheWaysOutThatDoNothing) {
  OpenedMovie movie(BuildVexaFile(MovieWithKeys(20, {1, 15})));
  ASSERT_NE(nullptr, movie.M);
  Movie* m = movie.M;
  const u32 flagsCases[] = {0, kSeekAsKeyFrame, kSeekAsKeyFrame | kSeekNoSoundLeadIn};
  for (u32 flags : flagsCases) {
    m->Reader.Busy = 1;
    MovieSeekFrame(m, m->CurrentFrame, flags);  // the current frame
    EXPECT_EQ(0u, m->Reader.Busy) << flags;
    m->Reader.Busy = 1;
    MovieSeekFrame(m, m->CurrentFrame % 20 + 1, flags);
    EXPECT_EQ(0u, m->Reader.Busy) << flags;
  }
}

// ---- Sound extraction

const u32 kRate = 22050;
const u32 kBlocksPerFrame = 2;

// Two cosine-coded mono tracks (16-bit, then 8-bit) with kBlocksPerFrame blocks a frame, and
// frames given without sound for the second track.
struct SoundMovie {
  TestMovie Spec;
  std::vector<std::vector<u8>> Blocks[2];  // per track, kBlocksPerFrame per frame
  u32 DecodedBytes = 0;

  SoundMovie(u32 frames, const std::set<u32>& silentInSecond) {
    AudioDecoder* d = AudioDecOpen(kRate, 1, 1);
    DecodedBytes = kBlocksPerFrame * (d->BlockBytes - d->OverlapBytes);
    Spec.Tracks.push_back(TestTrack{DecodedBytes + 2, kRate | kTrackDct | kTrack16Bit, 0});
    Spec.Tracks.push_back(TestTrack{DecodedBytes + 2, kRate | kTrackDct, 5});
    for (u32 k = 0; k < frames; ++k) {
      TestFrame f;
      f.Video = BlankVideo();
      for (u32 t = 0; t < 2; ++t) {
        TestAudioPacket a;
        if (t == 1 && silentInSecond.count(k + 1)) {
          f.Audio.push_back(a);
          continue;
        }
        a.Present = true;
        a.DecodedBytes = DecodedBytes;
        for (u32 b = 0; b < kBlocksPerFrame; ++b) {
          Blocks[t].push_back(CosineTestBlock(d->TransformLength, d->BandCount, (k * kBlocksPerFrame + b) * 2 + t));
          a.Blocks.insert(a.Blocks.end(), Blocks[t].back().begin(), Blocks[t].back().end());
        }
        f.Audio.push_back(a);
      }
      Spec.Frames.push_back(f);
    }
    MemFree(d);
  }

  // 16-bit PCM of the track's blocks decoded one after another with one decoder.
  std::vector<u8> Expected(u32 track) const {
    AudioDecoder* d = AudioDecOpen(kRate, 1, 1);
    std::vector<u8> out;
    const std::vector<std::vector<u8>>& blocks = Blocks[track];
    for (size_t i = 0; i < blocks.size(); i += kBlocksPerFrame) {
      u32 left = DecodedBytes;
      for (u32 b = 0; b < kBlocksPerFrame; ++b) {
        const std::vector<u8>& block = blocks[i + b];
        const u8 *pcm = nullptr, *next = nullptr;
        u32 bytes = 0;
        AudioDecDecode(d, &pcm, &bytes, block.data(), block.data() + block.size(), &next);
        const u32 n = bytes < left ? bytes : left;
        out.insert(out.end(), pcm, pcm + n);
        left -= n;
      }
    }
    MemFree(d);
    return out;
  }
};

// Extracts every frame in order, advancing after each; frames without sound add nothing.
std::vector<u8> ExtractAll(Movie* m, MovieAudioExtract* x, std::vector<u32>* sizes) {
  std::vector<u8> out;
  for (u32 f = 1; f <= m->FrameCount; ++f) {
    std::vector<u8> buffer(x->MaxFrameBytes, 0xEE);
    const u32 n = MovieAudioExtractFrame(x, buffer.data());
    EXPECT_LE(n, x->MaxFrameBytes);
    EXPECT_EQ(std::vector<u8>(buffer.size() - n, 0xEE), std::vector<u8>(buffer.begin() + n, buffer.end()))
        << "written past the frame's sound, frame " << f;
    out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    if (sizes) sizes->push_back(n);
    EXPECT_EQ(f, m->CurrentFrame);  // the extraction does not advance
    MovieAdvanceFrame(m);
  }
  return out;
}

TEST(MovieAudioExtract, GivesTheDecodersSoundAt16And8Bits) {
  SoundMovie movie(6, {3});
  OpenedMovie opened(BuildVexaFile(movie.Spec));
  ASSERT_NE(nullptr, opened.M);
  Movie* m = opened.M;
  EXPECT_EQ(0u, m->PlayingTrackCount);

  MovieAudioExtract* x16 = MovieAudioExtractOpen(m, 0);
  ASSERT_NE(nullptr, x16);
  EXPECT_EQ(kRate, x16->SampleRate);
  EXPECT_EQ(16u, x16->Bits);
  EXPECT_EQ(1u, x16->Channels);
  EXPECT_EQ((movie.DecodedBytes + 2 + 3) & ~3u, x16->MaxFrameBytes);
  EXPECT_EQ(movie.Expected(0), ExtractAll(m, x16, nullptr));
  MovieAudioExtractClose(x16);

  // The second track is 8-bit: half the bytes, each the high byte of a sample plus 128; the
  // frame without its packet gives nothing.
  MovieAudioExtract* x8 = MovieAudioExtractOpen(m, 1);
  ASSERT_NE(nullptr, x8);
  EXPECT_EQ(8u, x8->Bits);
  EXPECT_EQ(((movie.DecodedBytes + 2 + 3) & ~3u) / 2, x8->MaxFrameBytes);
  ASSERT_EQ(1u, m->CurrentFrame);
  std::vector<u32> sizes;
  const std::vector<u8> got = ExtractAll(m, x8, &sizes);
  const std::vector<u32> expectedSizes = {movie.DecodedBytes / 2, movie.DecodedBytes / 2, 0,
                                          movie.DecodedBytes / 2, movie.DecodedBytes / 2,
                                          movie.DecodedBytes / 2};
  EXPECT_EQ(expectedSizes, sizes);
  const std::vector<u8> pcm = movie.Expected(1);
  ASSERT_EQ(pcm.size() / 2, got.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(u8(pcm[2 * i + 1] + 128), got[i]) << i;
  MovieAudioExtractClose(x8);
}

TEST(MovieAudioExtract, RefusesWhatCannotBeDecoded) {
  SoundMovie movie(2, {});
  movie.Spec.Tracks.push_back(TestTrack{64, kRate | kTrack16Bit, 9});  // neither transform bit
  for (TestFrame& f : movie.Spec.Frames) f.Audio.push_back(TestAudioPacket{});
  OpenedMovie opened(BuildVexaFile(movie.Spec));
  ASSERT_NE(nullptr, opened.M);
  EXPECT_EQ(nullptr, MovieAudioExtractOpen(opened.M, 2));
  EXPECT_EQ(nullptr, MovieAudioExtractOpen(opened.M, 3));  // the track count
  EXPECT_EQ(nullptr, MovieAudioExtractOpen(nullptr, 0));
  EXPECT_EQ(0u, MovieAudioExtractFrame(nullptr, nullptr));
  MovieAudioExtractClose(nullptr);
  // A movie without tracks has nothing to extract.
  OpenedMovie silent(BuildVexaFile(MovieWithKeys(3, {1})));
  ASSERT_NE(nullptr, silent.M);
  EXPECT_EQ(nullptr, MovieAudioExtractOpen(silent.M, 0));
}

// Damaged packets: the walk stays inside the frame's packet.
struct DamageCase {
  const char* What;
  u32 Offset;  // bytes after the frame packet's start
  u32 Value;
};

TEST(MovieAudioExtract, StaysInsideTheFramePacket) {
  SoundMovie movie(2, {});
  const std::vector<u8> clean = BuildVexaFile(movie.Spec);
  const u32 frame1 = TestIndexOffset(clean, 2, 0);
  const u32 track0Size = ReadLe32(&clean[frame1]);
  const DamageCase cases[] = {
      {"first packet runs past the frame", 0, 0x7FFFFFF0},
      {"second packet runs past the frame", 4 + track0Size, 0x7FFFFFF0},
      {"packet too small for its DecodedBytes", 4 + track0Size, 2},
  };
  for (const DamageCase& c : cases) {
    std::vector<u8> file = clean;
    WriteLe32(&file[frame1 + c.Offset], c.Value);
    OpenedMovie opened(file);
    ASSERT_NE(nullptr, opened.M) << c.What;
    MovieAudioExtract* x = MovieAudioExtractOpen(opened.M, 1);
    ASSERT_NE(nullptr, x) << c.What;
    std::vector<u8> buffer(x->MaxFrameBytes);
    EXPECT_EQ(0u, MovieAudioExtractFrame(x, buffer.data())) << c.What;
    MovieAudioExtractClose(x);
  }

  // DecodedBytes beyond what the blocks hold: the walk ends with the blocks.
  std::vector<u8> file = clean;
  WriteLe32(&file[frame1 + 4], movie.DecodedBytes + 2);  // the room is DecodedBytes + 2, rounded up
  OpenedMovie opened(file);
  ASSERT_NE(nullptr, opened.M);
  MovieAudioExtract* x = MovieAudioExtractOpen(opened.M, 0);
  ASSERT_NE(nullptr, x);
  std::vector<u8> buffer(x->MaxFrameBytes);
  EXPECT_EQ(movie.DecodedBytes, MovieAudioExtractFrame(x, buffer.data()));
  MovieAudioExtractClose(x);
}

// A packet that decodes to more than its track's MaxDecodedBytes fills the room the caller was
// told of and no more (the buffers are exactly that size, so the sanitizers see an overrun).
TEST(MovieAudioExtract, NeverWritesPastTheRoomItAnnounces) {
  SoundMovie movie(1, {});
  movie.Spec.Tracks[0].MaxDecodedBytes = 98;   // room 100
  movie.Spec.Tracks[1].MaxDecodedBytes = 102;  // room 104 at 16 bits, 52 bytes at 8
  OpenedMovie opened(BuildVexaFile(movie.Spec));
  ASSERT_NE(nullptr, opened.M);
  MovieAudioExtract* x16 = MovieAudioExtractOpen(opened.M, 0);
  MovieAudioExtract* x8 = MovieAudioExtractOpen(opened.M, 1);
  ASSERT_NE(nullptr, x16);
  ASSERT_NE(nullptr, x8);
  ASSERT_EQ(100u, x16->MaxFrameBytes);
  ASSERT_EQ(52u, x8->MaxFrameBytes);
  std::vector<u8> b16(100), b8(52);
  EXPECT_EQ(100u, MovieAudioExtractFrame(x16, b16.data()));
  EXPECT_EQ(52u, MovieAudioExtractFrame(x8, b8.data()));
  const std::vector<u8> pcm = movie.Expected(0);
  EXPECT_EQ(std::vector<u8>(pcm.begin(), pcm.begin() + 100), b16);
  MovieAudioExtractClose(x16);
  MovieAudioExtractClose(x8);
}

// ---- The whole-frame copy of the tool library

std::vector<u8> CopyWhole(Movie* m, u32 flags, u32* result) {
  std::vector<u8> out(size_t(m->Width) * 4 * m->Height, 0xAB);
  *result = MovieCopyWholeFrame(m, out.data(), s32(m->Width * 4), m->Height, 0, 0, flags);
  return out;
}

TEST(MovieCopyWholeFrame, WritesOnly32BitPixelsOfEveryLine) {
  TestMovie spec = MovieWithKeys(2, {1, 2});
  spec.Width = 24;
  spec.Height = 10;
  OpenedMovie opened(BuildVexaFile(spec));
  ASSERT_NE(nullptr, opened.M);
  Movie* m = opened.M;
  MovieDecodeFrame(m);
  u32 result = 9;
  const std::vector<u8> untouched(size_t(m->Width) * 4 * m->Height, 0xAB);
  const u32 others[] = {1, 2, 4, 6, 13, 15, 0};
  for (u32 format : others) {
    EXPECT_EQ(untouched, CopyWhole(m, format, &result)) << format;
    EXPECT_EQ(0u, result);
  }
  const std::vector<u8> rgb = CopyWhole(m, 3, &result);
  EXPECT_EQ(0u, result);
  for (size_t i = 3; i < rgb.size(); i += 4) ASSERT_EQ(0, rgb[i]) << i;
  EXPECT_EQ(rgb, CopyWhole(m, 5, &result));  // no alpha plane: as format 3
  EXPECT_EQ(0u, MovieCopyWholeFrame(nullptr, nullptr, 0, 0, 0, 0, 3));
}

TEST(MovieCopyWholeFrame, FillsEveryLineOfAnInterlacedFile) {
  struct Mode {
    u32 File, Twin;  // the interlaced mode and the mode whose lines it fills like
  };
  const Mode modes[] = {{2, 1}, {5, 4}, {6, 0}};
  TestMovie spec = MovieWithKeys(1, {1});
  spec.Width = 24;
  spec.Height = 10;
  for (const Mode& mode : modes) {
    spec.VideoFlags = mode.File << kVideoScaleShift;
    OpenedMovie interlaced(BuildVexaFile(spec));
    OpenedMovie twin(BuildVexaFile(spec), mode.Twin ? mode.Twin << kOpenScaleShift : kOpenScaleMask);
    ASSERT_NE(nullptr, interlaced.M);
    ASSERT_NE(nullptr, twin.M);
    MovieDecodeFrame(interlaced.M);
    MovieDecodeFrame(twin.M);
    ASSERT_EQ(twin.M->Width, interlaced.M->Width);
    ASSERT_EQ(twin.M->Height, interlaced.M->Height);
    u32 result = 0;
    const std::vector<u8> got = CopyWhole(interlaced.M, 3, &result);
    for (size_t i = 3; i < got.size(); i += 4) ASSERT_EQ(0, got[i]) << "mode " << mode.File << " at " << i;
    EXPECT_EQ(CopyWhole(twin.M, 3, &result), got) << "mode " << mode.File;
  }
}

}  // namespace
