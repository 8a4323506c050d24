// The transform codings of one block as both the analysis and the plane writer make them:
// forward DCT, quantiser, and the decoder's own dequantising inverse DCT for the reconstruction.
#ifndef COMPRESSOR_BLOCK_CODING_H
#define COMPRESSOR_BLOCK_CODING_H

#include "qor_types.h"

// IntraDct of an 8x8 block (pitch 8) at `level`: the quantised coefficients and the decoder's
// reconstruction (pitch 8). Returns whether any AC coefficient is left.
bool IntraDctBlock(const s32 transform[64], u32 level, s16 coeffs[64], u8 recon[64]);

// InterDct of a residue's transform at `level` over the motion block (pitch 8).
bool InterDctBlock(const s32 transform[64], u32 level, const u8 motion[64], s16 coeffs[64],
                   u8 recon[64]);

// The decoder's reconstructions of quantised coefficients at `level` (pitch 8), through the
// decoder's own inverse DCT, for callers that quantise first and reconstruct only what they need.
void IntraDctReconstruct(const s16 coeffs[64], u32 level, u8 recon[64]);
void InterDctReconstruct(const s16 coeffs[64], u32 level, const u8 motion[64], u8 recon[64]);

// Sum of absolute differences of two 8x8 blocks of pitch 8.
u32 BlockError(const u8 a[64], const u8 b[64]);

// (source - motion) modulo 256 as signed bytes.
void BlockResidue(const u8 source[64], const u8 motion[64], s8 residue[64]);

// Copies an 8x8 block between a plane and a pitch-8 block.
void BlockGet(u8 out[64], const u8* plane, ptrdiff_t pitch);
void BlockPut(u8* plane, ptrdiff_t pitch, const u8 block[64]);

// The 8x8 reduction of a 16x16 area: each sample the truncated mean of the middle two of the
// four samples of its 2x2 square.
void ScaleDown16(const u8* area, ptrdiff_t pitch, u8 out[64]);
// A 16x16 area from an 8x8 block, each sample repeated in a 2x2 square.
void ScaleUp16(const u8 block[64], u8* area, ptrdiff_t pitch);

#endif
