#include "compressor/frame_encoder.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "compressor/analysis16.h"
#include "compressor/analysis8.h"
#include "compressor/bit_allocation.h"
#include "compressor/plane_writer.h"
#include "compressor/scratch.h"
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

// Adds one sample to a histogram when `counted` (0 or 1) is set. The samples are spread over four
// histograms by their position: equal neighbours would otherwise add to one count one after
// another, each waiting for the one before, and a test of each sample would go either way about
// as often as not.
inline void CountIf(u32 parts[4][256], size_t i, u8 v, u32 counted) { parts[i & 3][v] += counted; }

// The four histograms of CountIf added into counts.
void AddParts(const u32 parts[4][256], u32 counts[256]) {
  for (u32 v = 0; v < 256; ++v) counts[v] += parts[0][v] + parts[1][v] + parts[2][v] + parts[3][v];
}

// Adds the histograms of a plane's other bands into that of its first, item `first`.
void AddBandCounts(u32 (*counts)[256], u32 first, u32 bands) {
  for (u32 b = 1; b < bands; ++b)
    for (u32 v = 0; v < 256; ++v) counts[first][v] += counts[first + b][v];
}

// The histogram of samples from .. to - 1 that count (all, without `other`), added into counts;
// returns how many counted.
u64 CostCount(const u8* plane, const u8* other, size_t from, size_t to, u32 threshold, u32 counts[256]) {
  if (from >= to) return 0;
  u32 parts[4][256];
  memset(parts, 0, sizeof(parts));
  u64 counted = 0;
  if (!other) {
    for (size_t i = from; i < to; ++i) CountIf(parts, i, plane[i], 1);
    counted = to - from;
  } else {
    for (size_t i = from; i < to; ++i) {
      const s32 d = s32(plane[i]) - s32(other[i]);
      const u32 far = u32(d < 0 ? -d : d) > threshold;
      CountIf(parts, i, plane[i], far);
      counted += far;
    }
  }
  AddParts(parts, counts);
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
  AddParts(parts, counts);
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
  if (!kept) return ScratchAlloc(bytes);
  if (kept->Block && kept->Bytes >= bytes) return kept->Block;
  FrameScratchFree(kept);
  kept->Block = ScratchAlloc(bytes);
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

// The planes of the job that are present, in the order Y, Cr, Cb, alpha; how many.
u32 PresentPlanes(const FrameEncodeJob* job, u32 present[kFramePlanes]) {
  u32 n = 0;
  for (u32 p = 0; p < kFramePlanes; ++p)
    if (job->Planes[p].Present) present[n++] = p;
  return n;
}

// The least the second part of the scratch takes, whatever its planes' own needs: the bundle
// memory the plane writer was first planned with (128 KB, twice the luma plane, twice the budget).
const u64 kSecondPartLeast = 131072;

// Where a frame's scratch goes, one block in parts. The decisions of the present planes lie one
// after another in the order Y, Cr, Cb, alpha, as the allocations take them.
struct FrameScratchPlan {
  ScratchPart Blocks;  // the 8x8 decisions: room for all four planes'
  // The 16x16 decisions (room for all four planes'), and once they are merged the plane
  // writer's scratch, each present plane's in Writer.
  ScratchPart Second;
  ScratchPart Writer[kFramePlanes];
  // The deferred lists of the 8x8 blocks and of the 16x16 areas, one word each.
  ScratchPart Deferred8, Deferred16;
  // The colour bands' histograms, then the room of the allocation and of the merge.
  ScratchPart Lists;
  u64 Bytes;
};

FrameScratchPlan PlanFrameScratch(const FrameEncodeJob* job) {
  const FrameEncodePlane* planes = job->Planes;
  const FrameEncodePlane& y = planes[kFrameY];
  const FrameEncodePlane& c = planes[kFrameCr];
  // Alpha is the size of Y, Cb the size of Cr.
  const u64 blocks = 2 * u64(BlocksOf(y)) + 2 * u64(BlocksOf(c));
  const u64 areas = 2 * u64(AreasOf(y)) + 2 * u64(AreasOf(c));
  FrameScratchPlan plan{};
  ScratchLayout writer{0};
  for (u32 p = 0; p < kFramePlanes; ++p)
    if (planes[p].Present) plan.Writer[p] = writer.Take(PlaneWriteScratchBytes(planes[p].Width, planes[p].Height));
  // A budget beyond what the planes could ever use needs no larger part.
  const u64 budgetRoom = std::min(2 * job->Budget, 16 * u64(Samples(y)));
  const u64 second = std::max({kSecondPartLeast, 2 * u64(Samples(y)), budgetRoom,
                               areas * sizeof(BlockDecision), writer.End});
  const u64 lists = std::max({AllocateBlocks8RoomBytes(u32(blocks)),
                              MergeAreas16RoomBytes(u32(areas), u32(blocks)), u64(sizeof(ColourJob))});
  ScratchLayout layout{0};
  plan.Blocks = layout.Take(blocks * sizeof(BlockDecision));
  plan.Second = layout.Take(second);
  for (u32 p = 0; p < kFramePlanes; ++p) plan.Writer[p].At += plan.Second.At;
  plan.Deferred8 = layout.Take(blocks * sizeof(u32));
  plan.Deferred16 = layout.Take(areas * sizeof(u32));
  plan.Lists = layout.Take(lists);
  plan.Bytes = layout.End;
  return plan;
}

// The parts of a frame's scratch; an absent plane has none.
struct FrameScratchParts {
  BlockDecision* AllBlocks;  // the present planes' 8x8 decisions together
  BlockDecision* Blocks[kFramePlanes];
  BlockDecision* Areas[kFramePlanes];
  u8* Writer[kFramePlanes];
  // The deferred lists of the present planes' blocks and areas; null where this frame's analysis
  // prices them whole.
  u32* Deferred8;
  u32* Deferred16;
  u8* Lists;
};

FrameScratchParts CarveFrameScratch(const FrameEncodeJob* job, const FrameScratchPlan& plan, u8* block) {
  FrameScratchParts parts{};
  parts.AllBlocks = ScratchAt<BlockDecision>(block, plan.Blocks);
  BlockDecision* b = parts.AllBlocks;
  BlockDecision* a = ScratchAt<BlockDecision>(block, plan.Second);
  u64 blocks = 0, areas = 0;
  for (u32 p = 0; p < kFramePlanes; ++p) {
    const FrameEncodePlane& pl = job->Planes[p];
    if (!pl.Present) continue;
    parts.Blocks[p] = b;
    parts.Areas[p] = a;
    parts.Writer[p] = ScratchAt<u8>(block, plan.Writer[p]);
    b += BlocksOf(pl);
    a += AreasOf(pl);
    blocks += BlocksOf(pl);
    areas += AreasOf(pl);
  }
  parts.Deferred8 = DeferDearCandidates(job->Budget, blocks) ? ScratchAt<u32>(block, plan.Deferred8) : nullptr;
  parts.Deferred16 = DeferDearAreas(job->Budget, areas) ? ScratchAt<u32>(block, plan.Deferred16) : nullptr;
  parts.Lists = ScratchAt<u8>(block, plan.Lists);
  return parts;
}

// The samples of a present plane as the analyses and the allocations read them.
PlaneSamples SamplesOf(const FrameEncodeJob* job, u32 p) {
  const FrameEncodePlane& pl = job->Planes[p];
  return PlaneSamples{pl.Source, job->Key ? nullptr : pl.Reference, pl.Width, pl.Height, pl.Tuning};
}

// Both analyses, each over all present planes in one run; the reports keep their order.
void AnalyseFrame(FrameEncodeJob* job, const FrameScratchParts& parts) {
  u32 present[kFramePlanes];
  const u32 count = PresentPlanes(job, present);
  AnalysisPlane blocks8[kFramePlanes], areas16[kFramePlanes];
  for (u32 i = 0; i < count; ++i) {
    const u32 p = present[i];
    Report(job, kAnalyse8[p]);
    blocks8[i] = {SamplesOf(job, p), parts.Blocks[p]};
    areas16[i] = {SamplesOf(job, p), parts.Areas[p]};
  }
  AnalyseFrame8(blocks8, count, job->Pool, parts.Deferred8);
  for (u32 i = 0; i < count; ++i) {
    if (present[i] == kFrameY) Report(job, "Compressing Y high-plane");
    if (present[i] == kFrameCr) Report(job, "Compressing Cr high-plane");
    if (present[i] == kFrameAlpha) Report(job, "Compressing alpha high-plane");
  }
  AnalyseFrame16(areas16, count, job->Pool, parts.Deferred16);
}

// One allocation over the 8x8 blocks of the present planes (the blocks the analysis deferred
// priced whole where it needs them).
u32 AllocateFrame(FrameEncodeJob* job, const FrameScratchParts& parts) {
  u32 present[kFramePlanes];
  const u32 count = PresentPlanes(job, present);
  PlaneSamples order[kFramePlanes];
  for (u32 i = 0; i < count; ++i) order[i] = SamplesOf(job, present[i]);
  return AllocateBlocks8(parts.AllBlocks, order, count, parts.Deferred8, job->Budget, parts.Lists, job->Pool);
}

// The 16x16 choices merged over the 8x8 ones.
u32 MergeFrame(FrameEncodeJob* job, const FrameScratchParts& parts) {
  MergePlane merge[kFramePlanes];
  PlaneSamples sources[kFramePlanes];
  for (u32 p = 0; p < kFramePlanes; ++p) {
    const FrameEncodePlane& pl = job->Planes[p];
    merge[p] = {parts.Blocks[p], parts.Areas[p], pl.Width, pl.Height, pl.Present};
    sources[p] = SamplesOf(job, p);
  }
  return MergeAreas16(merge, sources, parts.Deferred16, job->Budget, parts.Lists, job->Pool);
}

// The present planes written together; their reports keep their order. 0 when a plane failed.
u32 WriteFrame(FrameEncodeJob* job, const FrameScratchPlan& plan, const FrameScratchParts& parts) {
  u32 present[kFramePlanes];
  const u32 count = PresentPlanes(job, present);
  PlaneWriteJob writes[kFramePlanes];
  u32 sizes[kFramePlanes];
  for (u32 i = 0; i < count; ++i) {
    const u32 p = present[i];
    FrameEncodePlane& pl = job->Planes[p];
    Report(job, kEncode[p]);
    PlaneWriteJob& w = writes[i];
    w = PlaneWriteJob{};
    w.Out = pl.Bitstream;
    w.OutCapacity = pl.Capacity;
    w.Decisions = parts.Blocks[p];
    w.Source = pl.Source;
    w.Reference = job->Key ? nullptr : pl.Reference;
    w.Output = pl.Output;
    w.Width = pl.Width;
    w.Height = pl.Height;
    w.Tuning = pl.Tuning;
    w.Scratch = parts.Writer[p];
    w.ScratchBytes = u32(plan.Writer[p].Bytes);
  }
  PlaneWriteAll(writes, count, sizes, job->Pool);
  u32 ok = 1;
  for (u32 i = 0; ok && i < count; ++i) {
    job->Sizes[present[i]] = sizes[i];
    if (!sizes[i]) ok = 0;
    PlaneColourCorrect(job->Planes[present[i]].Tuning);
  }
  return ok;
}

}  // namespace

u32 FrameEncode(FrameEncodeJob* job) {
  const u32 useMmx = MmxCheck(0);
  const FrameScratchPlan plan = PlanFrameScratch(job);
  u8* block = TakeScratch(job, plan.Bytes);
  if (!block) return 0;
  const FrameScratchParts parts = CarveFrameScratch(job, plan, block);
  for (u32 p = 0; p < kFramePlanes; ++p) job->Sizes[p] = 0;
  ColourEstimates(job, parts.Lists);
  AnalyseFrame(job, parts);
  MmxLeaveState(useMmx);
  Report(job, "Allocating bandwidth");
  u32 ok = AllocateFrame(job, parts);
  if (ok) {
    Report(job, "Merging multi-resolution planes");
    ok = MergeFrame(job, parts);
  }
  if (ok) ok = WriteFrame(job, plan, parts);
  MmxLeaveState(useMmx);
  GiveScratch(job, block);
  return ok;
}
