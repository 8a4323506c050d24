#include "compressor/fanout.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <atomic>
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

}  // namespace

void FanOutRun(u32 threads, u32 items, FanOutWork work, void* context) {
  FanOutJob job;
  job.next = 0;
  job.items = items;
  job.work = work;
  job.context = context;
  threads = ClampThreads(threads);
  if (threads > items) threads = items ? items : 1;
  u32 helpers = threads - 1;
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
