#include "compressor/frame_encoder.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "compressor/analysis16.h"
#include "compressor/analysis8.h"
#include "compressor/bit_allocation.h"
#include "compressor/plane_writer.h"
#include "decoder/allocator.h"
#include "decoder/mmx_check.h"

u32 EntropyBytes(const u32 counts[256], u64 total) {
  if (!total) return 0;
  double bits = 0;
  for (u32 i = 0; i < 256; ++i) {
    if (!counts[i]) continue;
    double b = -log2(double(counts[i]) / double(total));
    if (b > 32) b = 32;
    bits += counts[i] * b;
  }
  return u32(floor(bits / 8 + 0.5));
}

namespace {

// A frame's planes counted in bands: item k counts band band[k] of plane plane[k], each plane's
// bands one after another. bandsOf(p) gives plane p's number of bands (0: not counted). Returns
// the number of items.
template <class BandsOf>
u32 LayOutBands(BandsOf bandsOf, u32* plane, u32* band) {
  u32 items = 0;
  for (u32 p = 0; p < kFramePlanes; ++p)
    for (u32 b = 0; b < bandsOf(p); ++b, ++items) {
      plane[items] = p;
      band[items] = b;
    }
  return items;
}

// Adds the histograms of a plane's other bands into that of its first, item `first`.
void AddBandCounts(u32 (*counts)[256], u32 first, u32 bands) {
  for (u32 b = 1; b < bands; ++b)
    for (u32 v = 0; v < 256; ++v) counts[first][v] += counts[first + b][v];
}

// The histogram of samples from .. to - 1 that count (all, without `other`), added into counts;
// returns how many counted.
u64 CostCount(const u8* plane, const u8* other, size_t from, size_t to, u32 threshold, u32 counts[256]) {
  if (!other) {
    for (size_t i = from; i < to; ++i) ++counts[plane[i]];
    return to - from;
  }
  u64 counted = 0;
  for (size_t i = from; i < to; ++i) {
    const s32 d = s32(plane[i]) - s32(other[i]);
    if (u32(d < 0 ? -d : d) > threshold) {
      ++counts[plane[i]];
      ++counted;
    }
  }
  return counted;
}

u32 BandsOf(const CostPlane* planes, u32 p) {
  const u64 share = planes[0].Samples ? u64(kCostBands) * planes[p].Samples / planes[0].Samples : 1;
  return share < 1 ? 1 : share > kCostBands ? kCostBands : u32(share);
}

void CostBand(void* context, u32 item) {
  FrameCostRoom* r = static_cast<FrameCostRoom*>(context);
  const CostPlane& pl = r->Planes[r->Plane[item]];
  const size_t bands = BandsOf(r->Planes, r->Plane[item]), band = r->Band[item];
  memset(r->Counts[item], 0, sizeof(r->Counts[item]));
  r->Counted[item] = CostCount(pl.Plane, pl.Other, pl.Samples * band / bands,
                               pl.Samples * (band + 1) / bands, r->Threshold, r->Counts[item]);
}

}  // namespace

u32 KeyCostBytes(const u8* plane, size_t samples) {
  u32 counts[256] = {};
  return EntropyBytes(counts, CostCount(plane, nullptr, 0, samples, 0, counts));
}

u32 InterCostBytes(const u8* plane, const u8* other, size_t samples, u32 threshold) {
  u32 counts[256] = {};
  return EntropyBytes(counts, CostCount(plane, other, 0, samples, threshold, counts));
}

u64 FrameCostBytes(const CostPlane* planes, u32 count, u32 threshold, FrameCostRoom* room,
                   FanOutPool* pool) {
  room->Planes = planes;
  room->Threshold = threshold;
  const u32 items =
      LayOutBands([&](u32 p) { return p < count ? BandsOf(planes, p) : 0; }, room->Plane, room->Band);
  FanOutPoolRun(pool, FanOutThreads(), items, CostBand, room);
  u64 cost = 0;
  for (u32 first = 0, bands; first < items; first += bands) {
    bands = BandsOf(planes, room->Plane[first]);
    AddBandCounts(room->Counts, first, bands);
    u64 counted = 0;
    for (u32 b = 0; b < bands; ++b) counted += room->Counted[first + b];
    cost += EntropyBytes(room->Counts[first], counted);
  }
  return cost;
}

// ---- Rate estimates.

namespace {

struct TuningStart {
  u32 Minimum, Maximum, Bits[3];  // bit samples for Y, the chroma planes and alpha
};

// Block type, sub-block type, pattern, motion vector, IntraDC, InterDC, run value.
const TuningStart kStarts[7] = {
    {102, 1024, {17, 12, 13}},   {76, 1024, {13, 10, 9}},     {8192, 16384, {510, 550, 510}},
    {1024, 2560, {80, 90, 70}},  {1152, 2816, {94, 98, 92}},  {947, 2816, {60, 65, 57}},
    {384, 1024, {35, 35, 31}},
};

const u32 kColourMinimum = 640, kColourMaximum = 2048;

TuningGroup* Group(PlaneTuning* t, u32 i) {
  TuningGroup* groups[7] = {&t->BlockTypes, &t->SubBlockTypes, &t->Patterns, &t->Motion,
                            &t->IntraDc,    &t->InterDc,       &t->Runs};
  return groups[i];
}

u32* Estimate(PlaneTuning* t, u32 i) {
  u32* estimates[7] = {&t->BlockTypeRate, &t->SubBlockTypeRate, &t->PatternRate, &t->MotionRate,
                       &t->IntraDcRate,   &t->InterDcRate,      &t->RunValueRate};
  return estimates[i];
}

}  // namespace

void PlaneTuningStart(PlaneTuning* t, u32 plane) {
  memset(t, 0, sizeof(*t));
  const u32 column = plane == kFrameY ? 0 : plane == kFrameAlpha ? 2 : 1;
  for (u32 i = 0; i < 7; ++i) {
    TuningGroup* g = Group(t, i);
    g->Minimum = kStarts[i].Minimum;
    g->Maximum = kStarts[i].Maximum;
    for (u32 k = 0; k < 4; ++k) {
      g->Bits[k] = kStarts[i].Bits[column];
      g->Counts[k] = 10;
    }
  }
  t->Colours.Minimum = kColourMinimum;
  t->Colours.Maximum = kColourMaximum;
}

void PlaneTuningUpdate(PlaneTuning* t) {
  for (u32 i = 0; i < 7; ++i) {
    TuningGroup* g = Group(t, i);
    u64 sumA = 0, sumB = 0;
    for (u32 k = 0; k < 4; ++k) {
      sumA += g->Bits[k];
      sumB += g->Counts[k];
    }
    // The newest sample stays until the plane writer replaces it.
    for (u32 k = 3; k > 0; --k) {
      g->Bits[k] = g->Bits[k - 1];
      g->Counts[k] = g->Counts[k - 1];
    }
    u64 e = sumB ? sumA * 256 / sumB : g->Maximum;
    if (e < g->Minimum) e = g->Minimum;
    if (e > g->Maximum) e = g->Maximum;
    *Estimate(t, i) = u32(e);
  }
}

namespace {

// Adds one sample to a histogram when `counted` (0 or 1) is set. The samples are spread over four
// histograms by their position: equal neighbours would otherwise add to one count one after
// another, each waiting for the one before, and a test of each sample would go either way about
// as often as not.
inline void CountIf(u32 parts[4][256], size_t i, u8 v, u32 counted) { parts[i & 3][v] += counted; }

}  // namespace

void PlaneColourCount(const u8* plane, const u8* reference, size_t from, size_t to, u32 counts[256]) {
  if (from >= to) return;
  u32 parts[4][256];
  memset(parts, 0, sizeof(parts));
  size_t i = from;
  if (i == 0) {
    // The first sample has none before it.
    const u32 far = reference ? u32(s32(plane[0]) - s32(reference[0]) + 1) > 2 : 1;
    CountIf(parts, 0, plane[0], far);
    ++i;
  }
  if (reference) {
    for (; i < to; ++i) {
      const u8 v = plane[i];
      const u32 far = u32(s32(v) - s32(reference[i]) + 1) > 2;  // differs by more than 1
      CountIf(parts, i, v, u32(v != plane[i - 1]) & far);
    }
  } else {
    for (; i < to; ++i) CountIf(parts, i, plane[i], u32(plane[i] != plane[i - 1]));
  }
  for (u32 v = 0; v < 256; ++v) counts[v] += parts[0][v] + parts[1][v] + parts[2][v] + parts[3][v];
}

void PlaneColourFinish(PlaneTuning* t, const u32 counts[256]) {
  u64 counted = 0;
  for (u32 v = 0; v < 256; ++v) counted += counts[v];
  const s64 a = counted ? s64(u64(EntropyBytes(counts, counted)) * 2048 / counted)
                        : s64(t->Colours.Minimum);
  s64 r = a + s32(t->Colours.Measurement);  // the correction of the frame before
  if (r < s64(t->Colours.Minimum)) r = t->Colours.Minimum;
  if (r > s64(t->Colours.Maximum)) r = t->Colours.Maximum;
  t->ColourRate = u32(r);
  t->Colours.Offset = u32(s32(r - a));
  t->Colours.Measurement = u32(r) >> 8;
  t->Colours.MeasurementCount = 1;
}

void PlaneColourEstimate(PlaneTuning* t, const u8* plane, const u8* reference, size_t samples) {
  u32 counts[256] = {};
  PlaneColourCount(plane, reference, 0, samples, counts);
  PlaneColourFinish(t, counts);
}

void PlaneColourCorrect(PlaneTuning* t) {
  const u32 count = t->Colours.MeasurementCount ? t->Colours.MeasurementCount : 1;
  const s64 perColour = s64(u64(t->Colours.Measurement) * 256 / count);
  t->Colours.Measurement = u32(s32(perColour + s32(t->Colours.Offset) - s64(t->ColourRate)));
}

// ---- One frame.

namespace {

void Report(const FrameEncodeJob* job, const char* text) {
  if (job->Progress) job->Progress(job->ProgressContext, text);
}

size_t Samples(const FrameEncodePlane& p) { return size_t(p.Width) * p.Height; }
u32 BlocksOf(const FrameEncodePlane& p) { return (p.Width / 8) * (p.Height / 8); }
u32 AreasOf(const FrameEncodePlane& p) { return (p.Width / 16) * (p.Height / 16); }

const char* const kAnalyse8[kFramePlanes] = {"Compressing Y plane", "Compressing Cr plane",
                                             "Compressing Cb plane", "Compressing alpha plane"};
const char* const kEncode[kFramePlanes] = {"Encoding Y plane", "Encoding Cr plane",
                                           "Encoding Cb plane", "Encoding alpha plane"};

}  // namespace

void FrameScratchFree(FrameScratch* scratch) {
  if (!scratch) return;
  MemFree(scratch->Block);
  scratch->Block = nullptr;
  scratch->Bytes = 0;
}

namespace {

// The frame's scratch: the job's kept block when it is there (grown when too small), else one
// for this frame only.
u8* TakeScratch(FrameEncodeJob* job, u64 bytes) {
  FrameScratch* kept = job->Scratch;
  if (!kept) return static_cast<u8*>(MemAlloc(u32(bytes)));
  if (kept->Block && kept->Bytes >= bytes) return kept->Block;
  FrameScratchFree(kept);
  kept->Block = static_cast<u8*>(MemAlloc(u32(bytes)));
  if (kept->Block) kept->Bytes = bytes;
  return kept->Block;
}

// The colour estimates of the present planes, each plane's histogram counted in bands over the
// analysis threads and added up (the sums are the same however the bands are shared out): 32
// bands for a full-size plane, 8 for a chroma plane, so that all bands are about the same work.
const u32 kColourBands = 32;

u32 ColourBandsOf(u32 plane) { return plane == kFrameCr || plane == kFrameCb ? kColourBands / 4 : kColourBands; }

struct ColourJob {
  const FrameEncodeJob* Job;
  u32 Plane[kFramePlanes * kColourBands], Band[kFramePlanes * kColourBands];  // of each item
  u32 Counts[kFramePlanes * kColourBands][256];
};

void ColourBand(void* context, u32 item) {
  ColourJob* c = static_cast<ColourJob*>(context);
  const u32 p = c->Plane[item];
  const FrameEncodePlane& pl = c->Job->Planes[p];
  const size_t samples = Samples(pl), band = c->Band[item], bands = ColourBandsOf(p);
  const size_t from = samples * band / bands, to = samples * (band + 1) / bands;
  memset(c->Counts[item], 0, sizeof(c->Counts[item]));
  PlaneColourCount(pl.Source, c->Job->Key ? nullptr : pl.Reference, from, to, c->Counts[item]);
}

// `room` holds a ColourJob.
void ColourEstimates(FrameEncodeJob* job, void* room) {
  ColourJob* c = static_cast<ColourJob*>(room);
  c->Job = job;
  const u32 items =
      LayOutBands([&](u32 p) { return job->Planes[p].Present ? ColourBandsOf(p) : 0; }, c->Plane, c->Band);
  FanOutPoolRun(job->Pool, FanOutThreads(), items, ColourBand, c);
  for (u32 first = 0; first < items; first += ColourBandsOf(c->Plane[first])) {
    AddBandCounts(c->Counts, first, ColourBandsOf(c->Plane[first]));
    PlaneColourFinish(job->Planes[c->Plane[first]].Tuning, c->Counts[first]);
  }
}

void GiveScratch(FrameEncodeJob* job, u8* block) {
  if (!job->Scratch) MemFree(block);
}

}  // namespace

u32 FrameEncode(FrameEncodeJob* job) {
  FrameEncodePlane* planes = job->Planes;
  const u32 useMmx = MmxCheck(0);
  // Scratch: the 8x8 decisions of all four planes, then one area that first holds the 16x16
  // decisions (those of the present planes one after another, as the merge needs them) and,
  // once they are merged, the plane writer's bundle memory.
  const FrameEncodePlane& y = planes[kFrameY];
  const FrameEncodePlane& c = planes[kFrameCr];
  u64 blocks = 2ull * BlocksOf(y) + 2ull * BlocksOf(c);
  u64 areas = 2ull * AreasOf(y) + 2ull * AreasOf(c);
  // A budget beyond what the planes could ever use needs no larger area.
  const u64 budgetRoom = 2 * job->Budget < 16ull * Samples(y) ? 2 * job->Budget : 16ull * Samples(y);
  u64 second = 131072;
  if (2ull * Samples(y) > second) second = 2ull * Samples(y);
  if (budgetRoom > second) second = budgetRoom;
  if (areas * sizeof(BlockDecision) > second) second = areas * sizeof(BlockDecision);
  // The plane writer's scratch: every present plane's at once.
  u64 writer = 0;
  for (u32 p = 0; p < kFramePlanes; ++p)
    if (planes[p].Present)
      writer += (u64(PlaneWriteScratchBytes(planes[p].Width, planes[p].Height)) + 63) & ~u64(63);
  if (writer > second) second = writer;
  const u64 first = blocks * sizeof(BlockDecision);
  // And the room of the colour bands, then of the two allocations (the larger of them).
  const u64 queueAt = (first + second + 63) & ~u64(63);
  const u64 queueBytes = std::max({AllocateBlocks8QueueBytes(u32(blocks)),
                                    MergeAreas16QueueBytes(u32(areas), u32(blocks)), u64(sizeof(ColourJob))});
  const u64 total = queueAt + queueBytes;
  if (total > 0xFFFFFF00u) return 0;
  u8* scratch = TakeScratch(job, total);
  if (!scratch) return 0;
  u8* queueRoom = scratch + queueAt;
  BlockDecision* decisions[kFramePlanes];
  BlockDecision* areaDecisions[kFramePlanes];
  {
    BlockDecision* d = reinterpret_cast<BlockDecision*>(scratch);
    BlockDecision* a = reinterpret_cast<BlockDecision*>(scratch + first);
    for (u32 p = 0; p < kFramePlanes; ++p) {
      decisions[p] = d;
      d += BlocksOf(planes[p]);
      areaDecisions[p] = planes[p].Present ? a : nullptr;
      if (planes[p].Present) a += AreasOf(planes[p]);
    }
  }
  const u32 key = job->Key;
  for (u32 p = 0; p < kFramePlanes; ++p) job->Sizes[p] = 0;
  ColourEstimates(job, queueRoom);
  u64 presentBlocks = 0, presentAreas = 0;
  for (u32 p = 0; p < kFramePlanes; ++p)
    if (planes[p].Present) {
      presentBlocks += BlocksOf(planes[p]);
      presentAreas += AreasOf(planes[p]);
    }
  const u32 deferDear = DeferDearCandidates(job->Budget, presentBlocks);
  const u32 deferDearAreas = DeferDearAreas(job->Budget, presentAreas);
  // Each resolution's analysis runs over all planes at once; the reports keep their order.
  AnalysisPlane blocks8[kFramePlanes], areas16[kFramePlanes];
  u32 analysed = 0;
  for (u32 p = 0; p < kFramePlanes; ++p) {
    FrameEncodePlane& pl = planes[p];
    if (!pl.Present) continue;
    Report(job, kAnalyse8[p]);
    const Allocation8Plane samples{pl.Source, key ? nullptr : pl.Reference, pl.Width, pl.Height,
                                   pl.Tuning};
    blocks8[analysed] = {samples, decisions[p]};
    areas16[analysed++] = {samples, areaDecisions[p]};
  }
  AnalyseFrame8(blocks8, analysed, job->Pool, deferDear);
  for (u32 p = 0; p < kFramePlanes; ++p) {
    if (!planes[p].Present) continue;
    if (p == kFrameY) Report(job, "Compressing Y high-plane");
    if (p == kFrameCr) Report(job, "Compressing Cr high-plane");
    if (p == kFrameAlpha) Report(job, "Compressing alpha high-plane");
  }
  AnalyseFrame16(areas16, analysed, job->Pool, deferDearAreas);
  MmxLeaveState(useMmx);
  Report(job, "Allocating bandwidth");
  u32 ok = 1;
  {
    // One allocation over the present planes in the order Y, Cr, Cb, alpha (Cr and Cb are
    // present or absent together).
    BlockDecision* from = decisions[kFrameY];
    if (planes[kFrameAlpha].Present) {
      if (!planes[kFrameCr].Present) {
        // Gray with alpha: move alpha's decisions right behind Y's.
        memmove(decisions[kFrameY] + BlocksOf(y), decisions[kFrameAlpha],
                sizeof(BlockDecision) * BlocksOf(planes[kFrameAlpha]));
        decisions[kFrameAlpha] = decisions[kFrameY] + BlocksOf(y);
      }
    }
    // The blocks the analysis deferred are priced whole where the allocation needs them.
    Allocation8Plane order[kFramePlanes];
    u32 planeCount = 0;
    for (u32 p = 0; p < kFramePlanes; ++p)
      if (planes[p].Present)
        order[planeCount++] = {planes[p].Source, key ? nullptr : planes[p].Reference,
                               planes[p].Width, planes[p].Height, planes[p].Tuning};
    ok = AllocateBlocks8(from, order, planeCount, job->Budget, queueRoom, job->Pool);
  }
  if (ok) {
    Report(job, "Merging multi-resolution planes");
    MergePlane merge[kFramePlanes];
    for (u32 p = 0; p < kFramePlanes; ++p)
      merge[p] = {decisions[p], areaDecisions[p], planes[p].Width, planes[p].Height,
                  planes[p].Present};
    Area16Source sources[kFramePlanes];
    for (u32 p = 0; p < kFramePlanes; ++p)
      sources[p] = {planes[p].Source, key ? nullptr : planes[p].Reference, planes[p].Tuning};
    ok = MergeAreas16(merge, sources, job->Budget, queueRoom, job->Pool);
  }
  if (ok) {
    // The planes are written together; their reports keep their order.
    PlaneWriteJob writes[kFramePlanes];
    u32 present[kFramePlanes], count = 0, sizes[kFramePlanes];
    u8* writerScratch = scratch + first;
    for (u32 p = 0; p < kFramePlanes; ++p) {
      FrameEncodePlane& pl = planes[p];
      if (!pl.Present) continue;
      Report(job, kEncode[p]);
      PlaneWriteJob& w = writes[count];
      w = PlaneWriteJob{};
      w.Out = pl.Bitstream;
      w.OutCapacity = pl.Capacity;
      w.Decisions = decisions[p];
      w.Source = pl.Source;
      w.Reference = key ? nullptr : pl.Reference;
      w.Output = pl.Output;
      w.Width = pl.Width;
      w.Height = pl.Height;
      w.Tuning = pl.Tuning;
      w.Scratch = writerScratch;
      w.ScratchBytes = PlaneWriteScratchBytes(pl.Width, pl.Height);
      writerScratch += (u64(w.ScratchBytes) + 63) & ~u64(63);
      present[count++] = p;
    }
    PlaneWriteAll(writes, count, sizes, job->Pool);
    for (u32 i = 0; ok && i < count; ++i) {
      job->Sizes[present[i]] = sizes[i];
      if (!sizes[i]) ok = 0;
      PlaneColourCorrect(planes[present[i]].Tuning);
    }
  }
  MmxLeaveState(useMmx);
  GiveScratch(job, scratch);
  return ok;
}
