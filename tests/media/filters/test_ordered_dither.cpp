// Ordered dither: the threshold matrix as printed, hand-computed pictures for the position
// counter, the copy rules and the rounding, and the four input forms giving the same result.
#include <gtest/gtest.h>

#include <vector>

#include "media/filters/ordered_dither.h"

namespace {

// The threshold matrix as printed, in rows of eight.
const u8 kPrinted[8][8] = {
    {0, 11, 3, 14, 1, 12, 3, 15}, {8, 4, 11, 7, 8, 5, 11, 7},
    {2, 13, 1, 12, 2, 14, 2, 13}, {9, 6, 8, 5, 10, 6, 9, 5},
    {0, 12, 3, 15, 0, 12, 3, 14}, {8, 4, 11, 7, 8, 4, 11, 7},
    {2, 14, 1, 13, 2, 14, 1, 13}, {10, 6, 9, 5, 10, 6, 9, 5},
};

// Blue, green, red.
struct Bgr {
  u8 b, g, r;
  u32 Argb() const { return u32(r) << 16 | u32(g) << 8 | b; }
};

std::vector<u8> Dithered(const std::vector<Bgr>& in, u32 width) {
  std::vector<u32> px;
  for (const Bgr& c : in) px.push_back(c.Argb());
  const u32 height = u32(in.size() / width);
  std::vector<u8> out(in.size() * 3, 0xEE);
  const FrameRows rows = FrameRowsArgb(px.data(), ptrdiff_t(width) * 4);
  OrderedDither(&rows, out.data(), width, height);
  return out;
}

std::vector<u8> Bytes(const std::vector<Bgr>& in) {
  std::vector<u8> b;
  for (const Bgr& c : in) b.insert(b.end(), {c.b, c.g, c.r});
  return b;
}

TEST(OrderedDither, MatrixAsPrinted) {
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(kDitherMatrix[i], kPrinted[i / 8][i % 8]) << i;
}

TEST(OrderedDither, CounterStepsAlongTheRow) {
  // 4 x 3: the inner pixels (1,1) and (2,1) take the thresholds at counter 55 (13) and 47 (7).
  // (1,1) differs from the grey around it by 4 in blue and 10 in green: ranges add up to 14.
  const Bgr g = {100, 100, 100}, p = {104, 110, 100};
  const std::vector<Bgr> in = {g, g, g, g, g, p, g, g, g, g, g, g};
  // 104: 6 x 16 + 8, 8 is not above 13; 110: 14 is above 13; the grey neighbour: 4 is not
  // above 7. The border is copied.
  const Bgr p1 = {96, 112, 96}, g2 = {96, 96, 96};
  EXPECT_EQ(Dithered(in, 4), Bytes({g, g, g, g, g, p1, g2, g, g, g, g, g}));
}

TEST(OrderedDither, CounterStepsDownEachRow) {
  // 3 x 4: row 1's pixel takes counter 55 (threshold 13), row 2's counter 46 (11). 108 is
  // 6 x 16 + 12: down in row 1, up in row 2. The left column differs by 8 in blue only.
  const Bgr l = {100, 108, 108}, m = {108, 108, 108};
  const std::vector<Bgr> in = {l, m, m, l, m, m, l, m, m, l, m, m};
  const Bgr down = {96, 96, 96}, up = {112, 112, 112};
  EXPECT_EQ(Dithered(in, 3), Bytes({l, m, m, l, down, m, l, up, m, l, m, m}));
}

TEST(OrderedDither, CopyRules) {
  struct Case {
    const char* what;
    Bgr around, centre;
    Bgr out;
  } cases[] = {
      {"dark: every maximum below 32", {20, 20, 20}, {31, 20, 20}, {31, 20, 20}},
      {"dark in every channel", {24, 24, 24}, {28, 26, 31}, {28, 26, 31}},
      {"nearly flat: ranges add up to 4", {100, 100, 100}, {102, 101, 101}, {102, 101, 101}},
      {"an edge: ranges add up to 16", {100, 100, 100}, {116, 100, 100}, {116, 100, 100}},
      {"ranges of 15 dither", {100, 100, 100}, {115, 100, 100}, {112, 96, 96}},
      {"one bright channel is not dark", {20, 20, 20}, {20, 20, 32}, {16, 16, 32}},
      {"a step past 255 gives 255", {250, 250, 250}, {255, 250, 250}, {255, 240, 240}},
  };
  for (const Case& c : cases) {
    const Bgr a = c.around;
    const std::vector<Bgr> in = {a, a, a, a, c.centre, a, a, a, a};
    std::vector<Bgr> expected = in;
    expected[4] = c.out;
    EXPECT_EQ(Dithered(in, 3), Bytes(expected)) << c.what;
  }
}

TEST(OrderedDither, EveryInputFormGivesTheSamePicture) {
  // A 9 x 7 picture of multiples of 8 (so that 5-5-5 holds it exactly) with steps of 8 in red,
  // and a palette holding each of its colours.
  const u32 w = 9, h = 7;
  std::vector<u32> argb;
  std::vector<u8> bgr, x555, idx, palette(768);
  u32 seed = 5;
  for (u32 i = 0; i < w * h; ++i) {
    seed = seed * 69069u + 1;
    const u32 r = 96 + 8 * ((seed >> 10) & 1), g = 104, b = 120;
    argb.push_back((seed & 0xFF000000u) | r << 16 | g << 8 | b);  // any top byte
    bgr.insert(bgr.end(), {u8(b), u8(g), u8(r)});
    const u32 v = (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    x555.insert(x555.end(), {u8(v), u8(v >> 8)});
    idx.push_back(u8(i));
    palette[3 * i] = u8(r), palette[3 * i + 1] = u8(g), palette[3 * i + 2] = u8(b);
  }
  const FrameRows forms[] = {
      {reinterpret_cast<const u8*>(argb.data()), ptrdiff_t(w * 4), RowFetchFor(kPixelArgb32, nullptr)},
      {bgr.data(), ptrdiff_t(w * 3), RowFetchFor(kPixelBgr24, nullptr)},
      {x555.data(), ptrdiff_t(w * 2), RowFetchFor(kPixel555, nullptr)},
      {idx.data(), ptrdiff_t(w), RowFetchFor(kPixelIndexed8, palette.data())},
  };
  std::vector<u8> first;
  for (const FrameRows& f : forms) {
    std::vector<u8> out(w * h * 3);
    OrderedDither(&f, out.data(), w, h);
    if (first.empty()) {
      first = out;
      EXPECT_NE(first, bgr) << "the picture should have dithered pixels";
    } else {
      EXPECT_EQ(out, first);
    }
  }
}

TEST(OrderedDither, NarrowPicturesAreCopied) {
  const std::vector<Bgr> in = {{1, 2, 3}, {104, 110, 100}, {100, 100, 100}, {9, 9, 9}};
  EXPECT_EQ(Dithered(in, 2), Bytes(in));
  EXPECT_EQ(Dithered(in, 4), Bytes(in));
}

// The dither as first described, one pixel and one channel at a time.
std::vector<u8> ModelDither(const std::vector<u32>& px, u32 w, u32 h) {
  std::vector<u8> out;
  for (u32 p : px) out.insert(out.end(), {u8(p), u8(p >> 8), u8(p >> 16)});
  if (w < 3 || h < 3) return out;
  u32 counter = 56;
  for (u32 y = 1; y + 1 < h; ++y) {
    counter = (counter & 0x38) | ((counter + 7) & 7);
    for (u32 x = 1; x + 1 < w; ++x) {
      counter = (counter + 56) & 63;
      u32 rangeSum = 0;
      bool dark = true;
      for (u32 k = 0; k < 3; ++k) {
        u32 hi = 0, lo = 255;
        for (u32 dy = 0; dy < 3; ++dy)
          for (u32 dx = 0; dx < 3; ++dx) {
            const u32 v = ArgbChannel(px[(y + dy - 1) * w + x + dx - 1], k);
            hi = v > hi ? v : hi;
            lo = v < lo ? v : lo;
          }
        dark = dark && hi < 32;
        rangeSum += hi - lo;
      }
      if (dark || rangeSum <= 4 || rangeSum >= 16) continue;
      for (u32 k = 0; k < 3; ++k) {
        const u32 c = ArgbChannel(px[y * w + x], k);
        const u32 q = (c / 16 + (c % 16 > kPrinted[counter / 8][counter % 8] ? 1 : 0)) * 16;
        out[3 * (y * w + x) + k] = u8(q > 255 ? 255 : q);
      }
    }
  }
  return out;
}

TEST(OrderedDither, MatchesTheDescriptionOnEverySize) {
  u32 seed = 17;
  for (u32 w : {3u, 4u, 5u, 8u, 257u, 258u, 259u, 300u}) {
    for (u32 h : {3u, 4u, 11u}) {
      // Gentle noise over areas of a few levels, some of them dark: every rule is met.
      std::vector<u32> px(size_t(w) * h);
      for (u32 i = 0; i < px.size(); ++i) {
        seed = seed * 69069u + 1;
        const u32 base = (i / 7 % 5) * 48 + 8, noise = (seed >> 20) & 0x030307u;
        px[i] = (seed & 0xFF000000u) | (base * 0x010101u + noise);
      }
      std::vector<u8> out(px.size() * 3);
      const FrameRows rows = FrameRowsArgb(px.data(), ptrdiff_t(w) * 4);
      OrderedDither(&rows, out.data(), w, h);
      ASSERT_EQ(out, ModelDither(px, w, h)) << w << "x" << h;
    }
  }
}

}  // namespace
