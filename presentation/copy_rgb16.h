// The 16-bit destination families of the copy to buffer (DestFormat 7 to 12): the plain 16-bit
// family in the layout the copy flags name (or the one YUV_init last selected), and the
// 4:4:4:4 and 5:5:5:1 families that carry the alpha plane. Call YUV_init with the same
// DestFormat first.
#ifndef PRESENTATION_COPY_RGB16_H
#define PRESENTATION_COPY_RGB16_H

#include "decoder/planes.h"
#include "presentation/copy_driver.h"
#include "qor_types.h"

extern const CopyRoutineTable g_copy16;
extern const CopyRoutineTable g_copy4444;
extern const CopyRoutineTable g_copy5551;

void YUV_blit_16bpp(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                    u32 srcY, u32 width, u32 height, u32 copyFlags);
void YUV_blit_4444(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                   u32 srcY, u32 width, u32 height, u32 copyFlags);
void YUV_blit_5551(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                   u32 srcY, u32 width, u32 height, u32 copyFlags);
void YUV_blit_16bpp_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap,
                            u32 blocksPerRow, PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                            u32 height, u32 copyFlags);
void YUV_blit_4444_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap,
                           u32 blocksPerRow, PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                           u32 height, u32 copyFlags);
void YUV_blit_5551_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap,
                           u32 blocksPerRow, PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                           u32 height, u32 copyFlags);

#endif
