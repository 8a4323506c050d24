/*
 * Builds the lookup data the block renderers use: masks that choose each of a row's four pixels
 * between two colours without branching, and 16-bit palettes packed from 3-byte colours.
 */
#include "plimmer/plim_render.h"

namespace {

// Bit x of the slice fills byte x, so slice 5 gives 0x00FF00FF and selects pixels 0 and 2.
constexpr u32 Mask8(u32 slice) {
  return ((slice & 1) ? 0xFFu : 0) | ((slice & 2) ? 0xFF00u : 0) | ((slice & 4) ? 0xFF0000u : 0) |
         ((slice & 8) ? 0xFF000000u : 0);
}

constexpr u64 Mask16(u32 slice) {
  return ((slice & 1) ? 0xFFFFull : 0) | ((slice & 2) ? 0xFFFF0000ull : 0) |
         ((slice & 4) ? 0xFFFF00000000ull : 0) | ((slice & 8) ? 0xFFFF000000000000ull : 0);
}

}  // namespace

const u32 kPlimMonoMask8[16] = {Mask8(0),  Mask8(1),  Mask8(2),  Mask8(3), Mask8(4),  Mask8(5),
                                Mask8(6),  Mask8(7),  Mask8(8),  Mask8(9), Mask8(10), Mask8(11),
                                Mask8(12), Mask8(13), Mask8(14), Mask8(15)};
const u64 kPlimMonoMask16[16] = {Mask16(0),  Mask16(1),  Mask16(2),  Mask16(3), Mask16(4),  Mask16(5),
                                 Mask16(6),  Mask16(7),  Mask16(8),  Mask16(9), Mask16(10), Mask16(11),
                                 Mask16(12), Mask16(13), Mask16(14), Mask16(15)};

void PlimDecPalette555(u16* table, const u8* palette) {
  for (u32 i = 0; i < kPlimPaletteColours; i++) {
    const u8* c = palette + 3 * i;
    table[i] = u16(((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3));
  }
}

void PlimDecPalette565(u16* table, const u8* palette) {
  for (u32 i = 0; i < kPlimPaletteColours; i++) {
    const u8* c = palette + 3 * i;
    // Green keeps six bits: 255, 128, 64 packs as 0xF800 | 0x0400 | 8 = 0xFC08.
    table[i] = u16(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
  }
}
