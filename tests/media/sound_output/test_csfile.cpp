// The compressed sound writer over sound in memory: its chunks decoded back through the
// Plimmer audio decoders.
#include "media/sound_output/csfile.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "decoder/allocator.h"
#include "foundations/audio_encoder.h"
#include "media/sound_output/dpcm_coder.h"
#include "plimmer/plim_format.h"
#include "tests/media/sound_output/csfile_sound.h"
#include "tests/support/memory_qorfile.h"

namespace {

// A handle over sound in memory, writing into memory.
class Writer {
 public:
  Writer(std::vector<u8> pcm, u32 rate, u32 bits, u32 channels, const CSFileSettings& settings) {
    sound_.Pcm = std::move(pcm);
    sound_.Rate = rate;
    sound_.Bits = bits;
    sound_.Channels = channels;
    file_ = CSFileOpenSource(settings, sound_.Source());
    if (file_) CSFileSetOutput(file_, out_);
  }
  ~Writer() {
    CSFileClose(file_);
    MemoryQorFileClose(out_);
    MemFree(decoder_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  CSFile* File() { return file_; }
  MemorySound& Sound() { return sound_; }
  u32 Format() { return CSFileTrackFormat(file_); }

  // One chunk, checked for the framing every chunk has.
  WrittenChunk Put(u32 bytes) {
    WrittenChunk c = PutChunk(file_, out_, bytes);
    if (c.Bytes.empty()) {
      EXPECT_EQ(c.Decoded, 0u);
      return c;
    }
    EXPECT_EQ(c.Bytes.size() % 4, 0u);
    EXPECT_EQ(Le32(c.Bytes.data()), c.Bytes.size());
    if (Format() & kPlimTrackCompressed) {
      EXPECT_EQ(Le32(c.Bytes.data() + 4), c.Decoded);
    }
    return c;
  }
  std::vector<u8> Decode(const WrittenChunk& c) { return DecodeChunk(c.Bytes, Format(), &decoder_); }

  // Chunks of `bytes` until one comes short or none is written (at most `most`): the sound
  // they decode to, in order.
  std::vector<u8> Run(u32 bytes, u32 most = 1000000) {
    std::vector<u8> all;
    for (u32 i = 0; i < most; i++) {
      const WrittenChunk c = Put(bytes);
      if (c.Bytes.empty()) break;
      const std::vector<u8> pcm = Decode(c);
      EXPECT_EQ(pcm.size(), c.Decoded);
      all.insert(all.end(), pcm.begin(), pcm.end());
      const u32 frameBytes = sound_.Channels * sound_.Bits / 8;
      if (c.Decoded < bytes - bytes % frameBytes) break;
    }
    return all;
  }

 private:
  MemorySound sound_;
  QORFileHandle* out_ = MemoryQorFileCreate();
  CSFile* file_ = nullptr;
  AudioDecoder* decoder_ = nullptr;
};

CSFileSettings Quality(u32 quality) { return CSFileSettings{quality, 0, 0, 0, 0, 0}; }

s32 SampleAt(const std::vector<u8>& pcm, u32 bits, size_t i) {
  if (bits == 8) return pcm[i];
  return s16(u16(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
}

// The largest distance between the samples of two sounds of one format.
u32 LargestError(const std::vector<u8>& a, const std::vector<u8>& b, u32 bits) {
  u32 worst = 0;
  for (size_t i = 0; i < a.size() * 8 / bits; i++) {
    const s32 d = SampleAt(a, bits, i) - SampleAt(b, bits, i);
    worst = std::max(worst, u32(d < 0 ? -d : d));
  }
  return worst;
}

double SnrDb(const std::vector<u8>& ref, const std::vector<u8>& got) {
  double signal = 0, noise = 0;
  for (size_t i = 0; i < ref.size() / 2; i++) {
    const double r = SampleAt(ref, 16, i), d = r - SampleAt(got, 16, i);
    signal += r * r;
    noise += d * d;
  }
  return 10 * log10(signal / (noise + 1e-9));
}

struct Format {
  u32 Bits, Channels;
};
const Format kFormats[] = {{8, 1}, {8, 2}, {16, 1}, {16, 2}};

std::string Name(const Format& f) {
  return std::to_string(f.Bits) + (f.Channels == 2 ? "bit_stereo" : "bit_mono");
}

// ---- The quality table, as printed.
struct LossRow {
  u32 K;
  u32 Mask8, T8, Mask16, T16;
};
const LossRow kLossTable[] = {
    {0, 0xFF, 0, 0xFFFF, 0},        {1, 0xFE, 1, 0xFFFC, 4},       {2, 0xFE, 2, 0xFFF8, 8},
    {3, 0xFC, 2, 0xFFF0, 16},       {4, 0xFC, 3, 0xFFC0, 64},      {5, 0xF8, 6, 0xFF80, 128},
    {6, 0xF8, 8, 0xFF00, 256},      {7, 0xF0, 12, 0xFE00, 512},    {8, 0xF0, 16, 0xFC00, 1024},
    {9, 0xE0, 24, 0xF800, 2048},
};
const u32 kThreshold10_8 = 32, kThreshold10_16 = 3072;

TEST(CSFileQuality, TheLossTableAsPrinted) {
  for (const LossRow& r : kLossTable) {
    for (u32 u = 0; u < 10; u++) {
      const u32 next8 = r.K < 9 ? kLossTable[r.K + 1].T8 : kThreshold10_8;
      const u32 next16 = r.K < 9 ? kLossTable[r.K + 1].T16 : kThreshold10_16;
      const CSFileQuality q8 = CSFileQualityOf(r.K * 10 + u, 8);
      const CSFileQuality q16 = CSFileQualityOf(r.K * 10 + u, 16);
      EXPECT_EQ(q8.Mask, r.Mask8) << r.K;
      EXPECT_EQ(q16.Mask, r.Mask16) << r.K;
      EXPECT_EQ(q8.Threshold, r.T8 + (next8 - r.T8) * u / 10) << r.K << u;
      EXPECT_EQ(q16.Threshold, r.T16 + (next16 - r.T16) * u / 10) << r.K << u;
    }
  }
}

struct CodingCase {
  const char* Name;
  u32 Quality, Rate, Bits, Channels, Uncompressed;
  u32 Format;  // PlimTrackFormat
  u32 Level, Mask, Threshold;
};
const u32 kDpcm = kPlimTrackCompressed;
const u32 kCosine = kPlimTrackCompressed | kPlimTrackCosine;
const u32 kFourier = kPlimTrackCompressed | kPlimTrackFourier;
const u32 k16S = kPlimTrack16Bit | kPlimTrackStereo;
const CodingCase kCodingCases[] = {
    {"q0_lossless_8bit", 0, 11025, 8, 1, 0, kDpcm | 11025, 0, 0xFF, 0},
    {"q35_8bit", 35, 11025, 8, 1, 0, kDpcm | 11025, 35, 0xFC, 2},
    {"q104_16bit_22050_stereo", 104, 22050, 16, 2, 0, kCosine | k16S | 22050, 4, 0xFFFF, 0},
    {"q104_8bit_is_dpcm", 104, 22050, 8, 2, 0, kDpcm | kPlimTrackStereo | 22050, 4, 0xFF, 0},
    {"q104_16bit_below_16000_is_dpcm", 104, 15999, 16, 1, 0, kDpcm | kPlimTrack16Bit | 15999, 4, 0xFFFF, 1},
    {"q104_16bit_at_16000", 104, 16000, 16, 1, 0, kCosine | kPlimTrack16Bit | 16000, 4, 0xFFFF, 1},
    {"q250_fourier", 250, 44100, 16, 2, 0, kFourier | k16S | 44100, 50, 0xFF80, 128},
    {"raw_input_stays_raw", 104, 22050, 16, 2, 1, kPlimTrackPresent | k16S | 22050, 4, 0xFFFF, 1},
};

class CSFileCodings : public ::testing::TestWithParam<CodingCase> {};

TEST_P(CSFileCodings, TrackFormatAndLoss) {
  const CodingCase& c = GetParam();
  CSFileSettings s = Quality(c.Quality);
  s.Uncompressed = c.Uncompressed;
  Writer w(RandomPcm(4000, c.Bits, c.Channels, 1), c.Rate, c.Bits, c.Channels, s);
  ASSERT_NE(w.File(), nullptr);
  EXPECT_EQ(w.Format(), c.Format);
  EXPECT_EQ(w.File()->Level, c.Level);
  EXPECT_EQ(w.File()->Uncompressed, c.Uncompressed);
  EXPECT_EQ(w.File()->Encoder != nullptr, (c.Format & kPlimTrackTransform) != 0);
  if (!(c.Format & kPlimTrackTransform)) {
    EXPECT_EQ(w.File()->DpcmMask, c.Mask);
    EXPECT_EQ(w.File()->DpcmThreshold, c.Threshold);
  }
  EXPECT_EQ(w.File()->SilenceWord, c.Bits == 8 ? 0x80808080u : 0u);
  // Every coding decodes back to the sound's length.
  EXPECT_EQ(w.Run(4000).size(), 4000u * c.Channels * c.Bits / 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, CSFileCodings, ::testing::ValuesIn(kCodingCases),
                         [](const ::testing::TestParamInfo<CodingCase>& i) { return std::string(i.param.Name); });

// ---- DPCM round trips.
class CSFileDpcm : public ::testing::TestWithParam<Format> {};

TEST_P(CSFileDpcm, QualityZeroIsBitExact) {
  const Format f = GetParam();
  const u32 frameBytes = f.Channels * f.Bits / 8;
  for (u32 seed = 1; seed <= 3; seed++) {
    const std::vector<u8> pcm = RandomPcm(5001, f.Bits, f.Channels, seed);
    Writer w(pcm, 11025, f.Bits, f.Channels, Quality(0));
    // Requests that are not whole frames are cut to whole frames.
    EXPECT_EQ(w.Run(777 * frameBytes + frameBytes - 1), pcm) << seed;
  }
  const std::vector<u8> sine = SinePcm(6000, 22050, f.Bits, f.Channels, 440, 0.9);
  Writer w(sine, 22050, f.Bits, f.Channels, Quality(0));
  EXPECT_EQ(w.Run(1470 * frameBytes), sine);
}

TEST_P(CSFileDpcm, LossyLevelsKeepEverySampleWithinTheThreshold) {
  const Format f = GetParam();
  const u32 frameBytes = f.Channels * f.Bits / 8;
  for (u32 level : {1u, 15u, 35u, 57u, 80u, 99u}) {
    const std::vector<u8> inputs[] = {RandomPcm(4000, f.Bits, f.Channels, level),
                                      SinePcm(4000, 11025, f.Bits, f.Channels, 300, 0.7)};
    for (const std::vector<u8>& pcm : inputs) {
      Writer w(pcm, 11025, f.Bits, f.Channels, Quality(level));
      const std::vector<u8> back = w.Run(1000 * frameBytes);
      ASSERT_EQ(back.size(), pcm.size()) << level;
      EXPECT_LE(LargestError(pcm, back, f.Bits), w.File()->DpcmThreshold) << level;
    }
  }
}

TEST_P(CSFileDpcm, LossShrinksTheChunks) {
  const Format f = GetParam();
  const std::vector<u8> sine = SinePcm(8000, 11025, f.Bits, f.Channels, 200, 0.8);
  u64 previous = ~u64(0);
  for (u32 level : {0u, 40u, 99u}) {
    Writer w(sine, 11025, f.Bits, f.Channels, Quality(level));
    w.Run(2000 * f.Channels * f.Bits / 8);
    EXPECT_LT(w.File()->TotalChunkBytes, previous) << level;
    previous = w.File()->TotalChunkBytes;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CSFileDpcm, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& i) { return Name(i.param); });

// A chunk of one sample frame: the head, an absent tree per tree, the first frame.
TEST(CSFileDpcm, ChunkOfOneFrame) {
  {
    Writer w({0x5A}, 11025, 8, 1, Quality(0));
    const WrittenChunk c = w.Put(1);
    // Bits from the first: 1 present, 0 mono, 0 8-bit, 0 no tree, then 0x5A.
    EXPECT_EQ(c.Bytes, (std::vector<u8>{12, 0, 0, 0, 1, 0, 0, 0, 0xA1, 0x05, 0, 0}));
  }
  {
    Writer w({0x11, 0x22, 0x33, 0x44}, 22050, 16, 2, Quality(0));
    const WrittenChunk c = w.Put(4);
    // 1, 1, 1, four absent trees (0000), then right high 0x44, right low 0x33, left high 0x22,
    // left low 0x11: 39 bits.
    const u64 bits = 0x7u | (u64(0x44) << 7) | (u64(0x33) << 15) | (u64(0x22) << 23) | (u64(0x11) << 31);
    std::vector<u8> expected{16, 0, 0, 0, 4, 0, 0, 0};
    for (u32 i = 0; i < 5; i++) expected.push_back(u8(bits >> (8 * i)));
    expected.resize(16, 0);
    EXPECT_EQ(c.Bytes, expected);
    EXPECT_EQ(w.Decode(c), (std::vector<u8>{0x11, 0x22, 0x33, 0x44}));
  }
}

// A tree that cannot be written: the chunk is silence of its length, and the next chunk,
// with a new encoder, is exact again.
TEST(CSFileDpcm, FailedTreeGivesASilentChunkAndTheNextIsExact) {
  for (const Format& f : kFormats) {
    const u32 frameBytes = f.Channels * f.Bits / 8;
    const std::vector<u8> pcm = RandomPcm(2000, f.Bits, f.Channels, 9);
    Writer w(pcm, 11025, f.Bits, f.Channels, Quality(0));
    HuffEncoder* marked = w.File()->Trees[DpcmTreeCount(f.Channels == 2, f.Bits == 16) - 1];
    marked->TooDeep = 1;  // as after a code of more than 30 bits
    const WrittenChunk silent = w.Put(1000 * frameBytes);
    EXPECT_EQ(silent.Decoded, 1000 * frameBytes);
    EXPECT_EQ(w.Decode(silent), std::vector<u8>(1000 * frameBytes, f.Bits == 8 ? 0x80 : 0)) << Name(f);
    const WrittenChunk next = w.Put(1000 * frameBytes);
    EXPECT_EQ(w.Decode(next), std::vector<u8>(pcm.begin() + 1000 * frameBytes, pcm.end())) << Name(f);
  }
}

int RefuseLargeBlocks(u32 bytes) { return bytes >= 65536 * 3 * 4 ? 1 : 0; }

TEST(CSFileDpcm, TreesWithoutMemoryGiveASilentChunk) {
  const std::vector<u8> pcm = RandomPcm(2000, 16, 2, 4);
  Writer w(pcm, 11025, 16, 2, Quality(0));
  MemSetRefuse(RefuseLargeBlocks);
  const WrittenChunk silent = w.Put(4000);
  MemSetRefuse(nullptr);
  EXPECT_EQ(w.Decode(silent), std::vector<u8>(4000, 0));
  EXPECT_EQ(w.Decode(w.Put(4000)), std::vector<u8>(pcm.begin() + 4000, pcm.end()));
}

// No chunk holds more frames than keep every code within 30 bits.
TEST(CSFileDpcm, FramesPerChunkAreCapped) {
  const u32 frames = kDpcmMaxFrames + 100;
  const std::vector<u8> pcm = RandomPcm(frames, 8, 1, 3);
  Writer w(pcm, 44100, 8, 1, Quality(0));
  const WrittenChunk first = w.Put(0xFFFFFFFFu);
  EXPECT_EQ(first.Decoded, kDpcmMaxFrames);
  std::vector<u8> back = w.Decode(first);
  const WrittenChunk rest = w.Put(0xFFFFFFFFu);
  EXPECT_EQ(rest.Decoded, 100u);
  const std::vector<u8> tail = w.Decode(rest);
  back.insert(back.end(), tail.begin(), tail.end());
  EXPECT_TRUE(back == pcm);
}

// ---- Raw chunks: the PCM as it stands, padded to 4.
TEST(CSFileRaw, ChunksHoldThePcm) {
  CSFileSettings s = Quality(0);
  s.Uncompressed = 1;
  Writer w({1, 2, 3, 4, 5, 6, 7}, 8000, 8, 1, s);
  EXPECT_EQ(w.Put(5).Bytes, (std::vector<u8>{12, 0, 0, 0, 1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_EQ(w.Put(5).Bytes, (std::vector<u8>{8, 0, 0, 0, 6, 7, 0, 0}));
  EXPECT_TRUE(w.Put(5).Bytes.empty());
  EXPECT_EQ(w.File()->TotalDecodedBytes, 7u);
  EXPECT_EQ(w.File()->TotalChunkBytes, 20u);
}

// ---- Transform chunks.
struct TransformCase {
  const char* Name;
  u32 Quality, Rate, Channels;
  double MinSnr;
};
// Bounds a little below what the coding reaches on a 997 Hz sine: a block lost, doubled or out
// of step with the decoder brings the SNR far below them.
const TransformCase kTransformCases[] = {
    {"cosine_22050_stereo_q100", 100, 22050, 2, 15},
    {"cosine_22050_stereo_q104", 104, 22050, 2, 8},
    {"fourier_44100_stereo_q204", 204, 44100, 2, 11},
    {"cosine_16000_mono_q104", 104, 16000, 1, 5},
};

class CSFileTransform : public ::testing::TestWithParam<TransformCase> {};

TEST_P(CSFileTransform, DecodesWithinTheSnrAndKeepsTheLength) {
  const TransformCase& c = GetParam();
  const u32 frameBytes = 2 * c.Channels;
  const std::vector<u8> pcm = SinePcm(c.Rate * 2 + 333, c.Rate, 16, c.Channels, 997, 0.5);
  Writer w(pcm, c.Rate, 16, c.Channels, Quality(c.Quality));
  ASSERT_NE(w.File()->Encoder, nullptr);
  // One chunk per frame of a 15 frames a second movie.
  const std::vector<u8> back = w.Run(c.Rate / 15 * frameBytes);
  // Every byte of the sound comes back, none more: the end the encoder held is not lost.
  ASSERT_EQ(back.size(), pcm.size());
  EXPECT_EQ(w.File()->TotalDecodedBytes, pcm.size());
  EXPECT_GT(SnrDb(pcm, back), c.MinSnr);
  EXPECT_LT(w.File()->TotalChunkBytes, pcm.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, CSFileTransform, ::testing::ValuesIn(kTransformCases),
                         [](const ::testing::TestParamInfo<TransformCase>& i) { return std::string(i.param.Name); });

// The encoder's input runs ahead of what its blocks account for. Here the last fill ends a
// chunk while the encoder still holds sound of it: that sound comes in one more chunk.
TEST(CSFileTransform, TheEndHeldInTheEncoderIsWritten) {
  const u32 block = 4096, step = block - block / 16;  // 22050 Hz stereo: 1024-sample transforms
  const u32 bytes = block + 5 * step + (step - 140);
  const std::vector<u8> pcm = SinePcm(bytes / 4, 22050, 16, 2, 440, 0.5);
  Writer w(pcm, 22050, 16, 2, Quality(104));
  const AudioEncoder* e = static_cast<const AudioEncoder*>(w.File()->Encoder);
  ASSERT_EQ(e->BlockBytes, block);
  ASSERT_EQ(e->BlockBytes - e->OverlapBytes, step);
  EXPECT_EQ(w.Run(step).size(), pcm.size());
}

// With "repeat all" and nothing to repeat, no block accounts for any sound: no chunk, and the
// call returns.
TEST(CSFileTransform, NothingToRepeatWritesNothing) {
  for (u32 quality : {104u, 0u}) {
    CSFileSettings s = Quality(quality);
    s.RepeatAll = 1;
    s.RepeatInput = 1;
    Writer w({}, 22050, 16, 2, s);
    EXPECT_TRUE(w.Put(5880).Bytes.empty()) << quality;
  }
}

// ---- Lead-in, pass length and repeats.
// The lead-in and the length in bytes (rate x bytes per sample frame x ms / 1000) round up to
// whole sample frames.
TEST(CSFileTiming, LeadInAndLengthRoundUpToWholeFrames) {
  struct Case {
    u32 Bits, Channels;
    u32 LengthMs;
    u32 SilentBytes, PassBytes;
  } cases[] = {
      {8, 1, 1000, 5512, 11025},    // a lead-in of 5512.5 bytes: 5512, whole frames already
      {16, 1, 1000, 11026, 22050},  // a lead-in of 11025 bytes: 5513 frames
      {16, 2, 1000, 22052, 44100},  // 22050 bytes: 5513 frames
      {16, 1, 999, 11026, 22028},   // a length of 22027.95 bytes: 22027, then 11014 frames
      {16, 2, 1010, 22052, 44544},  // 44541 bytes: 11136 frames
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Bits << "-bit, " << c.Channels << " channels, " << c.LengthMs << " ms");
    const u32 frameBytes = c.Channels * c.Bits / 8;
    const std::vector<u8> pcm = RandomPcm(1000, c.Bits, c.Channels, 7);
    CSFileSettings s = Quality(0);
    s.LeadInMs = 500;
    s.LengthMs = c.LengthMs;
    Writer w(pcm, 11025, c.Bits, c.Channels, s);
    EXPECT_EQ(w.File()->LeadIn, c.SilentBytes);
    EXPECT_EQ(w.File()->PassLength, c.PassBytes);
    const std::vector<u8> back = w.Run(4096 * frameBytes);
    ASSERT_EQ(back.size(), c.PassBytes);
    std::vector<u8> expected(c.SilentBytes, c.Bits == 8 ? 0x80 : 0);
    expected.insert(expected.end(), pcm.begin(), pcm.end());
    expected.resize(back.size(), c.Bits == 8 ? 0x80 : 0);
    EXPECT_TRUE(back == expected);
  }
}

// The output of a small input (frames of 8-bit mono at 1000 Hz, so 1 ms is one byte) for
// lead-ins, lengths and repeats, against the sound put together by hand.
struct PassCase {
  const char* Name;
  u32 LeadInMs, LengthMs, RepeatInput, RepeatAll;
  u32 Request, Chunks;  // chunks asked for (they may end earlier)
  const char* Expected;  // '.' silence, letters the input "abcde"
};
const PassCase kPassCases[] = {
    {"input_only", 0, 0, 0, 0, 3, 10, "abcde"},
    {"shorter_than_the_length", 0, 8, 0, 0, 3, 10, "abcde..."},
    {"lead_in_counts_within_the_length", 2, 8, 0, 0, 3, 10, "..abcde."},
    {"lead_in_cuts_the_input_of_length_0", 2, 0, 0, 0, 3, 10, "..abc"},
    {"repeat_input", 0, 12, 1, 0, 5, 10, "abcdeabcdeab"},
    {"repeat_input_after_a_lead_in", 1, 9, 1, 0, 4, 10, ".abcdeabc"},
    {"repeat_all", 1, 7, 0, 1, 4, 5, ".abcde..abcde..abcde"},
    {"repeat_all_and_input", 1, 8, 1, 1, 6, 3, ".abcdeab.abcdeab.a"},
    {"repeat_all_with_requests_longer_than_a_pass", 0, 3, 0, 1, 7, 2, "abcabcabcabcab"},
};

class CSFilePasses : public ::testing::TestWithParam<PassCase> {};

TEST_P(CSFilePasses, SoundAsPutTogether) {
  const PassCase& c = GetParam();
  CSFileSettings s = Quality(0);
  s.LeadInMs = c.LeadInMs;
  s.LengthMs = c.LengthMs;
  s.RepeatInput = c.RepeatInput;
  s.RepeatAll = c.RepeatAll;
  Writer w({'a', 'b', 'c', 'd', 'e'}, 1000, 8, 1, s);
  const std::vector<u8> back = w.Run(c.Request, c.Chunks);
  std::string got;
  for (u8 b : back) got += b == 0x80 ? '.' : char(b);
  EXPECT_EQ(got, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CSFilePasses, ::testing::ValuesIn(kPassCases),
                         [](const ::testing::TestParamInfo<PassCase>& i) { return std::string(i.param.Name); });

TEST(CSFileTiming, AnEmptyInputThatRepeatsLeavesSilence) {
  CSFileSettings s = Quality(0);
  s.LengthMs = 6;
  s.RepeatInput = 1;
  Writer w({}, 1000, 8, 1, s);
  EXPECT_EQ(w.Run(4), std::vector<u8>(6, 0x80));
}

// ---- Open and close.
TEST(CSFileOpen, RefusesFormatsItCannotWriteAndClosesTheSource) {
  const Format bad[] = {{24, 1}, {8, 3}, {16, 0}};
  for (const Format& f : bad) {
    MemorySound m;
    m.Bits = f.Bits;
    m.Channels = f.Channels;
    EXPECT_EQ(CSFileOpenSource(Quality(0), m.Source()), nullptr);
    EXPECT_TRUE(m.Closed);
  }
  MemorySound m;
  m.Rate = 0;
  EXPECT_EQ(CSFileOpenSource(Quality(0), m.Source()), nullptr);
  EXPECT_TRUE(m.Closed);
}

TEST(CSFileOpen, CloseClosesTheSource) {
  MemorySound m;
  m.Pcm = {1, 2, 3};
  CSFile* f = CSFileOpenSource(Quality(104), m.Source());
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(m.Closed);
  CSFileClose(f);
  EXPECT_TRUE(m.Closed);
}

// The pass of a source whose stored form differs from the output: its length converted.
TEST(CSFileOpen, PassOfTheInputIsItsLengthConverted) {
  MemorySound m;
  m.Pcm.assign(3000, 0x80);
  SoundSource s = m.Source();
  s.SourceRate = 44100;
  s.SourceFrameBytes = 4;
  s.SourceBytes = 44100 * 4 + 4 * 3;  // 1 s and 3 frames of 16-bit stereo
  CSFile* f = CSFileOpenSource(Quality(0), s);  // read as 11025 Hz 8-bit mono
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->PassLength, 11025u);  // 11025 + 0.75 frames, rounded down
  CSFileClose(f);
}

}  // namespace
