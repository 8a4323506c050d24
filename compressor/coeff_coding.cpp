#include "compressor/coeff_coding.h"

#include <emmintrin.h>
#include <string.h>

#include "decoder/codec_tables.h"
#include "decoder/residue.h"

namespace {

// What the coefficient walk writes follows from the bit lengths alone. A list entry first met
// at plane c that turns significant at plane q (q = its largest bit length - 1) writes c - q
// zeros and a one; one that never turns significant writes c + 1 zeros. A coefficient met at
// plane q (one of the three first singles, or one of a group of four opened at q) then costs
// q + 1 bits while it is zero and q + 2 when it is not, whichever way it goes: its "later" flag
// and the waiting zeros of a single, or its bits below the top and its sign, add up the same.
// A group opens its parts at its own plane, so the count is a small tree of maxima.
inline u32 BitLengthOf(u32 v) { return v ? 32 - u32(__builtin_clz(v)) : 0; }

// The bits of an entry's own significance flags, from top bit length `top`, first met at c.
inline u32 EntryBits(u32 top, u32 c) { return top ? c + 2 - top : c + 1; }

inline u32 Max4(const u8* v) {
  const u32 a = v[0] > v[1] ? v[0] : v[1], b = v[2] > v[3] ? v[2] : v[3];
  return a > b ? a : b;
}

// A group of four (`top` its largest length, `nonZero` of its coefficients non-zero) first met
// at plane c; its four coefficients are met at plane top - 1.
inline u32 Group4Bits(u32 top, u32 nonZero, u32 c) {
  return top ? EntryBits(top, c) + 4 * top + nonZero : c + 1;
}

// A group of sixteen first met at plane c: its flag, then its four groups met at its plane.
inline u32 Group16Bits(const u8* tops, const u8* nonZero, u32 c) {
  const u32 top = Max4(tops);
  if (!top) return c + 1;
  u32 bits = EntryBits(top, c);
  for (u32 g = 0; g < 4; ++g) bits += Group4Bits(tops[g], nonZero[g], top - 1);
  return bits;
}

}  // namespace

void CoeffWrite(const s16 coeffs[64], BitWriter* w) {
  BitWriterPort port{w};
  CoeffWalk(port, const_cast<s16*>(coeffs));
}

namespace {

// The groups of four coding indices are the 2x2 squares of the block (quadtree order):
// GroupsAsSquares::At[g] is the square (row pair * 4 + column pair) of group g. The count below
// reads the squares' figures through it; should the coding order ever not be made of these
// squares, the figures are gathered in group order instead.
struct GroupsAsSquares {
  static constexpr u8 At[16] = {0, 1, 2, 3, 6, 7, 4, 8, 9, 12, 13, 5, 10, 11, 14, 15};
};
struct GroupsInOrder {
  static constexpr u8 At[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
};

bool CodingOrderIsSquares() {
  for (u32 g = 0; g < 16; ++g) {
    const u32 sq = GroupsAsSquares::At[g];
    const u32 at = (sq / 4) * 16 + (sq % 4) * 2;
    const u32 want[4] = {at, at + 1, at + 8, at + 9};
    for (u32 j = 0; j < 4; ++j)
      if (kCodingOrder[4 * g + j] != want[j]) return false;
  }
  return true;
}

const bool g_codingOrderIsSquares = CodingOrderIsSquares();

inline __m128i MaxU16(__m128i a, __m128i b) { return _mm_add_epi16(_mm_subs_epu16(a, b), b); }

// The bit length of the largest magnitude and the number of non-zero coefficients of each 2x2
// square (the DC left out), squares in row-pair then column-pair order; returns the largest
// length. A magnitude's bit length is read off the exponent of its value as a float (exact for
// 16-bit values; 0 gives 0).
u32 SquareStats(const s16 coeffs[64], u8 lengths[16], u8 nonZero[16]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i noDc = _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0);
  const __m128i low16 = _mm_set1_epi32(0xFFFF), bias = _mm_set1_epi32(126), four = _mm_set1_epi32(4);
  __m128i len[4], count[4];
  for (u32 pair = 0; pair < 4; ++pair) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + 16 * pair));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coeffs + 16 * pair + 8));
    if (pair == 0) a = _mm_and_si128(a, noDc);
    // Magnitudes as unsigned 16 bits (-32768 gives 32768).
    const __m128i ma = _mm_max_epi16(a, _mm_sub_epi16(zero, a));
    const __m128i mb = _mm_max_epi16(b, _mm_sub_epi16(zero, b));
    const __m128i m = MaxU16(ma, mb);
    const __m128i top = _mm_and_si128(MaxU16(m, _mm_srli_epi32(m, 16)), low16);  // one per square
    const __m128i exponent = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(top)), 23);
    len[pair] = _mm_max_epi16(_mm_sub_epi32(exponent, bias), zero);
    // Minus the zeros of each square, likewise.
    const __m128i z = _mm_add_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    const __m128i zeros = _mm_srai_epi32(_mm_slli_epi32(_mm_add_epi16(z, _mm_srli_epi32(z, 16)), 16), 16);
    count[pair] = _mm_add_epi32(zeros, four);
  }
  __m128i all = _mm_packus_epi16(_mm_packs_epi32(len[0], len[1]), _mm_packs_epi32(len[2], len[3]));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lengths), all);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(nonZero),
                   _mm_packus_epi16(_mm_packs_epi32(count[0], count[1]), _mm_packs_epi32(count[2], count[3])));
  all = _mm_max_epu8(all, _mm_srli_si128(all, 8));
  all = _mm_max_epu8(all, _mm_srli_si128(all, 4));
  all = _mm_max_epu8(all, _mm_srli_si128(all, 2));
  all = _mm_max_epu8(all, _mm_srli_si128(all, 1));
  return u32(_mm_cvtsi128_si32(all)) & 0xFF;
}

// The count from each group's largest bit length and number of non-zero coefficients, read
// through G::At; `largest` is the largest length of all, 1 to 15.
template <class G>
u32 BitsFromGroups(const u8* tops, const u8* nonZero, u32 largest) {
  const u32 c = largest - 1;
  u32 bits = 4 + 3 * (c + 1) + nonZero[G::At[0]];  // the three first singles, met at plane c
  // Three groups of four, each leading on to the sixteen that follow it.
  for (u32 g = 1; g < 16; g += 5) {
    u8 t[4], z[4];
    for (u32 q = 0; q < 4; ++q) {
      t[q] = tops[G::At[g + 1 + q]];
      z[q] = nonZero[G::At[g + 1 + q]];
    }
    const u32 own = tops[G::At[g]];
    const u32 top16 = Max4(t);
    const u32 top = own > top16 ? own : top16;
    if (!top) {
      bits += c + 1;
      continue;
    }
    bits += EntryBits(top, c) + 4 * top + nonZero[G::At[g]] + Group16Bits(t, z, top - 1);
  }
  return bits;
}

// Beyond the 4-bit plane count: as the walk itself counts it.
u32 WalkedBitCount(const s16 coeffs[64]) {
  BitCounterPort port{0};
  CoeffWalk(port, const_cast<s16*>(coeffs));
  return u32(port.Bits);
}

}  // namespace

u32 CoeffBitCount(const s16 coeffs[64]) {
  // Per group of four coding indices: the largest bit length (that of the largest magnitude)
  // and how many are non-zero. Coefficient 0, the DC, is not coded here.
  u8 tops[16], nonZero[16];
  if (g_codingOrderIsSquares) {
    const u32 largest = SquareStats(coeffs, tops, nonZero);
    if (largest == 0) return 4;
    if (largest > 15) return WalkedBitCount(coeffs);
    return BitsFromGroups<GroupsAsSquares>(tops, nonZero, largest);
  }
  u32 largest = 0;
  for (u32 g = 0; g < 16; ++g) {
    u32 most = 0, count = 0;
    for (u32 j = 4 * g; j < 4 * g + 4; ++j) {
      const s32 v = j ? coeffs[kCodingOrder[j]] : 0;
      const u32 m = u32(v < 0 ? -v : v);
      most = m > most ? m : most;
      count += m != 0;
    }
    tops[g] = u8(BitLengthOf(most));
    nonZero[g] = u8(count);
    largest = tops[g] > largest ? tops[g] : largest;
  }
  if (largest == 0) return 4;
  if (largest > 15) return WalkedBitCount(coeffs);
  return BitsFromGroups<GroupsInOrder>(tops, nonZero, largest);
}

u32 ResidueWrite(const s8 residue[64], BitWriter* w) {
  s16 values[64];
  for (int i = 0; i < 64; ++i) values[i] = residue[i];
  BitWriterPort port{w};
  return ResidueWalk(port, values, 0xFFFFFFFFu);
}

void ResidueReadBack(BitReader* r, u32 limit, s16 residue[64]) {
  for (int i = 0; i < 64; ++i) residue[i] = 0;
  BitReaderPort port{r};
  ResidueWalk(port, residue, limit);
}

namespace {

inline u32 SampleError(u8 motion, s16 residue, u8 source) {
  const int v = u8(motion + residue) - source;
  return u32(v < 0 ? -v : v);
}

u32 ErrorOf(const u8 motion[64], const s16 residue[64], const u8 source[64]) {
  u32 sum = 0;
  for (int i = 0; i < 64; ++i) sum += SampleError(motion[i], residue[i], source[i]);
  return sum;
}

// A counting port that hears each event of the walk as it writes: the bits counted at an event
// are the bits a reader under that event's limit reads (the same fields in the same order), and
// the values a reader holds then are the steps heard so far. The error is kept up to date from
// the value that moved.
struct SweepPort {
  static constexpr bool kWrites = true;
  u32 Bits;
  s16 Read[64];  // what a reader holds after the events so far
  const u8* Motion;
  const u8* Source;
  ResidueStep* Steps;
  u32 Count, Max;
  u32 MaxBits;
  u32 Error;  // of motion + Read against the source

  u32 Put(u32 value, u32 n) {
    // Once nothing more is recorded, zeros end the walk soonest: no entry opens any more, and
    // what turns significant in an open group is not recorded.
    if (Count >= Max) return 0;
    Bits += n;
    return value;
  }
  void Event(u32 i, s32 step) {
    if (Count >= Max) return;  // nothing more is recorded
    if (Bits > MaxBits) {
      Max = Count;  // every later step has read more
      return;
    }
    const s16 before = Read[i], after = s16(before + step);
    Error += SampleError(Motion[i], after, Source[i]);
    Error -= SampleError(Motion[i], before, Source[i]);
    Read[i] = after;
    Steps[Count++] = ResidueStep{Bits, Error};
  }
};

}  // namespace

u32 ResidueSweep(const s8 residue[64], const u8 motion[64], const u8 source[64], ResidueStep* steps,
                 u32 maxSteps, u32 maxBits) {
  s16 values[64];
  for (int i = 0; i < 64; ++i) values[i] = residue[i];
  SweepPort port;
  port.Bits = 0;
  memset(port.Read, 0, sizeof(port.Read));
  port.Motion = motion;
  port.Source = source;
  port.Steps = steps;
  port.Count = 0;
  port.Max = maxSteps;
  port.MaxBits = maxBits;
  port.Error = ErrorOf(motion, port.Read, source);
  ResidueWalk(port, values, maxSteps ? maxSteps - 1 : 0);
  return port.Count;
}
