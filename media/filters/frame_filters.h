// The per-frame filters of the graphics-input chain between resampling and dither:
// deinterlacing, four per-pixel colour filters and a 3 x 3 median. Each reads a frame through
// its row fetch and writes width x height 0xAARRGGBB pixels into dst, rows packed (width x 4
// bytes apart); source and destination must not overlap.
//
// The chain of GFileGet, after a source frame is read; each step reads the source frame (until
// a step has run) or the work buffer the step before wrote, and writes the other work buffer
// (FrameRowsArgb(work, width * 4) reads it back), width x height being the scaled size:
//   1. the resampling passes of SoftenSetup (media/resampler.h), each when present;
//   2. Deinterlace, when the mode's low 3 bits are set and the height is above 1;
//   3. FilterGamma when |gamma - 1| > 0.0001; FilterThreshold when its level is non-zero;
//      FilterContrastClip when non-zero; FilterBrightness when not 100;
//   4. Median3x3 when the median argument is non-zero;
//   5. OrderedDither (media/ordered_dither.h) with DitherMode 1, or with DitherMode 0 for
//      8-bit output of frames above 8 bits from sources of 10 frames or more; it writes 24-bit
//      rows width x 3 bytes apart, which the output conversion then reads as 24-bit.
#ifndef MEDIA_FILTERS_FRAME_FILTERS_H
#define MEDIA_FILTERS_FRAME_FILTERS_H

#include "media/filters/pixel_fetch.h"
#include "qor_types.h"

// Deinterlace modes: the low 3 bits choose the field kept (2 the odd rows 1, 3, 5..., any other
// non-zero value the even rows 0, 2, 4...), bit 8 blends each kept row with its partner row of
// the other field first.
enum DeinterlaceBits : u32 {
  kDeinterlaceEven = 1,
  kDeinterlaceOdd = 2,
  kDeinterlaceFieldMask = 7,
  kDeinterlaceBlend = 8,
};

// Rebuilds the frame from one field: the kept rows stay where they are, each row between two
// kept rows is their per-channel average (rounded down, alpha included), and the rows below the
// last kept row repeat it (so the odd field moves the picture up by one row). Blending makes
// each kept row (3 x kept + partner) / 4 per channel, rounded down, first; the partner of an
// even row is the row below it (above it for the last row of an odd height), of an odd row the
// row above it. A picture of one row is copied.
void Deinterlace(const FrameRows* source, u32 mode, u32* dst, u32 width, u32 height);

// Per-pixel colour filters; alpha is kept, red, green and blue are changed alike.
// Gamma: ((c x 0.003921569)^gamma) x 255 to the nearest integer, 0 unless above 0, at most 255.
void FilterGamma(const FrameRows* source, u32* dst, u32 width, u32 height, float gamma);
// Threshold: a pixel whose three components are all at most level becomes black.
void FilterThreshold(const FrameRows* source, u32* dst, u32 width, u32 height, u32 level);
// Contrast clip b (above 128 counts as 128): 255 from 255 - b, (c - b) x 255 / (255 - 2b)
// above b, else 0.
void FilterContrastClip(const FrameRows* source, u32* dst, u32 width, u32 height, u32 clip);
// Brightness: c x percent / 100, at most 255.
void FilterBrightness(const FrameRows* source, u32* dst, u32 width, u32 height, u32 percent);

// Each byte of each inner pixel becomes the median (fifth smallest) of the nine values of its
// 3 x 3 neighbourhood; the first and last rows and columns are copied.
void Median3x3(const FrameRows* source, u32* dst, u32 width, u32 height);

#endif
