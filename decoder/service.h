// Service threads: background threads that serve every open movie's clients in priority order.
#ifndef DECODER_SERVICE_H
#define DECODER_SERVICE_H

#include "qor_types.h"

struct ServiceClient;

// Priority of a client for a pass (0: nothing to do); the service itself.
typedef u32 (*ServicePriorityFunc)(ServiceClient* client, u32 pass);
typedef void (*ServiceFunc)(ServiceClient* client, u32 pass);

// Embedded in a Movie (IoClient and SoundClient); handles are pointer-sized.
struct ServiceClient {
  ServiceClient* Next;
  void* Mutex;  // created when linked, closed when removed
  ServiceClient* PriorityNext;
  u32 Priority;
  ServicePriorityFunc PriorityFunc;
  ServiceFunc Service;
  // The pass in which the client's service made no progress; its priority function answers 0
  // for the rest of that pass instead of being served again and again.
  u32 IdlePass;
};

enum ServiceState {
  kServiceCreated = 0,
  kServiceRunning = 1,
  kServiceHeld = 2,
  kServiceExit = 3,
  kServiceTaking = 4,
};

struct ServiceThread {
  volatile u32 State;
  u32 PeriodMs;
  void* WakeEvent;
  void* Thread;
  u32 ThreadId;
  void* Mutex;
  ServiceClient* Clients;
  u32 PassCount;
  u32 ClientCount;
  u32 Started;  // the thread has been resumed once
};

// rate: passes per second; negative: below-normal priority.
ServiceThread* ServiceCreate(int rate);
// Links a client at the head of the thread's list (creating its mutex) and starts a thread
// that was just created. 0 when the client's mutex cannot be made.
int ServiceLinkClient(ServiceThread* thread, ServiceClient* client, ServicePriorityFunc priority,
                      ServiceFunc service);
// Unlinks the clients (either may be null or not linked); with flags bit 0 ends a thread left
// without clients. Returns 0, or 1 / 2 / 3 when the I/O / sound / both threads were ended; the
// caller clears the matching process-wide pointers.
int ServiceRemoveClients(ServiceThread* sound, ServiceThread* io, ServiceClient* ioClient,
                         ServiceClient* soundClient, u32 flags);
const u32 kServiceEndIdle = 1;
const int kServiceEndedIo = 1;
const int kServiceEndedSound = 2;

// A client without a mutex (not linked: preloaded movie, no threads) locks as a no-op.
int ServiceClientTryLock(ServiceClient* client);
void ServiceClientLock(ServiceClient* client);
void ServiceClientUnlock(ServiceClient* client);

// Stops and frees a thread whatever its clients (null is ignored).
void ServiceDestroy(ServiceThread* thread);
// One service pass, as the thread runs it with its Mutex held; State must be running.
void ServicePass(ServiceThread* thread);

// The process-wide threads (null when there is none).
extern ServiceThread* g_ioThread;
extern ServiceThread* g_soundThread;

const int kIoServiceRate = 5;
const int kSoundServiceRate = -13;

#endif
