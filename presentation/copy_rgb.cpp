/*
 * Builds the six routine tables for 24- and 32-bit destinations and gives each a whole-rectangle
 * entry and a changed-block entry. The entries do no pixel work: they pack their arguments and a
 * table into a CopyJob and hand it to ConvBlitRect or ConvBlitChanged. The tables are constant,
 * but they point into the writable arrays g_tall and g_align, which outlive a single copy.
 */
#include "presentation/copy_rgb.h"

#include "presentation/copy_kernels.h"

using namespace copyk;

namespace {

// One row per table, in the order of the definitions below. Two tables on the same row would mix
// the state of two pixel layouts, so a new table needs a new row here and in g_align.
TallStrategyState g_tall[6][kTallWords];
AlignStrategyState g_align[6][kAlignWords];

}  // namespace

// The extern declarations in the header give these constexpr objects external linkage; without
// them they would be local to this file.
constexpr CopyRoutineTable g_copy24 =
    MakeTable<Family<kKind24, kAlphaNone>>(g_tall[0], g_align[0], nullptr, 0);
constexpr CopyRoutineTable g_copy24r =
    MakeTable<Family<kKind24R, kAlphaNone>>(g_tall[1], g_align[1], nullptr, 0);
constexpr CopyRoutineTable g_copy32 =
    MakeTable<Family<kKind32, kAlphaNone>>(g_tall[2], g_align[2], nullptr, 0);
constexpr CopyRoutineTable g_copy32r =
    MakeTable<Family<kKind32R, kAlphaNone>>(g_tall[3], g_align[3], nullptr, 0);
// The third argument links an alpha table to the plain table of the same byte order.
constexpr CopyRoutineTable g_copy32a =
    MakeTable<Family<kKind32, kAlphaByte>>(g_tall[4], g_align[4], &g_copy32, 0);
constexpr CopyRoutineTable g_copy32ra =
    MakeTable<Family<kKind32R, kAlphaByte>>(g_tall[5], g_align[5], &g_copy32r, 0);

// The braces fill CopyJob by position, so this order must follow its fields. The last one is
// Scratch, null here because there is no Movie to lend its CopyScratch.
#define COPY_RECT_ENTRY(name, table)                                                        \
  void name(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX, u32 srcY, \
            u32 width, u32 height, u32 copyFlags) {                                         \
    ConvBlitRect({&table, dest, destX, destY, pitch, planes, srcX, srcY, width, height,     \
                  copyFlags, nullptr});                                                     \
  }

#define COPY_CHANGED_ENTRY(name, table)                                                      \
  void name(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap, u32 blocksPerRow, \
            PlaneSet* planes, u32 srcX, u32 srcY, u32 width, u32 height, u32 copyFlags) {     \
    ConvBlitChanged({&table, dest, destX, destY, pitch, planes, srcX, srcY, width, height,   \
                     copyFlags, nullptr},                                                    \
                    changedBlockMap, blocksPerRow);                                          \
  }

// YUV_blit_32bpp and YUV_blit_32abpp are written out below instead, since they need C linkage and
// QORAPI.
COPY_RECT_ENTRY(YUV_blit_24bpp, g_copy24)
COPY_RECT_ENTRY(YUV_blit_24rbpp, g_copy24r)
COPY_RECT_ENTRY(YUV_blit_32rbpp, g_copy32r)
COPY_RECT_ENTRY(YUV_blit_32rabpp, g_copy32ra)
COPY_CHANGED_ENTRY(YUV_blit_24bpp_changed, g_copy24)
COPY_CHANGED_ENTRY(YUV_blit_24rbpp_changed, g_copy24r)
COPY_CHANGED_ENTRY(YUV_blit_32bpp_changed, g_copy32)
COPY_CHANGED_ENTRY(YUV_blit_32rbpp_changed, g_copy32r)
COPY_CHANGED_ENTRY(YUV_blit_32abpp_changed, g_copy32a)
COPY_CHANGED_ENTRY(YUV_blit_32rabpp_changed, g_copy32ra)

extern "C" void QORAPI YUV_blit_32bpp(u8* dest, u32 destX, u32 destY, s32 pitch,
                                      PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                                      u32 height, u32 copyFlags) {
  ConvBlitRect({&g_copy32, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                nullptr});
}

extern "C" void QORAPI YUV_blit_32abpp(u8* dest, u32 destX, u32 destY, s32 pitch,
                                       PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                                       u32 height, u32 copyFlags) {
  ConvBlitRect({&g_copy32a, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                nullptr});
}
