#include "compressor/bit_allocation.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "compressor/operating_points.h"
#include "compressor/scratch.h"
#include "decoder/allocator.h"

namespace {

// A max-heap of upgrades by slope; among equal slopes the entry queued last comes first.
struct Upgrade {
  double Slope;
  u32 Sequence;
  u32 Block;
};

inline bool Before(const Upgrade& a, const Upgrade& b) {
  return a.Slope > b.Slope || (a.Slope == b.Slope && a.Sequence > b.Sequence);
}

struct UpgradeQueue {
  Upgrade* Items;
  u32 Count;
  u32 Sequence;

  void Push(double slope, u32 block) {
    u32 i = Count++;
    const Upgrade u{slope, Sequence++, block};
    while (i) {
      const u32 parent = (i - 1) / 2;
      if (!Before(u, Items[parent])) break;
      Items[i] = Items[parent];
      i = parent;
    }
    Items[i] = u;
  }

  // Moves `u` down from the top into its place.
  void SiftDown(const Upgrade& u) {
    u32 i = 0;
    for (;;) {
      u32 child = 2 * i + 1;
      if (child >= Count) break;
      if (child + 1 < Count && Before(Items[child + 1], Items[child])) ++child;
      if (!Before(Items[child], u)) break;
      Items[i] = Items[child];
      i = child;
    }
    Items[i] = u;
  }

  Upgrade Pop() {
    const Upgrade top = Items[0];
    const Upgrade last = Items[--Count];
    if (Count) SiftDown(last);
    return top;
  }

  // Pop and Push of one entry in one pass (every entry's key is unique, so any queue gives the
  // same order).
  void ReplaceTop(double slope, u32 block) { SiftDown(Upgrade{slope, Sequence++, block}); }
};

double SlopeOf(const BlockDecision& d, u32 point, u32 step) {
  const double gain = double(d.Distortion[point]) - double(d.Distortion[point + 1]);
  return step ? gain / double(step) : HUGE_VAL;
}

u32 StepOf(const BlockDecision& d, u32 point) { return u32(d.Rate[point + 1] - d.Rate[point]); }

}  // namespace

double StepSlope(const BlockDecision& d, u32 point) { return SlopeOf(d, point, StepOf(d, point)); }

namespace {

void SetChosen(BlockDecision* d) {
  const u32 c = d->Chosen;
  d->ChosenType = d->Type[c];
  d->ChosenParameter = d->Parameter[c];
  d->ChosenRate = d->Rate[c];
  d->ChosenDistortion = d->Distortion[c];
}

// The greedy allocation itself, on a queue of upgrades: each decision from its cheapest point on,
// the steepest upgrade first.
void AllocateByQueue(BlockDecision* decisions, u32 count, s64 budget, Upgrade* items) {
  UpgradeQueue q{items, 0, 0};
  for (u32 i = 0; i < count; ++i) {
    BlockDecision& d = decisions[i];
    d.Chosen = 0;
    if (!d.Count) continue;
    budget -= d.Rate[0];
    if (d.Count >= 2) q.Push(StepSlope(d, 0), i);
  }
  while (budget >= 1 && q.Count) {
    const u32 block = q.Items[0].Block;
    BlockDecision& d = decisions[block];
    budget -= s64(StepOf(d, d.Chosen));
    ++d.Chosen;
    if (d.Chosen + 1u < d.Count) {
      q.ReplaceTop(StepSlope(d, d.Chosen), block);
    } else {
      q.Pop();
    }
  }
  for (u32 i = 0; i < count; ++i)
    if (decisions[i].Count) SetChosen(&decisions[i]);
}

// ---- The allocation as one pass over the points.
//
// Each decision's slopes fall from point to point (its points are a lower convex hull), so the
// queue hands out upgrades in falling slope order: every upgrade steeper than the one the budget
// runs out on is taken, every flatter one is not, and only the upgrades of exactly that slope
// need the queue's order (the one queued last first). So the allocation sums the rate steps by
// slope in buckets over the decisions in parallel, finds the bucket the budget runs out in,
// sorts only that bucket's upgrades and replays the queue's order among the equal ones. When
// some decision's slopes do not fall, or that bucket is too full for the room, the whole
// allocation takes the queue instead.

const u32 kSliceCount = 16;     // decisions are cut into this many slices, whatever the threads
const u32 kBucketCount = 4096;  // the slopes' buckets, rising with the slope
const u32 kGroupShift = 6;      // a group of 64 buckets: the slopes of one power of two
const u32 kGroupCount = kBucketCount >> kGroupShift;
const u32 kSliceLeast = 512;    // fewer decisions take the queue, whose walks then stay cached

// The groups are the powers of two from 2^kLeastExponent up, half of them below 1; a group's
// buckets split its power of two by the leading bits of the slope's mantissa.
const s32 kLeastExponent = -s32(kGroupCount / 2);
const s32 kMostExponent = kLeastExponent + s32(kGroupCount) - 1;
const u32 kMantissaBits = 52;  // of a double, below its 11 exponent bits
const u32 kExponentBias = 1023;
static_assert(kGroupCount << kGroupShift == kBucketCount, "whole groups of buckets");
static_assert(u32(kMostExponent - kLeastExponent + 1) << kGroupShift == kBucketCount,
              "the last power of two ends in the last bucket");

struct SliceHistogram {
  u64 Rate[kBucketCount];
  u32 Count[kBucketCount];
  u64 GroupRate[kGroupCount];  // the rates of each group's buckets together
};

struct Crossing {
  double Slope;
  u32 Decision;
  u32 Step;
};

// Buckets rise with the slope (slopes that are not positive, and those below the least power of
// two, go to bucket 0; those above the most to the last).
u32 BucketOf(double slope) {
  if (!(slope > 0)) return 0;
  u64 bits;
  memcpy(&bits, &slope, sizeof(bits));
  const s32 exponent = s32((bits >> kMantissaBits) & 2047) - s32(kExponentBias);
  if (exponent < kLeastExponent) return 0;
  if (exponent > kMostExponent) return kBucketCount - 1;
  const u32 leading = u32(bits >> (kMantissaBits - kGroupShift)) & ((1u << kGroupShift) - 1);
  return (u32(exponent - kLeastExponent) << kGroupShift) + leading;
}

// The first point of the run of equal slopes that holds `point`.
u32 RunStart(const BlockDecision& d, u32 point) {
  const double slope = StepSlope(d, point);
  while (point && StepSlope(d, point - 1) == slope) --point;
  return point;
}

bool PoppedLater(const BlockDecision* ds, u32 i, u32 p, u32 k, u32 q);

// Whether the queue entry of decision i's upgrade from point a was queued after that of
// decision k from point c (i != k): first upgrades were queued in decision order, before every
// later one; a later one was queued when the upgrade before it left the queue.
bool QueuedLater(const BlockDecision* ds, u32 i, u32 a, u32 k, u32 c) {
  if (!a || !c) return a ? true : c ? false : i > k;
  return PoppedLater(ds, i, a - 1, k, c - 1);
}

// Whether decision i's upgrade from point p left the queue after decision k's from point q
// (both taken): the flatter one later; of equal slopes, the run of them queued first (one
// decision's equal slopes leave one after another).
bool PoppedLater(const BlockDecision* ds, u32 i, u32 p, u32 k, u32 q) {
  const double a = StepSlope(ds[i], p), b = StepSlope(ds[k], q);
  if (a != b) return a < b;
  return QueuedLater(ds, k, RunStart(ds[k], q), i, RunStart(ds[i], p));
}

// The upgrades of one decision at the slope the budget runs out on (its steps First..Last, which
// follow each other since its slopes fall), and how many of them the budget pays for.
struct RunOfEqual {
  u32 Decision, First, Last, Taken;
};

// How far a pass over the buckets takes the decisions.
enum AllocationOutcome : u32 {
  kNoUpgrade,     // every decision stays at its cheapest point
  kEveryUpgrade,  // every decision goes to its last point
  kUpToCrossing,  // the upgrades steeper than the crossing slope, and the runs at it as taken
};

struct AllocationPass {
  BlockDecision* Decisions;
  u32 Count, PerSlice;
  SliceHistogram* Histograms;
  s64 Cheapest[kSliceCount];  // point-0 rates of a slice
  u32 Falling[kSliceCount];   // 1 when every slope of the slice falls
  // The gathering of one bucket.
  u32 Bucket;
  Crossing* Gathered;
  u32 GatherAt[kSliceCount];
  AllocationOutcome Outcome;
  // With kUpToCrossing: the slope the budget runs out on, and the runs of the decisions with an
  // upgrade of exactly that slope.
  double Slope;
  const RunOfEqual* Runs;
  u32 RunCount;

  u32 First(u32 slice) const { return slice * PerSlice < Count ? slice * PerSlice : Count; }
  u32 End(u32 slice) const { return First(slice + 1); }
};

void CountSlice(void* context, u32 slice) {
  AllocationPass* a = static_cast<AllocationPass*>(context);
  SliceHistogram* h = &a->Histograms[slice];
  memset(h, 0, sizeof(*h));
  s64 cheapest = 0;
  u32 falling = 1;
  for (u32 i = a->First(slice); i < a->End(slice); ++i) {
    const BlockDecision& d = a->Decisions[i];
    if (!d.Count) continue;
    cheapest += d.Rate[0];
    double before = HUGE_VAL;
    for (u32 j = 0; j + 1u < d.Count; ++j) {
      const u32 step = StepOf(d, j);
      const double slope = SlopeOf(d, j, step);
      if (!(slope <= before)) falling = 0;  // a rise, or not a number
      before = slope;
      const u32 b = BucketOf(slope);
      h->Rate[b] += step;
      ++h->Count[b];
      h->GroupRate[b >> kGroupShift] += step;
    }
  }
  a->Cheapest[slice] = cheapest;
  a->Falling[slice] = falling;
}

void GatherSlice(void* context, u32 slice) {
  AllocationPass* a = static_cast<AllocationPass*>(context);
  Crossing* out = a->Gathered + a->GatherAt[slice];
  for (u32 i = a->First(slice); i < a->End(slice); ++i) {
    const BlockDecision& d = a->Decisions[i];
    for (u32 j = 0; j + 1u < d.Count; ++j) {
      const double slope = StepSlope(d, j);
      if (BucketOf(slope) == a->Bucket) *out++ = Crossing{slope, i, j};
    }
  }
}

void ChooseSlice(void* context, u32 slice) {
  const AllocationPass* a = static_cast<const AllocationPass*>(context);
  for (u32 i = a->First(slice); i < a->End(slice); ++i) {
    BlockDecision& d = a->Decisions[i];
    u32 chosen = 0;
    if (a->Outcome == kEveryUpgrade && d.Count) chosen = d.Count - 1u;
    if (a->Outcome == kUpToCrossing)
      while (chosen + 1u < d.Count && StepSlope(d, chosen) > a->Slope) ++chosen;
    d.Chosen = u8(chosen);
    if (d.Count) SetChosen(&d);
  }
}

// After ChooseSlice: each run at the crossing slope moves on by the upgrades taken of it (it
// stands at its first).
void TakeCrossingRuns(const AllocationPass* a) {
  for (u32 r = 0; r < a->RunCount; ++r) {
    const RunOfEqual& run = a->Runs[r];
    if (!run.Taken) continue;
    BlockDecision& d = a->Decisions[run.Decision];
    d.Chosen = u8(run.First + run.Taken);
    SetChosen(&d);
  }
}

// Takes the upgrades of the gathered bucket in the queue's order while the budget lasts, and
// sets the pass's outcome (kUpToCrossing).
void SpendCrossing(AllocationPass* a, Crossing* c, u32 n, s64 budget) {
  std::sort(c, c + n, [](const Crossing& x, const Crossing& y) { return x.Slope > y.Slope; });
  u32 g = 0;
  for (;;) {
    u32 end = g + 1;
    u64 rate = StepOf(a->Decisions[c[g].Decision], c[g].Step);
    for (; end < n && c[end].Slope == c[g].Slope; ++end)
      rate += StepOf(a->Decisions[c[end].Decision], c[end].Step);
    if (budget - s64(rate) >= 1 && end < n) {
      budget -= s64(rate);
      g = end;
      continue;
    }
    break;
  }
  // The slope the budget runs out on: its upgrades as runs of one decision each, in the order
  // their entries were queued, the last queued first.
  u32 end = g;
  while (end < n && c[end].Slope == c[g].Slope) ++end;
  std::sort(c + g, c + end, [](const Crossing& x, const Crossing& y) {
    return x.Decision < y.Decision || (x.Decision == y.Decision && x.Step < y.Step);
  });
  RunOfEqual* runs = reinterpret_cast<RunOfEqual*>(c + end);  // room: one run per upgrade
  u32 count = 0;
  for (u32 i = g; i < end; ++i) {
    if (count && runs[count - 1].Decision == c[i].Decision) {
      runs[count - 1].Last = c[i].Step;
    } else {
      runs[count++] = RunOfEqual{c[i].Decision, c[i].Step, c[i].Step, 0};
    }
  }
  const BlockDecision* ds = a->Decisions;
  std::sort(runs, runs + count, [ds](const RunOfEqual& x, const RunOfEqual& y) {
    return QueuedLater(ds, x.Decision, x.First, y.Decision, y.First);
  });
  for (u32 r = 0; r < count; ++r) {
    const BlockDecision& d = a->Decisions[runs[r].Decision];
    for (u32 j = runs[r].First; j <= runs[r].Last && budget >= 1; ++j, ++runs[r].Taken)
      budget -= s64(StepOf(d, j));
  }
  a->Outcome = kUpToCrossing;
  a->Slope = c[g].Slope;
  a->Runs = runs;
  a->RunCount = count;
}

// The room of an allocation: the slices' histograms, then the upgrades gathered from one bucket
// with room for their runs (for twice as many upgrades as there are decisions). The queue's
// entries, when the allocation takes the queue, lie over the histograms.
struct AllocationRoom {
  ScratchPart Histograms;
  ScratchPart Gathered;
  u64 Bytes;
};

AllocationRoom PlanAllocationRoom(u32 count) {
  ScratchLayout layout{0};
  AllocationRoom plan;
  plan.Histograms = layout.Take(u64(sizeof(SliceHistogram)) * kSliceCount);
  plan.Gathered = layout.Take(2 * u64(count) * (sizeof(Crossing) + sizeof(RunOfEqual)));
  plan.Bytes = layout.End;
  return plan;
}
static_assert(sizeof(Upgrade) <= 2 * (sizeof(Crossing) + sizeof(RunOfEqual)), "the queue fits the room");

// The allocation without the queue; false when it must take the queue instead.
bool AllocateByBuckets(BlockDecision* decisions, u32 count, s64 budget, u8* room,
                       const AllocationRoom& plan, FanOutPool* pool) {
  AllocationPass a{};
  a.Decisions = decisions;
  a.Count = count;
  a.PerSlice = (count + kSliceCount - 1) / kSliceCount;
  a.Histograms = ScratchAt<SliceHistogram>(room, plan.Histograms);
  FanOutPoolRun(pool, FanOutThreads(), kSliceCount, CountSlice, &a);
  for (u32 s = 0; s < kSliceCount; ++s) {
    if (!a.Falling[s]) return false;
    budget -= a.Cheapest[s];
  }
  a.Outcome = budget >= 1 ? kEveryUpgrade : kNoUpgrade;
  // The buckets from the steepest down, each taken whole while the budget lasts: a group whose
  // buckets together leave some budget is taken whole, so only the buckets of the group where it
  // runs out are looked at one by one.
  u32 group = kGroupCount;  // the groups from `group` up are taken whole
  bool runsOut = false;
  while (a.Outcome == kEveryUpgrade && group > 0 && !runsOut) {
    u64 rate = 0;
    for (u32 s = 0; s < kSliceCount; ++s) rate += a.Histograms[s].GroupRate[group - 1];
    runsOut = budget - s64(rate) < 1;
    if (!runsOut) {
      budget -= s64(rate);
      --group;
    }
  }
  const u32 low = runsOut ? (group - 1) << kGroupShift : 0;
  for (u32 b = runsOut ? group << kGroupShift : 0; a.Outcome == kEveryUpgrade && b-- > low;) {
    u64 rate = 0, n = 0;
    for (u32 s = 0; s < kSliceCount; ++s) {
      rate += a.Histograms[s].Rate[b];
      n += a.Histograms[s].Count[b];
    }
    if (budget - s64(rate) >= 1) {
      budget -= s64(rate);
      continue;
    }
    // The budget runs out in this bucket: gather its upgrades (and room for their runs).
    if (n * (sizeof(Crossing) + sizeof(RunOfEqual)) > plan.Gathered.Bytes) return false;
    a.Bucket = b;
    a.Gathered = ScratchAt<Crossing>(room, plan.Gathered);
    u32 at = 0;
    for (u32 s = 0; s < kSliceCount; ++s) {
      a.GatherAt[s] = at;
      at += a.Histograms[s].Count[b];
    }
    FanOutPoolRun(pool, FanOutThreads(), kSliceCount, GatherSlice, &a);
    SpendCrossing(&a, a.Gathered, u32(n), budget);
  }
  FanOutPoolRun(pool, FanOutThreads(), kSliceCount, ChooseSlice, &a);
  TakeCrossingRuns(&a);
  return true;
}

}  // namespace

u64 BitAllocateRoomBytes(u32 count) { return PlanAllocationRoom(count).Bytes; }

u32 BitAllocate(BlockDecision* decisions, u32 count, u64 budgetBytes, void* room, FanOutPool* pool) {
  const AllocationRoom plan = PlanAllocationRoom(count);
  u8* own = room || !count ? nullptr : ScratchAlloc(plan.Bytes);
  u8* r = room ? static_cast<u8*>(room) : own;
  if (count && !r) return 0;
  // Rates are bits x 256.
  const s64 budget = budgetBytes > (u64(1) << 50) ? s64(1) << 61 : s64(budgetBytes * 2048);
  // Both ways choose the same points; the queue's is the quicker for few decisions.
  if (count < kSliceLeast || !AllocateByBuckets(decisions, count, budget, r, plan, pool))
    AllocateByQueue(decisions, count, budget, reinterpret_cast<Upgrade*>(r));
  MemFree(own);
  return 1;
}

namespace {

// The merge works on slices of each plane's rows of 16x16 areas (each with its two rows of 8x8
// blocks; a last odd row of blocks goes with the last slice): 32 for a full-size plane, 8 for
// a chroma plane, so that all slices are about the same work.
const u32 kMergeSlices = 32;

u32 MergeSlicesOf(u32 plane) { return plane == kFrameCr || plane == kFrameCb ? kMergeSlices / 4 : kMergeSlices; }

struct MergePass {
  const MergePlane* Planes;
  u32 Plane[kFramePlanes * kMergeSlices];  // of each item
  u32 Slice[kFramePlanes * kMergeSlices];
  u64 Outside[kFramePlanes * kMergeSlices];  // chosen rates of blocks outside the allocation
};

// The pairs of block rows of slice s of a plane (one pair per area row, and the last odd row),
// of `slices` slices.
void SliceRows(const MergePlane& p, u32 slices, u32 s, u32* from, u32* to) {
  const u32 pairs = (p.Height / 8 + 1) / 2, per = (pairs + slices - 1) / slices;
  *from = s * per < pairs ? s * per : pairs;
  *to = (s + 1) * per < pairs ? (s + 1) * per : pairs;
}

// Adds the composite point (the four 8x8 choices) to an area's points, on their hull again.
void AddComposite(BlockDecision& a, const BlockDecision* b, u32 perRow) {
  const BlockDecision* q[4] = {b, b + 1, b + perRow, b + perRow + 1};
  OperatingPoint points[kMaxStoredPoints];
  u32 n = 0;
  for (u32 i = 0; i < a.Count; ++i) points[n++] = {a.Rate[i], a.Distortion[i], a.Parameter[i], a.Type[i]};
  OperatingPoint composite{0, 0, 0, u8(kBlockComposite)};
  for (const BlockDecision* d : q) {
    composite.Rate += d->ChosenRate;
    composite.Distortion += d->ChosenDistortion;
  }
  points[n++] = composite;
  n = HullBySlope(points, n);
  for (u32 i = 0; i < n; ++i) {
    a.Rate[i] = points[i].Rate;
    a.Distortion[i] = points[i].Distortion;
    a.Parameter[i] = points[i].Parameter;
    a.Type[i] = points[i].Type;
  }
  a.Count = u8(n);
}

void PrepareSlice(void* context, u32 item) {
  MergePass* m = static_cast<MergePass*>(context);
  const u32 p = m->Plane[item];
  const MergePlane& pl = m->Planes[p];
  const u32 perRow = pl.Width / 8, rows = pl.Height / 8;
  const u32 areaPerRow = perRow / 2, areaRows = rows / 2;
  u32 from, to;
  SliceRows(pl, MergeSlicesOf(p), m->Slice[item], &from, &to);
  u64 outside = 0;
  for (u32 r = 2 * from; r < 2 * to && r < rows; ++r)
    for (u32 c = 0; c < perRow; ++c) {
      // Alpha's areas take no part, so all of its blocks keep their 8x8 choices and count.
      const bool inArea = r < areaRows * 2 && c < areaPerRow * 2;
      if (!inArea || p == kFrameAlpha) outside += u64(s64(pl.Blocks[r * perRow + c].ChosenRate));
    }
  m->Outside[item] = outside;
  for (u32 ar = from; ar < to && ar < areaRows; ++ar)
    for (u32 ac = 0; ac < areaPerRow; ++ac)
      AddComposite(pl.Areas[ar * areaPerRow + ac], &pl.Blocks[2 * ar * perRow + 2 * ac], perRow);
}

// The areas whose choice is not the composite become Scaled blocks over their four blocks.
void ApplySlice(void* context, u32 item) {
  const MergePass* m = static_cast<const MergePass*>(context);
  const MergePlane& pl = m->Planes[m->Plane[item]];
  const u32 perRow = pl.Width / 8;
  const u32 areaPerRow = pl.Width / 16, areaRows = pl.Height / 16;
  u32 from, to;
  SliceRows(pl, MergeSlicesOf(m->Plane[item]), m->Slice[item], &from, &to);
  for (u32 ar = from; ar < to && ar < areaRows; ++ar)
    for (u32 ac = 0; ac < areaPerRow; ++ac) {
      const BlockDecision& a = pl.Areas[ar * areaPerRow + ac];
      if (a.ChosenType == kBlockComposite) continue;
      BlockDecision* b = &pl.Blocks[2 * ar * perRow + 2 * ac];
      b[0].ChosenType = kBlockScaled;
      b[0].ChosenParameter = a.ChosenParameter;
      b[0].ChosenRate = a.ChosenRate;
      b[0].ChosenDistortion = a.ChosenDistortion;
      b[1].ChosenType = a.ChosenType;  // the Scaled block's sub-type
      b[1].ChosenRate = 0;
      b[1].ChosenDistortion = 0;
      b[perRow].ChosenType = kBlockScaled;
      b[perRow].ChosenRate = 0;
      b[perRow].ChosenDistortion = 0;
      b[perRow + 1].ChosenType = kBlockScaled;
      b[perRow + 1].ChosenRate = 0;
      b[perRow + 1].ChosenDistortion = 0;
    }
}

}  // namespace

u32 MergeScaled(const MergePlane planes[kFramePlanes], u64 budgetBytes, void* room, FanOutPool* pool) {
  MergePass m;
  m.Planes = planes;
  u32 items = 0, applied = 0;
  for (u32 p = 0; p < kFramePlanes; ++p)
    if (planes[p].Present)
      for (u32 s = 0; s < MergeSlicesOf(p); ++s, ++items) {
        m.Plane[items] = p;
        m.Slice[items] = s;
        if (p != kFrameAlpha) applied = items + 1;  // alpha's slices come last
      }
  FanOutPoolRun(pool, FanOutThreads(), items, PrepareSlice, &m);
  u64 outside = 0;
  for (u32 i = 0; i < items; ++i) outside += m.Outside[i];
  const u64 outsideBytes = outside / 2048;
  const u64 budget = budgetBytes > outsideBytes ? budgetBytes - outsideBytes : 0;
  // One allocation over the Y, Cr and Cb areas together, in that order.
  u32 total = 0;
  for (u32 p = 0; p < kFrameAlpha; ++p)
    if (planes[p].Present) total += (planes[p].Width / 16) * (planes[p].Height / 16);
  if (!total) return 1;
  if (!BitAllocate(planes[kFrameY].Areas, total, budget, room, pool)) return 0;
  for (u32 i = 0; i < applied; ++i) ApplySlice(&m, i);  // too little work to wake the threads for
  return 1;
}
