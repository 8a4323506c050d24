// Fan-out of one job over worker threads: every thread, the caller included, takes the next
// few item indices from a shared counter until all items are taken; the caller returns once every
// item is done. Items must write disjoint results, so the outcome never depends on the number
// of threads.
#ifndef COMPRESSOR_FANOUT_H
#define COMPRESSOR_FANOUT_H

#include "qor_types.h"

enum { kFanOutMaxThreads = 32 };

typedef void (*FanOutWork)(void* context, u32 item);

// Runs work(context, i) for every i in [0, items) on `threads` threads (clamped to 1..32;
// fewer when there are fewer items). With one thread no thread is created. When a worker
// thread cannot be created the threads that exist finish the work.
void FanOutRun(u32 threads, u32 items, FanOutWork work, void* context);

// A pool of worker threads kept for many runs (one compressor handle's): the threads are made
// on the first run that needs them and wait between runs, so that a run costs a wake-up instead
// of creating and joining threads. A pool serves one run at a time (asserted); the calling
// thread takes part in every run.
struct FanOutPool;

// The hand-overs between a pool's caller and its workers, where a test's hook may hold a thread
// or give way, so that the hand-overs meet in every order.
enum FanOutStep : u32 {
  kStepWorkerSleeping,   // a worker is about to count itself asleep (it holds the pool's lock)
  kStepWorkerSawRun,     // a worker has seen a new generation: a run, or the pool's end
  kStepWorkerNotEnding,  // it has read that the pool goes on
  kStepWorkerCountedIn,  // it has counted itself into the run
  kStepWorkerLeaving,    // it is done with the run, before it counts itself out
  kStepRunOpened,        // the caller has opened a run and counted its generation
  kStepRunClosed,        // the caller has closed the run, every item taken
  kStepCallerSleeping,   // the caller is about to sleep until the workers left (it holds the lock)
  kStepPoolEnding,       // the pool's end is announced, before its threads are joined
};
// `thread` is 0 for the caller, 1.. for the workers.
typedef void (*FanOutHook)(void* context, FanOutStep step, u32 thread);

// A pool without threads yet; null when memory runs out (FanOutPoolRun then makes threads per
// run). `hook` (tests only; null: none) is called at every hand-over of the pool's runs.
FanOutPool* FanOutPoolCreate(FanOutHook hook = nullptr, void* hookContext = nullptr);
// Ends and joins the pool's threads and frees it; null is ignored.
void FanOutPoolDestroy(FanOutPool* pool);
// As FanOutRun, on the pool's threads (made as needed); a null pool runs FanOutRun.
void FanOutPoolRun(FanOutPool* pool, u32 threads, u32 items, FanOutWork work, void* context);

// The process-wide thread count the analyses use (1..32; by default the number of
// processors, at most 32). It may be set from any thread at any time: a run takes the count once,
// at its start.
void FanOutSetThreads(u32 threads);
u32 FanOutThreads();

#endif
