#include "decoder/idct.h"

#include "decoder/codec_tables.h"

// All sums wrap as 32-bit two's complement, as the fixed-point transform is defined; they are
// kept in u32 so that damaged streams with huge coefficients stay defined behaviour.
namespace {

inline u32 Mul(u32 x, s32 c) { return u32(s32(x * u32(c)) >> 11); }

inline u32 Dequant(s16 x, u32 q) { return u32(s32(u32(s64(x) * s64(q))) >> 11); }

// One 8-point pass over values v[0], v[step], ... v[7 step], in place.
inline void Pass(u32* v, u32 step) {
  const u32 d0 = v[0], d1 = v[step], d2 = v[2 * step], d3 = v[3 * step];
  const u32 d4 = v[4 * step], d5 = v[5 * step], d6 = v[6 * step], d7 = v[7 * step];
  const u32 e10 = d0 + d4, e11 = d0 - d4, e13 = d2 + d6;
  const u32 e12 = Mul(d2 - d6, 2896) - e13;
  const u32 t0 = e10 + e13, t3 = e10 - e13, t1 = e11 + e12, t2 = e11 - e12;
  const u32 z13 = d5 + d3, z10 = d5 - d3, z11 = d1 + d7, z12 = d1 - d7;
  const u32 t7 = z11 + z13;
  const u32 z5 = Mul(z10 + z12, 3784);
  const u32 t6 = Mul(z10, -5352) - t7 + z5;
  const u32 t5 = Mul(z11 - z13, 2896) - t6;
  const u32 t4 = Mul(z12, 2217) - z5 + t5;
  v[0] = t0 + t7;
  v[step] = t1 + t6;
  v[2 * step] = t2 + t5;
  v[3 * step] = t3 - t4;
  v[4 * step] = t3 + t4;
  v[5 * step] = t2 - t5;
  v[6 * step] = t1 - t6;
  v[7 * step] = t0 - t7;
}

void Transform(const s16* coeffs, const u32* table, u32 w[64]) {
  for (u32 c = 0; c < 8; ++c) {
    const s16* x = coeffs + c;
    const u32* q = table + c;
    u32* col = w + c;
    if ((x[8] | x[16] | x[24] | x[32] | x[40] | x[48] | x[56]) == 0) {
      const u32 dc = Dequant(x[0], q[0]);
      for (u32 r = 0; r < 8; ++r) col[r * 8] = dc;
      continue;
    }
    for (u32 r = 0; r < 8; ++r) col[r * 8] = Dequant(x[r * 8], q[r * 8]);
    Pass(col, 8);
  }
  for (u32 r = 0; r < 8; ++r) Pass(w + r * 8, 1);
}

inline u8 Pixel(u32 v) { return u8(s32(v + 127) >> 8); }

}  // namespace

void VideoDecIdctRaw(const s16 coeffs[64], const u32 table[64], s32 out[64]) {
  u32 w[64];
  Transform(coeffs, table, w);
  for (u32 i = 0; i < 64; ++i) out[i] = s32(w[i]);
}

void VideoDecIdctPut(const s16 coeffs[64], const u32 table[64], u8* dst, ptrdiff_t pitch) {
  u32 w[64];
  Transform(coeffs, table, w);
  for (u32 y = 0; y < 8; ++y, dst += pitch)
    for (u32 x = 0; x < 8; ++x) dst[x] = Pixel(w[y * 8 + x]);
}

const u32* VideoDecIdctScaledQuant(u32 q) { return DequantIntra(q); }

void VideoDecIdctPutScaled(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch) {
  u32 w[64];
  Transform(coeffs, VideoDecIdctScaledQuant(q), w);
  for (u32 y = 0; y < 8; ++y, dst += 2 * pitch) {
    u8* row1 = dst + pitch;
    for (u32 x = 0; x < 8; ++x) {
      const u8 p = Pixel(w[y * 8 + x]);
      dst[2 * x] = dst[2 * x + 1] = row1[2 * x] = row1[2 * x + 1] = p;
    }
  }
}

void VideoDecIdctAdd(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch, const u8 motion[64]) {
  u32 w[64];
  Transform(coeffs, DequantInter(q), w);
  for (u32 y = 0; y < 8; ++y, dst += pitch)
    for (u32 x = 0; x < 8; ++x) dst[x] = u8(Pixel(w[y * 8 + x]) + motion[y * 8 + x]);
}
