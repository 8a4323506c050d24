// Resampling: kernels, contribution lists with mirrored edges, hand-computed rows, the
// row-at-a-time passes against the column-by-column form with one fetch per pixel, the output
// rounding, and the softening plan.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "decoder/allocator.h"
#include "media/filters/resampler.h"

namespace {

u32 Grey(u32 v) { return v * 0x01010101u; }

struct Image {
  u32 width, height;
  std::vector<u32> px;
  Image(u32 w, u32 h) : width(w), height(h), px(size_t(w) * h) {}
  FrameRows Rows() const { return FrameRowsArgb(px.data(), ptrdiff_t(width) * 4); }
};

Image RandomImage(u32 w, u32 h, u32 seed) {
  Image im(w, h);
  for (u32& p : im.px) {
    seed = seed * 1103515245u + 12345u;
    p = seed ^ (seed >> 15);
  }
  return im;
}

std::vector<u32> Resampled(Resampler* r, const FrameRows* src) {
  std::vector<u32> out(size_t(r->Width) * r->Height);
  Resample(r, out.data(), ptrdiff_t(r->Width) * 4, src);
  return out;
}

struct ResamplerOwner {
  Resampler* r;
  explicit ResamplerOwner(Resampler* p) : r(p) {}
  ~ResamplerOwner() { ResamplerFree(r); }
};

TEST(Resampler, KernelValues) {
  struct Case {
    u32 filter;
    double x, value;
  } cases[] = {
      {kResampleCubic, 0, 8.0 / 9},          {kResampleCubic, 1, 1.0 / 18},
      {kResampleCubic, -1, 1.0 / 18},        {kResampleCubic, 0.5, 0.5347222222222222},
      {kResampleCubic, 1.5, -0.0347222222222222}, {kResampleCubic, 2, 0},
      {kResampleTriangle, 0, 1},             {kResampleTriangle, 0.25, 0.75},
      {kResampleTriangle, -1, 0},            {kResampleBox, 0.5, 1},
      {kResampleBox, -0.5, 0},               {kResampleBox, 0, 1},
      {kResampleBox, 0.51, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ResampleKernel(c.filter, c.x), c.value, 1e-12) << c.filter << " at " << c.x;
}

TEST(Resampler, EnlargingMirrorsBothEdges) {
  // 3 -> 5 cubic: scale 2, so the centres are 0, 0.5, 1, 1.5, 2.
  ResampleAxis a;
  ASSERT_TRUE(ResampleAxisBuild(&a, kResampleCubic, 3, 5));
  const double k0 = 8.0 / 9, k1 = 1.0 / 18, kh = 0.5347222222222222, k3h = -0.0347222222222222;
  struct Tap {
    u32 source;
    double weight;
  };
  const std::vector<Tap> first = {{2, 0}, {1, k1}, {0, k0}, {1, k1}, {2, 0}};
  const std::vector<Tap> second = {{1, k3h}, {0, kh}, {1, kh}, {2, k3h}};
  const std::vector<Tap> last = {{0, 0}, {1, k1}, {2, k0}, {1, k1}, {0, 0}};
  const std::vector<Tap>* expected[] = {&first, &second, nullptr, nullptr, &last};
  for (u32 i : {0u, 1u, 4u}) {
    ASSERT_EQ(a.Counts[i], expected[i]->size()) << "index " << i;
    for (u32 k = 0; k < a.Counts[i]; ++k) {
      EXPECT_EQ(a.Taps[i * a.Stride + k].Source, (*expected[i])[k].source) << i << "/" << k;
      EXPECT_NEAR(a.Taps[i * a.Stride + k].Weight, (*expected[i])[k].weight, 1e-12) << i;
    }
  }
  ResampleAxisFree(&a);
}

TEST(Resampler, Reducing320To160WithTheTriangle) {
  ResampleAxis a;
  ASSERT_TRUE(ResampleAxisBuild(&a, kResampleTriangle, 320, 160));
  const double s = 159.0 / 319.0;
  // Index 0 sits on source 0 and reaches two columns either way, mirrored at the left edge.
  const double raw[5] = {s * (1 - 2 * s), s * (1 - s), s, s * (1 - s), s * (1 - 2 * s)};
  const u32 sources[5] = {2, 1, 0, 1, 2};
  const double sum = raw[0] + raw[1] + raw[2] + raw[3] + raw[4];
  ASSERT_EQ(a.Counts[0], 5u);
  for (u32 k = 0; k < 5; ++k) {
    EXPECT_EQ(a.Taps[k].Source, sources[k]);
    EXPECT_NEAR(a.Taps[k].Weight, raw[k] / sum, 1e-12);
  }
  u32 most = 0;
  for (u32 i = 0; i < 160; ++i) {
    most = a.Counts[i] > most ? a.Counts[i] : most;
    double total = 0;
    for (u32 k = 0; k < a.Counts[i]; ++k) {
      total += a.Taps[i * a.Stride + k].Weight;
      EXPECT_LT(a.Taps[i * a.Stride + k].Source, 320u);
    }
    EXPECT_NEAR(total, 1, 1e-12) << "index " << i;
  }
  EXPECT_EQ(most, 5u);
  ResampleAxisFree(&a);
}

TEST(Resampler, HandComputedRows) {
  struct Case {
    u32 filter;
    std::vector<u32> in, out;
  } cases[] = {
      // 2 -> 3 triangle: the middle is the average, which the rounding rule takes up.
      {kResampleTriangle, {Grey(10), Grey(21)}, {Grey(10), Grey(16), Grey(21)}},
      // 4 -> 2 box: each output averages its source and the two beside it (mirrored at the ends).
      {kResampleBox, {Grey(0), Grey(30), Grey(60), Grey(90)}, {Grey(20), Grey(70)}},
      // Every channel, alpha included, is filtered alike.
      {kResampleTriangle, {0x10203040u, 0x30405060u}, {0x10203040u, 0x20304050u, 0x30405060u}},
  };
  for (const Case& c : cases) {
    Image im(u32(c.in.size()), 1);
    im.px = c.in;
    ResamplerOwner r(ResamplerCreate(c.filter, im.width, 1, u32(c.out.size()), 1));
    ASSERT_NE(r.r, nullptr);
    const FrameRows rows = im.Rows();
    EXPECT_EQ(Resampled(r.r, &rows), c.out);
  }
}

TEST(Resampler, ChannelRoundingIsTheLiteralReading) {
  struct Case {
    double v;
    u32 byte;
  } cases[] = {
      {-3, 0},        {0, 0},           {0.0000005, 0}, {0.3, 1},    {1.0, 1},
      {1.0000005, 1}, {1.000002, 2},    {15.5, 16},     {254.49, 255}, {254.5, 255},
      {300, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(ResampleChannelByte(c.v), c.byte) << c.v;
  // The four-channel conversion of the passes follows the same rule in every channel, also
  // far outside the byte range and for NaN.
  const double notANumber = nan("");
  const double values[] = {-1e300, -256, -1.5, -1, -0.5000011, -0.5, -0.0000001, -0.0, 0,
                           1e-300, 0.0000005, 0.0000011, 0.3, 0.5, 0.5000011, 1.0000005,
                           1.000002, 2.5000011, 15.5, 127.5, 253.5000011, 254.49, 254.4999999,
                           254.5, 255, 255.4999999, 256, 300, 1e300, notANumber};
  const u32 n = sizeof values / sizeof values[0];
  for (u32 shift = 0; shift < 4; ++shift) {
    std::vector<double> sums(4 * n);
    for (u32 i = 0; i < n; ++i)
      for (u32 c = 0; c < 4; ++c) sums[4 * i + c] = values[(i + c * shift + c) % n];
    std::vector<u32> out(n);
    ResampleSumsToPixels(sums.data(), n, out.data());
    for (u32 i = 0; i < n; ++i)
      for (u32 c = 0; c < 4; ++c)
        EXPECT_EQ(ArgbChannel(out[i], c), ResampleChannelByte(sums[4 * i + c]))
            << sums[4 * i + c] << " in channel " << c;
  }
}

// The passes as first described: for each destination column every source row is filtered
// into a column of four sums, one pixel fetch per contribution, then the column is filtered
// for every destination row.
std::vector<u32> ColumnByColumn(const Resampler* r, const FrameRows* src) {
  std::vector<u32> out(size_t(r->Width) * r->Height);
  std::vector<double> column(size_t(r->SourceHeight) * 4);
  for (u32 x = 0; x < r->Width; ++x) {
    const ResampleTap* ct = r->Columns.Taps + size_t(x) * r->Columns.Stride;
    for (u32 j = 0; j < r->SourceHeight; ++j) {
      double s[4] = {0, 0, 0, 0};
      for (u32 k = 0; k < r->Columns.Counts[x]; ++k) {
        u32 p;
        FrameReadRow(src, j, ct[k].Source, 1, &p);
        for (u32 c = 0; c < 4; ++c) s[c] += ct[k].Weight * double(ArgbChannel(p, c));
      }
      for (u32 c = 0; c < 4; ++c) column[j * 4 + c] = s[c];
    }
    for (u32 y = 0; y < r->Height; ++y) {
      const ResampleTap* rt = r->Rows.Taps + size_t(y) * r->Rows.Stride;
      double v[4] = {0, 0, 0, 0};
      for (u32 k = 0; k < r->Rows.Counts[y]; ++k)
        for (u32 c = 0; c < 4; ++c) v[c] += rt[k].Weight * column[rt[k].Source * 4 + c];
      u32 p = 0;
      for (u32 c = 0; c < 4; ++c) p |= ResampleChannelByte(v[c]) << (8 * c);
      out[size_t(y) * r->Width + x] = p;
    }
  }
  return out;
}

TEST(Resampler, RowPassesEqualTheColumnByColumnForm) {
  struct Size {
    u32 sw, sh, w, h;
  } sizes[] = {{7, 5, 3, 2},   {5, 7, 13, 11}, {1, 1, 4, 3},   {9, 1, 1, 1},
               {16, 9, 16, 9}, {33, 17, 8, 40}, {40, 300, 21, 9}, {3, 2, 1, 5}};
  u32 seed = 7;
  for (const Size& s : sizes) {
    for (u32 filter : {kResampleCubic, kResampleTriangle, kResampleBox}) {
      // 24-bit rows stored bottom-up: the fetch and the negative pitch are part of the path.
      const u32 pitch = (s.sw * 3 + 3) & ~3u;
      std::vector<u8> bytes(size_t(pitch) * s.sh);
      for (u8& b : bytes) b = u8((seed = seed * 69069u + 1) >> 24);
      const FrameRows src = {bytes.data() + size_t(pitch) * (s.sh - 1), -ptrdiff_t(pitch),
                             RowFetchFor(kPixelBgr24, nullptr)};
      ResamplerOwner r(ResamplerCreate(filter, s.sw, s.sh, s.w, s.h));
      ASSERT_NE(r.r, nullptr);
      EXPECT_EQ(Resampled(r.r, &src), ColumnByColumn(r.r, &src))
          << s.sw << "x" << s.sh << " -> " << s.w << "x" << s.h << " filter " << filter;
      // A second frame through the same context gives the same again.
      const Image im = RandomImage(s.sw, s.sh, seed);
      const FrameRows rows = im.Rows();
      EXPECT_EQ(Resampled(r.r, &rows), ColumnByColumn(r.r, &rows));
    }
  }
}

TEST(Resampler, RefusesEmptySizesAndFullHeaps) {
  EXPECT_EQ(ResamplerCreate(kResampleCubic, 0, 4, 4, 4), nullptr);
  EXPECT_EQ(ResamplerCreate(kResampleCubic, 4, 4, 4, 0), nullptr);
  // Every one of the five blocks (two per axis, the context) may be the one refused.
  for (u32 allowed = 0; allowed < 5; ++allowed) {
    static u32 left;
    left = allowed;
    MemSetRefuse([](u32) { return left-- == 0 ? 1 : 0; });
    EXPECT_EQ(ResamplerCreate(kResampleCubic, 8, 8, 4, 4), nullptr) << allowed;
    MemSetRefuse(nullptr);
  }
}

// ---- Softening

TEST(Softening, PlanForSizesThresholdsAndDeinterlaceMode) {
  struct Case {
    u32 w, h, thresholds, mode;
    ResamplePass first, second;
  } cases[] = {
      // Unscaled, 10% horizontal: reduced by 10% and enlarged back.
      {320, 240, 0x0A00, 0, {320, 240, 288, 240}, {288, 240, 320, 240}},
      // Already scaled down by 10%: only the scaling.
      {288, 240, 0x0A00, 0, {320, 240, 288, 240}, {0, 0, 0, 0}},
      // Scaled by less than the threshold: softened around the scaled size.
      {300, 240, 0x0A00, 0, {320, 240, 270, 240}, {270, 240, 300, 240}},
      {320, 240, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
      // The blend bit alone asks for 50% vertically.
      {320, 240, 0, 8, {320, 240, 320, 120}, {320, 120, 320, 240}},
      {320, 240, 0x1000u << 16, 8, {320, 240, 320, 120}, {320, 120, 320, 240}},
      {320, 240, 0x4000u << 16, 8, {320, 240, 320, 86}, {320, 86, 320, 240}},
      {320, 240, 0, 9, {0, 0, 0, 0}, {0, 0, 0, 0}},
      // Vertical threshold met by the vertical scaling.
      {320, 200, 0x0A00u << 16, 0, {320, 240, 320, 200}, {0, 0, 0, 0}},
      // Both axes; over 100% the intermediate size is 1.
      {320, 240, 0x0A00u << 16 | 30000, 0, {320, 240, 1, 216}, {1, 216, 320, 240}},
  };
  for (const Case& c : cases) {
    const SoftenRequest q = {kResampleCubic, 320, 240, c.w, c.h, c.thresholds, c.mode};
    const SoftenPlan p = SoftenPlanFor(&q);
    const ResamplePass* got[2] = {&p.First, &p.Second};
    const ResamplePass* want[2] = {&c.first, &c.second};
    for (u32 i = 0; i < 2; ++i) {
      EXPECT_EQ(got[i]->SourceWidth, want[i]->SourceWidth) << c.w << "x" << c.h << " pass " << i;
      EXPECT_EQ(got[i]->SourceHeight, want[i]->SourceHeight) << c.thresholds << " pass " << i;
      EXPECT_EQ(got[i]->Width, want[i]->Width) << c.thresholds << " pass " << i;
      EXPECT_EQ(got[i]->Height, want[i]->Height) << c.thresholds << " pass " << i;
    }
  }
}

TEST(Softening, ContextsAreKeptWhileTheirSizesStay) {
  Resampler* first = nullptr;
  Resampler* second = nullptr;
  SoftenRequest q = {kResampleTriangle, 64, 48, 64, 48, 0x0A00, 0};
  ASSERT_TRUE(SoftenSetup(&first, &second, &q));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->Width, 57u);
  EXPECT_EQ(second->SourceWidth, 57u);
  const Resampler* keptFirst = first;
  ASSERT_TRUE(SoftenSetup(&first, &second, &q));
  EXPECT_EQ(first, keptFirst);
  // Scaled by 25%: no softening, only the first pass, now for the new size.
  q.ScaledWidth = 48;
  ASSERT_TRUE(SoftenSetup(&first, &second, &q));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Width, 48u);
  EXPECT_EQ(second, nullptr);
  // A failing allocation leaves neither.
  q.Thresholds = 0x0A00u << 16;
  MemSetRefuse([](u32) { return 1; });
  EXPECT_FALSE(SoftenSetup(&first, &second, &q));
  MemSetRefuse(nullptr);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
}

TEST(Softening, SofteningBlursAndKeepsFlatAreas) {
  // A vertical edge softened horizontally spreads over more columns; a flat picture stays.
  Image edge(32, 4);
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 32; ++x) edge.px[y * 32 + x] = Grey(x < 16 ? 0 : 200);
  Image flat(32, 4);
  for (u32& p : flat.px) p = Grey(77);
  Resampler* first = nullptr;
  Resampler* second = nullptr;
  const SoftenRequest q = {kResampleTriangle, 32, 4, 32, 4, 0x1900, 0};  // 25%
  ASSERT_TRUE(SoftenSetup(&first, &second, &q));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (const Image* im : {&edge, &flat}) {
    const FrameRows rows = im->Rows();
    std::vector<u32> mid = Resampled(first, &rows);
    const FrameRows midRows = FrameRowsArgb(mid.data(), ptrdiff_t(first->Width) * 4);
    const std::vector<u32> out = Resampled(second, &midRows);
    u32 between = 0;
    for (u32 x = 0; x < 32; ++x) {
      const u32 v = ArgbChannel(out[x], 0);
      if (im == &flat) {
        EXPECT_EQ(out[x], Grey(77)) << x;
      }
      between += v != 0 && v != 200;
    }
    if (im == &edge) {
      EXPECT_GE(between, 2u);
    }
  }
  ResamplerFree(first);
  ResamplerFree(second);
}

}  // namespace
