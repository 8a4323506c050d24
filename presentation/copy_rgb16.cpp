/*
 * Defines three 16-bit routine tables and, for each, a whole-rectangle and a changed-block entry
 * that wrap their arguments in a CopyJob for the shared driver. The plain table serves several bit
 * layouts and takes the one in force at copy time, while the two alpha tables carry their layout
 * with them.
 */
#include "presentation/copy_rgb16.h"

#include "presentation/copy_kernels.h"
#include "presentation/dest_format.h"

using namespace copyk;

namespace {

// Row 0 belongs to the plain table, row 1 to 4:4:4:4 and row 2 to 5:5:5:1, so the state of one
// family does not reach another.
TallStrategyState g_tall[3][kTallWords];
AlignStrategyState g_align[3][kAlignWords];

}  // namespace

// The closing 0 fixes no layout. TableFor in copy_movie.cpp also falls back to this table for the
// 4:4:4:4 and 5:5:5:1 formats when the movie has no usable alpha plane.
constexpr CopyRoutineTable g_copy16 =
    MakeTable<Family<kKind16, kAlphaNone>>(g_tall[0], g_align[0], nullptr, 0);
// The alpha families always write their own layout.
constexpr CopyRoutineTable g_copy4444 =
    MakeTable<Family<kKind16, kAlpha4444>>(g_tall[1], g_align[1], &g_copy16, kDest4444);
constexpr CopyRoutineTable g_copy5551 =
    MakeTable<Family<kKind16, kAlpha5551>>(g_tall[2], g_align[2], &g_copy16, kDest5551);

void YUV_blit_16bpp(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                    u32 srcY, u32 width, u32 height, u32 copyFlags) {
  // The fields go by position; the closing null is Scratch.
  ConvBlitRect({&g_copy16, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                nullptr});
}

void YUV_blit_4444(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                   u32 srcY, u32 width, u32 height, u32 copyFlags) {
  ConvBlitRect({&g_copy4444, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                nullptr});
}

void YUV_blit_5551(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                   u32 srcY, u32 width, u32 height, u32 copyFlags) {
  ConvBlitRect({&g_copy5551, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                nullptr});
}

void YUV_blit_16bpp_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* map, u32 blocksPerRow,
                            PlaneSet* planes, u32 srcX, u32 srcY, u32 width, u32 height,
                            u32 copyFlags) {
  // The map and its row length stay outside the job, which is built just as for the whole
  // rectangle.
  ConvBlitChanged({&g_copy16, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                   nullptr},
                  map, blocksPerRow);
}

void YUV_blit_4444_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* map, u32 blocksPerRow,
                           PlaneSet* planes, u32 srcX, u32 srcY, u32 width, u32 height,
                           u32 copyFlags) {
  ConvBlitChanged({&g_copy4444, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                   nullptr},
                  map, blocksPerRow);
}

void YUV_blit_5551_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* map, u32 blocksPerRow,
                           PlaneSet* planes, u32 srcX, u32 srcY, u32 width, u32 height,
                           u32 copyFlags) {
  ConvBlitChanged({&g_copy5551, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                   nullptr},
                  map, blocksPerRow);
}
