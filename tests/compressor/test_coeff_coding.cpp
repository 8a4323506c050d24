#include <gtest/gtest.h>

#include <random>

#include "compressor/coeff_coding.h"
#include "compressor/fdct.h"
#include "compressor/quantise.h"
#include "decoder/codec_tables.h"
#include "decoder/residue.h"

namespace {

// Coefficient blocks from sparse to dense, magnitudes up to the 15-plane limit.
void RandomCoeffs(std::mt19937& rng, s16 c[64]) {
  const u32 density = rng() % 65, bits = 1 + rng() % 15;
  for (int i = 0; i < 64; ++i) {
    c[i] = 0;
    if (rng() % 64 < density) {
      const s32 m = s32(rng() % (1u << bits));
      c[i] = s16(rng() & 1 ? -m : m);
    }
  }
}

TEST(CoeffCoding, WriteThenDecoderReadGivesTheCoefficientsInCountedBits) {
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    s16 c[64];
    RandomCoeffs(rng, c);
    u8 buffer[2048] = {};
    BitWriter w;
    BitWriterInit(&w, buffer, sizeof(buffer));
    CoeffWrite(c, &w);
    const u64 bits = BitWriterBits(&w);
    BitsPut(&w, 0x5, 3);  // what follows must stay in place
    BitWriterFinish(&w);
    ASSERT_FALSE(w.Overflow);
    EXPECT_EQ(bits, CoeffBitCount(c));
    BitReader r;
    BitsInit(&r, buffer, buffer + sizeof(buffer));
    s16 back[64] = {};
    back[0] = c[0];
    VideoDecReadDctCoeffs(back, &r);
    ASSERT_EQ(bits, BitsConsumed(&r)) << round;
    EXPECT_EQ(0x5u, BitsGet(&r, 3));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(c[i], back[i]) << round << " at " << i;
  }
  s16 none[64] = {};
  none[0] = 99;
  EXPECT_EQ(4u, CoeffBitCount(none));
}

u64 WrittenBits(const s16 c[64]) {
  u8 buffer[2048] = {};
  BitWriter w;
  BitWriterInit(&w, buffer, sizeof(buffer));
  CoeffWrite(c, &w);
  return BitWriterBits(&w);
}

// The count comes from bit lengths by group; blocks of one or two coefficients put the lengths
// at every coding index, the edges of every group of 4 and 16 included, against what the
// writer writes. Quantised transforms of real blocks at every level too.
TEST(CoeffCoding, CountMatchesTheWriterForSparseAndQuantisedBlocks) {
  for (u32 i = 1; i < 64; ++i)
    for (u32 bits = 1; bits <= 15; ++bits) {
      s16 c[64] = {};
      c[kCodingOrder[i]] = s16((1 << bits) - 1);
      ASSERT_EQ(WrittenBits(c), CoeffBitCount(c)) << i << " " << bits;
      for (u32 j = 1; j < 64; j += 3) {
        s16 d[64];
        memcpy(d, c, sizeof(d));
        d[kCodingOrder[j]] = s16(-(1 << (bits > 1 ? bits - 2 : 0)));
        ASSERT_EQ(WrittenBits(d), CoeffBitCount(d)) << i << " " << j << " " << bits;
      }
    }
  std::mt19937 rng(3);
  // Dense blocks of magnitudes at and beside every power of two (their bit lengths change
  // there), the largest values and any DC (never counted).
  for (int round = 0; round < 3000; ++round) {
    s16 c[64];
    const u32 most = 1 + rng() % 15;
    for (s16& v : c) {
      const u32 bits = rng() % (most + 1);
      s32 m = bits ? (1 << (bits - 1)) + s32(rng() % 3) - 1 : 0;
      if (m > 32767) m = 32767;
      v = s16(rng() & 1 ? -m : m);
      if (rng() % 4 == 0) v = 0;
    }
    c[0] = s16(rng());
    if (round % 100 == 0) c[kCodingOrder[1 + rng() % 63]] = round % 200 ? 32767 : -32767;
    ASSERT_EQ(WrittenBits(c), CoeffBitCount(c)) << round;
  }
  for (int round = 0; round < 300; ++round) {
    u8 block[64];
    const u32 base = rng() % 256, spread = 1 + rng() % 256;
    for (u8& v : block) v = u8(base + rng() % spread);
    s32 t[64];
    DctForward8(block, t);
    for (u32 level = 0; level < 16; ++level) {
      s16 q[64];
      QuantIntra(level, t, q);
      ASSERT_EQ(WrittenBits(q), CoeffBitCount(q)) << round << " " << level;
    }
  }
}

// A residue of random density and spread.
void RandomResidue(std::mt19937& rng, s8 res[64]) {
  const u32 span = 1 + rng() % 256, density = 1 + rng() % 64;
  for (int i = 0; i < 64; ++i) res[i] = rng() % 64 < density ? s8(s32(rng() % span) - s32(span / 2)) : 0;
}

// Every limit 0..127 (and beyond the events): the read-back is what the decoder adds, and it
// stops where the decoder stops.
TEST(CoeffCoding, ResidueReadBackMatchesTheDecoderForEveryLimit) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    s8 res[64];
    RandomResidue(rng, res);
    if (round == 0) memset(res, -128, 64);
    u8 buffer[2048] = {};
    BitWriter w;
    BitWriterInit(&w, buffer, sizeof(buffer));
    const u32 written = ResidueWrite(res, &w);
    const u64 bits = BitWriterBits(&w);
    BitWriterFinish(&w);
    bool any = false;
    for (s8 v : res) any = any || v;
    ASSERT_EQ(any ? 1u : 0u, written);
    if (!written) {
      EXPECT_EQ(0u, bits);
      continue;
    }
    u8 motion[64], expected[64];
    for (int i = 0; i < 64; ++i) motion[i] = u8(rng());
    for (u32 limit = 0; limit < 128; ++limit) {
      BitReader a, b;
      BitsInit(&a, buffer, buffer + sizeof(buffer));
      BitsInit(&b, buffer, buffer + sizeof(buffer));
      s16 back[64];
      ResidueReadBack(&a, limit, back);
      VideoDecAddResidue(expected, motion, 8, &b, limit);
      ASSERT_EQ(BitsConsumed(&b), BitsConsumed(&a));
      ASSERT_LE(BitsConsumed(&a), bits);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(expected[i], u8(motion[i] + back[i]));
    }
    // With no limit reached the full residue comes back.
    BitReader r;
    BitsInit(&r, buffer, buffer + sizeof(buffer));
    s16 back[64];
    ResidueReadBack(&r, 0xFFFFFFFFu, back);
    EXPECT_EQ(bits, BitsConsumed(&r));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(res[i], back[i]);
  }
}

// The sweep's steps are what the decoder reads of the written residue under each limit: the
// bits it takes and the error of what it adds. Small residues (the usual blocks, fewer steps
// than the cap) and residues of every size and density (past the cap of 128 steps).
TEST(CoeffCoding, ResidueSweepStepsAreTheReadsOfEachLimit) {
  std::mt19937 rng(9);
  for (int round = 0; round < 120; ++round) {
    u8 source[64], motion[64];
    s8 res[64];
    if (round & 1) RandomResidue(rng, res);
    for (int i = 0; i < 64; ++i) {
      source[i] = u8(rng());
      if (!(round & 1)) res[i] = s8(s32(rng() % 9) - 4);
      motion[i] = u8(source[i] - res[i]);
    }
    u8 buffer[2048] = {};
    BitWriter w;
    BitWriterInit(&w, buffer, sizeof(buffer));
    if (!ResidueWrite(res, &w)) {
      ResidueStep none[128];
      EXPECT_EQ(0u, ResidueSweep(res, motion, source, none, 128));
      continue;
    }
    BitWriterFinish(&w);
    ResidueStep steps[128];
    const u32 n = ResidueSweep(res, motion, source, steps, 128);
    ASSERT_GT(n, 0u);
    for (u32 m = 0; m < n; ++m) {
      BitReader r;
      BitsInit(&r, buffer, buffer + sizeof(buffer));
      u8 out[64];
      VideoDecAddResidue(out, motion, 8, &r, m);
      u32 err = 0;
      for (int i = 0; i < 64; ++i) err += u32(abs(out[i] - source[i]));
      ASSERT_EQ(BitsConsumed(&r), steps[m].Bits) << round << " step " << m;
      ASSERT_EQ(err, steps[m].Error) << round << " step " << m;
    }
    if (n < 128) {
      EXPECT_EQ(0u, steps[n - 1].Error);
    }
    // A bit budget keeps exactly the steps that read no more than it; fewer steps asked for give
    // the first ones.
    for (u32 budget : {0u, steps[0].Bits, steps[n / 2].Bits, steps[n - 1].Bits - 1}) {
      ResidueStep bounded[128];
      const u32 kept = ResidueSweep(res, motion, source, bounded, 128, budget);
      u32 expected = 0;
      while (expected < n && steps[expected].Bits <= budget) ++expected;
      ASSERT_EQ(expected, kept) << budget;
      for (u32 m = 0; m < kept; ++m) {
        EXPECT_EQ(steps[m].Bits, bounded[m].Bits);
        EXPECT_EQ(steps[m].Error, bounded[m].Error);
      }
    }
    ResidueStep few[128];
    const u32 ask = 1 + u32(rng() % n);
    ASSERT_EQ(ask, ResidueSweep(res, motion, source, few, ask));
    for (u32 m = 0; m < ask; ++m) EXPECT_EQ(steps[m].Bits, few[m].Bits);
  }
}

// Rounds to nearest with halves toward minus infinity: level-0 DC of the intra table is
// t / 2048, so t = 2.5 x 2048 gives 2 and -2.5 x 2048 gives -3.
TEST(Quantise, HalvesRoundDownAndConstantBlocksGiveEightV) {
  s32 t[64] = {};
  s16 q[64];
  const struct { s32 t; s16 q; } cases[] = {
      {5120, 2}, {-5120, -3}, {5121, 3}, {-5119, -2}, {1023, 0}, {1024, 0}, {1025, 1}, {-1024, -1}};
  for (const auto& c : cases) {
    t[0] = c.t;
    QuantIntra(0, t, q);
    EXPECT_EQ(c.q, q[0]) << c.t;
  }
  for (int v : {0, 1, 128, 255}) {
    u8 block[64];
    memset(block, v, 64);
    s32 tr[64];
    DctForward8(block, tr);
    QuantIntra(0, tr, q);
    EXPECT_EQ(8 * v, q[0]);
    for (int i = 1; i < 64; ++i) EXPECT_EQ(0, q[i]);
  }
  // An all -128 residue would need -1024, which the InterDC start value cannot carry.
  s8 low[64];
  memset(low, -128, 64);
  s32 tr[64];
  DctForwardResidue8(low, tr);
  QuantInter(0, tr, q);
  EXPECT_EQ(kInterDcMin, q[0]);
}

TEST(Quantise, MultipliersInvertTheDequantisers) {
  for (u32 level = 0; level < 16; ++level)
    for (int i = 0; i < 64; ++i) {
      const double intra = double(QuantIntraTable(level)[i]) * DequantIntra(level)[i];
      const double inter = double(QuantInterTable(level)[i]) * DequantInter(level)[i];
      EXPECT_NEAR(1.0, intra / 34359738368.0, 1e-4);
      EXPECT_NEAR(1.0, inter / 34359738368.0, 1e-4);
    }
  EXPECT_EQ(524288u, QuantIntraTable(0)[0]);
  EXPECT_EQ(524288u, QuantInterTable(0)[0]);
}

// The AVX2 quantiser gives the scalar model's values for every level of both tables: random
// transforms of every size class, the largest a block can give (a black-white edge), values
// right at the rounding halves, and 16-bit wrap of results too large to keep.
TEST(Quantise, Avx2FormMatchesTheScalarModel) {
  if (!QuantHaveAvx2()) {
    printf("this processor has no AVX2: only the scalar quantiser runs\n");
    return;
  }
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    s32 t[64];
    const int kind = round % 5;
    for (int i = 0; i < 64; ++i) {
      const s32 r = s32(rng());
      if (kind == 0) t[i] = r % 4096;                          // small
      else if (kind == 1) t[i] = r % (1 << 22);                // a real block's range
      else if (kind == 2) t[i] = (i & 1 ? -1 : 1) * (5120 + (r & 1));  // near halves
      else if (kind == 3) t[i] = r;                            // anything a 32-bit value holds
      else t[i] = i & 1 ? INT32_MIN : INT32_MAX;               // the extremes
    }
    for (u32 level = 0; level < 16; ++level)
      for (const u32* m : {QuantIntraTable(level), QuantInterTable(level)}) {
        s16 a[64], b[64];
        QuantiseScalar(m, t, a);
        QuantiseAvx2(m, t, b);
        ASSERT_EQ(0, memcmp(a, b, sizeof(a))) << round << " level " << level;
      }
  }
}

}  // namespace
