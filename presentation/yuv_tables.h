// Lookup tables of the YUV to RGB conversion and the 16-bit destination layouts.
//
// Every table is built once, on first use, and never changes afterwards, so any number of
// threads may read them. The 16-bit layouts each have their own channel and gray tables.
#ifndef PRESENTATION_YUV_TABLES_H
#define PRESENTATION_YUV_TABLES_H

#include "qor_types.h"

// Index range of the clamp tables: a luma term plus one or two chroma terms.
const int kClampMin = -276;
const int kClampMax = 534;
const int kClampEntries = kClampMax - kClampMin + 1;

struct YuvTables {
  s32 RFromCr[256];  // (c - 128) * 52291 / 32768
  s32 GFromCb[256];  // (128 - c) * 12827 / 32768
  s32 GFromCr[256];  // (128 - c) * 26656 / 32768
  s32 BFromCb[256];  // (c - 128) * 66120 / 32768
  // The same four terms as the SIMD routines load them: the value in both 16-bit halves.
  u32 RFromCrMmx[256];
  u32 GFromCbMmx[256];
  u32 GFromCrMmx[256];
  u32 BFromCbMmx[256];
  s32 LumaIndex32[256];  // (38146 * y - 593953) / 32768: the 24/32-bit luma term
  u32 SaturateStore[kClampEntries];
  const u32* Saturate;  // Saturate[v] = v clamped to 0..255, for kClampMin <= v <= kClampMax
  u32 Gray32[256];      // gray level v in bytes 0..2
  s32 LumaIndex16[256];  // the 16-bit luma term: the level v of Gray32
  u32 Alpha4444[256];    // (a >> 4) << 12
};

enum Channel16Index { kChannelBlue = 0, kChannelGreen = 1, kChannelRed = 2 };

// One 16-bit destination layout with its tables.
struct Layout16 {
  u32 DestFormat;  // the lowest code that names the layout (7, 8, 10, 11 or 12)
  u32 BlueDrop, GreenDrop, RedDrop;  // bits dropped from each 8-bit channel
  u32 BluePos, GreenPos, RedPos;     // left shift of each field
  u16 GrayReplicate16;  // copies one gray level into every field
  u16 GrayScale16;      // luma scale giving the level in the narrowest field's width
  u16 GrayClamp16;      // saturation bias clamping a level to that field's maximum
  u32 Channel16Store[3][kClampEntries];
  u32 Channel16PairStore[3][kClampEntries];
  const u32* Channel16[3];      // indexed kClampMin..kClampMax; the field of one pixel
  const u32* Channel16Pair[3];  // the field in both 16-bit halves
  u32 Gray16[256];
  u32 Gray16Pair[256];
};

// The tables (built on the first call; safe from any thread).
const YuvTables* YuvTablesGet();

// The layout of a 16-bit DestFormat 7..12, null for any other code.
const Layout16* Layout16ForFormat(u32 destFormat);

// Remembers the layout of a 16-bit DestFormat as the one 16-bit copies use when their flags
// name no 16-bit format; other codes leave it alone.
void Layout16Select(u32 destFormat);
// The layout for copy flags: the one their DestFormat names, else the last selected one
// (5:5:5 before any selection).
const Layout16* Layout16ForFlags(u32 copyFlags);

#endif
