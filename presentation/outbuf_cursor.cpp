// The mouse cursor over a buffer drawn straight into the primary surface: whether the driver
// draws it in software there, and hiding it while a lock covers it.
#include "presentation/outbuf_cursor.h"

namespace {

// The cursor probe's window paints nothing, so the pixel under the cursor stays the screen's.
LRESULT CALLBACK ProbeWndProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_ERASEBKGND) return 1;
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcA(window, message, wp, lp);
}

}  // namespace

// Whether the mouse cursor is drawn by software into the primary surface (and so would be
// overwritten by drawing there). Cached per cursor, surface pointer and depth.
u32 CursorIsSoftware(IDirectDrawSurface* primary, HCURSOR cursor) {
  static HCURSOR cachedCursor = nullptr;
  static void* cachedPointer = nullptr;
  static u32 cachedBits = 0, cachedAnswer = 0;
  static bool cached = false;
  if (!GetSystemMetrics(SM_MOUSEPRESENT)) return 0;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  HRESULT r = primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  while (r == DDERR_SURFACELOST) {
    if (FAILED(primary->Restore())) return 0;
    r = primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  }
  if (FAILED(r)) return 0;
  void* pointer = desc.lpSurface;
  const u32 bits = desc.ddpfPixelFormat.dwRGBBitCount;
  primary->Unlock(desc.lpSurface);
  if (cached && cachedCursor == cursor && cachedPointer == pointer && cachedBits == bits)
    return cachedAnswer;

  WNDCLASSA wc = {};
  wc.style = CS_NOCLOSE;
  wc.lpfnWndProc = ProbeWndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = cursor;
  wc.lpszClassName = "MouseTypeWind";
  RegisterClassA(&wc);
  POINT at;
  GetCursorPos(&at);
  HWND probe = CreateWindowExA(WS_EX_TOPMOST, "MouseTypeWind", "", WS_POPUP | WS_VISIBLE,
                               at.x - 16, at.y - 16, 32, 32, nullptr, nullptr, wc.hInstance,
                               nullptr);
  MSG msg;
  PeekMessageA(&msg, probe, 0, 0, PM_NOREMOVE);
  HCURSOR oldCursor = SetCursor(cursor);
  int hidden = 0;
  while (ShowCursor(FALSE) >= 0) ++hidden;
  ++hidden;
  HDC screen = GetDC(nullptr);
  const COLORREF before = GetPixel(screen, at.x, at.y);
  ShowCursor(TRUE);
  u32 answer = 0;
  if (SUCCEEDED(primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) {
    const ptrdiff_t offset = ptrdiff_t(at.y) * desc.lPitch + ptrdiff_t(at.x) * (bits / 8);
    u8* p = static_cast<u8*>(desc.lpSurface) + offset;
    const u8 original = *p, probe = before == 0 ? 0xFF : 0;
    *p = probe;
    primary->Unlock(desc.lpSurface);
    ShowCursor(FALSE);
    const COLORREF after = GetPixel(screen, at.x, at.y);
    ShowCursor(TRUE);
    if (after == before) {
      answer = 1;  // the driver put its saved background back over the write
    } else {
      SetPixel(screen, at.x, at.y, before);
    }
    // The probe's byte must not stay on the screen: where the screen read does not see the
    // primary surface at once (a primary kept apart from the screen), neither answer above
    // has put it back, and the next full update of the surface would show it.
    if (SUCCEEDED(primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) {
      u8* q = static_cast<u8*>(desc.lpSurface) + offset;
      if (*q == probe) *q = original;
      primary->Unlock(desc.lpSurface);
    }
  }
  ReleaseDC(nullptr, screen);
  DestroyWindow(probe);
  UnregisterClassA("MouseTypeWind", wc.hInstance);
  // Give the cursor count back to where it was.
  for (int i = 1; i < hidden; ++i) ShowCursor(TRUE);
  SetCursor(oldCursor);
  cached = true;
  cachedCursor = cursor;
  cachedPointer = pointer;
  cachedBits = bits;
  cachedAnswer = answer;
  return answer;
}

u32 HideCursor(HWND window, s32 x, s32 y, u32 w, u32 h) {
  static int cursorWidth = 0, cursorHeight = 0;
  if (!cursorWidth) {
    cursorWidth = GetSystemMetrics(SM_CXCURSOR);
    cursorHeight = GetSystemMetrics(SM_CYCURSOR);
  }
  if (window) {
    POINT origin = {x, y};
    ClientToScreen(window, &origin);
    x = origin.x;
    y = origin.y;
  }
  POINT at;
  if (!GetCursorPos(&at)) return 0;
  const bool overlap = at.x < x + s32(w) && at.x + cursorWidth > x && at.y < y + s32(h) &&
                       at.y + cursorHeight > y;
  if (!overlap) return 0;
  u32 calls = 0;
  do {
    ++calls;
  } while (ShowCursor(FALSE) >= 0);
  return calls;
}

void ShowCursorTimes(u32 count) {
  while (count--) ShowCursor(TRUE);
}
