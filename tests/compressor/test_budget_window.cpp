// The sharing of the byte budget over the look-ahead window: each frame's allocation (its share
// by cost, at least a tenth of its budget and the floor, at most its maximum), what each kind of
// sink result does to the balance and the window, and the key flags of the queue.
#include <gtest/gtest.h>

#include <vector>

#include "compressor/budget_window.h"
#include "decoder/vexa_format.h"

namespace {

// A sink that records the allocations and writes packets of the sizes it is given.
struct FakeFile {
  std::vector<u64> Allocations;
  std::vector<u64> Packets;        // the packet of each frame written, in order
  std::vector<BudgetFrameResult> Results;  // the result of each frame, in order (default: written)
  u64 Reserve = 0;
  PlaneTuning Tuning[kFramePlanes] = {};
  std::vector<u32> Begun;
  std::vector<u32> ReserveAsked;
};

void Begin(void* c, u32 k) { static_cast<FakeFile*>(c)->Begun.push_back(k); }
u64 Reserve(void* c, u32 left) {
  FakeFile* f = static_cast<FakeFile*>(c);
  f->ReserveAsked.push_back(left);
  return f->Reserve;
}
const PlaneTuning* Tuning(void* c) { return static_cast<FakeFile*>(c)->Tuning; }
BudgetFrameResult Encode(void* c, u32, u64 allocation, u64* packet) {
  FakeFile* f = static_cast<FakeFile*>(c);
  const size_t i = f->Allocations.size();
  f->Allocations.push_back(allocation);
  *packet = i < f->Packets.size() ? f->Packets[i] : allocation;
  return i < f->Results.size() ? f->Results[i] : kBudgetFrameWritten;
}

// A window with `queued` frames of the given budgets, maxima and costs; its plane pointers are
// distinct dummies so that the slide can be followed.
struct Window {
  BudgetWindow W{};
  u8 Planes[kFramePlanes][kBudgetWindowMax + 1] = {};
  Window(u32 size, const std::vector<u32>& budgets, const std::vector<u32>& maxima,
         const std::vector<u32>& costs, s64 balance) {
    W.Size = size;
    W.Queued = u32(budgets.size());
    for (u32 i = 0; i < W.Queued; ++i) {
      W.Budgets[i] = budgets[i];
      W.Maxima[i] = maxima[i];
      W.Costs[i] = costs[i];
    }
    W.Balance = balance;
    for (u32 p = 0; p < kFramePlanes; ++p) {
      for (u32 i = 0; i < size; ++i) W.Slots[p][i] = &Planes[p][i];
      W.Previous[p] = &Planes[p][kBudgetWindowMax];
    }
  }
};

// No planes: no floor.
const BudgetPlanes kNoPlanes = {0, 0, 0, 0, kVideoGray};

BudgetFrameSink SinkOf(FakeFile* f) { return {f, Begin, Reserve, Tuning, Encode}; }

TEST(BudgetWindow, AllocationOfTheOldestFrame) {
  const struct Case {
    const char* Name;
    std::vector<u32> Budgets, Maxima, Costs;
    s64 Balance;
    u64 Reserve;
    u64 Expected;
  } cases[] = {
      // 2000 bytes available, shared 1 : 3 by cost.
      {"by cost", {1000, 1000}, {~0u, ~0u}, {1, 3}, 0, 0, 500},
      {"balance adds", {1000, 1000}, {~0u, ~0u}, {1, 3}, 400, 0, 600},
      {"reserve comes off", {1000, 1000}, {~0u, ~0u}, {1, 3}, 0, 400, 400},
      // The share 2000 * 50 / 1000 = 100 is exactly a tenth of the budget; one byte less is raised.
      {"a tenth met", {1000, 1000}, {~0u, ~0u}, {50, 950}, 0, 0, 100},
      {"raised to a tenth", {1000, 1000}, {~0u, ~0u}, {49, 951}, 0, 0, 100},
      {"share above a tenth", {1000, 1000}, {~0u, ~0u}, {51, 949}, 0, 0, 102},
      // Nothing to share: the reserve takes it all, or more.
      {"share of nothing", {1000, 1000}, {~0u, ~0u}, {1, 1}, 0, 2000, 100},
      {"share below nothing", {1000, 1000}, {~0u, ~0u}, {1, 1}, -2500, 0, 100},
      // No frame has a cost: what is available by the number queued.
      {"no costs", {1000, 1000, 1000}, {~0u, ~0u, ~0u}, {0, 0, 0}, 1, 0, 1000},
      {"at the maximum", {1000, 1000}, {1000, ~0u}, {1, 1}, 0, 0, 1000},
      {"above the maximum", {1000, 1000}, {999, ~0u}, {1, 1}, 0, 0, 999},
      {"maximum below a tenth", {1000, 1000}, {99, ~0u}, {0, 1}, 0, 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Window w(4, c.Budgets, c.Maxima, c.Costs, c.Balance);
    FakeFile f;
    f.Reserve = c.Reserve;
    ASSERT_TRUE(BudgetWindowCompress(&w.W, kNoPlanes, false, SinkOf(&f)));
    ASSERT_EQ(f.Allocations.size(), 1u);
    EXPECT_EQ(f.Allocations[0], c.Expected);
    EXPECT_EQ(f.ReserveAsked, std::vector<u32>{u32(c.Budgets.size())});
  }
}

// The floor: twice the block types' bytes by each plane's estimate, over its 16x16 areas and
// 8x8 blocks (a 64 x 64 luma plane has 16 + 64, a 32 x 32 chroma plane 4 + 16).
TEST(BudgetWindow, TuningFloor) {
  PlaneTuning t[kFramePlanes] = {};
  t[kFrameY].BlockTypeRate = 2560;  // 10 bits
  t[kFrameCr].BlockTypeRate = 512;
  t[kFrameCb].BlockTypeRate = 768;
  t[kFrameAlpha].BlockTypeRate = 1024;
  const struct {
    u32 Flags;
    u64 Floor;
  } cases[] = {
      {kVideoGray, (2560 * 80 * 2) >> 11},
      {0, ((2560 * 80 + (512 + 768) * 20) * 2) >> 11},
      {kVideoGray | kVideoAlpha, (((2560 + 1024) * 80) * 2) >> 11},
      {kVideoAlpha, (((2560 + 1024) * 80 + (512 + 768) * 20) * 2) >> 11},
  };
  for (const auto& c : cases) {
    const BudgetPlanes planes = {64, 64, 32, 32, c.Flags};
    EXPECT_EQ(BudgetTuningFloor(planes, t), c.Floor) << std::hex << c.Flags;
  }

  // The floor raises the allocation, and the maximum still caps it.
  Window w(4, {1000, 1000}, {~0u, ~0u}, {1, 1}, -2000 + 20);  // 20 bytes available
  FakeFile f;
  f.Tuning[kFrameY].BlockTypeRate = 2560;
  const BudgetPlanes gray = {64, 64, 32, 32, kVideoGray};
  ASSERT_TRUE(BudgetWindowCompress(&w.W, gray, false, SinkOf(&f)));
  EXPECT_EQ(f.Allocations, std::vector<u64>{200});
  Window capped(4, {1000, 1000}, {150, ~0u}, {1, 1}, -2000 + 20);
  FakeFile g;
  g.Tuning[kFrameY].BlockTypeRate = 2560;
  ASSERT_TRUE(BudgetWindowCompress(&capped.W, gray, false, SinkOf(&g)));
  EXPECT_EQ(g.Allocations, std::vector<u64>{150});
}

// Every frame of a last window: each takes its share of what the frames before it left, and the
// balance carries what each came in under its budget.
TEST(BudgetWindow, LastWindowSharesWhatEachFrameLeaves) {
  Window w(4, {1000, 1000, 1000}, {~0u, ~0u, ~0u}, {2, 1, 1}, 0);
  FakeFile f;
  f.Packets = {1000, 300, 700};
  ASSERT_TRUE(BudgetWindowCompress(&w.W, kNoPlanes, true, SinkOf(&f)));
  // 3000 by 2 : 1 : 1; then 2000 by 1 : 1; then 1700 alone.
  EXPECT_EQ(f.Allocations, (std::vector<u64>{1500, 1000, 1700}));
  EXPECT_EQ(f.Begun, (std::vector<u32>{0, 1, 2}));
  EXPECT_EQ(f.ReserveAsked, (std::vector<u32>{3, 2, 1}));
  EXPECT_EQ(w.W.Queued, 0u);
  EXPECT_EQ(w.W.Balance, 0 + 700 + 300);
}

// After the frames are written the balance stays within the budgets of the window it was
// shared over: exactly at the bound it stays, one past it is clamped.
TEST(BudgetWindow, BalanceIsClampedToTheWindowsBudgets) {
  const struct {
    u64 Packet;
    s64 Balance;
  } cases[] = {
      {1000 + 3000, -3000}, {1000 + 3001, -3000}, {1000 + 2999, -2999},
      {0, 1000},  // 1000 under: well inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Packet);
    Window w(4, {1000, 1000, 1000}, {~0u, ~0u, ~0u}, {1, 1, 1}, 0);
    FakeFile f;
    f.Packets = {c.Packet};
    ASSERT_TRUE(BudgetWindowCompress(&w.W, kNoPlanes, false, SinkOf(&f)));
    EXPECT_EQ(w.W.Balance, c.Balance);
    EXPECT_EQ(w.W.Queued, 2u);
  }
}

// What each result of the sink does: a failure leaves the window as it was; a stop moves the
// window on without counting the frame; the last frame is counted, then nothing more.
TEST(BudgetWindow, SinkResults) {
  {
    Window w(4, {1000, 1000, 1000}, {~0u, ~0u, ~0u}, {1, 2, 3}, 5);
    const BudgetWindow before = w.W;
    FakeFile f;
    f.Results = {kBudgetFrameWritten, kBudgetFrameFailed};
    f.Packets = {400};
    EXPECT_FALSE(BudgetWindowCompress(&w.W, kNoPlanes, true, SinkOf(&f)));
    EXPECT_EQ(f.Allocations.size(), 2u);
    EXPECT_EQ(w.W.Queued, before.Queued);
    EXPECT_EQ(w.W.Balance, before.Balance + 600);
    EXPECT_EQ(w.W.Slots[0][0], before.Slots[0][0]);
  }
  for (BudgetFrameResult stop : {kBudgetFrameStopped, kBudgetFrameLast}) {
    SCOPED_TRACE(stop);
    Window w(4, {1000, 1000, 1000}, {~0u, ~0u, ~0u}, {1, 2, 3}, 0);
    u8* first[kFramePlanes];
    for (u32 p = 0; p < kFramePlanes; ++p) first[p] = w.W.Slots[p][0];
    u8* const third = w.W.Slots[0][2];
    FakeFile f;
    f.Results = {stop};
    f.Packets = {400};
    ASSERT_TRUE(BudgetWindowCompress(&w.W, kNoPlanes, true, SinkOf(&f)));
    EXPECT_EQ(f.Allocations.size(), 1u);
    // The window moves on by every frame it was given, written or not.
    EXPECT_EQ(w.W.Queued, 0u);
    EXPECT_EQ(w.W.Balance, stop == kBudgetFrameLast ? 600 : 0);
    EXPECT_EQ(w.W.Previous[0], third);
    for (u32 p = 1; p < kFramePlanes; ++p) EXPECT_NE(w.W.Previous[p], first[p]);
  }
}

// The oldest frame written moves to the previous planes; the budgets, maxima, keys and costs of
// the frames behind it move to the front.
TEST(BudgetWindow, SlideMovesTheQueueForward) {
  Window w(3, {10, 20, 30}, {11, 21, 31}, {1, 2, 3}, 0);
  w.W.Keys[1] = 1;
  u8* const oldest = w.W.Slots[kFrameCr][0];
  u8* const oldPrevious = w.W.Previous[kFrameCr];
  u8* const second = w.W.Slots[kFrameCr][1];
  FakeFile f;
  f.Packets = {0};
  ASSERT_TRUE(BudgetWindowCompress(&w.W, kNoPlanes, false, SinkOf(&f)));
  EXPECT_EQ(w.W.Queued, 2u);
  EXPECT_EQ(w.W.Budgets[0], 20u);
  EXPECT_EQ(w.W.Budgets[1], 30u);
  EXPECT_EQ(w.W.Maxima[0], 21u);
  EXPECT_EQ(w.W.Costs[1], 3u);
  EXPECT_EQ(w.W.Keys[0], 1u);
  EXPECT_EQ(w.W.Previous[kFrameCr], oldest);
  EXPECT_EQ(w.W.Slots[kFrameCr][0], second);
  EXPECT_EQ(w.W.Slots[kFrameCr][2], oldPrevious);  // the old previous planes are reused last
}

// Key flags: requested, forced every `interval` frames (a request reloads the countdown), and
// the file's first frame.
TEST(BudgetWindow, KeyFlagsOfTheQueue) {
  const BudgetPlanes planes = {16, 16, 8, 8, 0};
  std::vector<u8> slots[kFramePlanes][8], previous[kFramePlanes];
  FrameCostRoom* room = new FrameCostRoom;
  BudgetWindow w{};
  w.Size = 8;
  w.Interval = 3;
  w.Countdown = 3;
  for (u32 p = 0; p < kFramePlanes; ++p) {
    const size_t n = p == kFrameCr || p == kFrameCb ? 64 : 256;
    for (u32 i = 0; i < 8; ++i) {
      slots[p][i].assign(n, u8(i * 40));
      w.Slots[p][i] = slots[p][i].data();
    }
    previous[p].assign(n, 0);
    w.Previous[p] = previous[p].data();
  }
  const u32 requests[8] = {0, 0, 0, 0, 1, 0, 0, 0};
  const u32 keys[8] = {1, 0, 1, 0, 1, 0, 0, 1};
  for (u32 i = 0; i < 8; ++i) {
    BudgetWindowQueue(&w, planes, 100 + i, 200 + i, requests[i], true, room, nullptr);
    EXPECT_EQ(w.Keys[i], keys[i]) << "frame " << i;
    EXPECT_EQ(w.Budgets[i], 100 + i);
    EXPECT_EQ(w.Maxima[i], 200 + i);
  }
  EXPECT_EQ(w.Queued, 8u);
  // A key frame's estimate is half again its entropy; these frames differ from the one before
  // everywhere, so an inter frame's estimate is its own entropy: a flat frame's is 0.
  EXPECT_EQ(w.Costs[1], 0u);
  delete room;
}

}  // namespace
