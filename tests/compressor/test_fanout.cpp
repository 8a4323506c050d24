#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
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

// Ends the program when what it guards has not finished within its limit: a fault in the pool's
// hand-overs hangs (a worker waits for a run that never comes, and the pool's end for it), and a
// hang must fail the test where it happens, not at ctest's limit or never.
class HangGuard {
 public:
  explicit HangGuard(const char* what) : what_(what), thread_([this] { Watch(); }) {}
  ~HangGuard() {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(m_);
    if (cv_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
    fprintf(stderr, "hang: \"%s\" did not finish\n", what_);
    fflush(stderr);
    _Exit(3);
  }
  const char* what_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

const u32 kStepCount = kStepPoolEnding + 1;

// A pool's hook that holds one worker at one of its steps until the caller reaches one of its
// own, so that the two meet in the order a case names; it also counts the steps each thread
// reached. A hold it had to give up on (a wait far past any the case needs) is recorded.
struct Rendezvous {
  FanOutStep HoldAt;     // the worker's step
  FanOutStep ReleaseAt;  // the caller's step
  std::mutex M;
  std::condition_variable Cv;
  bool Held = false, Released = false, GaveUp = false;
  u32 Reached[kFanOutMaxThreads][kStepCount] = {};

  // Waits until `done` holds (the lock held while it is asked); false when it never did.
  bool WaitFor(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> lock(M);
    return Cv.wait_for(lock, std::chrono::seconds(30), done);
  }
};

const u32 kHeldWorker = 1;

void RendezvousHook(void* context, FanOutStep step, u32 thread) {
  Rendezvous* r = static_cast<Rendezvous*>(context);
  std::unique_lock<std::mutex> lock(r->M);
  ++r->Reached[thread][step];
  if (thread == 0 && step == r->ReleaseAt && r->Held) r->Released = true;
  r->Cv.notify_all();
  if (thread == kHeldWorker && step == r->HoldAt && !r->Held) {
    r->Held = true;
    r->Cv.notify_all();
    if (!r->Cv.wait_for(lock, std::chrono::seconds(30), [r] { return r->Released; })) r->GaveUp = true;
  }
}

// A run's items; the first waits until `ready` holds, so that the run cannot end before the held
// worker is where the case wants it.
struct RendezvousJob {
  std::vector<u32> Hits;
  std::atomic<u32> Calls{0};
  Rendezvous* R;
  std::function<bool()> Ready;
};

void RendezvousItem(void* context, u32 item) {
  RendezvousJob* job = static_cast<RendezvousJob*>(context);
  if (item == 0 && job->Ready) {
    EXPECT_TRUE(job->R->WaitFor(job->Ready)) << "the worker never got there";
  }
  job->Hits[item] += item * 3 + 1;
  job->Calls.fetch_add(1);
}

// Every hand-over of the pool held in turn: a worker stopped at each of its steps until the caller
// has reached a later one of its own (the next run opened or closed, the caller asleep, the pool's
// end), in two runs and the pool's end. Every item of both runs runs once, and the pool ends: a
// worker that read the generation a second time after checking for the end hangs it.
TEST(FanOutPool, HandOversMeetInEveryOrder) {
  struct Case {
    const char* Name;
    FanOutStep HoldAt, ReleaseAt;
    FanOutStep ReadyAt;  // the held worker's step the first run's first item waits for
    bool HoldBeforeSecondRun;  // the worker is held between the runs instead
  };
  const Case cases[] = {
      {"sees a run, held until the pool ends", kStepWorkerSawRun, kStepPoolEnding, kStepWorkerSawRun, false},
      {"knows the pool goes on, held until it ends", kStepWorkerNotEnding, kStepPoolEnding, kStepWorkerNotEnding,
       false},
      {"knows the pool goes on, held until the next run opens", kStepWorkerNotEnding, kStepRunOpened,
       kStepWorkerNotEnding, false},
      {"sees a run, held until it closed", kStepWorkerSawRun, kStepRunClosed, kStepWorkerSawRun, false},
      {"counted in, held until the run closed", kStepWorkerCountedIn, kStepRunClosed, kStepWorkerCountedIn, false},
      {"leaving, held until the caller sleeps", kStepWorkerLeaving, kStepCallerSleeping, kStepWorkerCountedIn,
       false},
      {"falling asleep, held until the next run opens", kStepWorkerSleeping, kStepRunOpened, kStepWorkerSawRun,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    HangGuard guard(c.Name);
    Rendezvous r;
    r.HoldAt = c.HoldAt;
    r.ReleaseAt = c.ReleaseAt;
    FanOutPool* pool = FanOutPoolCreate(RendezvousHook, &r);
    ASSERT_NE(nullptr, pool);
    for (u32 run = 0; run < 2; ++run) {
      RendezvousJob job;
      job.Hits.assign(64, 0);
      job.R = &r;
      if (run == 0) {
        const FanOutStep ready = c.ReadyAt;
        job.Ready = [&r, ready] { return r.Reached[kHeldWorker][ready] > 0; };
      }
      if (run == 1 && c.HoldBeforeSecondRun) {
        EXPECT_TRUE(r.WaitFor([&r] { return r.Held; })) << "the worker never fell asleep";
      }
      FanOutPoolRun(pool, 2, 64, RendezvousItem, &job);
      ASSERT_EQ(64u, job.Calls.load()) << "run " << run;
      for (u32 i = 0; i < 64; ++i) ASSERT_EQ(i * 3 + 1, job.Hits[i]) << "run " << run << " item " << i;
    }
    FanOutPoolDestroy(pool);
    EXPECT_TRUE(r.Held);
    EXPECT_TRUE(r.Released);
    EXPECT_FALSE(r.GaveUp);
  }
}

// Every hand-over gives way to the other threads, for a while now and then, over many runs of
// changing sizes and pools made and ended: every item of every run once (and, under the thread
// sanitizer, no access to a word the protocol does not order).
void GiveWay(void* context, FanOutStep step, u32 thread) {
  thread_local std::minstd_rand rng(std::hash<std::thread::id>()(std::this_thread::get_id()) | 1);
  const u32 roll = u32(rng() % 16);
  if (roll < 2) std::this_thread::sleep_for(std::chrono::microseconds(50 + rng() % 400));
  for (u32 i = 0; i < roll % 4; ++i) std::this_thread::yield();
}

TEST(FanOutPool, EveryItemRunsOnceWhenEveryHandOverGivesWay) {
  HangGuard guard("runs whose hand-overs give way");
  const u32 threads[] = {2, 3, 8, 1, 5};
  const u32 items[] = {1, 40, 7, 300, 2, 0, 65};
  u32 k = 0;
  for (u32 round = 0; round < 60; ++round) {
    FanOutPool* pool = FanOutPoolCreate(GiveWay, nullptr);
    ASSERT_NE(nullptr, pool);
    for (u32 run = 0; run < 6; ++run, ++k) {
      const u32 t = threads[k % 5], n = items[k % 7];
      Job job;
      job.hits.assign(n, 0);
      FanOutPoolRun(pool, t, n, Mark, &job);
      ASSERT_EQ(n, job.calls.load()) << round << " " << run;
      for (u32 i = 0; i < n; ++i) ASSERT_EQ(i * 3 + 1, job.hits[i]) << round << " " << run << " " << i;
    }
    FanOutPoolDestroy(pool);
  }
}

#if !defined(NDEBUG)
void RunTheSamePool(void* context, u32) {
  FanOutPool* pool = static_cast<FanOutPool*>(context);
  Job job;
  job.hits.assign(4, 0);
  FanOutPoolRun(pool, 2, 4, Mark, &job);
}

// A run started on a pool that is in a run (here from inside its work) fails the assert.
TEST(FanOutPoolDeathTest, ServesOneRunAtATime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        FanOutPool* pool = FanOutPoolCreate();
        FanOutPoolRun(pool, 1, 1, RunTheSamePool, pool);
      },
      "one run at a time");
}
#endif

// The thread count set from some threads while others read it, as compressions on other threads
// do while a caller sets it: every read gives a count that was set (or the first one).
TEST(FanOut, ThreadCountIsSetWhileOthersReadIt) {
  const u32 before = FanOutThreads();
  std::atomic<u32> wrong{0};
  std::vector<std::thread> readers;
  for (u32 t = 0; t < 4; ++t)
    readers.emplace_back([&wrong, before] {
      for (u32 i = 0; i < 20000; ++i) {
        const u32 n = FanOutThreads();
        if (n != before && n != 3 && n != 7) wrong.fetch_add(1);
      }
    });
  for (u32 i = 0; i < 20000; ++i) FanOutSetThreads(i % 2 ? 3 : 7);
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(0u, wrong.load());
  FanOutSetThreads(before);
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
