#include "compressor/runfill.h"

#include <emmintrin.h>
#include <string.h>

#include "decoder/codec_tables.h"

namespace {

u8 MedianOf(const u8* samples, u32 n) {
  u8 sorted[16];
  memcpy(sorted, samples, n);
  for (u32 i = 1; i < n; ++i) {
    u8 v = sorted[i];
    u32 j = i;
    for (; j > 0 && sorted[j - 1] > v; --j) sorted[j] = sorted[j - 1];
    sorted[j] = v;
  }
  if (n & 1) return sorted[n / 2];
  return static_cast<u8>((sorted[n / 2 - 1] + sorted[n / 2]) >> 1);
}

}  // namespace

void RunCacheClear(RunFlattenCache* cache) {
  cache->Ready = 0;
  memset(cache->MedianLength, 0, sizeof(cache->MedianLength));
}

void RunFlattenModel(u8 out[64], const u8 samples[64], u32 tolerance, u32* smallestBreak) {
  u32 smallest = 256;
  u32 start = 0;
  while (start < 64) {
    u32 lo = samples[start], hi = samples[start];
    u32 n = 1;
    while (n < 16 && start + n < 64) {
      u32 v = samples[start + n];
      u32 nlo = v < lo ? v : lo, nhi = v > hi ? v : hi;
      if (nhi - nlo > tolerance) {
        if (nhi - nlo < smallest) smallest = nhi - nlo;
        break;
      }
      lo = nlo;
      hi = nhi;
      ++n;
    }
    memset(out + start, MedianOf(samples + start, n), n);
    start += n;
  }
  if (smallestBreak) *smallestBreak = smallest;
}

namespace {

// Rows k = 0..15 of lanes s to rows s of lanes k.
void Transpose16(const __m128i in[16], __m128i out[16]) {
  __m128i a[16], b[16], c[16];
  for (int i = 0; i < 8; ++i) {
    a[2 * i] = _mm_unpacklo_epi8(in[2 * i], in[2 * i + 1]);
    a[2 * i + 1] = _mm_unpackhi_epi8(in[2 * i], in[2 * i + 1]);
  }
  for (int g = 0; g < 4; ++g) {  // rows 4g .. 4g + 3
    const __m128i* p = a + 4 * g;
    b[4 * g] = _mm_unpacklo_epi16(p[0], p[2]);
    b[4 * g + 1] = _mm_unpackhi_epi16(p[0], p[2]);
    b[4 * g + 2] = _mm_unpacklo_epi16(p[1], p[3]);
    b[4 * g + 3] = _mm_unpackhi_epi16(p[1], p[3]);
  }
  for (int h = 0; h < 2; ++h)  // rows 8h .. 8h + 7
    for (int q = 0; q < 4; ++q) {
      c[8 * h + 2 * q] = _mm_unpacklo_epi32(b[8 * h + q], b[8 * h + 4 + q]);
      c[8 * h + 2 * q + 1] = _mm_unpackhi_epi32(b[8 * h + q], b[8 * h + 4 + q]);
    }
  for (int j = 0; j < 8; ++j) {
    out[2 * j] = _mm_unpacklo_epi64(c[j], c[8 + j]);
    out[2 * j + 1] = _mm_unpackhi_epi64(c[j], c[8 + j]);
  }
}

// Sixteen starts at a time: the running smallest and largest of each start's samples grow one
// sample a step, and the spreads come out by step; a transpose puts them by start. Spreads of
// runs past the block's end are never read.
void FillSpreads(RunFlattenCache* cache, const u8 samples[64]) {
  u8 padded[80];
  memcpy(padded, samples, 64);
  memset(padded + 64, 0, 16);
  for (u32 first = 0; first < 64; first += 16) {
    __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + first)), hi = lo;
    __m128i bySteps[16], byStarts[16];
    bySteps[0] = _mm_setzero_si128();
    for (u32 k = 1; k < 16; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + first + k));
      lo = _mm_min_epu8(lo, v);
      hi = _mm_max_epu8(hi, v);
      bySteps[k] = _mm_sub_epi8(hi, lo);
    }
    Transpose16(bySteps, byStarts);
    for (u32 s = 0; s < 16; ++s)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(cache->Spread[first + s]), byStarts[s]);
  }
  // Ranks by a counting sort: the samples below each value, then one by one in order.
  // The sums (at most 64) sixteen counts at a time: each lane adds those before it in its
  // sixteen, then the sum of the sixteens before.
  alignas(16) u8 below[256];
  memset(below, 0, sizeof(below));
  for (u32 i = 0; i < 64; ++i) ++below[samples[i]];
  u32 sum = 0;
  for (u32 v = 0; v < 256; v += 16) {
    __m128i* at = reinterpret_cast<__m128i*>(below + v);
    const __m128i counts = _mm_load_si128(at);
    __m128i upTo = _mm_add_epi8(counts, _mm_slli_si128(counts, 1));
    upTo = _mm_add_epi8(upTo, _mm_slli_si128(upTo, 2));
    upTo = _mm_add_epi8(upTo, _mm_slli_si128(upTo, 4));
    upTo = _mm_add_epi8(upTo, _mm_slli_si128(upTo, 8));
    upTo = _mm_add_epi8(upTo, _mm_set1_epi8(char(sum)));
    _mm_store_si128(at, _mm_sub_epi8(upTo, counts));
    sum = u32(_mm_extract_epi16(upTo, 7)) >> 8;
  }
  u64 before = 0;
  cache->RanksBefore[0] = 0;
  for (u32 i = 0; i < 64; ++i) {
    const u32 r = below[samples[i]]++;
    cache->ValueOfRank[r] = samples[i];
    before |= u64(1) << r;
    cache->RanksBefore[i + 1] = before;
  }
  cache->Ready = 1;
}

// The length of the group from `start`: spreads only grow with the length, so the lengths
// whose spread is within the tolerance are a prefix, and the first one beyond it (or the limit)
// is the group's length.
inline u32 GroupLength(const u8 spread[16], u32 limit, u32 tolerance) {
  const __m128i t = _mm_set1_epi8(char(tolerance > 255 ? 255 : tolerance));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(spread));
  const u32 within = u32(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, t), t)));
  return u32(__builtin_ctz(~within | (1u << limit)));
}

// The median of the group of n samples from `start`, from the set of its samples' ranks: the
// middle one or two set bits name the middle samples.
u8 GroupMedian(RunFlattenCache* cache, u32 start, u32 n) {
  if (cache->MedianLength[start] == n) return cache->Median[start];  // the group as it was last time
  u64 ranks = cache->RanksBefore[start + n] ^ cache->RanksBefore[start];
  cache->MedianLength[start] = u8(n);
  for (u32 k = (n - 1) / 2; k; --k) ranks &= ranks - 1;  // drop the lower half
  const u32 lower = cache->ValueOfRank[__builtin_ctzll(ranks)];
  u32 median = lower;
  if (!(n & 1)) {
    ranks &= ranks - 1;
    median = (lower + cache->ValueOfRank[__builtin_ctzll(ranks)]) >> 1;
  }
  cache->Median[start] = u8(median);
  return u8(median);
}

}  // namespace

void RunFlatten(u8 out[64], const u8 samples[64], u32 tolerance, u32* smallestBreak,
                RunFlattenCache* cache) {
  if (!cache) {
    RunFlattenModel(out, samples, tolerance, smallestBreak);
    return;
  }
  if (!cache->Ready) FillSpreads(cache, samples);
  u32 smallest = 256;
  u32 start = 0;
  // Room for sixteen past every group's start, so that each group is one store.
  alignas(16) u8 flat[64 + 16];
  while (start < 64) {
    const u32 limit = 64 - start < 16 ? 64 - start : 16;
    const u8* spread = cache->Spread[start];
    const u32 n = GroupLength(spread, limit, tolerance);
    if (n < limit && spread[n] < smallest) smallest = spread[n];
    const u8 median = GroupMedian(cache, start, n);
    // Sixteen at once: the next groups write over what lies past this one.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(flat + start), _mm_set1_epi8(char(median)));
    start += n;
  }
  memcpy(out, flat, 64);
  if (smallestBreak) *smallestBreak = smallest;
}

u32 RunFillSplit(const u8 flat[64], RunFillRun runs[64], u32* lastAlone) {
  u32 count = 0;
  u32 i = 0;
  while (i < 63) {
    RunFillRun run;
    run.Start = static_cast<u8>(i);
    if (flat[i] == flat[i + 1]) {
      u32 n = 1;
      while (n < 16 && i + n < 64 && flat[i + n] == flat[i]) ++n;
      run.Length = static_cast<u8>(n);
      run.Repeat = 1;
    } else {
      u32 p = i + 1;
      while (p < i + 16 && (p == 63 || (p < 63 && flat[p] != flat[p + 1]))) ++p;
      run.Length = static_cast<u8>(p - i);
      run.Repeat = 0;
    }
    runs[count++] = run;
    i += run.Length;
  }
  *lastAlone = i == 63;
  return count;
}

s32 RunRateModel(u32 rcol, const u8 flat[64], u32 rrun) {
  RunFillRun runs[64];
  u32 lastAlone;
  u32 n = RunFillSplit(flat, runs, &lastAlone);
  s64 rate = 0;
  for (u32 k = 0; k < n; ++k) {
    u32 colours = runs[k].Repeat ? 1 : runs[k].Length;
    rate += static_cast<s64>(colours) * rcol + rrun + 256;
  }
  if (lastAlone) rate += rcol;
  return static_cast<s32>(rate);
}

namespace {

// Bit i (0..62) set when sample i equals sample i + 1.
u64 EqualNextMask(const u8 flat[64]) {
  u64 mask = 0;
  for (int k = 0; k < 64; k += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(flat + k));
    // The next sixteen: the following chunk's first sample moved into the last lane.
    __m128i next = _mm_srli_si128(v, 1);
    if (k < 48) next = _mm_insert_epi16(next, (flat[k + 16] << 8) | flat[k + 15], 7);
    mask |= u64(u32(_mm_movemask_epi8(_mm_cmpeq_epi8(v, next))) & 0xFFFF) << k;
  }
  return mask & ~(u64(1) << 63);  // sample 63 has no next one
}

}  // namespace

// The runs of RunFillSplit read off the mask of equal neighbours: a repeat run spans the set
// bits from its start (and one sample more), a run of singles ends before the next set bit.
s32 RunRate(u32 rcol, const u8 flat[64], u32 rrun) {
  const u64 equal = EqualNextMask(flat);
  s64 rate = 0;
  u32 i = 0;
  while (i < 63) {
    u32 length;
    if (equal >> i & 1) {
      const u32 chain = u32(__builtin_ctzll(~(equal >> i)));  // set bits from i on
      length = chain + 1 < 16 ? chain + 1 : 16;
      rate += s64(rcol) + rrun + 256;
    } else {
      const u64 ahead = equal >> (i + 1);
      const u32 toNextEqual = ahead ? u32(__builtin_ctzll(ahead)) + 1 : 64 - i;
      length = toNextEqual < 16 ? toNextEqual : 16;
      rate += s64(length) * rcol + rrun + 256;
    }
    i += length;
  }
  if (i == 63) rate += rcol;  // a lone last sample
  return s32(rate);
}

// Both unrolled: gcc leaves a loop of five instructions to a byte, clang unrolls it itself.
void RunGatherScan(u8 out[64], const u8 block[64], u32 scan) {
  const u8* order = kRunScanOrders[scan];
#pragma GCC unroll 8
  for (int i = 0; i < 64; ++i) out[i] = block[order[i]];
}

void RunScatterScan(u8 block[64], const u8 scanned[64], u32 scan) {
  const u8* order = kRunScanOrders[scan];
#pragma GCC unroll 8
  for (int i = 0; i < 64; ++i) block[order[i]] = scanned[i];
}

u32 RunChooseScanModel(const u8 block[64]) {
  u32 best = 0, bestCost = ~0u;
  for (u32 s = 0; s < 16; ++s) {
    const u8* order = kRunScanOrders[s];
    u32 cost = 1;
    for (int i = 1; i < 64; ++i) {
      int d = block[order[i]] - block[order[i - 1]];
      if (d) cost += static_cast<u32>(d < 0 ? -d : d) + 1;
    }
    if (cost < bestCost) {
      bestCost = cost;
      best = s;
    }
  }
  return best;
}

namespace {

// The steps of the scans by kind: most consecutive scan positions are neighbours in the block
// (p and p + 1, p + 7, p + 8 or p + 9, p the smaller), so a scan's roughness is a masked sum over
// the block's differences to those neighbours, and the few other steps are taken one by one.
const u32 kNeighbourSteps[4] = {1, 7, 8, 9};

struct ScanSteps {
  alignas(16) u8 Mask[16][4][64];  // 0xFF at p for the scan's steps from p to p + kNeighbourSteps[k]
  u64 Bits[16][4];                 // the same as bits
  u8 Other[16][64][2];             // the other steps
  u8 OtherCount[16];
};

ScanSteps MakeScanSteps() {
  ScanSteps t{};
  for (u32 s = 0; s < 16; ++s) {
    const u8* order = kRunScanOrders[s];
    for (u32 i = 1; i < 64; ++i) {
      const u32 a = order[i - 1] < order[i] ? order[i - 1] : order[i];
      const u32 b = order[i - 1] < order[i] ? order[i] : order[i - 1];
      u32 k = 4;
      for (u32 j = 0; j < 4; ++j)
        if (b - a == kNeighbourSteps[j]) k = j;
      if (k < 4) {
        t.Mask[s][k][a] = 0xFF;
        t.Bits[s][k] |= u64(1) << a;
      } else {
        t.Other[s][t.OtherCount[s]][0] = u8(a);
        t.Other[s][t.OtherCount[s]][1] = u8(b);
        ++t.OtherCount[s];
      }
    }
  }
  return t;
}

const ScanSteps g_scanSteps = MakeScanSteps();

inline __m128i AbsDiff(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

inline u32 Popcount64(u64 v) { return u32(__builtin_popcountll(v)); }

}  // namespace

u32 RunChooseScan(const u8 block[64]) {
  u8 padded[80];
  memcpy(padded, block, 64);
  memset(padded + 64, 0, 16);
  // For each kind of neighbour: the 64 differences |block[p] - block[p + step]| (those past the
  // block are never selected), each plus 1 when not 0, so that one sum gives both parts of a
  // step's roughness. A difference of 255 saturates at 255; the bits of those add their 1 back.
  __m128i rough[4][4];
  u64 saturated[4];
  u64 anySaturated = 0;
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1), full = _mm_set1_epi8(-1);
  for (u32 k = 0; k < 4; ++k) {
    saturated[k] = 0;
    for (u32 q = 0; q < 4; ++q) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + 16 * q));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + 16 * q + kNeighbourSteps[k]));
      const __m128i diff = AbsDiff(a, b);
      rough[k][q] = _mm_adds_epu8(diff, _mm_min_epu8(diff, one));
      saturated[k] |= u64(u32(_mm_movemask_epi8(_mm_cmpeq_epi8(diff, full)))) << (16 * q);
    }
    anySaturated |= saturated[k];
  }
  u32 best = 0, bestCost = ~0u;
  for (u32 s = 0; s < 16; ++s) {
    __m128i sum = zero;
    u32 cost = 1;
    for (u32 k = 0; k < 4; ++k) {
      const u8* mask = g_scanSteps.Mask[s][k];
      for (u32 q = 0; q < 4; ++q) {
        const __m128i m = _mm_load_si128(reinterpret_cast<const __m128i*>(mask + 16 * q));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_and_si128(rough[k][q], m), zero));
      }
    }
    if (anySaturated)
      for (u32 k = 0; k < 4; ++k) cost += Popcount64(saturated[k] & g_scanSteps.Bits[s][k]);
    cost += u32(_mm_cvtsi128_si32(sum) + _mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
    for (u32 j = 0; j < g_scanSteps.OtherCount[s]; ++j) {
      const int d = block[g_scanSteps.Other[s][j][0]] - block[g_scanSteps.Other[s][j][1]];
      if (d) cost += u32(d < 0 ? -d : d) + 1;
    }
    if (cost < bestCost) {
      bestCost = cost;
      best = s;
    }
  }
  return best;
}
