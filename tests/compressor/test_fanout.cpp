#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "compressor/fanout.h"

namespace {

struct Job {
  std::vector<u32> hits;
  std::atomic<u32> calls{0};
};

void Mark(void* context, u32 item) {
  Job* job = static_cast<Job*>(context);
  job->hits[item] += item * 3 + 1;  // each item is taken by exactly one thread
  job->calls.fetch_add(1);
}

TEST(FanOut, EveryItemRunsOnceForAnyThreadCount) {
  for (u32 threads : {0u, 1u, 2u, 5u, 32u, 40u}) {
    for (u32 items : {0u, 1u, 3u, 1000u}) {
      Job job;
      job.hits.assign(items, 0);
      FanOutRun(threads, items, Mark, &job);
      EXPECT_EQ(items, job.calls.load());
      for (u32 i = 0; i < items; ++i) ASSERT_EQ(i * 3 + 1, job.hits[i]) << threads << " " << items;
    }
  }
}

// One pool over many runs whose thread counts rise, fall and rise again: every item of every
// run once, and each run finished (its results all there) when the call returns.
TEST(FanOutPool, EveryItemRunsOnceOverRunsOfChangingSize) {
  FanOutPool* pool = FanOutPoolCreate();
  ASSERT_NE(nullptr, pool);
  const u32 threads[] = {1, 4, 2, 32, 40, 0, 8, 3, 32, 1, 6};
  const u32 items[] = {1000, 7, 0, 1, 513, 64, 3, 2000, 31, 5, 1};
  for (u32 round = 0; round < 3; ++round)
    for (u32 r = 0; r < sizeof(threads) / sizeof(threads[0]); ++r) {
      Job job;
      job.hits.assign(items[r], 0);
      FanOutPoolRun(pool, threads[r], items[r], Mark, &job);
      ASSERT_EQ(items[r], job.calls.load()) << r;
      for (u32 i = 0; i < items[r]; ++i) ASSERT_EQ(i * 3 + 1, job.hits[i]) << r << " " << i;
    }
  FanOutPoolDestroy(pool);
}

// Runs far apart, so that the workers have gone to sleep in between, and runs close together
// while they still watch for the next: every item once either way.
TEST(FanOutPool, EveryItemRunsOnceAfterTheWorkersSleep) {
  FanOutPool* pool = FanOutPoolCreate();
  ASSERT_NE(nullptr, pool);
  for (u32 r = 0; r < 12; ++r) {
    if (r % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Job job;
    job.hits.assign(200, 0);
    FanOutPoolRun(pool, 8, 200, Mark, &job);
    ASSERT_EQ(200u, job.calls.load()) << r;
    for (u32 i = 0; i < 200; ++i) ASSERT_EQ(i * 3 + 1, job.hits[i]) << r << " " << i;
  }
  FanOutPoolDestroy(pool);
}

TEST(FanOutPool, EndsWithoutRunsAndRunsWithoutAPool) {
  FanOutPoolDestroy(FanOutPoolCreate());
  FanOutPoolDestroy(nullptr);
  Job job;
  job.hits.assign(100, 0);
  FanOutPoolRun(nullptr, 4, 100, Mark, &job);
  EXPECT_EQ(100u, job.calls.load());
}

TEST(FanOut, ThreadCountIsClamped) {
  u32 before = FanOutThreads();
  EXPECT_GE(before, 1u);
  EXPECT_LE(before, 32u);
  FanOutSetThreads(0);
  EXPECT_EQ(1u, FanOutThreads());
  FanOutSetThreads(99);
  EXPECT_EQ(32u, FanOutThreads());
  FanOutSetThreads(before);
}

}  // namespace
