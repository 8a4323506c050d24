// The AVX2 forms of the inverse DCT: the same dequantisation, the same two passes with 32-bit
// wrapping products shifted by 11, and the same final rounding and low 8 bits as the scalar
// model in idct.cpp, eight columns (then eight rows) per instruction. Only this file is built
// for AVX2; its functions run only where the processor check says the processor has it.
#include <immintrin.h>

#include "decoder/codec_tables.h"
#include "decoder/idct.h"

#define IDCT_AVX2 __attribute__((target("avx2")))
// Inlined into each entry point, so that its results stay in registers.
#define IDCT_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
// Every loop over a block's vectors is unrolled ("#pragma GCC unroll"): gcc keeps an array of
// vectors that a loop indexes in memory, and the Windows builds' IDCT then ran a third more
// instructions, each pass a round trip through the stack.

namespace {

IDCT_AVX2 inline __m256i Mul(__m256i x, s32 c) {
  return _mm256_srai_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(c)), 11);
}

// One 8-point pass over v[0..7] (each lane one column or row), in place.
IDCT_AVX2 inline void Pass(__m256i v[8]) {
  const __m256i d0 = v[0], d1 = v[1], d2 = v[2], d3 = v[3];
  const __m256i d4 = v[4], d5 = v[5], d6 = v[6], d7 = v[7];
  const __m256i e10 = _mm256_add_epi32(d0, d4), e11 = _mm256_sub_epi32(d0, d4);
  const __m256i e13 = _mm256_add_epi32(d2, d6);
  const __m256i e12 = _mm256_sub_epi32(Mul(_mm256_sub_epi32(d2, d6), 2896), e13);
  const __m256i t0 = _mm256_add_epi32(e10, e13), t3 = _mm256_sub_epi32(e10, e13);
  const __m256i t1 = _mm256_add_epi32(e11, e12), t2 = _mm256_sub_epi32(e11, e12);
  const __m256i z13 = _mm256_add_epi32(d5, d3), z10 = _mm256_sub_epi32(d5, d3);
  const __m256i z11 = _mm256_add_epi32(d1, d7), z12 = _mm256_sub_epi32(d1, d7);
  const __m256i t7 = _mm256_add_epi32(z11, z13);
  const __m256i z5 = Mul(_mm256_add_epi32(z10, z12), 3784);
  const __m256i t6 = _mm256_add_epi32(_mm256_sub_epi32(Mul(z10, -5352), t7), z5);
  const __m256i t5 = _mm256_sub_epi32(Mul(_mm256_sub_epi32(z11, z13), 2896), t6);
  const __m256i t4 = _mm256_add_epi32(_mm256_sub_epi32(Mul(z12, 2217), z5), t5);
  v[0] = _mm256_add_epi32(t0, t7);
  v[1] = _mm256_add_epi32(t1, t6);
  v[2] = _mm256_add_epi32(t2, t5);
  v[3] = _mm256_sub_epi32(t3, t4);
  v[4] = _mm256_add_epi32(t3, t4);
  v[5] = _mm256_sub_epi32(t2, t5);
  v[6] = _mm256_sub_epi32(t1, t6);
  v[7] = _mm256_sub_epi32(t0, t7);
}

IDCT_AVX2 inline void Transpose8(__m256i v[8]) {
  __m256i a[8], b[8];
  #pragma GCC unroll 8
  for (int i = 0; i < 4; ++i) {
    a[2 * i] = _mm256_unpacklo_epi32(v[2 * i], v[2 * i + 1]);
    a[2 * i + 1] = _mm256_unpackhi_epi32(v[2 * i], v[2 * i + 1]);
  }
  #pragma GCC unroll 8
  for (int i = 0; i < 2; ++i) {
    b[4 * i] = _mm256_unpacklo_epi64(a[4 * i], a[4 * i + 2]);
    b[4 * i + 1] = _mm256_unpackhi_epi64(a[4 * i], a[4 * i + 2]);
    b[4 * i + 2] = _mm256_unpacklo_epi64(a[4 * i + 1], a[4 * i + 3]);
    b[4 * i + 3] = _mm256_unpackhi_epi64(a[4 * i + 1], a[4 * i + 3]);
  }
  #pragma GCC unroll 8
  for (int i = 0; i < 4; ++i) {
    v[i] = _mm256_permute2x128_si256(b[i], b[4 + i], 0x20);
    v[4 + i] = _mm256_permute2x128_si256(b[i], b[4 + i], 0x31);
  }
}

// Whether every coefficient but the first is 0: both passes then give the dequantised first
// coefficient everywhere (the scalar model's column shortcut and a row pass of one value).
IDCT_AVX2 inline bool OnlyFirst(const s16 coeffs[64]) {
  const __m256i* c = reinterpret_cast<const __m256i*>(coeffs);
  const __m256i notFirst = _mm256_set_epi16(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0);
  const __m256i rest = _mm256_or_si256(_mm256_loadu_si256(c + 1), _mm256_or_si256(_mm256_loadu_si256(c + 2), _mm256_loadu_si256(c + 3)));
  return (_mm256_testz_si256(_mm256_loadu_si256(c), notFirst) & _mm256_testz_si256(rest, rest)) != 0;
}

// The pixels' low 8 bits of (v + 127) >> 8.
IDCT_AVX2_INLINE __m256i Pixels(__m256i v) {
  return _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(v, _mm256_set1_epi32(127)), 8), _mm256_set1_epi32(255));
}

// The pixels' low 8 bits, rows 0 to 3 in out[0] and 4 to 7 in out[1], eight bytes a row.
IDCT_AVX2_INLINE void TransformToPixels(const s16 coeffs[64], const u32 table[64], __m256i out[2]) {
  // Dequantised rows (the low 32 bits of coefficient x factor, shifted by 11).
  __m256i v[8];
  #pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) {
    const __m256i x = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + 8 * r)));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8 * r));
    v[r] = _mm256_srai_epi32(_mm256_mullo_epi32(x, q), 11);
  }
  if (OnlyFirst(coeffs)) {
    out[0] = out[1] = _mm256_broadcastb_epi8(_mm256_castsi256_si128(Pixels(v[0])));
    return;
  }
  // The column pass, the row pass; v[r] holds row r of the result.
  Pass(v);
  Transpose8(v);
  Pass(v);
  Transpose8(v);
  #pragma GCC unroll 8
  for (int r = 0; r < 8; ++r) v[r] = Pixels(v[r]);
  #pragma GCC unroll 8
  for (int h = 0; h < 2; ++h) {
    // Rows 4h .. 4h + 3: the packs work within 128-bit halves, so the quarters are put back.
    const __m256i w01 = _mm256_permute4x64_epi64(_mm256_packus_epi32(v[4 * h], v[4 * h + 1]), 0xD8);
    const __m256i w23 = _mm256_permute4x64_epi64(_mm256_packus_epi32(v[4 * h + 2], v[4 * h + 3]), 0xD8);
    out[h] = _mm256_permute4x64_epi64(_mm256_packus_epi16(w01, w23), 0xD8);
  }
}

IDCT_AVX2_INLINE void StoreRows(const __m256i rows[2], u8* dst, ptrdiff_t pitch) {
  if (pitch == 8) {  // the compressor's blocks
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), rows[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), rows[1]);
    return;
  }
  #pragma GCC unroll 8
  for (int h = 0; h < 2; ++h, dst += 4 * pitch) {
    const __m128i a = _mm256_castsi256_si128(rows[h]), b = _mm256_extracti128_si256(rows[h], 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), a);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + pitch), _mm_unpackhi_epi64(a, a));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 2 * pitch), b);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 3 * pitch), _mm_unpackhi_epi64(b, b));
  }
}

IDCT_AVX2 void PutAvx2(const s16 coeffs[64], const u32 table[64], u8* dst, ptrdiff_t pitch) {
  __m256i rows[2];
  TransformToPixels(coeffs, table, rows);
  StoreRows(rows, dst, pitch);
}

IDCT_AVX2 void PutScaledAvx2(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch) {
  __m256i rows[2];
  TransformToPixels(coeffs, VideoDecIdctScaledQuant(q), rows);
  #pragma GCC unroll 8
  for (int h = 0; h < 2; ++h) {
    // Each row's eight pixels doubled: rows 4h and 4h + 2 in `even`, 4h + 1 and 4h + 3 in `odd`.
    const __m256i even = _mm256_unpacklo_epi8(rows[h], rows[h]), odd = _mm256_unpackhi_epi8(rows[h], rows[h]);
    const __m128i doubled[4] = {_mm256_castsi256_si128(even), _mm256_castsi256_si128(odd),
                                _mm256_extracti128_si256(even, 1), _mm256_extracti128_si256(odd, 1)};
    #pragma GCC unroll 8
    for (int r = 0; r < 4; ++r) {
      u8* d = dst + ptrdiff_t(2 * (4 * h + r)) * pitch;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), doubled[r]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + pitch), doubled[r]);
    }
  }
}

IDCT_AVX2 void AddAvx2(const s16 coeffs[64], u32 q, u8* dst, ptrdiff_t pitch, const u8 motion[64]) {
  __m256i rows[2];
  TransformToPixels(coeffs, DequantInter(q), rows);
  #pragma GCC unroll 8
  for (int h = 0; h < 2; ++h)
    rows[h] = _mm256_add_epi8(rows[h], _mm256_loadu_si256(reinterpret_cast<const __m256i*>(motion + 32 * h)));
  StoreRows(rows, dst, pitch);
}

}  // namespace

const VideoDecIdctForms kVideoDecIdctAvx2 = {PutAvx2, PutScaledAvx2, AddAvx2};
