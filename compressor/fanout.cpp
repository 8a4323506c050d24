#include "compressor/fanout.h"

#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace {

u32 g_threads = 0;  // 0 until first asked: then the number of processors

u32 ClampThreads(u32 n) {
  if (n < 1) return 1;
  return n > u32(kFanOutMaxThreads) ? u32(kFanOutMaxThreads) : n;
}

struct FanOutJob {
#if defined(_WIN32)
  volatile LONG next;
#else
  std::atomic<u32> next;
#endif
  u32 items;
  FanOutWork work;
  void* context;
};

u32 TakeItem(FanOutJob* job) {
#if defined(_WIN32)
  return static_cast<u32>(InterlockedExchangeAdd(&job->next, 1));
#else
  return job->next.fetch_add(1);
#endif
}

void WorkLoop(FanOutJob* job) {
  for (;;) {
    u32 item = TakeItem(job);
    if (item >= job->items) return;
    job->work(job->context, item);
  }
}

#if defined(_WIN32)
DWORD WINAPI WorkerEntry(LPVOID param) {
  WorkLoop(static_cast<FanOutJob*>(param));
  return 0;
}

u32 ProcessorCount() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors;
}
#else
u32 ProcessorCount() { return std::thread::hardware_concurrency(); }
#endif

// Threads beside the caller for a run of `items` on `threads` threads.
u32 HelpersFor(u32 threads, u32 items) {
  threads = ClampThreads(threads);
  if (threads > items) threads = items ? items : 1;
  return threads - 1;
}

void JobInit(FanOutJob* job, u32 items, FanOutWork work, void* context) {
  job->next = 0;
  job->items = items;
  job->work = work;
  job->context = context;
}

}  // namespace

void FanOutRun(u32 threads, u32 items, FanOutWork work, void* context) {
  FanOutJob job;
  JobInit(&job, items, work, context);
  const u32 helpers = HelpersFor(threads, items);
#if defined(_WIN32)
  HANDLE handles[kFanOutMaxThreads];
  u32 started = 0;
  for (u32 i = 0; i < helpers; ++i) {
    DWORD id;
    HANDLE h = CreateThread(nullptr, 0, WorkerEntry, &job, 0, &id);
    if (!h) break;
    handles[started++] = h;
  }
  WorkLoop(&job);
  if (started) WaitForMultipleObjects(started, handles, TRUE, INFINITE);
  for (u32 i = 0; i < started; ++i) CloseHandle(handles[i]);
#else
  std::thread pool[kFanOutMaxThreads];
  u32 started = 0;
  for (u32 i = 0; i < helpers; ++i) {
    try {
      pool[started] = std::thread(WorkLoop, &job);
      ++started;
    } catch (...) {
      break;
    }
  }
  WorkLoop(&job);
  for (u32 i = 0; i < started; ++i) pool[i].join();
#endif
}

void FanOutSetThreads(u32 threads) { g_threads = ClampThreads(threads); }

u32 FanOutThreads() {
  if (!g_threads) g_threads = ClampThreads(ProcessorCount());
  return g_threads;
}

// ---- The pool.

namespace {

#if defined(_WIN32)
struct PoolSync {
  CRITICAL_SECTION Lock;
  CONDITION_VARIABLE Wake;  // a run begins, or the pool ends
  CONDITION_VARIABLE Done;  // the last worker of a run has finished
  void Init() {
    InitializeCriticalSection(&Lock);
    InitializeConditionVariable(&Wake);
    InitializeConditionVariable(&Done);
  }
  void Free() { DeleteCriticalSection(&Lock); }
  void Enter() { EnterCriticalSection(&Lock); }
  void Leave() { LeaveCriticalSection(&Lock); }
  void WaitWake() { SleepConditionVariableCS(&Wake, &Lock, INFINITE); }
  void WaitDone() { SleepConditionVariableCS(&Done, &Lock, INFINITE); }
  void WakeAll() { WakeAllConditionVariable(&Wake); }
  void SignalDone() { WakeConditionVariable(&Done); }
};
typedef HANDLE PoolThread;
#else
struct PoolSync {
  std::mutex Lock;
  std::condition_variable_any Wake, Done;  // they wait on the mutex itself
  void Init() {}
  void Free() {}
  void Enter() { Lock.lock(); }
  void Leave() { Lock.unlock(); }
  void WaitWake() { Wake.wait(Lock); }
  void WaitDone() { Done.wait(Lock); }
  void WakeAll() { Wake.notify_all(); }
  void SignalDone() { Done.notify_one(); }
};
typedef std::thread PoolThread;
#endif

struct PoolWorker {
  FanOutPool* Pool;
  u32 Index;
  u32 Seen;  // the last run it looked at
};

}  // namespace

struct FanOutPool {
  PoolSync Sync;
  u32 Started;     // workers made so far
  u32 Wanted;      // workers 0 .. Wanted - 1 take part in the current run
  u32 Open;        // 1 while the current run takes workers in
  u32 Working;     // workers inside the current run's job
  u32 Generation;  // counts the runs
  u32 Quit;
  FanOutJob* Job;
  PoolWorker Workers[kFanOutMaxThreads - 1];
  PoolThread Threads[kFanOutMaxThreads - 1];
};

namespace {

// Waits for each run it takes part in, works on it, and tells the caller when the last worker
// of a closed run has left it. A worker that wakes only after the caller has closed the run (all
// items taken) stays out of it, so the caller never waits for a worker that was slow to start.
// The pool's fields change only under its lock.
void PoolWorkerLoop(PoolWorker* self) {
  FanOutPool* pool = self->Pool;
  pool->Sync.Enter();
  for (;;) {
    while (!pool->Quit &&
           (!pool->Open || pool->Generation == self->Seen || self->Index >= pool->Wanted))
      pool->Sync.WaitWake();
    if (pool->Quit) break;
    self->Seen = pool->Generation;
    ++pool->Working;
    FanOutJob* job = pool->Job;
    pool->Sync.Leave();
    WorkLoop(job);
    pool->Sync.Enter();
    if (--pool->Working == 0 && !pool->Open) pool->Sync.SignalDone();
  }
  pool->Sync.Leave();
}

#if defined(_WIN32)
DWORD WINAPI PoolWorkerEntry(LPVOID param) {
  PoolWorkerLoop(static_cast<PoolWorker*>(param));
  return 0;
}

bool PoolStartThread(FanOutPool* pool, u32 i) {
  DWORD id;
  pool->Threads[i] = CreateThread(nullptr, 0, PoolWorkerEntry, &pool->Workers[i], 0, &id);
  return pool->Threads[i] != nullptr;
}

void PoolJoinThread(FanOutPool* pool, u32 i) {
  WaitForSingleObject(pool->Threads[i], INFINITE);
  CloseHandle(pool->Threads[i]);
}
#else
bool PoolStartThread(FanOutPool* pool, u32 i) {
  try {
    pool->Threads[i] = std::thread(PoolWorkerLoop, &pool->Workers[i]);
    return true;
  } catch (...) {
    return false;
  }
}

void PoolJoinThread(FanOutPool* pool, u32 i) { pool->Threads[i].join(); }
#endif

// Makes workers up to `helpers` (under the lock); how many there are afterwards.
u32 PoolGrow(FanOutPool* pool, u32 helpers) {
  while (pool->Started < helpers) {
    PoolWorker* w = &pool->Workers[pool->Started];
    w->Pool = pool;
    w->Index = pool->Started;
    w->Seen = pool->Generation;  // it takes part from the next run on
    if (!PoolStartThread(pool, pool->Started)) break;
    ++pool->Started;
  }
  return pool->Started < helpers ? pool->Started : helpers;
}

}  // namespace

FanOutPool* FanOutPoolCreate() {
  FanOutPool* pool = new (std::nothrow) FanOutPool();
  if (pool) pool->Sync.Init();
  return pool;
}

void FanOutPoolDestroy(FanOutPool* pool) {
  if (!pool) return;
  pool->Sync.Enter();
  pool->Quit = 1;
  pool->Sync.Leave();
  pool->Sync.WakeAll();
  for (u32 i = 0; i < pool->Started; ++i) PoolJoinThread(pool, i);
  pool->Sync.Free();
  delete pool;
}

void FanOutPoolRun(FanOutPool* pool, u32 threads, u32 items, FanOutWork work, void* context) {
  if (!pool) {
    FanOutRun(threads, items, work, context);
    return;
  }
  FanOutJob job;
  JobInit(&job, items, work, context);
  const u32 helpers = HelpersFor(threads, items);
  if (!helpers) {
    WorkLoop(&job);
    return;
  }
  pool->Sync.Enter();
  const u32 taking = PoolGrow(pool, helpers);
  pool->Job = &job;
  pool->Wanted = taking;
  pool->Open = 1;
  ++pool->Generation;
  pool->Sync.Leave();
  pool->Sync.WakeAll();
  WorkLoop(&job);
  // Every item is taken: close the run, and since the job lives on this stack, wait until the
  // workers inside it have left (their items are then done too).
  pool->Sync.Enter();
  pool->Open = 0;
  while (pool->Working) pool->Sync.WaitDone();
  pool->Sync.Leave();
}
