/*
 * Quantises a block's transform coefficients and rebuilds its pixels from them, beside sample
 * helpers for error, residue, copying and 2:1 scaling. The quantiser fills coeffs before the
 * reconstruction reads them at the same level. No state is kept between calls; results go to the
 * caller's arrays.
 */
#include "compressor/block_coding.h"

#include <string.h>

#include "compressor/quantise.h"
#include "compressor/sad.h"
#include "decoder/codec_tables.h"
#include "decoder/idct.h"

void IntraDctReconstruct(const s16 coeffs[64], u32 level, u8 recon[64]) {
  VideoDecIdctPut(coeffs, DequantIntra(level), recon, 8);
}

void InterDctReconstruct(const s16 coeffs[64], u32 level, const u8 motion[64], u8 recon[64]) {
  VideoDecIdctAdd(coeffs, level, recon, 8, motion);
}

bool IntraDctBlock(const s32 transform[64], u32 level, s16 coeffs[64], u8 recon[64]) {
  QuantIntra(level, transform, coeffs);
  IntraDctReconstruct(coeffs, level, recon);
  return QuantHasAc(coeffs);
}

bool InterDctBlock(const s32 transform[64], u32 level, const u8 motion[64], s16 coeffs[64],
                   u8 recon[64]) {
  QuantInter(level, transform, coeffs);
  InterDctReconstruct(coeffs, level, motion, recon);
  return QuantHasAc(coeffs);
}

u32 BlockError(const u8 a[64], const u8 b[64]) { return Sad8x8(a, 8, b, 8); }

void BlockResidue(const u8 source[64], const u8 motion[64], s8 residue[64]) {
  // The difference may wrap: 250 - 10 = 240 is stored as -16, and adding 10 modulo 256 gives 250
  // again.
  for (int i = 0; i < 64; ++i) residue[i] = s8(u8(source[i] - motion[i]));
}

void BlockGet(u8 out[64], const u8* plane, ptrdiff_t pitch) {
  for (int y = 0; y < 8; ++y) memcpy(out + 8 * y, plane + y * pitch, 8);
}

void BlockPut(u8* plane, ptrdiff_t pitch, const u8 block[64]) {
  for (int y = 0; y < 8; ++y) memcpy(plane + y * pitch, block + 8 * y, 8);
}

void ScaleDown16(const u8* area, ptrdiff_t pitch, u8 out[64]) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const u8* p = area + 2 * y * pitch + 2 * x;
      u32 a = p[0], b = p[1], c = p[pitch], d = p[pitch + 1];
      // Sorting network for four: the middle two end up in b and c.
      u32 t;
      if (a > b) { t = a; a = b; b = t; }
      if (c > d) { t = c; c = d; d = t; }
      // Each pair is ordered by now, so these two swaps move the least of the four to a and the
      // greatest to d: 9, 1, 4, 7 leaves b = 7, c = 4 and stores 11 >> 1 = 5.
      if (a > c) { t = a; a = c; c = t; }
      if (b > d) { t = b; b = d; d = t; }
      out[8 * y + x] = u8((b + c) >> 1);
    }
}

void ScaleUp16(const u8 block[64], u8* area, ptrdiff_t pitch) {
  for (int y = 0; y < 16; ++y) {
    u8* row = area + y * pitch;
    // Rows 14 and 15 both read block row 7.
    const u8* s = block + 8 * (y >> 1);
    for (int x = 0; x < 16; ++x) row[x] = s[x >> 1];
  }
}
