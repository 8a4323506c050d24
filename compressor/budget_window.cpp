// The look-ahead window and the division of the byte budget among its frames.
#include "compressor/budget_window.h"

#include <string.h>

#include "decoder/vexa_format.h"

namespace {

u64 LumaSamples(const BudgetPlanes& p) { return u64(p.LumaWidth) * p.LumaHeight; }
u64 ChromaSamples(const BudgetPlanes& p) { return u64(p.ChromaWidth) * p.ChromaHeight; }
bool IsChroma(u32 plane) { return plane == kFrameCr || plane == kFrameCb; }

// The estimate of queued frame i: the entropy of a key frame's planes (and half again), or of
// the samples of an inter frame's planes that differ from the frame before by more than 2.
u32 CostOf(const BudgetWindow* w, const BudgetPlanes& sizes, u32 i, FrameCostRoom* room,
           FanOutPool* pool) {
  const bool key = w->Keys[i];
  CostPlane planes[kFramePlanes];
  u32 count = 0;
  for (u32 p = 0; p < kFramePlanes; ++p) {
    if (!BudgetPlanePresent(sizes, p)) continue;
    const u8* before = i ? w->Slots[p][i - 1] : w->Previous[p];
    planes[count++] = {w->Slots[p][i], key ? nullptr : before,
                       size_t(IsChroma(p) ? ChromaSamples(sizes) : LumaSamples(sizes))};
  }
  u64 cost = FrameCostBytes(planes, count, 2, room, pool);
  if (key) cost = cost * 3 / 2;
  return cost > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(cost);
}

// The allocation of frame k: its share of what is available after the audio's reserve, by its
// cost, at least a tenth of its own budget and the floor, at most its maximum.
u64 Allocation(const BudgetWindow* w, u32 k, s64 available, u64 totalCost, u32 queued,
               u64 reserve, u64 floorBytes) {
  const s64 share = available - s64(reserve);
  u64 allocation = 0;
  if (share > 0) allocation = totalCost ? MakeMulDiv(u64(share), w->Costs[k], totalCost) : u64(share) / queued;
  if (allocation < w->Budgets[k] / 10) allocation = w->Budgets[k] / 10;
  if (allocation < floorBytes) allocation = floorBytes;
  if (allocation > w->Maxima[k]) allocation = w->Maxima[k];
  return allocation;
}

// Moves the window on by n compressed frames: the last of them becomes the previous frame, the
// others' planes go to the back for reuse, and the balance stays within the window's budgets.
void Slide(BudgetWindow* w, u32 n, s64 budgetSum) {
  for (u32 p = 0; p < kFramePlanes; ++p) {
    u8* t = w->Previous[p];
    w->Previous[p] = w->Slots[p][n - 1];
    w->Slots[p][n - 1] = t;
    u8* moved[kBudgetWindowMax];
    for (u32 i = 0; i < w->Size; ++i) moved[i] = w->Slots[p][(i + n) % w->Size];
    memcpy(w->Slots[p], moved, sizeof(u8*) * w->Size);
  }
  for (u32 i = n; i < w->Queued; ++i) {
    w->Budgets[i - n] = w->Budgets[i];
    w->Maxima[i - n] = w->Maxima[i];
    w->Keys[i - n] = w->Keys[i];
    w->Costs[i - n] = w->Costs[i];
  }
  if (w->Balance > budgetSum) w->Balance = budgetSum;
  if (w->Balance < -budgetSum) w->Balance = -budgetSum;
  w->Queued -= n;
}

}  // namespace

u64 MakeMulDiv(u64 a, u64 b, u64 c) {
  if (!c) return 0;
  if (!a || b <= ~u64(0) / a) return a * b / c;
  // 128-bit product by 32-bit halves, then long division.
  const u64 aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const u64 ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  const u64 mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  u64 lo = (ll & 0xFFFFFFFFu) | (mid << 32);
  u64 hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  if (hi >= c) return ~u64(0);  // the quotient does not fit
  u64 q = 0;
  for (int i = 0; i < 64; ++i) {
    const bool carry = hi >> 63;
    hi = (hi << 1) | (lo >> 63);
    lo <<= 1;
    q <<= 1;
    if (carry || hi >= c) {
      hi -= c;
      q |= 1;
    }
  }
  return q;
}

bool BudgetPlanePresent(const BudgetPlanes& planes, u32 plane) {
  if (IsChroma(plane)) return !(planes.Flags & kVideoGray);
  return plane == kFrameY || (planes.Flags & kVideoAlpha);
}

FrameEncodePlane BudgetEncodePlane(const BudgetPlanes& planes, u32 plane) {
  FrameEncodePlane p{};
  p.Width = IsChroma(plane) ? planes.ChromaWidth : planes.LumaWidth;
  p.Height = IsChroma(plane) ? planes.ChromaHeight : planes.LumaHeight;
  p.Present = BudgetPlanePresent(planes, plane);
  return p;
}

void BudgetWindowQueue(BudgetWindow* w, const BudgetPlanes& planes, u32 budget, u32 maximum,
                       u32 request, bool nothingWritten, FrameCostRoom* room, FanOutPool* pool) {
  const u32 q = w->Queued;
  w->Budgets[q] = budget;
  w->Maxima[q] = maximum;
  u32 key = request ? 1 : 0;
  if (w->Interval && --w->Countdown <= 0) key = 1;
  if (key) w->Countdown = s32(w->Interval);
  // The very first frame has nothing to be predicted from; forcing it leaves the countdown.
  if (nothingWritten && !q) key = 1;
  w->Keys[q] = key;
  w->Costs[q] = CostOf(w, planes, q, room, pool);
  w->Queued = q + 1;
}

u64 BudgetTuningFloor(const BudgetPlanes& planes, const PlaneTuning tuning[kFramePlanes]) {
  const u64 luma = LumaSamples(planes), chroma = ChromaSamples(planes);
  // Per plane: its 16x16 areas and 8x8 blocks, each with a block type.
  const u64 ly = luma / 256 + luma / 64, lc = chroma / 256 + chroma / 64;
  u64 bits = u64(tuning[kFrameY].BlockTypeRate) * ly;
  if (BudgetPlanePresent(planes, kFrameAlpha)) bits += u64(tuning[kFrameAlpha].BlockTypeRate) * ly;
  if (BudgetPlanePresent(planes, kFrameCr))
    bits += (u64(tuning[kFrameCr].BlockTypeRate) + tuning[kFrameCb].BlockTypeRate) * lc;
  return (bits * 2) >> 11;  // rates are bits x 256
}

bool BudgetWindowCompress(BudgetWindow* w, const BudgetPlanes& planes, bool last,
                          const BudgetFrameSink& sink) {
  const u32 queued = w->Queued;
  const u32 n = last ? queued : 1;
  u64 totalCost = 0;
  s64 budgetSum = 0;
  for (u32 i = 0; i < queued; ++i) {
    totalCost += w->Costs[i];
    budgetSum += w->Budgets[i];
  }
  s64 available = w->Balance + budgetSum;
  for (u32 k = 0; k < n; ++k) {
    if (sink.Begin) sink.Begin(sink.Context, k);
    const u64 reserve = sink.AudioReserve(sink.Context, queued - k);
    const u64 floorBytes = BudgetTuningFloor(planes, sink.Tuning(sink.Context));
    const u64 allocation = Allocation(w, k, available, totalCost, queued, reserve, floorBytes);
    u64 packet = 0;
    const BudgetFrameResult r = sink.Encode(sink.Context, k, allocation, &packet);
    if (r == kBudgetFrameFailed) return false;
    if (r == kBudgetFrameStopped) break;
    available -= s64(packet);
    w->Balance += s64(w->Budgets[k]) - s64(packet);
    totalCost -= w->Costs[k];
    if (r == kBudgetFrameLast) break;
  }
  Slide(w, n, budgetSum);
  return true;
}
