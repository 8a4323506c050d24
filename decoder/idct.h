// The fixed-point inverse DCT of the video decoder (fast AAN factorisation, 11-bit constants,
// dequantisation folded into the first pass). The compressor reconstructs through the same
// functions, so both sides produce the same samples. Each entry point has a scalar model and
// SSE2 and AVX2 forms that match it bit for bit; the best the processor has is chosen once per
// process (decoder/cpu_features.h) and the entry points below call it.
#ifndef DECODER_IDCT_H
#define DECODER_IDCT_H

#include "qor_types.h"

// Dequantises (natural order, factors of a DequantIntra/DequantInter table) and transforms;
// out[k] is the second pass's value before the final (v + 127) >> 8.
void VideoDecIdctRaw(const s16 coeffs[64], const u32 table[64], s32 out[64]);

// Writes the low 8 bits of each pixel (no clamping) to an 8x8 block.
void VideoDecIdctPut(const s16 coeffs[64], const u32 table[64], u8* dst, ptrdiff_t pitch);

// The intra table of quantiser index q, as the scaled form uses it.
const u32* VideoDecIdctScaledQuant(u32 q);

// As VideoDecIdctPut with the intra table of q, each pixel written to a 2x2 square of a 16x16
// area.
void VideoDecIdctPutScaled(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch);

// Adds the transform (inter table of q) to an 8x8 motion block of pitch 8 and writes the low
// 8 bits of each sum.
void VideoDecIdctAdd(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch, const u8 motion[64]);

// The three entry points of one instruction-set level.
struct VideoDecIdctForms {
  void (*Put)(const s16 coeffs[64], const u32 table[64], u8* dst, ptrdiff_t pitch);
  void (*PutScaled)(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch);
  void (*Add)(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch, const u8 motion[64]);
};

enum VideoDecIdctLevel : u32 {
  kIdctScalar,  // the model every other level matches
  kIdctSse2,
  kIdctAvx2,
  kIdctLevels
};

// The forms of a level, or null when the processor (or the system) cannot run them.
const VideoDecIdctForms* VideoDecIdctFormsAt(u32 level);

// The AVX2 forms (decoder/idct_avx2.cpp); reached through VideoDecIdctFormsAt.
extern const VideoDecIdctForms kVideoDecIdctAvx2;

#endif
