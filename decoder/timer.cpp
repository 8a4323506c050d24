// QORTimerRead: the performance counter in milliseconds, kept honest by the tick count.
// A counter that jumps (some processors' counters do under power management) is corrected
// whenever it disagrees with the tick count by more than 200 ms.
#include "decoder/timer.h"

#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#include <mmsystem.h>
#else
#include <chrono>
#endif

namespace {

#if defined(_WIN32)
int SystemFrequency(u64* frequency) {
  LARGE_INTEGER f;
  if (!QueryPerformanceFrequency(&f) || f.QuadPart == 0) return 0;
  *frequency = u64(f.QuadPart);
  return 1;
}
u64 SystemCounter() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return u64(c.QuadPart);
}
u32 SystemTicks() { return GetTickCount(); }
u32 SystemCoarse() { return timeGetTime(); }
#else
u64 NowNs() {
  return u64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
                 .count());
}
int SystemFrequency(u64* frequency) {
  *frequency = 1000000000u;
  return 1;
}
u64 SystemCounter() { return NowNs(); }
u32 SystemTicks() { return u32(NowNs() / 1000000u); }
u32 SystemCoarse() { return u32(NowNs() / 1000000u); }
#endif

const TimerSources kSystemSources = {SystemFrequency, SystemCounter, SystemTicks, SystemCoarse};

struct TimerState {
  TimerSources sources = kSystemSources;
  bool started = false;
  bool noCounter = false;
  u64 frequency = 0;
  u64 firstCounter = 0;
  u32 correction = 0;
  u32 lastMs = 0;
  u32 lastTicks = 0;
};

std::mutex g_timerLock;
TimerState g_timer;

const u32 kMaxDisagreementMs = 200;

u32 ReadLocked(TimerState& t) {
  if (!t.started) {
    t.started = true;
    if (!t.sources.CounterFrequency(&t.frequency) || t.frequency == 0) t.noCounter = true;
    if (t.noCounter) return t.sources.CoarseTime();
    t.firstCounter = t.sources.Counter();
    t.lastTicks = t.sources.Ticks();
    t.lastMs = 0;
    return 0;
  }
  if (t.noCounter) return t.sources.CoarseTime();
  u64 elapsed = t.sources.Counter() - t.firstCounter;
  // Split the product so that long runs at high counter rates do not overflow.
  u64 ms64 = (elapsed / t.frequency) * 1000u + (elapsed % t.frequency) * 1000u / t.frequency;
  u32 ms = u32(ms64) + t.correction;
  u32 ticks = t.sources.Ticks();
  s32 byTicks = s32(ticks - t.lastTicks);
  s32 byCounter = s32(ms - t.lastMs);
  s32 difference = byTicks - byCounter;
  if (difference > s32(kMaxDisagreementMs) || difference < -s32(kMaxDisagreementMs)) {
    t.correction += u32(difference);
    ms += u32(difference);
  }
  if (ms - t.lastMs > 0xC0000000u) return t.lastMs;  // earlier than before: hold
  t.lastMs = ms;
  t.lastTicks = ticks;
  return ms;
}

}  // namespace

extern "C" u32 QORAPI QORTimerRead(void) {
  std::lock_guard<std::mutex> hold(g_timerLock);
  return ReadLocked(g_timer);
}

void TimerResetForTest(const TimerSources* sources) {
  std::lock_guard<std::mutex> hold(g_timerLock);
  g_timer = TimerState();
  if (sources) g_timer.sources = *sources;
}
