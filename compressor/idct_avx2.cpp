// AVX2 form of the decoder's inverse DCT for the compressor's reconstructions (pitch 8): the
// same dequantisation, the same two passes with 32-bit wrapping products shifted by 11, and the
// same final rounding and low 8 bits, eight columns (then eight rows) per instruction. It must
// give exactly the decoder's samples; the tests hold it against decoder/idct.h.
// Called only where the processor has AVX2.
#include <immintrin.h>

#include "compressor/block_coding.h"

#define IDCT_AVX2 __attribute__((target("avx2")))

namespace {

IDCT_AVX2 inline __m256i Mul(__m256i x, s32 c) {
  return _mm256_srai_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(c)), 11);
}

// One 8-point pass over v[0..7] (each lane one column or row), in place, as decoder/idct.cpp.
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
  for (int i = 0; i < 4; ++i) {
    a[2 * i] = _mm256_unpacklo_epi32(v[2 * i], v[2 * i + 1]);
    a[2 * i + 1] = _mm256_unpackhi_epi32(v[2 * i], v[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i) {
    b[4 * i] = _mm256_unpacklo_epi64(a[4 * i], a[4 * i + 2]);
    b[4 * i + 1] = _mm256_unpackhi_epi64(a[4 * i], a[4 * i + 2]);
    b[4 * i + 2] = _mm256_unpacklo_epi64(a[4 * i + 1], a[4 * i + 3]);
    b[4 * i + 3] = _mm256_unpackhi_epi64(a[4 * i + 1], a[4 * i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    v[i] = _mm256_permute2x128_si256(b[i], b[4 + i], 0x20);
    v[4 + i] = _mm256_permute2x128_si256(b[i], b[4 + i], 0x31);
  }
}

// Dequantised rows (the low 32 bits of coefficient x factor, shifted by 11), the column pass,
// the row pass; v[r] holds row r of the result.
IDCT_AVX2 inline void Transform(const s16 coeffs[64], const u32 table[64], __m256i v[8]) {
  for (int r = 0; r < 8; ++r) {
    const __m256i x = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + 8 * r)));
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8 * r));
    v[r] = _mm256_srai_epi32(_mm256_mullo_epi32(x, q), 11);
  }
  Pass(v);
  Transpose8(v);
  Pass(v);
  Transpose8(v);
}

// The samples' low 8 bits of (v + 127) >> 8, rows in order, as 64 bytes.
IDCT_AVX2 inline void Pixels(const __m256i v[8], __m256i out[2]) {
  const __m256i round = _mm256_set1_epi32(127), low = _mm256_set1_epi32(255);
  __m256i p[8];
  for (int r = 0; r < 8; ++r) p[r] = _mm256_and_si256(_mm256_srai_epi32(_mm256_add_epi32(v[r], round), 8), low);
  for (int h = 0; h < 2; ++h) {
    // Rows 4h .. 4h + 3: the packs work within 128-bit halves, so the quarters are put back.
    const __m256i w01 = _mm256_permute4x64_epi64(_mm256_packus_epi32(p[4 * h], p[4 * h + 1]), 0xD8);
    const __m256i w23 = _mm256_permute4x64_epi64(_mm256_packus_epi32(p[4 * h + 2], p[4 * h + 3]), 0xD8);
    out[h] = _mm256_permute4x64_epi64(_mm256_packus_epi16(w01, w23), 0xD8);
  }
}

}  // namespace

IDCT_AVX2 void IdctPutAvx2(const s16 coeffs[64], const u32 table[64], u8 out[64]) {
  __m256i v[8], bytes[2];
  Transform(coeffs, table, v);
  Pixels(v, bytes);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes[0]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), bytes[1]);
}

IDCT_AVX2 void IdctAddAvx2(const s16 coeffs[64], const u32 table[64], const u8 motion[64], u8 out[64]) {
  __m256i v[8], bytes[2];
  Transform(coeffs, table, v);
  Pixels(v, bytes);
  for (int h = 0; h < 2; ++h) {
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(motion + 32 * h));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * h), _mm256_add_epi8(bytes[h], m));
  }
}
