#include "compressor/bit_allocation.h"

#include <math.h>

#include "compressor/operating_points.h"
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

void SetChosen(BlockDecision* d) {
  const u32 c = d->Chosen;
  d->ChosenType = d->Type[c];
  d->ChosenParameter = d->Parameter[c];
  d->ChosenRate = d->Rate[c];
  d->ChosenDistortion = d->Distortion[c];
}

}  // namespace

u64 BitAllocateQueueBytes(u32 count) { return u64(sizeof(Upgrade)) * count; }

u32 BitAllocate(BlockDecision* decisions, u32 count, u64 budgetBytes, void* queue) {
  UpgradeQueue q{static_cast<Upgrade*>(queue), 0, 0};
  const bool own = !queue && count;
  if (own) {
    q.Items = static_cast<Upgrade*>(MemAlloc(u32(sizeof(Upgrade)) * count));
    if (!q.Items) return 0;
  }
  // Rates are bits x 256.
  s64 budget = budgetBytes > (u64(1) << 50) ? s64(1) << 61 : s64(budgetBytes * 2048);
  for (u32 i = 0; i < count; ++i) {
    BlockDecision& d = decisions[i];
    d.Chosen = 0;
    if (!d.Count) continue;
    budget -= d.Rate[0];
    if (d.Count >= 2) {
      d.RateStep = u32(d.Rate[1] - d.Rate[0]);
      q.Push(SlopeOf(d, 0, d.RateStep), i);
    }
  }
  while (budget >= 1 && q.Count) {
    const u32 block = q.Items[0].Block;
    BlockDecision& d = decisions[block];
    budget -= s64(d.RateStep);
    ++d.Chosen;
    if (d.Chosen + 1u < d.Count) {
      d.RateStep = u32(d.Rate[d.Chosen + 1] - d.Rate[d.Chosen]);
      q.ReplaceTop(SlopeOf(d, d.Chosen, d.RateStep), block);
    } else {
      q.Pop();
    }
  }
  for (u32 i = 0; i < count; ++i)
    if (decisions[i].Count) SetChosen(&decisions[i]);
  if (own) MemFree(q.Items);
  return 1;
}

u32 MergeScaled(const MergePlane planes[kFramePlanes], u64 budgetBytes, void* queue) {
  u64 outside = 0;  // chosen rates of the blocks the second allocation does not move
  for (u32 p = 0; p < kFramePlanes; ++p) {
    if (!planes[p].Present) continue;
    const u32 perRow = planes[p].Width / 8, rows = planes[p].Height / 8;
    const u32 areaPerRow = perRow / 2, areaRows = rows / 2;
    for (u32 r = 0; r < rows; ++r)
      for (u32 c = 0; c < perRow; ++c) {
        // Alpha's areas take no part, so all of its blocks keep their 8x8 choices and count.
        const bool inArea = r < areaRows * 2 && c < areaPerRow * 2;
        if (!inArea || p == kFrameAlpha) outside += u64(s64(planes[p].Blocks[r * perRow + c].ChosenRate));
      }
    for (u32 ar = 0; ar < areaRows; ++ar)
      for (u32 ac = 0; ac < areaPerRow; ++ac) {
        BlockDecision& a = planes[p].Areas[ar * areaPerRow + ac];
        const BlockDecision* b = &planes[p].Blocks[2 * ar * perRow + 2 * ac];
        const BlockDecision* q[4] = {b, b + 1, b + perRow, b + perRow + 1};
        OperatingPoint points[kMaxStoredPoints];
        u32 n = 0;
        for (u32 i = 0; i < a.Count; ++i)
          points[n++] = {a.Rate[i], a.Distortion[i], a.Parameter[i], a.Type[i]};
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
  }
  const u64 outsideBytes = outside / 2048;
  const u64 budget = budgetBytes > outsideBytes ? budgetBytes - outsideBytes : 0;
  // One allocation over the Y, Cr and Cb areas together, in that order.
  u32 total = 0;
  for (u32 p = 0; p < kFrameAlpha; ++p)
    if (planes[p].Present) total += (planes[p].Width / 16) * (planes[p].Height / 16);
  if (!total) return 1;
  if (!BitAllocate(planes[kFrameY].Areas, total, budget, queue)) return 0;
  for (u32 p = 0; p < kFrameAlpha; ++p) {
    if (!planes[p].Present) continue;
    const u32 perRow = planes[p].Width / 8;
    const u32 areaPerRow = planes[p].Width / 16, areaRows = planes[p].Height / 16;
    for (u32 ar = 0; ar < areaRows; ++ar)
      for (u32 ac = 0; ac < areaPerRow; ++ac) {
        const BlockDecision& a = planes[p].Areas[ar * areaPerRow + ac];
        if (a.ChosenType == kBlockComposite) continue;
        BlockDecision* b = &planes[p].Blocks[2 * ar * perRow + 2 * ac];
        b[0].ChosenType = 1;
        b[0].ChosenParameter = a.ChosenParameter;
        b[0].ChosenRate = a.ChosenRate;
        b[0].ChosenDistortion = a.ChosenDistortion;
        b[1].ChosenType = a.ChosenType;  // the Scaled block's sub-type
        b[1].ChosenRate = 0;
        b[1].ChosenDistortion = 0;
        b[perRow].ChosenType = 1;
        b[perRow].ChosenRate = 0;
        b[perRow].ChosenDistortion = 0;
        b[perRow + 1].ChosenType = 1;
        b[perRow + 1].ChosenRate = 0;
        b[perRow + 1].ChosenDistortion = 0;
      }
  }
  return 1;
}
