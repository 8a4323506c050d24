// Decoded frames: Y, first chroma, second chroma and alpha planes of 8-bit samples.
#ifndef DECODER_PLANES_H
#define DECODER_PLANES_H

#include "qor_types.h"

enum PlaneIndex { kPlaneY = 0, kPlaneChroma1 = 1, kPlaneChroma2 = 2, kPlaneAlpha = 3, kPlaneCount = 4 };

struct Plane {
  u32 Present;
  u8* Data;
  ptrdiff_t Pitch;
};

// Y and alpha are LumaWidth x LumaHeight, the chroma planes ChromaWidth x ChromaHeight.
// In versions f and g the two chroma planes hold the packet's chroma in the other order.
struct PlaneSet {
  Plane Planes[kPlaneCount];
};

struct PlaneBuffers {
  u32 SetCount;     // 1 when every frame is a key frame, else 2
  u32 LumaWidth;    // file width rounded up to a multiple of 8
  u32 LumaHeight;
  u32 ChromaWidth;  // (file width + 1) / 2 rounded up to a multiple of 8
  u32 ChromaHeight;
  u32 CurrentSet;   // 0 or 1
  PlaneSet Sets[2];
};

#endif
