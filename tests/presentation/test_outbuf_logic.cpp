// The computing parts of the window output buffer.
#include <gtest/gtest.h>

#include <vector>

#include "presentation/outbuf_logic.h"

namespace {

// Checks the arithmetic behind the window output buffer with plain numbers and memory, so it needs
// no window or display. Most tests walk a local table of inputs and expected results and call one
// function per row; the tests share no state and can run in any order. The scaling tests belong
// together: driver abilities become a mask of permitted size classes, a shown size becomes a class
// in the same bit layout, and a bitwise AND tells whether the driver can do it.
TEST(OutBufBlacken, EachFormatGetsItsBlack) {
  // Bytes left at 0xEE lie past the picture's width and must not be written. For formats 13 and 14
  // the size passed is 4, yet 3 pixels cover only 6 bytes, so these formats count 2 bytes per
  // pixel themselves. Their black is luma 0 with chroma 128, in opposite byte orders.
  struct Case {
    u32 format, width, bytesPerPixel;
    std::vector<u8> row;  // the first row after blackening a 2-row picture of pitch 8
  } cases[] = {
      {3, 2, 4, {0, 0, 0, 0, 0, 0, 0, 0}},
      {4, 2, 4, {0, 0, 0, 0, 0, 0, 0, 0}},  // every RGB layout's black is zero bytes
      {5, 2, 4, {0, 0, 0, 0, 0, 0, 0, 0}},
      {6, 1, 4, {0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
      {1, 2, 3, {0, 0, 0, 0, 0, 0, 0xEE, 0xEE}},
      {2, 2, 3, {0, 0, 0, 0, 0, 0, 0xEE, 0xEE}},
      {7, 3, 2, {0, 0, 0, 0, 0, 0, 0xEE, 0xEE}},
      {8, 2, 2, {0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}},
      {10, 3, 2, {0, 0, 0, 0, 0, 0, 0xEE, 0xEE}},
      {13, 3, 4, {0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0xEE, 0xEE}},
      {14, 3, 4, {0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0xEE, 0xEE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<u8> mem(16, 0xEE);
    OutBufBlackenMemory(c.format, mem.data(), 8, c.width, 2, c.bytesPerPixel);
    EXPECT_EQ(std::vector<u8>(mem.begin(), mem.begin() + 8), c.row);
    // The second row starts at the pitch, not right after the last pixel, so it must match the
    // first including its untouched tail.
    EXPECT_EQ(std::vector<u8>(mem.begin() + 8, mem.end()), c.row);
  }
}

TEST(OutBufBlacken, Yv12HasLuma16AndTwoChromaPlanesOf128) {
  const ptrdiff_t pitch = 8;
  // The 8 extra bytes are a guard behind the chroma planes: 32 luma bytes + 16 chroma bytes, so
  // the guard starts at index 48.
  std::vector<u8> mem(pitch * 4 + pitch * 2 + 8, 0xEE);  // 4 luma rows, 2 x 2 chroma rows
  OutBufBlackenMemory(15, mem.data(), pitch, 6, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(mem[y * pitch + x], x < 6 ? 16 : 0xEE) << y << x;
  // Chroma follows the luma rows at their full pitch, padding included. A width of 6 gives 3
  // chroma bytes in each 4-byte row.
  const u8* chroma = mem.data() + 4 * pitch;
  for (int row = 0; row < 4; ++row)  // rows of pitch / 2: V plane then U plane
    for (int x = 0; x < 4; ++x) EXPECT_EQ(chroma[row * 4 + x], x < 3 ? 128 : 0xEE) << row << x;
  EXPECT_EQ(mem[4 * pitch + 16], 0xEE);
}

TEST(OutBufFormat, SurfaceFormatsMapToTheCopysCodes) {
  const u32 yuy2 = OutBufFourCCOf(13), uyvy = OutBufFourCCOf(14), yv12 = OutBufFourCCOf(15);
  // The code holds its characters lowest byte first: 0x59 'Y', 0x55 'U', 0x59 'Y', 0x32 '2'.
  EXPECT_EQ(yuy2, 0x32595559u);
  // Two different results mean no RGB or YUV copy format: 0 for 8-bit pixels and -1 for a layout
  // that is not recognised. Masks alone do not decide: the 5:5:5 masks give 9 at 16 bits but -1 at
  // 15.
  struct Case {
    SurfacePixelFormat pf;
    s32 format;
  } cases[] = {
      {{1, yuy2, 0, 0, 0, 0, 0}, 13},
      {{1, uyvy, 0, 0, 0, 0, 0}, 14},
      {{1, yv12, 0, 0, 0, 0, 0}, 15},
      {{1, 0x30323449, 0, 0, 0, 0, 0}, -1},
      {{0, 0, 8, 0, 0, 0, 0}, 0},
      {{0, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, 1},
      {{0, 0, 24, 0xFF, 0xFF00, 0xFF0000, 0}, 2},
      {{0, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, 3},
      {{0, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0}, 4},
      {{0, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 5},
      {{0, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 6},
      {{0, 0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000}, 7},
      {{0, 0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000}, 8},
      {{0, 0, 16, 0x7C00, 0x03E0, 0x001F, 0}, 9},
      {{0, 0, 16, 0xF800, 0x07E0, 0x001F, 0}, 10},
      {{0, 0, 16, 0xF800, 0x07C0, 0x003F, 0}, 11},  // 6:5:5 from blue upwards
      {{0, 0, 16, 0xF000, 0x0FC0, 0x003F, 0}, 12},  // 6:6:4 from blue upwards
      {{0, 0, 16, 0xFC00, 0x03E0, 0x001F, 0}, -1},
      {{0, 0, 16, 0x001F, 0x07E0, 0xF800, 0}, -1},
      {{0, 0, 15, 0x7C00, 0x03E0, 0x001F, 0}, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutBufFormatOfPixels(c.pf), c.format)
        << c.pf.BitCount << " " << std::hex << c.pf.RedMask << " " << c.pf.FourCC;
}

TEST(OutBufScale, DriverAbilitiesBecomeScaleCaps) {
  // The top hex digit of the caps is for width, the next for height. A free stretch also grants
  // the integer one, so the first flag alone sets both 8 and 4 in the width digit, giving
  // 0xC0000000.
  struct Case {
    ScaleAbility a;
    u32 caps;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{1, 0, 0, 0, 0, 0, 0, 0}, 0xC0000000},
      {{0, 1, 0, 0, 0, 1, 0, 0}, 0x88000000},
      {{0, 0, 1, 0, 0, 0, 0, 1}, 0x32000000},
      {{1, 1, 1, 1, 1, 1, 1, 1}, 0xFF000000},
  };
  for (const Case& c : cases) EXPECT_EQ(OutBufScaleCapsOf(c.a), c.caps) << std::hex << c.caps;
}

TEST(OutBufScale, SizeClassesAgainstTheVideo) {
  // Classes are 8 for an integer enlargement, 4 for another enlargement, 2 for an integer
  // reduction and 1 for another reduction; equal sizes give 0. So 960 from 320 is 8, 80 is 2 and
  // 200 is 1. A shown size of 0 counts as a non-integer reduction.
  struct Case {
    u32 shown, video, widthClass;
  } cases[] = {
      {320, 320, 0},          {640, 320, 0x80000000}, {960, 320, 0x80000000},
      {480, 320, 0x40000000}, {160, 320, 0x20000000}, {80, 320, 0x20000000},
      {200, 320, 0x10000000}, {0, 320, 0x10000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutBufWidthClass(c.shown, c.video), c.widthClass) << c.shown;
    EXPECT_EQ(OutBufHeightClass(c.shown, c.video), c.widthClass >> 4) << c.shown;
  }
  // A driver that stretches only by integers takes 2x but not 1.5x.
  const u32 integerOnly = 0x88000000;
  const u32 twice = OutBufWidthClass(640, 320) | OutBufHeightClass(480, 240);
  const u32 half = OutBufWidthClass(480, 320);
  // A size is possible when no class bit is lost in the AND. Doubling both ways gives 0x88000000
  // and survives; 1.5x gives 0x40000000, which the mask clears.
  EXPECT_EQ(twice & integerOnly, twice);
  EXPECT_NE(half & integerOnly, half);
}

TEST(OutBufScale, RectanglesScaleWith64BitProducts) {
  // Offsets are added after scaling. In the last row 40000 * 60000 = 2400000000 exceeds a signed
  // 32-bit value; divided by 50000 it is 48000, plus 7 gives 48007.
  struct Case {
    s32 x, y, w, h;
    u32 shownW, width, shownH, height;
    s32 dx, dy;
    ScreenRect r;
  } cases[] = {
      {16, 16, 16, 16, 640, 320, 480, 240, 0, 0, {32, 32, 64, 64}},
      {0, 0, 320, 240, 320, 320, 240, 240, 100, 50, {100, 50, 420, 290}},
      {10, 10, 10, 10, 480, 320, 360, 240, 0, 0, {15, 15, 30, 30}},
      {40000, 0, 10000, 1, 60000, 50000, 1, 1, 7, 0, {48007, 0, 60007, 1}},
  };
  for (const Case& c : cases) {
    ScreenRect r = OutBufScaleRect(c.x, c.y, c.w, c.h, c.shownW, c.width, c.shownH, c.height, c.dx, c.dy);
    EXPECT_EQ(r.Left, c.r.Left);
    EXPECT_EQ(r.Top, c.r.Top);
    EXPECT_EQ(r.Right, c.r.Right);
    EXPECT_EQ(r.Bottom, c.r.Bottom);
  }
}

TEST(OutBufOverlay, ClippingMovesTheSourceEdgesIn) {
  // Both rectangles are 100 x 100, so each pixel cut from the destination cuts one from the
  // source. On the right 90 - 80 = 10 pixels go, leaving 90; at the bottom 95 - 80 = 15 go,
  // leaving 85.
  ScreenRect src = {0, 0, 100, 100}, dst = {-10, -5, 90, 95};
  EXPECT_EQ(OutBufClipOverlay(&src, &dst, 80, 80), 1);
  EXPECT_EQ(src.Left, 10);
  EXPECT_EQ(src.Top, 5);
  EXPECT_EQ(src.Right, 90);
  EXPECT_EQ(src.Bottom, 85);
  EXPECT_EQ(dst.Left, 0);
  EXPECT_EQ(dst.Right, 80);
  EXPECT_EQ(dst.Bottom, 80);
  ScreenRect away = {0, 0, 100, 50}, far = {200, 0, 300, 50};
  EXPECT_EQ(OutBufClipOverlay(&away, &far, 80, 80), 0);  // wholly off the screen
}

TEST(OutBufAlign, RowStartsLandOnTheScreensAlignment) {
  // The sum of position and client offset is what gets aligned, and the offset is then taken off
  // again: 102 + 3 = 105 rises to 112, a multiple of 8, and gives 109. With the primary flag set,
  // the sum is also held between 0 and 1024 - 320 = 704.
  struct Case {
    s32 proposed, client;
    u32 primary, bytes;
    s32 aligned;
  } cases[] = {
      {101, 3, 0, 4, 101},   // 104 is even
      {100, 3, 0, 4, 101},   // 103 -> 104
      {100, 3, 0, 3, 101},   // 103 -> 104
      {102, 3, 0, 3, 109},   // 105 -> 112
      {100, 3, 0, 2, 101},   // 103 -> 104
      {-7, 3, 0, 4, -7},     // -4 stays
      {1000, 3, 1, 4, 701},  // kept on the screen: 704
      {-50, 3, 1, 4, -3},    // at least 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutBufAlignX(c.proposed, c.client, c.primary, 1024, 320, c.bytes), c.aligned)
        << c.proposed << " " << c.bytes;
  // Vertically there is only the clamp: 768 - 240 = 528, less the client offset 20, is 508.
  // Without the primary flag the position passes through unchanged.
  EXPECT_EQ(OutBufAlignY(700, 20, 1, 768, 240), 508);
  EXPECT_EQ(OutBufAlignY(700, 20, 0, 768, 240), 700);
}

TEST(OutBufModes, DepthOrders) {
  // Depths 8, 16 and 32 ask for exactly that depth, while 1, 2 and 3 select a list to try in
  // order. Other values yield a count of 0.
  struct Case {
    u32 depth, count, d0, d1, d2;
  } cases[] = {
      {16, 1, 16, 0, 0}, {32, 1, 32, 0, 0}, {8, 1, 8, 0, 0},   {1, 3, 16, 32, 24},
      {2, 3, 32, 24, 16}, {3, 2, 32, 24, 0}, {5, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so slots beyond the returned count must still read 0.
    u32 d[3] = {0, 0, 0};
    ASSERT_EQ(OutBufDepthOrder(c.depth, d), c.count) << c.depth;
    EXPECT_EQ(d[0], c.d0);
    EXPECT_EQ(d[1], c.d1);
    EXPECT_EQ(d[2], c.d2);
  }
}

TEST(OutBufDib, RowStrideIsTheBitmapsOwn) {
  // The bitmap is widened until its natural row size is a multiple of 32 bytes. For 100 pixels of
  // 3 bytes, 300 rises to 320; 320 / 3 gives 106 whole pixels, whose 318 bytes the system pads
  // back to 320.
  struct Case {
    u32 width, bytes, dibWidth, stride;
  } cases[] = {
      {100, 3, 106, 320}, {225, 3, 234, 704}, {320, 3, 320, 960},
      {100, 4, 104, 416}, {100, 2, 112, 224}, {1, 4, 8, 32},
  };
  for (const Case& c : cases) {
    u32 w, stride;
    OutBufDibGeometry(c.width, c.bytes, &w, &stride);
    EXPECT_EQ(w, c.dibWidth) << c.width << "x" << c.bytes;
    EXPECT_EQ(stride, c.stride) << c.width << "x" << c.bytes;
    EXPECT_EQ(stride, (w * c.bytes * 8 + 31) / 32 * 4);  // what the system gives a DIB row
  }
}

}  // namespace
