// The 24- and 32-bit destination families of the copy to buffer (DestFormat 1 to 6): their
// routine tables and copy entries. Coordinates are decoded-plane pixels; call YUV_init with
// the same DestFormat first.
#ifndef PRESENTATION_COPY_RGB_H
#define PRESENTATION_COPY_RGB_H

#include "decoder/planes.h"
#include "presentation/copy_driver.h"
#include "qor_types.h"

// These go by address into CopyJob::Table. Their definitions are constexpr, so they are filled in
// before any dynamic initializer runs.
extern const CopyRoutineTable g_copy24;    // blue, green, red
extern const CopyRoutineTable g_copy24r;   // red, green, blue
// TableFor in copy_movie.cpp also picks this table for the alpha format of the same byte order
// when the movie has no usable alpha plane; g_copy32r stands in for g_copy32ra in the same way.
extern const CopyRoutineTable g_copy32;    // blue, green, red, 0
extern const CopyRoutineTable g_copy32r;   // red, green, blue, 0
extern const CopyRoutineTable g_copy32a;   // blue, green, red, alpha
extern const CopyRoutineTable g_copy32ra;  // red, green, blue, alpha

// The whole-rectangle entries pass dest and pitch on as given. MovieCopyFrame prepares a bottom-up
// buffer before it builds its job: with 480 lines, destY 0 and pitch -2560 it moves dest up by 479
// * 2560 = 1226240 bytes and sets destY to 0.
void YUV_blit_24bpp(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                    u32 srcY, u32 width, u32 height, u32 copyFlags);
void YUV_blit_24rbpp(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                     u32 srcY, u32 width, u32 height, u32 copyFlags);
void YUV_blit_32rbpp(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                     u32 srcY, u32 width, u32 height, u32 copyFlags);
void YUV_blit_32rabpp(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                      u32 srcY, u32 width, u32 height, u32 copyFlags);

// The changed-block entries need a map that matches the planes. MovieCopyFrame converts the whole
// rectangle instead when kCopyAll is set, when DecodeCount is below ChangedThreshold or when there
// is no map.
void YUV_blit_24bpp_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap,
                            u32 blocksPerRow, PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                            u32 height, u32 copyFlags);
void YUV_blit_24rbpp_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap,
                             u32 blocksPerRow, PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                             u32 height, u32 copyFlags);
void YUV_blit_32bpp_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap,
                            u32 blocksPerRow, PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                            u32 height, u32 copyFlags);
void YUV_blit_32rbpp_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap,
                             u32 blocksPerRow, PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                             u32 height, u32 copyFlags);
void YUV_blit_32abpp_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap,
                             u32 blocksPerRow, PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                             u32 height, u32 copyFlags);
void YUV_blit_32rabpp_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap,
                              u32 blocksPerRow, PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                              u32 height, u32 copyFlags);

// Exported by qorutil (declared in include/qorutil.h as well).
extern "C" {
// C linkage leaves parameter types out of the symbol name, so a signature that differs from the
// one in include/qorutil.h would still link. Change both together.
void QORAPI YUV_blit_32bpp(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes,
                           u32 srcX, u32 srcY, u32 width, u32 height, u32 copyFlags);
void QORAPI YUV_blit_32abpp(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes,
                            u32 srcX, u32 srcY, u32 width, u32 height, u32 copyFlags);
}

#endif
