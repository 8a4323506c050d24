#include "compressor/fdct.h"

namespace {

// Products reach several times 2^31 on hard edges, so they are formed in 64 bits.
inline s32 Mul11(s32 x, s32 c) { return static_cast<s32>((static_cast<s64>(x) * c) >> 11); }

// One row or column in place; `shift` scales the input sums and differences (8 in the row pass).
void Transform8(s32* v, ptrdiff_t step, int shift) {
  s32 x0 = v[0], x1 = v[step], x2 = v[2 * step], x3 = v[3 * step];
  s32 x4 = v[4 * step], x5 = v[5 * step], x6 = v[6 * step], x7 = v[7 * step];
  s32 s07 = (x0 + x7) * (1 << shift), s16 = (x1 + x6) * (1 << shift);
  s32 s25 = (x2 + x5) * (1 << shift), s34 = (x3 + x4) * (1 << shift);
  s32 d07 = (x0 - x7) * (1 << shift), d16 = (x1 - x6) * (1 << shift);
  s32 d25 = (x2 - x5) * (1 << shift), d34 = (x3 - x4) * (1 << shift);

  s32 a = s07 - s34, b = s16 - s25;
  s32 z1 = Mul11(a + b, 1448);
  v[0] = s07 + s16 + s25 + s34;
  v[4 * step] = s07 + s34 - s16 - s25;
  v[2 * step] = a + z1;
  v[6 * step] = a - z1;

  s32 t10 = d34 + d25, t12 = d16 + d07;
  s32 z5 = Mul11(t10 - t12, 784);
  s32 z2 = z5 + Mul11(t10, 1108);
  s32 z4 = z5 + Mul11(t12, 2676);
  s32 z3 = Mul11(d25 + d16, 1448);
  s32 z11 = d07 + z3, z13 = d07 - z3;
  v[5 * step] = z13 + z2;
  v[3 * step] = z13 - z2;
  v[step] = z11 + z4;
  v[7 * step] = z11 - z4;
}

void Transform2D(s32 out[64]) {
  for (int r = 0; r < 8; ++r) Transform8(out + 8 * r, 1, 8);
  for (int c = 0; c < 8; ++c) Transform8(out + c, 8, 0);
}

}  // namespace

void DctForward8(const u8 samples[64], s32 out[64]) {
  for (int i = 0; i < 64; ++i) out[i] = samples[i];
  Transform2D(out);
}

void DctForwardResidue8(const s8 residue[64], s32 out[64]) {
  for (int i = 0; i < 64; ++i) out[i] = residue[i];
  Transform2D(out);
}
