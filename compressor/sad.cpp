/*
 * Adds up absolute sample differences between blocks, in plain loops and in SSE2 forms that give
 * the same totals. The scalar forms work row by row; the SSE2 forms fill a register with 16 bytes,
 * let psadbw add each half, and fold the two halves at the end. The entry points without a suffix
 * go through g_sad, a table of four pointers filled once during start-up from the processor's
 * features and only read afterwards. Static initializers in other source files must not count on
 * that table being filled yet.
 */
#include "compressor/sad.h"

#include <emmintrin.h>
#include <string.h>

#include "decoder/cpu_features.h"

namespace {

// Subtracting the smaller from the larger keeps the result in 0..255; a plain a - b with a = 3 and
// b = 5 would turn into a huge u32.
inline u32 AbsDiff(u8 a, u8 b) { return a > b ? a - b : b - a; }

inline u32 RowSadScalar(const u8* a, const u8* b) {
  u32 sum = 0;
  for (int x = 0; x < 8; ++x) sum += AbsDiff(a[x], b[x]);
  return sum;
}

inline __m128i LoadRow(const u8* p) {
  u64 v;
  memcpy(&v, p, 8);  // unaligned 8-byte load without aliasing trouble
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v));
}

// Two rows of a and b in one register each; psadbw sums each 8-byte half.
inline u32 TwoRowSadSse2(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB) {
  __m128i va = _mm_unpacklo_epi64(LoadRow(a), LoadRow(a + pitchA));
  __m128i vb = _mm_unpacklo_epi64(LoadRow(b), LoadRow(b + pitchB));
  __m128i s = _mm_sad_epu8(va, vb);
  // Each half's sum sits in its own 64-bit lane and is at most 2040 (8 x 255), so the low 32 bits
  // of each lane hold it whole.
  return static_cast<u32>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
}

}  // namespace

u32 Sad8x8Scalar(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB) {
  u32 sum = 0;
  for (int y = 0; y < 8; ++y) sum += RowSadScalar(a + y * pitchA, b + y * pitchB);
  return sum;
}

u32 Sad8x8Sse2(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB) {
  u32 sum = 0;
  for (int y = 0; y < 8; y += 2) sum += TwoRowSadSse2(a + y * pitchA, pitchA, b + y * pitchB, pitchB);
  return sum;
}

u32 Sad8x8BoundedScalar(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB, u32 bound) {
  u32 sum = 0;
  for (int y = 0; y < 8; y += 2) {
    sum += RowSadScalar(a + y * pitchA, b + y * pitchB);
    sum += RowSadScalar(a + (y + 1) * pitchA, b + (y + 1) * pitchB);
    // Differences are never negative, so a partial sum over the bound cannot come back under it.
    // With bound 100, a partial sum of 100 reads on and 101 returns at once.
    if (sum > bound) return sum;
  }
  return sum;
}

u32 Sad8x8BoundedSse2(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB, u32 bound) {
  u32 sum = 0;
  for (int y = 0; y < 8; y += 2) {
    sum += TwoRowSadSse2(a + y * pitchA, pitchA, b + y * pitchB, pitchB);
    if (sum > bound) return sum;
  }
  return sum;
}

u32 SadScaledScalar(const u8* area, ptrdiff_t pitch, const u8* small) {
  u32 sum = 0;
  for (int y = 0; y < 16; ++y) {
    const u8* row = area + y * pitch;
    // Two area rows share one small row, and x >> 1 does the same across: the area sample at x =
    // 5, y = 3 meets small row 1, column 2, which is small[10].
    const u8* s = small + (y >> 1) * 8;
    for (int x = 0; x < 16; ++x) sum += AbsDiff(row[x], s[x >> 1]);
  }
  return sum;
}

u32 SadScaledSse2(const u8* area, ptrdiff_t pitch, const u8* small) {
  __m128i sum = _mm_setzero_si128();
  for (int y = 0; y < 16; ++y) {
    const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(small + (y >> 1) * 8));
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(area + y * pitch));
    // Interleaving s with itself doubles each sample sideways (s0 s0 s1 s1 ...), so one psadbw
    // covers a whole 16-sample area row.
    sum = _mm_add_epi64(sum, _mm_sad_epu8(row, _mm_unpacklo_epi8(s, s)));
  }
  return static_cast<u32>(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
}

void SadRow8x8Scalar(const u8* block, const u8* ref, ptrdiff_t pitch, u32 count, u16* sums) {
  for (u32 i = 0; i < count; ++i) sums[i] = u16(Sad8x8Scalar(block, 8, ref + i, pitch));
}

void SadRow8x8Sse2(const u8* block, const u8* ref, ptrdiff_t pitch, u32 count, u16* sums) {
  // The block's rows lie 8 bytes apart, so one 16-byte load takes two of them; loading them ahead
  // of the loop serves all candidates.
  __m128i rows[4];
  for (int y = 0; y < 4; ++y)
    rows[y] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * y));
  for (u32 i = 0; i < count; ++i) {
    const u8* c = ref + i;
    __m128i s = _mm_setzero_si128();
    // y counts row pairs: y = 3 sets block bytes 48..63 against reference rows 6 and 7.
    for (int y = 0; y < 4; ++y)
      s = _mm_add_epi64(s, _mm_sad_epu8(rows[y], _mm_unpacklo_epi64(LoadRow(c + 2 * y * pitch),
                                                                     LoadRow(c + (2 * y + 1) * pitch))));
    sums[i] = static_cast<u16>(_mm_cvtsi128_si32(s) + _mm_cvtsi128_si32(_mm_srli_si128(s, 8)));
  }
}

bool SadHaveAvx2() { return CpuFeaturesGet().Avx2 != 0; }

namespace {

struct SadRoutines {
  u32 (*Block)(const u8*, ptrdiff_t, const u8*, ptrdiff_t);
  u32 (*Bounded)(const u8*, ptrdiff_t, const u8*, ptrdiff_t, u32);
  u32 (*Scaled)(const u8*, ptrdiff_t, const u8*);
  void (*Row)(const u8*, const u8*, ptrdiff_t, u32, u16*);
};

// SSE2 is the floor: no check precedes it, and the scalar forms are never picked here.
SadRoutines ChooseRoutines() {
  if (SadHaveAvx2()) return SadRoutines{Sad8x8Avx2, Sad8x8BoundedAvx2, SadScaledAvx2, SadRow8x8Avx2};
  return SadRoutines{Sad8x8Sse2, Sad8x8BoundedSse2, SadScaledSse2, SadRow8x8Sse2};
}

// Chosen once, when the module is loaded; the hot loops call through it.
const SadRoutines g_sad = ChooseRoutines();

}  // namespace

u32 Sad8x8(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB) {
  return g_sad.Block(a, pitchA, b, pitchB);
}

u32 Sad8x8Bounded(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB, u32 bound) {
  return g_sad.Bounded(a, pitchA, b, pitchB, bound);
}

u32 SadScaled(const u8* area, ptrdiff_t pitch, const u8* small) {
  return g_sad.Scaled(area, pitch, small);
}

void SadRow8x8(const u8* block, const u8* ref, ptrdiff_t pitch, u32 count, u16* sums) {
  g_sad.Row(block, ref, pitch, count, sums);
}

u32 SadConstant8x8(const u8* a, ptrdiff_t pitch, u8 value) {
  u8 flat[8];
  memset(flat, value, 8);
  // Pitch 0 makes every row of b the same eight bytes, so this small buffer stands for a whole
  // flat block.
  return Sad8x8(a, pitch, flat, 0);
}
