// The window output buffer on a real display (wine with a virtual X display): what a style
// shows on the screen, what a surface holds, and the failures the player reports.
// Without a display it skips, or fails under CI and inside the test session.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <stdio.h>
#include <string.h>

#include <functional>

#include <string>
#include <vector>

#include "decoder/movie.h"
#include "decoder/planes.h"
#include "presentation/copy_driver.h"
#include "presentation/copy_rgb.h"
#include "presentation/outbuf.h"
#include "tests/support/session_rule.h"

namespace {

// The buffer the test window shows; repainted on WM_PAINT as the player does.
OutBuf* g_painted = nullptr;

LRESULT CALLBACK TestWndProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_ERASEBKGND) return 1;
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    if (g_painted && g_painted->Window == w) OutBufBlitRects(g_painted, nullptr, 1);
    EndPaint(w, &ps);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

void Pump(int ms) {
  const DWORD end = GetTickCount() + DWORD(ms);
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(10);
  } while (s32(GetTickCount() - end) < 0);
}

HWND MakeWindow(int x, int y, int w, int h) {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TestWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = "QorOutBufTest";
    RegisterClassA(&wc);
    registered = true;
  }
  HWND window = CreateWindowExA(WS_EX_TOPMOST, "QorOutBufTest", "outbuf test", WS_POPUP | WS_VISIBLE,
                                x, y, w, h, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  Pump(200);
  return window;
}

// The synthetic frame's colour at (x, y) as 0x00RRGGBB.
u32 FrameColour(u32 x, u32 y) { return ((x * 5) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF); }

// Writes the frame in the buffer's RGB format (24 or 32-bit, either order, or 16-bit 5:5:5 /
// 5:6:5); returns false for a format this test does not draw.
bool DrawFrame(OutBuf* buf) {
  const u32 format = buf->Flags & 15;
  for (u32 y = 0; y < buf->Height; ++y) {
    u8* row = buf->Buffer + ptrdiff_t(y) * buf->Pitch;
    for (u32 x = 0; x < buf->Width; ++x) {
      const u32 c = FrameColour(x, y);
      const u8 r = u8(c >> 16), g = u8(c >> 8), b = u8(c);
      switch (format) {
        case 1: row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r; break;
        case 2: row[3 * x] = r, row[3 * x + 1] = g, row[3 * x + 2] = b; break;
        case 3: case 5: row[4 * x] = b, row[4 * x + 1] = g, row[4 * x + 2] = r, row[4 * x + 3] = 0; break;
        case 4: case 6: row[4 * x] = r, row[4 * x + 1] = g, row[4 * x + 2] = b, row[4 * x + 3] = 0; break;
        default: return false;
      }
    }
  }
  return true;
}

// The screen's pixels of a rectangle, as 0x00RRGGBB.
std::vector<u32> Screenshot(s32 left, s32 top, u32 w, u32 h) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = LONG(w);
  info.bmiHeader.biHeight = -LONG(h);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, int(w), int(h), screen, left, top, SRCCOPY);
  GdiFlush();
  std::vector<u32> pixels(static_cast<u32*>(bits), static_cast<u32*>(bits) + size_t(w) * h);
  for (u32& p : pixels) p &= 0xFFFFFF;
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(nullptr, screen);
  return pixels;
}

class OutBufWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    g_painted = nullptr;
    if (buf) OutBufClose(buf);
    if (window) DestroyWindow(window);
    Pump(50);
  }
  // Shows the buffer as the player does: a blit now and on every repaint. What is drawn in
  // place is already on the screen; a repaint would only let the system put the window's own
  // (empty) picture back over it.
  void Show() {
    g_painted = buf;
    OutBufBlitRects(buf, nullptr, 1);
    Pump(300);
    if (buf->Flags & kCopyShownInPlace) return;
    InvalidateRect(window, nullptr, FALSE);
    Pump(300);
  }
  // Draws a frame, shows it and compares the screen with `expected` (0x00RRGGBB per pixel);
  // returns the number of wrong pixels. What is drawn in place on a composing display may be
  // covered once by the window's first appearance, so it is drawn again, like the next frame
  // of a movie, before a mismatch counts.
  u32 WrongPixels(const std::function<void()>& draw, const std::vector<u32>& expected,
                  std::string* where) {
    u32 wrong = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (OutBufLock(buf) != 1) return ~0u;
      draw();
      OutBufUnlock(buf);
      Show();
      std::vector<u32> shot = Screenshot(buf->ScreenX, buf->ScreenY, buf->Width, buf->Height);
      wrong = 0;
      for (size_t i = 0; i < shot.size(); ++i)
        if (shot[i] != expected[i] && wrong++ == 0) {
          char text[96];
          snprintf(text, sizeof(text), "first at %u,%u: screen %06x, expected %06x",
                   unsigned(i % buf->Width), unsigned(i / buf->Width), unsigned(shot[i]),
                   unsigned(expected[i]));
          *where = text;
        }
      if (wrong == 0 || !(buf->Flags & kCopyShownInPlace)) break;
    }
    return wrong;
  }
  HWND window = nullptr;
  OutBuf* buf = nullptr;
};

// Styles that show the frame on the screen: the screenshot must match it pixel for pixel.
// Widths 100 and 225 catch a row pitch that is not the bitmap's own.
struct ShownCase {
  u32 style, width, height;
};
class OutBufShown : public OutBufWindow, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(OutBufShown, ScreenShowsTheFrame) {
  QOR_REQUIRE_DISPLAY();
  const ShownCase c = GetParam();
  window = MakeWindow(120, 90, int(c.width), int(c.height));
  ASSERT_NE(window, nullptr);
  buf = OutBufOpen(window, c.width, c.height, c.style);
  ASSERT_NE(buf, nullptr) << OutBufLastError;
  EXPECT_EQ(buf->Style, c.style);
  EXPECT_EQ(buf->ShownWidth, c.width);
  EXPECT_EQ(buf->WindowWidth, c.width);  // a popup has no frame
  std::vector<u32> expected(size_t(c.width) * c.height);
  for (u32 y = 0; y < c.height; ++y)
    for (u32 x = 0; x < c.width; ++x) expected[size_t(y) * c.width + x] = FrameColour(x, y);
  bool drawn = true;
  std::string where;
  EXPECT_EQ(WrongPixels([&] { drawn = DrawFrame(buf); }, expected, &where), 0u) << where;
  EXPECT_TRUE(drawn) << "format " << (buf->Flags & 15);
}

INSTANTIATE_TEST_SUITE_P(Styles, OutBufShown,
                         ::testing::Values(ShownCase{kBlitDib, 160, 120}, ShownCase{kBlitDib, 100, 64},
                                           ShownCase{kBlitDib, 225, 31},
                                           ShownCase{kBlitPrimary, 160, 120},
                                           ShownCase{kBlitPrimary, 100, 64}),
                         [](const ::testing::TestParamInfo<ShownCase>& i) {
                           return std::string(i.param.style == kBlitDib ? "Dib" : "Primary") +
                                  std::to_string(i.param.width);
                         });

// A decoded frame with smooth luma and chroma ramps, copied by the frame copy into the
// buffer, shows on the screen exactly as the same copy writes it into plain memory.
struct SyntheticPlanes {
  std::vector<u8> y, c1, c2;
  PlaneSet set{};
  SyntheticPlanes(u32 width, u32 height) {
    const u32 lw = (width + 7) & ~7u, cw = (((width + 1) / 2) + 7) & ~7u, ch = (height + 1) / 2;
    y.resize(size_t(lw) * height);
    c1.resize(size_t(cw) * ch);
    c2.resize(size_t(cw) * ch);
    for (u32 r = 0; r < height; ++r)
      for (u32 x = 0; x < lw; ++x) y[size_t(r) * lw + x] = u8(16 + (x * 3 + r * 2) % 220);
    for (u32 r = 0; r < ch; ++r)
      for (u32 x = 0; x < cw; ++x) {
        c1[size_t(r) * cw + x] = u8(64 + (x * 5) % 128);
        c2[size_t(r) * cw + x] = u8(200 - (r * 4) % 128);
      }
    set.Planes[kPlaneY] = {1, y.data(), ptrdiff_t(lw)};
    set.Planes[kPlaneChroma1] = {1, c1.data(), ptrdiff_t(cw)};
    set.Planes[kPlaneChroma2] = {1, c2.data(), ptrdiff_t(cw)};
  }
};

class OutBufCopied : public OutBufWindow, public ::testing::WithParamInterface<u32> {};

TEST_P(OutBufCopied, ScreenShowsTheCopysPixels) {
  QOR_REQUIRE_DISPLAY();
  const u32 width = 100, height = 64;
  window = MakeWindow(300, 200, int(width), int(height));
  buf = OutBufOpen(window, width, height, GetParam());
  ASSERT_NE(buf, nullptr) << OutBufLastError;
  if ((buf->Flags & 15) != 3) GTEST_SKIP() << "the screen is not 32-bit";
  SyntheticPlanes planes(width, height);
  YUV_init(3);
  std::vector<u32> reference(size_t(width) * height);
  YUV_blit_32bpp(reinterpret_cast<u8*>(reference.data()), 0, 0, s32(width * 4), &planes.set, 0,
                 0, width, height, 3 | kCopyAll);
  for (u32& p : reference) p &= 0xFFFFFF;
  std::string where;
  auto copy = [&] {
    YUV_blit_32bpp(buf->Buffer, 0, 0, buf->Pitch, &planes.set, 0, 0, width, height,
                   buf->Flags | kCopyAll);
  };
  EXPECT_EQ(WrongPixels(copy, reference, &where), 0u) << where;
}

INSTANTIATE_TEST_SUITE_P(Styles, OutBufCopied, ::testing::Values(kBlitDib, kBlitPrimary),
                         [](const ::testing::TestParamInfo<u32>& i) {
                           return std::string(i.param == kBlitDib ? "Dib" : "Primary");
                         });

// Drawing beside the video through the buffer's DC (the player's statistics line above it)
// stays on the screen when the next frames are shown, whichever way they reach it.
class OutBufBeside : public OutBufWindow, public ::testing::WithParamInterface<u32> {};

TEST_P(OutBufBeside, DrawingBesideTheVideoOutlastsTheNextFrames) {
  QOR_REQUIRE_DISPLAY();
  const u32 width = 64, height = 48, band = 16;
  window = MakeWindow(240, 180, int(width), int(height + band));
  buf = OutBufOpen(window, width, height, GetParam());
  if (!buf && GetParam() != kBlitDib && GetParam() != kBlitPrimary)
    GTEST_SKIP() << "the display driver offers no such surface: " << OutBufLastError;
  ASSERT_NE(buf, nullptr) << OutBufLastError;
  OutBufSetScreenPos(buf, 0, s32(band));
  g_painted = buf;
  bool drawn = true;
  auto showFrame = [&] {
    if (OutBufLock(buf) != 1) {
      drawn = false;
      return;
    }
    drawn = DrawFrame(buf) && drawn;
    OutBufUnlock(buf);
    OutBufBlitRects(buf, nullptr, 1);
  };
  showFrame();
  Pump(200);
  s32 x = -1, y = -1;
  HDC dc = OutBufGetDc(buf, &x, &y);
  ASSERT_NE(dc, nullptr);
  RECT r = {x, y, x + s32(width), y + s32(band)};
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  FillRect(dc, &r, yellow);
  DeleteObject(yellow);
  OutBufReleaseDc(buf, dc);
  for (int i = 0; i < 3; ++i) {
    showFrame();
    Pump(100);
  }
  ASSERT_TRUE(drawn) << "format " << (buf->Flags & 15);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  const std::vector<u32> shot = Screenshot(origin.x, origin.y, width, band);
  u32 wrong = 0;
  for (u32 p : shot) wrong += p != 0xFFFF00;
  EXPECT_EQ(wrong, 0u) << "first pixel " << std::hex << shot[0];
}

INSTANTIATE_TEST_SUITE_P(Styles, OutBufBeside,
                         ::testing::Values(kBlitDib, kBlitPrimary, kBlitOffscreenSystem),
                         [](const ::testing::TestParamInfo<u32>& i) { return "Style" + std::to_string(i.param); });

// Surfaces drawn by a blit or an overlay: they start black and keep what is written.
struct SurfaceCase {
  u32 style, format;
};
class OutBufSurface : public OutBufWindow, public ::testing::WithParamInterface<SurfaceCase> {};

TEST_P(OutBufSurface, StartsBlackAndReadsBackWhatWasWritten) {
  QOR_REQUIRE_DISPLAY();
  const SurfaceCase c = GetParam();
  const u32 width = 63, height = 45;  // odd: FourCC surfaces are made even
  window = MakeWindow(200, 150, int(width), int(height));
  buf = OutBufOpen(window, width, height, c.style);
  if (!buf && (c.style >= kBlitOverlayYv12 && c.style <= kBlitOffscreenUyvy))
    GTEST_SKIP() << "the display driver offers no such surface: " << OutBufLastError;
  ASSERT_NE(buf, nullptr) << OutBufLastError;
  EXPECT_EQ(buf->Style, c.style);
  if (c.format) {
    EXPECT_EQ(buf->Flags & 15, c.format);
  }
  const u32 format = buf->Flags & 15;
  const bool fourCC = format >= kDestYuy2;
  if (fourCC) {
    EXPECT_EQ(buf->SurfaceWidth, 64u);
    EXPECT_EQ(buf->SurfaceHeight, 46u);
  }
  ASSERT_EQ(OutBufLock(buf), 1);
  ASSERT_NE(buf->Buffer, nullptr);
  const u32 rowBytes = format == kDestYv12 ? buf->SurfaceWidth
                       : fourCC             ? 2 * buf->SurfaceWidth
                                            : buf->Width * buf->ScreenBits / 8;
  std::vector<u8> black(rowBytes + 16, 0xEE);
  OutBufBlackenMemory(format, black.data(), ptrdiff_t(black.size()), buf->SurfaceWidth, 1,
                      buf->ScreenBits / 8);
  for (u32 y = 0; y < buf->SurfaceHeight; ++y)
    ASSERT_EQ(memcmp(buf->Buffer + ptrdiff_t(y) * buf->Pitch, black.data(), rowBytes), 0) << "row " << y;
  for (u32 y = 0; y < buf->SurfaceHeight; ++y)
    for (u32 i = 0; i < rowBytes; ++i) buf->Buffer[ptrdiff_t(y) * buf->Pitch + i] = u8(i * 3 + y);
  OutBufUnlock(buf);
  OutBufBlitRects(buf, nullptr, 1);
  ASSERT_EQ(OutBufLock(buf), 1);
  for (u32 y = 0; y < buf->SurfaceHeight; ++y)
    for (u32 i = 0; i < rowBytes; ++i)
      ASSERT_EQ(buf->Buffer[ptrdiff_t(y) * buf->Pitch + i], u8(i * 3 + y)) << y << " " << i;
  OutBufUnlock(buf);
}

INSTANTIATE_TEST_SUITE_P(Styles, OutBufSurface,
                         ::testing::Values(SurfaceCase{kBlitOffscreenVideo, 0},
                                           SurfaceCase{kBlitOffscreenSystem, 0},
                                           SurfaceCase{kBlitOffscreenYv12, kDestYv12},
                                           SurfaceCase{kBlitOffscreenYuy2, kDestYuy2},
                                           SurfaceCase{kBlitOffscreenUyvy, kDestUyvy},
                                           SurfaceCase{kBlitOverlayYv12, kDestYv12},
                                           SurfaceCase{kBlitOverlayYuy2, kDestYuy2},
                                           SurfaceCase{kBlitOverlayUyvy, kDestUyvy}),
                         [](const ::testing::TestParamInfo<SurfaceCase>& i) {
                           return "Style" + std::to_string(i.param.style);
                         });

TEST_F(OutBufWindow, ScaledOffscreenBlitFillsTheShownArea) {
  QOR_REQUIRE_DISPLAY();
  window = MakeWindow(100, 100, 128, 96);
  buf = OutBufOpen(window, 64, 48, kBlitOffscreenSystem | 0x88000000u);
  if (!buf) GTEST_SKIP() << "no scaling blit: " << OutBufLastError;
  EXPECT_NE(buf->Flags & kCopyOneDirtyRect, 0u);
  EXPECT_EQ(OutBufSetDestSize(buf, 128, 96), 1);
  ASSERT_EQ(OutBufLock(buf), 1);
  ASSERT_TRUE(DrawFrame(buf));
  OutBufUnlock(buf);
  Show();
  std::vector<u32> shot = Screenshot(buf->ScreenX, buf->ScreenY, 128, 96);
  // Away from the edges each screen pixel is its source pixel doubled.
  u32 wrong = 0, firstX = 0, firstY = 0;
  for (u32 y = 2; y < 94; y += 4)
    for (u32 x = 2; x < 126; x += 4)
      if (shot[y * 128 + x] != FrameColour(x / 2, y / 2) && wrong++ == 0) firstX = x, firstY = y;
  EXPECT_EQ(wrong, 0u) << "first at " << firstX << "," << firstY << ": screen " << std::hex
                       << shot[firstY * 128 + firstX] << " frame " << FrameColour(firstX / 2, firstY / 2);
}

TEST_F(OutBufWindow, StyleNamesAndSizeRules) {
  QOR_REQUIRE_DISPLAY();
  window = MakeWindow(10, 10, 64, 64);
  EXPECT_EQ(OutBufOpen(window, 0, 48, kBlitDib), nullptr);
  EXPECT_NE(OutBufLastError[0], 0);  // a message, never an empty text
  buf = OutBufOpen(window, 64, 48, kBlitDib);
  ASSERT_NE(buf, nullptr);
  EXPECT_STREQ(OutBufStyleName(buf), "DIB Section");
  EXPECT_EQ(OutBufStyleName(nullptr), nullptr);
  EXPECT_EQ(buf->ScaleCaps, 0xFF000000u);
  EXPECT_EQ(OutBufSetDestSize(buf, 96, 72), 1);  // the DIB section stretches any way
  EXPECT_EQ(buf->WindowWidth, 96u);
  OutBufClose(buf);
  buf = OutBufOpen(window, 64, 48, kBlitPrimary);
  ASSERT_NE(buf, nullptr) << OutBufLastError;
  EXPECT_STREQ(OutBufStyleName(buf), "DirectDraw primary surface");
  EXPECT_NE(buf->Flags & kCopyShownInPlace, 0u);
  EXPECT_EQ(OutBufSetDestSize(buf, 128, 48), 0);  // the primary surface cannot scale
  EXPECT_EQ(buf->ShownWidth, 64u);
  EXPECT_EQ(OutBufSetDestSize(buf, 64, 48), 1);
  OutBufClose(buf);
  // The primary surface needs the video on the screen; automatic moves on.
  buf = OutBufOpen(window, 1100, 48, kBlitPrimary);
  EXPECT_EQ(buf, nullptr);
  buf = OutBufOpen(window, 1100, 48, kBlitAutomatic);
  ASSERT_NE(buf, nullptr) << OutBufLastError;
  EXPECT_NE(buf->Style, kBlitPrimary);
}

TEST_F(OutBufWindow, MinimisedWindowLocksOnlyTheDib) {
  QOR_REQUIRE_DISPLAY();
  window = MakeWindow(10, 10, 64, 48);
  OutBuf* dib = OutBufOpen(window, 64, 48, kBlitDib);
  buf = OutBufOpen(window, 64, 48, kBlitOffscreenSystem);
  ASSERT_TRUE(dib && buf) << OutBufLastError;
  ShowWindow(window, SW_MINIMIZE);
  Pump(200);
  OutBufSetScreenPos(buf, 0, 0);
  OutBufSetScreenPos(dib, 0, 0);
  EXPECT_EQ(OutBufLock(buf), 0);
  EXPECT_EQ(OutBufLock(dib), 1);
  OutBufUnlock(dib);
  OutBufClose(dib);
}

// Display modes, only inside a wine virtual desktop (ctest runs these through
// tests/presentation/run-in-desktop), where changing the mode changes nothing outside it.
class OutBufDesktop : public OutBufWindow {
 protected:
  void SetUp() override {
    QOR_REQUIRE_DISPLAY();
    if (!getenv("QOR_IN_VIRTUAL_DESKTOP")) GTEST_SKIP() << "only inside a virtual desktop";
    startWidth = u32(GetSystemMetrics(SM_CXSCREEN));
    startHeight = u32(GetSystemMetrics(SM_CYSCREEN));
    startBits = Bits();
    window = MakeWindow(0, 0, 64, 48);
  }
  void TearDown() override {
    OutBufWindow::TearDown();
    if (startWidth && (u32(GetSystemMetrics(SM_CXSCREEN)) != startWidth || Bits() != startBits))
      SetMode(startWidth, startHeight, startBits);
    g_displayModeRequest = DisplayModeRequest{0, 0, 0};
  }
  static bool SetMode(u32 width, u32 height, u32 bits) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    mode.dmBitsPerPel = bits;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    return ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
  }
  static u32 Bits() {
    HDC dc = GetDC(nullptr);
    u32 bits = u32(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES));
    ReleaseDC(nullptr, dc);
    return bits;
  }
  void ExpectStartMode() {
    EXPECT_EQ(u32(GetSystemMetrics(SM_CXSCREEN)), startWidth);
    EXPECT_EQ(u32(GetSystemMetrics(SM_CYSCREEN)), startHeight);
    EXPECT_EQ(Bits(), startBits);
  }
  u32 startWidth = 0, startHeight = 0, startBits = 0;
};

TEST_F(OutBufDesktop, An8BitScreenHasNoRgbStyle) {
  if (!SetMode(startWidth, startHeight, 8) || Bits() != 8) GTEST_SKIP() << "no 8-bit mode";
  EXPECT_EQ(OutBufOpen(window, 64, 48, kBlitDib), nullptr);
  EXPECT_STREQ(OutBufLastError, "256 color mode not supported.");
  EXPECT_EQ(OutBufOpen(window, 64, 48, kBlitOffscreenVideo), nullptr);
  EXPECT_EQ(OutBufOpen(window, 64, 48, kBlitPrimary), nullptr);
  // Automatic: a YUV surface when the driver has one, else the 8-bit message.
  buf = OutBufOpen(window, 64, 48, kBlitAutomatic);
  if (buf) {
    EXPECT_GE(buf->Style, kBlitOverlayYv12);
    EXPECT_LE(buf->Style, kBlitOffscreenUyvy);
  } else {
    EXPECT_STREQ(OutBufLastError, "256 color mode not supported.");
  }
}

TEST_F(OutBufDesktop, GdiModeChangeIsSetAndRestoredAtTheLastClose) {
  g_displayModeRequest = DisplayModeRequest{800, 600, 16};
  buf = OutBufOpen(window, 64, 48, kBlitDib | kOutBufChangeMode);
  ASSERT_NE(buf, nullptr) << OutBufLastError;
  EXPECT_EQ(g_displayModeRequest.Width, 0u);  // the request is consumed
  EXPECT_EQ(u32(GetSystemMetrics(SM_CXSCREEN)), 800u);
  EXPECT_EQ(buf->ScreenWidth, 800u);
  EXPECT_EQ(buf->ScreenHeight, 600u);
  EXPECT_EQ(buf->ScreenBits, 16u);
  const u32 format = buf->Flags & 15;
  EXPECT_TRUE(format == 9 || format == 10) << format;  // a 16-bit DIB section
  OutBuf* second = OutBufOpen(window, 64, 48, kBlitDib | kOutBufChangeMode);
  ASSERT_NE(second, nullptr);
  OutBufClose(buf);
  buf = nullptr;
  EXPECT_EQ(u32(GetSystemMetrics(SM_CXSCREEN)), 800u);  // the second buffer still holds it
  OutBufClose(second);
  ExpectStartMode();
}

TEST_F(OutBufDesktop, DirectDrawModeChangeTriesTheDepthOrder) {
  g_displayModeRequest = DisplayModeRequest{640, 480, 2};  // 32, 24, 16
  buf = OutBufOpen(window, 64, 48, kBlitOffscreenSystem | kOutBufChangeMode);
  ASSERT_NE(buf, nullptr) << OutBufLastError;
  EXPECT_EQ(g_displayModeRequest.Depth, 0u);
  EXPECT_EQ(u32(GetSystemMetrics(SM_CXSCREEN)), 640u);
  EXPECT_EQ(buf->ScreenWidth, 640u);
  EXPECT_EQ(buf->ScreenBits, 32u);
  OutBufClose(buf);
  buf = nullptr;
  ExpectStartMode();
}

// Run by ctest with DirectDraw disabled (WINEDLLOVERRIDES=ddraw=d).
TEST(OutBufNoDirectDraw, AskedStylesFailAndAutomaticTakesTheDib) {
  QOR_REQUIRE_DISPLAY();
  if (!getenv("QOR_EXPECT_NO_DDRAW")) GTEST_SKIP() << "only with DirectDraw disabled";
  HWND window = MakeWindow(10, 10, 64, 48);
  EXPECT_EQ(OutBufOpen(window, 64, 48, kBlitPrimary), nullptr);
  EXPECT_STREQ(OutBufLastError, "DirectDraw is not available");
  EXPECT_EQ(OutBufOpen(window, 64, 48, kBlitOffscreenYuy2), nullptr);
  EXPECT_STREQ(OutBufLastError, "DirectDraw is not available");
  OutBuf* buf = OutBufOpen(window, 64, 48, kBlitAutomatic);
  ASSERT_NE(buf, nullptr) << OutBufLastError;
  EXPECT_EQ(buf->Style, kBlitDib);
  OutBufClose(buf);
  DestroyWindow(window);
}

}  // namespace
