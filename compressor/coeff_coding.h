// Writing DCT coefficients and motion residues in the plane bitstream's syntax, and reading a
// written residue back as the decoder will, so that the compressor reconstructs what the
// decoder reconstructs. The walks themselves are the decoder's (decoder/residue.h).
#ifndef COMPRESSOR_COEFF_CODING_H
#define COMPRESSOR_COEFF_CODING_H

#include "compressor/bit_ports.h"
#include "qor_types.h"

// AC coefficients 1..63 of a quantised block (natural order; magnitudes below 32768).
void CoeffWrite(const s16 coeffs[64], BitWriter* w);
// Bits CoeffWrite would write, its 4-bit plane count included.
u32 CoeffBitCount(const s16 coeffs[64]);
// The fewest bits CoeffBitCount gives a block with an AC coefficient: the 4-bit plane count, at
// the top plane a bit at least for each of the three single coefficients and each of the three
// groups the walk opens with, and the sign of the coefficient that is not zero.
enum : u32 { kLeastAcBits = 11 };

// The 64 residues (natural order). Returns 0 and writes nothing when all are 0.
u32 ResidueWrite(const s8 residue[64], BitWriter* w);

// Reads a written residue under `limit` exactly as the decoder does: fills the values the
// decoder will add (natural order) and leaves the reader where the decoder stops.
void ResidueReadBack(BitReader* r, u32 limit, s16 residue[64]);

// The points of a MotionResidue sweep: after each event of the decoder's residue read (limit
// 0, 1, ...), the bits it has read and the error of motion + residue so far against `source`.
struct ResidueStep {
  u32 Bits;
  u32 Error;
};
// The steps of the residue as ResidueWrite writes it (found while walking it as the writer
// does, nothing written). Returns the number of steps (at most `maxSteps`, one per event); steps
// that have read more than `maxBits` are not recorded. An all-zero residue has none.
u32 ResidueSweep(const s8 residue[64], const u8 motion[64], const u8 source[64], ResidueStep* steps,
                 u32 maxSteps, u32 maxBits = 0xFFFFFFFFu);
// The fewest bits any step has read: the 3-bit plane count, then the significance of the group
// the value lies in, the value's own flag and its sign.
enum : u32 { kLeastResidueStepBits = 6 };

#endif
