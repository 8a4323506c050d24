// The fixed-point inverse DCT: the worked DC example, agreement with a double-precision
// inverse DCT, and the wrapping and doubling forms.
#include <gtest/gtest.h>
#include <math.h>

#include <stdio.h>
#include <string.h>

#include <random>

#include "decoder/codec_tables.h"
#include "decoder/idct.h"

namespace {

TEST(Idct, DcOnlyBlockIsFlat) {
  s16 c[64] = {};
  c[0] = 64;
  u8 out[8 * 8];
  VideoDecIdctPut(c, DequantIntra(0), out, 8);
  for (u8 v : out) EXPECT_EQ(v, 8);
  s32 raw[64];
  VideoDecIdctRaw(c, DequantIntra(0), raw);
  for (s32 v : raw) EXPECT_EQ(v, 2048);
}

// The orthonormal 2-D inverse DCT of the dequantised coefficients, in the decoder's pixel scale
// (a DC coefficient of 8v gives v), times 256 like the fixed-point second pass.
void ReferenceIdct(const s16 c[64], const u8 base[64], double scale, double out[64]) {
  const double pi = 3.14159265358979323846;
  for (u32 y = 0; y < 8; ++y) {
    for (u32 x = 0; x < 8; ++x) {
      double sum = 0;
      for (u32 v = 0; v < 8; ++v) {
        for (u32 u = 0; u < 8; ++u) {
          const double cu = u ? 1.0 : 1.0 / sqrt(2.0), cv = v ? 1.0 : 1.0 / sqrt(2.0);
          sum += cu * cv / 4 * c[v * 8 + u] * base[v * 8 + u] * scale *
                 cos((2 * x + 1) * u * pi / 16) * cos((2 * y + 1) * v * pi / 16);
        }
      }
      out[y * 8 + x] = sum / 16 * 256;
    }
  }
}

TEST(Idct, AgreesWithDoublePrecisionWithinOne) {
  std::mt19937 rng(1234);
  const double scale[16] = {1, 4.0 / 3, 5.0 / 3, 2, 8.0 / 3, 3.5, 4, 5, 6, 8, 12, 17, 22, 28, 34, 44};
  for (u32 trial = 0; trial < 2000; ++trial) {
    const u32 q = rng() % 16;
    const bool inter = trial & 1;
    s16 c[64] = {};
    // Coefficients as a quantiser of this level makes them from 8-bit blocks.
    const int dc = int(2040 / scale[q]), ac = int(200 / scale[q]) + 1;
    c[0] = s16(inter ? int(rng() % (dc + 1)) - dc / 2 : int(rng() % (dc + 1)));
    const u32 count = rng() % 12;
    for (u32 i = 0; i < count; ++i) c[1 + rng() % 63] = s16(int(rng() % (2 * ac + 1)) - ac);
    s32 raw[64];
    VideoDecIdctRaw(c, inter ? DequantInter(q) : DequantIntra(q), raw);
    double ref[64];
    ReferenceIdct(c, inter ? kDequantInterBase : kDequantIntraBase, scale[q], ref);
    for (u32 i = 0; i < 64; ++i)
      ASSERT_NEAR(raw[i] / 256.0, ref[i] / 256.0, 1.0) << "trial " << trial << " at " << i;
  }
}

TEST(Idct, PutAndAddWrapModulo256) {
  s16 c[64] = {};
  c[0] = 2040;  // pixel 255 everywhere at intra level 0 ...
  c[1] = 40;    // ... pushed above 255 on the left and below it on the right
  u8 put[64];
  VideoDecIdctPut(c, DequantIntra(0), put, 8);
  s32 raw[64];
  VideoDecIdctRaw(c, DequantIntra(0), raw);
  bool wrapped = false;
  for (u32 i = 0; i < 64; ++i) {
    const s32 pixel = (raw[i] + 127) >> 8;
    EXPECT_EQ(put[i], u8(pixel));
    wrapped |= pixel > 255;
  }
  EXPECT_TRUE(wrapped);

  s16 n[64] = {};
  n[0] = -100;
  u8 motion[64], add[64];
  for (u32 i = 0; i < 64; ++i) motion[i] = u8(i);
  VideoDecIdctAdd(n, 0, add, 8, motion);
  VideoDecIdctRaw(n, DequantInter(0), raw);
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(add[i], u8(((raw[i] + 127) >> 8) + motion[i])) << i;
  EXPECT_EQ(add[0], u8(-13));  // (-100 x 65536 >> 11) = -3200; (-3200 + 127) >> 8 = -13
}

TEST(Idct, ScaledFormDoublesEveryPixel) {
  s16 c[64] = {};
  c[0] = 900;
  c[9] = -17;
  c[2] = 5;
  c[56] = 3;
  u8 small[64], big[16 * 16];
  VideoDecIdctPut(c, DequantIntra(7), small, 8);
  VideoDecIdctPutScaled(c, 7, big, 16);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) EXPECT_EQ(big[y * 16 + x], small[(y / 2) * 8 + x / 2]);
}

TEST(Idct, HugeCoefficientsWrapWithoutFault) {
  // Products beyond 32 bits are wrapped, not undefined: the sanitizer build checks this.
  s16 c[64];
  for (u32 i = 0; i < 64; ++i) c[i] = s16(i & 1 ? -32767 : 32767);
  u8 out[64];
  VideoDecIdctPut(c, DequantIntra(15), out, 8);
  u8 again[64];
  VideoDecIdctPut(c, DequantIntra(15), again, 8);
  EXPECT_EQ(memcmp(out, again, 64), 0);
}

// Coefficient blocks by kind: what a stream holds, what damaged streams hold (any value, the
// products wrapping in 32 bits), lone coefficients at every position and flat blocks.
void FillCoefficients(std::mt19937& rng, u32 trial, s16 c[64]) {
  memset(c, 0, 64 * sizeof(s16));
  switch (trial % 7) {
    case 0: c[0] = s16(s32(rng() % 4096) - 2048); break;  // flat: the first coefficient only
    case 1:  // a stream's block: a DC and a few small AC coefficients
      c[0] = s16(s32(rng() % 2048) - 1024);
      for (u32 i = 0, n = rng() % 16; i < n; ++i) c[rng() % 64] = s16(s32(rng() % 401) - 200);
      break;
    case 2: for (u32 i = 0; i < 64; ++i) c[i] = s16(s32(rng() % 41) - 20); break;
    case 3: for (u32 i = 0; i < 10; ++i) c[i] = s16(s32(rng() % 2001) - 1000); break;
    case 4: c[trial / 7 % 64] = s16(s32(rng() % 601) - 300); break;  // one, at every position
    case 5: for (u32 i = 0; i < 64; ++i) c[i] = s16(rng()); break;
    default: for (u32 i = 0; i < 64; ++i) c[i] = (trial / 7) & 1 ? (rng() & 1 ? 32767 : -32768) : (i & 1 ? -32768 : 32767);
  }
}

// Every level the processor has matches the scalar model bit for bit, in every entry point,
// with the real dequantiser tables of every quantiser and (for the put form) any factors, and
// writes nothing outside its block.
TEST(Idct, EveryLevelMatchesTheScalarModel) {
  const VideoDecIdctForms* model = VideoDecIdctFormsAt(kIdctScalar);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(VideoDecIdctFormsAt(kIdctSse2), nullptr);  // the product needs SSE2
  static const char* const kNames[kIdctLevels] = {"scalar", "SSE2", "AVX2"};
  for (u32 level = kIdctSse2; level < kIdctLevels; ++level) {
    const VideoDecIdctForms* forms = VideoDecIdctFormsAt(level);
    if (!forms) {
      printf("this processor has no %s: that level is not tested\n", kNames[level]);
      continue;
    }
    std::mt19937 rng(77 + level);
    for (u32 trial = 0; trial < 7000; ++trial) {
      s16 c[64];
      FillCoefficients(rng, trial, c);
      const u32 q = rng() % 16;
      u32 anyTable[64];
      for (u32& v : anyTable) v = u32(rng());
      const u32 tableKind = (trial / 7) % 3;
      const u32* table = tableKind == 0 ? DequantIntra(q) : tableKind == 1 ? DequantInter(q) : anyTable;
      // A block inside a larger area (guard bytes around it), and a block of pitch 8.
      for (const ptrdiff_t pitch : {ptrdiff_t(19), ptrdiff_t(8)}) {
        u8 fast[19 * 10], want[19 * 10];
        u8* const at = pitch == 8 ? fast : fast + pitch + 2;
        u8* const wantAt = pitch == 8 ? want : want + pitch + 2;
        memset(fast, 0xC3, sizeof fast);
        memset(want, 0xC3, sizeof want);
        forms->Put(c, table, at, pitch);
        model->Put(c, table, wantAt, pitch);
        ASSERT_EQ(memcmp(fast, want, sizeof fast), 0) << kNames[level] << " put, trial " << trial;

        u8 motion[64];
        for (u8& v : motion) v = u8(rng());
        memset(fast, 0xC3, sizeof fast);
        memset(want, 0xC3, sizeof want);
        forms->Add(c, q, at, pitch, motion);
        model->Add(c, q, wantAt, pitch, motion);
        ASSERT_EQ(memcmp(fast, want, sizeof fast), 0) << kNames[level] << " add, trial " << trial;
      }
      u8 bigFast[18 * 17], bigWant[18 * 17];
      memset(bigFast, 0xC3, sizeof bigFast);
      memset(bigWant, 0xC3, sizeof bigWant);
      forms->PutScaled(c, q, bigFast + 18 + 1, 18);
      model->PutScaled(c, q, bigWant + 18 + 1, 18);
      ASSERT_EQ(memcmp(bigFast, bigWant, sizeof bigFast), 0) << kNames[level] << " scaled, trial " << trial;
    }
  }
}

// The entry points call the best level the processor has.
TEST(Idct, EntryPointsUseTheBestLevel) {
  const VideoDecIdctForms* best = VideoDecIdctFormsAt(kIdctAvx2);
  if (!best) best = VideoDecIdctFormsAt(kIdctSse2);
  std::mt19937 rng(3);
  for (u32 trial = 0; trial < 200; ++trial) {
    s16 c[64];
    FillCoefficients(rng, trial, c);
    u8 motion[64], a[256], b[256];
    for (u8& v : motion) v = u8(rng());
    VideoDecIdctPut(c, DequantIntra(trial % 16), a, 8);
    best->Put(c, DequantIntra(trial % 16), b, 8);
    ASSERT_EQ(memcmp(a, b, 64), 0);
    VideoDecIdctAdd(c, trial % 16, a, 8, motion);
    best->Add(c, trial % 16, b, 8, motion);
    ASSERT_EQ(memcmp(a, b, 64), 0);
    VideoDecIdctPutScaled(c, trial % 16, a, 16);
    best->PutScaled(c, trial % 16, b, 16);
    ASSERT_EQ(memcmp(a, b, 256), 0);
  }
}

}  // namespace
