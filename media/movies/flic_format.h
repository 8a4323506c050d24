// The FLIC animation layout shared by the reader and the writer: header fields, magic numbers
// and chunk types (little-endian throughout).
#ifndef MEDIA_MOVIES_FLIC_FORMAT_H
#define MEDIA_MOVIES_FLIC_FORMAT_H

#include <string.h>

#include "qor_types.h"

enum : u32 {
  kFlicHeaderBytes = 128,
  kFlicFrameHeaderBytes = 16,
  kFlicChunkHeaderBytes = 6,
  kFlicPaletteBytes = 768,
  // Largest width and height either side accepts.
  kFlicMaxSide = 8192,
};

enum : u16 {
  kFlicMagicFli = 0xAF11,
  kFlicMagicFlc = 0xAF12,
  kFlicFrameMagic = 0xF1FA,
};

// Header field offsets.
enum : u32 {
  kFlicOffFileSize = 0,
  kFlicOffMagic = 4,
  kFlicOffFrames = 6,
  kFlicOffWidth = 8,
  kFlicOffHeight = 10,
  kFlicOffDepth = 12,
  kFlicOffFlags = 14,
  kFlicOffSpeed = 16,
  kFlicOffPreciseTime = 26,
  kFlicOffAspectX = 38,
  kFlicOffAspectY = 40,
  kFlicOffFirstFrame = 80,
  kFlicOffSecondFrame = 84,
};

enum FlicChunkType : u16 {
  kFlicChunkPalette256 = 4,
  kFlicChunkWordDelta = 7,
  kFlicChunkPalette64 = 11,
  kFlicChunkByteDelta = 12,
  kFlicChunkBlack = 13,
  kFlicChunkByteRun = 15,
  kFlicChunkCopy = 16,
};

inline u32 FlicGet16(const u8* p) { return u32(p[0]) | u32(p[1]) << 8; }
inline u32 FlicGet32(const u8* p) { return FlicGet16(p) | FlicGet16(p + 2) << 16; }
inline void FlicPut16(u8* p, u32 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
}
inline void FlicPut32(u8* p, u32 v) {
  FlicPut16(p, v);
  FlicPut16(p + 2, v >> 16);
}

#endif
