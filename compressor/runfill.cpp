#include "compressor/runfill.h"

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

void RunCacheClear(RunFlattenCache* cache) { memset(cache->Known, 0, sizeof(cache->Known)); }

void RunFlatten(u8 out[64], const u8 samples[64], u32 tolerance, u32* smallestBreak,
                RunFlattenCache* cache) {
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
    u8 median;
    if (cache && cache->Known[start][n]) {
      median = cache->Median[start][n];
    } else {
      median = MedianOf(samples + start, n);
      if (cache) {
        cache->Known[start][n] = 1;
        cache->Median[start][n] = median;
      }
    }
    memset(out + start, median, n);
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
