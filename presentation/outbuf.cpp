// The window output buffer in one of its surface styles: a DirectDraw surface (the primary
// surface, an overlay or an off-screen surface) or a GDI DIB section.
#include "presentation/outbuf.h"

#include <ddraw.h>
#include <stdio.h>
#include <string.h>

#include "decoder/allocator.h"
#include "decoder/movie.h"
#include "presentation/outbuf_cursor.h"
#include "presentation/outbuf_display.h"
#include "presentation/win_owners.h"

// Opens a picture buffer for a window, lends its memory out for one frame at a time and brings the
// result to the screen. OutBufOpen settles on a style and fills the OutBuf record, which the other
// calls then branch on. A frame runs through OutBufLock, a write to Buffer using Pitch,
// OutBufUnlock and then OutBufBlitRects. Screen size, depth, the primary surface and the
// DirectDraw object are shared through g_display. Moves and lost surfaces set kCopyAll in Flags,
// asking for a whole redraw, and OutBufUnlock clears it.
DisplayModeRequest g_displayModeRequest = {0, 0, 0};
char OutBufLastError[256] = "";

namespace {

const char kNoDirectDraw[] = "DirectDraw is not available";
const char kNoStyle[] = "No capable blitting style available.";
const char k256Colours[] = "256 color mode not supported.";
const char kNoDib[] = "Unable to create DIBSection.";
const char kVideoMode[] = "Video mode not supported.";
const char kBadSize[] = "The video has no picture size.";

// strncpy writes no terminator when the text fills the space it is given, so the last byte is set
// by hand. Texts longer than 255 characters are cut.
void SetError(const char* text) {
  strncpy(OutBufLastError, text, sizeof(OutBufLastError) - 1);
  OutBufLastError[sizeof(OutBufLastError) - 1] = 0;
}

SurfacePixelFormat PixelsOf(const DDPIXELFORMAT& pf) {
  SurfacePixelFormat f = {};
  f.IsFourCC = (pf.dwFlags & DDPF_FOURCC) != 0;
  f.FourCC = pf.dwFourCC;
  f.BitCount = pf.dwRGBBitCount;
  f.RedMask = pf.dwRBitMask;
  f.GreenMask = pf.dwGBitMask;
  f.BlueMask = pf.dwBBitMask;
  // The alpha mask field has a meaning only when DDPF_ALPHAPIXELS is set, so without that flag the
  // mask is reported as 0.
  f.AlphaMask = (pf.dwFlags & DDPF_ALPHAPIXELS) ? pf.dwRGBAlphaBitMask : 0;
  return f;
}

// Callers tell three results apart: above 0 is a usable DestFormat, 0 refuses the style without an
// error text, and below 0, which includes a failed query, is reported as an unsupported video
// mode.
s32 SurfaceFormat(IDirectDrawSurface* surface) {
  DDPIXELFORMAT pf = {};
  pf.dwSize = sizeof(pf);
  if (FAILED(surface->GetPixelFormat(&pf))) return -1;
  return OutBufFormatOfPixels(PixelsOf(pf));
}

// Masks and DestFormat of a DIB section for the screen.
u32 ProbeDibFormat(HWND window, u32 masks[3]) {
  // Above 16 bits the layout is fixed with blue in the lowest byte, so the screen need not be
  // asked. Only 16-bit screens differ in how they divide the bits, and the probe below settles
  // that.
  if (g_display.screenBytes > 2) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    return g_display.screenBytes == 3 ? kDest24 : kDest32;
  }
  struct {
    BITMAPINFOHEADER header;
    DWORD fields[256];
  } info = {};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  {
    WindowDc dc(window);
    GdiObject<HBITMAP> probe(CreateCompatibleBitmap(dc.Get(), 1, 1));
    BITMAPINFO* asked = reinterpret_cast<BITMAPINFO*>(&info);
    // The same call is needed twice. With biBitCount still 0 the first one only fills in the
    // header for the screen-compatible bitmap; the second finds that header filled in and can
    // deliver the colour masks into the fields behind it.
    GetDIBits(dc.Get(), probe.Get(), 0, 1, nullptr, asked, DIB_RGB_COLORS);
    GetDIBits(dc.Get(), probe.Get(), 0, 1, nullptr, asked, DIB_RGB_COLORS);
  }
  // A red mask of 0xF800 covers the top five of 16 bits, which leaves six for green: 5:6:5. Any
  // other answer, including a failed query that left the structure zero, is taken as 5:5:5.
  if (info.header.biCompression == BI_BITFIELDS && info.fields[0] == 0xF800) {
    masks[0] = 0xF800, masks[1] = 0x07E0, masks[2] = 0x001F;
    return kDest565;
  }
  masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  return kDest555;
}

// Builds everything in local owners first and moves it into buf only when the bitmap, its DC and
// the pixel pointer all exist. An early return therefore leaves buf without half-made objects;
// after success ReleaseSurfaces frees them.
bool CreateDib(OutBuf* buf, HWND window, u32 width, u32 height, u32 needs) {
  const u32 bytes = g_display.screenBytes;
  if (bytes < 2) {
    SetError(k256Colours);
    return false;
  }
  const u32 infoBytes = sizeof(BITMAPINFOHEADER) + 256 * 4;
  MemBlock infoBlock(infoBytes);
  BITMAPINFO* dibInfo = infoBlock.As<BITMAPINFO>();
  if (!dibInfo) {
    SetError(kNoDib);
    return false;
  }
  memset(dibInfo, 0, infoBytes);
  u32 masks[3];
  const u32 format = ProbeDibFormat(window, masks);
  u32 dibWidth, stride;
  OutBufDibGeometry(width, bytes, &dibWidth, &stride);
  BITMAPINFOHEADER& h = dibInfo->bmiHeader;
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = LONG(dibWidth);
  // A negative height makes the bitmap top-down: row 0 is at the start of the memory and rows
  // follow at a positive stride, which is what OutBufLock hands out as Pitch.
  h.biHeight = -LONG(height);
  h.biPlanes = 1;
  h.biBitCount = WORD(8 * bytes);
  // BI_BITFIELDS is defined for 16 and 32 bits only and expects the three masks where the colour
  // table would start. A 24-bit bitmap has a fixed byte order, so it uses BI_RGB and gets no
  // masks.
  h.biCompression = bytes == 3 ? BI_RGB : BI_BITFIELDS;
  if (bytes != 3) memcpy(dibInfo->bmiColors, masks, sizeof(masks));
  void* bits = nullptr;
  WindowDc windowDc(window);
  GdiObject<HBITMAP> dib(CreateDIBSection(windowDc.Get(), dibInfo, DIB_RGB_COLORS, &bits, nullptr, 0));
  MemoryDc dc(dib.Get() ? CreateCompatibleDC(windowDc.Get()) : nullptr);
  if (!dib.Get() || !dc.Get() || !bits) {
    SetError(kNoDib);
    return false;
  }
  buf->DibInfo = static_cast<BITMAPINFO*>(infoBlock.Release());
  buf->Dib = dib.Release();
  buf->Dc = dc.Release();
  // The bitmap that the DC came with is kept because ReleaseSurfaces has to select it back: a
  // bitmap cannot be deleted while it is still selected into a DC.
  buf->OldBitmap = SelectObject(buf->Dc, buf->Dib);
  buf->DibBits = static_cast<u8*>(bits);
  buf->DibRowBytes = stride;
  // StretchBlt does the scaling for this style, so all scale needs are accepted. When scaling was
  // asked for, the copy is also told to report one dirty rectangle instead of several.
  buf->ScaleCaps = kScaleAll;
  buf->Flags = format | (needs ? u32(kCopyOneDirtyRect) : 0u);
  buf->Style = kBlitDib;
  return true;
}

// A trial lock of the primary surface: only DDERR_CANTLOCKSURFACE says it cannot be written.
bool PrimaryLockable() {
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  HRESULT r = g_display.primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  // Other failures, such as a lost surface, still count as lockable, since they can pass:
  // OutBufLock restores a lost surface and tries again.
  if (r == DDERR_CANTLOCKSURFACE) return false;
  if (SUCCEEDED(r)) g_display.primary->Unlock(desc.lpSurface);
  return true;
}

// Blackens a new surface; false (surface to be released) when it cannot be locked.
bool BlackenSurface(IDirectDrawSurface* surface, u32 format, u32 width, u32 height) {
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  if (FAILED(surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr))) return false;
  OutBufBlackenMemory(format, static_cast<u8*>(desc.lpSurface), desc.lPitch, width, height,
                      g_display.screenBytes);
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
  // Without a FourCC no pixel format is requested and DirectDraw gives the surface the format of
  // the display mode. TryDirectDrawStyle therefore reads the format back for RGB surfaces.
  if (fourCC) {
    desc.dwFlags |= DDSD_PIXELFORMAT;
    desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
    desc.ddpfPixelFormat.dwFlags = DDPF_FOURCC;
    desc.ddpfPixelFormat.dwFourCC = fourCC;
  }
  IDirectDrawSurface* surface = nullptr;
  if (FAILED(g_display.dd->CreateSurface(&desc, &surface, nullptr))) return nullptr;
  return surface;
}

// Places the overlay over the video's screen rectangle, or hides it when the window is invisible
// or nothing of it is left on the screen. OverlayShown is set only through show, which
// OutBufUnlock passes, so a move before the first finished frame keeps the overlay hidden, while
// later moves keep it visible.
void UpdateOverlay(OutBuf* buf, bool show) {
  if (!buf->IsOverlay || !buf->Surface) return;
  ScreenRect source = {0, 0, s32(buf->Width), s32(buf->Height)};
  ScreenRect dest = {buf->ScreenX, buf->ScreenY, buf->ScreenX + s32(buf->ShownWidth),
                     buf->ScreenY + s32(buf->ShownHeight)};
  const bool visible = IsWindowVisible(buf->Window) != 0;
  // Clipping takes both rectangles because cutting only the destination at a screen edge would
  // squeeze the whole picture into what remains.
  if (visible && OutBufClipOverlay(&source, &dest, g_display.screenWidth, g_display.screenHeight) &&
      source.Right > source.Left && source.Bottom > source.Top) {
    if (show) buf->OverlayShown = 1;
    RECT src = {source.Left, source.Top, source.Right, source.Bottom};
    RECT dst = {dest.Left, dest.Top, dest.Right, dest.Bottom};
    DDOVERLAYFX fx = {};
    fx.dwSize = sizeof(fx);
    // With this key the overlay appears only where the primary surface holds overlayKey.
    // OutBufBlitRects paints that colour, so windows lying on top stay visible.
    fx.dckDestColorkey.dwColorSpaceLowValue = g_display.overlayKey;
    fx.dckDestColorkey.dwColorSpaceHighValue = g_display.overlayKey;
    const DWORD flags =
        (buf->OverlayShown ? DDOVER_SHOW : DDOVER_HIDE) | DDOVER_KEYDESTOVERRIDE;
    buf->Surface->UpdateOverlay(&src, g_display.primary, &dst, flags, &fx);
  } else {
    buf->Surface->UpdateOverlay(nullptr, g_display.primary, nullptr, DDOVER_HIDE, nullptr);
  }
}

// One DirectDraw style; true when the buffer now uses it.
bool TryDirectDrawStyle(OutBuf* buf, u32 style, u32 width, u32 height, u32 needs) {
  if (style == kBlitPrimary) {
    // Pixels written straight to the screen are not stretched by anything, so any request for
    // scaling rules this style out.
    if (needs) return false;
    // Drawing in place needs the whole video on the screen.
    if (width > g_display.screenWidth || height > g_display.screenHeight) return false;
    if (!PrimaryLockable()) return false;
    const s32 format = SurfaceFormat(g_display.primary);
    if (format == 0) return false;
    if (format < 0) {
      SetError(kVideoMode);
      return false;
    }
    buf->Flags = u32(format) | kCopyShownInPlace;
    buf->ScaleCaps = 0;
    buf->IsPrimary = 1;
    // The primary surface is borrowed from g_display. IsPrimary keeps ReleaseSurfaces from
    // releasing it with the buffer.
    buf->Surface = g_display.primary;
    buf->SurfaceWidth = width;
    buf->SurfaceHeight = height;
    buf->SoftwareCursor = CursorIsSoftware(
        g_display.primary, reinterpret_cast<HCURSOR>(GetClassLongPtrA(buf->Window, GCLP_HCURSOR)));
    return true;
  }
  const bool overlay = style >= kBlitOverlayYv12 && style <= kBlitOverlayUyvy;
  const bool fourCCOffscreen = style >= kBlitOffscreenYv12 && style <= kBlitOffscreenUyvy;
  const bool rgb = style == kBlitOffscreenVideo || style == kBlitOffscreenSystem;
  if (!overlay && !fourCCOffscreen && !rgb) return false;
  const u32 caps = overlay ? g_display.overlayCaps : g_display.blitCaps;
  // Each scale need must be present in the capabilities; one missing bit refuses the style, even
  // if the others are there.
  if ((needs & caps) != needs) return false;
  static const u32 kFourCCFormats[3] = {kDestYv12, kDestYuy2, kDestUyvy};
  u32 format = 0;
  u32 surfaceWidth = width, surfaceHeight = height;
  u32 surfaceCaps;
  u32 fourCC = 0;
  if (overlay || fourCCOffscreen) {
    // The distance from the first style of the group is the table index, so offset 0 gives YV12, 1
    // gives YUY2 and 2 gives UYVY. Both groups of style codes must stay consecutive and in this
    // order.
    format = kFourCCFormats[(style - (overlay ? kBlitOverlayYv12 : kBlitOffscreenYv12))];
    fourCC = OutBufFourCCOf(format);
    // Packed and planar YUV describe pixels in pairs: such surfaces have even sizes.
    surfaceWidth = (width + 1) & ~1u;
    // A height of 405 becomes 406 and 406 stays as it is. The record keeps the true video size in
    // Width and Height, and blits read only that part of the surface.
    surfaceHeight = (height + 1) & ~1u;
    surfaceCaps = overlay ? DDSCAPS_OVERLAY | DDSCAPS_VIDEOMEMORY
                          : DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  } else {
    surfaceCaps = DDSCAPS_OFFSCREENPLAIN |
                  (style == kBlitOffscreenSystem ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY);
  }
  ComRef<IDirectDrawSurface> surface(CreateSurface(surfaceCaps, fourCC, surfaceWidth, surfaceHeight));
  if (!surface.Get()) return false;
  if (rgb) {
    const s32 f = SurfaceFormat(surface.Get());
    if (f <= 0) {
      if (f < 0) SetError(kVideoMode);
      return false;
    }
    format = u32(f);
  }
  // New surface memory has undefined contents, so it is cleared before it can be shown. A surface
  // that cannot be locked for this could not take frames either, and the style is refused.
  if (!BlackenSurface(surface.Get(), format, surfaceWidth, surfaceHeight)) return false;
  buf->Surface = surface.Release();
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

// Also cleans up after a failed OutBufOpen, so each member is tested before use. The order
// matters: the clipper leaves the primary surface and the overlay is hidden before their release,
// and the old bitmap goes back into the DC before the DC and the bitmap are deleted. It must run
// before ReleaseUses, because it still needs g_display.primary.
void ReleaseSurfaces(OutBuf* buf) {
  if (buf->IsPrimary && buf->Clipper && g_display.primary) g_display.primary->SetClipper(nullptr);
  if (buf->Surface && !buf->IsPrimary) {
    if (buf->IsOverlay) buf->Surface->UpdateOverlay(nullptr, g_display.primary, nullptr, DDOVER_HIDE, nullptr);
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

// Gives back only what this buffer took, as recorded in its two flags, and clears them so that a
// second call does nothing.
void ReleaseUses(OutBuf* buf) {
  if (buf->UsesDirectDraw) DisplayCloseDirectDraw();
  buf->UsesDirectDraw = 0;
  if (buf->ChangedDisplayMode) DisplayReleaseGdiUse();
  buf->ChangedDisplayMode = 0;
}

bool TakeGdiUse(OutBuf* buf, HWND window, bool changeMode) {
  if (!DisplaySetModeGdi(window, changeMode)) return false;
  buf->ChangedDisplayMode = 1;
  return true;
}

}  // namespace

// Returns a ready buffer that OutBufClose must free, or null with the reason in OutBufLastError. A
// requested style is tried alone, while kBlitAutomatic searches. All failures after the allocation
// meet at one exit, which relies on the record having been zeroed first.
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
    // DirectDraw is only a second way to set up the display here. Whether it opens does not decide
    // the result, which comes from CreateDib alone.
    if (!TakeGdiUse(buf, window, changeMode)) buf->UsesDirectDraw = DisplayOpenDirectDraw(changeMode, window);
    ok = CreateDib(buf, window, width, height, needs);
  } else {
    buf->UsesDirectDraw = DisplayOpenDirectDraw(changeMode, window);
    if (buf->UsesDirectDraw) {
      if (style != kBlitAutomatic) {
        ok = TryDirectDrawStyle(buf, style, width, height, needs);
      } else {
        // Styles are tried in the order of their codes and the first that works is kept. The error
        // text is emptied before each try so that the refusal of one style does not remain after a
        // later one succeeds.
        for (u32 s = kBlitPrimary; s <= kBlitOffscreenSystem && !ok; ++s) {
          OutBufLastError[0] = 0;
          ok = s == kBlitDib ? CreateDib(buf, window, width, height, needs)
                             : TryDirectDrawStyle(buf, s, width, height, needs);
          if (ok) buf->Style = s;
        }
        if (!ok) SetError(g_display.gdiBits >= 1 && g_display.gdiBits <= 8 ? k256Colours : kNoStyle);
      }
      // A requested style that gave its own reason keeps it; this general text covers the silent
      // refusals, such as missing scale capabilities.
      if (!ok && style != kBlitAutomatic && !OutBufLastError[0])
        SetError(g_display.gdiBits >= 1 && g_display.gdiBits <= 8 ? k256Colours : kNoStyle);
    } else if (style != kBlitAutomatic) {
      SetError(kNoDirectDraw);
    } else {
      // No DirectDraw: the DIB section alone, after any display-mode change through GDI.
      if (!buf->ChangedDisplayMode) TakeGdiUse(buf, window, changeMode);
      ok = CreateDib(buf, window, width, height, needs);
    }
  }
  // CreateDib and the automatic search have already stored the style. This covers a requested
  // DirectDraw style, which TryDirectDrawStyle does not record.
  if (ok && buf->Style == 0) buf->Style = style;
  if (ok && buf->Surface) {
    // The clipper is optional: if it cannot be created the buffer still opens, and later code
    // tests the pointer before use.
    if (FAILED(g_display.dd->CreateClipper(0, &buf->Clipper, nullptr))) buf->Clipper = nullptr;
  }
  if (!ok) {
    ReleaseSurfaces(buf);
    ReleaseUses(buf);
    MemFree(buf);
    return nullptr;
  }
  buf->Width = width;
  buf->Height = height;
  // Only the DIB section arrives here with no surface size, and it takes that of the video.
  if (!buf->SurfaceWidth) {
    buf->SurfaceWidth = width;
    buf->SurfaceHeight = height;
  }
  buf->ScreenWidth = g_display.screenWidth;
  buf->ScreenHeight = g_display.screenHeight;
  buf->ScreenBits = g_display.gdiBits;
  RECT outer, client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  // With a window at (100, 100) whose client area starts at (108, 131), ClientX is 8 and ClientY
  // is 31. If the window is 816 wide and its client area 800, FrameWidth is 16.
  buf->ClientX = origin.x - outer.left;
  buf->ClientY = origin.y - outer.top;
  buf->FrameWidth = u32((outer.right - outer.left) - (client.right - client.left));
  buf->FrameHeight = u32((outer.bottom - outer.top) - (client.bottom - client.top));
  // Both calls read fields filled in above, such as Window, Width, ScaleCaps and the frame size,
  // so they have to come after them.
  OutBufSetScreenPos(buf, 0, 0);
  OutBufSetDestSize(buf, width, height);
  if (buf->Clipper) buf->Clipper->SetHWnd(0, window);
  // Drawing in place goes to the screen through the window's clip list: a windowed DirectDraw
  // that composes the primary surface into windows shows it only in the window it clips to.
  if (buf->IsPrimary && buf->Clipper) g_display.primary->SetClipper(buf->Clipper);
  return buf;
}

void OutBufClose(OutBuf* buf) {
  if (!buf || buf->Width == 0) return;
  ReleaseSurfaces(buf);
  ReleaseUses(buf);
  memset(buf, 0, sizeof(*buf));
  MemFree(buf);
}

// Returns 1 when Buffer and Pitch can be written, and 0 when this frame must be skipped. A DIB
// section is plain memory and needs no real lock; a surface stays locked until OutBufUnlock.
s32 OutBufLock(OutBuf* buf) {
  if (!buf) return 0;
  if (!buf->Surface) {
    buf->Buffer = buf->DibBits;
    buf->Pitch = s32(buf->DibRowBytes);
    return buf->Buffer ? 1 : 0;
  }
  if (buf->Minimised) return 0;
  // Negative positions are ruled out first, so the casts to u32 keep the value, and the sums are
  // 64-bit so they cannot wrap. At ScreenX 1300 a video 720 wide would end at 2020 and is refused
  // on a screen 1920 wide.
  if (buf->IsPrimary) {
    // Drawing in place writes at the window's screen position: it must lie on the screen.
    if (buf->ScreenX < 0 || buf->ScreenY < 0 ||
        u64(u32(buf->ScreenX)) + buf->Width > g_display.screenWidth ||
        u64(u32(buf->ScreenY)) + buf->Height > g_display.screenHeight)
      return 0;
  }
  // A software cursor is drawn into the same pixels, so it is hidden before the lock. The count is
  // remembered because the same number of show calls must follow, here on failure or in
  // OutBufUnlock.
  buf->HiddenCursorCount = 0;
  if (buf->SoftwareCursor)
    buf->HiddenCursorCount = HideCursor(nullptr, buf->ScreenX, buf->ScreenY, buf->Width, buf->Height);
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  HRESULT r = buf->Surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
  if (FAILED(r)) {
    // A failed lock may mean that the old picture is gone. The flag makes the next copy write
    // everything, whether the retry below succeeds or a later frame is the first to get through.
    buf->Flags |= kCopyAll;
    if (r == DDERR_SURFACELOST && SUCCEEDED(buf->Surface->Restore()))
      r = buf->Surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
    if (FAILED(r)) {
      if (buf->SoftwareCursor) ShowCursorTimes(buf->HiddenCursorCount);
      buf->HiddenCursorCount = 0;
      return 0;
    }
  }
  // Unlock needs the address that Lock returned, while Buffer may be moved to the window's
  // position below, so the two are kept apart.
  buf->LockedPointer = desc.lpSurface;
  u8* p = static_cast<u8*>(desc.lpSurface);
  // At ScreenX 100 and ScreenY 50, with 4 bytes a pixel and a pitch of 7680, the start moves by
  // 400 + 384000 = 384400 bytes.
  if (buf->IsPrimary)
    p += ptrdiff_t(buf->ScreenX) * g_display.screenBytes + ptrdiff_t(buf->ScreenY) * desc.lPitch;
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
    // The overlay becomes visible only now, when a frame has been written and the surface is
    // unlocked.
    UpdateOverlay(buf, true);
  } else {
    buf->Buffer = nullptr;
    buf->Pitch = 0;
  }
  // The request for a full copy ends with the frame that met it, so a copy must read Flags between
  // lock and unlock.
  buf->Flags &= ~kCopyAll;
  return 1;
}

// Shows the picture after OutBufUnlock. Null rects with a count above 0 means the whole picture,
// done once. The primary surface needs nothing, as its pixels are already on the screen.
void OutBufBlitRects(OutBuf* buf, const DirtyRect* rects, u32 count) {
  if (!buf || count == 0 || buf->IsPrimary) return;
  const s32 fullW = s32(buf->Width), fullH = s32(buf->Height);
  if (buf->IsOverlay) {
    if (buf->Clipper) g_display.primary->SetClipper(buf->Clipper);
    DDBLTFX fx = {};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = g_display.overlayKey;
    // No picture is copied for an overlay: the rectangles are filled with the key colour, through
    // which the display shows the overlay surface.
    for (u32 i = 0; i < (rects ? count : 1); ++i) {
      RECT r;
      if (rects)
        r = {rects[i].X + buf->ScreenX, rects[i].Y + buf->ScreenY,
             rects[i].X + rects[i].Width + buf->ScreenX, rects[i].Y + rects[i].Height + buf->ScreenY};
      else
        r = {buf->ScreenX, buf->ScreenY, buf->ScreenX + s32(buf->ShownWidth),
             buf->ScreenY + s32(buf->ShownHeight)};
      g_display.primary->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
    if (buf->Clipper) g_display.primary->SetClipper(nullptr);
    return;
  }
  if (buf->IsOffscreen) {
    // The clipper is attached just for these blits, so they cannot paint over windows lying on
    // top, and detached afterwards because the primary surface is shared.
    if (buf->Clipper) g_display.primary->SetClipper(buf->Clipper);
    for (u32 i = 0; i < (rects ? count : 1); ++i) {
      const s32 x = rects ? rects[i].X : 0, y = rects ? rects[i].Y : 0;
      const s32 w = rects ? rects[i].Width : fullW, h = rects ? rects[i].Height : fullH;
      ScreenRect d = OutBufScaleRect(x, y, w, h, buf->ShownWidth, buf->Width, buf->ShownHeight,
                                     buf->Height, buf->ScreenX, buf->ScreenY);
      RECT dst = {d.Left, d.Top, d.Right, d.Bottom};
      RECT src = {x, y, x + w, y + h};
      // The remaining rectangles are still tried after a loss; the flag has the next frame copied
      // in full.
      if (g_display.primary->Blt(&dst, buf->Surface, &src, DDBLT_WAIT, nullptr) == DDERR_SURFACELOST)
        buf->Flags |= kCopyAll;
    }
    if (buf->Clipper) g_display.primary->SetClipper(nullptr);
    return;
  }
  if (!buf->Dc) return;
  HDC dc = GetDC(buf->Window);
  // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their bits,
  // which would spoil the colours of a picture.
  SetStretchBltMode(dc, COLORONCOLOR);
  for (u32 i = 0; i < (rects ? count : 1); ++i) {
    const s32 x = rects ? rects[i].X : 0, y = rects ? rects[i].Y : 0;
    const s32 w = rects ? rects[i].Width : fullW, h = rects ? rects[i].Height : fullH;
    // The target is the window's own DC, so the offset is PosX and PosY inside the client area,
    // not the screen position used for blits to the primary surface.
    ScreenRect d = OutBufScaleRect(x, y, w, h, buf->ShownWidth, buf->Width, buf->ShownHeight,
                                   buf->Height, buf->PosX, buf->PosY);
    StretchBlt(dc, d.Left, d.Top, d.Right - d.Left, d.Bottom - d.Top, buf->Dc, x, y, w, h,
               SRCCOPY);
  }
  ReleaseDC(buf->Window, dc);
}

// A size of 0 stands for the screen's. Width and height are judged separately: an axis whose
// scaling class is not covered by ScaleCaps keeps its former size and makes the result 0, while
// the other may still change. With ScaleCaps 0, as on the primary surface, only a class of 0
// passes.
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
  // These are only computed for the caller; the window itself is not resized here. A frame width
  // of 16 and a shown width of 640 give 656.
  buf->WindowWidth = buf->FrameWidth + buf->ShownWidth;
  buf->WindowHeight = buf->FrameHeight + buf->ShownHeight;
  return result;
}

// Takes a position inside the client area and must be called again when the window moves, since
// the screen position is worked out only here. For a minimised window the old position stays, and
// OutBufLock refuses surfaces until a later call finds it restored.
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

// Adjusts a wished position in place without moving anything; the result takes effect when it is
// passed to OutBufSetScreenPos. Either pointer may be null to leave out that axis.
void OutBufAlignPosition(OutBuf* buf, s32* x, s32* y) {
  if (!buf) return;
  if (x)
    *x = OutBufAlignX(*x, buf->ClientX, buf->IsPrimary, buf->ScreenWidth, buf->Width,
                      g_display.screenBytes);
  if (y) *y = OutBufAlignY(*y, buf->ClientY, buf->IsPrimary, buf->ScreenHeight, buf->Height);
}

// Goes through the normal lock and unlock, so it must not be called while the buffer is locked,
// and it returns 0 under the same conditions as OutBufLock.
s32 OutBufFillBlack(OutBuf* buf) {
  if (!OutBufLock(buf)) return 0;
  OutBufBlackenMemory(buf->Flags, buf->Buffer, buf->Pitch, buf->IsPrimary ? buf->Width : buf->SurfaceWidth,
                      buf->IsPrimary ? buf->Height : buf->SurfaceHeight, g_display.screenBytes);
  OutBufUnlock(buf);
  return 1;
}

namespace {

// Keeps drawing through the primary surface's DC inside the client area, and inside the part
// of it that shows where the window's clipper knows it (both in screen coordinates).
void ClipToShownClient(OutBuf* buf, HDC dc, POINT origin) {
  RECT client = {0, 0, 0, 0};
  GetClientRect(buf->Window, &client);
  IntersectClipRect(dc, client.left + origin.x, client.top + origin.y, client.right + origin.x,
                    client.bottom + origin.y);
  DWORD bytes = 0;
  // The first GetClipList call passes no buffer and only asks for the size. Without a clipper or a
  // list, the clip to the client rectangle made above stays in force.
  if (!buf->Clipper || FAILED(buf->Clipper->GetClipList(nullptr, nullptr, &bytes)) || bytes == 0) return;
  MemBlock list{u32(bytes)};
  if (!list || FAILED(buf->Clipper->GetClipList(nullptr, list.As<RGNDATA>(), &bytes))) return;
  GdiObject<HRGN> shown(ExtCreateRegion(nullptr, bytes, list.As<RGNDATA>()));
  // RGN_AND narrows the existing clip, so the result is the part that is both in the client area
  // and visible.
  if (shown.Get()) ExtSelectClipRgn(dc, shown.Get(), RGN_AND);
}

}  // namespace

HDC OutBufGetDc(OutBuf* buf, s32* originX, s32* originY) {
  *originX = *originY = 0;
  if (!buf) return nullptr;
  IDirectDrawSurface* primary = buf->Surface ? g_display.primary : nullptr;
  // Only one primary surface DC is lent out at a time. While SurfaceDc is set, or the window is
  // minimised, the caller gets the window's DC with the origin at (0, 0).
  if (primary && !buf->SurfaceDc && !buf->Minimised) {
    HDC dc = nullptr;
    HRESULT r = primary->GetDC(&dc);
    if (r == DDERR_SURFACELOST && SUCCEEDED(primary->Restore())) {
      buf->Flags |= kCopyAll;
      r = primary->GetDC(&dc);
    }
    if (SUCCEEDED(r) && dc) {
      POINT origin = {0, 0};
      ClientToScreen(buf->Window, &origin);
      ClipToShownClient(buf, dc, origin);
      buf->SurfaceDc = dc;
      *originX = origin.x;
      *originY = origin.y;
      return dc;
    }
  }
  return GetDC(buf->Window);
}

void OutBufReleaseDc(OutBuf* buf, HDC dc) {
  if (!buf || !dc) return;
  // The two kinds of DC are given back by different calls, and SurfaceDc tells which one this is.
  // Clearing it lets OutBufGetDc lend the primary surface's DC again.
  if (dc == buf->SurfaceDc) {
    g_display.primary->ReleaseDC(dc);
    buf->SurfaceDc = nullptr;
    return;
  }
  ReleaseDC(buf->Window, dc);
}

// The text lies in one static buffer that the next call overwrites, so copy it to keep it. The
// table is indexed by style code and must follow the order of the codes; larger codes give "-".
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
