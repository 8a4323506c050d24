#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "compressor/operating_points.h"

namespace {

struct RD {
  s32 rate;
  u32 distortion;
};

struct Case {
  const char* name;
  std::vector<RD> in;
  std::vector<RD> out;
};

std::vector<OperatingPoint> Points(const std::vector<RD>& rd) {
  std::vector<OperatingPoint> p;
  for (size_t i = 0; i < rd.size(); ++i)
    p.push_back(OperatingPoint{rd[i].rate, rd[i].distortion, static_cast<u16>(i), 0});
  return p;
}

void Expect(const Case& c, const std::vector<OperatingPoint>& p, u32 n) {
  ASSERT_EQ(c.out.size(), n) << c.name;
  for (u32 i = 0; i < n; ++i) {
    EXPECT_EQ(c.out[i].rate, p[i].Rate) << c.name << " " << i;
    EXPECT_EQ(c.out[i].distortion, p[i].Distortion) << c.name << " " << i;
  }
}

TEST(OperatingPoints, ParetoByRate) {
  const Case cases[] = {
      {"single", {{5, 9}}, {{5, 9}}},
      {"dominated dropped", {{10, 50}, {20, 60}, {30, 40}, {5, 80}}, {{5, 80}, {10, 50}, {30, 40}}},
      {"tie on rate keeps smaller error", {{10, 50}, {10, 40}, {20, 10}}, {{10, 40}, {20, 10}}},
      {"stops at zero error", {{1, 5}, {2, 0}, {3, 0}}, {{1, 5}, {2, 0}}},
      {"equal error not kept", {{1, 5}, {2, 5}, {4, 1}}, {{1, 5}, {4, 1}}},
      {"rates above 2^20 ignored", {{(1 << 20) + 1, 0}, {7, 9}}, {{7, 9}}},
  };
  for (const Case& c : cases) {
    auto p = Points(c.in);
    Expect(c, p, ParetoByRate(p.data(), static_cast<u32>(p.size())));
  }
}

TEST(OperatingPoints, HullBySlope) {
  const Case cases[] = {
      {"convex kept", {{0, 100}, {10, 50}, {30, 20}, {70, 0}}, {{0, 100}, {10, 50}, {30, 20}, {70, 0}}},
      {"point above the chord dropped", {{0, 100}, {10, 90}, {20, 0}}, {{0, 100}, {20, 0}}},
      {"equal slope takes the nearer", {{0, 100}, {20, 0}, {10, 50}}, {{0, 100}, {10, 50}, {20, 0}}},
      {"worse and dearer dropped", {{0, 10}, {5, 12}, {9, 0}}, {{0, 10}, {9, 0}}},
      {"cheapest on tie has smaller error", {{3, 40}, {3, 30}, {8, 0}}, {{3, 30}, {8, 0}}},
  };
  for (const Case& c : cases) {
    auto p = Points(c.in);
    Expect(c, p, HullBySlope(p.data(), static_cast<u32>(p.size())));
  }
}

// Random sets of every size up to the candidate limit, with many equal rates and distortions.
std::vector<OperatingPoint> RandomPoints(std::mt19937& rng, u32 count, u32 span) {
  std::vector<OperatingPoint> p;
  for (u32 i = 0; i < count; ++i)
    p.push_back(OperatingPoint{s32(rng() % span), u32(rng() % span), u16(i), 0});
  return p;
}

// Each kept point is the cheapest (then the least distorted) of those with less distortion than
// the one before; the first is the cheapest of all; the chain ends at distortion 0 or when no
// point has less.
TEST(OperatingPoints, ParetoByRateFollowsTheCheapestImprovementOnRandomSets) {
  std::mt19937 rng(44);
  for (u32 round = 0; round < 400; ++round) {
    const u32 count = 1 + u32(rng() % (round % 4 == 3 ? kMaxCandidates : 200));
    const auto in = RandomPoints(rng, count, round % 2 ? 60 : 5000);
    auto p = in;
    const u32 n = ParetoByRate(p.data(), count);
    ASSERT_GT(n, 0u);
    // The point a chain step must take after distortion `above` (everything when above is ~0).
    auto bestBelow = [&](u32 above) {
      const OperatingPoint* best = nullptr;
      for (const OperatingPoint& q : in)
        if (q.Distortion < above &&
            (!best || q.Rate < best->Rate || (q.Rate == best->Rate && q.Distortion < best->Distortion)))
          best = &q;
      return best;
    };
    u32 above = ~0u;
    for (u32 k = 0; k < n; ++k) {
      const OperatingPoint* want = bestBelow(above);
      ASSERT_TRUE(want != nullptr) << round;
      ASSERT_EQ(want->Rate, p[k].Rate) << round << " " << k;
      ASSERT_EQ(want->Distortion, p[k].Distortion) << round << " " << k;
      above = p[k].Distortion;
    }
    if (above != 0) {
      const OperatingPoint* more = bestBelow(above);
      ASSERT_TRUE(more == nullptr || more->Rate <= p[n - 1].Rate) << round;
    }
  }
}

// The kept points run from the cheapest to the least distorted, dearer and less distorted each,
// and no point lies below the line between two neighbours within their rates.
TEST(OperatingPoints, HullBySlopeIsTheLowerHullOfRandomSets) {
  std::mt19937 rng(45);
  for (u32 round = 0; round < 400; ++round) {
    const u32 count = 1 + u32(rng() % (round % 4 == 3 ? kMaxCandidates : 200));
    const auto in = RandomPoints(rng, count, round % 2 ? 60 : 5000);
    auto p = in;
    const u32 n = HullBySlope(p.data(), count);
    ASSERT_GT(n, 0u);
    u32 least = ~0u;
    const OperatingPoint* cheapest = nullptr;
    for (const OperatingPoint& q : in) {
      least = q.Distortion < least ? q.Distortion : least;
      if (!cheapest || q.Rate < cheapest->Rate ||
          (q.Rate == cheapest->Rate && q.Distortion < cheapest->Distortion))
        cheapest = &q;
    }
    ASSERT_EQ(cheapest->Rate, p[0].Rate) << round;
    ASSERT_EQ(cheapest->Distortion, p[0].Distortion) << round;
    for (u32 k = 0; k < n; ++k) {
      const OperatingPoint& kept = in[p[k].Parameter];
      ASSERT_EQ(kept.Rate, p[k].Rate);
      ASSERT_EQ(kept.Distortion, p[k].Distortion);
    }
    for (u32 k = 1; k < n; ++k) {
      const OperatingPoint &a = p[k - 1], &b = p[k];
      ASSERT_GT(b.Rate, a.Rate) << round;
      ASSERT_LT(b.Distortion, a.Distortion) << round;
      for (const OperatingPoint& q : in) {
        if (q.Rate < a.Rate || q.Rate > b.Rate) continue;
        // q on or above the line from a to b
        const s64 lhs = (s64(q.Distortion) - s64(a.Distortion)) * (s64(b.Rate) - a.Rate);
        const s64 rhs = (s64(b.Distortion) - s64(a.Distortion)) * (s64(q.Rate) - a.Rate);
        ASSERT_GE(lhs, rhs) << round << " segment " << k;
      }
    }
    // The last point has the least distortion, or the least sits at a rate not above its own.
    const OperatingPoint& last = p[n - 1];
    if (last.Distortion != least) {
      for (const OperatingPoint& q : in) {
        ASSERT_FALSE(q.Distortion < last.Distortion && q.Rate > last.Rate) << round;
      }
    }
  }
}

// The four-at-a-time form keeps the same points in the same order as the model, equal points
// (the first of them) included: sets of every size, with many ties, and with rates and
// distortions over their whole ranges.
TEST(OperatingPoints, HullBySlopeMatchesTheModel) {
  std::mt19937 rng(46);
  for (u32 round = 0; round < 3000; ++round) {
    const u32 count = 1 + u32(rng() % (round % 8 == 7 ? kMaxCandidates : 90));
    std::vector<OperatingPoint> in;
    for (u32 i = 0; i < count; ++i) {
      OperatingPoint p{0, 0, u16(i), u8(i % 7)};
      if (round % 3 == 0) {
        p.Rate = s32(rng() % 12);
        p.Distortion = rng() % 12;
      } else if (round % 3 == 1) {
        p.Rate = s32(rng() % 100000);
        p.Distortion = rng() % 100000;
      } else {
        p.Rate = s32(rng());
        p.Distortion = rng();
      }
      in.push_back(p);
    }
    auto fast = in, model = in;
    const u32 n = HullBySlope(fast.data(), count);
    ASSERT_EQ(HullBySlopeModel(model.data(), count), n) << round;
    for (u32 k = 0; k < n; ++k) {
      ASSERT_EQ(model[k].Rate, fast[k].Rate) << round << " " << k;
      ASSERT_EQ(model[k].Distortion, fast[k].Distortion) << round << " " << k;
      ASSERT_EQ(model[k].Parameter, fast[k].Parameter) << round << " " << k;
      ASSERT_EQ(model[k].Type, fast[k].Type) << round << " " << k;
    }
  }
}

TEST(OperatingPoints, ThinPointsKeepsEndsEvenlySpaced) {
  std::vector<RD> in;
  for (int i = 0; i < 10; ++i) in.push_back({i, static_cast<u32>(100 - i)});
  auto p = Points(in);
  ASSERT_EQ(4u, ThinPoints(p.data(), 10, 4));
  // positions k * 9 / 3: 0, 3, 6, 9
  EXPECT_EQ(0, p[0].Rate);
  EXPECT_EQ(3, p[1].Rate);
  EXPECT_EQ(6, p[2].Rate);
  EXPECT_EQ(9, p[3].Rate);
  auto q = Points(in);
  EXPECT_EQ(10u, ThinPoints(q.data(), 10, 32));
  auto r = Points(in);
  ASSERT_EQ(3u, ThinPoints(r.data(), 10, 3));
  EXPECT_EQ(4, r[1].Rate);
  EXPECT_EQ(9, r[2].Rate);
}

}  // namespace
