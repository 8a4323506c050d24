#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "compressor/sad.h"

namespace {

struct SadForm {
  const char* Name;
  u32 (*Block)(const u8*, ptrdiff_t, const u8*, ptrdiff_t);
  u32 (*Bounded)(const u8*, ptrdiff_t, const u8*, ptrdiff_t, u32);
  u32 (*Scaled)(const u8*, ptrdiff_t, const u8*);
  void (*Row)(const u8*, const u8*, ptrdiff_t, u32, u16*);
};

// The SIMD forms this processor can run, each held against the scalar model.
std::vector<SadForm> SimdForms() {
  std::vector<SadForm> forms = {{"SSE2", Sad8x8Sse2, Sad8x8BoundedSse2, SadScaledSse2, SadRow8x8Sse2}};
  if (SadHaveAvx2())
    forms.push_back({"AVX2", Sad8x8Avx2, Sad8x8BoundedAvx2, SadScaledAvx2, SadRow8x8Avx2});
  else printf("this processor has no AVX2: only the SSE2 forms are checked\n");
  return forms;
}

// Random samples, and in a third of the rounds only 0 and 255 (the largest differences).
void Fill(std::mt19937& rng, u8* p, size_t n, int round) {
  for (size_t i = 0; i < n; ++i)
    p[i] = round % 3 ? u8(rng()) : u8(rng() & 1 ? 0 : 255);
}

// Exact sums equal the model's at any pitch (0 included: one row against all eight); a bounded
// sum is exact when it is within the bound and above the bound otherwise, as the motion search
// needs it.
TEST(Sad, SimdFormsMatchTheScalarModel) {
  for (const SadForm& form : SimdForms()) {
    std::mt19937 rng(7);
    u8 a[40 * 20], b[24 * 20];
    for (int round = 0; round < 3000; ++round) {
      Fill(rng, a, sizeof(a), round);
      Fill(rng, b, sizeof(b), round + 1);
      const int ox = rng() % 8, oy = rng() % 4;
      const u8* pa = a + oy * 40 + ox;
      const u8* pb = b + (rng() % 3);
      const ptrdiff_t pitchB = round % 7 ? 24 : 0;
      const u32 exact = Sad8x8Scalar(pa, 40, pb, pitchB);
      ASSERT_EQ(exact, form.Block(pa, 40, pb, pitchB)) << form.Name << " " << round;
      const u32 bound = rng() % 12000;
      const u32 s = form.Bounded(pa, 40, pb, pitchB, bound);
      if (exact <= bound) ASSERT_EQ(exact, s) << form.Name << " " << round;
      else ASSERT_GT(s, bound) << form.Name << " " << round;
      ASSERT_EQ(SadScaledScalar(a + ox, 40, b + ox), form.Scaled(a + ox, 40, b + ox))
          << form.Name << " " << round;
    }
  }
}

// A row of motion search candidates: every count the search uses (1 to 31, and 32), at every
// start within a window row, random and extreme samples; sums past the count are not written.
TEST(Sad, RowFormsMatchTheScalarModel) {
  for (const SadForm& form : SimdForms()) {
    std::mt19937 rng(9);
    const ptrdiff_t pitch = 48;
    u8 window[16 * 48], block[64];
    for (int round = 0; round < 600; ++round) {
      Fill(rng, window, sizeof(window), round);
      Fill(rng, block, sizeof(block), round + 1);
      const u32 count = round % 32 + 1, start = u32(rng() % (pitch - count - 15 + 1));
      const u8* ref = window + (rng() % 8) * pitch + start;
      u16 want[33], got[33];
      SadRow8x8Scalar(block, ref, pitch, count, want);
      for (u16& v : got) v = 0xA5A5;
      form.Row(block, ref, pitch, count, got);
      for (u32 i = 0; i < count; ++i) ASSERT_EQ(want[i], got[i]) << form.Name << " " << round << " " << i;
      for (u32 i = count; i < 33; ++i) ASSERT_EQ(0xA5A5, got[i]) << form.Name << " " << round;
    }
  }
}

TEST(Sad, BoundedScalarStopsEveryTwoRows) {
  u8 zero[64] = {}, two[64];
  memset(two, 2, 64);
  EXPECT_EQ(32u, Sad8x8BoundedScalar(zero, 8, two, 8, 31));  // two rows of 16
  EXPECT_EQ(128u, Sad8x8BoundedScalar(zero, 8, two, 8, 128));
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
  EXPECT_EQ(255u * 256u, SadScaledScalar(white, 0, black));  // pitch 0: one row sixteen times
}

}  // namespace
