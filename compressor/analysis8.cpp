#include "compressor/analysis8.h"

#include <assert.h>
#include <emmintrin.h>
#include <math.h>
#include <string.h>

#include "compressor/bit_allocation.h"
#include "compressor/block_coding.h"
#include "compressor/coeff_coding.h"
#include "compressor/fanout.h"
#include "compressor/fdct.h"
#include "compressor/operating_points.h"
#include "compressor/quantise.h"
#include "compressor/runfill.h"
#include "compressor/sad.h"
#include "compressor/scratch.h"
#include "decoder/allocator.h"

namespace {

// Appends within the fixed capacity of a candidate list.
struct PointList {
  OperatingPoint* Points;
  u32 Count;
  void Add(u32 type, u32 parameter, s64 rate, u32 distortion) {
    assert(Count < kMaxCandidates);
    if (Count >= kMaxCandidates) return;
    Points[Count++] = OperatingPoint{s32(rate), distortion, u16(parameter), u8(type)};
  }
};

// Row pitch of a block's copied search window: 31 offsets, 7 more samples of the last one, and
// the row kernel's reads beyond; its rows, the same way down.
const ptrdiff_t kSearchPitch = 48;
const u32 kSearchRows = 2 * kMotionRange + 8;
static_assert(2 * kMotionRange + 1 <= 32, "a row's sums fit the 32 lanes RowLeast and RowFirst look at");

inline __m128i MinU16(__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }

// The smallest of 32 sums.
inline u32 RowLeast(const u16 sums[32]) {
  const __m128i* v = reinterpret_cast<const __m128i*>(sums);
  __m128i m = MinU16(MinU16(_mm_load_si128(v), _mm_load_si128(v + 1)),
                     MinU16(_mm_load_si128(v + 2), _mm_load_si128(v + 3)));
  m = MinU16(m, _mm_srli_si128(m, 8));
  m = MinU16(m, _mm_srli_si128(m, 4));
  m = MinU16(m, _mm_srli_si128(m, 2));
  return u32(_mm_cvtsi128_si32(m) & 0xFFFF);
}

// The first index with sum `value` in the search order: from `nonNegative` up, then from 0.
inline u32 RowFirst(const u16 sums[32], u32 value, u32 nonNegative) {
  const __m128i* v = reinterpret_cast<const __m128i*>(sums);
  const __m128i want = _mm_set1_epi16(short(value));
  u32 mask = 0;
  for (int k = 0; k < 4; k += 2) {
    const __m128i a = _mm_cmpeq_epi16(_mm_load_si128(v + k), want);
    const __m128i b = _mm_cmpeq_epi16(_mm_load_si128(v + k + 1), want);
    mask |= u32(_mm_movemask_epi8(_mm_packs_epi16(a, b))) << (8 * k);
  }
  const u32 ahead = mask & (~0u << nonNegative);
  return u32(__builtin_ctz(ahead ? ahead : mask));
}

// Offsets in search order: 0, 1, .., hi, lo, .., -1.
u32 SearchOrder(s32 lo, s32 hi, s32 out[64]) {
  u32 n = 0;
  for (s32 v = 0; v <= hi; ++v) out[n++] = v;
  for (s32 v = lo; v < 0; ++v) out[n++] = v;
  return n;
}

// The search on the plane's fields as arguments: the compilers keep them in registers through
// the window's copy that way (taken from the record, more of the search went to reloads).
MotionVector SearchBlock(const u8* reference, const u8* source, u32 width, u32 height, u32 x, u32 y,
                         u32 range) {
  const ptrdiff_t pitch = width;
  const s32 r = s32(range > kMotionRange ? kMotionRange : range);
  const s32 loX = s32(x) - r < 0 ? -s32(x) : -r;
  const s32 hiX = s32(x + 8) + r > s32(width) ? s32(width) - s32(x) - 8 : r;
  const s32 loY = s32(y) - r < 0 ? -s32(y) : -r;
  const s32 hiY = s32(y + 8) + r > s32(height) ? s32(height) - s32(y) - 8 : r;
  s32 xs[64], ys[64];
  const u32 nx = SearchOrder(loX, hiX, xs), ny = SearchOrder(loY, hiY, ys);
  // The searched part of the reference, copied with room on the right for the row kernel's
  // reads (the candidates of one row are priced together).
  const u32 windowWidth = nx + 7, windowHeight = ny + 7;
  alignas(32) u8 window[kSearchRows * kSearchPitch];
  const u8* from = reference + (s32(y) + loY) * pitch + (s32(x) + loX);
  const u8* planeEnd = reference + ptrdiff_t(height) * pitch;
  for (u32 row = 0; row < windowHeight; ++row) {
    const u8* in = from + row * pitch;
    u8* to = window + row * kSearchPitch;
    // Whole 16-byte pieces where the plane goes on that far (what lies past the searched
    // columns only feeds sums that are never read), else sample by sample.
    if (in + kSearchPitch <= planeEnd) {
      for (int k = 0; k < kSearchPitch; k += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)));
    } else {
      for (u32 k = 0; k < windowWidth; ++k) to[k] = in[k];
      for (u32 k = windowWidth; k < kSearchPitch; ++k) to[k] = 0;
    }
  }
  u8 block[64];
  BlockGet(block, source + y * pitch + x, pitch);
  // Row by row in the search order, the first offset (in the order) with the smallest sum: a
  // row changes the best only with a sum below it, and then at the first offset in the order
  // that has the row's smallest sum. Once the best is 0 nothing can replace it, so the search
  // ends there (the zero sum at a column that is a multiple of 4 included).
  const u32 nonNegative = u32(-loX);  // index of offset 0 in a row's sums
  u32 best = 0x10000;
  s32 bx = 0, by = 0;
  for (u32 j = 0; j < ny && best; ++j) {
    alignas(16) u16 sums[32];
    memset(sums, 0xFF, sizeof(sums));  // the lanes past the row's offsets never win
    SadRow8x8(block, window + (ys[j] - loY) * kSearchPitch, kSearchPitch, nx, sums);
    const u32 least = RowLeast(sums);
    if (least >= best) continue;
    best = least;
    const u32 at = RowFirst(sums, least, nonNegative);
    bx = loX + s32(at);
    by = ys[j];
  }
  return MotionVector{s8(bx), s8(by)};
}

}  // namespace

MotionVector MotionSearchBlock(const PlaneSamples& plane, u32 x, u32 y, u32 range) {
  return SearchBlock(plane.Reference, plane.Source, plane.Width, plane.Height, x, y, range);
}

namespace {

struct MotionJob {
  const AnalysisPlane* Plane;
  u32 Range;
};

void MotionWork(void* context, u32 k) {
  const MotionJob* job = static_cast<const MotionJob*>(context);
  const PlaneSamples& pl = job->Plane->Samples;
  const u32 perRow = pl.Width / 8;
  BlockDecision* d = &job->Plane->Decisions[k];
  const MotionVector v = MotionSearchBlock(pl, (k % perRow) * 8, (k / perRow) * 8, job->Range);
  d->MotionX = v.X;
  d->MotionY = v.Y;
}

}  // namespace

void MotionSearch(const AnalysisPlane& plane, u32 range, FanOutPool* pool) {
  MotionJob job{&plane, range};
  const u32 blocks = (plane.Samples.Width / 8) * (plane.Samples.Height / 8);
  FanOutPoolRun(pool, FanOutThreads(), blocks, MotionWork, &job);
}

void SortSamples(const u8* in, u32 n, u8* out) {
  if (n > 256) {
    u32 counts[256] = {};
    for (u32 i = 0; i < n; ++i) ++counts[in[i]];
    u32 k = 0;
    for (u32 v = 0; v < 256; ++v)
      for (u32 c = counts[v]; c; --c) out[k++] = u8(v);
    return;
  }
  // Counts fit in bytes: sixteen bins are looked at together, only the used ones are visited,
  // and each value's copies are laid down sixteen at a time (past the end into spare room).
  // Of 256 samples only a value that is every sample counts to 256, which wraps to 0.
  alignas(16) u8 counts[256];
  memset(counts, 0, sizeof(counts));
  for (u32 i = 0; i < n; ++i) ++counts[in[i]];
  if (n == 256 && !counts[in[0]]) {
    memset(out, in[0], n);
    return;
  }
  u8 sorted[256 + 16];
  u32 k = 0;
  const __m128i zero = _mm_setzero_si128();
  for (u32 first = 0; first < 256; first += 16) {
    const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(counts + first));
    u32 used = ~u32(_mm_movemask_epi8(_mm_cmpeq_epi8(c, zero))) & 0xFFFF;
    while (used) {
      const u32 v = first + u32(__builtin_ctz(used));
      used &= used - 1;
      const __m128i copies = _mm_set1_epi8(char(v));
      for (u32 left = counts[v], at = k; left; left = left > 16 ? left - 16 : 0, at += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sorted + at), copies);
      k += counts[v];
    }
  }
  memcpy(out, sorted, n);
}

u8 FillColour(const u8* sorted, u32 n) { return u8((sorted[n / 2 - 1] + sorted[n / 2]) >> 1); }

// Every index below `base` holds a sample not above c and the answer lies in [base, base + n];
// a probe moves `base` by a mask rather than a jump, which went either way about as often as not.
u32 SortedFirstAbove(const u8* sorted, u32 from, u32 to, u32 c) {
  if (from >= to) return from;
  u32 base = from, n = to - from;
  while (n > 1) {
    const u32 half = n / 2;
    base += half & (0u - u32(sorted[base + half] <= c));
    n -= half;
  }
  return base + u32(sorted[base] <= c);
}

u32 SortedFirstAboveModel(const u8* sorted, u32 from, u32 to, u32 c) {
  while (from < to && sorted[from] <= c) ++from;
  return from;
}

namespace {

// The middle sample, or the truncated mean of the two middle ones.
u8 MedianOfSorted(const u8* s, u32 n) {
  if (n & 1) return s[n / 2];
  return u8((s[n / 2 - 1] + s[n / 2]) >> 1);
}

// Sum of |c - s[j]| over sorted samples from .. to - 1, from their running sums: the samples
// up to c below it, the others above.
inline u32 SortedError(const u8* s, const u32* sums, u32 from, u32 to, u32 c) {
  const u32 m = SortedFirstAbove(s, from, to, c);
  return c * (m - from) - (sums[m] - sums[from]) + (sums[to] - sums[m]) - c * (to - m);
}

}  // namespace

bool PatternColours(const u8 sorted[64], u8* e, u8* f) {
  if (sorted[0] == sorted[63]) return false;
  u32 sums[65];  // sums[j]: s0 + .. + s(j - 1)
  sums[0] = 0;
  for (u32 j = 0; j < 64; ++j) sums[j + 1] = sums[j] + sorted[j];
  u32 best = ~0u;
  s32 lastE = -1, lastF = -1;
  for (u32 i = 1; i < 64; ++i) {
    if (sorted[i] == sorted[i - 1]) continue;
    // Both medians take the split sample: the lower one of s0..si, the upper one of si..s63.
    const u8 ce = MedianOfSorted(sorted, i + 1);
    const u8 cf = MedianOfSorted(sorted + i, 64 - i);
    if (ce == lastE && cf == lastF) continue;
    lastE = ce;
    lastF = cf;
    const u32 err = SortedError(sorted, sums, 0, i, ce) + SortedError(sorted, sums, i, 64, cf);
    if (err < best) {
      best = err;
      *e = ce;
      *f = cf;
      if (err == 0) break;
    }
  }
  return true;
}

void PatternApply(const u8 samples[64], u8 e, u8 f, u8 out[64]) {
  for (int i = 0; i < 64; ++i) {
    const int de = samples[i] > e ? samples[i] - e : e - samples[i];
    const int df = samples[i] > f ? samples[i] - f : f - samples[i];
    out[i] = de < df ? e : f;
  }
}

namespace {

// Every block's list ends with Raw: lossless, at rate `raw`. A point that costs more than Raw never
// reaches the lower convex hull: from any hull point below Raw's rate, Raw's slope is steeper
// (it removes all the error for fewer bits), and the hull stops at Raw's zero error; it never
// is the cheapest point either. So the sweeps below leave such points out (and skip what it
// would take to price their error) without changing any block's hull.
void AddRunFillPoints(const u8 block[64], const PlaneTuning* t, s64 raw, PointList* list) {
  const u32 scan = RunChooseScan(block);
  u8 scanned[64];
  RunGatherScan(scanned, block, scan);
  RunFlattenCache cache;
  RunCacheClear(&cache);
  OperatingPoint sweep[257];
  u32 n = 0;
  u32 tolerance = 0;
  for (;;) {
    u8 flat[64];
    u32 brk;
    RunFlatten(flat, scanned, tolerance, &brk, &cache);
    const s64 rate = s64(RunRate(t->ColourRate, flat, t->RunValueRate)) + 1024;
    // Leaving out the points above Raw's rate only cuts the tail of the rate-ordered chain that
    // ParetoByRate keeps: its choice among cheaper points never looks at dearer ones.
    if (rate <= raw)
      sweep[n++] = OperatingPoint{s32(rate), BlockError(flat, scanned), u16(tolerance | scan << 8),
                                  u8(kBlockRunFill)};
    if (brk >= 256) break;
    tolerance = brk;
  }
  n = ParetoByRate(sweep, n);
  for (u32 i = 0; i < n; ++i)
    list->Add(kBlockRunFill, sweep[i].Parameter, sweep[i].Rate, sweep[i].Distortion);
}

void AddIntraDctPoints(const u8 block[64], const PlaneTuning* t, s64 raw, PointList* list) {
  s32 transform[64];
  DctForward8(block, transform);
  for (u32 level = 0; level < 16; ++level) {
    s16 coeffs[64];
    QuantIntra(level, transform, coeffs);
    if (!QuantHasAc(coeffs)) break;
    const s64 rate = s64(t->IntraDcRate) + 256 * s64(CoeffBitCount(coeffs)) + 1024;
    if (rate > raw) continue;
    u8 recon[64];
    IntraDctReconstruct(coeffs, level, recon);
    list->Add(kBlockIntraDct, level, rate, BlockError(recon, block));
  }
}

void AddMotionResiduePoints(const BlockInputs* in, const PlaneTuning* t, s64 raw, PointList* list) {
  // The steps' rates only grow with the bits read: none past Raw's rate is needed.
  const s64 fixed = s64(t->MotionRate) + 1792;
  const u32 maxBits = raw < fixed ? 0 : u32((raw - fixed) / 256);
  ResidueStep steps[128];
  const u32 n = ResidueSweep(in->Residue, in->Displaced, in->Source, steps, 128, maxBits);
  // A step whose error is not below an earlier one's costs more for no less error: it is
  // never on the lower hull (nor the cheapest point), so it is left out here.
  u32 least = ~0u;
  for (u32 m = 0; m < n; ++m) {
    const s64 rate = fixed + 256 * s64(steps[m].Bits);
    if (rate > raw) break;
    if (steps[m].Error < least) {
      list->Add(kBlockMotionResidue, m, rate, steps[m].Error);
      least = steps[m].Error;
    }
    if (steps[m].Error == 0) break;
  }
}

void AddInterDctPoints(const BlockInputs* in, const PlaneTuning* t, s64 raw, PointList* list) {
  s32 transform[64];
  DctForwardResidue8(in->Residue, transform);
  for (u32 level = 0; level < 16; ++level) {
    s16 coeffs[64];
    QuantInter(level, transform, coeffs);
    const bool ac = QuantHasAc(coeffs);
    const s64 rate = s64(t->InterDcRate) + 256 * s64(CoeffBitCount(coeffs)) + t->MotionRate + 1024;
    if (rate <= raw) {
      u8 recon[64];
      InterDctReconstruct(coeffs, level, in->Displaced, recon);
      list->Add(kBlockInterDct, level, rate, BlockError(recon, in->Source));
    }
    if (!ac) break;
  }
}

}  // namespace

namespace {

// The list's parts are kept in line with the lists (their count stays in a register).
#define CANDIDATES_INLINE inline __attribute__((always_inline))

// Skip and Fill, which every block gets first; true when the list ends there (an error of 0).
CANDIDATES_INLINE bool AddSkipAndFill(const BlockInputs* in, const PlaneTuning* t, PointList* list,
                                      u8 sorted[64]) {
  const u8* src = in->Source;
  if (in->Inter) {
    const u32 err = BlockError(src, in->Same);
    list->Add(kBlockSkip, 0, 0, err);
    if (err == 0) return true;
  }
  SortSamples(src, 64, sorted);
  const u8 colour = FillColour(sorted, 64);
  const u32 fillErr = SadConstant8x8(src, 8, colour);
  list->Add(kBlockFill, colour, t->ColourRate, fillErr);
  return fillErr == 0;
}

// The end of the whole list: IntraDct, then in inter frames MotionResidue, InterDct and
// MotionCopy, then Raw.
CANDIDATES_INLINE void AddTransformMotionAndRaw(const BlockInputs* in, const PlaneTuning* t, s64 raw,
                                                PointList* list) {
  AddIntraDctPoints(in->Source, t, raw, list);
  if (in->Inter) {
    AddMotionResiduePoints(in, t, raw, list);
    AddInterDctPoints(in, t, raw, list);
    list->Add(kBlockMotionCopy, 0, t->MotionRate, BlockError(in->Displaced, in->Source));
  }
  list->Add(kBlockRaw, 0, raw, 0);
}

}  // namespace

s64 LeastPatternRunFillRate(const PlaneTuning* t) {
  const s64 col = t->ColourRate;
  // Pattern: one pattern block and two colours.
  const s64 pattern = s64(t->PatternRate) + 2 * col;
  // RunFill: runs are at most 16 long and cover positions 0..62, so there are at least four,
  // each at least a colour, a run value and a flag; then the point's own 1024.
  const s64 runs = 4 * (col + t->RunValueRate + 256) + 1024;
  return pattern < runs ? pattern : runs;
}

s64 LeastDearRate(const PlaneTuning* t, u32 inter) {
  s64 least = LeastPatternRunFillRate(t);
  // IntraDct: a point needs an AC coefficient, and then the count is at least its minimum.
  const s64 intra = s64(t->IntraDcRate) + 256 * s64(kLeastAcBits) + 1024;
  if (intra < least) least = intra;
  if (inter) {
    const s64 residue = s64(t->MotionRate) + 1792 + 256 * s64(kLeastResidueStepBits);
    if (residue < least) least = residue;
    // InterDct: its last level may have no AC coefficient (the 4-bit length alone).
    const s64 interDct = s64(t->InterDcRate) + 256 * 4 + t->MotionRate + 1024;
    if (interDct < least) least = interDct;
  }
  return least;
}

u32 BlockCandidates8(const BlockInputs* in, const PlaneTuning* t, OperatingPoint* points) {
  PointList list{points, 0};
  u8 sorted[64];
  if (AddSkipAndFill(in, t, &list, sorted)) return list.Count;
  const u8* src = in->Source;
  u8 e, f;
  if (PatternColours(sorted, &e, &f)) {
    u8 drawn[64];
    PatternApply(src, e, f, drawn);
    list.Add(kBlockPattern, e | f << 8, s64(t->PatternRate) + 2 * s64(t->ColourRate),
             BlockError(drawn, src));
  }
  const s64 raw = 64 * s64(t->ColourRate);
  AddRunFillPoints(src, t, raw, &list);
  AddTransformMotionAndRaw(in, t, raw, &list);
  return HullBySlope(points, list.Count);
}

u32 BlockMediumCandidates8(const BlockInputs* in, const PlaneTuning* t, OperatingPoint* points,
                           s64* dearFrom) {
  PointList list{points, 0};
  u8 sorted[64];
  *dearFrom = 0;
  if (AddSkipAndFill(in, t, &list, sorted)) return list.Count;
  const s64 raw = 64 * s64(t->ColourRate);
  // The whole list's order without Pattern and RunFill.
  AddTransformMotionAndRaw(in, t, raw, &list);
  const s64 least = LeastPatternRunFillRate(t);
  if (least <= raw) *dearFrom = least;
  return HullBySlope(points, list.Count);
}

u32 BlockCheapCandidates8(const BlockInputs* in, const PlaneTuning* t, OperatingPoint* points,
                          s64* dearFrom) {
  PointList list{points, 0};
  u8 sorted[64];
  *dearFrom = 0;
  if (AddSkipAndFill(in, t, &list, sorted)) return list.Count;
  const s64 raw = 64 * s64(t->ColourRate);
  // The same relative order as the whole list, so that points of equal rate and error resolve
  // the same way.
  if (in->Inter) list.Add(kBlockMotionCopy, 0, t->MotionRate, BlockError(in->Displaced, in->Source));
  list.Add(kBlockRaw, 0, raw, 0);
  // Nothing dearer than Raw ever reaches the hull: when every other candidate would be, the
  // list is already whole.
  const s64 least = LeastDearRate(t, in->Inter);
  if (least <= raw) *dearFrom = least;
  return HullBySlope(points, list.Count);
}

void ClearDecision(BlockDecision* d) {
  // Sixteen bytes at a time (a library call costs more than the stores for so little).
  static_assert(sizeof(BlockDecision) % 8 == 0, "whole 8-byte pieces");
  u8* p = reinterpret_cast<u8*>(d);
  size_t i = 0;
  for (; i + 16 <= sizeof(BlockDecision); i += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_setzero_si128());
  if (i < sizeof(BlockDecision)) _mm_storel_epi64(reinterpret_cast<__m128i*>(p + i), _mm_setzero_si128());
}

void StorePoints(BlockDecision* d, OperatingPoint* points, u32 count, u32 limit, s32 extraRate) {
  count = ThinPoints(points, count, limit);
  assert(count >= 1 && count <= kMaxStoredPoints);
  for (u32 i = 0; i < count; ++i) {
    d->Type[i] = points[i].Type;
    d->Parameter[i] = points[i].Parameter;
    d->Rate[i] = points[i].Rate + extraRate;
    d->Distortion[i] = points[i].Distortion;
  }
  d->Count = u8(count);
}

namespace {

struct CandidateJob {
  const AnalysisPlane* Planes;
  u32 FirstOfPlane[kFramePlanes + 1];  // item of each plane's first block, then the total
  u32* Deferred;                       // null: every block priced whole
};

// The inputs of the block at (x, y), its motion vector already in its decision.
void GatherInputs(const u8* source, const u8* reference, u32 width, u32 x, u32 y,
                  const BlockDecision* d, BlockInputs* in) {
  const ptrdiff_t pitch = width;
  BlockGet(in->Source, source + y * pitch + x, pitch);
  in->Inter = reference != nullptr;
  if (in->Inter) {
    BlockGet(in->Same, reference + y * pitch + x, pitch);
    BlockGet(in->Displaced, reference + (s32(y) + d->MotionY) * pitch + (s32(x) + d->MotionX), pitch);
    BlockResidue(in->Source, in->Displaced, in->Residue);
  }
}

// One block whole: its decision cleared, its motion vector (inter frames) and its candidates. A
// block's candidates need only its own vector, so the search and the lists share one fan-out
// and no thread waits for the others between them.
void CandidateWork(void* context, u32 item) {
  const CandidateJob* job = static_cast<const CandidateJob*>(context);
  u32 p = 0;
  while (item >= job->FirstOfPlane[p + 1]) ++p;
  const AnalysisPlane& plane = job->Planes[p];
  const PlaneSamples& pl = plane.Samples;
  const u32 k = item - job->FirstOfPlane[p], perRow = pl.Width / 8;
  const u32 x = (k % perRow) * 8, y = (k / perRow) * 8;
  BlockDecision* d = &plane.Decisions[k];
  ClearDecision(d);
  if (pl.Reference) {
    const MotionVector v = MotionSearchBlock(pl, x, y, kMotionRange);
    d->MotionX = v.X;
    d->MotionY = v.Y;
  }
  BlockInputs in;
  GatherInputs(pl.Source, pl.Reference, pl.Width, x, y, d, &in);
  OperatingPoint points[kMaxCandidates];
  const s32 typeRate = s32(pl.Tuning->BlockTypeRate);
  if (job->Deferred) {
    s64 dearFrom;
    const u32 n = BlockCheapCandidates8(&in, pl.Tuning, points, &dearFrom);
    StorePoints(d, points, n, kMaxStoredPoints, typeRate);
    job->Deferred[item] = dearFrom ? u32(dearFrom + typeRate) : kNothingDeferred;
    return;
  }
  const u32 n = BlockCandidates8(&in, pl.Tuning, points);
  StorePoints(d, points, n, kMaxStoredPoints, typeRate);
}

}  // namespace

void FirstSquareOfEachPlane(const AnalysisPlane* planes, u32 planeCount, u32 side,
                            u32 first[kFramePlanes + 1]) {
  assert(planeCount <= kFramePlanes);
  first[0] = 0;
  for (u32 p = 0; p < kFramePlanes; ++p)
    first[p + 1] = first[p] + (p < planeCount ? (planes[p].Samples.Width / side) *
                                                    (planes[p].Samples.Height / side)
                                              : 0);
}

u32 AnalyseFrame8(const AnalysisPlane* planes, u32 planeCount, FanOutPool* pool, u32* deferred) {
  CandidateJob job{planes, {}, deferred};
  FirstSquareOfEachPlane(planes, planeCount, 8, job.FirstOfPlane);
  FanOutPoolRun(pool, FanOutThreads(), job.FirstOfPlane[planeCount], CandidateWork, &job);
  return 1;
}

u32 AnalysePlane8(const AnalysisPlane& plane, FanOutPool* pool, u32* deferred) {
  return AnalyseFrame8(&plane, 1, pool, deferred);
}

u32 DeferDearCandidates(u64 budgetBytes, u64 blocks) {
  // From about a byte a block on, most blocks of an inter frame move past their cheapest point
  // and are priced whole anyway: the first, partial pricing then costs more than it saves.
  return budgetBytes < blocks;
}

namespace {

// How a deferred block is priced after an allocation round.
enum PriceClass : u8 {
  kPriceNone,    // it stays as it is
  kPriceInPart,  // all but its Pattern and RunFill points
  kPriceWhole,
};

// The most points a deferred block's whole hull can have, as known once it is priced in part.
const u8 kHullUnmeasured = 0;  // priced cheaply only so far
const u8 kHullUnbounded = 255;  // too many for the bound to say anything

struct RefineJob {
  BlockDecision* Decisions;
  const PlaneSamples* Planes;
  const u32* FirstOfPlane;  // index of each plane's first decision, then the total
  u32 PlaneCount;
  // The price class of each decision; null: every deferred one whole. Items are the decisions
  // themselves, so that a thread prices the blocks it analysed and allocated.
  const PriceClass* Price;
  u32* DearFrom;            // the deferred list: receives the least rate left out of a block priced in part
  u8* HullBound;            // and the most points its whole hull can have
};

// Prices one deferred block whole, with the motion vector it has.
void RefineWork(void* context, u32 item) {
  const RefineJob* job = static_cast<const RefineJob*>(context);
  const u32 k = item;
  PriceClass price = kPriceNone;
  if (job->Price) price = job->Price[k];
  else if (job->DearFrom[k] != kNothingDeferred) price = kPriceWhole;
  if (price == kPriceNone) return;
  u32 p = 0;
  while (k >= job->FirstOfPlane[p + 1]) ++p;
  const PlaneSamples& pl = job->Planes[p];
  const u32 local = k - job->FirstOfPlane[p], perRow = pl.Width / 8;
  BlockDecision* d = &job->Decisions[k];
  BlockInputs in;
  GatherInputs(pl.Source, pl.Reference, pl.Width, (local % perRow) * 8, (local / perRow) * 8, d, &in);
  OperatingPoint points[kMaxCandidates];
  const s32 typeRate = s32(pl.Tuning->BlockTypeRate);
  if (price == kPriceInPart) {
    s64 dearFrom;
    const u32 n = BlockMediumCandidates8(&in, pl.Tuning, points, &dearFrom);
    StorePoints(d, points, n, kMaxStoredPoints, typeRate);
    job->DearFrom[k] = dearFrom ? u32(dearFrom + typeRate) : kNothingDeferred;
    // The whole hull holds at most these points, one Pattern point and the RunFill sweep's
    // points: its tolerances rise from 0 and never pass the block's range of values.
    u8 least = 255, most = 0;
    for (u32 i = 0; i < 64; ++i) {
      least = in.Source[i] < least ? in.Source[i] : least;
      most = in.Source[i] > most ? in.Source[i] : most;
    }
    const u32 bound = n + 1 + (most - least + 1u);
    job->HullBound[k] = n < kMaxStoredPoints && bound < kHullUnbounded ? u8(bound) : kHullUnbounded;
    return;
  }
  const u32 n = BlockCandidates8(&in, pl.Tuning, points);
  StorePoints(d, points, n, kMaxStoredPoints, typeRate);
}

}  // namespace

// The allocation takes steps in order of falling slope
// (each block's hull slopes fall), so every step it took has a slope of at least `lastTaken`,
// and a step of less was never reached. A block that stayed at point 0 keeps that point in a
// whole analysis (every other candidate is dearer), and its first step there has a slope no
// steeper than either its known first step (which was not reached) or the steepest the others
// could give, error 0 at rate dearFrom; the thinning of a longer hull only takes a later point,
// whose slope from point 0 is no steeper. When that step is not reached either, every step the
// allocation takes, and its order, is the same.
bool StaysAtCheapest(const BlockDecision& d, u32 dearFrom, double lastTaken) {
  if (d.Chosen != 0) return false;
  if (s64(dearFrom) <= s64(d.Rate[0])) return false;
  const double steepest = double(d.Distortion[0]) / double(u32(s32(dearFrom) - d.Rate[0]));
  if (steepest < lastTaken) return true;
  return d.Count >= 2 && steepest < StepSlope(d, 0);
}

bool StaysWhereItIs(const BlockDecision& d, u32 dearFrom, double lastTaken, u32 hullBound) {
  const u32 c = d.Chosen;
  if (c == 0) return StaysAtCheapest(d, dearFrom, lastTaken);
  // Thinning keeps point k of a hull of N > 32 points at k (N - 1) / 31, which is k for every
  // k up to c while c (N - 1) < 31 (c + 1); the next stored point is then no steeper.
  if (c * (hullBound - 1) >= 31 * (c + 1)) return false;
  if (s64(dearFrom) <= s64(d.Rate[c])) return false;
  // Up to point c the known steps are steeper than anything the rest could offer, so they are
  // the whole hull's too; from point c the rest must not offer a step that would be reached.
  // (By convexity the last check implies the earlier ones; they guard against rounding.)
  for (u32 j = 0; j <= c; ++j) {
    const double steepest = double(d.Distortion[j]) / double(u32(s32(dearFrom) - d.Rate[j]));
    if (j < c && !(steepest < StepSlope(d, j))) return false;
    if (j == c) return steepest < lastTaken || (c + 1u < d.Count && steepest < StepSlope(d, c));
  }
  return false;
}

bool AllocationEdge(const BlockDecision* decisions, u32 count, double* lastTaken) {
  double least = HUGE_VAL;
  bool waiting = false;
  for (u32 i = 0; i < count; ++i) {
    const BlockDecision& d = decisions[i];
    if (d.Chosen + 1u < d.Count) waiting = true;
    if (d.Chosen) {
      const double slope = StepSlope(d, d.Chosen - 1u);
      if (slope < least) least = slope;
    }
  }
  *lastTaken = least;
  return waiting;
}

namespace {

// Rounds of checking before every block still deferred is priced whole.
const u32 kRefineRounds = 6;

// The check of the deferred blocks after each allocation, in slices over the threads: first the
// allocation's edge, then which blocks must be priced further.
const u32 kCheckSlices = 16;

struct CheckPass {
  const BlockDecision* Decisions;
  u32 Count, PerSlice;
  u32* DearFrom;
  u8* HullBound;
  PriceClass* Price;  // how each decision is to be priced (RefineJob::Price)
  u32 Round;
  double LastTaken;
  bool Spent;
  double Least[kCheckSlices];
  bool Waiting[kCheckSlices];
  u32 Found[kCheckSlices];

  u32 First(u32 slice) const { return slice * PerSlice < Count ? slice * PerSlice : Count; }
  u32 End(u32 slice) const { return First(slice + 1); }
};

void EdgeSlice(void* context, u32 slice) {
  CheckPass* c = static_cast<CheckPass*>(context);
  const u32 first = c->First(slice);
  c->Waiting[slice] = AllocationEdge(c->Decisions + first, c->End(slice) - first, &c->Least[slice]);
}

void CheckSlice(void* context, u32 slice) {
  CheckPass* c = static_cast<CheckPass*>(context);
  const bool checking = c->Spent && c->Round < kRefineRounds;
  u32 n = 0;
  for (u32 i = c->First(slice); i < c->End(slice); ++i) {
    c->Price[i] = kPriceNone;
    if (c->DearFrom[i] == kNothingDeferred) continue;
    const BlockDecision& d = c->Decisions[i];
    const bool measured = c->HullBound[i] != kHullUnmeasured;
    if (checking && (measured ? StaysWhereItIs(d, c->DearFrom[i], c->LastTaken, c->HullBound[i])
                              : StaysAtCheapest(d, c->DearFrom[i], c->LastTaken)))
      continue;
    // A block priced cheaply may only need its transforms and motion residues: its Pattern
    // and RunFill points cost more than the others can. Else it is priced whole.
    const bool inPart = !measured && checking;
    c->Price[i] = inPart ? kPriceInPart : kPriceWhole;
    ++n;
    c->HullBound[i] = kHullUnbounded;
    c->DearFrom[i] = kNothingDeferred;
  }
  c->Found[slice] = n;
}

// How each block is to be priced after an allocation, into c->Price; how many are.
u32 BlocksToPrice(CheckPass* c, FanOutPool* pool) {
  FanOutPoolRun(pool, FanOutThreads(), kCheckSlices, EdgeSlice, c);
  c->LastTaken = HUGE_VAL;
  c->Spent = false;
  for (u32 s = 0; s < kCheckSlices; ++s) {
    if (c->Least[s] < c->LastTaken) c->LastTaken = c->Least[s];
    c->Spent = c->Spent || c->Waiting[s];
  }
  FanOutPoolRun(pool, FanOutThreads(), kCheckSlices, CheckSlice, c);
  u32 n = 0;
  for (u32 s = 0; s < kCheckSlices; ++s) n += c->Found[s];
  return n;
}

}  // namespace

namespace {

// The caller's room of an allocation over 8x8 blocks: the allocation's own, then each block's
// lists.
struct Blocks8Room {
  ScratchPart Allocation;
  ScratchPart Price;      // PriceClass per block
  ScratchPart HullBound;  // u8 per block
  u64 Bytes;
};

Blocks8Room PlanBlocks8Room(u32 blocks) {
  ScratchLayout layout{0};
  Blocks8Room plan;
  plan.Allocation = layout.Take(BitAllocateRoomBytes(blocks));
  plan.Price = layout.Take(u64(sizeof(PriceClass)) * blocks);
  plan.HullBound = layout.Take(blocks);
  plan.Bytes = layout.End;
  return plan;
}

}  // namespace

u64 AllocateBlocks8RoomBytes(u32 blocks) { return PlanBlocks8Room(blocks).Bytes; }

u32 AllocateBlocks8(BlockDecision* decisions, const PlaneSamples* planes, u32 planeCount,
                    u32* deferred, u64 budgetBytes, void* room, FanOutPool* pool) {
  u32 firstOfPlane[kFramePlanes + 1] = {};
  assert(planeCount <= kFramePlanes);
  for (u32 p = 0; p < planeCount; ++p)
    firstOfPlane[p + 1] = firstOfPlane[p] + (planes[p].Width / 8) * (planes[p].Height / 8);
  const u32 count = firstOfPlane[planeCount];
  u32 waiting = 0;
  for (u32 i = 0; deferred && i < count; ++i) waiting += deferred[i] != kNothingDeferred;
  if (!waiting) return BitAllocate(decisions, count, budgetBytes, room, pool);
  // Whether each deferred block was priced in part already, and the list of blocks to price: in
  // the caller's room when it gives one, which it keeps from frame to frame (fresh memory costs a
  // page fault a page).
  const Blocks8Room plan = PlanBlocks8Room(count);
  u8* own = room ? nullptr : ScratchAlloc(plan.Bytes);
  u8* r = room ? static_cast<u8*>(room) : own;
  RefineJob job{decisions, planes, firstOfPlane, planeCount, nullptr, deferred, nullptr};
  if (!r) {
    // No room to keep them: every deferred block is priced whole at once.
    FanOutPoolRun(pool, FanOutThreads(), count, RefineWork, &job);
    return BitAllocate(decisions, count, budgetBytes, nullptr, pool);
  }
  u8* allocationRoom = ScratchAt<u8>(r, plan.Allocation);
  PriceClass* price = ScratchAt<PriceClass>(r, plan.Price);
  u8* hullBound = ScratchAt<u8>(r, plan.HullBound);
  job.Price = price;
  job.HullBound = hullBound;
  for (u32 i = 0; i < count; ++i) hullBound[i] = kHullUnmeasured;
  CheckPass check{};
  check.Decisions = decisions;
  check.Count = count;
  check.PerSlice = (count + kCheckSlices - 1) / kCheckSlices;
  check.DearFrom = deferred;
  check.HullBound = hullBound;
  check.Price = price;
  u32 ok = 1;
  for (u32 round = 0;; ++round) {
    ok = BitAllocate(decisions, count, budgetBytes, allocationRoom, pool);
    if (!ok) break;
    check.Round = round;
    if (!BlocksToPrice(&check, pool)) break;
    FanOutPoolRun(pool, FanOutThreads(), count, RefineWork, &job);
  }
  MemFree(own);
  return ok;
}
