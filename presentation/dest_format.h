// DestFormat: the destination pixel formats of the copy, bits 0-3 of CopyFlags. Layouts are
// named from blue upwards (the lowest bits of the little-endian pixel first); 0 and codes
// above 15 copy nothing.
#ifndef PRESENTATION_DEST_FORMAT_H
#define PRESENTATION_DEST_FORMAT_H

#include "decoder/copy_flags.h"
#include "qor_types.h"

enum DestFormat : u32 {
  kDestNone = 0,
  kDest24 = 1,               // bytes blue, green, red
  kDest24Reversed = 2,       // bytes red, green, blue
  kDest32 = 3,               // blue, green, red, 0
  kDest32Reversed = 4,       // red, green, blue, 0
  kDest32Alpha = 5,          // blue, green, red, alpha
  kDest32ReversedAlpha = 6,  // red, green, blue, alpha
  kDest4444 = 7,             // 16-bit 4:4:4:4, alpha in the top bits
  kDest5551 = 8,             // 16-bit 5:5:5:1, alpha in bit 15
  kDest555 = 9,              // 16-bit 5:5:5, bit 15 clear
  kDest565 = 10,
  kDest655 = 11,
  kDest664 = 12,
  kDestYuy2 = 13,
  kDestUyvy = 14,
  kDestYv12 = 15,            // planar: luma, then V and U at half size
};

inline u32 DestFormatOf(u32 copyFlags) { return copyFlags & kCopyFormatMask; }
inline bool DestFormatIs16Bit(u32 format) { return format >= kDest4444 && format <= kDest664; }

// Callers of YUV_init and of the exported copies name formats by these codes.
static_assert(kDest24 == 1 && kDest32 == 3 && kDest32Alpha == 5 && kDest4444 == 7 && kDest555 == 9 &&
                  kDest664 == 12 && kDestYuy2 == 13 && kDestYv12 == 15,
              "DestFormat codes");

#endif
