// The job is shared by the caller and the thread, each holding one reference; the last to let
// go frees it. Its state moves once, from running to either finished (by the thread) or given
// up (by the caller), with one compare-and-swap each: so exactly one side owns the context
// afterwards, however close the work comes back to the limit.
#include "media/movies/dshow_timed_open.h"

#include <string.h>

#include "decoder/allocator.h"
#include "decoder/sync.h"

struct TimedOpenJob {
  TimedOpenWork Work;
  void* Finished;  // event: the work came back in time
  volatile s32 State;
  volatile s32 References;
};

namespace {

enum : s32 { kRunning, kFinished, kGivenUp };

volatile u32 g_left;

bool Move(TimedOpenJob* job, s32 to) {
  s32 expected = kRunning;
  return __atomic_compare_exchange_n(&job->State, &expected, to, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE);
}

void LetGo(TimedOpenJob* job) {
  if (SyncAdd(&job->References, -1) != 0) return;
  SyncEventClose(job->Finished);
  MemFree(job);
}

void Worker(void* argument) {
  TimedOpenJob* job = static_cast<TimedOpenJob*>(argument);
  job->Work.Run(job->Work.Context, job);
  if (Move(job, kFinished)) {
    SyncEventSet(job->Finished);
  } else {
    job->Work.Discard(job->Work.Context);
    SyncAdd(&g_left, u32(-1));
  }
  LetGo(job);
}

}  // namespace

TimedOpenResult TimedOpenRun(const TimedOpenWork& work, u32 limitMs, TimedOpenStart start) {
  if (SyncLoad(&g_left) >= kTimedOpenMostLeft) return kTimedOpenRefused;
  TimedOpenJob* job = static_cast<TimedOpenJob*>(MemAlloc(sizeof(TimedOpenJob)));
  if (!job) return kTimedOpenRefused;
  memset(job, 0, sizeof *job);
  job->Work = work;
  job->Finished = SyncEventCreate();
  job->State = kRunning;
  job->References = 2;
  if (!job->Finished || !start(Worker, job)) {
    SyncEventClose(job->Finished);
    MemFree(job);
    return kTimedOpenRefused;
  }
  if (!SyncEventWait(job->Finished, limitMs)) {
    // Counted before the move, so that the thread's count down never comes first.
    SyncAdd(&g_left, 1u);
    if (Move(job, kGivenUp)) {
      LetGo(job);
      return kTimedOpenGaveUp;
    }
    SyncAdd(&g_left, u32(-1));  // it came back at the limit
  }
  LetGo(job);
  return kTimedOpenDone;
}

bool TimedOpenGivenUp(const TimedOpenJob* job) { return SyncLoad(&job->State) == kGivenUp; }

u32 TimedOpenLeftRunning() { return SyncLoad(&g_left); }
