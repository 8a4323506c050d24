/*
 * Exercises single allocations and the two-step plan, in which MemPlan notes a pointer and a size,
 * and MemCommit makes one block for all noted parts and fills in the pointers. A commit empties
 * the plan whether it succeeds or fails, so the tests read MemPlannedTotal before it. The parts
 * live inside the block, and one MemFree of the block releases them all. The plan belongs to the
 * calling thread.
 */
#include "decoder/allocator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The large sizes sit just below 4 GB, where room added for alignment would wrap: 0xFFFFFFC0 + 64
// is 0 in 32 bits.
TEST(Allocator, RefusesEmptyAndWrappingSizes) {
  for (u32 bytes : {0u, 0xFFFFFFFFu, 0xFFFFFFC0u, 0xFFFFFFFEu}) {
    EXPECT_EQ(MemAlloc(bytes), nullptr) << bytes;
  }
  MemFree(nullptr);
}

// The byte before a block holds a distance from 33 to 64. These are 32 consecutive values, so one
// of them always reaches a multiple of 32, and at least 33 bytes stay free in front.
TEST(Allocator, BlocksAreAlignedWithDistanceByte) {
  std::vector<void*> blocks;
  // Steps of 37 share no factor with 32, so the sizes pass through every remainder of 32.
  for (u32 bytes = 1; bytes < 3000; bytes += 37) {
    u8* b = static_cast<u8*>(MemAlloc(bytes));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Addr(b) % 32, 0u);
    EXPECT_GE(b[-1], 33);
    EXPECT_LE(b[-1], 64);
    EXPECT_EQ(b[-2], 0);
    memset(b, 0xAB, bytes);
    blocks.push_back(b);
  }
  for (void* b : blocks) MemFree(b);
}

TEST(Allocator, CommitPlacesPartsAfterExtraBytes) {
  void* a = nullptr;
  void* b = nullptr;
  MemPlan(&a, 100);
  MemPlan(&b, 40);
  u32 planned = MemPlannedTotal();
  // The parts count at their sizes rounded up to 32: 100 becomes 128 and 40 becomes 64. The 896
  // extra bytes are not in this total.
  EXPECT_GE(planned, 128u + 64u);
  u8* block = static_cast<u8*>(MemCommit(896));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(a, block + 896);
  EXPECT_GT(Addr(b), Addr(a));
  EXPECT_LE(Addr(b) + 40, Addr(block) + 896 + planned);
  EXPECT_EQ(MemPlannedTotal(), 0u);
  MemFree(block);
}

TEST(Allocator, FortyPlansGrowTheListAndStayInOrder) {
  void* parts[40] = {};
  for (int i = 0; i < 40; i++) MemPlan(&parts[i], u32(10 + i * 3));
  u32 planned = MemPlannedTotal();
  u8* block = static_cast<u8*>(MemCommit(0));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 40; i++) {
    ASSERT_NE(parts[i], nullptr);
    EXPECT_EQ(Addr(parts[i]) % 32, 0u);
    if (i > 0) {
      EXPECT_GE(Addr(parts[i]), Addr(parts[i - 1]) + u32(10 + (i - 1) * 3));
    }
    EXPECT_LE(Addr(parts[i]) + u32(10 + i * 3), Addr(block) + planned);
    memset(parts[i], i, 10 + i * 3);
  }
  MemFree(block);
}

TEST(Allocator, StaggerPutsConsecutivePartsOnDifferentLines) {
  // Equal sizes in a row would share cache-line offsets; the stagger spreads them.
  void* parts[8] = {};
  for (auto& p : parts) MemPlan(&p, 1024);
  u8* block = static_cast<u8*>(MemCommit(0));
  ASSERT_NE(block, nullptr);
  for (int i = 1; i < 8; i++) {
    // The distance is the part's 1024 bytes plus a stagger of whole 32-byte steps, at most 31 of
    // them.
    size_t gap = Addr(parts[i]) - Addr(parts[i - 1]);
    EXPECT_GE(gap, 1024u);
    EXPECT_LT(gap, 1024u + 32u * 32u);
    EXPECT_EQ(gap % 32, 0u);
  }
  MemFree(block);
}

TEST(Allocator, FailedCommitWritesNoPointerAndClearsThePlan) {
  // A recognisable value that is never dereferenced; it shows whether the failed commit wrote to
  // the pointer.
  void* a = reinterpret_cast<void*>(uintptr_t(0x1234));
  MemPlan(&a, 0x7FFFFFFF);
  MemPlan(&a, 0x7FFFFFFF);  // total passes 4 GB: must fail, never wrap
  EXPECT_EQ(MemCommit(0), nullptr);
  EXPECT_EQ(a, reinterpret_cast<void*>(uintptr_t(0x1234)));
  EXPECT_EQ(MemPlannedTotal(), 0u);
  void* b = nullptr;
  MemPlan(&b, 64);
  void* block = MemCommit(0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(b, block);
  MemFree(block);
}

// A nonzero result makes the allocator refuse the request.
int RefuseAll(u32) { return 1; }

// The plan list's first growth fails: the plan is lost whole (the commit fails and writes no
// pointer), and the next plan starts afresh.
TEST(Allocator, APlanListThatCannotGrowLosesThePlan) {
  const uintptr_t kUntouched = 0x40;
  std::vector<void*> parts(1000, reinterpret_cast<void*>(kUntouched));
  MemSetRefuse(RefuseAll);
  for (void*& p : parts) MemPlan(&p, 64);  // more than any room the list has reached
  // Lifted before the commit, so the null below comes from the lost plan and not from a refused
  // block.
  MemSetRefuse(nullptr);
  EXPECT_EQ(MemCommit(0), nullptr);
  for (void* p : parts) ASSERT_EQ(Addr(p), kUntouched);
  EXPECT_EQ(MemPlannedTotal(), 0u);

  std::vector<void*> again(100, nullptr);
  for (void*& p : again) MemPlan(&p, 16);
  const u32 planned = MemPlannedTotal();
  u8* block = static_cast<u8*>(MemCommit(0));
  ASSERT_NE(block, nullptr);
  for (void* p : again) {
    ASSERT_NE(p, nullptr);
    EXPECT_LE(Addr(p) + 16, Addr(block) + planned);
  }
  MemFree(block);
}

TEST(Allocator, RefusedAllocationsGiveNull) {
  MemSetRefuse(RefuseAll);
  // EXPECT rather than ASSERT: an early return here would leave the refusal in place for later
  // tests.
  EXPECT_EQ(MemAlloc(100), nullptr);
  MemSetRefuse(nullptr);
  void* b = MemAlloc(100);
  EXPECT_NE(b, nullptr);
  MemFree(b);
}

// With a shared plan, one thread's commit could take parts the other had just noted, leaving that
// thread with null pointers or parts in a foreign block.
TEST(Allocator, PlansOnTwoThreadsDoNotMix) {
  auto planAndCommit = [](int seed, bool* ok) {
    *ok = true;
    for (int round = 0; round < 200; round++) {
      void* parts[5] = {};
      for (int i = 0; i < 5; i++) MemPlan(&parts[i], u32(16 * (seed + i + 1)));
      u8* block = static_cast<u8*>(MemCommit(32));
      if (!block) { *ok = false; return; }
      for (int i = 0; i < 5; i++) {
        if (!parts[i]) *ok = false;
        else memset(parts[i], seed, 16 * (seed + i + 1));
      }
      MemFree(block);
    }
  };
  // Each thread writes only its own flag, and both are read after the joins, so they need no lock.
  bool ok1 = false, ok2 = false;
  std::thread t1(planAndCommit, 1, &ok1);
  std::thread t2(planAndCommit, 7, &ok2);
  t1.join();
  t2.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}

}  // namespace
