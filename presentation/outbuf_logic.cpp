// The computing parts of the window output buffer (see outbuf_logic.h).
#include "presentation/outbuf_logic.h"

#include <string.h>

namespace {

// Computes pixel formats, black pictures, scaling classes, rectangles, window positions and DIB
// sizes from plain numbers. It keeps no state between calls, so they may come in any order. A
// surface description becomes a DestFormat through its FourCC or its colour masks, and that code
// in turn decides which bytes mean black. A driver's scaling abilities and the ratio of shown to
// video size are expressed in the same class bits, so the two can be compared with a mask.
u32 MakeFourCC(char a, char b, char c, char d) {
  return u32(u8(a)) | (u32(u8(b)) << 8) | (u32(u8(c)) << 16) | (u32(u8(d)) << 24);
}

// Two pixels share four bytes, so the loop writes them in pairs. With an odd width the last pixel
// gets one pair of its own: width 3 writes 6 bytes.
void FillPairs(u8* row, u32 width, u8 first, u8 second) {
  for (u32 x = 0; x + 1 < width; x += 2) {
    row[2 * x + 0] = first;
    row[2 * x + 1] = second;
    row[2 * x + 2] = first;
    row[2 * x + 3] = second;
  }
  if (width & 1) {
    row[2 * (width - 1) + 0] = first;
    row[2 * (width - 1) + 1] = second;
  }
}

// All four masks must match for a layout to be chosen; alpha alone separates kDest5551 from
// kDest555.
struct MaskEntry {
  u32 red, green, blue, alpha;
  s32 format;
};
// 16-bit layouts, named from blue upwards like the copy's DestFormat codes.
const MaskEntry k16BitLayouts[] = {
    {0xF800, 0x07E0, 0x001F, 0, kDest565},
    {0x7C00, 0x03E0, 0x001F, 0x8000, kDest5551},
    {0x7C00, 0x03E0, 0x001F, 0, kDest555},
    {0xF800, 0x07C0, 0x003F, 0, kDest655},
    {0xF000, 0x0FC0, 0x003F, 0, kDest664},
    {0x0F00, 0x00F0, 0x000F, 0xF000, kDest4444},
};

// Exact ratios are tested before the general classes. Against a video of 320, 640 is a multiple,
// 480 a stretch, 160 a fraction and 200 a shrink. The zero tests keep the remainders from dividing
// by zero.
u32 WidthClassBits(u32 shown, u32 video) {
  if (shown == video) return 0;
  if (video != 0 && shown > video && shown % video == 0) return kScaleWidthMultiple;
  if (shown != 0 && shown < video && video % shown == 0) return kScaleWidthFraction;
  return shown > video ? kScaleWidthStretch : kScaleWidthShrink;
}

}  // namespace

void OutBufBlackenMemory(u32 destFormat, u8* pixels, ptrdiff_t pitch, u32 width, u32 height,
                         u32 screenBytesPerPixel) {
  if (!pixels) return;
  const u32 format = DestFormatOf(destFormat);
  // Every RGB layout is zeroed, the reversed, alpha and 16-bit alpha ones too: a new surface
  // holds whatever the driver left there, and a buffer blackened for the logo still holds the
  // last frame, so leaving any format as it is would put that on the screen.
  if (format < kDestYuy2) {
    // Only width pixels of each row are written, so the padding up to the pitch is left alone.
    for (u32 y = 0; y < height; ++y)
      memset(pixels + ptrdiff_t(y) * pitch, 0, size_t(width) * screenBytesPerPixel);
  } else if (format == kDestYuy2) {
    for (u32 y = 0; y < height; ++y) FillPairs(pixels + ptrdiff_t(y) * pitch, width, 0x00, 0x80);
  } else if (format == kDestUyvy) {
    for (u32 y = 0; y < height; ++y) FillPairs(pixels + ptrdiff_t(y) * pitch, width, 0x80, 0x00);
  } else {
    for (u32 y = 0; y < height; ++y) memset(pixels + ptrdiff_t(y) * pitch, 16, width);
    // The chroma planes follow height full rows of luma. For a height of 480 the loop covers 480
    // rows of half pitch, 240 for each plane; a height of 5 gives 4 rows.
    u8* chroma = pixels + ptrdiff_t(height) * pitch;
    const ptrdiff_t chromaPitch = pitch / 2;
    for (u32 row = 0; row < 2 * (height / 2); ++row)  // the two planes, one after the other
      memset(chroma + ptrdiff_t(row) * chromaPitch, 128, width / 2);
  }
}

s32 OutBufFormatOfPixels(const SurfacePixelFormat& f) {
  if (f.IsFourCC) {
    if (f.FourCC == MakeFourCC('U', 'Y', 'V', 'Y')) return kDestUyvy;
    if (f.FourCC == MakeFourCC('Y', 'V', '1', '2')) return kDestYv12;
    if (f.FourCC == MakeFourCC('Y', 'U', 'Y', '2')) return kDestYuy2;
    return -1;
  }
  switch (f.BitCount) {
    case 8:
      return kDestNone;
    case 24:
      // Only the red mask is looked at for 24 and 32 bits: anything but 0xFF0000 counts as the
      // reversed order.
      return f.RedMask == 0xFF0000 ? kDest24 : kDest24Reversed;
    case 32:
      if (f.AlphaMask) return f.RedMask == 0xFF0000 ? kDest32Alpha : kDest32ReversedAlpha;
      return f.RedMask == 0xFF0000 ? kDest32 : kDest32Reversed;
    case 16:
      // The alpha mask is cut to its low 16 bits before comparing, so bits above the pixel do not
      // spoil a match.
      for (const MaskEntry& e : k16BitLayouts)
        if (f.RedMask == e.red && f.GreenMask == e.green && f.BlueMask == e.blue &&
            (f.AlphaMask & 0xFFFF) == e.alpha)
          return e.format;
      return -1;
    default:
      return -1;
  }
}

u32 OutBufFourCCOf(u32 destFormat) {
  switch (DestFormatOf(destFormat)) {
    case kDestYuy2:
      return MakeFourCC('Y', 'U', 'Y', '2');
    case kDestUyvy:
      return MakeFourCC('U', 'Y', 'V', 'Y');
    case kDestYv12:
      return MakeFourCC('Y', 'V', '1', '2');
    default:
      return 0;
  }
}

// StretchX alone gives 0xC0000000, and StretchY alone gives 0x0C000000.
u32 OutBufScaleCapsOf(const ScaleAbility& a) {
  u32 width = 0;
  // A driver that stretches by any amount stretches by integer multiples too, and likewise for
  // shrinking; the height classes are the width classes shifted right by 4.
  const u32 stretch = kScaleWidthMultiple | kScaleWidthStretch;
  const u32 shrink = kScaleWidthFraction | kScaleWidthShrink;
  if (a.StretchX) width |= stretch;
  if (a.StretchXByIntegers) width |= kScaleWidthMultiple;
  if (a.ShrinkX) width |= shrink;
  if (a.ShrinkXByIntegers) width |= kScaleWidthFraction;
  // Built from the width bits and moved down by 4 only in the return.
  u32 height = 0;
  if (a.StretchY) height |= stretch;
  if (a.StretchYByIntegers) height |= kScaleWidthMultiple;
  if (a.ShrinkY) height |= shrink;
  if (a.ShrinkYByIntegers) height |= kScaleWidthFraction;
  return width | (height >> 4);
}

u32 OutBufWidthClass(u32 shown, u32 video) { return WidthClassBits(shown, video); }
u32 OutBufHeightClass(u32 shown, u32 video) { return WidthClassBits(shown, video) >> 4; }

// The right and bottom edges are the scaled size added to the scaled origin, each rounded down by
// itself. Showing 2 video pixels as 3, x = 1 and w = 1 give Left 1 and Right 2, before dx is
// added.
ScreenRect OutBufScaleRect(s32 x, s32 y, s32 w, s32 h, u32 shownWidth, u32 width,
                           u32 shownHeight, u32 height, s32 dx, s32 dy) {
  // Video coordinates are never negative; unsigned 64-bit products as the blit needs.
  auto scale = [](s32 v, u32 shown, u32 video) -> s32 {
    // A zero video size or a value of zero or less scales to 0, which also avoids the division by
    // zero.
    if (video == 0 || v <= 0) return 0;
    return s32(u64(u32(v)) * shown / video);
  };
  ScreenRect r;
  r.Left = scale(x, shownWidth, width) + dx;
  r.Top = scale(y, shownHeight, height) + dy;
  r.Right = r.Left + scale(w, shownWidth, width);
  r.Bottom = r.Top + scale(h, shownHeight, height);
  return r;
}

// A destination Left of -10 becomes 0 and the source Left grows by 10, one source pixel per screen
// pixel.
s32 OutBufClipOverlay(ScreenRect* source, ScreenRect* dest, u32 screenWidth, u32 screenHeight) {
  if (dest->Left < 0) {
    source->Left -= dest->Left;
    dest->Left = 0;
  }
  if (dest->Top < 0) {
    source->Top -= dest->Top;
    dest->Top = 0;
  }
  if (dest->Right > s32(screenWidth)) {
    source->Right -= dest->Right - s32(screenWidth);
    dest->Right = s32(screenWidth);
  }
  if (dest->Bottom > s32(screenHeight)) {
    source->Bottom -= dest->Bottom - s32(screenHeight);
    dest->Bottom = s32(screenHeight);
  }
  // A destination wholly off the screen ends up inverted, such as Left 700 with Right cut to 640,
  // and gives 0. Equal edges still give 1.
  return source->Right >= source->Left && source->Bottom >= source->Top &&
                 dest->Right >= dest->Left && dest->Bottom >= dest->Top
             ? 1
             : 0;
}

s32 OutBufAlignX(s32 proposedX, s32 clientX, u32 isPrimary, u32 screenWidth, u32 videoWidth,
                 u32 screenBytesPerPixel) {
  // The limits and the step apply to the client area's screen position, so clientX is added here
  // and taken off at the end.
  s32 x = proposedX + clientX;
  if (isPrimary) {
    const s32 limit = s32(screenWidth) - s32(videoWidth);
    // The left edge is checked last, so a video wider than the screen starts at 0.
    if (x > limit) x = limit;
    if (x < 0) x = 0;
  }
  // Steps are in pixels: 2 of 4 bytes or 4 of 2 bytes make 8 bytes, and 8 of 3 bytes make 24.
  const s32 step = screenBytesPerPixel == 4 ? 2 : (screenBytesPerPixel == 3 ? 8 : 4);
  // Round up to the step (towards larger x), also for negative positions.
  s32 rem = x % step;
  // The remainder takes the sign of x: -5 with step 4 gives -1, made 3, so x moves up by 1 to -4.
  if (rem < 0) rem += step;
  if (rem) x += step - rem;
  return x - clientX;
}

s32 OutBufAlignY(s32 proposedY, s32 clientY, u32 isPrimary, u32 screenHeight, u32 videoHeight) {
  s32 y = proposedY + clientY;
  if (isPrimary) {
    const s32 limit = s32(screenHeight) - s32(videoHeight);
    if (y > limit) y = limit;
    if (y < 0) y = 0;
  }
  return y - clientY;
}

// Real depths stand for themselves; 1 to 3 are order codes. Entries past the returned count are
// not written.
u32 OutBufDepthOrder(u32 depth, u32 depths[3]) {
  switch (depth) {
    case 8:
    case 16:
    case 24:
    case 32:
      depths[0] = depth;
      return 1;
    case 1:
      depths[0] = 16, depths[1] = 32, depths[2] = 24;
      return 3;
    case 2:
      depths[0] = 32, depths[1] = 24, depths[2] = 16;
      return 3;
    case 3:
      depths[0] = 32, depths[1] = 24;
      return 2;
    default:
      return 0;
  }
}

void OutBufDibGeometry(u32 width, u32 bytesPerPixel, u32* dibWidth, u32* stride) {
  if (bytesPerPixel == 0) bytesPerPixel = 1;
  // A width of 100 at 3 bytes is 300 bytes, rounded up to 320. That holds 106 whole pixels, whose
  // 318 bytes give a stride of 320.
  const u64 rowBytes = (u64(width) * bytesPerPixel + 31) / 32 * 32;
  u32 w = u32(rowBytes / bytesPerPixel);
  if (w < width) w = width;
  *dibWidth = w;
  *stride = u32((u64(w) * bytesPerPixel + 3) / 4 * 4);  // a DIB row ends on a 4-byte boundary
}
