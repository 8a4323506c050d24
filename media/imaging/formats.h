// The kit's formats as records of their memory-level operations: the exported calls read the
// file and hand its bytes to these; tests, fuzz targets and benchmarks call them directly.
#ifndef MEDIA_IMAGING_FORMATS_H
#define MEDIA_IMAGING_FORMATS_H

#include "media/imaging/kit_bytes.h"

struct KitFormat {
  const char* name;  // "BMP", "PCX", ...
  // Headers of a whole file into info (zeroed first).
  s32 (*info)(ByteView file, KitInfo* info);
  // The file's picture into image, and its alpha into alpha when that is not null.
  s32 (*load)(ByteView file, KitImage* image, KitImage* alpha);
  // A whole file for image appended to out; option as the savers of imaging.h take it.
  s32 (*save)(const KitImage* image, s32 option, OutBuffer* out);
};

extern const KitFormat kKitBmp;
extern const KitFormat kKitPcx;
extern const KitFormat kKitTga;
extern const KitFormat kKitGif;
extern const KitFormat kKitTiff;
extern const KitFormat kKitPng;
extern const KitFormat kKitJpeg;

// The picture of an image (8 or 24 bits) as top-down rows of blue, green, red (an 8-bit image
// through its palette): row y of the picture, 0 at the top.
void KitImageBgrRow(const KitImage* image, u32 y, u8* bgr);
// Row y (0 = top) of an image's stored pixels.
inline const u8* KitImageRow(const KitImage* image, u32 y) {
  return image->Pixels + static_cast<size_t>(image->Height - 1 - y) * image->Pitch;
}

#endif
