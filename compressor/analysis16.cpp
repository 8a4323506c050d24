#include "compressor/analysis16.h"

#include <assert.h>
#include <string.h>

#include "compressor/analysis8.h"
#include "compressor/bit_allocation.h"
#include "compressor/block_coding.h"
#include "compressor/coeff_coding.h"
#include "compressor/fanout.h"
#include "compressor/fdct.h"
#include "compressor/operating_points.h"
#include "compressor/runfill.h"
#include "compressor/sad.h"
#include "compressor/scratch.h"
#include "decoder/allocator.h"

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

// The Fill point of an area; returns its error.
u32 AddFill(const u8* area, ptrdiff_t pitch, const PlaneTuning* t, AreaList* list) {
  u8 all[256], sorted[256];
  for (int y = 0; y < 16; ++y) memcpy(all + 16 * y, area + y * pitch, 16);
  SortSamples(all, 256, sorted);
  const u8 colour = FillColour(sorted, 256);
  u32 fillErr = 0;
  for (int i = 0; i < 256; ++i) fillErr += u32(all[i] > colour ? all[i] - colour : colour - all[i]);
  list->Add(kBlockFill, colour, t->ColourRate, fillErr);
  return fillErr;
}

}  // namespace

u32 AreaCandidates16(const u8* area, const u8* referenceArea, ptrdiff_t pitch, u32 inter,
                     const PlaneTuning* t, OperatingPoint* points) {
  AreaList list{points, 0};
  u8 reduced[64];
  ScaleDown16(area, pitch, reduced);
  if (inter && SadScaled(referenceArea, pitch, reduced) == 0) return 0;

  if (AddFill(area, pitch, t, &list) == 0) return list.Count;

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

u32 AreaCheapCandidates16(const u8* area, const u8* referenceArea, ptrdiff_t pitch, u32 inter,
                          const PlaneTuning* t, OperatingPoint* points, s64* dearFrom) {
  AreaList list{points, 0};
  *dearFrom = 0;
  u8 reduced[64];
  ScaleDown16(area, pitch, reduced);
  if (inter && SadScaled(referenceArea, pitch, reduced) == 0) return 0;
  const u32 fillErr = AddFill(area, pitch, t, &list);
  if (fillErr == 0) return list.Count;
  list.Add(kBlockRaw, 0, 64 * s64(t->ColourRate), SadScaled(area, pitch, reduced));
  // Pattern, RunFill and IntraDct of the reduction cost what they cost for an 8x8 block.
  *dearFrom = LeastDearRate(t, 0);
  return ParetoByRate(points, list.Count);
}

namespace {

struct AreaJob {
  const AnalysisPlane* Planes;
  u32 FirstOfPlane[kFramePlanes + 1];  // item of each plane's first area, then the total
  u32* Deferred;                       // null: every area priced whole
};

void AreaWork(void* context, u32 item) {
  const AreaJob* job = static_cast<const AreaJob*>(context);
  u32 p = 0;
  while (item >= job->FirstOfPlane[p + 1]) ++p;
  const AnalysisPlane& plane = job->Planes[p];
  const PlaneSamples& pl = plane.Samples;
  const u32 k = item - job->FirstOfPlane[p];
  const ptrdiff_t pitch = pl.Width;
  const u32 perRow = pl.Width / 16;
  const ptrdiff_t at = ptrdiff_t(k / perRow) * 16 * pitch + (k % perRow) * 16;
  BlockDecision* d = &plane.Decisions[k];
  ClearDecision(d);
  OperatingPoint points[kMaxCandidates];
  const u8* reference = pl.Reference ? pl.Reference + at : nullptr;
  const PlaneTuning* t = pl.Tuning;
  const s32 typeRate = s32(2 * t->BlockTypeRate + t->SubBlockTypeRate);
  s64 dearFrom = 0;
  const u32 inter = reference != nullptr;
  const u32 n = job->Deferred
                    ? AreaCheapCandidates16(pl.Source + at, reference, pitch, inter, t, points, &dearFrom)
                    : AreaCandidates16(pl.Source + at, reference, pitch, inter, t, points);
  if (job->Deferred) job->Deferred[item] = dearFrom ? u32(dearFrom + typeRate) : kNothingDeferred;
  if (!n) return;  // unchanged area: its blocks are Skip candidates anyway
  StorePoints(d, points, n, kMaxAreaPoints, typeRate);
}

}  // namespace

u32 AnalyseFrame16(const AnalysisPlane* planes, u32 planeCount, FanOutPool* pool, u32* deferred) {
  AreaJob job{planes, {}, deferred};
  FirstSquareOfEachPlane(planes, planeCount, 16, job.FirstOfPlane);
  FanOutPoolRun(pool, FanOutThreads(), job.FirstOfPlane[planeCount], AreaWork, &job);
  return 1;
}

u32 AnalysePlane16(const AnalysisPlane& plane, FanOutPool* pool, u32* deferred) {
  return AnalyseFrame16(&plane, 1, pool, deferred);
}

u32 DeferDearAreas(u64 budgetBytes, u64 areas) {
  // Areas move past their cheapest point in the merge sooner than blocks do in their allocation
  // (the composite of four blocks is a step most areas take): from about a byte an area on
  // nearly all are priced whole anyway.
  return budgetBytes < areas;
}

namespace {

struct AreaRefineJob {
  const MergePlane* Planes;
  const PlaneSamples* Sources;
  const u32* FirstOfPlane;  // index of each allocated plane's first area, then the total
  const u32* Areas;         // the areas to price whole; null: every deferred one
  BlockDecision* All;       // the allocated planes' areas, one plane after another
  const u32* Deferred;      // their deferred list
};

void AreaRefineWork(void* context, u32 item) {
  const AreaRefineJob* job = static_cast<const AreaRefineJob*>(context);
  const u32 k = job->Areas ? job->Areas[item] : item;
  BlockDecision* d = &job->All[k];
  if (!job->Areas && job->Deferred[k] == kNothingDeferred) return;
  u32 p = 0;
  while (k >= job->FirstOfPlane[p + 1]) ++p;
  const MergePlane& pl = job->Planes[p];
  const PlaneSamples& src = job->Sources[p];
  const u32 local = k - job->FirstOfPlane[p], perRow = pl.Width / 16;
  const ptrdiff_t pitch = pl.Width;
  const ptrdiff_t at = ptrdiff_t(local / perRow) * 16 * pitch + (local % perRow) * 16;
  OperatingPoint points[kMaxCandidates];
  const u32 n = AreaCandidates16(src.Source + at, src.Reference ? src.Reference + at : nullptr, pitch,
                                 src.Reference != nullptr, src.Tuning, points);
  ClearDecision(d);
  if (!n) return;
  StorePoints(d, points, n, kMaxAreaPoints,
              s32(2 * src.Tuning->BlockTypeRate + src.Tuning->SubBlockTypeRate));
}

// The four chosen words of an 8x8 decision, which the merge rewrites.
struct ChosenWords {
  u32 Parameter;
  s32 Rate;
  u32 Distortion;
  u32 Type;
};

// Rounds of checking before every area still deferred is priced whole.
const u32 kAreaRefineRounds = 6;

// The caller's room of a merge: the allocation's own, then the lists of the allocated areas and
// the copies a round starts again from: of every area (alpha's too) and of the chosen words of
// every block under the allocated areas.
struct MergeRoom {
  ScratchPart Allocation;
  ScratchPart Refine;      // u32 per allocated area
  ScratchPart AreaCopy;    // BlockDecision per area
  ScratchPart ChosenCopy;  // ChosenWords per block
  u64 Bytes;
};

MergeRoom PlanMergeRoom(u32 areas, u32 alphaAreas, u32 blocks) {
  ScratchLayout layout{0};
  MergeRoom plan;
  plan.Allocation = layout.Take(BitAllocateRoomBytes(areas));
  plan.Refine = layout.Take(u64(sizeof(u32)) * areas);
  plan.AreaCopy = layout.Take(u64(areas + alphaAreas) * sizeof(BlockDecision));
  plan.ChosenCopy = layout.Take(u64(blocks) * sizeof(ChosenWords));
  plan.Bytes = layout.End;
  return plan;
}

}  // namespace

// Alpha's areas counted among the allocated ones: every part is then at least as large as a
// merge of those planes needs.
u64 MergeAreas16RoomBytes(u32 areas, u32 blocks) { return PlanMergeRoom(areas, 0, blocks).Bytes; }

u32 MergeAreas16(const MergePlane planes[kFramePlanes], const PlaneSamples sources[kFramePlanes],
                 u32* deferred, u64 budgetBytes, void* room, FanOutPool* pool) {
  // The allocated planes (Y, Cr, Cb) lie one after another from Y's areas on; alpha's areas take
  // no part in the allocation, so what they hold never matters and they are never priced again.
  u32 firstOfPlane[kFramePlanes] = {};
  u32 blocks = 0;
  for (u32 p = 0; p < kFrameAlpha; ++p) {
    const u32 areas = planes[p].Present ? (planes[p].Width / 16) * (planes[p].Height / 16) : 0;
    firstOfPlane[p + 1] = firstOfPlane[p] + areas;
    if (planes[p].Present) blocks += (planes[p].Width / 8) * (planes[p].Height / 8);
  }
  const u32 count = firstOfPlane[kFrameAlpha];
  BlockDecision* all = planes[kFrameY].Areas;
  u32 waiting = 0;
  for (u32 i = 0; deferred && i < count; ++i) waiting += deferred[i] != kNothingDeferred;
  if (!waiting) return MergeScaled(planes, budgetBytes, room, pool);
  const u32 alphaAreas =
      planes[kFrameAlpha].Present ? (planes[kFrameAlpha].Width / 16) * (planes[kFrameAlpha].Height / 16) : 0;
  AreaRefineJob job{planes, sources, firstOfPlane, nullptr, all, deferred};
  // The merge rewrites the areas (the composite point joins their hulls) and the chosen words of
  // the blocks under them: a new round starts again from copies, in the caller's room when it
  // gives one, which it keeps from frame to frame (fresh memory costs a page fault a page).
  const MergeRoom plan = PlanMergeRoom(count, alphaAreas, blocks);
  u8* own = room ? nullptr : ScratchAlloc(plan.Bytes);
  u8* r = room ? static_cast<u8*>(room) : own;
  if (!r) {
    FanOutPoolRun(pool, FanOutThreads(), count, AreaRefineWork, &job);
    return MergeScaled(planes, budgetBytes, nullptr, pool);
  }
  u8* allocationRoom = ScratchAt<u8>(r, plan.Allocation);
  u32* refine = ScratchAt<u32>(r, plan.Refine);
  BlockDecision* areaCopy = ScratchAt<BlockDecision>(r, plan.AreaCopy);
  ChosenWords* chosenCopy = ScratchAt<ChosenWords>(r, plan.ChosenCopy);
  const auto keep = [&](bool back) {
    // Areas of Y, Cr, Cb, then alpha's, wherever they lie.
    BlockDecision* a = areaCopy;
    ChosenWords* c = chosenCopy;
    for (u32 p = 0; p < kFramePlanes; ++p) {
      if (!planes[p].Present) continue;
      const u32 areas = (planes[p].Width / 16) * (planes[p].Height / 16);
      if (back) memcpy(planes[p].Areas, a, areas * sizeof(BlockDecision));
      else memcpy(a, planes[p].Areas, areas * sizeof(BlockDecision));
      a += areas;
      if (p == kFrameAlpha) continue;
      const u32 n = (planes[p].Width / 8) * (planes[p].Height / 8);
      for (u32 i = 0; i < n; ++i, ++c) {
        BlockDecision& b = planes[p].Blocks[i];
        if (back) {
          b.ChosenParameter = c->Parameter;
          b.ChosenRate = c->Rate;
          b.ChosenDistortion = c->Distortion;
          b.ChosenType = c->Type;
        } else {
          *c = ChosenWords{b.ChosenParameter, b.ChosenRate, b.ChosenDistortion, b.ChosenType};
        }
      }
    }
  };
  keep(false);
  u32 ok = 1;
  for (u32 round = 0;; ++round) {
    ok = MergeScaled(planes, budgetBytes, allocationRoom, pool);
    if (!ok) break;
    double lastTaken;
    const bool spent = AllocationEdge(all, count, &lastTaken);
    u32 n = 0;
    for (u32 i = 0; i < count; ++i) {
      if (deferred[i] == kNothingDeferred) continue;
      if (spent && round < kAreaRefineRounds && StaysAtCheapest(all[i], deferred[i], lastTaken))
        continue;
      refine[n++] = i;
      deferred[i] = kNothingDeferred;
    }
    if (!n) break;
    keep(true);
    job.Areas = refine;
    FanOutPoolRun(pool, FanOutThreads(), n, AreaRefineWork, &job);
    for (u32 k = 0; k < n; ++k) areaCopy[refine[k]] = all[refine[k]];
  }
  MemFree(own);
  return ok;
}
