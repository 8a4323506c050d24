#include "compressor/analysis8.h"

#include <assert.h>
#include <string.h>

#include "compressor/block_coding.h"
#include "compressor/coeff_coding.h"
#include "compressor/fanout.h"
#include "compressor/fdct.h"
#include "compressor/operating_points.h"
#include "compressor/quantise.h"
#include "compressor/runfill.h"
#include "compressor/sad.h"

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
// the row kernel's reads beyond.
const ptrdiff_t kSearchPitch = 48;

// Offsets in search order: 0, 1, .., hi, lo, .., -1.
u32 SearchOrder(s32 lo, s32 hi, s32 out[64]) {
  u32 n = 0;
  for (s32 v = 0; v <= hi; ++v) out[n++] = v;
  for (s32 v = lo; v < 0; ++v) out[n++] = v;
  return n;
}

}  // namespace

void MotionSearchBlock(const u8* reference, const u8* source, u32 width, u32 height, u32 x,
                       u32 y, u32 range, s8* mx, s8* my) {
  const ptrdiff_t pitch = width;
  const s32 r = s32(range > 15 ? 15 : range);
  const s32 loX = s32(x) - r < 0 ? -s32(x) : -r;
  const s32 hiX = s32(x + 8) + r > s32(width) ? s32(width) - s32(x) - 8 : r;
  const s32 loY = s32(y) - r < 0 ? -s32(y) : -r;
  const s32 hiY = s32(y + 8) + r > s32(height) ? s32(height) - s32(y) - 8 : r;
  s32 xs[64], ys[64];
  const u32 nx = SearchOrder(loX, hiX, xs), ny = SearchOrder(loY, hiY, ys);
  // The searched part of the reference, copied with room on the right for the row kernel's
  // reads (the candidates of one row are priced together).
  const u32 windowWidth = nx + 7, windowHeight = ny + 7;
  alignas(32) u8 window[38 * kSearchPitch];
  const u8* from = reference + (s32(y) + loY) * pitch + (s32(x) + loX);
  for (u32 row = 0; row < windowHeight; ++row) {
    memcpy(window + row * kSearchPitch, from + row * pitch, windowWidth);
    memset(window + row * kSearchPitch + windowWidth, 0, kSearchPitch - windowWidth);
  }
  u8 block[64];
  BlockGet(block, source + y * pitch + x, pitch);
  // The first offset in the search order with the smallest sum; a zero sum at a reference column
  // that is a multiple of 4 ends the search.
  u32 best = ~0u;
  s32 bx = 0, by = 0;
  for (u32 j = 0; j < ny; ++j) {
    u32 sums[32];
    SadRow8x8(block, window + (ys[j] - loY) * kSearchPitch, kSearchPitch, nx, sums);
    for (u32 i = 0; i < nx; ++i) {
      const u32 sad = sums[xs[i] - loX];
      if (sad >= best) continue;
      best = sad;
      bx = xs[i];
      by = ys[j];
      if (sad == 0 && ((s32(x) + bx) & 3) == 0) {
        *mx = s8(bx);
        *my = s8(by);
        return;
      }
    }
  }
  *mx = s8(bx);
  *my = s8(by);
}

namespace {

struct MotionJob {
  const u8* Reference;
  const u8* Source;
  u32 Width, Height, Range;
  BlockDecision* Decisions;
};

void MotionWork(void* context, u32 k) {
  const MotionJob* job = static_cast<const MotionJob*>(context);
  const u32 perRow = job->Width / 8;
  BlockDecision* d = &job->Decisions[k];
  MotionSearchBlock(job->Reference, job->Source, job->Width, job->Height, (k % perRow) * 8,
                    (k / perRow) * 8, job->Range, &d->MotionX, &d->MotionY);
}

}  // namespace

void MotionSearch(const u8* reference, const u8* source, u32 width, u32 height,
                  BlockDecision* decisions, u32 range, FanOutPool* pool) {
  MotionJob job{reference, source, width, height, range, decisions};
  FanOutPoolRun(pool, FanOutThreads(), (width / 8) * (height / 8), MotionWork, &job);
}

void SortSamples(const u8* in, u32 n, u8* out) {
  u32 counts[256] = {};
  for (u32 i = 0; i < n; ++i) ++counts[in[i]];
  u32 k = 0;
  for (u32 v = 0; v < 256; ++v)
    for (u32 c = counts[v]; c; --c) out[k++] = u8(v);
}

u8 FillColour(const u8* sorted, u32 n) { return u8((sorted[n / 2 - 1] + sorted[n / 2]) >> 1); }

namespace {

// The middle sample, or the truncated mean of the two middle ones.
u8 MedianOfSorted(const u8* s, u32 n) {
  if (n & 1) return s[n / 2];
  return u8((s[n / 2 - 1] + s[n / 2]) >> 1);
}

u32 SortedError(const u8* s, u32 from, u32 to, u8 c) {
  u32 sum = 0;
  for (u32 j = from; j < to; ++j) sum += u32(s[j] > c ? s[j] - c : c - s[j]);
  return sum;
}

}  // namespace

bool PatternColours(const u8 sorted[64], u8* e, u8* f) {
  if (sorted[0] == sorted[63]) return false;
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
    const u32 err = SortedError(sorted, 0, i, ce) + SortedError(sorted, i, 64, cf);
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
  u8 scratch[2048];
  BitWriter w;
  BitWriterInit(&w, scratch, sizeof(scratch));
  if (!ResidueWrite(in->Residue, &w)) return;
  const u32 bits = u32(BitWriterBits(&w));
  BitWriterFinish(&w);
  // The steps' rates only grow with the bits read: none past Raw's rate is needed.
  const s64 fixed = s64(t->MotionRate) + 1792;
  const u32 maxBits = raw < fixed ? 0 : u32((raw - fixed) / 256);
  ResidueStep steps[128];
  const u32 n = ResidueSweep(scratch, bits, in->Displaced, in->Source, steps, 128, maxBits);
  for (u32 m = 0; m < n; ++m) {
    const s64 rate = fixed + 256 * s64(steps[m].Bits);
    if (rate > raw) break;
    list->Add(kBlockMotionResidue, m, rate, steps[m].Error);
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

u32 BlockCandidates8(const BlockInputs* in, const PlaneTuning* t, OperatingPoint* points) {
  PointList list{points, 0};
  const u8* src = in->Source;
  if (in->Inter) {
    const u32 err = BlockError(src, in->Same);
    list.Add(kBlockSkip, 0, 0, err);
    if (err == 0) return list.Count;
  }
  u8 sorted[64];
  SortSamples(src, 64, sorted);
  const u8 colour = FillColour(sorted, 64);
  const u32 fillErr = SadConstant8x8(src, 8, colour);
  list.Add(kBlockFill, colour, t->ColourRate, fillErr);
  if (fillErr == 0) return list.Count;

  u8 e, f;
  if (PatternColours(sorted, &e, &f)) {
    u8 drawn[64];
    PatternApply(src, e, f, drawn);
    list.Add(kBlockPattern, e | f << 8, s64(t->PatternRate) + 2 * s64(t->ColourRate),
             BlockError(drawn, src));
  }
  const s64 raw = 64 * s64(t->ColourRate);
  AddRunFillPoints(src, t, raw, &list);
  AddIntraDctPoints(src, t, raw, &list);
  if (in->Inter) {
    AddMotionResiduePoints(in, t, raw, &list);
    AddInterDctPoints(in, t, raw, &list);
    list.Add(kBlockMotionCopy, 0, t->MotionRate, BlockError(in->Displaced, src));
  }
  list.Add(kBlockRaw, 0, raw, 0);
  return HullBySlope(points, list.Count);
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
  const u8* Reference;
  const u8* Source;
  u32 Width;
  u32 Key;
  const PlaneTuning* Tuning;
  BlockDecision* Decisions;
};

void CandidateWork(void* context, u32 k) {
  const CandidateJob* job = static_cast<const CandidateJob*>(context);
  const ptrdiff_t pitch = job->Width;
  const u32 perRow = job->Width / 8;
  const u32 x = (k % perRow) * 8, y = (k / perRow) * 8;
  BlockDecision* d = &job->Decisions[k];
  BlockInputs in;
  BlockGet(in.Source, job->Source + y * pitch + x, pitch);
  in.Inter = !job->Key;
  if (in.Inter) {
    BlockGet(in.Same, job->Reference + y * pitch + x, pitch);
    BlockGet(in.Displaced, job->Reference + (s32(y) + d->MotionY) * pitch + (s32(x) + d->MotionX),
             pitch);
    BlockResidue(in.Source, in.Displaced, in.Residue);
  }
  OperatingPoint points[kMaxCandidates];
  const u32 n = BlockCandidates8(&in, job->Tuning, points);
  StorePoints(d, points, n, kMaxStoredPoints, s32(job->Tuning->BlockTypeRate));
}

}  // namespace

u32 AnalysePlane8(const u8* reference, u32 height, u32 width, BlockDecision* decisions,
                  const u8* source, u32 key, const PlaneTuning* tuning, FanOutPool* pool) {
  const u32 blocks = (width / 8) * (height / 8);
  memset(decisions, 0, sizeof(BlockDecision) * blocks);
  if (!key) MotionSearch(reference, source, width, height, decisions, 15, pool);
  CandidateJob job{reference, source, width, key, tuning, decisions};
  FanOutPoolRun(pool, FanOutThreads(), blocks, CandidateWork, &job);
  return 1;
}
