// The streaming thread marks itself waiting under the lock before it waits for a request, and
// the tool reads the mark under the same lock: so either the tool sees it waiting and hands it
// a request, or the streaming thread sees the stopping flag and drops its sample.
#include "media/movies/sample_handoff.h"

#include <string.h>

#include "decoder/sync.h"

namespace {

// Under the lock. A sample dropped before the tool took it passes its format change on to
// the next one.
void GiveBackHeld(SampleHandoff* h) {
  if (h->Held.Owner) h->Release(h->Held.Owner);
  memset(&h->Held, 0, sizeof h->Held);
  if (h->HeldFormatChanged) SyncStore(&h->FormatChanged, s32(1));
  h->HeldFormatChanged = false;
}

void Drain(void* event) {
  while (SyncEventWait(event, 0)) {
  }
}

// Frees a streaming thread that waits with a sample and gives the sample back.
void Handshake(SampleHandoff* h) {
  SyncMutexLock(h->Lock);
  GiveBackHeld(h);
  const bool waiting = SyncLoad(&h->Waiting) != 0;
  SyncMutexUnlock(h->Lock);
  if (!waiting) return;
  SyncEventSet(h->Wanted);
  SyncEventWait(h->Ready, kHandoffHandshakeMs);
  SyncMutexLock(h->Lock);
  GiveBackHeld(h);
  SyncMutexUnlock(h->Lock);
}

}  // namespace

bool HandoffInit(SampleHandoff* h, void (*release)(void* owner)) {
  memset(h, 0, sizeof *h);
  h->Release = release;
  h->Ready = SyncEventCreate();
  h->Wanted = SyncEventCreate();
  h->Lock = SyncMutexCreate();
  if (h->Ready && h->Wanted && h->Lock) return true;
  HandoffClose(h);
  return false;
}

void HandoffClose(SampleHandoff* h) {
  if (h->Lock) {
    SyncMutexLock(h->Lock);
    GiveBackHeld(h);
    SyncMutexUnlock(h->Lock);
  }
  SyncEventClose(h->Ready);
  SyncEventClose(h->Wanted);
  SyncMutexClose(h->Lock);
  memset(h, 0, sizeof *h);
}

void HandoffDeliver(SampleHandoff* h, const HandoffSample& sample) {
  SyncMutexLock(h->Lock);
  if (SyncLoad(&h->Stopping)) {
    SyncMutexUnlock(h->Lock);
    h->Release(sample.Owner);
    return;
  }
  SyncStore(&h->Waiting, s32(1));
  SyncMutexUnlock(h->Lock);
  SyncEventWait(h->Wanted, 0xFFFFFFFFu);
  SyncMutexLock(h->Lock);
  SyncStore(&h->Waiting, s32(0));
  GiveBackHeld(h);
  h->Held = sample;
  h->HeldFormatChanged = SyncLoad(&h->FormatChanged) != 0;
  SyncStore(&h->FormatChanged, s32(0));
  SyncMutexUnlock(h->Lock);
  SyncEventSet(h->Ready);
}

void HandoffEndOfStream(SampleHandoff* h) {
  SyncStore(&h->Ended, s32(1));
  SyncEventSet(h->Ready);
}

void HandoffFormatChange(SampleHandoff* h) {
  SyncMutexLock(h->Lock);
  SyncStore(&h->FormatChanged, s32(1));
  SyncMutexUnlock(h->Lock);
}

void HandoffClearFormatChange(SampleHandoff* h) {
  SyncMutexLock(h->Lock);
  SyncStore(&h->FormatChanged, s32(0));
  SyncMutexUnlock(h->Lock);
}

// Waits for the ready event in steps, polling the watch; false when it gave up.
static bool WaitReady(SampleHandoff* h, const HandoffWatch* watch) {
  const u32 step = watch && watch->StepMs ? watch->StepMs : 100;
  const u32 limit = watch ? watch->LimitMs : 0xFFFFFFFFu;
  for (u32 waited = 0;; waited += step) {
    if (SyncEventWait(h->Ready, step)) return true;
    if (watch && watch->Abandon && watch->Abandon(watch->Context)) return false;
    if (limit != 0xFFFFFFFFu && waited + step >= limit) return false;
  }
}

bool HandoffNext(SampleHandoff* h, const HandoffWatch* watch, HandoffSample* sample,
                 bool* formatChanged) {
  SyncMutexLock(h->Lock);
  GiveBackHeld(h);
  SyncMutexUnlock(h->Lock);
  if (!SyncLoad(&h->Ended)) {
    SyncEventSet(h->Wanted);
    // A stream that gave up answering ends here, and stays ended until it runs again.
    if (!WaitReady(h, watch)) SyncStore(&h->Ended, s32(1));
  }
  SyncMutexLock(h->Lock);
  *sample = h->Held;
  *formatChanged = h->Held.Owner && h->HeldFormatChanged;
  h->HeldFormatChanged = false;
  SyncMutexUnlock(h->Lock);
  return sample->Owner != nullptr;
}

void HandoffSetStopping(SampleHandoff* h, bool stopping) {
  SyncStore(&h->Stopping, s32(stopping ? 1 : 0));
  if (stopping) Handshake(h);
}

void HandoffReleaseAll(SampleHandoff* h) { Handshake(h); }

void HandoffRestart(SampleHandoff* h) {
  SyncStore(&h->Ended, s32(0));
  Drain(h->Ready);
  Drain(h->Wanted);
}
