#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "compressor/analysis16.h"
#include "compressor/analysis8.h"
#include "compressor/bit_allocation.h"
#include "compressor/coeff_coding.h"
#include "compressor/runfill.h"
#include "compressor/fanout.h"
#include "compressor/operating_points.h"
#include "compressor/plane_writer.h"
#include "compressor/sad.h"
#include "tests/compressor/decision_steps.h"
#include "tests/support/typical_tuning.h"

namespace {

// Picture-like content: gradients, edges, a textured patch and flat regions.
std::vector<u8> Picture(u32 w, u32 h, u32 seed) {
  std::mt19937 rng(seed);
  std::vector<u8> p(size_t(w) * h);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      u32 v = (x * 2 + y) & 255;
      if ((x / 24 + y / 16) % 3 == 0) v = 40;
      if (x > w / 2 && y > h / 3) v = 200 + rng() % 40;
      if (x % 29 == 3) v = 250;
      p[size_t(y) * w + x] = u8(v);
    }
  return p;
}

// A plane of the analyses: its samples (reference null: a key frame) and its decisions.
AnalysisPlane Plane(const u8* source, const u8* reference, u32 w, u32 h, const PlaneTuning* t,
                    BlockDecision* decisions) {
  return AnalysisPlane{{source, reference, w, h, t}, decisions};
}

// The same picture moved: sample (x, y) of the result is (x + dx, y + dy) of the input.
std::vector<u8> Shifted(const std::vector<u8>& in, u32 w, u32 h, s32 dx, s32 dy) {
  std::vector<u8> out(in.size());
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      s32 sx = s32(x) + dx, sy = s32(y) + dy;
      sx = sx < 0 ? 0 : sx >= s32(w) ? s32(w) - 1 : sx;
      sy = sy < 0 ? 0 : sy >= s32(h) ? s32(h) - 1 : sy;
      out[size_t(y) * w + x] = in[size_t(sy) * w + sx];
    }
  return out;
}

TEST(Analysis8, IdenticalPlanesGiveSkipOnly) {
  const u32 w = 64, h = 32;
  auto plane = Picture(w, h, 1);
  const PlaneTuning t = TypicalTuning();
  std::vector<BlockDecision> d(w / 8 * h / 8);
  ASSERT_EQ(1u, AnalysePlane8(Plane(plane.data(), plane.data(), w, h, &t, d.data())));
  for (const BlockDecision& b : d) {
    ASSERT_EQ(1, b.Count);
    EXPECT_EQ(kBlockSkip, b.Type[0]);
    EXPECT_EQ(0u, b.Distortion[0]);
    EXPECT_EQ(s32(t.BlockTypeRate), b.Rate[0]);
  }
}

TEST(Analysis8, ShiftedPlaneFindsTheVectorWithZeroError) {
  const u32 w = 96, h = 64;
  std::mt19937 rng(2);
  std::vector<u8> ref(size_t(w) * h);
  for (u8& v : ref) v = u8(rng());
  auto src = Shifted(ref, w, h, 3, -2);
  std::vector<BlockDecision> d(w / 8 * h / 8);
  MotionSearch(Plane(src.data(), ref.data(), w, h, nullptr, d.data()), 15);
  for (u32 by = 1; by < h / 8; ++by)
    for (u32 bx = 0; bx + 1 < w / 8; ++bx) {
      const BlockDecision& b = d[by * (w / 8) + bx];
      ASSERT_EQ(3, b.MotionX) << bx << "," << by;
      ASSERT_EQ(-2, b.MotionY) << bx << "," << by;
      const u8* s = src.data() + by * 8 * w + bx * 8;
      EXPECT_EQ(0u, Sad8x8(s, w, s + 3 - 2 * ptrdiff_t(w) + (ref.data() - src.data()), w));
    }
  // The left column searches no negative x and the top row no negative y.
  for (const BlockDecision& b : d) {
    const size_t k = &b - d.data();
    if (k % (w / 8) == 0) {
      EXPECT_GE(b.MotionX, 0);
    }
    if (k < w / 8) {
      EXPECT_GE(b.MotionY, 0);
    }
  }
}

TEST(Analysis8, EqualErrorsKeepTheFirstOffsetInSearchOrder) {
  const u32 w = 48, h = 48;
  std::vector<u8> ref(size_t(w) * h, 100), src(size_t(w) * h, 100);
  // Everything equal: the very first offset (0, 0) wins.
  MotionVector v = MotionSearchBlock({src.data(), ref.data(), w, h, nullptr}, 16, 16, 15);
  EXPECT_EQ(0, v.X);
  EXPECT_EQ(0, v.Y);
  // The block's texture sits in the reference at +5 and at -5 columns: the positive offset
  // comes first in the order 0, 1, .., +max, -max, .., -1 and a later equal sum never replaces it.
  std::mt19937 rng(12);
  u8 texture[64];
  for (u8& v : texture) v = u8(rng());
  std::vector<u8> src2(size_t(w) * h, 100), ref2(size_t(w) * h, 100);
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) {
      src2[(16 + y) * w + 16 + x] = texture[8 * y + x];
      ref2[(16 + y) * w + 21 + x] = texture[8 * y + x];
      ref2[(16 + y) * w + 11 + x] = texture[8 * y + x];
    }
  v = MotionSearchBlock({src2.data(), ref2.data(), w, h, nullptr}, 16, 16, 15);
  EXPECT_EQ(5, v.X);
  EXPECT_EQ(0, v.Y);
}

TEST(Analysis8, KeyFramesAndFlatBlocks) {
  const u32 w = 64, h = 32;
  auto plane = Picture(w, h, 3);
  for (u32 x = 0; x < 8; ++x)
    for (u32 y = 0; y < 8; ++y) plane[y * w + x] = 77;  // block 0 flat
  const PlaneTuning t = TypicalTuning();
  std::vector<BlockDecision> d(w / 8 * h / 8);
  AnalysePlane8(Plane(plane.data(), nullptr, w, h, &t, d.data()));
  ASSERT_EQ(1, d[0].Count);
  EXPECT_EQ(kBlockFill, d[0].Type[0]);
  EXPECT_EQ(77, d[0].Parameter[0]);
  for (const BlockDecision& b : d)
    for (u32 i = 0; i < b.Count; ++i) {
      EXPECT_NE(kBlockSkip, b.Type[i]);
      EXPECT_NE(kBlockMotionCopy, b.Type[i]);
      EXPECT_NE(kBlockMotionResidue, b.Type[i]);
      EXPECT_NE(kBlockInterDct, b.Type[i]);
      if (i) {  // increasing rate, decreasing distortion
        EXPECT_GT(b.Rate[i], b.Rate[i - 1]);
        EXPECT_LT(b.Distortion[i], b.Distortion[i - 1]);
      }
    }
  // Inter frame: the flat block that changed has Skip and Fill only.
  auto ref = plane;
  for (u32 x = 0; x < 8; ++x) ref[3 * w + x] = 90;
  AnalysePlane8(Plane(plane.data(), ref.data(), w, h, &t, d.data()));
  ASSERT_EQ(2, d[0].Count);
  EXPECT_EQ(kBlockSkip, d[0].Type[0]);
  EXPECT_EQ(kBlockFill, d[0].Type[1]);
}

// Pattern colours of sorted samples: at a split i the lower colour is the median of s0..si (the
// split sample included) and the upper colour the median of si..s63; the first of equal sums wins.
TEST(Analysis8, PatternColoursOfSortedSamples) {
  struct Case {
    const char* Name;
    std::vector<std::pair<u8, u32>> Runs;  // value, count; 64 samples in all, ascending
    u8 E, F;
  };
  const Case cases[] = {
      {"one low sample", {{10, 1}, {200, 63}}, 105, 200},  // the median of 10 and 200
      {"two low samples", {{10, 1}, {20, 1}, {200, 62}}, 20, 200},
      {"one high sample", {{10, 63}, {200, 1}}, 10, 200},
      {"halves", {{50, 32}, {150, 32}}, 50, 150},
      {"three levels, equal sums", {{0, 20}, {100, 24}, {200, 20}}, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    u8 sorted[64];
    u32 n = 0;
    for (const auto& run : c.Runs)
      for (u32 i = 0; i < run.second; ++i) sorted[n++] = run.first;
    ASSERT_EQ(n, 64u);
    u8 e = 0, f = 0;
    ASSERT_TRUE(PatternColours(sorted, &e, &f));
    EXPECT_EQ(e, c.E);
    EXPECT_EQ(f, c.F);
  }
  u8 flat[64];
  memset(flat, 7, sizeof flat);
  u8 e, f;
  EXPECT_FALSE(PatternColours(flat, &e, &f));
}

// Sorting by counts, at the sizes the analyses use (64 and 256) and around the byte-count limit,
// with one value only, two values and any.
TEST(Analysis8, SortSamplesSorts) {
  std::mt19937 rng(14);
  for (u32 n : {1u, 2u, 17u, 63u, 64u, 200u, 255u, 256u}) {
    for (int round = 0; round < 200; ++round) {
      std::vector<u8> in(n), out(n);
      for (u8& v : in) v = round % 3 == 0 ? u8(rng()) : round % 3 == 1 ? u8(rng() & 1 ? 250 : 3) : u8(77);
      SortSamples(in.data(), n, out.data());
      std::vector<u8> want = in;
      std::sort(want.begin(), want.end());
      ASSERT_EQ(want, out) << n << " " << round;
    }
  }
}

// The splits priced sample by sample, as the rule reads.
bool PatternColoursModel(const u8 s[64], u8* e, u8* f) {
  if (s[0] == s[63]) return false;
  const auto median = [](const u8* v, u32 n) { return u8(n & 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) >> 1); };
  u32 best = ~0u;
  int lastE = -1, lastF = -1;
  for (u32 i = 1; i < 64; ++i) {
    if (s[i] == s[i - 1]) continue;
    const u8 ce = median(s, i + 1), cf = median(s + i, 64 - i);
    if (ce == lastE && cf == lastF) continue;
    lastE = ce;
    lastF = cf;
    u32 err = 0;
    for (u32 j = 0; j < 64; ++j) err += u32(abs(int(s[j]) - int(j < i ? ce : cf)));
    if (err < best) {
      best = err;
      *e = ce;
      *f = cf;
      if (!err) break;
    }
  }
  return true;
}

// The search against the scan, at every range of sorted blocks (one value, two, runs of equal
// samples, the extremes 0 and 255) and every value from below the least to above the greatest.
TEST(Analysis8, SortedFirstAboveMatchesTheScan) {
  std::mt19937 rng(15);
  for (int round = 0; round < 12; ++round) {
    std::vector<u8> block(64);
    for (u8& v : block) v = round % 4 == 0 ? u8(rng()) : round % 4 == 1 ? u8(rng() % 3 * 127) : round % 4 == 2 ? u8(200) : u8(rng() & 1 ? 255 : 0);
    std::sort(block.begin(), block.end());
    for (u32 from = 0; from <= 64; ++from)
      for (u32 to = from; to <= 64; ++to)
        for (u32 c = 0; c < 256; ++c)
          ASSERT_EQ(SortedFirstAboveModel(block.data(), from, to, c), SortedFirstAbove(block.data(), from, to, c))
              << "round " << round << " [" << from << ", " << to << ") c " << c;
  }
}

// Random blocks of few and of many values, and of only 0 and 255, against the model.
TEST(Analysis8, PatternColoursMatchTheModel) {
  std::mt19937 rng(12);
  for (int round = 0; round < 20000; ++round) {
    u8 block[64], sorted[64];
    const u32 values = 2 + round % 7;
    for (u8& v : block) v = round % 3 == 0 ? u8(rng()) : round % 3 == 1 ? u8(rng() % values * 37) : u8(rng() & 1 ? 255 : 0);
    SortSamples(block, 64, sorted);
    u8 e = 0, f = 0, me = 0, mf = 0;
    ASSERT_EQ(PatternColoursModel(sorted, &me, &mf), PatternColours(sorted, &e, &f)) << round;
    ASSERT_EQ(me, e) << round;
    ASSERT_EQ(mf, f) << round;
  }
}

// The plane writer, given any stored point, reconstructs a block whose error against the
// source is exactly the stored distortion.
TEST(Analysis8, StoredDistortionsAreWhatTheWriterReconstructs) {
  const u32 w = 80, h = 48;
  auto ref = Picture(w, h, 4);
  auto src = Shifted(ref, w, h, -2, 1);
  std::mt19937 rng(4);
  for (size_t i = 0; i < src.size(); i += 7) src[i] = u8(src[i] + rng() % 9);  // noise over motion
  const PlaneTuning t = TypicalTuning();
  std::vector<BlockDecision> d(w / 8 * h / 8);
  for (u32 key = 0; key < 2; ++key) {
    AnalysePlane8(Plane(src.data(), key ? nullptr : ref.data(), w, h, &t, d.data()));
    u32 seen[16] = {};
    for (const BlockDecision& b : d)
      for (u32 i = 0; i < b.Count; ++i) ++seen[b.Type[i]];
    for (u32 type : {3u, 5u, 6u, 8u, 9u}) EXPECT_GT(seen[type], 0u) << type;
    if (!key) {
      for (u32 type : {2u, 4u, 7u}) EXPECT_GT(seen[type], 0u) << type;
    }
    std::vector<u8> out(PlaneWriteMaxBytes(w, h)), scratch(PlaneWriteScratchBytes(w, h)), recon(src.size());
    for (u32 i = 0; i < kMaxStoredPoints; ++i) {
      for (BlockDecision& b : d) {
        const u32 p = i < b.Count ? i : b.Count - 1u;
        b.ChosenType = b.Type[p];
        b.ChosenParameter = b.Parameter[p];
      }
      PlaneWriteJob job{out.data(), u32(out.size()), d.data(), src.data(), ref.data(), recon.data(),
                        w, h, nullptr, scratch.data(), u32(scratch.size())};
      ASSERT_NE(0u, PlaneWrite(&job));
      for (u32 k = 0; k < d.size(); ++k) {
        const u32 p = i < d[k].Count ? i : d[k].Count - 1u;
        const ptrdiff_t at = ptrdiff_t(k / (w / 8)) * 8 * w + (k % (w / 8)) * 8;
        ASSERT_EQ(d[k].Distortion[p], Sad8x8(recon.data() + at, w, src.data() + at, w))
            << "block " << k << " point " << p << " type " << int(d[k].Type[p]) << " key " << key;
      }
    }
  }
}

TEST(Analysis16, StoredDistortionsAreWhatTheWriterReconstructs) {
  const u32 w = 88, h = 40;  // a last column of blocks and a last row outside every area
  auto ref = Picture(w, h, 5);
  auto src = Shifted(ref, w, h, 1, 1);
  const PlaneTuning t = TypicalTuning();
  const u32 perRow = w / 16, rows = h / 16;
  std::vector<BlockDecision> areas(perRow * rows), blocks(w / 8 * h / 8);
  AnalysePlane16(Plane(src.data(), nullptr, w, h, &t, areas.data()));
  std::vector<u8> out(PlaneWriteMaxBytes(w, h)), scratch(PlaneWriteScratchBytes(w, h)), recon(src.size());
  for (u32 i = 0; i < kMaxAreaPoints; ++i) {
    for (BlockDecision& b : blocks) {
      b = BlockDecision();
      b.ChosenType = kBlockRaw;
    }
    for (u32 k = 0; k < areas.size(); ++k) {
      ASSERT_GE(areas[k].Count, 1);
      ASSERT_LE(areas[k].Count, kMaxAreaPoints);
      const u32 p = i < areas[k].Count ? i : areas[k].Count - 1u;
      const u32 b0 = (k / perRow) * 2 * (w / 8) + (k % perRow) * 2;
      blocks[b0].ChosenType = kBlockScaled;
      blocks[b0].ChosenParameter = areas[k].Parameter[p];
      blocks[b0 + 1].ChosenType = areas[k].Type[p];
      blocks[b0 + w / 8].ChosenType = kBlockScaled;
      blocks[b0 + w / 8 + 1].ChosenType = kBlockScaled;
    }
    PlaneWriteJob job{out.data(), u32(out.size()), blocks.data(), src.data(), ref.data(), recon.data(),
                      w, h, nullptr, scratch.data(), u32(scratch.size())};
    ASSERT_NE(0u, PlaneWrite(&job));
    for (u32 k = 0; k < areas.size(); ++k) {
      const u32 p = i < areas[k].Count ? i : areas[k].Count - 1u;
      const ptrdiff_t at = ptrdiff_t(k / perRow) * 16 * w + (k % perRow) * 16;
      u32 err = 0;
      for (u32 y = 0; y < 16; ++y)
        for (u32 x = 0; x < 16; ++x) err += u32(abs(recon[at + y * w + x] - src[at + y * w + x]));
      ASSERT_EQ(areas[k].Distortion[p], err) << "area " << k << " point " << p;
    }
  }
}

TEST(Analysis16, UnchangedAndFlatAreas) {
  const u32 w = 32, h = 32;
  // Every 2x2 square one value, so each area's reduction doubled is the area itself.
  auto picture = Picture(w, h, 6);
  std::vector<u8> plane(picture.size());
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) plane[y * w + x] = picture[(y & ~1u) * w + (x & ~1u)];
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) plane[y * w + x] = 9;
  const PlaneTuning t = TypicalTuning();
  std::vector<BlockDecision> areas(4);
  AnalysePlane16(Plane(plane.data(), plane.data(), w, h, &t, areas.data()));
  for (const BlockDecision& a : areas) EXPECT_EQ(0, a.Count);
  AnalysePlane16(Plane(plane.data(), nullptr, w, h, &t, areas.data()));
  ASSERT_EQ(1, areas[0].Count);
  EXPECT_EQ(kBlockFill, areas[0].Type[0]);
  EXPECT_EQ(9, areas[0].Parameter[0]);
  EXPECT_EQ(s32(t.ColourRate + 2 * t.BlockTypeRate + t.SubBlockTypeRate), areas[0].Rate[0]);
}

// The decisions must not depend on how many threads share the work, nor on whether the threads
// are made per fan-out or kept in a pool whose size changes from run to run.
TEST(AnalysisThreads, DecisionsIdenticalForAnyThreadCount) {
  const u32 w = 136, h = 72;
  auto ref = Picture(w, h, 7);
  auto src = Shifted(ref, w, h, 2, -1);
  std::mt19937 rng(8);
  for (size_t i = 0; i < src.size(); i += 5) src[i] = u8(src[i] ^ (rng() & 7));
  const PlaneTuning t = TypicalTuning();
  const u32 before = FanOutThreads();
  std::vector<BlockDecision> first8, first16;
  FanOutPool* pool = FanOutPoolCreate();
  ASSERT_NE(nullptr, pool);
  const u32 counts[4] = {1, 2, 5, 32};
  for (u32 run = 0; run < 8; ++run) {
    const u32 threads = counts[run % 4];
    FanOutSetThreads(threads);
    FanOutPool* with = run < 4 ? nullptr : pool;
    std::vector<BlockDecision> d8(w / 8 * h / 8), d16((w / 16) * (h / 16));
    AnalysePlane8(Plane(src.data(), ref.data(), w, h, &t, d8.data()), with);
    AnalysePlane16(Plane(src.data(), ref.data(), w, h, &t, d16.data()), with);
    if (first8.empty()) {
      first8 = d8;
      first16 = d16;
      continue;
    }
    EXPECT_EQ(0, memcmp(first8.data(), d8.data(), d8.size() * sizeof(BlockDecision))) << threads;
    EXPECT_EQ(0, memcmp(first16.data(), d16.data(), d16.size() * sizeof(BlockDecision))) << threads;
  }
  FanOutPoolDestroy(pool);
  FanOutSetThreads(before);
}

// Pricing only the cheap candidates first and the rest where the allocation needs them chooses
// exactly what pricing every block whole chooses, at budgets from nothing to everything, in key
// and inter frames of one plane and of two planes allocated together.
TEST(DeferredPricing, ChoosesWhatWholePricingChooses) {
  const u32 w = 96, h = 64;
  auto ref = Picture(w, h, 11);
  auto src = Shifted(ref, w, h, 1, 2);
  std::mt19937 rng(12);
  for (size_t i = 0; i < src.size(); i += 3) src[i] = u8(src[i] + rng() % 5);
  // A second plane: flatter, half the blocks unchanged.
  std::vector<u8> ref2(size_t(w / 2) * (h / 2)), src2(ref2.size());
  for (size_t i = 0; i < ref2.size(); ++i) {
    ref2[i] = u8(100 + (i % 48) / 6);
    src2[i] = i < ref2.size() / 2 ? ref2[i] : u8(ref2[i] + (rng() % 9));
  }
  PlaneTuning t = TypicalTuning();
  PlaneTuning t2 = t;
  t2.ColourRate = 700;  // dear candidates cheaper than Raw, so the sweeps have work
  t2.MotionRate = 1100;
  const u32 blocks1 = (w / 8) * (h / 8), blocks2 = (w / 16) * (h / 16);
  const u64 budgets[] = {0, 3, 20, 60, 150, 400, 1500, 6000, 100000};
  u32 run = 0;
  for (u32 key = 0; key < 2; ++key)
    for (u32 planes = 1; planes <= 2; ++planes)
      for (u64 budget : budgets) {
        SCOPED_TRACE(testing::Message() << "key " << key << " planes " << planes << " budget " << budget);
        const u32 count = blocks1 + (planes == 2 ? blocks2 : 0);
        // Every other run in the caller's room, a heap block of just the size it asks for.
        std::vector<u8> room(++run % 2 ? AllocateBlocks8RoomBytes(count) : 0);
        std::vector<BlockDecision> whole(count), deferred(count);
        std::vector<u32> list(count, 0xDEAD);  // every entry written by the analysis
        for (u32 defer = 0; defer < 2; ++defer) {
          std::vector<BlockDecision>& d = defer ? deferred : whole;
          u32* deferList = defer ? list.data() : nullptr;
          AnalysePlane8(Plane(src.data(), key ? nullptr : ref.data(), w, h, &t, d.data()), nullptr, deferList);
          if (planes == 2)
            AnalysePlane8(Plane(src2.data(), key ? nullptr : ref2.data(), w / 2, h / 2, &t2, d.data() + blocks1),
                          nullptr, deferList ? deferList + blocks1 : nullptr);
          if (!defer) {
            ASSERT_EQ(1u, BitAllocate(d.data(), count, budget));
            continue;
          }
          u32 waiting = 0;
          for (u32 entry : list) waiting += entry != kNothingDeferred;
          EXPECT_GT(waiting, count / 4);  // the case has blocks to defer
          const PlaneSamples order[2] = {{src.data(), key ? nullptr : ref.data(), w, h, &t},
                                         {src2.data(), key ? nullptr : ref2.data(), w / 2, h / 2, &t2}};
          ASSERT_EQ(1u, AllocateBlocks8(d.data(), order, planes, list.data(), budget,
                                        room.empty() ? nullptr : room.data()));
        }
        for (u32 i = 0; i < count; ++i) {
          SCOPED_TRACE(i);
          EXPECT_EQ(whole[i].Chosen, deferred[i].Chosen);
          EXPECT_EQ(whole[i].ChosenType, deferred[i].ChosenType);
          EXPECT_EQ(whole[i].ChosenParameter, deferred[i].ChosenParameter);
          EXPECT_EQ(whole[i].ChosenRate, deferred[i].ChosenRate);
          EXPECT_EQ(whole[i].ChosenDistortion, deferred[i].ChosenDistortion);
        }
      }
}

// What the deferral rests on: no Pattern, RunFill, IntraDct, MotionResidue or InterDct point of
// any block costs less than LeastDearRate (no Pattern or RunFill point less than
// LeastPatternRunFillRate), and a block the partial pricings call whole gets the very points of
// the whole pricing.
TEST(DeferredPricing, DearPointsCostAtLeastTheBound) {
  std::mt19937 rng(13);
  PlaneTuning t = TypicalTuning();
  u32 dearSeen = 0, wholeSeen = 0;
  for (u32 round = 0; round < 3000; ++round) {
    // Cheap estimates make the dear candidates as cheap as they get next to Raw.
    t.ColourRate = 640 + rng() % 1400;
    t.RunValueRate = 384 + rng() % 640;
    t.PatternRate = 8192 + rng() % 8192;
    t.MotionRate = 1024 + rng() % 1536;
    t.IntraDcRate = 1152 + rng() % 1664;
    t.InterDcRate = 947 + rng() % 1869;
    BlockInputs in;
    const u32 kind = round % 4;
    const u32 spread = 1 + rng() % (kind == 0 ? 3 : kind == 1 ? 20 : 255);
    const u32 base = rng() % (256 - (spread < 256 ? spread : 255));
    for (u32 i = 0; i < 64; ++i) {
      in.Source[i] = u8(base + rng() % spread);
      in.Same[i] = kind == 3 && i % 3 ? in.Source[i] : u8(base + rng() % spread);
      in.Displaced[i] = u8(in.Source[i] + (rng() % 3) - 1);
      in.Residue[i] = s8(in.Source[i] - in.Displaced[i]);
    }
    in.Inter = round % 2;
    OperatingPoint all[kMaxCandidates];
    const u32 n = BlockCandidates8(&in, &t, all);
    const s64 least = LeastDearRate(&t, in.Inter), leastRuns = LeastPatternRunFillRate(&t);
    // The RunFill sweep's tolerances rise from 0 within the block's range of values.
    const u32 range = *std::max_element(in.Source, in.Source + 64) - *std::min_element(in.Source, in.Source + 64);
    u32 runFills = 0;
    for (u32 i = 0; i < n; ++i) runFills += all[i].Type == kBlockRunFill;
    ASSERT_LE(runFills, range + 1) << round;
    for (u32 i = 0; i < n; ++i) {
      const u32 type = all[i].Type;
      if (type == kBlockSkip || type == kBlockFill || type == kBlockMotionCopy || type == kBlockRaw)
        continue;
      ++dearSeen;
      ASSERT_GE(all[i].Rate, least) << round << " type " << type;
      if (type == kBlockPattern || type == kBlockRunFill) {
        ASSERT_GE(all[i].Rate, leastRuns) << round;
      }
    }
    // Priced cheaply, then with all but Pattern and RunFill.
    for (u32 medium = 0; medium < 2; ++medium) {
      OperatingPoint part[kMaxCandidates];
      s64 dearFrom = 1;
      const u32 m = medium ? BlockMediumCandidates8(&in, &t, part, &dearFrom)
                           : BlockCheapCandidates8(&in, &t, part, &dearFrom);
      if (dearFrom) {
        EXPECT_EQ(dearFrom, medium ? leastRuns : least);
        continue;
      }
      ++wholeSeen;
      ASSERT_EQ(n, m) << round;
      for (u32 i = 0; i < n; ++i) {
        EXPECT_EQ(all[i].Rate, part[i].Rate);
        EXPECT_EQ(all[i].Distortion, part[i].Distortion);
        EXPECT_EQ(all[i].Type, part[i].Type);
        EXPECT_EQ(all[i].Parameter, part[i].Parameter);
      }
    }
  }
  EXPECT_GT(dearSeen, 1000u);
  EXPECT_GT(wholeSeen, 200u);
}

// The least counts the bound is made of are reached, and never undercut: one AC coefficient of
// magnitude 1, one residue value of 1, and a block of one colour (four runs of sixteen).
TEST(DeferredPricing, LeastCountsAreExact) {
  std::mt19937 rng(14);
  u32 leastAc = ~0u, leastStep = ~0u;
  for (u32 round = 0; round < 4000; ++round) {
    s16 coeffs[64] = {};
    s8 residue[64] = {};
    const u32 values = 1 + rng() % 3;
    for (u32 k = 0; k < values; ++k) {
      const s32 v = round % 2 ? 1 : s32(rng() % 7) - 3;
      coeffs[1 + rng() % 63] = s16(v ? v : 1);
      residue[rng() % 64] = s8(v ? v : -1);
    }
    leastAc = std::min(leastAc, CoeffBitCount(coeffs));
    u8 motion[64], source[64];
    for (u32 i = 0; i < 64; ++i) {
      motion[i] = u8(rng());
      source[i] = u8(motion[i] + residue[i]);
    }
    ResidueStep steps[128];
    ASSERT_GT(ResidueSweep(residue, motion, source, steps, 128), 0u);
    leastStep = std::min(leastStep, steps[0].Bits);
  }
  EXPECT_EQ(leastAc, u32(kLeastAcBits));
  EXPECT_EQ(leastStep, u32(kLeastResidueStepBits));
  u8 flat[64];
  memset(flat, 77, sizeof(flat));
  EXPECT_EQ(RunRate(900, flat, 500), 4 * (900 + 500 + 256));
}

// Deferred areas merge exactly as areas priced whole: the blocks' final choices are the same at
// budgets from nothing to everything, in key and inter frames, with and without alpha.
TEST(DeferredPricing, AreasMergeAsWholeAreas) {
  const u32 w = 96, h = 64, cw = w / 2, ch = h / 2;
  const u32 sizes[kFramePlanes][2] = {{w, h}, {cw, ch}, {cw, ch}, {w, h}};
  std::vector<u8> ref[kFramePlanes], src[kFramePlanes];
  std::mt19937 rng(15);
  u32 blocks = 0, areas = 0;
  for (u32 p = 0; p < kFramePlanes; ++p) {
    const u32 pw = sizes[p][0], ph = sizes[p][1];
    ref[p] = Picture(pw, ph, 20 + p);
    src[p] = Shifted(ref[p], pw, ph, s32(p % 2), 1);
    for (size_t i = 0; i < src[p].size(); i += 4) src[p][i] = u8(src[p][i] + rng() % 7);
    if (p == kFrameAlpha)
      for (size_t i = 0; i < src[p].size(); ++i) src[p][i] = u8(i % pw * 2);
    if (p == kFrameCr)  // smooth: a ramp each way
      for (size_t i = 0; i < src[p].size(); ++i) src[p][i] = u8(i % pw * 3 + i / pw * 2);
    blocks += (pw / 8) * (ph / 8);
    areas += (pw / 16) * (ph / 16);
  }
  // Dear Raw and cheap transforms: smooth areas gain most from points the deferral leaves out.
  PlaneTuning t = TypicalTuning();
  t.ColourRate = 2000;
  t.IntraDcRate = 1152;
  t.RunValueRate = 384;
  const u64 budgets[] = {0, 40, 150, 400, 1200, 5000, 100000};
  for (u32 key = 0; key < 2; ++key)
    for (u32 alpha = 0; alpha < 2; ++alpha) {
      // The blocks, and the areas whole and deferred, analysed once for every budget.
      std::vector<BlockDecision> d8(blocks), d16[2] = {std::vector<BlockDecision>(areas),
                                                       std::vector<BlockDecision>(areas)};
      std::vector<u32> areaList(areas, 0xDEAD);  // the deferred list, used up by each merge
      MergePlane merge[kFramePlanes];
      PlaneSamples from[kFramePlanes];
      u32 at8 = 0, at16 = 0, allocated = 0;
      for (u32 p = 0; p < kFramePlanes; ++p) {
        const u32 pw = sizes[p][0], ph = sizes[p][1];
        const u32 present = p != kFrameAlpha || alpha;
        const u8* r = key ? nullptr : ref[p].data();
        merge[p] = {nullptr, nullptr, pw, ph, present};
        from[p] = {src[p].data(), r, pw, ph, &t};
        if (present) {
          AnalysePlane8(Plane(src[p].data(), r, pw, ph, &t, d8.data() + at8));
          for (u32 defer = 0; defer < 2; ++defer)
            AnalysePlane16(Plane(src[p].data(), r, pw, ph, &t, d16[defer].data() + at16), nullptr,
                           defer ? areaList.data() + at16 : nullptr);
          allocated += (pw / 8) * (ph / 8);
        }
        at8 += (pw / 8) * (ph / 8);
        at16 += (pw / 16) * (ph / 16);
      }
      // The areas of the present planes and the blocks under Y's, Cr's and Cb's.
      const u32 presentAreas = at16 - (alpha ? 0 : (sizes[kFrameAlpha][0] / 16) * (sizes[kFrameAlpha][1] / 16));
      const u32 mergedBlocks = allocated - (alpha ? (sizes[kFrameAlpha][0] / 8) * (sizes[kFrameAlpha][1] / 8) : 0);
      u32 run = 0;
      for (u64 budget : budgets) {
        SCOPED_TRACE(testing::Message() << "key " << key << " alpha " << alpha << " budget " << budget);
        // Every other run in the caller's room, a heap block of just the size it asks for.
        std::vector<u8> room(++run % 2 ? MergeAreas16RoomBytes(presentAreas, mergedBlocks) : 0);
        std::vector<BlockDecision> chosen[2];
        for (u32 defer = 0; defer < 2; ++defer) {
          std::vector<BlockDecision> b8 = d8, b16 = d16[defer];
          MergePlane m[kFramePlanes];
          for (u32 p = 0, a8 = 0, a16 = 0; p < kFramePlanes; ++p) {
            m[p] = merge[p];
            m[p].Blocks = b8.data() + a8;
            m[p].Areas = m[p].Present ? b16.data() + a16 : nullptr;
            a8 += (sizes[p][0] / 8) * (sizes[p][1] / 8);
            a16 += (sizes[p][0] / 16) * (sizes[p][1] / 16);
          }
          ASSERT_EQ(1u, BitAllocate(b8.data(), allocated, budget));
          std::vector<u32> list = areaList;
          if (defer) ASSERT_EQ(1u, MergeAreas16(m, from, list.data(), budget, room.empty() ? nullptr : room.data()));
          else ASSERT_EQ(1u, MergeScaled(m, budget));
          chosen[defer] = b8;
        }
        for (size_t i = 0; i < chosen[0].size(); ++i) {
          SCOPED_TRACE(i);
          EXPECT_EQ(chosen[0][i].ChosenType, chosen[1][i].ChosenType);
          EXPECT_EQ(chosen[0][i].ChosenParameter, chosen[1][i].ChosenParameter);
          EXPECT_EQ(chosen[0][i].ChosenRate, chosen[1][i].ChosenRate);
          EXPECT_EQ(chosen[0][i].ChosenDistortion, chosen[1][i].ChosenDistortion);
        }
      }
    }
}

// The bound on the steps a deferred block's other points could offer, where it is reached: a
// block of four bands priced cheaply has only Fill and Raw, yet whole its RunFill point of four
// runs costs just the bound and removes all of Fill's error. Beside it a block priced whole
// offers one step, and the budget is just enough for one of the two. When that step is exactly
// as steep as the bands' RunFill step, the whole allocation takes the bands' (of equal slopes,
// the one queued last): the deferred allocation must price the bands block to find it. When the
// other step is steeper by a unit of rate, it is taken, and the bands block stays as it is,
// never priced further.
TEST(DeferredPricing, AtTheEdgeOfTheBound) {
  const u32 w = 16, h = 8;
  std::vector<u8> src(w * h, 0);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 8; x < w; ++x) src[y * w + x] = u8(40 * (1 + y / 2));
  PlaneTuning t = TypicalTuning();
  t.BlockTypeRate = 500;
  t.ColourRate = 1000;
  t.RunValueRate = 400;
  t.PatternRate = 16384;
  t.IntraDcRate = 4000;
  const s32 runs = 4 * (1000 + 400 + 256) + 1024;  // four runs of sixteen
  ASSERT_EQ(LeastDearRate(&t, 0), runs);
  const s32 fill = 500 + 1000, fillError = 16 * (60 + 20 + 20 + 60), ranFill = runs + 500;
  const u64 budget = 5;  // bytes
  const PlaneSamples samples{src.data(), nullptr, w, h, &t};
  for (const s32 other : {ranFill - fill, ranFill - fill - 1}) {
    SCOPED_TRACE(testing::Message() << "other step's rate " << other);
    // The other block's step, then the bands' cheapest point, use the budget up exactly.
    const BlockDecision lone = Steps(s32(budget * 2048) - fill - other, {{other, u32(fillError)}});
    std::vector<BlockDecision> whole(2), deferred(2);
    AnalysePlane8(Plane(src.data(), nullptr, w, h, &t, whole.data()));
    ASSERT_EQ(whole[1].Count, 2u);
    EXPECT_EQ(whole[1].Rate[0], fill);
    EXPECT_EQ(whole[1].Distortion[0], u32(fillError));
    EXPECT_EQ(whole[1].Type[1], kBlockRunFill);
    EXPECT_EQ(whole[1].Rate[1], ranFill);
    EXPECT_EQ(whole[1].Distortion[1], 0u);
    whole[0] = lone;
    ASSERT_EQ(1u, BitAllocate(whole.data(), 2, budget));
    std::vector<u32> list(2, 0xDEAD);
    AnalysePlane8(Plane(src.data(), nullptr, w, h, &t, deferred.data()), nullptr, list.data());
    ASSERT_EQ(list[1], u32(ranFill));
    ASSERT_EQ(deferred[1].Type[1], kBlockRaw);
    deferred[0] = lone;
    list[0] = kNothingDeferred;
    std::vector<u8> room(AllocateBlocks8RoomBytes(2));
    ASSERT_EQ(1u, AllocateBlocks8(deferred.data(), &samples, 1, list.data(), budget, room.data()));
    const bool steeper = other < ranFill - fill;
    EXPECT_EQ(whole[0].Chosen, steeper ? 1u : 0u);
    EXPECT_EQ(whole[1].Chosen, steeper ? 0u : 1u);
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(whole[i].ChosenType, deferred[i].ChosenType);
      EXPECT_EQ(whole[i].ChosenRate, deferred[i].ChosenRate);
      EXPECT_EQ(whole[i].ChosenDistortion, deferred[i].ChosenDistortion);
    }
    // Left at its cheapest point, the bands block was never priced past it.
    if (steeper) {
      EXPECT_EQ(deferred[1].Type[1], kBlockRaw);
    }
  }
}

// A deferred block that moved keeps its partial hull only while thinning would leave its first
// points where they are: for every hull size and chosen point, exactly when ThinPoints keeps
// points 0..c of a hull of that many points in place.
TEST(DeferredPricing, MovedBlocksStayOnlyWhereThinningKeepsTheirPoints) {
  BlockDecision d{};
  const s32 rates[5] = {0, 100, 200, 300, 10000};
  const u32 errors[5] = {1000, 500, 300, 200, 0};
  d.Count = 5;
  for (u32 i = 0; i < 5; ++i) {
    d.Rate[i] = rates[i];
    d.Distortion[i] = errors[i];
  }
  const u32 dearFrom = 5000;   // the rest offers slopes well below every step taken
  const double lastTaken = 1;  // the flattest step taken (point 3's own)
  for (u32 c = 1; c <= 3; ++c)
    for (u32 n = 30; n <= 70; ++n) {
      d.Chosen = u8(c);
      OperatingPoint hull[70];
      for (u32 i = 0; i < n; ++i) hull[i] = OperatingPoint{s32(i), 0, u16(i), 0};
      const u32 kept = ThinPoints(hull, n, kMaxStoredPoints);
      bool inPlace = kept > c;
      for (u32 k = 0; k <= c && inPlace; ++k) inPlace = hull[k].Parameter == k;
      EXPECT_EQ(inPlace, StaysWhereItIs(d, dearFrom, lastTaken, n)) << "c " << c << " n " << n;
    }
  // From point 1 the rest could offer 500 / 1000 at most: below the flattest step taken, it
  // stays; at 500 / 200, steeper than that and than point 1's own next step (2), it does not.
  d.Chosen = 1;
  EXPECT_TRUE(StaysWhereItIs(d, 1100, 0.9, 20));
  EXPECT_FALSE(StaysWhereItIs(d, 300, 1, 20));
  // At the edge, the flattest step taken as steep as point 1's next (2): the rest offering
  // just as much from point 1 (500 / 250) might be taken on a tie, so the block is priced; a
  // unit dearer, it stays.
  EXPECT_FALSE(StaysWhereItIs(d, 350, 2, 20));
  EXPECT_TRUE(StaysWhereItIs(d, 351, 2, 20));
}

// A frame's planes analysed in one fan-out (blocks and areas of Y, Cr and Cb one after another)
// give each plane what it gets analysed alone, at any thread count, whole or deferred.
TEST(FrameAnalysis, IsEachPlaneAnalysedAlone) {
  const u32 sizes[3][2] = {{64, 48}, {32, 24}, {32, 24}};
  std::vector<u8> src[3], ref[3];
  for (u32 p = 0; p < 3; ++p) {
    src[p] = Picture(sizes[p][0], sizes[p][1], 20 + p);
    ref[p] = Shifted(src[p], sizes[p][0], sizes[p][1], 2, 1);
  }
  const PlaneTuning t = TypicalTuning();
  const u32 before = FanOutThreads();
  FanOutPool* pool = FanOutPoolCreate();
  for (u32 key = 0; key < 2; ++key)
    for (u32 defer = 0; defer < 2; ++defer) {
      std::vector<BlockDecision> alone8, alone16;
      std::vector<u32> aloneList8, aloneList16;  // the deferred lists
      for (u32 p = 0; p < 3; ++p) {
        const u32 w = sizes[p][0], h = sizes[p][1];
        std::vector<BlockDecision> b(w / 8 * h / 8), a((w / 16) * (h / 16));
        std::vector<u32> listB(b.size()), listA(a.size());
        const u8* r = key ? nullptr : ref[p].data();
        AnalysePlane8(Plane(src[p].data(), r, w, h, &t, b.data()), nullptr, defer ? listB.data() : nullptr);
        AnalysePlane16(Plane(src[p].data(), r, w, h, &t, a.data()), nullptr, defer ? listA.data() : nullptr);
        alone8.insert(alone8.end(), b.begin(), b.end());
        alone16.insert(alone16.end(), a.begin(), a.end());
        aloneList8.insert(aloneList8.end(), listB.begin(), listB.end());
        aloneList16.insert(aloneList16.end(), listA.begin(), listA.end());
      }
      for (u32 threads : {1u, 3u, 8u}) {
        FanOutSetThreads(threads);
        std::vector<BlockDecision> frame8(alone8.size()), frame16(alone16.size());
        std::vector<u32> list8(aloneList8.size()), list16(aloneList16.size());
        AnalysisPlane blocks[3], areas[3];
        for (u32 p = 0, at8 = 0, at16 = 0; p < 3; ++p) {
          const u32 w = sizes[p][0], h = sizes[p][1];
          const PlaneSamples samples{src[p].data(), key ? nullptr : ref[p].data(), w, h, &t};
          blocks[p] = {samples, frame8.data() + at8};
          areas[p] = {samples, frame16.data() + at16};
          at8 += w / 8 * h / 8;
          at16 += (w / 16) * (h / 16);
        }
        AnalyseFrame8(blocks, 3, pool, defer ? list8.data() : nullptr);
        AnalyseFrame16(areas, 3, pool, defer ? list16.data() : nullptr);
        SCOPED_TRACE(testing::Message() << "key " << key << " defer " << defer << " threads " << threads);
        EXPECT_EQ(0, memcmp(alone8.data(), frame8.data(), alone8.size() * sizeof(BlockDecision)));
        EXPECT_EQ(0, memcmp(alone16.data(), frame16.data(), alone16.size() * sizeof(BlockDecision)));
        EXPECT_EQ(aloneList8, list8);
        EXPECT_EQ(aloneList16, list16);
      }
    }
  FanOutPoolDestroy(pool);
  FanOutSetThreads(before);
}

}  // namespace
