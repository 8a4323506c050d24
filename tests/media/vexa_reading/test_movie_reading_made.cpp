// Vexa reading on a file the compressor made: inter-coded frames between key frames every 10
// frames, a 16-bit stereo cosine-coded track and an 8-bit mono Fourier-coded one. A seek and a
// decode give the same bytes as decoding every frame in order; the extracted sound is what the
// audio decoder makes of each frame's packet.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/movie.h"
#include "decoder/playback.h"
#include "decoder/vexa_format.h"
#include "media/vexa_reading/movie_reading.h"
#include "presentation/copy_driver.h"
#include "tests/support/vexa_writer.h"
#include "vexamake.h"

namespace {

const u32 kWidth = 64, kHeight = 48, kFrames = 45, kKeyInterval = 10;
const u32 kCopyFormat = 5;  // blue, green, red, alpha

const u32 kRateNum = 15;

// As long as the movie, then nothing.
struct Tone {
  u32 Rate, Channels;
  double Hz;
  u32 Next = 0;
};

u32 QORAPI ToneCallback(void*, void* userData, void* buffer, u32 bytes) {
  Tone* t = static_cast<Tone*>(userData);
  s16* out = static_cast<s16*>(buffer);
  const u32 total = u32(u64(t->Rate) * kFrames / kRateNum);
  u32 frames = bytes / (2 * t->Channels);
  if (frames > total - t->Next) frames = total - t->Next;
  for (u32 i = 0; i < frames; ++i, ++t->Next) {
    const s16 v = s16(lround(9000.0 * sin(6.283185307179586 * t->Hz * t->Next / t->Rate)));
    for (u32 c = 0; c < t->Channels; ++c) out[i * t->Channels + c] = v;
  }
  return frames * 2 * t->Channels;
}

// A ball moving over a gradient: most blocks change a little, some a lot, every frame.
void DrawFrame(std::vector<u8>& px, u32 frame) {
  const double bx = 8 + frame * 1.1, by = 10 + 20 * sin(frame * 0.3);
  for (u32 y = 0; y < kHeight; ++y)
    for (u32 x = 0; x < kWidth; ++x) {
      u8* p = &px[(size_t(y) * kWidth + x) * 4];
      const bool ball = (x - bx) * (x - bx) + (y - by) * (y - by) < 64;
      p[0] = ball ? 40 : u8(x * 4);
      p[1] = ball ? 200 : u8((y * 5 + frame * 3) & 255);
      p[2] = ball ? 250 : u8(128 + (x ^ y));
      p[3] = 255;
    }
}

// The compressed file, made once for every test.
const std::string& MadeMovie() {
  static std::string path;
  if (!path.empty()) return path;
  const std::string name = TestTempPath("movie_reading_made.vxa");
  Tone stereo{22050, 2, 440.0}, mono{11025, 1, 660.0};
  VexaMakeAudioTrack tracks[2] = {};
  tracks[0] = {0, stereo.Rate, 16, 2, 10, &stereo, ToneCallback};
  tracks[1] = {7, mono.Rate, 8, 1, 110, &mono, ToneCallback};
  VexaMakeSetMaxCPUs(1);  // a small movie: threads would only wait for one another
  VexaMakeHandle h = VexaMake(name.c_str(), s32(kWidth * 4), kWidth, kHeight, kFrames, kKeyInterval,
                              0, kRateNum, 1, 2, tracks, 4, nullptr);
  if (!h) return path;
  std::vector<u8> px(size_t(kWidth) * kHeight * 4);
  for (u32 f = 0; f < kFrames; ++f) {
    DrawFrame(px, f);
    VexaMakePutVideo(h, 600, 1200, f == 0, px.data());
  }
  if (VexaMakeClose(h, 0) != 0) path = name;
  return path;
}

struct Reader {
  Movie* M = nullptr;
  Reader() {
    if (!MadeMovie().empty()) M = MovieOpenForReading(MadeMovie().c_str(), kOpenAlpha);
  }
  ~Reader() { MovieClose(M); }
};

std::vector<u8> Picture(Movie* m, u32 extraFlags) {
  std::vector<u8> out(size_t(m->Width) * 4 * m->Height, 0xAB);
  MovieCopyWholeFrame(m, out.data(), s32(m->Width * 4), m->Height, 0, 0, kCopyFormat | extraFlags);
  return out;
}

std::vector<std::vector<u8>> SequentialPictures() {
  Reader r;
  std::vector<std::vector<u8>> pictures(1);  // frame numbers from 1
  if (!r.M) return pictures;
  for (u32 f = 1; f <= r.M->FrameCount; ++f) {
    MovieDecodeFrame(r.M);
    pictures.push_back(Picture(r.M, 0));
    MovieAdvanceFrame(r.M);
  }
  return pictures;
}

TEST(MovieReadingMade, TheFileHasKeyAndInterFrames) {
  Reader r;
  ASSERT_NE(nullptr, r.M) << MovieLastError();
  ASSERT_EQ(kFrames, r.M->FrameCount);
  EXPECT_EQ(0u, r.M->PlayingTrackCount);
  u32 keys = 0;
  for (u32 f = 1; f <= kFrames; ++f) keys += r.M->FrameIndex[f - 1] & kIndexKeyFrame;
  EXPECT_GE(keys, 3u);
  EXPECT_LT(keys, kFrames / 2);
  EXPECT_EQ(1u, MovieNearestKeyFrame(r.M, 1, kKeyFrameEarlier));
}

// Each seek starts where the one before left off (after its decode), so the table walks
// forward within a run of inter frames, forward past key frames, back, onto key frames, to the
// ends and to the frame already current.
TEST(MovieReadingMade, SeekThenDecodeGivesTheSequentialPicture) {
  const std::vector<std::vector<u8>> expected = SequentialPictures();
  ASSERT_EQ(kFrames + 1, expected.size());
  Reader r;
  ASSERT_NE(nullptr, r.M);
  Movie* m = r.M;
  struct Step {
    u32 Frame, Flags;
  };
  const Step steps[] = {{30, 0}, {33, 0}, {12, 0}, {12, 0}, {45, 0}, {1, 0},  {2, 0},
                        {44, 0}, {0, 0},  {99, 0}, {9, 0},  {23, 0}, {22, 0}, {40, 0}};
  for (const Step& s : steps) {
    MovieSeekFrame(m, s.Frame, s.Flags);
    const u32 frame = s.Frame == 0 ? 1 : s.Frame > kFrames ? kFrames : s.Frame;
    ASSERT_EQ(frame, m->CurrentFrame);
    EXPECT_EQ(0u, m->Reader.Busy);
    MovieDecodeFrame(m);
    EXPECT_TRUE(expected[frame] == Picture(m, kCopyAll)) << "frame " << frame;
  }
  // A key frame positioned on directly, as the graphics input rewinds.
  for (u32 f = 1; f <= kFrames; ++f) {
    if (!(m->FrameIndex[f - 1] & kIndexKeyFrame)) continue;
    MovieSeekFrame(m, f, kSeekAsKeyFrame);
    MovieDecodeFrame(m);
    EXPECT_TRUE(expected[f] == Picture(m, kCopyAll)) << "key frame " << f;
  }
  // Reading on from a seek goes on as in order.
  MovieSeekFrame(m, 17, 0);
  for (u32 f = 17; f <= kFrames; ++f) {
    MovieDecodeFrame(m);
    EXPECT_TRUE(expected[f] == Picture(m, 0)) << "frame " << f << " after a seek to 17";
    MovieAdvanceFrame(m);
  }
}

// The sound of each frame's packet for a track, decoded straight from the file's bytes.
std::vector<u8> DecodedFromFile(u32 track, u32* bits) {
  std::vector<u8> file;
  FILE* f = fopen(MadeMovie().c_str(), "rb");
  if (!f) return {};
  for (int c; (c = fgetc(f)) != EOF;) file.push_back(u8(c));
  fclose(f);
  VexaFileHeader h;
  VexaParseHeader(file.data(), &h);
  const u8* tables = file.data() + kVexaHeaderBytes;
  const u32 format = ReadLe32(tables + 4 * (h.AudioTrackCount + track));
  *bits = (format & kTrack16Bit) ? 16 : 8;
  AudioDecoder* d = AudioDecOpen(format & kTrackRateMask, (format & kTrackStereo) ? 2 : 1,
                                 (format & kTrackDct) && !(format & kTrackFft) ? 1 : 0);
  std::vector<u8> pcm;
  for (u32 frame = 0; frame < h.FrameCount; ++frame) {
    const u8* p = file.data() + TestIndexOffset(file, h.AudioTrackCount, frame);
    for (u32 t = 0; t < track; ++t) p += 4 + ReadLe32(p);
    const u32 size = ReadLe32(p);
    if (size == 0) continue;
    const u8* end = p + 4 + size;
    u32 left = ReadLe32(p + 4);
    for (const u8* in = p + 8; left > 0;) {
      const u8* out = nullptr;
      const u8* next = in;
      u32 bytes = 0;
      AudioDecDecode(d, &out, &bytes, in, end, &next);
      if (bytes == 0) break;
      const u32 n = bytes < left ? bytes : left;
      pcm.insert(pcm.end(), out, out + n);
      left -= n;
      in = next;
    }
  }
  MemFree(d);
  if (*bits == 16) return pcm;
  std::vector<u8> eight(pcm.size() / 2);
  for (size_t i = 0; i < eight.size(); ++i) eight[i] = u8(pcm[2 * i + 1] + 128);
  return eight;
}

// Both tracks read in one pass over the movie, each through its own extraction, then again
// after the rewind that the sound input makes.
TEST(MovieReadingMade, ExtractedSoundIsTheAudioDecodersOutput) {
  u32 bits[2] = {};
  const std::vector<u8> expected[2] = {DecodedFromFile(0, &bits[0]), DecodedFromFile(1, &bits[1])};
  ASSERT_EQ(16u, bits[0]);
  ASSERT_EQ(8u, bits[1]);
  ASSERT_FALSE(expected[0].empty());
  ASSERT_FALSE(expected[1].empty());
  Reader r;
  ASSERT_NE(nullptr, r.M);
  Movie* m = r.M;
  m->VideoOn = 0;
  for (int pass = 0; pass < 2; ++pass) {
    MovieAudioExtract* x[2] = {MovieAudioExtractOpen(m, 0), MovieAudioExtractOpen(m, 1)};
    ASSERT_NE(nullptr, x[0]);
    ASSERT_NE(nullptr, x[1]);
    EXPECT_EQ(22050u, x[0]->SampleRate);
    EXPECT_EQ(2u, x[0]->Channels);
    EXPECT_EQ(11025u, x[1]->SampleRate);
    EXPECT_EQ(8u, x[1]->Bits);
    std::vector<u8> got[2];
    for (u32 f = 1; f <= m->FrameCount; ++f) {
      for (u32 t = 0; t < 2; ++t) {
        std::vector<u8> buffer(x[t]->MaxFrameBytes);
        const u32 n = MovieAudioExtractFrame(x[t], buffer.data());
        got[t].insert(got[t].end(), buffer.begin(), buffer.begin() + n);
      }
      MovieAdvanceFrame(m);
    }
    for (u32 t = 0; t < 2; ++t) {
      EXPECT_TRUE(expected[t] == got[t]) << "track " << t << " pass " << pass << ": "
                                         << got[t].size() << " bytes of " << expected[t].size();
      MovieAudioExtractClose(x[t]);
    }
    MovieSeekFrame(m, 0, kSeekAsKeyFrame);
    ASSERT_EQ(1u, m->CurrentFrame);
  }
}

}  // namespace
