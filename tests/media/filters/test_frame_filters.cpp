// Row fetches of every source form, deinterlace modes, the four colour filters and the median,
// on small hand-computed images.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "media/filters/frame_filters.h"

namespace {

// Runs the row fetches and the frame passes on pictures small enough to work out by hand and
// compares whole output pixels. Pixels are 32-bit words with blue in the lowest byte and alpha in
// the highest. Passes that take one extra number go through Filtered, so Deinterlace and
// FilterGamma get small adapters that fit its signature; the median takes no such number and has
// its own helper. Both helpers derive the height from the pixel count, so an input must hold whole
// rows and its width must not be 0.
u32 Grey(u32 v) { return v * 0x01010101u; }

// A one-column picture whose rows are the given pixels.
std::vector<u32> Filtered(void (*pass)(const FrameRows*, u32*, u32, u32, u32),
                          const std::vector<u32>& in, u32 width, u32 param) {
  // The filler makes a pixel that the pass never writes show up as a mismatch.
  std::vector<u32> out(in.size(), 0xDEADBEEF);
  // The pitch is counted in bytes and signed, hence four per pixel and the cast before the
  // multiplication.
  const FrameRows rows = FrameRowsArgb(in.data(), ptrdiff_t(width) * 4);
  pass(&rows, out.data(), width, u32(in.size() / width), param);
  return out;
}

TEST(RowFetch, EveryFormGivesArgbWords) {
  // Entries are stored red, green, blue: index 1 is 40, 50, 60, which must come out as 0x0028323C.
  const u8 palette[768] = {1, 2, 3, 40, 50, 60};
  struct Case {
    PixelForm form;
    // Sixteen-bit pixels are stored low byte first: {0xE0, 0x07} is 0x07E0, six green bits all
    // set, and 63 << 2 gives 0xFC. The low bits stay 0, so full 5-bit channels give 0xF8, not
    // 0xFF.
    std::vector<u8> bytes;
    // Counts pixels, not bytes: 1 in the 24-bit case skips the three 9s.
    u32 first;
    u32 pixel;
  } cases[] = {
      {kPixelIndexed8, {0, 1}, 1, 0x0028323Cu},
      {kPixelIndexed8, {0}, 0, 0x00010203u},
      {kPixel555, {0xFF, 0x7F}, 0, 0x00F8F8F8u},
      {kPixel555, {0x00, 0x80}, 0, 0},  // bit 15 is not colour
      {kPixel555, {0x00, 0x7C}, 0, 0x00F80000u},
      {kPixel555, {0xE0, 0x03, 0x1F, 0x00}, 1, 0x000000F8u},
      {kPixel565, {0x00, 0xF8}, 0, 0x00F80000u},
      {kPixel565, {0xE0, 0x07}, 0, 0x0000FC00u},
      {kPixel565, {0x1F, 0x00}, 0, 0x000000F8u},
      {kPixelBgr24, {9, 9, 9, 1, 2, 3}, 1, 0x00030201u},
      {kPixelArgb32, {4, 3, 2, 1}, 0, 0x01020304u},
  };
  for (const Case& c : cases) {
    const RowFetch f = RowFetchFor(c.form, palette);
    u32 out = 0xDEADBEEF;
    // Read gets the fetch itself as its first argument, and asks here for a single pixel starting
    // at c.first.
    f.Read(&f, c.bytes.data(), c.first, 1, &out);
    EXPECT_EQ(out, c.pixel) << "form " << c.form;
  }
  EXPECT_EQ(PixelFormForBits(16, true), kPixel555);
  EXPECT_EQ(PixelFormForBits(16, false), kPixel565);
  EXPECT_EQ(PixelFormForBits(8, false), kPixelIndexed8);
  EXPECT_EQ(PixelFormForBits(24, false), kPixelBgr24);
  EXPECT_EQ(PixelFormForBits(32, false), kPixelArgb32);
}

// ---- Deinterlace

void DeinterlacePass(const FrameRows* src, u32* dst, u32 width, u32 height, u32 mode) {
  Deinterlace(src, mode, dst, width, height);
}

TEST(Deinterlace, ModesOnHandComputedRows) {
  const std::vector<u32> five = {Grey(10), Grey(200), Grey(31), Grey(90), Grey(55)};
  const std::vector<u32> four = {Grey(10), Grey(200), Grey(31), Grey(90)};
  struct Case {
    const char* what;
    const std::vector<u32>* in;
    // 1 keeps the even rows and 2 the odd ones; adding 8 blends each kept row with its partner
    // first, so 9 is 8 + 1 and 10 is 8 + 2.
    u32 mode;
    // Halves round down: (10 + 31) / 2 gives 20. In the blended cases the missing rows are
    // averaged from rows already blended and rounded: 57 and 45 give 51.
    std::vector<u32> out;
  } cases[] = {
      {"even rows: r0, avg(r0, r2), r2, avg(r2, r4), r4", &five, 1,
       {Grey(10), Grey(20), Grey(31), Grey(43), Grey(55)}},
      {"odd rows move the picture up, the bottom repeats", &five, 2,
       {Grey(200), Grey(145), Grey(90), Grey(90), Grey(90)}},
      {"even rows of an even height repeat the last kept row", &four, 1,
       {Grey(10), Grey(20), Grey(31), Grey(31)}},
      {"odd rows of an even height", &four, 2, {Grey(200), Grey(145), Grey(90), Grey(90)}},
      // (3 kept + partner) / 4: 230/4, 183/4; the last row of an odd height blends with the
      // row above it.
      {"even rows blended", &five, 9, {Grey(57), Grey(51), Grey(45), Grey(54), Grey(63)}},
      {"odd rows blended with the rows above", &five, 10,
       {Grey(152), Grey(113), Grey(75), Grey(75), Grey(75)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Filtered(DeinterlacePass, *c.in, 1, c.mode), c.out) << c.what;
}

TEST(Deinterlace, ChannelsAverageWithoutCarries) {
  // Two columns, three rows: the middle row is rebuilt from the rows above and below.
  const std::vector<u32> in = {0xFF00FF00u, 0x7F7F7F7Fu, 0x12345678u,
                               0x80808080u, 0x01FF0001u, 0xFFFFFFFFu};
  // The rebuilt pixel averages 0xFF00FF00 and 0x01FF0001 byte by byte: 256 / 2 = 0x80, 255 / 2 =
  // 0x7F twice, 1 / 2 = 0. A half lost in one channel must not spill into the channel below it.
  EXPECT_EQ(Filtered(DeinterlacePass, in, 2, 1),
            (std::vector<u32>{0xFF00FF00u, 0x7F7F7F7Fu, 0x807F7F00u, 0xBFBFBFBFu, 0x01FF0001u,
                              0xFFFFFFFFu}));
  // Blended, per byte (3 x kept + partner) / 4: alpha (765 + 0x12) / 4 = 0xC3, red 0x34 / 4,
  // green (765 + 0x56) / 4 = 0xD4, blue 0x78 / 4.
  EXPECT_EQ(Filtered(DeinterlacePass, in, 2, 9)[0], 0xC30DD41Eu);
}

TEST(Deinterlace, OneRowIsCopied) {
  // Mode 2 would keep the odd rows, but a single row has none, so the only row must come through
  // unchanged.
  EXPECT_EQ(Filtered(DeinterlacePass, {Grey(9), Grey(8)}, 2, 2),
            (std::vector<u32>{Grey(9), Grey(8)}));
}

// ---- Colour filters

// One row of pixels whose red, green and blue are c, alpha 0x5A.
std::vector<u32> Components(const std::vector<u32>& values) {
  std::vector<u32> row;
  // The same alpha goes into input and expectation, so a filter that touches alpha fails. Values
  // must stay within 255, or red would carry into alpha.
  for (u32 v : values) row.push_back(0x5A000000u | v * 0x010101u);
  return row;
}

void GammaPass(const FrameRows* src, u32* dst, u32 w, u32 h, u32 hundredths) {
  // Filtered can only pass a whole number, so 50 stands for a gamma of 0.5.
  FilterGamma(src, dst, w, h, float(hundredths) / 100);
}

TEST(ColourFilters, ComponentRules) {
  using Pass = void (*)(const FrameRows*, u32*, u32, u32, u32);
  struct Case {
    const char* what;
    Pass pass;
    u32 param;
    // Brightness is a percentage, rounded down and capped: 201 at 50 gives 100, 128 at 200 gives
    // 255. Contrast 50 sends values up to 50 to 0 and from 205 to 255, stretching those between:
    // 51 gives 255 / 155, down to 1. Gamma rounds to nearest: 64 at 0.5 is about 127.7 and gives
    // 128.
    std::vector<u32> in, out;
  } cases[] = {
      {"brightness 200", FilterBrightness, 200, {0, 1, 100, 127, 128, 200}, {0, 2, 200, 254, 255, 255}},
      {"brightness 50 rounds down", FilterBrightness, 50, {201, 255, 1}, {100, 127, 0}},
      {"contrast 128 thresholds at 127", FilterContrastClip, 128, {0, 126, 127, 128, 255},
       {0, 0, 255, 255, 255}},
      {"contrast above 128 counts as 128", FilterContrastClip, 200, {126, 127}, {0, 255}},
      {"contrast 50", FilterContrastClip, 50, {50, 51, 204, 205}, {0, 1, 253, 255}},
      {"contrast 0 keeps", FilterContrastClip, 0, {0, 1, 254, 255}, {0, 1, 254, 255}},
      {"gamma 2", GammaPass, 200, {0, 128, 255}, {0, 64, 255}},
      {"gamma 0.5", GammaPass, 50, {0, 64, 255}, {0, 128, 255}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Filtered(c.pass, Components(c.in), u32(c.in.size()), c.param), Components(c.out))
        << c.what;
  std::vector<u32> all;
  for (u32 c = 0; c < 256; ++c) all.push_back(c);
  // An exponent of 1 must return each of the 256 values exactly, with no rounding drift.
  EXPECT_EQ(Filtered(GammaPass, Components(all), 256, 100), Components(all)) << "gamma 1";
}

TEST(ColourFilters, EachComponentOnItsOwn) {
  // Brightness 200 on a component of 200 gives 255 and leaves the others as they scale.
  const std::vector<u32> in = {0x11C80A00u};  // alpha 0x11, red 200, green 10, blue 0
  EXPECT_EQ(Filtered(FilterBrightness, in, 1, 200), (std::vector<u32>{0x11FF1400u}));
  // Only red reaches 127; alpha 0x11 is below it too, yet stays.
  EXPECT_EQ(Filtered(FilterContrastClip, in, 1, 128), (std::vector<u32>{0x11FF0000u}));
}

TEST(ColourFilters, ThresholdBlackensDarkPixelsOnly) {
  const std::vector<u32> in = {0x80101010u, 0x80111010u, 0x80101011u, 0x00000000u, 0xFF0F0F0Fu};
  // The limit of 16 is inclusive, and a pixel turns black only if red, green and blue all lie
  // within it: a single 0x11 keeps the whole pixel. Alpha survives the blackening.
  EXPECT_EQ(Filtered(FilterThreshold, in, 5, 16),
            (std::vector<u32>{0x80000000u, 0x80111010u, 0x80101011u, 0, 0xFF000000u}));
}

// ---- Median

std::vector<u32> MedianOf(const std::vector<u32>& in, u32 width) {
  std::vector<u32> out(in.size(), 0xDEADBEEF);
  const FrameRows rows = FrameRowsArgb(in.data(), ptrdiff_t(width) * 4);
  Median3x3(&rows, out.data(), width, u32(in.size() / width));
  return out;
}

TEST(Median, FifthOfNine) {
  // Blue: four 0s and five 255s gives 255; green: five 0s gives 0; red and alpha: 1..9 in any
  // order gives 5. The border stays as it was.
  const u32 blue[9] = {0, 255, 0, 255, 255, 0, 255, 0, 255};
  const u32 green[9] = {0, 0, 255, 0, 255, 0, 255, 0, 255};
  const u32 red[9] = {9, 1, 8, 2, 7, 3, 6, 4, 5};
  std::vector<u32> in(9);
  for (u32 i = 0; i < 9; ++i) in[i] = red[i] << 24 | red[i] << 16 | green[i] << 8 | blue[i];
  // In a 3 x 3 picture only index 4 has all eight neighbours, so it alone may change.
  std::vector<u32> expected = in;
  expected[4] = 5u << 24 | 5u << 16 | 0u << 8 | 255u;
  EXPECT_EQ(MedianOf(in, 3), expected);
}

TEST(Median, MatchesSortingOnEverySize) {
  u32 seed = 99;
  // Widths and heights of 1 and 2 have no inner pixels, so those pictures must come back as plain
  // copies.
  for (u32 width : {1u, 2u, 3u, 4u, 257u, 258u, 259u, 300u}) {
    for (u32 height : {1u, 2u, 3u, 6u}) {
      std::vector<u32> in(size_t(width) * height);
      // Few distinct values, so that equal values meet often.
      for (u32& p : in) p = ((seed = seed * 69069u + 1) >> 8) & 0x03030303u;
      const std::vector<u32> out = MedianOf(in, width);
      for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
          // Border pixels keep this value.
          u32 expected = in[y * width + x];
          if (x > 0 && y > 0 && x + 1 < width && y + 1 < height) {
            expected = 0;
            for (u32 k = 0; k < 4; ++k) {
              u32 v[9], n = 0;
              // The offsets are unsigned: y + dy - 1 cannot wrap because the test above admits
              // only x and y of at least 1.
              for (u32 dy = 0; dy < 3; ++dy)
                for (u32 dx = 0; dx < 3; ++dx)
                  v[n++] = ArgbChannel(in[(y + dy - 1) * width + x + dx - 1], k);
              // Each channel is sorted on its own, so the expected pixel can combine bytes from
              // different neighbours.
              std::sort(v, v + 9);
              expected |= v[4] << (8 * k);
            }
          }
          ASSERT_EQ(out[y * width + x], expected) << width << "x" << height << " at " << x << "," << y;
        }
    }
  }
}

}  // namespace
