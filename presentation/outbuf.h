// The player's window output buffer: a picture buffer in a DestFormat the copy writes, shown
// in a window or full screen through DirectDraw (primary surface, overlays, off-screen
// surfaces) or a GDI DIB section.
#ifndef PRESENTATION_OUTBUF_H
#define PRESENTATION_OUTBUF_H

#include <windows.h>

#include "decoder/copy_flags.h"
#include "presentation/outbuf_flags.h"
#include "presentation/outbuf_logic.h"
#include "qor_types.h"

struct DirtyRect;
struct IDirectDrawSurface;
struct IDirectDrawClipper;

struct OutBuf {
  u32 Width, Height;              // the video size
  u32 WindowWidth, WindowHeight;  // outer window size showing the displayed size
  u32 Flags;  // CopyFlags: the DestFormat, kCopyShownInPlace, kCopyOneDirtyRect, kCopyAll
  u8* Buffer;                     // valid between OutBufLock and OutBufUnlock
  s32 Pitch;
  s32 ClientX, ClientY;  // client area inside the window
  u32 ScreenWidth, ScreenHeight, ScreenBits;
  u32 FrameWidth, FrameHeight;  // window size minus client size
  u32 ScaleCaps;
  u32 ShownWidth, ShownHeight;
  IDirectDrawSurface* Surface;
  IDirectDrawClipper* Clipper;
  s32 ScreenX, ScreenY;  // video's top-left corner on the screen
  s32 PosX, PosY;        // the same inside the client area
  HWND Window;
  u32 Minimised;
  u32 IsOverlay, IsOffscreen, OverlayShown, SoftwareCursor;
  u32 HiddenCursorCount;
  void* LockedPointer;
  u32 Style;
  u32 IsPrimary, UsesDirectDraw, ChangedDisplayMode;
  HBITMAP Dib;
  u8* DibBits;
  u32 DibRowBytes;  // the bitmap's real row stride
  BITMAPINFO* DibInfo;
  HDC Dc;
  HGDIOBJ OldBitmap;
  // Not in the record's original order: the surface's own size (FourCC surfaces are even),
  // and the primary surface's DC that OutBufGetDc handed out (null when it gave the window's).
  u32 SurfaceWidth, SurfaceHeight;
  HDC SurfaceDc;
};

// The full-screen mode the player asks for before the first open; the first display-mode
// change consumes it (all three are cleared). Depth: 8, 16, 24, 32, or an order code 1-3.
struct DisplayModeRequest {
  u32 Width, Height, Depth;
};
extern DisplayModeRequest g_displayModeRequest;

// The reason of the last failed OutBufOpen.
extern char OutBufLastError[256];

OutBuf* OutBufOpen(HWND window, u32 width, u32 height, u32 flags);
void OutBufClose(OutBuf* buf);
s32 OutBufLock(OutBuf* buf);
s32 OutBufUnlock(OutBuf* buf);
void OutBufBlitRects(OutBuf* buf, const DirtyRect* rects, u32 count);
s32 OutBufSetDestSize(OutBuf* buf, u32 width, u32 height);
s32 OutBufSetScreenPos(OutBuf* buf, s32 x, s32 y);
void OutBufAlignPosition(OutBuf* buf, s32* x, s32* y);
s32 OutBufFillBlack(OutBuf* buf);

// A DC for drawing beside the video in the window's client area (a statistics line), and where
// the client area's origin lies in it. A buffer shown through DirectDraw (drawn in place, blitted
// or keyed onto the primary surface) gives the primary surface's own DC, clipped to the visible
// client area: a display that presents the primary surface into the window as a whole covers
// GDI drawing in the window at the next frame. The DIB section (and a surface that gives no DC)
// gives the window's DC at (0, 0). Null for a null buffer or when no DC can be had; give it
// back with OutBufReleaseDc before the next OutBufLock.
HDC OutBufGetDc(OutBuf* buf, s32* originX, s32* originY);
void OutBufReleaseDc(OutBuf* buf, HDC dc);
const char* OutBufStyleName(OutBuf* buf);

#endif
