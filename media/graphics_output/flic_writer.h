// The FLIC writer (exported: QOROFlicCreate, QOROFlicPutNext, QOROFlicClose in qorutil.h) and
// its frame encoders.
#ifndef MEDIA_GRAPHICS_OUTPUT_FLIC_WRITER_H
#define MEDIA_GRAPHICS_OUTPUT_FLIC_WRITER_H

#include <stddef.h>

#include "qor_types.h"
#include "qorutil.h"

// The encoders write the chunk data (without the chunk header) of one frame of width x height
// packed indices into out and return its size, or -1 as soon as it would reach width x height
// bytes (out holds that many).
struct FlicEncodeInput {
  const u8* Pixels;
  const u8* Previous;  // the frame the change is from (not read by the byte run)
  u32 Width, Height;
  u8* Out;
};
s32 FlicEncodeBRUN(const FlicEncodeInput& in);
s32 FlicEncodeLC(const FlicEncodeInput& in);
s32 FlicEncodeSS2(const FlicEncodeInput& in);

// Bytes the writer has put into its file so far.
u64 FlicWriterBytes(const QOROFlic* flic);

// The frame time a rate gives: -(100000 x den / num) in 1/100000 s, taken in 64 bits and kept
// inside 32; 0 for a rate with a zero part.
s32 FlicFrameTimeOfRate(u32 num, u32 den);

#endif
