// The imaging kit's Win32 parts: drawing an image on a device context, and the one-time
// initialisations.
#include <windows.h>

#include <gtest/gtest.h>

#include "media/common/one_time_init.h"
#include "media/imaging/imaging.h"
#include "tests/media/imaging/kit_test_support.h"

namespace {

// A 24-bit DIB section selected into a memory device context, top-down for easy reading.
struct Canvas {
  // Draws kit images on an in-memory GDI bitmap and reads the pixels back, and calls the one-time
  // initialisers twice over. The canvas starts in a uniform gray, so a test can see both what
  // viewimage drew and what it should have left alone. The canvas owns its device context and
  // bitmap and frees them when it goes out of scope.
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  u8* bits = nullptr;
  int width, height;
  Canvas(int w, int h) : width(w), height(h) {
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* p = nullptr;
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<u8*>(p);
    old = SelectObject(dc, bitmap);
    // DIB rows are padded to 4 bytes: a width of 9 needs 27 and takes 28. Rgb must use the same
    // row size.
    memset(bits, 0x11, static_cast<size_t>((w * 3 + 3) & ~3) * h);
  }
  ~Canvas() {
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  u32 Rgb(int x, int y) const {
    // GDI may hold drawing calls in a batch; they must be finished before the bitmap's memory is
    // read directly.
    GdiFlush();
    const u8* p = bits + y * ((width * 3 + 3) & ~3) + 3 * x;
    return (p[2] << 16) | (p[1] << 8) | p[0];
  }
};

TEST(KitWindows, ViewImageDrawsBothDepthsAtTheirPlace) {
  for (s32 bits : {8, 24}) {
    OwnedImage img(5, 3, bits);
    FillPattern(&img, 10);
    Canvas canvas(9, 7);
    ASSERT_NE(canvas.bits, nullptr);
    ASSERT_EQ(viewimage(canvas.dc, &img.k, 2, 3), KIT_OK);
    for (int y = 0; y < 7; y++)
      for (int x = 0; x < 9; x++) {
        const bool inside = x >= 2 && x < 7 && y >= 3 && y < 6;
        const u32 want = !inside ? 0x111111u
                         : bits == 8 ? img.PaletteRgb(img.At(x - 2, y - 3))
                                     : img.Rgb(x - 2, y - 3);
        EXPECT_EQ(canvas.Rgb(x, y), want) << bits << "-bit, pixel " << x << "," << y;
      }
  }
  KitImage none = {};
  EXPECT_EQ(viewimage(nullptr, &none, 0, 0), KIT_ERR_IMAGE);
}

TEST(KitWindows, OneTimeInitsRunOnce) {
  EXPECT_EQ(QORVICInit(), 1);  // the kit's own result: ready
  EXPECT_EQ(QORVICInit(), 1);
  QORAVIInit();
  QORAVIInit();
}

}  // namespace
