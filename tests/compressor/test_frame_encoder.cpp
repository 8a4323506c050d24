// Frame encoder driver: entropy estimates, the greedy bit allocation, the 16x16 merge and whole
// frames encoded and decoded again plane by plane.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "compressor/colour.h"
#include "compressor/frame_encoder.h"
#include "decoder/video_decoder.h"
#include "tests/compressor/decision_steps.h"
#include "tests/support/bundle_buffers.h"

namespace {

TEST(FrameEncoder, EntropyBytes) {
  u32 counts[256] = {};
  EXPECT_EQ(EntropyBytes(counts, 0), 0u);
  counts[7] = 100;
  EXPECT_EQ(EntropyBytes(counts, 100), 0u);  // one value: no information
  counts[9] = 100;
  EXPECT_EQ(EntropyBytes(counts, 200), 25u);  // 200 samples of one bit
  memset(counts, 0, sizeof(counts));
  for (u32 i = 0; i < 256; ++i) counts[i] = 4;
  EXPECT_EQ(EntropyBytes(counts, 1024), 1024u);  // 8 bits each
  memset(counts, 0, sizeof(counts));
  counts[0] = 1;  // -log2(1 / 2^40) is capped at 32 bits
  EXPECT_EQ(EntropyBytes(counts, u64(1) << 40), 4u);
}

TEST(FrameEncoder, CostsCountChangedSamplesOnly) {
  std::vector<u8> a(64, 10), b(64, 10);
  EXPECT_EQ(InterCostBytes(a.data(), b.data(), 64, 2), 0u);
  for (u32 i = 0; i < 32; ++i) a[i] = 13;  // differs by 3: counted
  for (u32 i = 32; i < 48; ++i) a[i] = 12;  // differs by 2: not counted
  EXPECT_EQ(InterCostBytes(a.data(), b.data(), 64, 2), 0u);  // 32 counted samples of one value
  a[0] = 200;
  EXPECT_GT(InterCostBytes(a.data(), b.data(), 64, 2), 0u);
  EXPECT_EQ(KeyCostBytes(b.data(), 64), 0u);
}

// The cost estimates against their rule written out: the entropy of the histogram of every
// sample (key) or of those that differ from the other frame's by more than the threshold, on
// lengths around each remainder of the four histograms, changes of exactly the threshold and one
// past it, and across 0/255.
TEST(FrameEncoder, CostCountFollowsItsRule) {
  std::mt19937 rng(8);
  for (int round = 0; round < 60; ++round) {
    const size_t n = round < 12 ? size_t(round + 1) : 1 + rng() % 3000;
    const u32 threshold = u32(rng() % 4);
    std::vector<u8> plane(n), other(n);
    for (size_t i = 0; i < n; ++i) {
      plane[i] = u8(round % 2 ? rng() % 3 * 127 : rng());
      other[i] = u8(plane[i] + s32(rng() % (2 * threshold + 5)) - s32(threshold + 2));
    }
    u32 all[256] = {}, changed[256] = {};
    u64 changedCount = 0;
    for (size_t i = 0; i < n; ++i) {
      ++all[plane[i]];
      if (u32(std::abs(int(plane[i]) - int(other[i]))) > threshold) {
        ++changed[plane[i]];
        ++changedCount;
      }
    }
    ASSERT_EQ(EntropyBytes(all, n), KeyCostBytes(plane.data(), n)) << round;
    ASSERT_EQ(EntropyBytes(changed, changedCount), InterCostBytes(plane.data(), other.data(), n, threshold))
        << round;
  }
}

// A frame's estimate counted in bands over the threads is the sum of its planes' whole-plane
// estimates: planes of sizes that do not split evenly, smaller than their bands (empty bands),
// and too small for a band of their own, key and inter, at 1, 3 and 8 threads.
TEST(FrameEncoder, FrameCostIsTheSumOfThePlanesCosts) {
  const std::vector<size_t> frames[] = {{4003, 1001, 1001}, {4003, 1001, 1001, 4003}, {17, 1, 1}, {5, 3, 3, 5}};
  const u32 threads[] = {1, 3, 8}, before = FanOutThreads();
  FanOutPool* pool = FanOutPoolCreate();
  std::unique_ptr<FrameCostRoom> room(new FrameCostRoom);
  std::mt19937 rng(5);
  for (const std::vector<size_t>& sizes : frames) {
    std::vector<std::vector<u8>> cur, prev;
    for (size_t n : sizes) {
      cur.emplace_back(n);
      prev.emplace_back(n);
      for (size_t i = 0; i < n; ++i) {
        prev.back()[i] = u8(rng() % 64);
        cur.back()[i] = u8(prev.back()[i] + rng() % 7);  // a change of 0..6: some above 2
      }
    }
    for (u32 key = 0; key < 2; ++key) {
      CostPlane planes[kFramePlanes];
      u64 want = 0;
      for (size_t p = 0; p < sizes.size(); ++p) {
        planes[p] = {cur[p].data(), key ? nullptr : prev[p].data(), sizes[p]};
        want += key ? KeyCostBytes(cur[p].data(), sizes[p]) : InterCostBytes(cur[p].data(), prev[p].data(), sizes[p], 2);
      }
      if (sizes[0] > 1000) {
        ASSERT_GT(want, 0u);
      }
      for (const u32 t : threads) {
        FanOutSetThreads(t);
        EXPECT_EQ(FrameCostBytes(planes, u32(sizes.size()), 2, room.get(), pool), want)
            << sizes.size() << " planes from " << sizes[0] << " key " << key << " threads " << t;
      }
    }
  }
  FanOutPoolDestroy(pool);
  FanOutSetThreads(before);
}

BlockDecision Decision(std::vector<std::pair<s32, u32>> points) {
  BlockDecision d{};
  d.Count = u8(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    d.Type[i] = u8(i + 5);
    d.Parameter[i] = u16(i);
    d.Rate[i] = points[i].first;
    d.Distortion[i] = points[i].second;
  }
  return d;
}

TEST(FrameEncoder, BitAllocateZeroBudgetKeepsCheapestPoints) {
  std::vector<BlockDecision> d = {Decision({{256, 900}, {2048, 100}}),
                                  Decision({{512, 50}, {4096, 0}})};
  ASSERT_EQ(BitAllocate(d.data(), 2, 0), 1u);
  EXPECT_EQ(d[0].Chosen, 0);
  EXPECT_EQ(d[1].ChosenRate, 512);
  EXPECT_EQ(d[1].ChosenDistortion, 50u);
  EXPECT_EQ(d[1].ChosenType, 5u);
}

TEST(FrameEncoder, BitAllocateSpendsWhereErrorFallsMost) {
  // Block 0 gains 800 per 1792 rate, block 1 only 50 per 3584.
  std::vector<BlockDecision> d = {Decision({{256, 900}, {2048, 100}}),
                                  Decision({{512, 50}, {4096, 0}})};
  ASSERT_EQ(BitAllocate(d.data(), 2, 1), 1u);  // 2048 after the 768 of the cheapest points
  EXPECT_EQ(d[0].Chosen, 1);
  EXPECT_EQ(d[1].Chosen, 0);
  // A huge budget takes every block to its last point.
  ASSERT_EQ(BitAllocate(d.data(), 2, 1u << 30), 1u);
  EXPECT_EQ(d[0].Chosen, 1);
  EXPECT_EQ(d[1].Chosen, 1);
  EXPECT_EQ(d[1].ChosenDistortion, 0u);
}

TEST(FrameEncoder, BitAllocateEqualSlopesUpgradeTheLastQueuedFirst) {
  std::vector<BlockDecision> d(3, Decision({{0, 1000}, {2048, 0}}));
  ASSERT_EQ(BitAllocate(d.data(), 3, 1), 1u);  // room for exactly one upgrade
  EXPECT_EQ(d[0].Chosen, 0);
  EXPECT_EQ(d[1].Chosen, 0);
  EXPECT_EQ(d[2].Chosen, 1);
}

// The greedy rule taken literally: the steepest upgrade of all first, of equal slopes the one
// queued last, until the budget (bits x 256) is below 1.
std::vector<u8> GreedyChoices(const std::vector<BlockDecision>& d, u64 budgetBytes) {
  struct Entry {
    double Slope;
    u32 Sequence, Block;
  };
  const auto slope = [&](u32 i, u32 j) {
    const u32 step = u32(d[i].Rate[j + 1] - d[i].Rate[j]);
    return (double(d[i].Distortion[j]) - double(d[i].Distortion[j + 1])) / double(step);
  };
  std::vector<Entry> queue;
  std::vector<u8> chosen(d.size(), 0);
  s64 budget = s64(budgetBytes * 2048);
  u32 sequence = 0;
  for (u32 i = 0; i < d.size(); ++i) {
    if (!d[i].Count) continue;
    budget -= d[i].Rate[0];
    if (d[i].Count >= 2) queue.push_back({slope(i, 0), sequence++, i});
  }
  while (budget >= 1 && !queue.empty()) {
    size_t best = 0;
    for (size_t k = 1; k < queue.size(); ++k)
      if (queue[k].Slope > queue[best].Slope ||
          (queue[k].Slope == queue[best].Slope && queue[k].Sequence > queue[best].Sequence))
        best = k;
    const u32 i = queue[best].Block;
    budget -= s64(u32(d[i].Rate[chosen[i] + 1] - d[i].Rate[chosen[i]]));
    ++chosen[i];
    if (chosen[i] + 1u < d[i].Count) {
      queue[best] = {slope(i, chosen[i]), sequence++, i};
    } else {
      queue.erase(queue.begin() + ptrdiff_t(best));
    }
  }
  return chosen;
}

// Decisions on lower convex hulls whose slopes come from a few values, so that many upgrades of
// different blocks share a slope and many blocks have runs of equal slopes; some blocks repeat
// whole, and with `rising` some have slopes that rise.
std::vector<BlockDecision> TiedDecisions(u32 count, u32 seed, bool rising) {
  std::mt19937 rng(seed);
  const u32 kSlopes = 64;  // slopes 200, 197, ... 11: about one bucket of the allocation each
  const s32 steps[] = {256, 512, 768, 1024};
  std::vector<BlockDecision> d;
  while (d.size() < count) {
    if (!d.empty() && rng() % 4 == 0) {
      d.push_back(d[rng() % d.size()]);
      continue;
    }
    BlockDecision b{};
    b.Count = u8(rng() % 12 == 0 ? rng() % 2 : 2 + rng() % 30);
    s32 rate = s32(rng() % 4) * 256;
    u32 distortion = 400000, slopeAt = rng() % 8;
    for (u32 j = 0; j < b.Count; ++j) {
      b.Type[j] = u8(j % 10);
      b.Parameter[j] = u16(j);
      b.Rate[j] = rate;
      b.Distortion[j] = distortion;
      if (rng() % 3 == 0 && slopeAt + 1 < kSlopes) slopeAt += 1 + rng() % 4;  // else equal slopes
      if (slopeAt >= kSlopes) slopeAt = kSlopes - 1;
      const s32 step = steps[rng() % 4];
      u32 slope = 200 - 3 * slopeAt;
      if (rising && rng() % 16 == 0) slope = 400;
      rate += step;
      distortion -= slope * u32(step) / 256;
    }
    d.push_back(b);
  }
  return d;
}

TEST(FrameEncoder, BitAllocateFollowsTheGreedyRuleWithManyEqualSlopes) {
  const u32 threads[] = {1, 3, 8}, before = FanOutThreads();
  FanOutPool* pool = FanOutPoolCreate();
  for (u32 seed = 1; seed <= 4; ++seed) {
    const bool rising = seed == 4;  // the queue's way for slopes that do not fall
    const std::vector<BlockDecision> start = TiedDecisions(900, seed, rising);
    u64 total = 0;
    for (const BlockDecision& b : start) total += b.Count ? u64(b.Rate[b.Count - 1]) : 0;
    for (const u64 budget : {u64(0), u64(1), total / 2048 / 7, total / 2048 / 3, total / 2048 + 1}) {
      const std::vector<u8> want = GreedyChoices(start, budget);
      for (const u32 t : threads) {
        FanOutSetThreads(t);
        std::vector<BlockDecision> d = start;
        ASSERT_EQ(BitAllocate(d.data(), u32(d.size()), budget, nullptr, pool), 1u);
        u32 wrong = 0;
        for (size_t i = 0; i < d.size(); ++i) {
          wrong += d[i].Chosen != want[i];
          if (d[i].Count) {
            EXPECT_EQ(d[i].ChosenRate, d[i].Rate[d[i].Chosen]);
          }
        }
        EXPECT_EQ(wrong, 0u) << "seed " << seed << " budget " << budget << " threads " << t;
      }
    }
  }
  FanOutPoolDestroy(pool);
  FanOutSetThreads(before);
}

// Slopes over many powers of two, and budgets at the edges where the upgrades of each power of
// two and above are all paid for exactly (the steps are whole bytes, the cheapest points free),
// one byte short and one over: the allocation still follows the greedy rule there.
TEST(FrameEncoder, BitAllocateRunsOutAtEachPowerOfTwoOfTheSlope) {
  std::mt19937 rng(11);
  std::vector<BlockDecision> start(600);
  std::vector<std::pair<double, u32>> steps;  // every upgrade's slope and bytes
  for (BlockDecision& b : start) {
    b = BlockDecision{};
    b.Count = u8(2 + rng() % 6);
    double slope = ldexp(1.0 + (rng() % 1000) / 1000.0, 12 - s32(rng() % 6));
    u32 drops[kMaxStoredPoints], total = 0;
    for (u32 j = 0; j + 1u < b.Count; ++j) {
      const u32 bytes = 1 + rng() % 3;
      b.Rate[j + 1] = b.Rate[j] + s32(bytes * 2048);
      drops[j] = u32(llround(slope * bytes * 2048));
      if (!drops[j]) drops[j] = 1;
      total += drops[j];
      steps.push_back({double(drops[j]) / (bytes * 2048.0), bytes});
      slope /= 1.5 + rng() % 4;  // falling slopes: a lower convex hull
    }
    b.Distortion[0] = total;
    for (u32 j = 0; j + 1u < b.Count; ++j) b.Distortion[j + 1] = b.Distortion[j] - drops[j];
    for (u32 j = 0; j < b.Count; ++j) b.Type[j] = u8(j);
  }
  std::vector<u64> budgets;
  for (s32 e = 14; e >= -8; --e) {
    u64 bytes = 0;
    for (const auto& st : steps)
      if (st.first >= ldexp(1.0, e)) bytes += st.second;
    for (const u64 b : {bytes - (bytes ? 1 : 0), bytes, bytes + 1}) budgets.push_back(b);
  }
  const u32 before = FanOutThreads();
  FanOutPool* pool = FanOutPoolCreate();
  for (const u64 budget : budgets) {
    const std::vector<u8> want = GreedyChoices(start, budget);
    for (const u32 t : {1u, 8u}) {
      FanOutSetThreads(t);
      std::vector<BlockDecision> d = start;
      ASSERT_EQ(BitAllocate(d.data(), u32(d.size()), budget, nullptr, pool), 1u);
      u32 wrong = 0;
      for (size_t i = 0; i < d.size(); ++i) wrong += d[i].Chosen != want[i];
      EXPECT_EQ(wrong, 0u) << "budget " << budget << " threads " << t;
    }
  }
  FanOutPoolDestroy(pool);
  FanOutSetThreads(before);
}

// The allocation where its budget (bits x 256, a byte 2048) runs out exactly: an upgrade that
// leaves one unit is followed by one more (the last may overdraw), one that leaves nothing ends
// it; and ties between equal slopes, the one queued last first. Each case alone takes the queue
// (under 512 decisions); padded with decisions of one point it takes the buckets, where the
// edge falls in the group walk (slopes 8, 4 and 1 lie in three powers of two), in the walk over
// one group's buckets (slopes 12 and 8), between two slopes of the crossing bucket (8.1 and 8)
// or among the upgrades of the crossing slope itself.
TEST(FrameEncoder, BitAllocateAtTheLastUnitOfTheBudget) {
  struct Case {
    const char* Name;
    std::vector<BlockDecision> Decisions;
    std::vector<u8> Chosen;
  };
  const BlockDecision slope1 = Steps(0, {{100, 100}}), slope4 = Steps(0, {{100, 400}});
  const Case cases[] = {
      {"one unit left after the steepest power of two", {Steps(0, {{2047, 2047 * 8}}), slope4, slope1}, {1, 1, 0}},
      {"nothing left after the steepest power of two", {Steps(0, {{2048, 2048 * 8}}), slope4, slope1}, {1, 0, 0}},
      {"one unit left after a bucket", {Steps(0, {{2047, 2047 * 12}}), Steps(0, {{100, 800}}), slope1}, {1, 1, 0}},
      {"nothing left after a bucket", {Steps(0, {{2048, 2048 * 12}}), Steps(0, {{100, 800}}), slope1}, {1, 0, 0}},
      {"one unit left after a slope of the crossing bucket", {Steps(0, {{2047, 16581}}), Steps(0, {{10, 80}}), slope1},
       {1, 1, 0}},
      {"nothing left after a slope of the crossing bucket", {Steps(0, {{2048, 16590}}), Steps(0, {{10, 80}}), slope1},
       {1, 0, 0}},
      {"one unit left after the first of equal slopes", {Fixed(2037), Steps(0, {{2047, 2047 * 8}}), Steps(0, {{10, 80}})},
       {0, 1, 1}},
      {"nothing left after the first of equal slopes", {Fixed(2038), Steps(0, {{2047, 2047 * 8}}), Steps(0, {{10, 80}})},
       {0, 0, 1}},
      {"one unit left after the cheapest points", {Fixed(2047), slope4}, {0, 1}},
      {"nothing left after the cheapest points", {Fixed(2048), slope4}, {0, 0}},
      {"equal first steps: the last queued", {Steps(0, {{1024, 4096}}), Steps(0, {{1024, 4096}}), Steps(0, {{1024, 4096}})},
       {0, 1, 1}},
      {"a second step queued after an equal first step", {Steps(0, {{1024, 8192}, {1024, 4096}}), Steps(0, {{1024, 4096}})},
       {2, 0}},
      {"a decision's equal steps one after another", {Steps(0, {{1024, 4096}, {1024, 4096}}), Steps(0, {{1024, 4096}})},
       {1, 1}},
  };
  const u32 before = FanOutThreads();
  FanOutPool* pool = FanOutPoolCreate();
  for (const Case& c : cases)
    for (const bool padded : {false, true})
      for (const u32 t : {1u, 3u}) {
        SCOPED_TRACE(testing::Message() << c.Name << (padded ? ", padded" : "") << ", threads " << t);
        FanOutSetThreads(t);
        std::vector<BlockDecision> d = c.Decisions;
        if (padded) d.resize(600, Fixed(0));
        ASSERT_EQ(BitAllocate(d.data(), u32(d.size()), 1, nullptr, pool), 1u);
        for (size_t i = 0; i < c.Chosen.size(); ++i) EXPECT_EQ(d[i].Chosen, c.Chosen[i]) << "decision " << i;
        EXPECT_EQ(GreedyChoices(c.Decisions, 1), c.Chosen);
      }
  FanOutPoolDestroy(pool);
  FanOutSetThreads(before);
}

TEST(FrameEncoder, TuningUpdateAveragesTheFourNewestSamples) {
  PlaneTuning t;
  PlaneTuningStart(&t, kFrameY);
  PlaneTuningUpdate(&t);
  EXPECT_EQ(t.BlockTypeRate, 17u * 256 / 10);
  EXPECT_EQ(t.PatternRate, 510u * 256 / 10);
  EXPECT_EQ(t.SubBlockTypeRate, 13u * 256 / 10);
  PlaneTuningStart(&t, kFrameAlpha);
  PlaneTuningUpdate(&t);
  EXPECT_EQ(t.MotionRate, 1792u);  // 70 * 256 / 10
  EXPECT_EQ(t.RunValueRate, 793u);  // 31 * 256 / 10
  PlaneTuningStart(&t, kFrameCr);
  t.Runs.Bits[0] = 1000;  // the writer's newest sample
  t.Runs.Counts[0] = 10;
  PlaneTuningUpdate(&t);
  EXPECT_EQ(t.RunValueRate, 1024u);  // (1000 + 3 * 35) * 256 / 40 capped at the maximum
  EXPECT_EQ(t.Runs.Bits[1], 1000u);
  EXPECT_EQ(t.Runs.Bits[0], 1000u);
}

// ---- Whole frames: every plane decodes to exactly the encoder's reconstruction.

struct Frame {
  u32 Width, Height;
  std::vector<u8> Planes[kFramePlanes];
};

struct EncoderUnderTest {
  u32 Width, Height;  // padded luma size
  PlaneTuning Tuning[kFramePlanes];
  std::vector<u8> Reference[kFramePlanes], Output[kFramePlanes], Stream[kFramePlanes];
  std::vector<u8> Decoded[kFramePlanes];
  bool Alpha;
  FrameScratch* Scratch = nullptr;  // kept from frame to frame when set

  EncoderUnderTest(u32 w, u32 h, bool alpha) : Width(w), Height(h), Alpha(alpha) {
    for (u32 p = 0; p < kFramePlanes; ++p) {
      PlaneTuningStart(&Tuning[p], p);
      const size_t n = size_t(PlaneW(p)) * PlaneH(p);
      Reference[p].assign(n, 0);
      Decoded[p].assign(n, 0);
      Output[p].assign(n, 0);
      Stream[p].assign(n * 16 + 4096, 0);
    }
  }
  u32 PlaneW(u32 p) const { return p == kFrameY || p == kFrameAlpha ? Width : ChromaSide(Width); }
  u32 PlaneH(u32 p) const { return p == kFrameY || p == kFrameAlpha ? Height : ChromaSide(Height); }
  static u32 ChromaSide(u32 luma) { return ((luma / 2) + 7) & ~7u; }

  // Encodes, decodes each plane and checks both agree; returns the frame's bytes.
  u32 EncodeAndCheck(const Frame& f, bool key, u64 budget) {
    FrameEncodeJob job{};
    for (u32 p = 0; p < kFramePlanes; ++p) {
      FrameEncodePlane& pl = job.Planes[p];
      pl.Source = f.Planes[p].data();
      pl.Reference = Reference[p].data();
      pl.Output = Output[p].data();
      pl.Bitstream = Stream[p].data();
      pl.Capacity = u32(Stream[p].size());
      pl.Width = PlaneW(p);
      pl.Height = PlaneH(p);
      pl.Tuning = &Tuning[p];
      pl.Present = p != kFrameAlpha || Alpha;
      PlaneTuningUpdate(&Tuning[p]);
    }
    job.Key = key;
    job.Budget = budget;
    job.Scratch = Scratch;
    EXPECT_EQ(FrameEncode(&job), 1u);
    u32 total = 0;
    for (u32 p = 0; p < kFramePlanes; ++p) {
      if (!job.Planes[p].Present) {
        EXPECT_EQ(job.Sizes[p], 0u);
        continue;
      }
      total += job.Sizes[p];
      const u32 w = PlaneW(p), h = PlaneH(p);
      BundleBuffers bundles(w, 16);
      std::vector<u8> map(size_t((w + 15) / 16) * ((h + 15) / 16) + 16, 0);
      std::vector<u8> next(Decoded[p].size(), 0x5A);
      u32 counter = 0, overrun = 0;
      const VideoPlaneJob plane = {Stream[p].data(), Stream[p].data() + job.Sizes[p], next.data(),
                                   Decoded[p].data(), w, h, ptrdiff_t(w), map.data(), (w + 15) / 16,
                                   p == kFrameY || p == kFrameAlpha ? kPlaneKindLuma : kPlaneKindChroma,
                                   bundles.Pointers, 0};
      const u8* end = VideoDecPlane(plane, &counter, &overrun);
      EXPECT_EQ(overrun, 0u) << "plane " << p;
      EXPECT_EQ(end, Stream[p].data() + job.Sizes[p]) << "plane " << p;
      EXPECT_EQ(next, Output[p]) << "plane " << p;
      Decoded[p] = next;
      Reference[p] = Output[p];
    }
    return total;
  }
};

Frame MakeFrame(u32 w, u32 h, u32 t, u32 style) {
  Frame f{w, h, {}};
  u32 seed = 12345 + t * 77;
  for (u32 p = 0; p < kFramePlanes; ++p) {
    const bool luma = p == kFrameY || p == kFrameAlpha;
    const u32 pw = luma ? w : EncoderUnderTest::ChromaSide(w), ph = luma ? h : EncoderUnderTest::ChromaSide(h);
    f.Planes[p].resize(size_t(pw) * ph);
    for (u32 y = 0; y < ph; ++y)
      for (u32 x = 0; x < pw; ++x) {
        u8 v;
        seed = seed * 1103515245 + 12345;
        if (style == 0) v = u8(((x + 2 * t) * 7) ^ (y * 5) ^ ((x + y) >> 2));  // moving texture
        else if (style == 1) v = u8(seed >> 16);                                 // noise
        else v = (x / 24 + y / 16 + t) & 1 ? 200 : 40;                            // flat areas
        if (p == kFrameAlpha) v = u8(x * 255 / (pw - 1));                          // alpha ramp
        f.Planes[p][size_t(y) * pw + x] = v;
      }
  }
  return f;
}

TEST(FrameEncoder, FramesDecodeToTheReconstruction) {
  struct Case {
    u32 W, H, Style;
    bool Alpha;
    u64 Budget;
  };
  const Case cases[] = {
      {8, 8, 1, true, 40}, {16, 40, 0, false, 300}, {24, 32, 2, true, 200}, {64, 48, 0, false, 900},
      {64, 48, 1, false, 2000}, {64, 48, 2, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " style " << c.Style);
    EncoderUnderTest enc(c.W, c.H, c.Alpha);
    for (u32 t = 0; t < 4; ++t) enc.EncodeAndCheck(MakeFrame(c.W, c.H, t, c.Style), t == 0, c.Budget);
    // A scene cut coded as an inter frame.
    enc.EncodeAndCheck(MakeFrame(c.W, c.H, 9, (c.Style + 1) % 3), false, c.Budget);
  }
}

// Scratch kept from frame to frame (budgets that need more room and less, in turn) makes the
// same bitstreams and reconstructions as scratch taken for each frame.
TEST(FrameEncoder, KeptScratchMakesTheSameFrames) {
  EncoderUnderTest fresh(64, 48, true), kept(64, 48, true);
  FrameScratch scratch{};
  kept.Scratch = &scratch;
  const u64 budgets[] = {200, 90000, 300, 200000, 50};
  for (u32 t = 0; t < 5; ++t) {
    const Frame f = MakeFrame(64, 48, t, t % 3);
    const u32 a = fresh.EncodeAndCheck(f, t == 0, budgets[t]);
    const u32 b = kept.EncodeAndCheck(f, t == 0, budgets[t]);
    ASSERT_EQ(a, b) << t;
    for (u32 p = 0; p < kFramePlanes; ++p) {
      ASSERT_EQ(fresh.Output[p], kept.Output[p]) << t << " plane " << p;
      ASSERT_EQ(0, memcmp(fresh.Stream[p].data(), kept.Stream[p].data(), fresh.Stream[p].size())) << t;
    }
  }
  EXPECT_NE(nullptr, scratch.Block);
  FrameScratchFree(&scratch);
  EXPECT_EQ(nullptr, scratch.Block);
}

TEST(FrameEncoder, HugeBudgetIsLossless) {
  EncoderUnderTest enc(32, 24, true);
  for (u32 t = 0; t < 3; ++t) {
    const Frame f = MakeFrame(32, 24, t, t == 1 ? 1 : 0);
    enc.EncodeAndCheck(f, t == 0, u64(1) << 40);
    for (u32 p = 0; p < kFramePlanes; ++p) EXPECT_EQ(enc.Output[p], f.Planes[p]) << "plane " << p;
  }
}

TEST(FrameEncoder, BudgetBoundsTheFrameSize) {
  EncoderUnderTest enc(64, 64, false);
  u32 small = 0, large = 0;
  for (u32 t = 0; t < 3; ++t) small += enc.EncodeAndCheck(MakeFrame(64, 64, t, 0), t == 0, 500);
  EncoderUnderTest enc2(64, 64, false);
  for (u32 t = 0; t < 3; ++t) large += enc2.EncodeAndCheck(MakeFrame(64, 64, t, 0), t == 0, 5000);
  EXPECT_LT(small, large);
  EXPECT_LT(large, 3u * 5000 * 13 / 10);
}

// The colour estimate made from the histograms of bands (as the frame encoder shares it out)
// is the estimate of the whole plane, at band edges inside runs of equal samples too.
TEST(FrameEncoder, ColourEstimateInBandsIsTheWholePlanes) {
  std::mt19937 rng(6);
  for (int round = 0; round < 40; ++round) {
    const size_t n = 64 + rng() % 5000;
    std::vector<u8> plane(n), reference(n);
    for (size_t i = 0; i < n; ++i) {
      plane[i] = round % 2 ? u8(rng() % 4 * 60) : u8(rng());
      reference[i] = u8(plane[i] + s32(rng() % 5) - 2);
    }
    for (const u8* ref : {static_cast<const u8*>(nullptr), static_cast<const u8*>(reference.data())}) {
      PlaneTuning whole, banded;
      PlaneTuningStart(&whole, kFrameY);
      PlaneTuningStart(&banded, kFrameY);
      whole.Colours.Measurement = banded.Colours.Measurement = u32(s32(rng() % 200) - 100);
      PlaneColourEstimate(&whole, plane.data(), ref, n);
      u32 counts[256] = {};
      const u32 bands = 1 + rng() % 9;
      for (u32 b = 0; b < bands; ++b) PlaneColourCount(plane.data(), ref, n * b / bands, n * (b + 1) / bands, counts);
      PlaneColourFinish(&banded, counts);
      ASSERT_EQ(0, memcmp(&whole, &banded, sizeof(whole))) << round;
    }
  }
}

// The colour estimate's histogram against its rule written out: a sample counts when it differs
// from the one before it (the first always counts) and, with a reference, from the reference
// sample by more than 1. Planes of long runs, and references 0, 1 and 2 away (and across 0/255).
TEST(FrameEncoder, ColourCountFollowsItsRule) {
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    const size_t n = 1 + rng() % 3000;
    std::vector<u8> plane(n), reference(n);
    for (size_t i = 0; i < n; ++i) {
      plane[i] = i && rng() % 3 ? plane[i - 1] : u8(round % 3 ? rng() % 3 * 127 : rng());
      reference[i] = u8(plane[i] + s32(rng() % 5) - 2);
    }
    for (const u8* ref : {static_cast<const u8*>(nullptr), static_cast<const u8*>(reference.data())}) {
      const size_t from = rng() % 2 ? 0 : rng() % n, to = from + rng() % (n - from + 1);
      u32 want[256] = {}, got[256] = {};
      for (size_t i = from; i < to; ++i) {
        if (i > 0 && plane[i] == plane[i - 1]) continue;
        if (ref && std::abs(int(plane[i]) - int(ref[i])) <= 1) continue;
        ++want[plane[i]];
      }
      got[plane[0]] = 5;  // counts are added to what is there
      want[plane[0]] += 5;
      PlaneColourCount(plane.data(), ref, from, to, got);
      ASSERT_EQ(0, memcmp(want, got, sizeof(want))) << round << " " << from << ".." << to;
    }
  }
}

// ---- Colour conversion.

TEST(Colour, ValuesOfThePrimaries) {
  struct Case {
    u8 R, G, B, Y, Cr, Cb;
  };
  const Case cases[] = {
      {0, 0, 0, 16, 128, 128},       {255, 255, 255, 235, 128, 128}, {255, 0, 0, 82, 240, 91},
      {0, 255, 0, 145, 35, 55},      {0, 0, 255, 41, 111, 240},      {128, 128, 128, 126, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.R) << "," << int(c.G) << "," << int(c.B));
    EXPECT_EQ(LumaOf(c.R, c.G, c.B), c.Y);
    EXPECT_EQ(CrOf(4 * c.R, 4 * c.G, 4 * c.B), c.Cr);
    EXPECT_EQ(CbOf(4 * c.R, 4 * c.G, 4 * c.B), c.Cb);
  }
}

// A frame converted in bands of rows (as the compressor shares it out) is the frame converted
// whole, odd sizes and bands that end past the height included.
TEST(Colour, BandsMakeTheWholeFrame) {
  std::mt19937 rng(2);
  for (const auto& size : {std::pair<u32, u32>{1, 1}, {3, 5}, {17, 33}, {64, 48}, {75, 41}}) {
    const u32 w = size.first, h = size.second;
    std::vector<u8> px(size_t(w) * h * 4);
    for (u8& v : px) v = u8(rng());
    const PlaneSizes s = PlaneSizesOf(w, h);
    const size_t luma = size_t(s.LumaWidth) * s.LumaHeight, chroma = size_t(s.ChromaWidth) * s.ChromaHeight;
    std::vector<u8> y(luma), cr(chroma), cb(chroma), a(luma);
    ConvertFrame(px.data(), w * 4, w, h, y.data(), cr.data(), cb.data(), a.data());
    for (u32 rows : {2u, 4u, 16u}) {
      std::vector<u8> y2(luma, 1), cr2(chroma, 2), cb2(chroma, 3), a2(luma, 4);
      for (u32 first = 0; first < h; first += rows)
        ConvertFrameBand(px.data(), w * 4, w, h, y2.data(), cr2.data(), cb2.data(), a2.data(), first, rows);
      ConvertFramePadBelow(w, h, y2.data(), cr2.data(), cb2.data(), a2.data());
      EXPECT_EQ(y, y2) << w << "x" << h << " rows " << rows;
      EXPECT_EQ(cr, cr2) << w << "x" << h << " rows " << rows;
      EXPECT_EQ(cb, cb2) << w << "x" << h << " rows " << rows;
      EXPECT_EQ(a, a2) << w << "x" << h << " rows " << rows;
    }
  }
}

TEST(Colour, OddSizesRepeatTheLastColumnAndRow) {
  // 3 x 3: the last column and row take part in the chroma twice; padding repeats samples.
  const u32 w = 3, h = 3;
  std::vector<u8> px(w * h * 4);
  for (u32 i = 0; i < w * h; ++i) {
    px[4 * i + 0] = u8(i * 20);  // blue
    px[4 * i + 1] = 0;
    px[4 * i + 2] = u8(250 - i * 20);  // red
    px[4 * i + 3] = u8(i);
  }
  const PlaneSizes s = PlaneSizesOf(w, h);
  ASSERT_EQ(s.LumaWidth, 8u);
  ASSERT_EQ(s.ChromaWidth, 8u);
  std::vector<u8> y(64), cr(64), cb(64), a(64);
  ConvertFrame(px.data(), w * 4, w, h, y.data(), cr.data(), cb.data(), a.data());
  for (u32 row = 0; row < 8; ++row)
    for (u32 col = 0; col < 8; ++col) {
      const u32 sr = row < h ? row : h - 1, sc = col < w ? col : w - 1;
      const u8* p = &px[4 * (sr * w + sc)];
      EXPECT_EQ(y[row * 8 + col], LumaOf(p[2], p[1], p[0]));
      EXPECT_EQ(a[row * 8 + col], p[3]);
    }
  // Chroma of the bottom-right square: pixel 8 counted four times.
  const u8* last = &px[4 * 8];
  EXPECT_EQ(cr[1 * 8 + 1], CrOf(4 * last[2], 0, 4 * last[0]));
  EXPECT_EQ(cb[7 * 8 + 7], cb[1 * 8 + 1]);
  // The right column square: pixels 2 and 5, each twice.
  const u8* p2 = &px[8];
  const u8* p5 = &px[20];
  EXPECT_EQ(cr[1], CrOf(2 * (p2[2] + p5[2]), 0, 2 * (p2[0] + p5[0])));
}

}  // namespace
