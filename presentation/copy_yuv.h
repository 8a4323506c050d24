// The destination formats that keep the picture in YUV form: YUY2 (DestFormat 13) and UYVY
// (14), packed 4:2:2 with two pixels in each 4-byte macropixel, and YV12 (15), planar 4:2:0.
// Samples are moved unchanged; gray output writes the neutral chroma 0x80.
#ifndef PRESENTATION_COPY_YUV_H
#define PRESENTATION_COPY_YUV_H

#include "decoder/planes.h"
#include "presentation/copy_driver.h"
#include "qor_types.h"

extern const CopyRoutineTable g_copyYuy2;
extern const CopyRoutineTable g_copyUyvy;

// The whole-rectangle copy of a packed family: makes destination x, source x and width even
// so that every macropixel holds one source pixel pair, then converts.
void CopyPackedYuvRect(const CopyJob& job);

void YUV_blit_YUY2(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                   u32 srcY, u32 width, u32 height, u32 copyFlags);
void YUV_blit_UYVY(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                   u32 srcY, u32 width, u32 height, u32 copyFlags);
void YUV_blit_YUY2_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap,
                           u32 blocksPerRow, PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                           u32 height, u32 copyFlags);
void YUV_blit_UYVY_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* changedBlockMap,
                           u32 blocksPerRow, PlaneSet* planes, u32 srcX, u32 srcY, u32 width,
                           u32 height, u32 copyFlags);

// YV12 into a buffer of destHeight lines of pitch bytes followed by the V and the U plane
// (destHeight / 2 lines of pitch / 2 bytes each). Even positions and sizes only; no scaling,
// no alpha as picture. A negative pitch copies nothing: the chroma planes could not be found.
void YUV_blit_YV12(u8* dest, u32 destX, u32 destY, s32 pitch, u32 destHeight, PlaneSet* planes,
                   u32 srcX, u32 srcY, u32 width, u32 height, u32 copyFlags);

#endif
