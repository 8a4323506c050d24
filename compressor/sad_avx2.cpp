// AVX2 forms of the sums of absolute differences: four rows of eight samples in one register,
// one psadbw per four rows. Called only where SadHaveAvx2 says so.
#include <immintrin.h>
#include <string.h>

#include "compressor/sad.h"

#define SAD_AVX2 __attribute__((target("avx2")))

namespace {

SAD_AVX2 inline __m128i TwoRows(const u8* p, ptrdiff_t pitch) {
  u64 lo, hi;
  memcpy(&lo, p, 8);  // unaligned 8-byte loads without aliasing trouble
  memcpy(&hi, p + pitch, 8);
  return _mm_set_epi64x(s64(hi), s64(lo));
}

SAD_AVX2 inline __m256i FourRows(const u8* p, ptrdiff_t pitch) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(TwoRows(p, pitch)),
                                 TwoRows(p + 2 * pitch, pitch), 1);
}

// The four 64-bit lane sums of psadbw added together.
SAD_AVX2 inline u32 LaneTotal(__m256i s) {
  const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return u32(_mm_cvtsi128_si32(t) + _mm_cvtsi128_si32(_mm_srli_si128(t, 8)));
}

SAD_AVX2 inline __m256i FourRowSad(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB) {
  return _mm256_sad_epu8(FourRows(a, pitchA), FourRows(b, pitchB));
}

}  // namespace

SAD_AVX2 u32 Sad8x8Avx2(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB) {
  const __m256i top = FourRowSad(a, pitchA, b, pitchB);
  const __m256i bottom = FourRowSad(a + 4 * pitchA, pitchA, b + 4 * pitchB, pitchB);
  return LaneTotal(_mm256_add_epi64(top, bottom));
}

SAD_AVX2 u32 Sad8x8BoundedAvx2(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB,
                               u32 bound) {
  const u32 top = LaneTotal(FourRowSad(a, pitchA, b, pitchB));
  if (top > bound) return top;
  return top + LaneTotal(FourRowSad(a + 4 * pitchA, pitchA, b + 4 * pitchB, pitchB));
}

SAD_AVX2 u32 SadScaledAvx2(const u8* area, ptrdiff_t pitch, const u8* small) {
  __m256i sum = _mm256_setzero_si256();
  for (int y = 0; y < 16; y += 2) {
    // Rows y and y + 1 of the area share row y / 2 of the small block, each sample doubled.
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(small + (y >> 1) * 8));
    const __m128i doubled = _mm_unpacklo_epi8(s, s);
    const __m256i rows = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(area + y * pitch))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(area + (y + 1) * pitch)), 1);
    sum = _mm256_add_epi64(sum, _mm256_sad_epu8(rows, _mm256_broadcastsi128_si256(doubled)));
  }
  return LaneTotal(sum);
}

// Eight candidates at a time: mpsadbw sums four-byte windows at eight neighbouring offsets; the
// low lane takes the block's bytes 0-3 against the reference from the group's start, the high
// lane bytes 4-7 against the reference four bytes on, so the two lanes add up to the rows' sums.
// The first n (under 8) sums of a vector, in pieces of 4, 2 and 1 so that nothing past them is
// written; a copy of a variable 2 * n bytes would be a library call for each row's last sums.
SAD_AVX2 inline void StoreFirstSums(__m128i sums8, u32 n, u16* out) {
  if (n & 4) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), sums8);
    sums8 = _mm_srli_si128(sums8, 8);
    out += 4;
  }
  if (n & 2) {
    const u32 pair = u32(_mm_cvtsi128_si32(sums8));
    memcpy(out, &pair, 4);
    sums8 = _mm_srli_si128(sums8, 4);
    out += 2;
  }
  if (n & 1) *out = u16(_mm_cvtsi128_si32(sums8));
}

SAD_AVX2 void SadRow8x8Avx2(const u8* block, const u8* ref, ptrdiff_t pitch, u32 count, u16* sums) {
  __m256i rows[8];
  for (int y = 0; y < 8; ++y) {
    u64 v;
    memcpy(&v, block + 8 * y, 8);
    rows[y] = _mm256_set1_epi64x(s64(v));
  }
  for (u32 first = 0; first < count; first += 8) {
    __m256i acc = _mm256_setzero_si256();
    for (int y = 0; y < 8; ++y) {
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref + y * pitch + first));
      acc = _mm256_add_epi16(acc, _mm256_mpsadbw_epu8(_mm256_broadcastsi128_si256(r), rows[y], 0x28));
    }
    const __m128i total = _mm_add_epi16(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    const u32 n = count - first < 8 ? count - first : 8;
    if (n == 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + first), total);
    } else {
      StoreFirstSums(total, n, sums + first);
    }
  }
}
