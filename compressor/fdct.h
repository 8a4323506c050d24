// Forward 8x8 DCT of the compressor: the fast integer factorisation whose scale the quantisers
// absorb. Output in natural row-major order, unnormalised (a constant block v gives DC 16384 v).
#ifndef COMPRESSOR_FDCT_H
#define COMPRESSOR_FDCT_H

#include "qor_types.h"

void DctForward8(const u8 samples[64], s32 out[64]);
void DctForwardResidue8(const s8 residue[64], s32 out[64]);

#endif
