// AVX2 form of the quantiser: four signed 32 x 32-bit products per multiply, the rounding bias
// added and the sum shifted in 64 bits. Only bits 30..45 of each sum are kept (the result is
// stored as 16 bits), so a logical shift gives what the model's arithmetic one gives.
// Called only where the processor has AVX2.
#include <immintrin.h>

#include "compressor/quantise.h"

#define QUANT_AVX2 __attribute__((target("avx2")))

namespace {

// Eight coefficients: each (t x m + 2^29 - 1) >> 30, as 32-bit lanes holding the low 32 bits.
QUANT_AVX2 inline __m256i QuantiseEight(const s32* t, const u32* m) {
  const __m256i bias = _mm256_set1_epi64x((s64(1) << 29) - 1);
  const __m256i tv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t));
  const __m256i mv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m));
  // Multipliers are below 2^31, so the signed multiply takes them as they are.
  const __m256i even = _mm256_srli_epi64(_mm256_add_epi64(_mm256_mul_epi32(tv, mv), bias), 30);
  const __m256i odd = _mm256_srli_epi64(
      _mm256_add_epi64(_mm256_mul_epi32(_mm256_srli_epi64(tv, 32), _mm256_srli_epi64(mv, 32)), bias), 30);
  return _mm256_blend_epi32(even, _mm256_slli_epi64(odd, 32), 0xAA);
}

// The low 16 bits of each 32-bit lane, sign-extended first so that the pack cannot saturate.
QUANT_AVX2 inline __m256i Low16(__m256i v) { return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16); }

}  // namespace

QUANT_AVX2 void QuantiseAvx2(const u32* m, const s32 transform[64], s16 out[64]) {
  for (int i = 0; i < 64; i += 16) {
    const __m256i a = Low16(QuantiseEight(transform + i, m + i));
    const __m256i b = Low16(QuantiseEight(transform + i + 8, m + i + 8));
    // The pack works within 128-bit halves: put the quarters back in order.
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), packed);
  }
}
