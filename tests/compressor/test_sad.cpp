#include <gtest/gtest.h>

#include <random>

#include "compressor/sad.h"

namespace {

// The SSE2 forms must match the scalar model bit for bit, bounded or not, at any pitch.
TEST(Sad, Sse2MatchesScalarOnRandomBlocks) {
  std::mt19937 rng(7);
  u8 a[40 * 12], b[24 * 12];
  for (int round = 0; round < 2000; ++round) {
    for (u8& v : a) v = static_cast<u8>(rng());
    for (u8& v : b) v = round % 3 ? static_cast<u8>(rng()) : static_cast<u8>(rng() & 1 ? 0 : 255);
    int ox = rng() % 8, oy = rng() % 4;
    const u8* pa = a + oy * 40 + ox;
    const u8* pb = b + (rng() % 3);
    u32 exact = Sad8x8Scalar(pa, 40, pb, 24);
    EXPECT_EQ(exact, Sad8x8Sse2(pa, 40, pb, 24));
    u32 bound = rng() % 12000;
    u32 s = Sad8x8BoundedScalar(pa, 40, pb, 24, bound);
    EXPECT_EQ(s, Sad8x8BoundedSse2(pa, 40, pb, 24, bound));
    if (exact <= bound) EXPECT_EQ(exact, s);
    else EXPECT_GT(s, bound);
  }
}

TEST(Sad, ExtremesAndConstantAndScaled) {
  u8 black[64] = {}, white[64];
  memset(white, 255, 64);
  EXPECT_EQ(64u * 255u, Sad8x8(black, 8, white, 8));
  EXPECT_EQ(64u * 155u, SadConstant8x8(white, 8, 100));
  u8 area[256], small[64];
  for (int i = 0; i < 256; ++i) area[i] = static_cast<u8>(((i >> 4) >> 1) * 8 + ((i & 15) >> 1));
  for (int i = 0; i < 64; ++i) small[i] = static_cast<u8>(i);
  EXPECT_EQ(0u, SadScaled(area, 16, small));
  area[17] += 3;  // one sample of the square of small[0]
  EXPECT_EQ(3u, SadScaled(area, 16, small));
}

}  // namespace
