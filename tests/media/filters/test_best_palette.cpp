// Computed palettes: the static colours as printed and the entries they reserve, the frame
// accumulation with its black border, usage counts, whole computations, the countdown of the
// pipeline, and the placement of new colours.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <vector>

#include "decoder/allocator.h"
#include "media/filters/best_palette.h"
#include "media/filters/colour_reduce.h"
#include "media/filters/palette_place.h"

namespace {

TEST(StaticColours, AsPrinted) {
  const u8 printed[20][3] = {
      {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
      {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
      {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
      {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
  };
  EXPECT_EQ(memcmp(StaticColours, printed, sizeof printed), 0);
  u8 palette[768];
  memset(palette, 7, sizeof palette);
  PaletteWriteStaticColours(palette);
  for (u32 e = 0; e < 256; ++e) {
    const u8* want = e < 10 ? printed[e] : e >= 246 ? printed[e - 236] : nullptr;
    for (u32 k = 0; k < 3; ++k) EXPECT_EQ(palette[3 * e + k], want ? want[k] : 7) << e;
  }
}

TEST(StaticColours, ReservedEntriesAreTheRealOverlap) {
  struct Case {
    u32 first, count, atStart, atEnd;
  } cases[] = {
      {0, 256, 10, 10},  {5, 3, 3, 0},     {0, 5, 5, 0},   {250, 6, 0, 6},  {240, 16, 0, 10},
      {100, 50, 0, 0},   {8, 240, 2, 2},   {250, 100, 0, 6}, {300, 5, 0, 0}, {10, 236, 0, 0},
      {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const PaletteReserve r = PaletteReserveFor(c.first, c.count);
    EXPECT_EQ(r.AtStart, c.atStart) << c.first << "+" << c.count;
    EXPECT_EQ(r.AtEnd, c.atEnd) << c.first << "+" << c.count;
  }
}

TEST(BestPalette, SourcePaletteRange) {
  u8 source[768], palette[768];
  for (u32 i = 0; i < 768; ++i) source[i] = u8(i / 3 + 1);
  for (u32 mode : {0u, 1u}) {
    memset(palette, 0, sizeof palette);
    BestPaletteFromSource(palette, source, 100, 20, mode);
    EXPECT_EQ(palette[3 * 99], 0);
    EXPECT_EQ(palette[3 * 100], 101);
    EXPECT_EQ(palette[3 * 119 + 2], 120);
    EXPECT_EQ(palette[3 * 120], 0);
    EXPECT_EQ(palette[3 * 255], mode == 1 ? 255 : 0);
  }
}

// ---- Frames into the histogram

TEST(BestPalette, BorderIsTheFrameLessTheCopiedWindow) {
  struct Case {
    s32 dx, dy;
    u32 columns, rows, right, bottom;
    u64 border;
  } cases[] = {
      {0, 0, 320, 240, 0, 0, 0},
      {-10, 0, 310, 240, 0, 0, 2400},    // a left border of 10 columns
      {0, -10, 320, 230, 0, 0, 3200},    // a top border of 10 rows
      {0, 0, 300, 240, 20, 0, 4800},
      {0, 0, 320, 200, 0, 40, 12800},
      {-5, -5, 10, 10, 5, 5, 400 - 100},
      {-20, -4, 0, 0, 0, 0, 80},         // nothing copied: all border
  };
  for (const Case& c : cases) {
    PaletteFrame f = {};
    f.DestX = c.dx, f.DestY = c.dy, f.CopiedColumns = c.columns, f.CopiedRows = c.rows;
    f.RightBorder = c.right, f.BottomBorder = c.bottom;
    EXPECT_EQ(PaletteFrameBorder(&f), c.border) << c.dx << "," << c.dy;
  }
}

TEST(BestPalette, FrameAddsCopiedPixelsAndBlackBorder) {
  HistogramOwner h;
  h.Bins = BestPaletteHistogram(nullptr);
  ASSERT_NE(h.Bins, nullptr);
  // A 3 x 2 window of a 24-bit frame stored bottom-up, inside a 5 x 4 output frame.
  const u8 rows[2][12] = {{200, 0, 0, 200, 0, 0, 200, 0, 0, 9, 9, 9},
                          {0, 100, 0, 0, 100, 0, 0, 100, 0, 9, 9, 9}};
  PaletteFrame f = {};
  f.Rows = {rows[1], -12, RowFetchFor(kPixelBgr24, nullptr)};
  f.CopiedColumns = 3, f.CopiedRows = 2;
  f.DestX = -1, f.DestY = -1, f.RightBorder = 1, f.BottomBorder = 1;
  HistogramAddFrame(h.Bins, &f);
  EXPECT_EQ(h.Bins[HistogramBinOfRgb(0, 100, 0)], 3u);
  EXPECT_EQ(h.Bins[HistogramBinOfRgb(0, 0, 200)], 3u);
  EXPECT_EQ(h.Bins[0], 20u - 6u);
  EXPECT_EQ(h.Bins[HistogramBinOfRgb(9, 9, 9)], 0u);
}

TEST(BestPalette, UsageCountsStayInsideTheFrame) {
  // 3 x 2 pixels in rows 4 bytes apart; the byte past each row is not part of the frame.
  const u8 frame[8] = {1, 1, 2, 99, 0, 1, 2, 99};
  u32 usage[256];
  memset(usage, 0xAB, sizeof usage);
  PaletteCountUsage(usage, frame, 3, 2, 4);
  EXPECT_EQ(usage[0], 1u);
  EXPECT_EQ(usage[1], 3u);
  EXPECT_EQ(usage[2], 2u);
  EXPECT_EQ(usage[99], 0u);
  PaletteCountUsage(usage, nullptr, 3, 2, 4);
  EXPECT_EQ(usage[1], 0u);
}

// ---- Whole computations

struct Computation {
  u8 palette[768] = {};
  HistogramOwner h;
  Computation() {
    h.Bins = HistogramCreate();
    u32 seed = 77;
    for (u32 i = 0; i < 4000; ++i) {
      seed = seed * 69069u + 1;
      h.Bins[seed >> 14] += 1 + (seed & 3);
    }
  }
  bool Run(u32 first, u32 colours, u32 mode, MessageCallback cb = nullptr) {
    BestPaletteJob job = {palette, h.Bins, first, colours, mode, nullptr, 0, 0, 0, cb};
    return BestPaletteCompute(&job);
  }
  std::set<std::vector<u8>> Entries(u32 from, u32 to) const {
    std::set<std::vector<u8>> s;
    for (u32 e = from; e < to; ++e) s.insert({palette[3 * e], palette[3 * e + 1], palette[3 * e + 2]});
    return s;
  }
  bool StaticsInPlace() const {
    u8 expected[768];
    memcpy(expected, palette, sizeof expected);
    PaletteWriteStaticColours(expected);
    return memcmp(expected, palette, sizeof expected) == 0;
  }
};

TEST(BestPalette, SystemColourModesAroundTheComputedRange) {
  {
    // Mode 0 over the whole palette: the static colours at both ends, 236 computed between.
    Computation c;
    ASSERT_TRUE(c.Run(0, 256, 0));
    EXPECT_TRUE(c.StaticsInPlace());
    EXPECT_EQ(c.Entries(10, 246).size(), 236u);
  }
  {
    // Mode 2: all 256 entries are computed.
    Computation c;
    ASSERT_TRUE(c.Run(0, 256, 2));
    EXPECT_EQ(c.Entries(0, 256).size(), 256u);
    EXPECT_FALSE(c.StaticsInPlace());
  }
  {
    // A range inside the static entries computes nothing and writes nothing past it.
    Computation c;
    ASSERT_TRUE(c.Run(5, 3, 0));
    EXPECT_TRUE(c.StaticsInPlace());
    EXPECT_EQ(c.Entries(10, 246), (std::set<std::vector<u8>>{{0, 0, 0}}));
  }
  {
    // A range reaching into the high static entries: the computed colours stop at 245.
    Computation c;
    ASSERT_TRUE(c.Run(200, 56, 1));
    EXPECT_TRUE(c.StaticsInPlace());
    EXPECT_EQ(c.Entries(200, 246).size(), 46u);
    EXPECT_EQ(c.Entries(10, 200), (std::set<std::vector<u8>>{{0, 0, 0}}));
  }
}

s32 QORAPI CancelEverything(const char*, s32) { return 1; }

std::vector<std::pair<std::string, s32>> g_messages;
s32 QORAPI Record(const char* text, s32 level) {
  g_messages.push_back({text, level});
  return 0;
}

TEST(BestPalette, CancelAndOutOfMemory) {
  Computation cancelled;
  EXPECT_FALSE(cancelled.Run(0, 256, 0, CancelEverything));
  // Out of memory: reported, and the palette, static colours included, as it was.
  Computation refused;
  g_messages.clear();
  MemSetRefuse([](u32) { return 1; });
  EXPECT_FALSE(refused.Run(0, 256, 0, Record));
  MemSetRefuse(nullptr);
  const u8 zero[768] = {};
  EXPECT_EQ(memcmp(refused.palette, zero, sizeof zero), 0);
  ASSERT_FALSE(g_messages.empty());
  EXPECT_EQ(g_messages.back(), (std::pair<std::string, s32>{"Out of memory", 2}));
  g_messages.clear();
  MemSetRefuse([](u32) { return 1; });
  EXPECT_EQ(BestPaletteHistogram(Record), nullptr);
  MemSetRefuse(nullptr);
  EXPECT_EQ(g_messages, (std::vector<std::pair<std::string, s32>>{{"Out of memory", 2}}));
}

TEST(BestPalette, CountdownOfThePipeline) {
  // An interval of 10: palettes on output frames 1, 11, 21.
  s32 countdown = 0;
  std::vector<u32> due;
  for (u32 frame = 1; frame <= 25; ++frame)
    if (PaletteCountdownDue(&countdown)) {
      due.push_back(frame);
      countdown = PaletteCountdownAfter(10);
    }
  EXPECT_EQ(due, (std::vector<u32>{1, 11, 21}));
  // An answer of 0 (cancelled) is due again on the next frame.
  countdown = PaletteCountdownAfter(0);
  EXPECT_TRUE(PaletteCountdownDue(&countdown));
  // The source is done with when it ended or the computation did not finish, not merely
  // because many frames were analysed.
  EXPECT_TRUE(PaletteSourceFinished(65536));
  EXPECT_TRUE(PaletteSourceFinished(0));
  EXPECT_FALSE(PaletteSourceFinished(40000));
  EXPECT_FALSE(PaletteSourceFinished(10));
}

// ---- Placement

struct Placing {
  u8 palette[768] = {};
  u32 usage[256] = {};
  void Set(u32 e, u8 r, u8 g, u8 b) { palette[3 * e] = r, palette[3 * e + 1] = g, palette[3 * e + 2] = b; }
  std::vector<u8> At(u32 e) const { return {palette[3 * e], palette[3 * e + 1], palette[3 * e + 2]}; }
};

TEST(PalettePlace, Distances) {
  const u8 black[3] = {0, 0, 0}, a[3] = {3, 4, 0}, white[3] = {255, 255, 255};
  EXPECT_EQ(PaletteColourDistance(black, a), 500);
  EXPECT_EQ(PaletteColourDistance(a, black), 500);
  EXPECT_EQ(PaletteColourDistance(black, white), 44167);
  EXPECT_EQ(PaletteColourDistance(white, white), 0);
}

TEST(PalettePlace, ColoursAlreadyShownStayInTheirEntries) {
  Placing p;
  u8 colours[24];
  for (u32 i = 0; i < 8; ++i) {
    p.Set(100 + i, u8(30 * i), u8(255 - 30 * i), u8(i * i));
    p.usage[100 + i] = 50 + i;
    memcpy(colours + 3 * (7 - i), p.palette + 3 * (100 + i), 3);
  }
  u8 before[768];
  memcpy(before, p.palette, sizeof before);
  ASSERT_TRUE(PaletteMinimizeChanges(p.palette, 100, 8, colours, 8, p.usage));
  EXPECT_EQ(memcmp(before, p.palette, sizeof before), 0);
}

TEST(PalettePlace, FewerColoursThanEntries) {
  Placing p;
  for (u32 e = 0; e < 6; ++e) p.Set(40 + e, u8(40 * e), 0, 0);
  const u8 colours[6] = {122, 0, 0, 3, 0, 0};  // nearest entries 43 (120) and 40 (0)
  ASSERT_TRUE(PaletteMinimizeChanges(p.palette, 40, 6, colours, 2, nullptr));
  for (u32 e = 0; e < 6; ++e) {
    const u8 want = e == 3 ? 122 : e == 0 ? 3 : u8(40 * e);
    EXPECT_EQ(p.At(40 + e), (std::vector<u8>{want, 0, 0})) << e;
  }
}

TEST(PalettePlace, ShownEntriesAreSpared) {
  // Entry 10 (black) is unused; entry 11 (10, 10, 10) shows 1000 pixels. The new colour is
  // nearer entry 11, but giving it entry 10 changes nothing on screen.
  for (bool shown : {false, true}) {
    Placing p;
    p.Set(11, 10, 10, 10);
    p.usage[11] = shown ? 1000 : 0;
    const u8 colour[3] = {6, 6, 6};
    ASSERT_TRUE(PaletteMinimizeChanges(p.palette, 10, 2, colour, 1, p.usage));
    EXPECT_EQ(p.At(shown ? 10 : 11), (std::vector<u8>{6, 6, 6})) << shown;
    EXPECT_EQ(p.At(shown ? 11 : 10), shown ? (std::vector<u8>{10, 10, 10}) : (std::vector<u8>{0, 0, 0}));
  }
}

TEST(PalettePlace, TheMostHurtColourChoosesFirst) {
  // Entry 20 shows 100 pixels, entry 21 one. Colour 0 is entry 20's own colour; colour 1 is
  // near it too (5 away) and 45 away from entry 21: in entry 20 it would cost 100 x 500, in
  // entry 21 only 4500, so it goes there and colour 0 stays in entry 20.
  Placing p;
  p.Set(20, 100, 0, 0);
  p.Set(21, 150, 0, 0);
  p.usage[20] = 100;
  p.usage[21] = 1;
  const u8 colours[6] = {100, 0, 0, 105, 0, 0};
  ASSERT_TRUE(PaletteMinimizeChanges(p.palette, 20, 2, colours, 2, p.usage));
  EXPECT_EQ(p.At(20), (std::vector<u8>{100, 0, 0}));
  EXPECT_EQ(p.At(21), (std::vector<u8>{105, 0, 0}));
}

TEST(PalettePlace, AnEntryThatWouldBeLeftWorseOffTakesTheColour) {
  // Entries 0 (red 20) and 2 (red 10) show 3 pixels each, entry 1 (red 10) none; new reds 0,
  // 20 and 60. Entry 2 would pay most for its cheapest colour, 20 (3 x 1000), but without 20
  // entry 0 would pay 3 x 2000 for 0, so 20 goes to entry 0, which keeps its colour; then 0
  // goes to entry 2 and 60 to the unused entry 1: a cost of 3000 where giving entry 2 the 20
  // first costs 9000.
  Placing p;
  p.Set(0, 20, 0, 0);
  p.Set(1, 10, 0, 0);
  p.Set(2, 10, 0, 0);
  p.usage[0] = p.usage[2] = 3;
  const u8 colours[9] = {0, 0, 0, 20, 0, 0, 60, 0, 0};
  ASSERT_TRUE(PaletteMinimizeChanges(p.palette, 0, 3, colours, 3, p.usage));
  EXPECT_EQ(p.At(0), (std::vector<u8>{20, 0, 0}));
  EXPECT_EQ(p.At(1), (std::vector<u8>{60, 0, 0}));
  EXPECT_EQ(p.At(2), (std::vector<u8>{0, 0, 0}));
}

}  // namespace
