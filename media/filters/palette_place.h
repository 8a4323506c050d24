// Placing newly computed colours into a palette range so that the picture on screen changes as
// little as possible.
#ifndef MEDIA_FILTERS_PALETTE_PLACE_H
#define MEDIA_FILTERS_PALETTE_PLACE_H

#include "qor_types.h"

// Distance of two colours: 100 times their Euclidean distance in 8-bit units, rounded.
u16 PaletteColourDistance(const u8* a, const u8* b);

// Gives each of the count new colours (red, green, blue triples; count <= available) one entry
// of [first, first + available) of palette (768 bytes). The cost of giving entry s the colour i
// is usage[s] (pixels of the picture on screen showing s; null: none) times their distance.
// Two greedy placements are made, one colour by colour and one entry by entry, and the one whose
// total cost is lower is kept (the entry-by-entry one on a tie). Entries given no colour keep
// their own. False when out of memory; the palette is then unchanged.
bool PaletteMinimizeChanges(u8* palette, u32 first, u32 available, const u8* colours, u32 count,
                            const u32* usage);

#endif
