#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>

#include "compressor/block_coding.h"
#include "compressor/fdct.h"
#include "decoder/codec_tables.h"
#include "decoder/idct.h"

namespace {

// The fast factorisation scales output k of each pass by 2 cos(k pi / 16) (1 for k = 0)
// against the plain cosine sum, and the row pass multiplies by 256.
double Gain(int k) { return k ? 2 * cos(k * 3.14159265358979323846 / 16) : 1.0; }

void ReferenceDct(const int in[64], double out[64]) {
  const double pi = 3.14159265358979323846;
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double sum = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          sum += in[8 * y + x] * cos((2 * y + 1) * u * pi / 16) * cos((2 * x + 1) * v * pi / 16);
      out[8 * u + v] = 256.0 * Gain(u) * Gain(v) * sum;
    }
}

TEST(Fdct, ConstantBlockGivesDcOnly) {
  for (int v : {0, 1, 90, 255}) {
    u8 block[64];
    memset(block, v, 64);
    s32 out[64];
    DctForward8(block, out);
    EXPECT_EQ(16384 * v, out[0]);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(0, out[i]) << i;
  }
}

// The fast integer transform follows the exact DCT within its fixed-point error, including a
// hard black-white edge whose products overflow 32 bits.
TEST(Fdct, FollowsDoublePrecisionTransform) {
  std::mt19937 rng(3);
  for (int round = 0; round < 300; ++round) {
    int in[64];
    s8 res[64];
    for (int i = 0; i < 64; ++i) {
      if (round == 0) in[i] = (i & 7) < 4 ? -128 : 127;
      else if (round == 1) in[i] = ((i >> 3) + (i & 7)) & 1 ? -128 : 127;
      else in[i] = static_cast<int>(rng() % 256) - 128;
      res[i] = static_cast<s8>(in[i]);
    }
    s32 out[64];
    DctForwardResidue8(res, out);
    double magnitude = 0;
    for (int i = 0; i < 64; ++i) magnitude += abs(in[i]);
    double ref[64];
    ReferenceDct(in, ref);
    for (int u = 0; u < 8; ++u)
      for (int v = 0; v < 8; ++v) {
        double expected = ref[8 * u + v];
        EXPECT_NEAR(expected, out[8 * u + v], 1e-3 * 1024 * magnitude + 16)
            << round << " " << u << "," << v;
      }
  }
}

// The compressor's reconstructions are the decoder's samples (its scalar model), for both
// tables at every level: random coefficients small and large (whose products wrap in 32 bits),
// lone coefficients at every position, and the extremes.
TEST(Idct, ReconstructionsAreTheDecodersSamples) {
  const VideoDecIdctForms* model = VideoDecIdctFormsAt(kIdctScalar);
  std::mt19937 rng(5);
  for (int round = 0; round < 3000; ++round) {
    s16 c[64] = {};
    u8 motion[64];
    const int kind = round % 5;
    for (int i = 0; i < 64; ++i) {
      motion[i] = u8(rng());
      if (kind == 0) c[i] = s16(s32(rng() % 41) - 20);
      else if (kind == 1) c[i] = i < 10 ? s16(s32(rng() % 2001) - 1000) : 0;
      else if (kind == 2) c[i] = s16(rng());
      else if (kind == 3) c[i] = i == round / 5 % 64 ? s16(s32(rng() % 601) - 300) : 0;
      else c[i] = i & 1 ? -32768 : 32767;
    }
    const u32 level = u32(round) % 16;
    u8 want[64], got[64];
    model->Put(c, DequantIntra(level), want, 8);
    IntraDctReconstruct(c, level, got);
    ASSERT_EQ(0, memcmp(want, got, 64)) << "intra, round " << round;
    model->Add(c, level, want, 8, motion);
    InterDctReconstruct(c, level, motion, got);
    ASSERT_EQ(0, memcmp(want, got, 64)) << "inter, round " << round;
  }
}

}  // namespace
