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
  memset(cache->Known, 0, sizeof(cache->Known));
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

void FillSpreads(RunFlattenCache* cache, const u8 samples[64]) {
  for (u32 s = 0; s < 64; ++s) {
    u32 lo = samples[s], hi = samples[s];
    u8* spread = cache->Spread[s];
    spread[0] = 0;
    const u32 limit = 64 - s < 16 ? 64 - s : 16;
    for (u32 k = 1; k < limit; ++k) {
      const u32 v = samples[s + k];
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
      spread[k] = u8(hi - lo);
    }
  }
  cache->Ready = 1;
}

// The length of the group from `start`: spreads only grow with the length, so the lengths
// whose spread is within the tolerance are a prefix, and their number is the group's length.
inline u32 GroupLength(const u8 spread[16], u32 limit, u32 tolerance) {
  const __m128i t = _mm_set1_epi8(char(tolerance > 255 ? 255 : tolerance));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(spread));
  const u32 within = u32(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, t), t)));
  return u32(__builtin_popcount(within & ((1u << limit) - 1)));
}

// The median of n (1..16) samples without sorting them: a sample's rank is the number of samples
// below it plus the equal ones before it, so ranks are 0 .. n - 1 and the middle ranks pick the
// same values a sort would. Lanes from n on hold 255 and come after every real sample of 255.
u8 MedianByRank(const u8* samples, u32 n) {
  u8 group[16];
  memset(group, 255, 16);
  memcpy(group, samples, n);
  const __m128i bias = _mm_set1_epi8(char(0x80));  // unsigned order through signed compares
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(group));
  const __m128i vs = _mm_xor_si128(v, bias);
  const u32 low = (n - 1) / 2, high = n / 2;
  u32 a = 0, b = 0;
  for (u32 i = 0; i < n; ++i) {
    const __m128i x = _mm_set1_epi8(char(group[i]));
    const u32 below = u32(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_xor_si128(x, bias), vs)));
    const u32 equal = u32(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v)));
    const u32 rank = u32(__builtin_popcount(below | (equal & ((1u << i) - 1))));
    if (rank == low) a = group[i];
    if (rank == high) b = group[i];
  }
  return u8((a + b) >> 1);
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
  while (start < 64) {
    const u32 limit = 64 - start < 16 ? 64 - start : 16;
    const u8* spread = cache->Spread[start];
    const u32 n = GroupLength(spread, limit, tolerance);
    if (n < limit && spread[n] < smallest) smallest = spread[n];
    u8 median;
    if (cache->Known[start] >> (n - 1) & 1) {
      median = cache->Median[start][n];
    } else {
      median = MedianByRank(samples + start, n);
      cache->Known[start] = u16(cache->Known[start] | 1u << (n - 1));
      cache->Median[start][n] = median;
    }
    // Sixteen at once where they fit: the next groups write over what lies past this one.
    if (start <= 48) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + start), _mm_set1_epi8(char(median)));
    else memset(out + start, median, n);
    start += n;
  }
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

s32 RunRate(u32 rcol, const u8 flat[64], u32 rrun) {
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

void RunGatherScan(u8 out[64], const u8 block[64], u32 scan) {
  const u8* order = kRunScanOrders[scan];
  for (int i = 0; i < 64; ++i) out[i] = block[order[i]];
}

void RunScatterScan(u8 block[64], const u8 scanned[64], u32 scan) {
  const u8* order = kRunScanOrders[scan];
  for (int i = 0; i < 64; ++i) block[order[i]] = scanned[i];
}

u32 RunChooseScan(const u8 block[64]) {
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
