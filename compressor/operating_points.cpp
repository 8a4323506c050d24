#include "compressor/operating_points.h"

#include <assert.h>
#include <emmintrin.h>
#include <stddef.h>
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

namespace {

// The points' rates and their distortions moved by 2^31 copied out in order, four points (three
// 16-byte loads) at a time where four are left; returns the least distortion. Written out,
// because gcc vectorises the plain loop by assembling each vector through the stack, and every
// one of those loads then waits on four stores.
static_assert(sizeof(OperatingPoint) == 12 && offsetof(OperatingPoint, Rate) == 0 &&
                  offsetof(OperatingPoint, Distortion) == 4,
              "the loads below take Rate and Distortion as words 0 and 1 of each 3");
u32 CopyRatesAndDistortions(const OperatingPoint* points, u32 count, s32* rates, s32* distortions) {
  const __m128i bias = _mm_set1_epi32(INT32_MIN);
  __m128i least = _mm_set1_epi32(s32(points[0].Distortion ^ 0x80000000u));
  u32 i = 0;
  for (; i + 4 <= count; i += 4) {
    const float* at = reinterpret_cast<const float*>(points + i);
    // Words 0-3, 4-7 and 8-11: rates are words 0, 3, 6, 9 and distortions 1, 4, 7, 10.
    const __m128 a = _mm_loadu_ps(at), b = _mm_loadu_ps(at + 4), c = _mm_loadu_ps(at + 8);
    const __m128 bc = _mm_shuffle_ps(b, c, _MM_SHUFFLE(0, 1, 0, 2));  // words 6, 4, 9, 8
    const __m128 r = _mm_shuffle_ps(a, bc, _MM_SHUFFLE(2, 0, 3, 0));   // words 0, 3, 6, 9
    const __m128 ab = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 1));   // words 1, 1, 4, 4
    const __m128 bc2 = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 2, 3, 3));  // words 7, 7, 10, 10
    const __m128i d = _mm_xor_si128(_mm_castps_si128(_mm_shuffle_ps(ab, bc2, _MM_SHUFFLE(2, 0, 2, 0))), bias);
    _mm_store_si128(reinterpret_cast<__m128i*>(rates + i), _mm_castps_si128(r));
    _mm_store_si128(reinterpret_cast<__m128i*>(distortions + i), d);
    const __m128i less = _mm_cmplt_epi32(d, least);
    least = _mm_or_si128(_mm_and_si128(less, d), _mm_andnot_si128(less, least));
  }
  alignas(16) s32 lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), least);
  s32 smallest = lanes[0];
  for (u32 k = 1; k < 4; ++k) smallest = lanes[k] < smallest ? lanes[k] : smallest;
  for (; i < count; ++i) {
    rates[i] = points[i].Rate;
    distortions[i] = s32(points[i].Distortion ^ 0x80000000u);
    smallest = distortions[i] < smallest ? distortions[i] : smallest;
  }
  return u32(smallest) ^ 0x80000000u;
}

}  // namespace

// The same choices as the model, four points at a time: the points dearer and less distorted
// than the current one are found by compares over copies of the rates and distortions (the
// distortions moved by 2^31 so that a signed compare orders them), then looked at in their
// order exactly as the model looks at them.
u32 HullBySlope(OperatingPoint* points, u32 count) {
  if (!count) return 0;
  assert(count <= kMaxCandidates);
  alignas(16) s32 rates[kMaxCandidates + 3];
  alignas(16) s32 distortions[kMaxCandidates + 3];
  const u32 least = CopyRatesAndDistortions(points, count, rates, distortions);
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
