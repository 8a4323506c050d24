// The FLIC reader (exported: QORFlicOpen and the rest, declared in qorutil.h). The graphics
// input reads a QORFlic's Pitch x BufferHeight as its frame size and FrameTime as its rate.
#ifndef MEDIA_MOVIES_FLIC_READER_H
#define MEDIA_MOVIES_FLIC_READER_H

#include <stddef.h>

#include "qor_types.h"
#include "qorutil.h"

// The same reader over bytes in memory (tests and fuzzing); the bytes must outlive the handle.
QORFlic* FlicOpenMemory(const void* data, size_t bytes);

// Decodes one chunk's data into the frame (pitch x bufferHeight bytes) or the palette; returns
// whether it was a palette chunk. Chunks of other types are ignored.
struct FlicFrameTarget {
  u8* Pixels;
  u32 Width, Height, Pitch, BufferHeight;
  u8* Palette;  // 768 bytes
};
bool FlicDecodeChunk(const FlicFrameTarget& target, u32 type, const u8* data, size_t bytes);

#endif
