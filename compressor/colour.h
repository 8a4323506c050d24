// Conversion of 32-bit BGRA frames into the padded Y, Cr, Cb and alpha planes the compressor
// codes.
#ifndef COMPRESSOR_COLOUR_H
#define COMPRESSOR_COLOUR_H

#include <stddef.h>

#include "qor_types.h"

// Padded plane sizes of a width x height frame.
struct PlaneSizes {
  u32 LumaWidth, LumaHeight;      // (side + 7) & ~7
  u32 ChromaWidth, ChromaHeight;  // (((side + 1) >> 1) + 7) & ~7
};
PlaneSizes PlaneSizesOf(u32 width, u32 height);

// The colour of one pixel or 2x2 square (sums of four pixels for the chroma).
u8 LumaOf(u32 r, u32 g, u32 b);
u8 CrOf(u32 rs, u32 gs, u32 bs);
u8 CbOf(u32 rs, u32 gs, u32 bs);

// Converts the frame (pixels B, G, R, A; rows `pitch` bytes apart, top to bottom) into the four
// planes (pitch = the padded width). An odd last column or row takes part in the chroma twice;
// every row is padded by repeating its last sample and the padded rows repeat the last row.
void ConvertFrame(const u8* pixels, ptrdiff_t pitch, u32 width, u32 height, u8* y, u8* cr,
                  u8* cb, u8* alpha);

// The same in parts that may run on different threads: the band of rows first .. first + rows
// - 1 (first even; rows past the height are left out) with their padding on the right, then,
// once every band is done, the padded rows below.
void ConvertFrameBand(const u8* pixels, ptrdiff_t pitch, u32 width, u32 height, u8* y, u8* cr,
                      u8* cb, u8* alpha, u32 first, u32 rows);
void ConvertFramePadBelow(u32 width, u32 height, u8* y, u8* cr, u8* cb, u8* alpha);

#endif
