#include "decoder/residue.h"

#include <string.h>

// Both readers inline the whole walk (flatten), so the port's copy of the reader never goes to
// memory between two reads.
#if defined(__GNUC__) || defined(__clang__)
#define QOR_FLATTEN __attribute__((flatten))
#else
#define QOR_FLATTEN
#endif

QOR_FLATTEN void VideoDecReadDctCoeffs(s16 coeffs[64], BitReader* r) {
  memset(coeffs + 1, 0, 63 * sizeof(s16));
  LocalBitReaderPort port{*r};
  CoeffWalk(port, coeffs);
  *r = port.Reader;
}

QOR_FLATTEN void VideoDecReadResidue(s16 residue[64], BitReader* r, u32 m) {
  memset(residue, 0, 64 * sizeof(s16));
  LocalBitReaderPort port{*r};
  ResidueWalk(port, residue, m);
  *r = port.Reader;
}

void VideoDecAddResidue(u8* dst, const u8* motion, ptrdiff_t pitch, BitReader* r, u32 m) {
  s16 residue[64];
  VideoDecReadResidue(residue, r, m);
  for (u32 y = 0; y < 8; ++y) {
    u8* out = dst + ptrdiff_t(y) * pitch;
    for (u32 x = 0; x < 8; ++x) out[x] = u8(motion[y * 8 + x] + residue[y * 8 + x]);
  }
}
