// JPEG coding through stb_image and stb_image_write (compiled in kit_stb.cpp alone, with only
// their JPEG parts and no stdio).
#ifndef MEDIA_IMAGING_KIT_STB_H
#define MEDIA_IMAGING_KIT_STB_H

#include "media/imaging/kit_bytes.h"

// The picture of a JPEG file as rows top-down of `components` (1: gray, 3: red, green, blue)
// bytes a pixel, or null. Free it with KitStbFree.
u8* KitStbDecodeJpeg(const u8* data, u64 size, u32 components, u32* width, u32* height);
void KitStbFree(u8* pixels);
// A baseline JPEG file of rows top-down of red, green, blue at quality 1 to 100, appended to
// out; false on failure.
bool KitStbEncodeJpeg(const u8* rgb, u32 width, u32 height, u32 quality, OutBuffer* out);

#endif
