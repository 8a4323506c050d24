// Win32 mutexes, events and threads, with a pthread form for native builds. The native form
// models what the service threads rely on: recursive mutexes that pass to a waiter when their
// owner ends, auto-reset events with a time-out, and threads that start suspended.
#include "decoder/sync.h"

#if defined(_WIN32)
#include <windows.h>
#include <mmsystem.h>

#include "decoder/allocator.h"

// Backs the sync.h calls with two interchangeable implementations, chosen by _WIN32, behind opaque
// void pointers. Mutexes and events are bare kernel handles on Windows and heap objects in the
// native form; a thread is a heap record in both. That record carries the procedure and its
// argument to ThreadStart, so it has to outlive the thread. A thread goes through create, resume
// and join in that order, and join frees the record.
void* SyncMutexCreate() { return CreateMutexA(nullptr, FALSE, nullptr); }
void SyncMutexClose(void* mutex) {
  if (mutex) CloseHandle(mutex);
}
// WAIT_ABANDONED also hands the mutex over: the caller owns it either way.
void SyncMutexLock(void* mutex) { WaitForSingleObject(mutex, INFINITE); }
int SyncMutexTryLock(void* mutex) {
  DWORD r = WaitForSingleObject(mutex, 0);
  return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}
void SyncMutexUnlock(void* mutex) { ReleaseMutex(mutex); }

int SyncMutexTakeFirst(void* const* mutexes, u32 count, u32 timeoutMs) {
  // WaitForMultipleObjects rejects a count of zero, so an empty list is answered here.
  if (count == 0) return -1;
  if (count > 16) count = 16;
  DWORD r = WaitForMultipleObjects(count, reinterpret_cast<const HANDLE*>(mutexes), FALSE,
                                   timeoutMs);
  if (r >= WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + count) return int(r - WAIT_OBJECT_0);
  // An abandoned mutex is owned by the caller too, so it counts as taken: WAIT_ABANDONED_0 + 2
  // returns index 2. A time-out or a failed wait lies outside both ranges and gives -1.
  if (r >= WAIT_ABANDONED_0 && r < WAIT_ABANDONED_0 + count) return int(r - WAIT_ABANDONED_0);
  return -1;
}

void* SyncEventCreate() { return CreateEventA(nullptr, FALSE, FALSE, nullptr); }
void SyncEventClose(void* event) {
  if (event) CloseHandle(event);
}
void SyncEventSet(void* event) { SetEvent(event); }
int SyncEventWait(void* event, u32 timeoutMs) {
  return WaitForSingleObject(event, timeoutMs) == WAIT_OBJECT_0;
}

namespace {
struct Win32Thread {
  HANDLE Handle;
  SyncThreadProc Proc;
  void* Argument;
};
DWORD WINAPI ThreadStart(void* p) {
  Win32Thread* t = static_cast<Win32Thread*>(p);
  t->Proc(t->Argument);
  return 0;
}
}  // namespace

void* SyncThreadCreate(SyncThreadProc proc, void* argument, u32 stackBytes, int belowNormal,
                       u32* threadId) {
  Win32Thread* t = static_cast<Win32Thread*>(MemAlloc(sizeof(Win32Thread)));
  if (!t) return nullptr;
  t->Proc = proc;
  t->Argument = argument;
  DWORD id = 0;
  // Starting suspended lets the handle be stored and the priority lowered before proc can run.
  t->Handle = CreateThread(nullptr, stackBytes, ThreadStart, t, CREATE_SUSPENDED, &id);
  if (!t->Handle) {
    MemFree(t);
    return nullptr;
  }
  if (belowNormal) SetThreadPriority(t->Handle, THREAD_PRIORITY_BELOW_NORMAL);
  if (threadId) *threadId = id;
  return t;
}
void SyncThreadResume(void* thread) { ResumeThread(static_cast<Win32Thread*>(thread)->Handle); }
void SyncThreadRaise(void* thread) {
  SetThreadPriority(static_cast<Win32Thread*>(thread)->Handle, THREAD_PRIORITY_TIME_CRITICAL);
}
// The wait must come first, because ThreadStart reads the record. The thread has to have been
// resumed, or the wait never ends; the pointer is dead afterwards.
void SyncThreadJoin(void* thread) {
  Win32Thread* t = static_cast<Win32Thread*>(thread);
  WaitForSingleObject(t->Handle, INFINITE);
  CloseHandle(t->Handle);
  MemFree(t);
}

void SyncSleep(u32 ms) { Sleep(ms); }
void SyncTimerPeriodBegin() { timeBeginPeriod(1); }
// The argument has to match the one given to timeBeginPeriod, with one end for each begin.
void SyncTimerPeriodEnd() { timeEndPeriod(1); }

#else
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

void* SyncMutexCreate() {
  pthread_mutex_t* m = new pthread_mutex_t;
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  // Without the robust attribute, a lock whose owner thread has ended would block its waiters for
  // good instead of returning EOWNERDEAD.
  pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(m, &a);
  pthread_mutexattr_destroy(&a);
  return m;
}
void SyncMutexClose(void* mutex) {
  if (!mutex) return;
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(mutex));
  delete static_cast<pthread_mutex_t*>(mutex);
}
// Turns a pthread lock result into 1 for owned, 0 for not. EOWNERDEAD means the caller does hold
// the lock, but it must be marked consistent before unlocking, or the mutex becomes permanently
// unusable.
static int Taken(pthread_mutex_t* m, int r) {
  if (r == EOWNERDEAD) {
    pthread_mutex_consistent(m);
    return 1;
  }
  return r == 0;
}
void SyncMutexLock(void* mutex) {
  pthread_mutex_t* m = static_cast<pthread_mutex_t*>(mutex);
  Taken(m, pthread_mutex_lock(m));
}
int SyncMutexTryLock(void* mutex) {
  pthread_mutex_t* m = static_cast<pthread_mutex_t*>(mutex);
  return Taken(m, pthread_mutex_trylock(m));
}
void SyncMutexUnlock(void* mutex) { pthread_mutex_unlock(static_cast<pthread_mutex_t*>(mutex)); }

int SyncMutexTakeFirst(void* const* mutexes, u32 count, u32 timeoutMs) {
  if (count > 16) count = 16;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Every sweep restarts at index 0, so the lowest free index wins. A mutex this thread already
    // holds counts as free, being recursive.
    for (u32 i = 0; i < count; ++i)
      if (SyncMutexTryLock(mutexes[i])) return int(i);
    // Tested after the sweep, so a zero time-out still tries each mutex once.
    if (timeoutMs == 0 || std::chrono::steady_clock::now() >= deadline) return -1;
    struct timespec pause = {0, 100000};
    nanosleep(&pause, nullptr);
  }
}

namespace {
// Lock guards Set. The flag remembers a set that arrives before anyone waits, and repeated sets
// before a wait collapse into one.
struct NativeEvent {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Set = false;
};
struct NativeThread {
  pthread_t Id;
  SyncThreadProc Proc;
  void* Argument;
  NativeEvent Started;
};
void* ThreadStart(void* p) {
  NativeThread* t = static_cast<NativeThread*>(p);
  // The pthread runs at once, so suspension is imitated by blocking here until SyncThreadResume
  // sets Started.
  SyncEventWait(&t->Started, 0xFFFFFFFFu);
  t->Proc(t->Argument);
  return nullptr;
}
}  // namespace

void* SyncEventCreate() { return new NativeEvent; }
void SyncEventClose(void* event) { delete static_cast<NativeEvent*>(event); }
void SyncEventSet(void* event) {
  NativeEvent* e = static_cast<NativeEvent*>(event);
  std::lock_guard<std::mutex> hold(e->Lock);
  e->Set = true;
  e->Changed.notify_one();
}
int SyncEventWait(void* event, u32 timeoutMs) {
  NativeEvent* e = static_cast<NativeEvent*>(event);
  std::unique_lock<std::mutex> hold(e->Lock);
  // Checking the flag guards against spurious wake-ups and returns at once if the event is already
  // set.
  auto isSet = [e] { return e->Set; };
  if (timeoutMs == 0xFFFFFFFFu)
    e->Changed.wait(hold, isSet);
  else if (!e->Changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), isSet))
    return 0;
  // Cleared while Lock is still held, so one set releases only one waiter.
  e->Set = false;
  return 1;
}

void* SyncThreadCreate(SyncThreadProc proc, void* argument, u32 stackBytes, int belowNormal,
                       u32* threadId) {
  NativeThread* t = new NativeThread;
  t->Proc = proc;
  t->Argument = argument;
  pthread_attr_t a;
  pthread_attr_init(&a);
  // Sanitizer builds need more room than the Windows stack the caller asks for.
  const u32 kMinStack = 1u << 20;
  // A request for 65536 bytes is raised to 1048576; larger requests pass unchanged.
  pthread_attr_setstacksize(&a, stackBytes < kMinStack ? kMinStack : stackBytes);
  int r = pthread_create(&t->Id, &a, ThreadStart, t);
  pthread_attr_destroy(&a);
  if (r != 0) {
    delete t;
    return nullptr;
  }
  static u32 s_nextId = 1;
  // Ids are a process-wide count from 1, unrelated to the pthread id; the atomic add keeps
  // concurrent creators from sharing one.
  if (threadId) *threadId = __atomic_fetch_add(&s_nextId, 1, __ATOMIC_RELAXED);
  return t;
}
void SyncThreadResume(void* thread) { SyncEventSet(&static_cast<NativeThread*>(thread)->Started); }
void SyncThreadRaise(void*) {}
void SyncThreadJoin(void* thread) {
  NativeThread* t = static_cast<NativeThread*>(thread);
  pthread_join(t->Id, nullptr);
  // Freed only after the join, since the thread uses Started and Proc from this record.
  delete t;
}

void SyncSleep(u32 ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  // Split because tv_nsec must stay below one second: 2500 ms becomes 2 s and 500000000 ns.
  struct timespec pause = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
  nanosleep(&pause, nullptr);
}
void SyncTimerPeriodBegin() {}
void SyncTimerPeriodEnd() {}
#endif
