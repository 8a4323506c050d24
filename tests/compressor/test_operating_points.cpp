#include <gtest/gtest.h>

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
