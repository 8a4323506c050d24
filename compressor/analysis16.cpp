#include "compressor/analysis16.h"

#include <assert.h>
#include <string.h>

#include "compressor/analysis8.h"
#include "compressor/block_coding.h"
#include "compressor/coeff_coding.h"
#include "compressor/fanout.h"
#include "compressor/fdct.h"
#include "compressor/operating_points.h"
#include "compressor/runfill.h"
#include "compressor/sad.h"

namespace {

struct AreaList {
  OperatingPoint* Points;
  u32 Count;
  void Add(u32 type, u32 parameter, s64 rate, u32 distortion) {
    assert(Count < kMaxCandidates);
    if (Count >= kMaxCandidates) return;
    Points[Count++] = OperatingPoint{s32(rate), distortion, u16(parameter), u8(type)};
  }
};

void AddRunFill(const u8* area, ptrdiff_t pitch, const u8 reduced[64], const PlaneTuning* t,
                AreaList* list) {
  const u32 scan = RunChooseScan(reduced);
  u8 scanned[64];
  RunGatherScan(scanned, reduced, scan);
  RunFlattenCache cache;
  RunCacheClear(&cache);
  OperatingPoint sweep[257];
  u32 n = 0, tolerance = 0;
  for (;;) {
    u8 flat[64], block[64];
    u32 brk;
    RunFlatten(flat, scanned, tolerance, &brk, &cache);
    RunScatterScan(block, flat, scan);
    const s64 rate = s64(RunRate(t->ColourRate, flat, t->RunValueRate)) + 1024;
    sweep[n++] = OperatingPoint{s32(rate), SadScaled(area, pitch, block), u16(tolerance | scan << 8),
                                u8(kBlockRunFill)};
    if (brk >= 256) break;
    tolerance = brk;
  }
  n = ParetoByRate(sweep, n);
  for (u32 i = 0; i < n; ++i)
    list->Add(kBlockRunFill, sweep[i].Parameter, sweep[i].Rate, sweep[i].Distortion);
}

void AddIntraDct(const u8* area, ptrdiff_t pitch, const u8 reduced[64], const PlaneTuning* t,
                 AreaList* list) {
  s32 transform[64];
  DctForward8(reduced, transform);
  for (u32 level = 0; level < 16; ++level) {
    s16 coeffs[64];
    u8 recon[64];
    if (!IntraDctBlock(transform, level, coeffs, recon)) break;
    list->Add(kBlockIntraDct, level, s64(t->IntraDcRate) + 256 * s64(CoeffBitCount(coeffs)) + 1024,
              SadScaled(area, pitch, recon));
  }
}

}  // namespace

u32 AreaCandidates16(const u8* area, const u8* referenceArea, ptrdiff_t pitch, u32 inter,
                     const PlaneTuning* t, OperatingPoint* points) {
  AreaList list{points, 0};
  u8 reduced[64];
  ScaleDown16(area, pitch, reduced);
  if (inter && SadScaled(referenceArea, pitch, reduced) == 0) return 0;

  u8 all[256], sorted[256];
  for (int y = 0; y < 16; ++y) memcpy(all + 16 * y, area + y * pitch, 16);
  SortSamples(all, 256, sorted);
  const u8 colour = FillColour(sorted, 256);
  u32 fillErr = 0;
  for (int i = 0; i < 256; ++i) fillErr += u32(all[i] > colour ? all[i] - colour : colour - all[i]);
  list.Add(kBlockFill, colour, t->ColourRate, fillErr);
  if (fillErr == 0) return list.Count;

  u8 sortedReduced[64], e, f;
  SortSamples(reduced, 64, sortedReduced);
  if (PatternColours(sortedReduced, &e, &f)) {
    u8 drawn[64];
    PatternApply(reduced, e, f, drawn);
    list.Add(kBlockPattern, e | f << 8, s64(t->PatternRate) + 2 * s64(t->ColourRate),
             SadScaled(area, pitch, drawn));
  }
  AddRunFill(area, pitch, reduced, t, &list);
  AddIntraDct(area, pitch, reduced, t, &list);
  list.Add(kBlockRaw, 0, 64 * s64(t->ColourRate), SadScaled(area, pitch, reduced));
  return ParetoByRate(points, list.Count);
}

namespace {

struct AreaJob {
  const u8* Source;
  const u8* Reference;
  u32 Width;
  u32 Key;
  const PlaneTuning* Tuning;
  BlockDecision* Areas;
};

void AreaWork(void* context, u32 k) {
  const AreaJob* job = static_cast<const AreaJob*>(context);
  const ptrdiff_t pitch = job->Width;
  const u32 perRow = job->Width / 16;
  const ptrdiff_t at = ptrdiff_t(k / perRow) * 16 * pitch + (k % perRow) * 16;
  BlockDecision* d = &job->Areas[k];
  ClearDecision(d);
  OperatingPoint points[kMaxCandidates];
  const u32 n = AreaCandidates16(job->Source + at, job->Key ? nullptr : job->Reference + at, pitch,
                                 !job->Key, job->Tuning, points);
  if (!n) return;  // unchanged area: its blocks are Skip candidates anyway
  const PlaneTuning* t = job->Tuning;
  StorePoints(d, points, n, kMaxAreaPoints, s32(2 * t->BlockTypeRate + t->SubBlockTypeRate));
}

}  // namespace

u32 AnalysePlane16(const u8* source, const u8* reference, u32 width, u32 height,
                   BlockDecision* areas, u32 key, const PlaneTuning* tuning, FanOutPool* pool) {
  const u32 count = (width / 16) * (height / 16);
  AreaJob job{source, reference, width, key, tuning, areas};
  FanOutPoolRun(pool, FanOutThreads(), count, AreaWork, &job);
  return 1;
}
