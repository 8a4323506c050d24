// The pictures of the test clips and of the logo, as one value per 8x8 block of each plane
// (plane 0 luma, 1 Cr, 2 Cb; chroma blocks cover 16 x 16 pixels of the picture).
#ifndef TESTS_PLAYER_CLIP_PICTURE_H
#define TESTS_PLAYER_CLIP_PICTURE_H

#include <math.h>

#include "qor_types.h"

enum ClipPicture { kClipBars, kClipLogo };

// The logo: a blue field with a yellow V and a white play arrow, in a 224 x 252 picture.
inline int LogoShape(double x, double y) {
  const double u = x * 32.0 / 224.0, v = y * 32.0 / 252.0;
  if (u >= 21 && u <= 28 && v >= 20 && v <= 28 && fabs(v - 24) <= (28 - u) * 4.0 / 7.0) return 2;
  if (v >= 6 && v <= 25) {
    const double half = (1.0 - (v - 6) / 19.0) * 9.0;
    if (fabs(u - (15.5 - half)) <= 2.2 || fabs(u - (15.5 + half)) <= 2.2) return 1;
  }
  return 0;
}

inline u8 ClipBlockValue(ClipPicture pic, u32 plane, u32 frame, u32 bx, u32 by) {
  if (pic == kClipLogo) {
    const double scale = plane == 0 ? 8.0 : 16.0;
    const double x = (bx + 0.5) * scale, y = (by + 0.5) * scale;
    const int shape = LogoShape(x, y);
    static const u8 kValues[3][3] = {{49, 108, 196}, {202, 166, 14}, {235, 128, 128}};
    if (shape == 0 && plane == 0) return u8(30 + (by * 30) / 32);  // a darker field downwards
    return kValues[shape][plane];
  }
  // Bars: luma steps across that move one block per frame, chroma that changes by row.
  if (plane == 0) return u8(40 + ((bx + frame) % 8) * 25);
  if (plane == 1) return u8(128 + (s32(by % 4) - 2) * 24);
  return u8(128 + (s32((bx + by) % 3) - 1) * 30);
}

#endif
