// The flags words of the window output buffer: OutBufOpenFlags (the BlitStyle, the full-screen
// mode change and the scaling the caller will need) and ScaleCaps, the scaling classes of a
// displayed size against the video size. The buffer's own Flags are a CopyFlags word
// (decoder/copy_flags.h). Windows-free, so the player's portable settings use them too.
#ifndef PRESENTATION_OUTBUF_FLAGS_H
#define PRESENTATION_OUTBUF_FLAGS_H

#include "qor_types.h"

// BlitStyle: bits 0-4 of OutBufOpenFlags.
enum BlitStyle : u32 {
  kBlitAutomatic = 0,
  kBlitPrimary = 1,
  kBlitDib = 2,
  kBlitOverlayYv12 = 3,
  kBlitOverlayYuy2 = 4,
  kBlitOverlayUyvy = 5,
  kBlitOffscreenYv12 = 6,
  kBlitOffscreenYuy2 = 7,
  kBlitOffscreenUyvy = 8,
  kBlitOffscreenVideo = 9,
  kBlitOffscreenSystem = 10,
  kBlitStyleMask = 0x1F,
};
// The front end's player options and the player's "/B" switch name styles by these numbers.
static_assert(kBlitDib == 2 && kBlitOverlayYv12 == 3 && kBlitOffscreenSystem == 10, "BlitStyle values");

// ScaleCaps: bits 24-31, for a width; a height's classes are the same shifted right by 4.
enum : u32 {
  kScaleWidthMultiple = 0x80000000,  // integer multiple up
  kScaleWidthStretch = 0x40000000,   // any stretch up
  kScaleWidthFraction = 0x20000000,  // integer fraction down
  kScaleWidthShrink = 0x10000000,    // any shrink
  kScaleHeightMultiple = kScaleWidthMultiple >> 4,
  kScaleHeightStretch = kScaleWidthStretch >> 4,
  kScaleHeightFraction = kScaleWidthFraction >> 4,
  kScaleHeightShrink = kScaleWidthShrink >> 4,
  kScaleAll = 0xFF000000,
};

// OutBufOpenFlags beside the style: change the display mode to the requested one, and in bits
// 24-31 the ScaleCaps the caller will need (a style lacking one is not taken).
enum : u32 {
  kOutBufChangeMode = 0x800000,
  kOutBufScaleNeeds = kScaleAll,
};

#endif
