// The fixed-point inverse DCT of the video decoder (fast AAN factorisation, 11-bit constants,
// dequantisation folded into the first pass). The compressor reconstructs through the same
// functions, so both sides produce the same samples. The put and add forms are SSE2; each has
// a scalar twin, the model it matches bit for bit (declared for the tests), and
// VideoDecIdctRaw is scalar.
#ifndef DECODER_IDCT_H
#define DECODER_IDCT_H

#include "qor_types.h"

// Dequantises (natural order, factors of a DequantIntra/DequantInter table) and transforms;
// out[k] is the second pass's value before the final (v + 127) >> 8.
void VideoDecIdctRaw(const s16 coeffs[64], const u32 table[64], s32 out[64]);

// Writes the low 8 bits of each pixel (no clamping) to an 8x8 block.
void VideoDecIdctPut(const s16 coeffs[64], const u32 table[64], u8* dst, ptrdiff_t pitch);

void VideoDecIdctPutScalar(const s16 coeffs[64], const u32 table[64], u8* dst, ptrdiff_t pitch);

// The intra table of quantiser index q, as the scaled form uses it.
const u32* VideoDecIdctScaledQuant(u32 q);

// As VideoDecIdctPut with the intra table of q, each pixel written to a 2x2 square of a 16x16
// area.
void VideoDecIdctPutScaled(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch);
void VideoDecIdctPutScaledScalar(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch);

// Adds the transform (inter table of q) to an 8x8 motion block of pitch 8 and writes the low
// 8 bits of each sum.
void VideoDecIdctAdd(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch, const u8 motion[64]);
void VideoDecIdctAddScalar(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch, const u8 motion[64]);

#endif
