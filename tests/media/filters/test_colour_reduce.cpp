// Colour reduction: the histogram, box means and errors by hand, the split from level sums
// against the split tried candidate by candidate, and whole reductions with their messages,
// cancels and memory failures.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "decoder/allocator.h"
#include "media/filters/colour_reduce.h"

namespace {

u32 Bin(u32 r6, u32 g6, u32 b6) { return r6 << 12 | g6 << 6 | b6; }

struct Histogram {
  std::vector<u32> bins = std::vector<u32>(kHistogramBins, 0);
};

TEST(ColourHistogram, BinsDistanceTableAndSaturation) {
  EXPECT_EQ(HistogramBinOfRgb(255, 0, 0), Bin(63, 0, 0));
  EXPECT_EQ(HistogramBinOfArgb(0xFF0408FCu), Bin(1, 2, 63));  // alpha is not colour
  EXPECT_EQ(ColourComponent(Bin(5, 6, 7), 1), 6u);
  EXPECT_EQ(ColourDistanceTable[63 * 64 + 0], 3969);
  EXPECT_EQ(ColourDistanceTable[0 * 64 + 63], 3969);
  EXPECT_EQ(ColourDistanceTable[20 * 64 + 17], 9);
  EXPECT_EQ(ColourDistanceTable[33 * 64 + 33], 0);

  u32* h = HistogramCreate();
  ASSERT_NE(h, nullptr);
  // 16-bit 5-5-5 components count as twice their value; 8-bit pixels by their palette colour.
  const u8 x555[4] = {0x1F, 0x7C, 0x00, 0x00};  // red 31 green 0 blue 31, then black
  const FrameRows r555 = {x555, 4, RowFetchFor(kPixel555, nullptr)};
  HistogramAddRow(h, &r555, 0, 0, 2);
  EXPECT_EQ(h[Bin(62, 0, 62)], 1u);
  EXPECT_EQ(h[0], 1u);
  u8 palette[768] = {};
  palette[3 * 7] = 200, palette[3 * 7 + 1] = 100, palette[3 * 7 + 2] = 3;
  const u8 idx[3] = {7, 7, 7};
  const FrameRows r8 = {idx, 3, RowFetchFor(kPixelIndexed8, palette)};
  HistogramAddRow(h, &r8, 0, 1, 2);
  EXPECT_EQ(h[Bin(50, 25, 0)], 2u);
  // Counters stop at the top instead of wrapping to a small count.
  h[0] = 0xFFFFFFFEu;
  HistogramAddRow(h, &r555, 0, 1, 1);
  HistogramAddRow(h, &r555, 0, 1, 1);
  EXPECT_EQ(h[0], 0xFFFFFFFFu);
  HistogramAddPixels(h, 5, 0x1FFFFFFFFull);
  EXPECT_EQ(h[5], 0xFFFFFFFFu);
  HistogramFree(h);
}

TEST(ColourBoxes, MeanAndErrorByHand) {
  Histogram h;
  const u32 a = Bin(10, 20, 30), b = Bin(20, 20, 31);
  h.bins[a] = 3;
  h.bins[b] = 1;
  const u32 colours[2] = {a, b};
  u8 mean[3];
  ColourBoxMean(colours, 2, h.bins.data(), mean);
  // Red (30 + 20) x 4 / 4 = 50, green 80, blue (90 + 31) x 4 / 4 = 121.
  EXPECT_EQ(mean[0], 50);
  EXPECT_EQ(mean[1], 80);
  EXPECT_EQ(mean[2], 121);
  // Around 6-bit (12, 20, 30): 3 x (30 x 4 + 0 + 0) + 1 x (30 x 64 + 0 + 12 x 1).
  EXPECT_EQ(ColourSplitMeasure(colours, 2, h.bins.data(), mean), 3u * 120 + 1920 + 12);
}

// ---- The split, candidate by candidate as first described, as the model.

struct ChannelSet {
  bool red, green, blue;
};
// In the order they are tried: red, green and blue; green and blue; red and blue; blue; red
// and green; green; red.
const ChannelSet kPrintedSets[7] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {0, 0, 1},
                                    {1, 1, 0}, {0, 1, 0}, {1, 0, 0}};

bool InLower(u32 c, const ChannelSet& s, u32 level) {
  return (!s.red || ColourComponent(c, 0) <= level) && (!s.green || ColourComponent(c, 1) <= level) &&
         (!s.blue || ColourComponent(c, 2) <= level);
}

void ModelMean(const std::vector<u32>& cs, const u32* h, u8 mean[3]) {
  u64 w = 0, s[3] = {0, 0, 0};
  for (u32 c : cs) {
    w += h[c];
    for (u32 k = 0; k < 3; ++k) s[k] += u64(h[c]) * ColourComponent(c, k) * 4;
  }
  for (u32 k = 0; k < 3; ++k) mean[k] = u8(s[k] / w);
}

u64 ModelError(const std::vector<u32>& cs, const u32* h, const u8 mean[3]) {
  static const u64 weights[3] = {30, 58, 12};
  u64 e = 0;
  for (u32 c : cs)
    for (u32 k = 0; k < 3; ++k) {
      const s64 d = s64(ColourComponent(c, k)) - mean[k] / 4;
      e += u64(h[c]) * weights[k] * u64(d * d);
    }
  return e;
}

void ModelSplitBest(ColourBox* box, u32* colours, const u32* h) {
  u32* run = colours + box->First;
  ColourSplit& out = box->Split;
  if (box->Count <= 2) {
    const u32 hi = run[box->Count - 1];
    for (u32 k = 0; k < 3; ++k) {
      out.LowMean[k] = u8(ColourComponent(run[0], k) * 4);
      out.HighMean[k] = u8(ColourComponent(hi, k) * 4);
    }
    out.LowError = out.HighError = 0;
    out.LowCount = 1;
    return;
  }
  bool found = false;
  u64 best = 0;
  u32 bestSet = 0, bestLevel = 0;
  for (u32 level = 0; level < 64; ++level)
    for (u32 s = 0; s < 7; ++s) {
      std::vector<u32> lower, upper;
      for (u32 i = 0; i < box->Count; ++i)
        (InLower(run[i], kPrintedSets[s], level) ? lower : upper).push_back(run[i]);
      if (lower.empty() || upper.empty()) continue;
      ColourSplit c;
      ModelMean(lower, h, c.LowMean);
      ModelMean(upper, h, c.HighMean);
      c.LowError = ModelError(lower, h, c.LowMean);
      c.HighError = ModelError(upper, h, c.HighMean);
      c.LowCount = u32(lower.size());
      if (found && c.LowError + c.HighError >= best) continue;
      found = true;
      best = c.LowError + c.HighError;
      bestSet = s, bestLevel = level;
      out = c;
    }
  u32 lo = 0, hi = box->Count;
  while (lo < hi) {
    if (InLower(run[lo], kPrintedSets[bestSet], bestLevel)) {
      ++lo;
    } else {
      --hi;
      std::swap(run[lo], run[hi]);
    }
  }
}

TEST(ColourSplit, SetsInThePrintedOrder) {
  for (u32 s = 0; s < 7; ++s) {
    const ChannelSet& p = kPrintedSets[s];
    EXPECT_EQ(kColourSplitSets[s], (p.red ? 1 : 0) | (p.green ? 2 : 0) | (p.blue ? 4 : 0)) << s;
  }
}

TEST(ColourSplit, LevelSumsEqualTheCandidateByCandidateForm) {
  u32 seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  struct Shape {
    u32 colours;
    u32 spread;    // components drawn from [base, base + spread)
    bool heavy;    // counts near the 32-bit limit
  } shapes[] = {{1, 64, false},   {2, 64, false}, {3, 64, false},   {5, 2, false},
                {40, 4, false},   {300, 64, false}, {700, 8, false}, {64, 64, true},
                {1500, 64, false}, {200, 1, false}};
  for (const Shape& sh : shapes) {
    for (u32 round = 0; round < 3; ++round) {
      Histogram h;
      std::set<u32> chosen;
      const u32 base = sh.spread < 64 ? next() % (64 - sh.spread) : 0;
      const u32 wanted = sh.spread == 1 ? 1 : sh.colours;
      u32 tries = 0;
      while (chosen.size() < wanted && ++tries < 100000) {
        const u32 r = base + next() % sh.spread, g = base + next() % sh.spread,
                  b = base + next() % sh.spread;
        chosen.insert(Bin(r, g, b));
      }
      std::vector<u32> colours = {11, 22, 33};  // the box's run starts after other colours
      for (u32 c : chosen) {
        colours.push_back(c);
        h.bins[c] = sh.heavy ? 0xF0000000u + next() % 0x0FFFFFFF : 1 + next() % (round ? 1000 : 3);
      }
      std::vector<u32> mine = colours, model = colours;
      ColourBox a = {}, b = {};
      a.First = b.First = 3;
      a.Count = b.Count = u32(chosen.size());
      ColourSplitBest(&a, mine.data(), h.bins.data());
      ModelSplitBest(&b, model.data(), h.bins.data());
      const std::string what = std::to_string(a.Count) + " colours, spread " +
                               std::to_string(sh.spread) + ", round " + std::to_string(round);
      EXPECT_EQ(a.Split.LowCount, b.Split.LowCount) << what;
      EXPECT_EQ(a.Split.LowError, b.Split.LowError) << what;
      EXPECT_EQ(a.Split.HighError, b.Split.HighError) << what;
      EXPECT_EQ(memcmp(a.Split.LowMean, b.Split.LowMean, 3), 0) << what;
      EXPECT_EQ(memcmp(a.Split.HighMean, b.Split.HighMean, 3), 0) << what;
      EXPECT_EQ(mine, model) << what;
    }
  }
}

// ---- Whole reductions

struct Messages {
  static std::vector<std::pair<std::string, s32>> log;
  static u32 cancelAt;  // answer 1 to this message (1-based), 0 never
  static s32 QORAPI Record(const char* text, s32 level) {
    log.push_back({text, level});
    return log.size() == cancelAt ? 1 : 0;
  }
  Messages(u32 cancel = 0) {
    log.clear();
    cancelAt = cancel;
  }
};
std::vector<std::pair<std::string, s32>> Messages::log;
u32 Messages::cancelAt;

struct Reduction {
  Histogram h;
  u8 palette[768];
  Reduction() {
    for (u32 i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = u8(i);
  }
  ColourReduceResult Run(u32 first, u32 count, u32 r1 = 0, u32 r2 = 0, const u32* usage = nullptr,
                         MessageCallback cb = nullptr) {
    ColourReduceArgs a = {palette, h.bins.data(), first, count, r1, r2, usage, cb};
    return ColourReduce(&a);
  }
  std::set<std::vector<u8>> Entries(u32 from, u32 to) const {
    std::set<std::vector<u8>> s;
    for (u32 e = from; e < to; ++e) s.insert({palette[3 * e], palette[3 * e + 1], palette[3 * e + 2]});
    return s;
  }
  u32 Changed() const {
    u32 n = 0;
    for (u32 i = 0; i < 256; ++i)
      n += palette[3 * i] != i || palette[3 * i + 1] != i || palette[3 * i + 2] != i;
    return n;
  }
};

TEST(ColourReduce, ASingleColourMakesOneEntry) {
  Reduction r;
  r.h.bins[HistogramBinOfRgb(100, 150, 200)] = 500;
  const ColourReduceResult res = r.Run(0, 256);
  EXPECT_EQ(res.Colours, 1u);
  EXPECT_EQ(res.Status, kColourReduceDone);
  // Nothing on screen: the colour goes to the nearest grey, 149; every other entry stays.
  EXPECT_EQ(r.Changed(), 1u);
  EXPECT_EQ(r.palette[3 * 149], 100);
  EXPECT_EQ(r.palette[3 * 149 + 1], 148);
  EXPECT_EQ(r.palette[3 * 149 + 2], 200);
}

TEST(ColourReduce, TwoClustersGiveTheirMeans) {
  Reduction r;
  r.h.bins[HistogramBinOfRgb(40, 40, 40)] = 3;
  r.h.bins[HistogramBinOfRgb(44, 40, 40)] = 1;
  r.h.bins[HistogramBinOfRgb(200, 200, 200)] = 2;
  r.h.bins[HistogramBinOfRgb(204, 200, 200)] = 2;
  EXPECT_EQ(r.Run(20, 2).Colours, 2u);
  EXPECT_EQ(r.Entries(20, 22), (std::set<std::vector<u8>>{{41, 40, 40}, {202, 200, 200}}));
}

TEST(ColourReduce, OfEqualGainsTheFirstBoxIsSplit) {
  // Two pairs alike but for red: the first split parts them, and splitting either pair then
  // gains the same. The first box (the lower side, red 40) is split.
  Reduction r;
  r.h.bins[Bin(10, 10, 10)] = 1;
  r.h.bins[Bin(10, 10, 12)] = 1;
  r.h.bins[Bin(50, 10, 10)] = 1;
  r.h.bins[Bin(50, 10, 12)] = 1;
  EXPECT_EQ(r.Run(20, 3).Colours, 3u);
  EXPECT_EQ(r.Entries(20, 23),
            (std::set<std::vector<u8>>{{40, 40, 40}, {40, 40, 48}, {200, 40, 44}}));
}

TEST(ColourReduce, ReservedColoursAreNotMadeAgain) {
  Reduction r;
  r.palette[0] = r.palette[1] = r.palette[2] = 0;
  r.h.bins[0] = 1000;  // black, already in entry 0
  r.h.bins[HistogramBinOfRgb(200, 0, 0)] = 1;
  EXPECT_EQ(r.Run(0, 3, 1, 0).Colours, 1u);
  EXPECT_EQ(r.h.bins[0], 0u);
  EXPECT_EQ(r.palette[0], 0);
  EXPECT_EQ(r.Entries(1, 3).count({200, 0, 0}), 1u);
  // Nothing left to make: no colours, nothing changed.
  Reduction none;
  none.h.bins[5] = 1;
  EXPECT_EQ(none.Run(0, 4, 2, 2).Colours, 0u);
  EXPECT_EQ(none.Changed(), 0u);
}

TEST(ColourReduce, ProgressMessagesAndCancel) {
  const u32 levels[] = {5, 20, 35, 50, 63};
  {
    Reduction r;
    for (u32 v : levels) r.h.bins[Bin(v, v, 0)] = 10;
    Messages m;
    const ColourReduceResult res = r.Run(0, 4, 0, 0, nullptr, Messages::Record);
    EXPECT_EQ(res.Colours, 4u);
    const std::vector<std::pair<std::string, s32>> expected = {
        {"Reducing the number of colors (1%)...", 1},
        {"Reducing the number of colors (26%)...", 0},
        {"Reducing the number of colors (51%)...", 0},
        {"Minimizing palette changes...", 1}};
    EXPECT_EQ(Messages::log, expected);
  }
  {
    // Cancelled at the first message: the one box made so far is placed, the cancel reported.
    Reduction r;
    for (u32 v : levels) r.h.bins[Bin(v, v, 0)] = 10;
    Messages m(1);
    const ColourReduceResult res = r.Run(0, 4, 0, 0, nullptr, Messages::Record);
    EXPECT_EQ(res.Status, kColourReduceCancelled);
    EXPECT_EQ(res.Colours, 1u);
    EXPECT_EQ(r.Changed(), 1u);
  }
  {
    // Cancelled at the placing: nothing placed.
    Reduction r;
    for (u32 v : levels) r.h.bins[Bin(v, v, 0)] = 10;
    Messages m(4);
    const ColourReduceResult res = r.Run(0, 4, 0, 0, nullptr, Messages::Record);
    EXPECT_EQ(res.Status, kColourReduceCancelled);
    EXPECT_EQ(r.Changed(), 0u);
  }
}

TEST(ColourReduce, OutOfMemoryLeavesThePalette) {
  // The colour list is the first block, the placement's distances the second.
  for (u32 allowed = 0; allowed < 2; ++allowed) {
    Reduction r;
    r.h.bins[Bin(1, 2, 3)] = 1;
    r.h.bins[Bin(40, 2, 3)] = 1;
    static u32 left;
    left = allowed;
    Messages m;
    MemSetRefuse([](u32) { return left-- == 0 ? 1 : 0; });
    const ColourReduceResult res = r.Run(0, 256, 0, 0, nullptr, Messages::Record);
    MemSetRefuse(nullptr);
    EXPECT_EQ(res.Status, kColourReduceOutOfMemory) << allowed;
    EXPECT_EQ(r.Changed(), 0u);
    ASSERT_FALSE(Messages::log.empty());
    EXPECT_EQ(Messages::log.back(), (std::pair<std::string, s32>{"Out of memory", 2}));
  }
}

TEST(ColourReduce, ManyColoursFillTheRange) {
  Reduction r;
  u32 seed = 3;
  for (u32 i = 0; i < 5000; ++i) {
    seed = seed * 69069u + 1;
    r.h.bins[seed >> 14] += 1 + (seed & 7);
  }
  EXPECT_EQ(r.Run(30, 100).Colours, 100u);
  // Every entry of the range got a colour of its own; nothing outside it changed.
  EXPECT_EQ(r.Entries(30, 130).size(), 100u);
  for (u32 i = 0; i < 256; ++i)
    if (i < 30 || i >= 130) {
      EXPECT_EQ(r.palette[3 * i], i);
    }
}

}  // namespace
