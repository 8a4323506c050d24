// The RLA (and RPF) still-image reader: a big-endian header, a table of scanline offsets and
// run-length coded byte channels. The image is handed out as 32-bit pixels: the colour picture
// (red, green, blue, matte in bytes 0 to 3) and, to its right in the same rows, one picture
// width per auxiliary plane (depth, texture coordinates, normals) as 8-bit values.
#ifndef MEDIA_MOVIES_RLA_READER_H
#define MEDIA_MOVIES_RLA_READER_H

#include <stddef.h>

#include "qor_types.h"

// Auxiliary channels named by the program text, bit k for the letter at k.
enum RlaAuxFlags : u32 {
  kRlaAuxDepth = 1u << 0,     // Z
  kRlaAuxTexture = 1u << 3,   // U
  kRlaAuxNormal = 1u << 4,    // N
};
extern const char kRlaAuxLetters[];        // "ZEOUNRCBIGTVWM"
extern const u8 kRlaAuxByteChannels[14];   // byte channels each auxiliary channel stores

struct RlaReader {
  u32 ImageWidth;  // in 4-byte pixels: the picture width times 1 + the auxiliary planes
  u32 Height;
  u32 HasMatte;
  struct MediaFile* File;
  u64 FileSize;
  u64 DataStart;  // 740 + 4 x height
  u64 DataSize;
  u32 PictureWidth;  // 0 once closed
  u32 AuxFlags;
  u32* Offsets;  // per output row (top first), relative to the data start
};

// The name as given (the caller adds ".rla"); null when it does not open or is not an RLA this
// reader takes (3 colour channels of 8 bits, matte of 8 bits, sides up to 4096).
RlaReader* RlaOpen(const char* name);
// The same over bytes in memory that outlive the reader (tests and fuzzing).
RlaReader* RlaOpenMemory(const void* data, size_t bytes);
// Decodes the image into Height rows, pitch bytes apart, each at least ImageWidth x 4 bytes.
void RlaReadImage(RlaReader* reader, u8* pixels, ptrdiff_t pitch);
void RlaClose(RlaReader* reader);

// Parses the auxiliary letters after the first '(' of the program text (up to `bytes`).
u32 RlaParseAuxFlags(const char* text, size_t bytes);
// Extra planes the auxiliary flags give: 3 with normals or both depth and texture, 2 with
// texture, 1 with depth, else 0.
u32 RlaAuxPlanes(u32 auxFlags);
// A float mapped over the range from a to b onto 0-255 (NaN gives 0).
u8 RlaFloatToByte(float v, float a, float b);

#endif
