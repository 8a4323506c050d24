// The time limit of the DirectShow reader's opens, with work that waits on a gate: work back
// in time is the caller's; work past the limit is discarded by its own thread when it comes
// back, once; at most kTimedOpenMostLeft are left running and further ones are refused without
// a thread; work told that the caller gave up can stop early; and work that comes back right
// at the limit belongs to exactly one side.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "media/movies/dshow_timed_open.h"

namespace {

struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return open; });
  }
};

std::atomic<int> g_threads{0};
std::atomic<int> g_discarded{0};

bool StartDetached(void (*proc)(void*), void* argument) {
  ++g_threads;
  std::thread(proc, argument).detach();
  return true;
}

bool StartNone(void (*)(void*), void*) { return false; }

struct Piece {
  Gate* gate = nullptr;  // null: the work comes back at once
  u32 spinUs = 0;        // work that takes about this long
  bool sawGivenUp = false;
  std::atomic<bool> ran{false};
};

void RunPiece(void* context, const TimedOpenJob* job) {
  Piece* p = static_cast<Piece*>(context);
  if (p->gate) p->gate->Pass();
  if (p->spinUs) std::this_thread::sleep_for(std::chrono::microseconds(p->spinUs));
  p->sawGivenUp = TimedOpenGivenUp(job);
  p->ran = true;
}

void DiscardPiece(void* context) {
  ++g_discarded;
  delete static_cast<Piece*>(context);
}

TimedOpenWork WorkOf(Piece* p) { return TimedOpenWork{p, RunPiece, DiscardPiece}; }

// Waits (without a time of its own that a test asserts) until every piece left running is back.
void UntilNoneLeft() {
  for (int i = 0; i < 20000 && TimedOpenLeftRunning() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(TimedOpenLeftRunning(), 0u);
}

class TimedOpen : public testing::Test {
 protected:
  void SetUp() override {
    UntilNoneLeft();
    g_threads = 0;
    g_discarded = 0;
  }
};

TEST_F(TimedOpen, WorkBackInTimeIsTheCallers) {
  Piece p;
  EXPECT_EQ(TimedOpenRun(WorkOf(&p), 0xFFFFFFFFu, StartDetached), kTimedOpenDone);
  EXPECT_TRUE(p.ran);
  EXPECT_FALSE(p.sawGivenUp);
  EXPECT_EQ(g_discarded, 0);
  EXPECT_EQ(TimedOpenLeftRunning(), 0u);
}

TEST_F(TimedOpen, WorkPastTheLimitIsDiscardedByItsThreadOnce) {
  Gate gate;
  Piece* p = new Piece;
  p->gate = &gate;
  EXPECT_EQ(TimedOpenRun(WorkOf(p), 20, StartDetached), kTimedOpenGaveUp);
  EXPECT_EQ(TimedOpenLeftRunning(), 1u);
  EXPECT_EQ(g_discarded, 0) << "nothing is freed while the work runs";
  gate.Open();
  UntilNoneLeft();
  EXPECT_EQ(g_discarded, 1);
}

TEST_F(TimedOpen, AtMostSomeAreLeftRunningAndTheNextIsRefusedWithoutAThread) {
  Gate gate;
  for (u32 k = 0; k < kTimedOpenMostLeft; ++k) {
    Piece* p = new Piece;
    p->gate = &gate;
    EXPECT_EQ(TimedOpenRun(WorkOf(p), 10, StartDetached), kTimedOpenGaveUp) << k;
  }
  EXPECT_EQ(TimedOpenLeftRunning(), kTimedOpenMostLeft);
  Piece refused;
  EXPECT_EQ(TimedOpenRun(WorkOf(&refused), 0xFFFFFFFFu, StartDetached), kTimedOpenRefused);
  EXPECT_EQ(g_threads, int(kTimedOpenMostLeft));
  EXPECT_FALSE(refused.ran);
  gate.Open();
  UntilNoneLeft();
  EXPECT_EQ(g_discarded, int(kTimedOpenMostLeft));
  // With them back, work runs again.
  Piece again;
  EXPECT_EQ(TimedOpenRun(WorkOf(&again), 0xFFFFFFFFu, StartDetached), kTimedOpenDone);
  EXPECT_TRUE(again.ran);
}

TEST_F(TimedOpen, NoThreadMeansRefused) {
  Piece p;
  EXPECT_EQ(TimedOpenRun(WorkOf(&p), 100, StartNone), kTimedOpenRefused);
  EXPECT_FALSE(p.ran);
  EXPECT_EQ(TimedOpenLeftRunning(), 0u);
}

// Work that is told the caller gave up sees it.
TEST_F(TimedOpen, WorkSeesThatTheCallerGaveUp) {
  struct Seen {
    Gate gate;
    std::atomic<int> givenUp{-1};
  };
  static Seen seen;
  TimedOpenWork work{&seen,
                     [](void* c, const TimedOpenJob* job) {
                       Seen* s = static_cast<Seen*>(c);
                       s->gate.Pass();
                       s->givenUp = TimedOpenGivenUp(job) ? 1 : 0;
                     },
                     [](void*) { ++g_discarded; }};
  EXPECT_EQ(TimedOpenRun(work, 10, StartDetached), kTimedOpenGaveUp);
  seen.gate.Open();
  UntilNoneLeft();
  EXPECT_EQ(seen.givenUp, 1);
  EXPECT_EQ(g_discarded, 1);
}

// Work that takes about as long as the limit: each piece ends either with the caller (done) or
// discarded by its thread (given up), never both and never neither.
TEST_F(TimedOpen, WorkBackAtTheLimitBelongsToOneSide) {
  const int runs = 300;
  int done = 0, gaveUp = 0;
  std::vector<Piece*> mine;
  for (int k = 0; k < runs; ++k) {
    Piece* p = new Piece;
    p->spinUs = 800 + 50 * (k % 9);
    const TimedOpenResult r = TimedOpenRun(WorkOf(p), 1, StartDetached);
    if (r == kTimedOpenRefused) {
      delete p;
      UntilNoneLeft();
      continue;
    }
    if (r == kTimedOpenDone) {
      ++done;
      EXPECT_TRUE(p->ran);
      mine.push_back(p);
    } else {
      ++gaveUp;
    }
  }
  UntilNoneLeft();
  EXPECT_EQ(g_discarded, gaveUp);
  EXPECT_GT(done + gaveUp, 0);
  for (Piece* p : mine) delete p;
}

}  // namespace
