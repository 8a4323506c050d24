#include "decoder/audio_decoder.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "decoder/allocator.h"
#include "decoder/audio_tables.h"
#include "tests/support/audio_block_writer.h"

namespace {

const double kPi = 3.14159265358979323846;

struct Decoder {
  AudioDecoder* d;
  Decoder(u32 rate, u32 channels, u32 cosine) : d(AudioDecOpen(rate, channels, cosine)) {}
  ~Decoder() { MemFree(d); }
};

// A packet in a heap block of exactly its size, so that a read past its end is caught.
struct Packet {
  u8* data;
  size_t size;
  explicit Packet(const std::vector<u8>& bytes) : size(bytes.size()) {
    data = static_cast<u8*>(malloc(size ? size : 1));
    if (size) memcpy(data, bytes.data(), size);
  }
  ~Packet() { free(data); }
  const u8* end() const { return data + size; }
};

std::vector<s16> Samples(const u8* pcm, u32 bytes) {
  std::vector<s16> s(bytes / 2);
  memcpy(s.data(), pcm, bytes);
  return s;
}

// A block where every transform carries only coefficients 0 and 1.
std::vector<u8> FlatBlock(const AudioDecoder* d, const std::vector<std::pair<double, double>>& c) {
  AudioBitWriter w;
  if (d->Flags & kAudioDecCosine) w.Put(3, 2);  // ignored lead bits, set on purpose
  for (u32 t = 0; t < d->Transforms; t++) {
    PutAudioTransform(w, c[t].first, c[t].second, std::vector<u32>(d->BandCount, 0),
                      std::vector<s32>(d->TransformLength - 2, 0));
  }
  w.Align();
  return w.bytes;
}

struct GeometryCase {
  u32 rate, channels, cosine;
  u32 length, blockBytes, overlapBytes, transforms, nyquist, bands, firstEdge, secondEdge;
};

class AudioGeometryTable : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(AudioGeometryTable, OpenDerivesTheBlockGeometry) {
  const GeometryCase& c = GetParam();
  Decoder dec(c.rate, c.channels, c.cosine);
  ASSERT_NE(dec.d, nullptr);
  const AudioDecoder* d = dec.d;
  EXPECT_EQ(d->TransformLength, c.length);
  EXPECT_EQ(d->BlockBytes, c.blockBytes);
  EXPECT_EQ(d->OverlapBytes, c.overlapBytes);
  EXPECT_EQ(d->Transforms, c.transforms);
  EXPECT_EQ(d->BandCount, c.bands);
  EXPECT_EQ(d->BandEdges[0], c.firstEdge);
  EXPECT_EQ(d->BandEdges[1], c.secondEdge);
  EXPECT_EQ(d->BandEdges[d->BandCount], c.length / 2);
  for (u32 k = 0; k < d->BandCount; k++) EXPECT_LE(d->BandEdges[k], d->BandEdges[k + 1]);
  EXPECT_FLOAT_EQ(d->Scale, float(2.0 / sqrt(double(c.length))));
  EXPECT_EQ(d->FirstBlock, 1u);
  EXPECT_EQ(d->Flags, c.cosine ? 1u : 0u);

  AudioGeometry g;
  AudioGeometryCompute(c.rate, c.channels, c.cosine, &g);
  EXPECT_EQ(g.Nyquist, c.nyquist);
  EXPECT_EQ(g.BandEdges[0], 0u);  // the encoder's reading; the decoder raises it to 1
  EXPECT_EQ(g.BandEdges[1], c.secondEdge);

  std::vector<u8> block = FlatBlock(d, std::vector<std::pair<double, double>>(2, {0.0, 0.0}));
  Packet p(block);
  const u8* pcm;
  const u8* next;
  u32 bytes;
  EXPECT_EQ(AudioDecDecode(dec.d, &pcm, &bytes, p.data, p.end(), &next), c.blockBytes - c.overlapBytes);
  EXPECT_EQ(bytes, c.blockBytes - c.overlapBytes);
  EXPECT_EQ(next, p.end());
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, AudioGeometryTable,
    ::testing::Values(
        // 44100 Hz stereo Fourier: one 4096-point transform, 7680 bytes (1920 frames) per block.
        GeometryCase{44100, 2, 0, 4096, 8192, 512, 1, 44100, 25, 1, 100 * 2048 / 44100},
        // 22050 Hz mono cosine: edges up to 9500 Hz, the first raised to 1.
        GeometryCase{22050, 1, 1, 1024, 2048, 128, 1, 11025, 23, 1, 100 * 512 / 11025},
        GeometryCase{11025, 1, 1, 512, 1024, 64, 1, 5513, 20, 1, 100 * 256 / 5513},
        GeometryCase{11025, 1, 0, 512, 1024, 64, 1, 5513, 20, 1, 100 * 256 / 5513},
        GeometryCase{22050, 2, 1, 1024, 4096, 256, 2, 11025, 23, 1, 100 * 512 / 11025},
        GeometryCase{48000, 1, 0, 2048, 4096, 256, 1, 24000, 25, 1, 100 * 1024 / 24000}));

TEST(AudioDecoder, RejectsChannelCountsOtherThanOneOrTwo) {
  EXPECT_EQ(AudioDecOpen(22050, 0, 1), nullptr);
  EXPECT_EQ(AudioDecOpen(22050, 3, 0), nullptr);
}

TEST(AudioTables, PackedFloats) {
  struct Case {
    u32 word;
    float value;
  } cases[] = {
      {23u | (8388607u << 5), 8388607.0f},
      {23u | (8388607u << 5) | kPackedSignBit, -8388607.0f},
      {0u | (1u << 5), 0x1p-23f},
      {12u | (4096u << 5), 0x1p1f},  // 4096 x 2^-11
      {24u | (8388607u << 5), 0.0f},
      {25u | (1u << 5), 0.0f},
      {31u | (8388607u << 5) | kPackedSignBit, 0.0f},
  };
  for (const Case& c : cases) EXPECT_EQ(PackedFloatValue(c.word), c.value) << std::hex << c.word;
  const double values[] = {0, 0.25, -1, 1.5, 1000.5, -64000, 2097151.75};
  for (double v : values) EXPECT_NEAR(PackedFloatValue(PackPackedFloat(v)), v, fabs(v) * 1.2e-7) << v;
}

TEST(AudioTables, QuantiserStepsArePowersOfTen) {
  EXPECT_EQ(kAudioQuantiser[0], 1.0f);
  EXPECT_FLOAT_EQ(kAudioQuantiser[1], 1.1651987f);
  EXPECT_FLOAT_EQ(kAudioQuantiser[2], 1.3576881f);
  for (u32 i = 0; i < kAudioQuantiserCount; i++) {
    double want = pow(10.0, 0.0664 * i);
    EXPECT_NEAR(kAudioQuantiser[i], want, want * 6e-8) << i;
    EXPECT_NEAR(kAudioQuantiserInverse[i], 1 / want, 6e-8 / want) << i;
  }
}

TEST(AudioDecoder, SilenceDecodesToZerosAndUsesTheWholeBlock) {
  for (u32 cosine = 0; cosine < 2; cosine++) {
    Decoder dec(22050, 2, cosine);
    std::vector<u8> block = FlatBlock(dec.d, {{0, 0}, {0, 0}});
    // Silence is all zero-width groups, each run as long as the table allows.
    std::vector<u8> twice = block;
    twice.insert(twice.end(), block.begin(), block.end());
    Packet p(twice);
    const u8* pcm;
    const u8* next;
    u32 bytes;
    const u8* at = p.data;
    for (int b = 0; b < 2; b++) {
      ASSERT_EQ(AudioDecDecode(dec.d, &pcm, &bytes, at, p.end(), &next), dec.d->BlockBytes - dec.d->OverlapBytes);
      for (s16 s : Samples(pcm, bytes)) ASSERT_EQ(s, 0);
      EXPECT_EQ(next, at + block.size());
      at = next;
    }
    EXPECT_EQ(AudioDecDecode(dec.d, &pcm, &bytes, at, p.end(), &next), 0u);
    EXPECT_EQ(next, at);
  }
}

TEST(AudioDecoder, SingleGroupsOfWidthZeroTakeFiveBits) {
  // 11025 Hz mono Fourier: 510 coefficients after the first two = 64 groups of 8 (the last 6).
  Decoder dec(11025, 1, 0);
  AudioBitWriter w;
  w.Put(0, 29);
  w.Put(0, 29);
  for (u32 k = 0; k < dec.d->BandCount; k++) w.Put(0, 8);
  for (int g = 0; g < 64; g++) w.Put(0, 5);
  u32 bits = 58 + 8 * dec.d->BandCount + 64 * 5;
  w.Align();
  ASSERT_EQ(w.bytes.size(), (bits + 31) / 32 * 4);
  Packet p(w.bytes);
  EXPECT_EQ(AudioDecBlock(dec.d, p.data, p.end()), p.size);
}

TEST(AudioDecoder, DcOnlyBlocksGiveConstantSamples) {
  const u8* pcm;
  const u8* next;
  u32 bytes;
  {
    // Cosine mono: DCT-III of (X, 0, ...) is X everywhere; Scale = 2/32.
    Decoder dec(22050, 1, 1);
    Packet p(FlatBlock(dec.d, {{16000, 0}}));
    ASSERT_EQ(AudioDecDecode(dec.d, &pcm, &bytes, p.data, p.end(), &next), 1920u);
    for (s16 s : Samples(pcm, bytes)) ASSERT_EQ(s, 1000);
  }
  {
    // Cosine stereo: one transform per channel, interleaved.
    Decoder dec(22050, 2, 1);
    Packet p(FlatBlock(dec.d, {{16000, 0}, {-8000, 0}}));
    ASSERT_EQ(AudioDecDecode(dec.d, &pcm, &bytes, p.data, p.end(), &next), 3840u);
    std::vector<s16> s = Samples(pcm, bytes);
    for (size_t i = 0; i < s.size(); i += 2) {
      ASSERT_EQ(s[i], 1000) << i;
      ASSERT_EQ(s[i + 1], -500) << i;
    }
  }
  {
    // Fourier stereo: DC plus the Nyquist term, which alternates between the interleaved
    // channels: (R0 +/- R[n/2]) / 2 x 2/64.
    Decoder dec(44100, 2, 0);
    Packet p(FlatBlock(dec.d, {{64000, 32000}}));
    ASSERT_EQ(AudioDecDecode(dec.d, &pcm, &bytes, p.data, p.end(), &next), 7680u);
    std::vector<s16> s = Samples(pcm, bytes);
    for (size_t i = 0; i < s.size(); i += 2) {
      ASSERT_EQ(s[i], 1500) << i;
      ASSERT_EQ(s[i + 1], 500) << i;
    }
  }
  {
    // Beyond 16 bits the samples clamp.
    Decoder dec(22050, 1, 1);
    Packet p(FlatBlock(dec.d, {{-16 * 40000.0, 0}}));
    AudioDecDecode(dec.d, &pcm, &bytes, p.data, p.end(), &next);
    for (s16 s : Samples(pcm, bytes)) ASSERT_EQ(s, -32768);
  }
}

// Quantised coefficients on both sides of band edges, each with its band's step, against a
// double-precision reconstruction from the definitions.
TEST(AudioDecoder, CoefficientsTakeTheirBandsQuantiser) {
  for (u32 cosine = 0; cosine < 2; cosine++) {
    Decoder dec(22050, 1, cosine);
    const AudioDecoder* d = dec.d;
    const u32 n = d->TransformLength;
    std::vector<u32> index(d->BandCount);
    for (u32 k = 0; k < d->BandCount; k++) index[k] = 2 + k;
    std::vector<s32> levels(n - 2, 0);
    std::vector<double> coef(n, 0.0);
    coef[0] = 3000;
    coef[1] = -1200;
    struct Put {
      u32 j;
      s32 level;
    } puts[] = {{2, 5}, {3, -7}, {2 * d->BandEdges[5] - 1, 300}, {2 * d->BandEdges[5], -2},
                {2 * d->BandEdges[12], 31}, {n - 1, 1}};
    for (const Put& p : puts) levels[p.j - 2] = p.level;
    for (u32 j = 2; j < n; j++) {
      u32 k = 0;
      while (!(2 * d->BandEdges[k] <= j && j < 2 * d->BandEdges[k + 1])) k++;
      coef[j] = levels[j - 2] * double(kAudioQuantiser[index[k]]);
    }
    AudioBitWriter w;
    if (cosine) w.Put(0, 2);
    PutAudioTransform(w, coef[0], coef[1], index, levels);
    w.Align();
    Packet p(w.bytes);
    const u8* pcm;
    const u8* next;
    u32 bytes;
    AudioDecDecode(dec.d, &pcm, &bytes, p.data, p.end(), &next);
    EXPECT_EQ(next, p.end());
    std::vector<s16> got = Samples(pcm, bytes);
    double scale = 2.0 / sqrt(double(n));
    for (u32 i = 0; i < got.size(); i++) {
      double x = 0;
      if (cosine) {
        for (u32 j = 0; j < n; j++) x += coef[j] * cos(kPi * double((j * (2 * i + 1)) % (4 * n)) / (2.0 * n));
      } else {
        x = (coef[0] + coef[1] * ((i & 1) ? -1 : 1)) / 2;
        for (u32 k = 1; k < n / 2; k++) {
          double t = 2 * kPi * double((i * k) % n) / n;
          x += coef[2 * k] * cos(t) + coef[2 * k + 1] * sin(t);
        }
      }
      double want = fmin(fmax(x * scale, -32768.0), 32767.0);
      ASSERT_NEAR(got[i], want, 0.51 + 1e-6 * fabs(want)) << "cosine " << cosine << " i " << i;
    }
  }
}

TEST(AudioDecoder, CrossFadeIsExactAndRoundsDown) {
  Decoder dec(22050, 1, 1);  // c = 64 samples of overlap
  std::vector<u8> a = FlatBlock(dec.d, {{16000, 0}}), b = FlatBlock(dec.d, {{-16000, 0}});
  std::vector<u8> both = a;
  both.insert(both.end(), b.begin(), b.end());
  Packet p(both);
  const u8* pcm;
  const u8* next;
  u32 bytes;
  // The first block is not faded: all of it is 1000, its last 64 samples held back.
  ASSERT_EQ(AudioDecDecode(dec.d, &pcm, &bytes, p.data, p.end(), &next), 1920u);
  for (s16 s : Samples(pcm, bytes)) ASSERT_EQ(s, 1000);
  ASSERT_EQ(AudioDecDecode(dec.d, &pcm, &bytes, next, p.end(), &next), 1920u);
  std::vector<s16> s = Samples(pcm, bytes);
  for (s32 i = 0; i < 64; i++) {
    s32 want = s32(floor((1000.0 * (64 - i) - 1000.0 * i) / 64));
    ASSERT_EQ(s[i], want) << i;
  }
  EXPECT_EQ(s[1], 968);
  EXPECT_EQ(s[33], -32);  // toward minus infinity, not toward zero
  for (size_t i = 64; i < s.size(); i++) ASSERT_EQ(s[i], -1000) << i;
  EXPECT_EQ(next, p.end());
}

TEST(AudioDecoder, StopsAtThePacketEnd) {
  Decoder dec(44100, 2, 0);
  std::vector<u8> block = FlatBlock(dec.d, {{64000, 0}});
  const u8* pcm;
  const u8* next;
  u32 bytes;
  // A packet cut inside a block: the block's missing bits count as 0, nothing past the end is
  // read, and the next call finds the packet used up.
  for (size_t cut : {size_t(4), size_t(9), block.size() - 4}) {
    Packet p(std::vector<u8>(block.begin(), block.begin() + cut));
    ASSERT_EQ(AudioDecDecode(dec.d, &pcm, &bytes, p.data, p.end(), &next), 7680u);
    EXPECT_EQ(next, p.end()) << cut;
    EXPECT_EQ(AudioDecDecode(dec.d, &pcm, &bytes, next, p.end(), &next), 0u);
    EXPECT_EQ(bytes, 0u);
  }
  // Fewer than 4 bytes left: nothing is decoded.
  Packet tiny(std::vector<u8>(3, 0xFF));
  EXPECT_EQ(AudioDecDecode(dec.d, &pcm, &bytes, tiny.data, tiny.end(), &next), 0u);
  EXPECT_EQ(next, tiny.data);
}

TEST(AudioDecoder, LongRunsAreCutAtTheTransformLength) {
  // 64-group runs (512 coefficients) over a 1022-coefficient tail: 512 + 510.
  Decoder dec(22050, 1, 1);
  AudioBitWriter w;
  w.Put(0, 2);
  w.Put(PackPackedFloat(0), 29);
  w.Put(PackPackedFloat(0), 29);
  for (u32 k = 0; k < dec.d->BandCount; k++) w.Put(0, 8);
  w.Put(1, 1);
  w.Put(15, 4);
  w.Put(0, 4);
  w.Put(1, 1);
  w.Put(15, 4);
  w.Put(1, 4);  // width 1: 510 one-bit magnitudes, all 0
  for (int i = 0; i < 510; i++) w.Put(0, 1);
  w.Put(0xFFFFFFFF, 32);  // the next block's first word
  Packet p(w.bytes);
  const u8* pcm;
  const u8* next;
  u32 bytes;
  AudioDecDecode(dec.d, &pcm, &bytes, p.data, p.end(), &next);
  u32 bits = 2 + 58 + 8 * dec.d->BandCount + 9 + 9 + 510;
  EXPECT_EQ(size_t(next - p.data), (bits + 31) / 32 * 4);
  for (s16 s : Samples(pcm, bytes)) ASSERT_EQ(s, 0);
}

}  // namespace

namespace {

// Decoded PCM is the same bits on every build (the transforms and the rounding are pure IEEE
// arithmetic); checked with a block of many coefficients in each coding.
TEST(AudioDecoder, PcmIsTheSameBitsOnEveryBuild) {
  u32 h = 2166136261u;
  for (u32 cosine = 0; cosine < 2; cosine++) {
    Decoder dec(44100, 2, cosine);
    const AudioDecoder* d = dec.d;
    AudioBitWriter w;
    if (cosine) w.Put(0, 2);
    u32 x = 99;
    for (u32 t = 0; t < d->Transforms; t++) {
      std::vector<u32> index(d->BandCount);
      for (u32 k = 0; k < d->BandCount; k++) index[k] = 40 - k;
      std::vector<s32> levels(d->TransformLength - 2);
      for (s32& v : levels) {
        x = x * 1664525u + 1013904223u;
        v = s32((x >> 16) % 63) - 31;
      }
      PutAudioTransform(w, 12345.678, -2345.5, index, levels);
    }
    w.Align();
    Packet p(w.bytes);
    const u8* pcm;
    const u8* next;
    u32 bytes;
    AudioDecDecode(dec.d, &pcm, &bytes, p.data, p.end(), &next);
    for (u32 i = 0; i < bytes; i++) h = (h ^ pcm[i]) * 16777619u;
    s16 low = 0, high = 0;
    for (s16 s : Samples(pcm, bytes)) {
      low = s < low ? s : low;
      high = s > high ? s : high;
    }
    EXPECT_GT(low, -32768);  // no clamping: every sample carries the arithmetic
    EXPECT_LT(high, 32767);
    EXPECT_GT(high - low, 2000);
  }
  EXPECT_EQ(h, 383402904u);
}

}  // namespace
