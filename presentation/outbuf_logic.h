// The computing parts of the window output buffer: blackening a buffer, naming a surface's
// pixel format, scaling classes, rectangle scaling, overlay clipping, window alignment, the
// depth orders of a display-mode request and the DIB geometry. No system calls.
#ifndef PRESENTATION_OUTBUF_LOGIC_H
#define PRESENTATION_OUTBUF_LOGIC_H

#include <stddef.h>

#include "presentation/dest_format.h"
#include "presentation/outbuf_flags.h"
#include "qor_types.h"

// Sets a picture to black in its format: RGB formats to zero bytes, YUY2 and UYVY to luma 0
// with chroma 128, YV12 to luma 16 with chroma 128 (two planes of half size after the luma,
// rows of pitch / 2).
void OutBufBlackenMemory(u32 destFormat, u8* pixels, ptrdiff_t pitch, u32 width, u32 height,
                         u32 screenBytesPerPixel);

// A surface's pixel format as the driver describes it.
struct SurfacePixelFormat {
  u32 IsFourCC;
  u32 FourCC;
  u32 BitCount;
  u32 RedMask, GreenMask, BlueMask, AlphaMask;  // AlphaMask 0: none
};
// The DestFormat of a surface: 13-15 for FourCC YUY2/UYVY/YV12, 1-12 for RGB, 0 for 8 bits,
// -1 for a format no copy writes.
s32 OutBufFormatOfPixels(const SurfacePixelFormat& format);
// The FourCC of a FourCC DestFormat (0 for others).
u32 OutBufFourCCOf(u32 destFormat);

// The driver's scaling abilities for one kind of operation (overlay or blit).
struct ScaleAbility {
  u32 StretchX, StretchXByIntegers, ShrinkX, ShrinkXByIntegers;
  u32 StretchY, StretchYByIntegers, ShrinkY, ShrinkYByIntegers;
};
u32 OutBufScaleCapsOf(const ScaleAbility& ability);

// The class of a displayed extent against the video extent: 0 when equal, else one of the
// width classes (shifted right by 4 for a height).
u32 OutBufWidthClass(u32 shown, u32 video);
u32 OutBufHeightClass(u32 shown, u32 video);

struct ScreenRect {
  s32 Left, Top, Right, Bottom;
};
// A rectangle of the video (x, y, w, h) scaled to the displayed size and moved by (dx, dy).
ScreenRect OutBufScaleRect(s32 x, s32 y, s32 w, s32 h, u32 shownWidth, u32 width,
                           u32 shownHeight, u32 height, s32 dx, s32 dy);

// Clips an overlay's destination to the screen, moving the source edges in by as many pixels.
// Returns 1 when neither rectangle is inverted (something to show).
s32 OutBufClipOverlay(ScreenRect* source, ScreenRect* dest, u32 screenWidth, u32 screenHeight);

// Adjusts a proposed window x so that the video's row start is aligned on the screen (kept on
// the screen first for the primary surface); the y is only kept on the screen for the primary.
s32 OutBufAlignX(s32 proposedX, s32 clientX, u32 isPrimary, u32 screenWidth, u32 videoWidth,
                 u32 screenBytesPerPixel);
s32 OutBufAlignY(s32 proposedY, s32 clientY, u32 isPrimary, u32 screenHeight, u32 videoHeight);

// The depths a DisplayModeRequest tries in order: one depth, or the order codes 1 (16, 32,
// 24), 2 (32, 24, 16) and 3 (32, 24). Returns the count (0 for an unknown code).
u32 OutBufDepthOrder(u32 depth, u32 depths[3]);

// A DIB section for a video width: its width in pixels (rows a multiple of 32 bytes) and the
// bitmap's real row stride in bytes.
void OutBufDibGeometry(u32 width, u32 bytesPerPixel, u32* dibWidth, u32* stride);

#endif
