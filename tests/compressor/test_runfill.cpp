#include <gtest/gtest.h>

#include <random>

#include "compressor/runfill.h"

namespace {

// The cached form against the model at one tolerance; returns the model's smallest breaking
// spread.
u32 ExpectSameAt(const u8 samples[64], u32 tolerance, RunFlattenCache* cache) {
  u8 fast[64], model[64];
  u32 fastBreak = 0, modelBreak = 0;
  RunFlatten(fast, samples, tolerance, &fastBreak, cache);
  RunFlattenModel(model, samples, tolerance, &modelBreak);
  EXPECT_EQ(0, memcmp(model, fast, 64)) << "tolerance " << tolerance;
  EXPECT_EQ(modelBreak, fastBreak) << "tolerance " << tolerance;
  return modelBreak;
}

// Sweeps one block the way the analyses do (each tolerance the smallest spread that ended a
// group at the one before), then asks the same cache in any order, lower tolerances and
// repeats included.
void ExpectSweepMatchesModel(const u8 samples[64]) {
  RunFlattenCache cache;
  RunCacheClear(&cache);
  u32 tolerance = 0, steps = 0;
  for (u32 next = 0; next < 256 && steps < 300; ++steps) {
    tolerance = next;
    next = ExpectSameAt(samples, tolerance, &cache);
  }
  EXPECT_LT(steps, 300u) << "the sweep did not end";
  std::mt19937 rng(samples[0] * 131u + samples[63]);
  for (int k = 0; k < 12; ++k) ExpectSameAt(samples, k % 4 == 3 ? tolerance : rng() % 300, &cache);
}

TEST(RunFlatten, CachedSweepMatchesTheModel) {
  std::mt19937 rng(21);
  for (int round = 0; round < 3000; ++round) {
    u8 s[64];
    const u32 kind = round % 4, spread = 1 + rng() % 256;
    for (int i = 0; i < 64; ++i) {
      if (kind == 0) s[i] = u8(rng() % spread);                     // noise
      else if (kind == 1) s[i] = u8(i * (1 + rng() % 4));           // rising steps
      else if (kind == 2) s[i] = u8(((i + round) / 5) & 1 ? 200 : 10 + rng() % 3);  // plateaus
      else s[i] = u8(i < 16 * (round % 5) ? 0 : 255);               // a cut at a group edge
    }
    ExpectSweepMatchesModel(s);
    if (HasFailure()) return;
  }
  u8 flat[64];
  memset(flat, 77, 64);
  ExpectSweepMatchesModel(flat);
}

// A ramp 0, 1, .., 63 at tolerance 3: groups of four, each the truncated mean of its middle two,
// and the first sample of every next group ends its group with spread 4.
TEST(RunFlatten, RampAtToleranceThree) {
  u8 ramp[64], out[64];
  for (int i = 0; i < 64; ++i) ramp[i] = u8(i);
  RunFlattenCache cache;
  RunCacheClear(&cache);
  u32 brk = 0;
  RunFlatten(out, ramp, 3, &brk, &cache);
  for (int i = 0; i < 64; ++i) ASSERT_EQ((i & ~3) + 1, out[i]) << i;
  EXPECT_EQ(4u, brk);
  RunFlatten(out, ramp, 255, &brk, &cache);  // groups of 16, none ended by its spread
  EXPECT_EQ(256u, brk);
  EXPECT_EQ(7, out[0]);
  EXPECT_EQ(55, out[63]);
}

// Plateaus of every length (runs of 16 and more, lone samples, a lone last one) from a few
// values, so that neighbouring plateaus are sometimes equal.
TEST(RunRate, MatchesTheRunsOfTheSplit) {
  std::mt19937 rng(4);
  for (int round = 0; round < 20000; ++round) {
    u8 flat[64];
    u32 i = 0;
    while (i < 64) {
      const u32 length = 1 + (round % 3 ? rng() % 4 : rng() % 24);
      const u8 v = u8(rng() % (2 + round % 5));
      for (u32 k = 0; k < length && i < 64; ++k) flat[i++] = v;
    }
    const u32 rcol = 300 + rng() % 2000, rrun = rng() % 1024;
    ASSERT_EQ(RunRateModel(rcol, flat, rrun), RunRate(rcol, flat, rrun)) << round;
  }
}

// The scan choice from masked neighbour differences picks the model's scan: random blocks,
// ramps and stripes in both directions (where scans tie and the first must win), flat blocks,
// and only 0 and 255 (differences of 255, the largest).
TEST(RunChooseScan, MatchesTheModel) {
  std::mt19937 rng(8);
  for (int round = 0; round < 20000; ++round) {
    u8 block[64];
    const int kind = round % 6;
    for (int i = 0; i < 64; ++i) {
      const int x = i % 8, y = i / 8;
      if (kind == 0) block[i] = u8(rng());
      else if (kind == 1) block[i] = u8(x * 9 + (rng() % 3));
      else if (kind == 2) block[i] = u8(y * 9 + (rng() % 3));
      else if (kind == 3) block[i] = u8((x + y) & 1 ? 200 : 20);
      else if (kind == 4) block[i] = u8(round % 256);
      else block[i] = rng() & 1 ? 255 : 0;
    }
    ASSERT_EQ(RunChooseScanModel(block), RunChooseScan(block)) << round;
  }
}

}  // namespace
