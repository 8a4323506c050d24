#include "decoder/idct.h"

#include <emmintrin.h>

#include "decoder/codec_tables.h"
#include "decoder/cpu_features.h"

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

// The SSE2 form: four columns (or rows) to a register in 32-bit lanes, with the same wrapping
// arithmetic. A column whose only coefficient is the first gives the same values through the
// full pass, so the SSE2 form needs no shortcut per column.

// The low 32 bits of each lane's product.
inline __m128i MulLow32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                            _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The low 32 bits of each lane times c (0 < c < 65536; `pair` holds c in every 16-bit lane):
// low half times c in full, plus the high half times c in the upper 16 bits.
inline __m128i MulLow32ByConstant(__m128i v, __m128i pair) {
  const __m128i low = _mm_mullo_epi16(v, pair);
  const __m128i carry = _mm_slli_epi32(_mm_mulhi_epu16(v, pair), 16);
  return _mm_add_epi32(low, carry);
}

inline __m128i MulShift(__m128i v, __m128i pair) { return _mm_srai_epi32(MulLow32ByConstant(v, pair), 11); }

// Mul(v, -c): the negated product, shifted.
inline __m128i MulNegShift(__m128i v, __m128i pair) {
  return _mm_srai_epi32(_mm_sub_epi32(_mm_setzero_si128(), MulLow32ByConstant(v, pair)), 11);
}

inline void PassSse2(__m128i d[8]) {
  const __m128i k2896 = _mm_set1_epi16(2896), k3784 = _mm_set1_epi16(3784);
  const __m128i k5352 = _mm_set1_epi16(5352), k2217 = _mm_set1_epi16(2217);
  const __m128i e10 = _mm_add_epi32(d[0], d[4]), e11 = _mm_sub_epi32(d[0], d[4]);
  const __m128i e13 = _mm_add_epi32(d[2], d[6]);
  const __m128i e12 = _mm_sub_epi32(MulShift(_mm_sub_epi32(d[2], d[6]), k2896), e13);
  const __m128i t0 = _mm_add_epi32(e10, e13), t3 = _mm_sub_epi32(e10, e13);
  const __m128i t1 = _mm_add_epi32(e11, e12), t2 = _mm_sub_epi32(e11, e12);
  const __m128i z13 = _mm_add_epi32(d[5], d[3]), z10 = _mm_sub_epi32(d[5], d[3]);
  const __m128i z11 = _mm_add_epi32(d[1], d[7]), z12 = _mm_sub_epi32(d[1], d[7]);
  const __m128i t7 = _mm_add_epi32(z11, z13);
  const __m128i z5 = MulShift(_mm_add_epi32(z10, z12), k3784);
  const __m128i t6 = _mm_add_epi32(_mm_sub_epi32(MulNegShift(z10, k5352), t7), z5);
  const __m128i t5 = _mm_sub_epi32(MulShift(_mm_sub_epi32(z11, z13), k2896), t6);
  const __m128i t4 = _mm_add_epi32(_mm_sub_epi32(MulShift(z12, k2217), z5), t5);
  d[0] = _mm_add_epi32(t0, t7);
  d[1] = _mm_add_epi32(t1, t6);
  d[2] = _mm_add_epi32(t2, t5);
  d[3] = _mm_sub_epi32(t3, t4);
  d[4] = _mm_add_epi32(t3, t4);
  d[5] = _mm_sub_epi32(t2, t5);
  d[6] = _mm_sub_epi32(t1, t6);
  d[7] = _mm_sub_epi32(t0, t7);
}

inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
  const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(ab0, cd0);
  b = _mm_unpackhi_epi64(ab0, cd0);
  c = _mm_unpacklo_epi64(ab1, cd1);
  d = _mm_unpackhi_epi64(ab1, cd1);
}

// The transform of a block into its pixels' low 8 bits, row y in bytes 8y to 8y + 7 of out
// (as two registers of four rows each).
void TransformSse2(const s16* coeffs, const u32* table, __m128i out[4]) {
  // A block with no coefficient but the first is flat: both passes give the dequantised
  // coefficient everywhere.
  __m128i any = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs)),
                              _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0));
  for (u32 r = 1; r < 8; ++r)
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + 8 * r)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) == 0xFFFF) {
    const __m128i flat = _mm_set1_epi8(s8(Pixel(Dequant(coeffs[0], table[0]))));
    for (u32 i = 0; i < 4; ++i) out[i] = flat;
    return;
  }
  // Column pass: cols[h][r] holds row r of columns 4h to 4h + 3.
  __m128i cols[2][8];
  for (u32 r = 0; r < 8; ++r) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + 8 * r));
    const __m128i x03 = _mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16);
    const __m128i x47 = _mm_srai_epi32(_mm_unpackhi_epi16(x, x), 16);
    const __m128i q03 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 8 * r));
    const __m128i q47 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 8 * r + 4));
    cols[0][r] = _mm_srai_epi32(MulLow32(x03, q03), 11);
    cols[1][r] = _mm_srai_epi32(MulLow32(x47, q47), 11);
  }
  PassSse2(cols[0]);
  PassSse2(cols[1]);
  // Row pass: rows[g][k] holds element k of rows 4g to 4g + 3.
  __m128i rows[2][8];
  for (u32 g = 0; g < 2; ++g) {
    for (u32 h = 0; h < 2; ++h) {
      __m128i a = cols[h][4 * g], b = cols[h][4 * g + 1], c = cols[h][4 * g + 2], d = cols[h][4 * g + 3];
      Transpose4(a, b, c, d);
      rows[g][4 * h] = a;
      rows[g][4 * h + 1] = b;
      rows[g][4 * h + 2] = c;
      rows[g][4 * h + 3] = d;
    }
    PassSse2(rows[g]);
  }
  // Pixels: (v + 127) >> 8, low 8 bits as 16-bit lanes of rows 0 to 7, one register a column.
  const __m128i round = _mm_set1_epi32(127), byte = _mm_set1_epi32(0xFF);
  __m128i px[8];
  for (u32 k = 0; k < 8; ++k) {
    const __m128i lo = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(rows[0][k], round), 8), byte);
    const __m128i hi = _mm_and_si128(_mm_srai_epi32(_mm_add_epi32(rows[1][k], round), 8), byte);
    px[k] = _mm_packs_epi32(lo, hi);
  }
  // Transpose the 8x8 16-bit columns into rows, then pack two rows to a register.
  const __m128i a0 = _mm_unpacklo_epi16(px[0], px[1]), a1 = _mm_unpackhi_epi16(px[0], px[1]);
  const __m128i a2 = _mm_unpacklo_epi16(px[2], px[3]), a3 = _mm_unpackhi_epi16(px[2], px[3]);
  const __m128i a4 = _mm_unpacklo_epi16(px[4], px[5]), a5 = _mm_unpackhi_epi16(px[4], px[5]);
  const __m128i a6 = _mm_unpacklo_epi16(px[6], px[7]), a7 = _mm_unpackhi_epi16(px[6], px[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  const __m128i row0 = _mm_unpacklo_epi64(b0, b4), row1 = _mm_unpackhi_epi64(b0, b4);
  const __m128i row2 = _mm_unpacklo_epi64(b1, b5), row3 = _mm_unpackhi_epi64(b1, b5);
  const __m128i row4 = _mm_unpacklo_epi64(b2, b6), row5 = _mm_unpackhi_epi64(b2, b6);
  const __m128i row6 = _mm_unpacklo_epi64(b3, b7), row7 = _mm_unpackhi_epi64(b3, b7);
  out[0] = _mm_packus_epi16(row0, row1);
  out[1] = _mm_packus_epi16(row2, row3);
  out[2] = _mm_packus_epi16(row4, row5);
  out[3] = _mm_packus_epi16(row6, row7);
}

void StoreRows(const __m128i rows[4], u8* dst, ptrdiff_t pitch) {
  for (u32 i = 0; i < 4; ++i, dst += 2 * pitch) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), rows[i]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + pitch), _mm_srli_si128(rows[i], 8));
  }
}

void PutScalar(const s16 coeffs[64], const u32 table[64], u8* dst, ptrdiff_t pitch) {
  u32 w[64];
  Transform(coeffs, table, w);
  for (u32 y = 0; y < 8; ++y, dst += pitch)
    for (u32 x = 0; x < 8; ++x) dst[x] = Pixel(w[y * 8 + x]);
}

void PutScaledScalar(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch) {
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

void AddScalar(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch, const u8 motion[64]) {
  u32 w[64];
  Transform(coeffs, DequantInter(q), w);
  for (u32 y = 0; y < 8; ++y, dst += pitch)
    for (u32 x = 0; x < 8; ++x) dst[x] = u8(Pixel(w[y * 8 + x]) + motion[y * 8 + x]);
}

void PutSse2(const s16 coeffs[64], const u32 table[64], u8* dst, ptrdiff_t pitch) {
  __m128i rows[4];
  TransformSse2(coeffs, table, rows);
  StoreRows(rows, dst, pitch);
}

void PutScaledSse2(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch) {
  __m128i rows[4];
  TransformSse2(coeffs, VideoDecIdctScaledQuant(q), rows);
  for (u32 i = 0; i < 4; ++i) {
    const __m128i upper = _mm_unpacklo_epi8(rows[i], rows[i]), lower = _mm_unpackhi_epi8(rows[i], rows[i]);
    u8* d = dst + ptrdiff_t(4 * i) * pitch;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), upper);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + pitch), upper);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * pitch), lower);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * pitch), lower);
  }
}

void AddSse2(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch, const u8 motion[64]) {
  __m128i rows[4];
  TransformSse2(coeffs, DequantInter(q), rows);
  for (u32 i = 0; i < 4; ++i)
    rows[i] = _mm_add_epi8(rows[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(motion + 16 * i)));
  StoreRows(rows, dst, pitch);
}

const VideoDecIdctForms kScalarForms = {PutScalar, PutScaledScalar, AddScalar};
const VideoDecIdctForms kSse2Forms = {PutSse2, PutScaledSse2, AddSse2};

// The best level the processor has, taken once when the module is loaded; the entry points
// call through it.
VideoDecIdctForms ChooseForms() {
  return CpuFeaturesGet().Avx2 ? kVideoDecIdctAvx2 : kSse2Forms;
}

const VideoDecIdctForms g_forms = ChooseForms();

}  // namespace

void VideoDecIdctRaw(const s16 coeffs[64], const u32 table[64], s32 out[64]) {
  u32 w[64];
  Transform(coeffs, table, w);
  for (u32 i = 0; i < 64; ++i) out[i] = s32(w[i]);
}

const u32* VideoDecIdctScaledQuant(u32 q) { return DequantIntra(q); }

const VideoDecIdctForms* VideoDecIdctFormsAt(u32 level) {
  switch (level) {
    case kIdctScalar: return &kScalarForms;
    case kIdctSse2: return &kSse2Forms;
    case kIdctAvx2: return CpuFeaturesGet().Avx2 ? &kVideoDecIdctAvx2 : nullptr;
    default: return nullptr;
  }
}

void VideoDecIdctPut(const s16 coeffs[64], const u32 table[64], u8* dst, ptrdiff_t pitch) {
  g_forms.Put(coeffs, table, dst, pitch);
}

void VideoDecIdctPutScaled(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch) {
  g_forms.PutScaled(coeffs, q, dst, pitch);
}

void VideoDecIdctAdd(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch, const u8 motion[64]) {
  g_forms.Add(coeffs, q, dst, pitch, motion);
}
