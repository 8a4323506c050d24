// The fixed-point inverse DCT: the worked DC example, agreement with a double-precision
// inverse DCT, and the wrapping and doubling forms.
#include <gtest/gtest.h>
#include <math.h>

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

// The SSE2 forms match their scalar models bit for bit: real tables with the coefficients a
// stream holds, and any factors with any coefficients (the wrapping of damaged streams).
TEST(Idct, Sse2FormsMatchTheScalarModels) {
  std::mt19937 rng(77);
  for (u32 trial = 0; trial < 4000; ++trial) {
    s16 c[64] = {};
    const u32 kind = trial % 4;
    if (kind == 0) {
      c[0] = s16(rng() % 2048);  // DC only
    } else if (kind == 1) {
      c[0] = s16(s32(rng() % 2048) - 1024);
      for (u32 i = 0, n = rng() % 16; i < n; ++i) c[rng() % 64] = s16(s32(rng() % 401) - 200);
    } else {
      for (s16& v : c) v = s16(rng());
      if (kind == 3)
        for (s16& v : c) v = rng() & 1 ? 32767 : -32768;
    }
    const u32 q = rng() % 16;
    u32 anyTable[64];
    for (u32& v : anyTable) v = u32(rng());
    const u32* table = trial & 1 ? DequantIntra(q) : trial & 2 ? DequantInter(q) : anyTable;
    const ptrdiff_t pitch = 19;
    u8 fast[19 * 10], model[19 * 10];
    memset(fast, 0xC3, sizeof fast);
    memset(model, 0xC3, sizeof model);
    VideoDecIdctPut(c, table, fast + pitch + 2, pitch);
    VideoDecIdctPutScalar(c, table, model + pitch + 2, pitch);
    ASSERT_EQ(memcmp(fast, model, sizeof fast), 0) << "put, trial " << trial;

    u8 motion[64];
    for (u8& v : motion) v = u8(rng());
    memset(fast, 0xC3, sizeof fast);
    memset(model, 0xC3, sizeof model);
    VideoDecIdctAdd(c, q, fast + pitch + 2, pitch, motion);
    VideoDecIdctAddScalar(c, q, model + pitch + 2, pitch, motion);
    ASSERT_EQ(memcmp(fast, model, sizeof fast), 0) << "add, trial " << trial;

    u8 bigFast[18 * 17], bigModel[18 * 17];
    memset(bigFast, 0xC3, sizeof bigFast);
    memset(bigModel, 0xC3, sizeof bigModel);
    VideoDecIdctPutScaled(c, q, bigFast + 18 + 1, 18);
    VideoDecIdctPutScaledScalar(c, q, bigModel + 18 + 1, 18);
    ASSERT_EQ(memcmp(bigFast, bigModel, sizeof bigFast), 0) << "scaled, trial " << trial;
  }
}

}  // namespace
