// Quantisers of the compressor: multipliers that divide the forward DCT output by the decoder's
// own dequantiser factors, rounding to nearest with halves toward minus infinity.
#ifndef COMPRESSOR_QUANTISE_H
#define COMPRESSOR_QUANTISE_H

#include "qor_types.h"

// The InterDC start field carries magnitudes up to 1023 only.
const s32 kInterDcMin = -1023;

// Multipliers M[level][i], about 2^35 / D[level][i] (natural order).
const u32* QuantIntraTable(u32 level);
const u32* QuantInterTable(u32 level);

void QuantIntra(u32 level, const s32 transform[64], s16 out[64]);
// As QuantIntra with the inter multipliers; the DC is kept at or above kInterDcMin.
void QuantInter(u32 level, const s32 transform[64], s16 out[64]);

// One quantisation with multipliers m: each (t x m + 2^29 - 1) >> 30 in 64 bits, kept as 16
// bits. The scalar model and the AVX2 form (called only where QuantHaveAvx2 says so) give the
// same values; QuantIntra and QuantInter use the best the processor has.
void QuantiseScalar(const u32* m, const s32 transform[64], s16 out[64]);
void QuantiseAvx2(const u32* m, const s32 transform[64], s16 out[64]);
bool QuantHaveAvx2();

// True when any of the 63 AC coefficients is non-zero.
bool QuantHasAc(const s16 coeffs[64]);

#endif
