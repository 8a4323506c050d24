// The window output buffer over DirectDraw (loaded at run time) or a GDI DIB section.
#include "presentation/outbuf.h"

#include <ddraw.h>
#include <stdio.h>
#include <string.h>

#include "decoder/allocator.h"
#include "decoder/movie.h"

DisplayModeRequest g_displayModeRequest = {0, 0, 0};
char OutBufLastError[256] = "";

namespace {

typedef HRESULT(WINAPI* DirectDrawCreateFunc)(GUID* driver, LPDIRECTDRAW* object,
                                              IUnknown* outer);

const char kNoDirectDraw[] = "DirectDraw is not available";
const char kNoStyle[] = "No capable blitting style available.";
const char k256Colours[] = "256 color mode not supported.";
const char kNoDib[] = "Unable to create DIBSection.";
const char kVideoMode[] = "Video mode not supported.";
const char kBadSize[] = "The video has no picture size.";

enum ModuleState { kNotTried, kAbsent, kLoaded };

struct SharedDisplay {
  ModuleState module = kNotTried;
  HMODULE library = nullptr;
  DirectDrawCreateFunc create = nullptr;
  IDirectDraw* dd = nullptr;
  IDirectDrawSurface* primary = nullptr;
  u32 uses = 0;
  u32 overlayCaps = 0, blitCaps = 0;
  u32 screenBytes = 0, gdiBits = 0, screenWidth = 0, screenHeight = 0;
  u32 overlayKey = 0;
  u32 gdiUses = 0;
  bool gdiModeChanged = false;
};
SharedDisplay g;

void SetError(const char* text) {
  strncpy(OutBufLastError, text, sizeof(OutBufLastError) - 1);
  OutBufLastError[sizeof(OutBufLastError) - 1] = 0;
}

u32 GdiBits() {
  HDC dc = GetDC(nullptr);
  u32 bits = u32(GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL));
  ReleaseDC(nullptr, dc);
  return bits;
}

u32 LowestBit(u32 mask) { return mask & (~mask + 1); }

SurfacePixelFormat PixelsOf(const DDPIXELFORMAT& pf) {
  SurfacePixelFormat f = {};
  f.IsFourCC = (pf.dwFlags & DDPF_FOURCC) != 0;
  f.FourCC = pf.dwFourCC;
  f.BitCount = pf.dwRGBBitCount;
  f.RedMask = pf.dwRBitMask;
  f.GreenMask = pf.dwGBitMask;
  f.BlueMask = pf.dwBBitMask;
  f.AlphaMask = (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0;
  return f;
}

s32 SurfaceFormat(IDirectDrawSurface* surface) {
  DDPIXELFORMAT pf = {};
  pf.dwSize = sizeof(pf);
  if (FAILED(surface->GetPixelFormat(&pf))) return -1;
  return OutBufFormatOfPixels(PixelsOf(pf));
}

void LoadDirectDraw() {
  if (g.module != kNotTried) return;
  UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  g.library = LoadLibraryA("DDRAW.DLL");
  SetErrorMode(oldMode);
  if (g.library)
    g.create = reinterpret_cast<DirectDrawCreateFunc>(
        reinterpret_cast<void*>(GetProcAddress(g.library, "DirectDrawCreate")));
  if (!g.library || !g.create) {
    if (g.library) FreeLibrary(g.library);
    g.library = nullptr;
    g.create = nullptr;
    g.module = kAbsent;
    return;
  }
  g.module = kLoaded;
}

void ReadCaps() {
  DDCAPS caps = {};
  caps.dwSize = sizeof(caps);
  g.overlayCaps = g.blitCaps = 0;
  if (SUCCEEDED(g.dd->GetCaps(&caps, nullptr))) {
    const DWORD fx = caps.dwFXCaps;
    ScaleAbility overlay = {
        (fx & DDFXCAPS_OVERLAYSTRETCHX) != 0, (fx & DDFXCAPS_OVERLAYSTRETCHXN) != 0,
        (fx & DDFXCAPS_OVERLAYSHRINKX) != 0,  (fx & DDFXCAPS_OVERLAYSHRINKXN) != 0,
        (fx & DDFXCAPS_OVERLAYSTRETCHY) != 0, (fx & DDFXCAPS_OVERLAYSTRETCHYN) != 0,
        (fx & DDFXCAPS_OVERLAYSHRINKY) != 0,  (fx & DDFXCAPS_OVERLAYSHRINKYN) != 0};
    ScaleAbility blit = {
        (fx & DDFXCAPS_BLTSTRETCHX) != 0, (fx & DDFXCAPS_BLTSTRETCHXN) != 0,
        (fx & DDFXCAPS_BLTSHRINKX) != 0,  (fx & DDFXCAPS_BLTSHRINKXN) != 0,
        (fx & DDFXCAPS_BLTSTRETCHY) != 0, (fx & DDFXCAPS_BLTSTRETCHYN) != 0,
        (fx & DDFXCAPS_BLTSHRINKY) != 0,  (fx & DDFXCAPS_BLTSHRINKYN) != 0};
    g.overlayCaps = OutBufScaleCapsOf(overlay);
    g.blitCaps = OutBufScaleCapsOf(blit);
  }
  DDPIXELFORMAT pf = {};
  pf.dwSize = sizeof(pf);
  g.primary->GetPixelFormat(&pf);
  g.screenBytes = pf.dwRGBBitCount / 8;
  g.screenWidth = u32(GetSystemMetrics(SM_CXSCREEN));
  g.screenHeight = u32(GetSystemMetrics(SM_CYSCREEN));
  g.gdiBits = GdiBits();
  g.overlayKey = g.screenBytes == 1 ? 253 : LowestBit(pf.dwRBitMask) + LowestBit(pf.dwBBitMask);
}

// Takes a use of the shared DirectDraw state; true when one was taken.
bool DirectDrawOpen(bool changeMode, HWND window) {
  if (g.uses) {
    ++g.uses;
    return true;
  }
  LoadDirectDraw();
  if (g.module != kLoaded) return false;
  IDirectDraw* dd = nullptr;
  if (FAILED(g.create(nullptr, &dd, nullptr)) || !dd) return false;
  DisplayModeRequest& r = g_displayModeRequest;
  const bool change = changeMode && r.Width && r.Height && r.Depth;
  if (FAILED(dd->SetCooperativeLevel(window, change ? DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN
                                                    : DDSCL_NORMAL))) {
    dd->Release();
    return false;
  }
  if (change) {
    u32 depths[3];
    const u32 count = OutBufDepthOrder(r.Depth, depths);
    for (u32 i = 0; i < count; ++i) {
      if (FAILED(dd->SetDisplayMode(r.Width, r.Height, depths[i]))) continue;
      if (GdiBits() == depths[i]) break;
    }
    r = DisplayModeRequest{0, 0, 0};
  }
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* primary = nullptr;
  if (FAILED(dd->CreateSurface(&desc, &primary, nullptr)) || !primary) {
    dd->Release();
    return false;
  }
  g.dd = dd;
  g.primary = primary;
  ReadCaps();
  g.uses = 1;
  return true;
}

void DirectDrawClose() {
  if (g.uses == 0 || --g.uses != 0) return;
  if (g.primary) g.primary->Release();
  g.primary = nullptr;
  if (g.dd) g.dd->Release();
  g.dd = nullptr;
}

// Changes the display mode through GDI (when DirectDraw does not drive the screen) and takes
// a GDI use; 0 when DirectDraw has a use.
s32 SetDisplayModeGdi(HWND window, bool changeMode) {
  if (g.uses) return 0;
  DisplayModeRequest& r = g_displayModeRequest;
  if (changeMode && r.Width && r.Height && r.Depth) {
    u32 depths[3];
    const u32 count = OutBufDepthOrder(r.Depth, depths);
    bool found = false;
    for (u32 i = 0; i < count && !found; ++i) {
      DEVMODEA mode = {};
      mode.dmSize = sizeof(mode);
      mode.dmBitsPerPel = depths[i];
      mode.dmPelsWidth = r.Width;
      mode.dmPelsHeight = r.Height;
      mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
      if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) continue;
      g.gdiModeChanged = true;
      if (GdiBits() == depths[i]) {
        found = true;
      } else {
        ChangeDisplaySettingsA(nullptr, CDS_FULLSCREEN);
      }
    }
    if (!found) {
      DEVMODEA mode = {};
      mode.dmSize = sizeof(mode);
      mode.dmPelsWidth = r.Width;
      mode.dmPelsHeight = r.Height;
      mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
      if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) {
        g.gdiModeChanged = true;
      }
    }
    r = DisplayModeRequest{0, 0, 0};
  }
  g.screenWidth = u32(GetSystemMetrics(SM_CXSCREEN));
  g.screenHeight = u32(GetSystemMetrics(SM_CYSCREEN));
  g.gdiBits = GdiBits();
  g.screenBytes = g.gdiBits / 8;
  ++g.gdiUses;
  return 1;
}

void ReleaseGdiUse() {
  if (g.gdiUses == 0 || --g.gdiUses != 0) return;
  if (g.gdiModeChanged) {
    ChangeDisplaySettingsA(nullptr, CDS_FULLSCREEN);
    g.gdiModeChanged = false;
  }
}

// Masks and DestFormat of a DIB section for the screen.
u32 ProbeDibFormat(HWND window, u32 masks[3]) {
  if (g.screenBytes > 2) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    return g.screenBytes == 3 ? kDest24 : kDest32;
  }
  struct {
    BITMAPINFOHEADER header;
    DWORD fields[256];
  } info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  HDC dc = GetDC(window);
  HBITMAP probe = CreateCompatibleBitmap(dc, 1, 1);
  GetDIBits(dc, probe, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  GetDIBits(dc, probe, 0, 1, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  DeleteObject(probe);
  ReleaseDC(window, dc);
  if (info.header.biCompression == BI_BITFIELDS && info.fields[0] == 0xF800) {
    masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
    return kDest565;
  }
  masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  return kDest555;
}

bool CreateDib(OutBuf* buf, HWND window, u32 width, u32 height, u32 needs) {
  const u32 bytes = g.screenBytes;
  if (bytes < 2) {
    SetError(k256Colours);
    return false;
  }
  buf->DibInfo = static_cast<BITMAPINFO*>(MemAlloc(sizeof(BITMAPINFOHEADER) + 256 * 4));
  if (!buf->DibInfo) {
    SetError(kNoDib);
    return false;
  }
  memset(buf->DibInfo, 0, sizeof(BITMAPINFOHEADER) + 256 * 4);
  u32 masks[3];
  const u32 format = ProbeDibFormat(window, masks);
  u32 dibWidth, stride;
  OutBufDibGeometry(width, bytes, &dibWidth, &stride);
  BITMAPINFOHEADER& h = buf->DibInfo->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = LONG(dibWidth);
  h.biHeight = -LONG(height);
  h.biPlanes = 1;
  h.biBitCount = WORD(8 * bytes);
  h.biCompression = bytes == 3 ? BI_RGB : BI_BITFIELDS;
  if (bytes != 3) memcpy(buf->DibInfo->bmiColors, masks, sizeof(masks));
  HDC windowDc = GetDC(window);
  void* bits = nullptr;
  buf->Dib = CreateDIBSection(windowDc, buf->DibInfo, DIB_RGB_COLORS, &bits, nullptr, 0);
  buf->Dc = buf->Dib ? CreateCompatibleDC(windowDc) : nullptr;
  ReleaseDC(window, windowDc);
  if (!buf->Dib || !buf->Dc || !bits) {
    if (buf->Dc) DeleteDC(buf->Dc);
    if (buf->Dib) DeleteObject(buf->Dib);
    buf->Dc = nullptr;
    buf->Dib = nullptr;
    MemFree(buf->DibInfo);
    buf->DibInfo = nullptr;
    SetError(kNoDib);
    return false;
  }
  buf->OldBitmap = SelectObject(buf->Dc, buf->Dib);
  buf->DibBits = static_cast<u8*>(bits);
  buf->DibRowBytes = stride;
  buf->ScaleCaps = kScaleAll;
  buf->Flags = format | (needs ? u32(kCopyOneDirtyRect) : 0u);
  buf->Style = kBlitDib;
  return true;
}

// A trial lock of the primary surface: only DDERR_CANTLOCKSURFACE says it cannot be written.
bool PrimaryLockable() {
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  HRESULT r = g.primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  if (r == DDERR_CANTLOCKSURFACE) return false;
  if (SUCCEEDED(r)) g.primary->Unlock(desc.lpSurface);
  return true;
}

// Blackens a new surface; false (surface to be released) when it cannot be locked.
bool BlackenSurface(IDirectDrawSurface* surface, u32 format, u32 width, u32 height) {
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return false;
  OutBufBlackenMemory(format, static_cast<u8*>(desc.lpSurface), desc.lPitch, width, height,
                      g.screenBytes);
  surface->Unlock(desc.lpSurface);
  return true;
}

IDirectDrawSurface* CreateSurface(u32 caps, u32 fourCC, u32 width, u32 height) {
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.ddsCaps.dwCaps = caps;
  desc.dwWidth = width;
  desc.dwHeight = height;
  if (fourCC) {
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    desc.ddpfPixelFormat.dwFourCC = fourCC;
  }
  IDirectDrawSurface* surface = nullptr;
  if (FAILED(g.dd->CreateSurface(&desc, &surface, nullptr))) return nullptr;
  return surface;
}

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

void UpdateOverlay(OutBuf* buf, bool show) {
  if (!buf->IsOverlay || !buf->Surface) return;
  ScreenRect source = {0, 0, s32(buf->Width), s32(buf->Height)};
  ScreenRect dest = {buf->ScreenX, buf->ScreenY, buf->ScreenX + s32(buf->ShownWidth),
                     buf->ScreenY + s32(buf->ShownHeight)};
  const bool visible = IsWindowVisible(buf->Window) != 0;
  if (visible && OutBufClipOverlay(&source, &dest, g.screenWidth, g.screenHeight) &&
      source.Right > source.Left && source.Bottom > source.Top) {
    if (show) buf->OverlayShown = 1;
    RECT src = {source.Left, source.Top, source.Right, source.Bottom};
    RECT dst = {dest.Left, dest.Top, dest.Right, dest.Bottom};
    DDOVERLAYFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dckDestColorkey.dwColorSpaceLowValue = g.overlayKey;
    fx.dckDestColorkey.dwColorSpaceHighValue = g.overlayKey;
    const DWORD flags =
        (buf->OverlayShown ? DDOVER_SHOW : DDOVER_HIDE) | DDOVER_KEYDESTOVERRIDE;
    buf->Surface->UpdateOverlay(&src, g.primary, &dst, flags, &fx);
  } else {
    buf->Surface->UpdateOverlay(nullptr, g.primary, nullptr, DDOVER_HIDE, nullptr);
  }
}

// One DirectDraw style; true when the buffer now uses it.
bool TryDirectDrawStyle(OutBuf* buf, u32 style, u32 width, u32 height, u32 needs) {
  if (style == kBlitPrimary) {
    if (needs) return false;
    // Drawing in place needs the whole video on the screen.
    if (width > g.screenWidth || height > g.screenHeight) return false;
    if (!PrimaryLockable()) return false;
    const s32 format = SurfaceFormat(g.primary);
    if (format == 0) return false;
    if (format < 0) {
      SetError(kVideoMode);
      return false;
    }
    buf->Flags = u32(format) | kCopyShownInPlace;
    buf->ScaleCaps = 0;
    buf->IsPrimary = 1;
    buf->Surface = g.primary;
    buf->SurfaceWidth = width;
    buf->SurfaceHeight = height;
    buf->SoftwareCursor = CursorIsSoftware(
        g.primary, reinterpret_cast<HCURSOR>(GetClassLongPtrA(buf->Window, GCLP_HCURSOR)));
    return true;
  }
  const bool overlay = style >= kBlitOverlayYv12 && style <= kBlitOverlayUyvy;
  const bool fourCCOffscreen = style >= kBlitOffscreenYv12 && style <= kBlitOffscreenUyvy;
  const bool rgb = style == kBlitOffscreenVideo || style == kBlitOffscreenSystem;
  if (!overlay && !fourCCOffscreen && !rgb) return false;
  const u32 caps = overlay ? g.overlayCaps : g.blitCaps;
  if ((needs & caps) != needs) return false;
  static const u32 kFourCCFormats[3] = {kDestYv12, kDestYuy2, kDestUyvy};
  u32 format = 0;
  u32 surfaceWidth = width, surfaceHeight = height;
  u32 surfaceCaps;
  u32 fourCC = 0;
  if (overlay || fourCCOffscreen) {
    format = kFourCCFormats[(style - (overlay ? kBlitOverlayYv12 : kBlitOffscreenYv12))];
    fourCC = OutBufFourCCOf(format);
    // Packed and planar YUV describe pixels in pairs: such surfaces have even sizes.
    surfaceWidth = (width + 1) & ~1u;
    surfaceHeight = (height + 1) & ~1u;
    surfaceCaps = overlay ? DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY
                          : DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  } else {
    surfaceCaps = DDSCAPS_OFFSCREENPLAIN |
                  (style == kBlitOffscreenSystem ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY);
  }
  IDirectDrawSurface* surface = CreateSurface(surfaceCaps, fourCC, surfaceWidth, surfaceHeight);
  if (!surface) return false;
  if (rgb) {
    const s32 f = SurfaceFormat(surface);
    if (f <= 0) {
      if (f < 0) SetError(kVideoMode);
      surface->Release();
      return false;
    }
    format = u32(f);
  }
  if (!BlackenSurface(surface, format, surfaceWidth, surfaceHeight)) {
    surface->Release();
    return false;
  }
  buf->Surface = surface;
  buf->SurfaceWidth = surfaceWidth;
  buf->SurfaceHeight = surfaceHeight;
  buf->ScaleCaps = caps;
  if (overlay) {
    buf->Flags = format | kCopyShownInPlace;
    buf->IsOverlay = 1;
  } else {
    buf->Flags = format | (needs ? u32(kCopyOneDirtyRect) : 0u);
    buf->IsOffscreen = 1;
  }
  return true;
}

void ReleaseSurfaces(OutBuf* buf) {
  if (buf->IsPrimary && buf->Clipper && g.primary) g.primary->SetClipper(nullptr);
  if (buf->Surface && !buf->IsPrimary) {
    if (buf->IsOverlay) buf->Surface->UpdateOverlay(nullptr, g.primary, nullptr, DDOVER_HIDE, nullptr);
    buf->Surface->Release();
  }
  buf->Surface = nullptr;
  if (buf->Clipper) buf->Clipper->Release();
  buf->Clipper = nullptr;
  if (buf->Dc) {
    if (buf->OldBitmap) SelectObject(buf->Dc, buf->OldBitmap);
    DeleteDC(buf->Dc);
  }
  if (buf->Dib) DeleteObject(buf->Dib);
  buf->Dc = nullptr;
  buf->Dib = nullptr;
  if (buf->DibInfo) MemFree(buf->DibInfo);
  buf->DibInfo = nullptr;
}

void ReleaseUses(OutBuf* buf) {
  if (buf->UsesDirectDraw) DirectDrawClose();
  buf->UsesDirectDraw = 0;
  if (buf->ChangedDisplayMode) ReleaseGdiUse();
  buf->ChangedDisplayMode = 0;
}

bool TakeGdiUse(OutBuf* buf, HWND window, bool changeMode) {
  if (!SetDisplayModeGdi(window, changeMode)) return false;
  buf->ChangedDisplayMode = 1;
  return true;
}

}  // namespace

OutBuf* OutBufOpen(HWND window, u32 width, u32 height, u32 flags) {
  OutBufLastError[0] = 0;
  if (width == 0 || height == 0) {
    SetError(kBadSize);
    return nullptr;
  }
  const u32 needs = flags & kOutBufScaleNeeds;
  const u32 style = flags & kBlitStyleMask;
  const bool changeMode = (flags & kOutBufChangeMode) != 0;
  OutBuf* buf = static_cast<OutBuf*>(MemAlloc(sizeof(OutBuf)));
  if (!buf) {
    SetError(kNoStyle);
    return nullptr;
  }
  memset(buf, 0, sizeof(*buf));
  buf->Window = window;
  bool ok = false;
  if (style == kBlitDib) {
    if (!TakeGdiUse(buf, window, changeMode)) buf->UsesDirectDraw = DirectDrawOpen(changeMode, window);
    ok = CreateDib(buf, window, width, height, needs);
  } else {
    buf->UsesDirectDraw = DirectDrawOpen(changeMode, window);
    if (buf->UsesDirectDraw) {
      if (style != kBlitAutomatic) {
        ok = TryDirectDrawStyle(buf, style, width, height, needs);
      } else {
        for (u32 s = kBlitPrimary; s <= kBlitOffscreenSystem && !ok; ++s) {
          OutBufLastError[0] = 0;
          ok = s == kBlitDib ? CreateDib(buf, window, width, height, needs)
                             : TryDirectDrawStyle(buf, s, width, height, needs);
          if (ok) buf->Style = s;
        }
        if (!ok) SetError(g.gdiBits >= 1 && g.gdiBits <= 8 ? k256Colours : kNoStyle);
      }
      if (!ok && style != kBlitAutomatic && !OutBufLastError[0])
        SetError(g.gdiBits >= 1 && g.gdiBits <= 8 ? k256Colours : kNoStyle);
    } else if (style != kBlitAutomatic) {
      SetError(kNoDirectDraw);
    } else {
      // No DirectDraw: the DIB section alone, after any display-mode change through GDI.
      if (!buf->ChangedDisplayMode) TakeGdiUse(buf, window, changeMode);
      ok = CreateDib(buf, window, width, height, needs);
    }
  }
  if (ok && buf->Style == 0) buf->Style = style;
  if (ok && buf->Surface) {
    if (FAILED(g.dd->CreateClipper(0, &buf->Clipper, nullptr))) buf->Clipper = nullptr;
  }
  if (!ok) {
    ReleaseSurfaces(buf);
    ReleaseUses(buf);
    MemFree(buf);
    return nullptr;
  }
  buf->Width = width;
  buf->Height = height;
  if (!buf->SurfaceWidth) {
    buf->SurfaceWidth = width;
    buf->SurfaceHeight = height;
  }
  buf->ScreenWidth = g.screenWidth;
  buf->ScreenHeight = g.screenHeight;
  buf->ScreenBits = g.gdiBits;
  RECT outer, client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  buf->ClientX = origin.x - outer.left;
  buf->ClientY = origin.y - outer.top;
  buf->FrameWidth = u32((outer.right - outer.left) - (client.right - client.left));
  buf->FrameHeight = u32((outer.bottom - outer.top) - (client.bottom - client.top));
  OutBufSetScreenPos(buf, 0, 0);
  OutBufSetDestSize(buf, width, height);
  if (buf->Clipper) buf->Clipper->SetHWnd(0, window);
  // Drawing in place goes to the screen through the window's clip list: a windowed DirectDraw
  // that composes the primary surface into windows shows it only in the window it clips to.
  if (buf->IsPrimary && buf->Clipper) g.primary->SetClipper(buf->Clipper);
  return buf;
}

void OutBufClose(OutBuf* buf) {
  if (!buf || buf->Width == 0) return;
  ReleaseSurfaces(buf);
  ReleaseUses(buf);
  memset(buf, 0, sizeof(*buf));
  MemFree(buf);
}

s32 OutBufLock(OutBuf* buf) {
  if (!buf) return 0;
  if (!buf->Surface) {
    buf->Buffer = buf->DibBits;
    buf->Pitch = s32(buf->DibRowBytes);
    return buf->Buffer ? 1 : 0;
  }
  if (buf->Minimised) return 0;
  if (buf->IsPrimary) {
    // Drawing in place writes at the window's screen position: it must lie on the screen.
    if (buf->ScreenX < 0 || buf->ScreenY < 0 ||
        u64(u32(buf->ScreenX)) + buf->Width > g.screenWidth ||
        u64(u32(buf->ScreenY)) + buf->Height > g.screenHeight)
      return 0;
  }
  buf->HiddenCursorCount = 0;
  if (buf->SoftwareCursor)
    buf->HiddenCursorCount = HideCursor(nullptr, buf->ScreenX, buf->ScreenY, buf->Width, buf->Height);
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  HRESULT r = buf->Surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  if (FAILED(r)) {
    buf->Flags |= kCopyAll;
    if (r == DDERR_SURFACELOST && SUCCEEDED(buf->Surface->Restore()))
      r = buf->Surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (FAILED(r)) {
      if (buf->SoftwareCursor) ShowCursorTimes(buf->HiddenCursorCount);
      buf->HiddenCursorCount = 0;
      return 0;
    }
  }
  buf->LockedPointer = desc.lpSurface;
  u8* p = static_cast<u8*>(desc.lpSurface);
  if (buf->IsPrimary)
    p += ptrdiff_t(buf->ScreenX) * g.screenBytes + ptrdiff_t(buf->ScreenY) * desc.lPitch;
  buf->Buffer = p;
  buf->Pitch = s32(desc.lPitch);
  return 1;
}

s32 OutBufUnlock(OutBuf* buf) {
  if (!buf) return 0;
  if (buf->Surface) {
    if (buf->LockedPointer) buf->Surface->Unlock(buf->LockedPointer);
    buf->LockedPointer = nullptr;
    if (buf->SoftwareCursor) ShowCursorTimes(buf->HiddenCursorCount);
    buf->HiddenCursorCount = 0;
    buf->Buffer = nullptr;
    buf->Pitch = 0;
    UpdateOverlay(buf, true);
  } else {
    buf->Buffer = nullptr;
    buf->Pitch = 0;
  }
  buf->Flags &= ~kCopyAll;
  return 1;
}

void OutBufBlitRects(OutBuf* buf, const DirtyRect* rects, u32 count) {
  if (!buf || count == 0 || buf->IsPrimary) return;
  const s32 fullW = s32(buf->Width), fullH = s32(buf->Height);
  if (buf->IsOverlay) {
    if (buf->Clipper) g.primary->SetClipper(buf->Clipper);
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = g.overlayKey;
    for (u32 i = 0; i < (rects ? count : 1); ++i) {
      RECT r;
      if (rects)
        r = {rects[i].X + buf->ScreenX, rects[i].Y + buf->ScreenY,
             rects[i].X + rects[i].Width + buf->ScreenX, rects[i].Y + rects[i].Height + buf->ScreenY};
      else
        r = {buf->ScreenX, buf->ScreenY, buf->ScreenX + s32(buf->ShownWidth),
             buf->ScreenY + s32(buf->ShownHeight)};
      g.primary->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
    if (buf->Clipper) g.primary->SetClipper(nullptr);
    return;
  }
  if (buf->IsOffscreen) {
    if (buf->Clipper) g.primary->SetClipper(buf->Clipper);
    for (u32 i = 0; i < (rects ? count : 1); ++i) {
      const s32 x = rects ? rects[i].X : 0, y = rects ? rects[i].Y : 0;
      const s32 w = rects ? rects[i].Width : fullW, h = rects ? rects[i].Height : fullH;
      ScreenRect d = OutBufScaleRect(x, y, w, h, buf->ShownWidth, buf->Width, buf->ShownHeight,
                                     buf->Height, buf->ScreenX, buf->ScreenY);
      RECT dst = {d.Left, d.Top, d.Right, d.Bottom};
      RECT src = {x, y, x + w, y + h};
      if (g.primary->Blt(&dst, buf->Surface, &src, DDBLT_WAIT, nullptr) == DDERR_SURFACELOST)
        buf->Flags |= kCopyAll;
    }
    if (buf->Clipper) g.primary->SetClipper(nullptr);
    return;
  }
  if (!buf->Dc) return;
  HDC dc = GetDC(buf->Window);
  SetStretchBltMode(dc, COLORONCOLOR);
  for (u32 i = 0; i < (rects ? count : 1); ++i) {
    const s32 x = rects ? rects[i].X : 0, y = rects ? rects[i].Y : 0;
    const s32 w = rects ? rects[i].Width : fullW, h = rects ? rects[i].Height : fullH;
    ScreenRect d = OutBufScaleRect(x, y, w, h, buf->ShownWidth, buf->Width, buf->ShownHeight,
                                   buf->Height, buf->PosX, buf->PosY);
    StretchBlt(dc, d.Left, d.Top, d.Right - d.Left, d.Bottom - d.Top, buf->Dc, x, y, w, h,
               SRCCOPY);
  }
  ReleaseDC(buf->Window, dc);
}

s32 OutBufSetDestSize(OutBuf* buf, u32 width, u32 height) {
  if (!buf) return 0;
  if (width == 0) width = buf->ScreenWidth;
  if (height == 0) height = buf->ScreenHeight;
  s32 result = 1;
  const u32 wc = OutBufWidthClass(width, buf->Width);
  const u32 hc = OutBufHeightClass(height, buf->Height);
  if ((wc & buf->ScaleCaps) == wc)
    buf->ShownWidth = width;
  else
    result = 0;
  if ((hc & buf->ScaleCaps) == hc)
    buf->ShownHeight = height;
  else
    result = 0;
  buf->WindowWidth = buf->FrameWidth + buf->ShownWidth;
  buf->WindowHeight = buf->FrameHeight + buf->ShownHeight;
  return result;
}

s32 OutBufSetScreenPos(OutBuf* buf, s32 x, s32 y) {
  if (!buf) return 0;
  buf->Minimised = IsIconic(buf->Window) ? 1 : 0;
  if (buf->Minimised) return 1;
  POINT origin = {0, 0};
  ClientToScreen(buf->Window, &origin);
  buf->ScreenX = x + origin.x;
  buf->ScreenY = y + origin.y;
  buf->PosX = x;
  buf->PosY = y;
  buf->Flags |= kCopyAll;
  UpdateOverlay(buf, false);
  return 1;
}

void OutBufAlignPosition(OutBuf* buf, s32* x, s32* y) {
  if (!buf) return;
  if (x)
    *x = OutBufAlignX(*x, buf->ClientX, buf->IsPrimary, buf->ScreenWidth, buf->Width,
                      g.screenBytes);
  if (y) *y = OutBufAlignY(*y, buf->ClientY, buf->IsPrimary, buf->ScreenHeight, buf->Height);
}

s32 OutBufFillBlack(OutBuf* buf) {
  if (!OutBufLock(buf)) return 0;
  OutBufBlackenMemory(buf->Flags, buf->Buffer, buf->Pitch, buf->IsPrimary ? buf->Width : buf->SurfaceWidth,
                      buf->IsPrimary ? buf->Height : buf->SurfaceHeight, g.screenBytes);
  OutBufUnlock(buf);
  return 1;
}

const char* OutBufStyleName(OutBuf* buf) {
  static char name[64];
  static const char* const kNames[] = {
      "-",
      "DirectDraw primary surface",
      "DIB Section",
      "DirectDraw YV12 overlay",
      "DirectDraw YUY2 overlay",
      "DirectDraw UYVY overlay",
      "DirectDraw YV12 off-screen surface",
      "DirectDraw YUY2 off-screen surface",
      "DirectDraw UYVY off-screen surface",
      "DirectDraw RGB off-screen video surface",
      "DirectDraw RGB off-screen system surface",
  };
  if (!buf) return nullptr;
  snprintf(name, sizeof(name), "%s", buf->Style <= kBlitOffscreenSystem ? kNames[buf->Style] : "-");
  return name;
}
