#include "compressor/fanout.h"

#include <assert.h>

#include <atomic>
#include <chrono>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace {

// 0 until first asked: then the number of processors. Compressions on other threads read it
// while a caller may set it.
std::atomic<u32> g_threads{0};

u32 ClampThreads(u32 n) {
  if (n < 1) return 1;
  return n > u32(kFanOutMaxThreads) ? u32(kFanOutMaxThreads) : n;
}

// A shared item counter.
struct ItemCounter {
  std::atomic<u32> Value;
  u32 Now() const { return Value.load(std::memory_order_relaxed); }
  // Moves the counter from `at` to `to` unless another thread moved it first; either way `at`
  // then holds the counter as it was.
  bool Move(u32* at, u32 to) { return Value.compare_exchange_weak(*at, to); }
  void Set(u32 v) { Value.store(v, std::memory_order_relaxed); }
};

// One taker's share of a run's items, with its own counter on its own cache line. A thread works
// through its own share first and then helps with the others': with the same thread count the
// same thread mostly gets the same items in every run, so the results it writes in one run and
// reads in the next (a block's decision, its part of a plane) stay in its own cache instead of
// moving between processors, which costs as much as a small item's work.
struct alignas(64) ItemRange {
  ItemCounter Next;
  u32 End;
};

struct FanOutJob {
  ItemRange Ranges[kFanOutMaxThreads];
  u32 Takers;  // threads that may take part, each with a range
  FanOutWork work;
  void* context;
};

// Takes the next items of a range, [*first, *first + *count): an eighth of what it has left, at
// least one. So a counter is touched a few dozen times a run instead of once an item, and the
// takes shrink towards the end so that the threads finish together.
bool TakeFrom(ItemRange* range, u32* first, u32* count) {
  u32 at = range->Next.Now();
  for (;;) {
    if (at >= range->End) return false;
    u32 n = (range->End - at) / 8;
    if (!n) n = 1;
    if (range->Next.Move(&at, at + n)) {
      *first = at;
      *count = n;
      return true;
    }
  }
}

// Taker t's next items: from its own range, else from the ranges after it in turn.
bool TakeItems(FanOutJob* job, u32 taker, u32* first, u32* count) {
  for (u32 k = 0; k < job->Takers; ++k) {
    u32 r = taker + k;
    if (r >= job->Takers) r -= job->Takers;
    if (TakeFrom(&job->Ranges[r], first, count)) return true;
  }
  return false;
}

void WorkLoop(FanOutJob* job, u32 taker) {
  u32 first, count;
  while (TakeItems(job, taker, &first, &count))
    for (u32 item = first; item < first + count; ++item) job->work(job->context, item);
}

// A thread made for one run.
struct RunThread {
  FanOutJob* Job;
  u32 Taker;
};

#if defined(_WIN32)
DWORD WINAPI WorkerEntry(LPVOID param) {
  const RunThread* t = static_cast<const RunThread*>(param);
  WorkLoop(t->Job, t->Taker);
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

// The items shared out in equal ranges of neighbouring items over `takers` threads.
void JobInit(FanOutJob* job, u32 items, u32 takers, FanOutWork work, void* context) {
  job->Takers = takers;
  for (u32 t = 0; t < takers; ++t) {
    job->Ranges[t].Next.Set(u32(u64(items) * t / takers));
    job->Ranges[t].End = u32(u64(items) * (t + 1) / takers);
  }
  job->work = work;
  job->context = context;
}

}  // namespace

void FanOutRun(u32 threads, u32 items, FanOutWork work, void* context) {
  FanOutJob job;
  const u32 helpers = HelpersFor(threads, items);
  JobInit(&job, items, helpers + 1, work, context);
#if defined(_WIN32)
  HANDLE handles[kFanOutMaxThreads];
  RunThread starts[kFanOutMaxThreads];
  u32 started = 0;
  for (u32 i = 0; i < helpers; ++i) {
    DWORD id;
    starts[i] = RunThread{&job, i + 1};
    HANDLE h = CreateThread(nullptr, 0, WorkerEntry, &starts[i], 0, &id);
    if (!h) break;
    handles[started++] = h;
  }
  WorkLoop(&job, 0);
  if (started) WaitForMultipleObjects(started, handles, TRUE, INFINITE);
  for (u32 i = 0; i < started; ++i) CloseHandle(handles[i]);
#else
  std::thread pool[kFanOutMaxThreads];
  u32 started = 0;
  for (u32 i = 0; i < helpers; ++i) {
    try {
      pool[started] = std::thread(WorkLoop, &job, started + 1);
      ++started;
    } catch (...) {
      break;
    }
  }
  WorkLoop(&job, 0);
  for (u32 i = 0; i < started; ++i) pool[i].join();
#endif
}

void FanOutSetThreads(u32 threads) { g_threads.store(ClampThreads(threads), std::memory_order_relaxed); }

u32 FanOutThreads() {
  u32 now = g_threads.load(std::memory_order_relaxed);
  if (now) return now;
  // The first to ask sets it, unless a count was set meanwhile.
  const u32 processors = ClampThreads(ProcessorCount());
  const bool first = g_threads.compare_exchange_strong(now, processors, std::memory_order_relaxed);
  return first ? processors : now;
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

// A word that threads read and change without the lock. Every access is sequentially
// consistent: the pool's hand-overs below each rest on one thread writing one word and then
// reading another while a second thread does the same the other way round.
struct SharedWord {
  std::atomic<u32> Value;
  u32 Load() const { return Value.load(); }
  void Store(u32 v) { Value.store(v); }
  u32 Add(s32 d) { return Value.fetch_add(u32(d)) + u32(d); }
};

#if defined(_WIN32)
inline void SpinPause() { YieldProcessor(); }
inline void GiveWay() { SwitchToThread(); }
// A monotonic clock in microseconds.
u64 Microseconds() {
  static const u64 frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return u64(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const u64 ticks = u64(now.QuadPart);
  return ticks / frequency * 1000000u + ticks % frequency * 1000000u / frequency;
}
#else
inline void SpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}
inline void GiveWay() { std::this_thread::yield(); }
u64 Microseconds() {
  return u64(std::chrono::duration_cast<std::chrono::microseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
                 .count());
}
#endif

// How long a thread watches for what it waits for before it sleeps: a short spin (about 40 us
// at 20 ns a pause), then looks that give the processor to any other thread that is ready (so
// that more threads than processors still share them) until 5 ms have passed. That is longer
// than the gaps between the runs of a frame (a worker that finished its part early waits for
// the slowest one) and than most between frames: waking a sleeping thread costs the waker and
// the woken each as much as a short run's work, and more on a virtual machine (about 150 us for
// seven threads on one measured here).
const u32 kWatchPauses = 2048;
const u64 kWatchMicroseconds = 5000;

template <typename Done>
bool WatchFor(Done done) {
  for (u32 i = 0; i < kWatchPauses; ++i) {
    if (done()) return true;
    SpinPause();
  }
  const u64 start = Microseconds();
  for (u32 i = 1;; ++i) {
    if (done()) return true;
    GiveWay();
    if (i % 32 == 0 && Microseconds() - start >= kWatchMicroseconds) return done();
  }
}

struct PoolWorker {
  FanOutPool* Pool;
  u32 Index;
  u32 Seen;  // the last run it looked at
};

}  // namespace

// The protocol, in sequentially consistent words and without the lock on the way of a run:
// 1. The caller sets Job and Wanted, opens the run (Open = 1), then counts it in Generation.
// 2. A worker that sees a new Generation keeps it, counts itself in Working, then works if Open.
// 3. The caller, every item taken, closes the run (Open = 0) and returns once Working is 0.
// 4. The end is one more Generation with Quit set; the lock only puts threads to sleep and back.
struct FanOutPool {
  PoolSync Sync;
  u32 Started;  // workers made so far (the caller's)
  u32 Wanted;   // workers 0 .. Wanted - 1 take part in the current run
  FanOutJob* Job;
  SharedWord Generation;    // counts the runs (and moves once more at the end)
  SharedWord Open;          // 1 while the current run takes workers in
  SharedWord Working;       // workers counted into a run
  SharedWord Sleepers;      // workers asleep or about to be
  SharedWord CallerAsleep;  // 1 while the caller sleeps until Working is 0
  SharedWord Quit;
  std::atomic<u32> InRun;   // 1 while a caller is inside FanOutPoolRun (where asserts are on)
  FanOutHook Hook;          // set at creation, before any thread
  void* HookContext;
  PoolWorker Workers[kFanOutMaxThreads - 1];
  PoolThread Threads[kFanOutMaxThreads - 1];
};

namespace {

inline void Step(FanOutPool* pool, FanOutStep step, u32 thread) {
  if (pool->Hook) pool->Hook(pool->HookContext, step, thread);
}

// A worker's hand-overs, each one access to a shared word with the hook's step right beside it.

// Until a run after `seen` begins or the pool ends: watching, then asleep. Returns the
// generation it saw, which the worker goes on from: reading the word again could give a later
// one, the end of the pool among them, that it would then never look at.
u32 AwaitRun(FanOutPool* pool, u32 seen, u32 thread) {
  u32 now = seen;
  if (!WatchFor([pool, seen, &now] { return (now = pool->Generation.Load()) != seen; })) {
    pool->Sync.Enter();
    Step(pool, kStepWorkerSleeping, thread);
    pool->Sleepers.Add(1);
    while ((now = pool->Generation.Load()) == seen) pool->Sync.WaitWake();
    pool->Sleepers.Add(-1);
    pool->Sync.Leave();
  }
  Step(pool, kStepWorkerSawRun, thread);
  return now;
}

// Whether the pool goes on (its end not announced).
bool PoolGoesOn(FanOutPool* pool, u32 thread) {
  if (pool->Quit.Load()) return false;
  Step(pool, kStepWorkerNotEnding, thread);
  return true;
}

void CountIn(FanOutPool* pool, u32 thread) {
  pool->Working.Add(1);
  Step(pool, kStepWorkerCountedIn, thread);
}

// The last worker out wakes the caller if it sleeps.
void CountOut(FanOutPool* pool, u32 thread) {
  Step(pool, kStepWorkerLeaving, thread);
  if (pool->Working.Add(-1) == 0 && pool->CallerAsleep.Load()) {
    pool->Sync.Enter();
    pool->Sync.SignalDone();
    pool->Sync.Leave();
  }
}

// A worker that is counted in only after the caller has closed the run stays out of it, so the
// caller never waits for a worker that was slow to start.
void PoolWorkerLoop(PoolWorker* self) {
  FanOutPool* pool = self->Pool;
  const u32 thread = self->Index + 1;
  for (;;) {
    self->Seen = AwaitRun(pool, self->Seen, thread);
    if (!PoolGoesOn(pool, thread)) break;
    CountIn(pool, thread);
    if (pool->Open.Load() && self->Index < pool->Wanted) WorkLoop(pool->Job, thread);
    CountOut(pool, thread);
  }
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

// Makes workers up to `helpers`; how many there are afterwards.
u32 PoolGrow(FanOutPool* pool, u32 helpers) {
  while (pool->Started < helpers) {
    PoolWorker* w = &pool->Workers[pool->Started];
    w->Pool = pool;
    w->Index = pool->Started;
    w->Seen = pool->Generation.Load();  // it takes part from the next run on
    if (!PoolStartThread(pool, pool->Started)) break;
    ++pool->Started;
  }
  return pool->Started < helpers ? pool->Started : helpers;
}

// Starts the next generation (a run, or the pool's end: `step` says which): workers watching see
// it, sleeping ones are woken.
void WakeWorkers(FanOutPool* pool, FanOutStep step) {
  pool->Generation.Add(1);
  Step(pool, step, 0);
  if (!pool->Sleepers.Load()) return;
  pool->Sync.Enter();
  pool->Sync.WakeAll();
  pool->Sync.Leave();
}

// Where asserts are on, the caller's stay inside FanOutPoolRun is marked, and a second run of the
// same pool meanwhile (from another thread, or from inside a run's work) fails the assert: its
// job would be handed to workers still in the first.
struct OneRunAtATime {
#if defined(NDEBUG)
  explicit OneRunAtATime(FanOutPool*) {}
#else
  FanOutPool* Pool;
  explicit OneRunAtATime(FanOutPool* pool) : Pool(pool) {
    const u32 inRun = pool->InRun.exchange(1);
    assert(!inRun && "a pool serves one run at a time");
    (void)inRun;
  }
  ~OneRunAtATime() { Pool->InRun.store(0); }
#endif
};

}  // namespace

FanOutPool* FanOutPoolCreate(FanOutHook hook, void* hookContext) {
  FanOutPool* pool = new (std::nothrow) FanOutPool();
  if (!pool) return nullptr;
  pool->Sync.Init();
  pool->Hook = hook;
  pool->HookContext = hookContext;
  return pool;
}

void FanOutPoolDestroy(FanOutPool* pool) {
  if (!pool) return;
  pool->Quit.Store(1);
  WakeWorkers(pool, kStepPoolEnding);
  for (u32 i = 0; i < pool->Started; ++i) PoolJoinThread(pool, i);
  pool->Sync.Free();
  delete pool;
}

void FanOutPoolRun(FanOutPool* pool, u32 threads, u32 items, FanOutWork work, void* context) {
  if (!pool) {
    FanOutRun(threads, items, work, context);
    return;
  }
  const OneRunAtATime one(pool);
  FanOutJob job;
  const u32 helpers = HelpersFor(threads, items);
  if (!helpers) {
    JobInit(&job, items, 1, work, context);
    WorkLoop(&job, 0);
    return;
  }
  const u32 taking = PoolGrow(pool, helpers);
  JobInit(&job, items, taking + 1, work, context);
  pool->Job = &job;
  pool->Wanted = taking;
  pool->Open.Store(1);
  WakeWorkers(pool, kStepRunOpened);
  WorkLoop(&job, 0);
  // Every item is taken: close the run, and since the job lives on this stack, wait until the
  // workers counted in have left (their items are then done too).
  pool->Open.Store(0);
  Step(pool, kStepRunClosed, 0);
  if (WatchFor([pool] { return pool->Working.Load() == 0; })) return;
  pool->Sync.Enter();
  pool->CallerAsleep.Store(1);
  Step(pool, kStepCallerSleeping, 0);
  while (pool->Working.Load()) pool->Sync.WaitDone();
  pool->CallerAsleep.Store(0);
  pool->Sync.Leave();
}
