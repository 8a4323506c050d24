// The service threads: each wakes every PeriodMs and, with its Mutex held, serves the clients
// whose mutex it can take at once, highest priority first, until no client has work left.
// The playing thread takes the same client mutexes around decoding, so a movie is never served
// and decoded at once; it holds a thread (State 2 via 4) while it changes the client list.
#include "decoder/service.h"

#include <string.h>

#include "decoder/allocator.h"
#include "decoder/sync.h"

ServiceThread* g_ioThread = nullptr;
ServiceThread* g_soundThread = nullptr;

namespace {

const u32 kStackBytes = 32768;
const u32 kMaxTriedTogether = 16;
// When every client with work is busy the pass waits this long for one before asking again,
// rather than spinning at full speed against the playing thread.
const u32 kBusyWaitMs = 1;

u32 StateOf(ServiceThread* t) { return SyncLoad(&t->State); }
void SetState(ServiceThread* t, u32 s) { SyncStore(&t->State, s); }

void Start(ServiceThread* t) {
  if (t->Started) return;
  t->Started = 1;
  SyncThreadResume(t->Thread);
}

// The clients with work, highest priority first; a client goes before equal ones already
// placed. Null when there is none or when the thread was asked to stop.
ServiceClient* SortByPriority(ServiceThread* t, u32 pass) {
  ServiceClient* sorted = nullptr;
  for (ServiceClient* c = SyncLoad(&t->Clients); c; c = c->Next) {
    c->Priority = c->PriorityFunc ? c->PriorityFunc(c, pass) : 0;
    if (StateOf(t) != kServiceRunning) return nullptr;
    if (c->Priority == 0 || !c->Mutex) continue;
    ServiceClient** at = &sorted;
    while (*at && (*at)->Priority > c->Priority) at = &(*at)->PriorityNext;
    c->PriorityNext = *at;
    *at = c;
  }
  return sorted;
}

void ThreadMain(void* argument) {
  ServiceThread* t = static_cast<ServiceThread*>(argument);
  for (;;) {
    if (SyncEventWait(t->WakeEvent, t->PeriodMs)) break;
    SyncMutexLock(t->Mutex);
    if (StateOf(t) == kServiceRunning && SyncLoad(&t->Clients)) ServicePass(t);
    u32 state = StateOf(t);
    SyncMutexUnlock(t->Mutex);
    if (state == kServiceExit) break;
  }
}

// State 4 makes a running pass stop at its next check; then the caller owns the Mutex.
void Hold(ServiceThread* a, ServiceThread* b) {
  if (a) SetState(a, kServiceTaking);
  if (b) SetState(b, kServiceTaking);
  if (a) SyncMutexLock(a->Mutex);
  if (b) SyncMutexLock(b->Mutex);
  if (a) SetState(a, kServiceHeld);
  if (b) SetState(b, kServiceHeld);
}

// Undoes Hold.
void Resume(ServiceThread* t) {
  SetState(t, kServiceRunning);
  SyncMutexUnlock(t->Mutex);
  Start(t);
}

// For a held thread: set its event and let it run to its end.
void SignalStop(ServiceThread* t) {
  SyncEventSet(t->WakeEvent);
  SetState(t, kServiceExit);
  SyncThreadRaise(t->Thread);
  SyncMutexUnlock(t->Mutex);
  Start(t);
}

void WaitAndFree(ServiceThread* t) {
  SyncThreadJoin(t->Thread);
  SyncMutexClose(t->Mutex);
  SyncEventClose(t->WakeEvent);
  MemFree(t);
  SyncTimerPeriodEnd();
}

ServiceClient** FindLink(ServiceThread* t, ServiceClient* c) {
  for (ServiceClient** at = &t->Clients; *at; at = &(*at)->Next)
    if (*at == c) return at;
  return nullptr;
}

// Called with the thread held: the pass reads the list only under its Mutex.
void Unlink(ServiceThread* t, ServiceClient** at) {
  ServiceClient* c = *at;
  if (at == &t->Clients)
    SyncStore(&t->Clients, c->Next);
  else
    *at = c->Next;
  c->Next = nullptr;
  t->ClientCount -= 1;
}

}  // namespace

ServiceThread* ServiceCreate(int rate) {
  if (rate == 0) return nullptr;
  ServiceThread* t = static_cast<ServiceThread*>(MemAlloc(sizeof(ServiceThread)));
  if (!t) return nullptr;
  memset(t, 0, sizeof(*t));
  t->State = kServiceCreated;
  t->PassCount = 1;
  t->PeriodMs = 1000u / u32(rate < 0 ? -rate : rate);
  if (t->PeriodMs == 0) t->PeriodMs = 1;  // more than 1000 passes a second would spin
  t->Mutex = SyncMutexCreate();
  t->WakeEvent = SyncEventCreate();
  if (t->Mutex && t->WakeEvent)
    t->Thread = SyncThreadCreate(ThreadMain, t, kStackBytes, rate < 0, &t->ThreadId);
  if (!t->Thread) {
    SyncMutexClose(t->Mutex);
    SyncEventClose(t->WakeEvent);
    MemFree(t);
    return nullptr;
  }
  SyncTimerPeriodBegin();
  return t;
}

int ServiceLinkClient(ServiceThread* thread, ServiceClient* client, ServicePriorityFunc priority,
                      ServiceFunc service) {
  if (!thread || !client) return 0;
  void* mutex = SyncMutexCreate();
  if (!mutex) return 0;
  client->PriorityFunc = priority;
  client->Service = service;
  client->Mutex = mutex;
  client->PriorityNext = nullptr;
  client->Priority = 0;
  client->IdlePass = 0;
  // The client is complete before this one store makes it visible to a running pass.
  client->Next = thread->Clients;
  SyncStore(&thread->Clients, client);
  thread->ClientCount += 1;
  if (StateOf(thread) == kServiceCreated) {
    SetState(thread, kServiceRunning);
    Start(thread);
  }
  return 1;
}

int ServiceRemoveClients(ServiceThread* sound, ServiceThread* io, ServiceClient* ioClient,
                         ServiceClient* soundClient, u32 flags) {
  ServiceThread* owners[2] = {io, sound};
  ServiceClient* clients[2] = {ioClient, soundClient};
  const int ended[2] = {kServiceEndedIo, kServiceEndedSound};

  // Only the playing thread changes the lists, so finding the links needs no lock; the
  // unlinking itself waits until no pass is reading the list.
  ServiceThread* lost[2] = {nullptr, nullptr};
  for (int k = 0; k < 2; ++k)
    if (owners[k] && clients[k] && FindLink(owners[k], clients[k])) lost[k] = owners[k];
  ServiceThread* held[2] = {lost[0], lost[1] != lost[0] ? lost[1] : nullptr};
  Hold(held[0], held[1]);
  for (int k = 0; k < 2; ++k) {
    if (!lost[k]) continue;
    ServiceClient** at = FindLink(lost[k], clients[k]);
    if (at) Unlink(lost[k], at);
  }

  int result = 0;
  bool stopping[2] = {false, false};
  for (int k = 0; k < 2; ++k) {
    ServiceThread* t = held[k];
    if (!t) continue;
    if ((flags & kServiceEndIdle) && t->ClientCount == 0 && !t->Clients) {
      stopping[k] = true;
      if (t == io) result |= ended[0];
      if (t == sound) result |= ended[1];
      SignalStop(t);
    } else {
      Resume(t);
    }
  }
  for (int k = 0; k < 2; ++k)
    if (stopping[k]) WaitAndFree(held[k]);

  for (int k = 0; k < 2; ++k) {
    if (!clients[k] || !clients[k]->Mutex) continue;
    SyncMutexClose(clients[k]->Mutex);
    clients[k]->Mutex = nullptr;
  }
  return result;
}

void ServiceDestroy(ServiceThread* thread) {
  if (!thread) return;
  Hold(thread, nullptr);
  SignalStop(thread);
  WaitAndFree(thread);
}

void ServicePass(ServiceThread* t) {
  t->PassCount += 1;
  const u32 pass = t->PassCount;
  for (;;) {
    ServiceClient* sorted = SortByPriority(t, pass);
    if (!sorted) return;
    ServiceClient* tried[kMaxTriedTogether];
    void* mutexes[kMaxTriedTogether];
    u32 n = 0;
    for (ServiceClient* c = sorted; c && n < kMaxTriedTogether; c = c->PriorityNext) {
      tried[n] = c;
      mutexes[n] = c->Mutex;
      ++n;
    }
    // A mutex abandoned by a thread that ended holding it comes back owned: serve it too.
    int i = SyncMutexTakeFirst(mutexes, n, kBusyWaitMs);
    if (i < 0) continue;
    tried[i]->Service(tried[i], pass);
    SyncMutexUnlock(mutexes[i]);
  }
}

int ServiceClientTryLock(ServiceClient* client) {
  if (!client || !client->Mutex) return 1;
  return SyncMutexTryLock(client->Mutex);
}

void ServiceClientLock(ServiceClient* client) {
  if (client && client->Mutex) SyncMutexLock(client->Mutex);
}

void ServiceClientUnlock(ServiceClient* client) {
  if (client && client->Mutex) SyncMutexUnlock(client->Mutex);
}
