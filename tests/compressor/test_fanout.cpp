#include <gtest/gtest.h>

#include <atomic>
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
