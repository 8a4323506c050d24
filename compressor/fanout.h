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
// of creating and joining threads. A pool serves one run at a time; the calling thread takes
// part in every run.
struct FanOutPool;

// A pool without threads yet; null when memory runs out (FanOutPoolRun then makes threads per
// run).
FanOutPool* FanOutPoolCreate();
// Ends and joins the pool's threads and frees it; null is ignored.
void FanOutPoolDestroy(FanOutPool* pool);
// As FanOutRun, on the pool's threads (made as needed); a null pool runs FanOutRun.
void FanOutPoolRun(FanOutPool* pool, u32 threads, u32 items, FanOutWork work, void* context);

// The process-wide thread count the analyses use (1..32; by default the number of
// processors, at most 32). Set from one thread while no analysis runs.
void FanOutSetThreads(u32 threads);
u32 FanOutThreads();

#endif
