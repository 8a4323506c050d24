// Ordered dither that prepares a deep-colour frame for an 8-bit palette: inner pixels of busy
// but not flat areas are quantised to steps of 16 per channel with a 64-entry threshold
// matrix; everything else passes unchanged. Output is 24-bit (blue, green, red), rows packed
// (width x 3 bytes apart).
#ifndef MEDIA_FILTERS_ORDERED_DITHER_H
#define MEDIA_FILTERS_ORDERED_DITHER_H

#include "media/filters/pixel_fetch.h"
#include "qor_types.h"

// Thresholds 0-15, indexed by the position counter (row in the low 3 bits, column above them).
extern const u8 kDitherMatrix[64];

// The input may be of any form (24-bit, 32-bit with the top byte ignored, 16-bit 5-5-5 or
// 5-6-5, or 8-bit through its palette): the fetch of source gives the input variant. Source and
// destination must not overlap.
void OrderedDither(const FrameRows* source, u8* dst, u32 width, u32 height);

#endif
