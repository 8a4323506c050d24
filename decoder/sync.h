// A thin layer of mutexes, events, threads and atomics for the service threads and the
// playback core: Win32 objects on Windows, a small pthread form elsewhere so that the threading
// code also builds natively and runs under the thread sanitizer.
#ifndef DECODER_SYNC_H
#define DECODER_SYNC_H

#include "qor_types.h"

// Recursive mutex. A mutex whose owner ended while holding it passes to the next waiter.
void* SyncMutexCreate();
void SyncMutexClose(void* mutex);
void SyncMutexLock(void* mutex);
int SyncMutexTryLock(void* mutex);  // 1 when taken at once
void SyncMutexUnlock(void* mutex);
// Takes the first of `count` mutexes (at most 16), in array order, that is free within
// timeoutMs (0: no wait); returns its index, or -1 when none was.
int SyncMutexTakeFirst(void* const* mutexes, u32 count, u32 timeoutMs);

// Auto-reset event, initially not set.
void* SyncEventCreate();
void SyncEventClose(void* event);
void SyncEventSet(void* event);
// 1 when the event was set (and is now reset), 0 after timeoutMs.
int SyncEventWait(void* event, u32 timeoutMs);

typedef void (*SyncThreadProc)(void* argument);
// A thread that starts suspended; belowNormal lowers its priority.
void* SyncThreadCreate(SyncThreadProc proc, void* argument, u32 stackBytes, int belowNormal,
                       u32* threadId);
void SyncThreadResume(void* thread);  // starts a suspended thread; only once
void SyncThreadRaise(void* thread);   // time-critical priority
void SyncThreadJoin(void* thread);    // waits for the end and closes the handle

void SyncSleep(u32 ms);  // 0: give up the rest of the time slice
void SyncTimerPeriodBegin();  // 1 ms scheduler resolution while a service thread exists
void SyncTimerPeriodEnd();

inline s32 SyncAdd(volatile s32* where, s32 delta) {
  return __atomic_add_fetch(where, delta, __ATOMIC_SEQ_CST);
}
inline u32 SyncAdd(volatile u32* where, u32 delta) {
  return __atomic_add_fetch(where, delta, __ATOMIC_SEQ_CST);
}
template <typename T>
inline T SyncLoad(const volatile T* where) {
  return __atomic_load_n(where, __ATOMIC_ACQUIRE);
}
template <typename T>
inline void SyncStore(volatile T* where, T value) {
  __atomic_store_n(where, value, __ATOMIC_RELEASE);
}

#endif
