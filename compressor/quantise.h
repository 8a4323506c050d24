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

// True when any of the 63 AC coefficients is non-zero.
bool QuantHasAc(const s16 coeffs[64]);

#endif
