#include "compressor/operating_points.h"

#include <assert.h>
#include <emmintrin.h>
#include <stdint.h>

namespace {

const s32 kRateCeiling = 1 << 20;

// Moves the chosen points (by index, in order) to the front.
u32 KeepInOrder(OperatingPoint* points, const u32* keep, u32 kept) {
  OperatingPoint chosen[kMaxCandidates];
  for (u32 i = 0; i < kept; ++i) chosen[i] = points[keep[i]];
  for (u32 i = 0; i < kept; ++i) points[i] = chosen[i];
  return kept;
}

// Cheapest point, smaller distortion on ties; `count` when none qualifies.
u32 Cheapest(const OperatingPoint* points, u32 count, bool capRate) {
  u32 best = count;
  for (u32 i = 0; i < count; ++i) {
    if (capRate && points[i].Rate > kRateCeiling) continue;
    if (best == count || points[i].Rate < points[best].Rate ||
        (points[i].Rate == points[best].Rate && points[i].Distortion < points[best].Distortion))
      best = i;
  }
  return best;
}

// The points still worth looking at while a chain of points is followed, in their own order.
// Each next point of the chain below costs more and has less distortion than the one before,
// so a point that is not dearer with less distortion than the current one never is for a later
// one either: it leaves the list for good, and the choices among the rest are the same.
struct LivePoints {
  u16 Index[kMaxCandidates];
  u32 Count;
  explicit LivePoints(u32 count) : Count(count) {
    for (u32 i = 0; i < count; ++i) Index[i] = u16(i);
  }
};

// Point i, dearer and less distorted than point cur, becomes the next hull point when its
// slope from cur is the steepest so far, the cheaper on equal slopes (the first on full ties).
inline void LookAtNext(const OperatingPoint* points, u32 cur, u32 i, u32 count, u32* next,
                       double* bestSlope) {
  const OperatingPoint& p = points[i];
  const double rateStep = static_cast<double>(p.Rate) - points[cur].Rate;
  const double slope = (static_cast<double>(points[cur].Distortion) - p.Distortion) / rateStep;
  if (*next == count || slope > *bestSlope || (slope == *bestSlope && p.Rate < points[*next].Rate)) {
    *next = i;
    *bestSlope = slope;
  }
}

}  // namespace

u32 ParetoByRate(OperatingPoint* points, u32 count) {
  if (!count) return 0;
  assert(count <= kMaxCandidates);
  u32 keep[kMaxCandidates];
  u32 kept = 0;
  u32 cur = Cheapest(points, count, true);
  if (cur == count) return 0;
  LivePoints live(count);
  for (;;) {
    keep[kept++] = cur;
    if (points[cur].Distortion == 0) break;
    const s32 rate = points[cur].Rate;
    const u32 distortion = points[cur].Distortion;
    u32 next = count;
    u32 still = 0;
    for (u32 k = 0; k < live.Count; ++k) {
      const u32 i = live.Index[k];
      const OperatingPoint& p = points[i];
      if (p.Rate > kRateCeiling || p.Rate <= rate || p.Distortion >= distortion) continue;
      live.Index[still++] = u16(i);
      if (next == count || p.Rate < points[next].Rate ||
          (p.Rate == points[next].Rate && p.Distortion < points[next].Distortion))
        next = i;
    }
    live.Count = still;
    if (next == count) break;
    cur = next;
  }
  return KeepInOrder(points, keep, kept);
}

u32 HullBySlopeModel(OperatingPoint* points, u32 count) {
  if (!count) return 0;
  u32 least = points[0].Distortion;
  for (u32 i = 1; i < count; ++i)
    if (points[i].Distortion < least) least = points[i].Distortion;
  u32 keep[kMaxCandidates];
  u32 kept = 0;
  u32 cur = Cheapest(points, count, false);
  for (;;) {
    keep[kept++] = cur;
    if (points[cur].Distortion == least) break;
    u32 next = count;
    double bestSlope = 0;
    for (u32 i = 0; i < count; ++i) {
      const OperatingPoint& p = points[i];
      if (p.Rate <= points[cur].Rate || p.Distortion >= points[cur].Distortion) continue;
      LookAtNext(points, cur, i, count, &next, &bestSlope);
    }
    if (next == count) break;  // the least distortion sits at a rate not above the current one
    cur = next;
  }
  return KeepInOrder(points, keep, kept);
}

// The same choices as the model, four points at a time: the points dearer and less distorted
// than the current one are found by compares over copies of the rates and distortions (the
// distortions moved by 2^31 so that a signed compare orders them), then looked at in their
// order exactly as the model looks at them.
u32 HullBySlope(OperatingPoint* points, u32 count) {
  if (!count) return 0;
  assert(count <= kMaxCandidates);
  alignas(16) s32 rates[kMaxCandidates + 3];
  alignas(16) s32 distortions[kMaxCandidates + 3];
  u32 least = points[0].Distortion;
  for (u32 i = 0; i < count; ++i) {
    rates[i] = points[i].Rate;
    distortions[i] = s32(points[i].Distortion ^ 0x80000000u);
    if (points[i].Distortion < least) least = points[i].Distortion;
  }
  for (u32 i = count; i % 4; ++i) {  // never dearer than any point
    rates[i] = INT32_MIN;
    distortions[i] = INT32_MAX;
  }
  u32 keep[kMaxCandidates];
  u32 kept = 0;
  u32 cur = Cheapest(points, count, false);
  for (;;) {
    keep[kept++] = cur;
    if (points[cur].Distortion == least) break;
    const __m128i curRate = _mm_set1_epi32(points[cur].Rate);
    const __m128i curDistortion = _mm_set1_epi32(s32(points[cur].Distortion ^ 0x80000000u));
    u32 next = count;
    double bestSlope = 0;
    for (u32 first = 0; first < count; first += 4) {
      const __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(rates + first));
      const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(distortions + first));
      const __m128i better = _mm_and_si128(_mm_cmpgt_epi32(r, curRate), _mm_cmplt_epi32(d, curDistortion));
      for (u32 bits = u32(_mm_movemask_ps(_mm_castsi128_ps(better))); bits; bits &= bits - 1) {
        LookAtNext(points, cur, first + u32(__builtin_ctz(bits)), count, &next, &bestSlope);
      }
    }
    if (next == count) break;  // the least distortion sits at a rate not above the current one
    cur = next;
  }
  return KeepInOrder(points, keep, kept);
}

u32 ThinPoints(OperatingPoint* points, u32 count, u32 limit) {
  if (count <= limit) return count;
  for (u32 k = 1; k < limit; ++k) points[k] = points[k * (count - 1) / (limit - 1)];
  return limit;
}
