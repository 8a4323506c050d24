// Service threads: pass order by priority with scripted clients, busy and abandoned client
// mutexes, and the lifecycle of shared threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "decoder/service.h"
#include "decoder/sync.h"

namespace {

// A scripted client: asks Priority until it has been served in the pass.
struct FakeClient {
  ServiceClient Client{};
  int Id = 0;
  u32 Priority = 1;
  u32 ServedPass = 0;
  std::vector<int>* Log = nullptr;
  std::atomic<int> Served{0};
};

u32 FakePriority(ServiceClient* c, u32 pass) {
  FakeClient* f = reinterpret_cast<FakeClient*>(c);
  return f->ServedPass == pass ? 0 : f->Priority;
}

void FakeService(ServiceClient* c, u32 pass) {
  FakeClient* f = reinterpret_cast<FakeClient*>(c);
  f->ServedPass = pass;
  if (f->Log) f->Log->push_back(f->Id);
  f->Served += 1;
}

// A thread record without a thread: passes are run by the test itself.
struct BareThread {
  ServiceThread T{};
  BareThread() {
    T.State = kServiceRunning;
    T.Started = 1;
    T.PassCount = 1;
    T.Mutex = SyncMutexCreate();
  }
  ~BareThread() {
    while (T.Clients) ServiceRemoveClients(nullptr, &T, T.Clients, nullptr, 0);
    SyncMutexClose(T.Mutex);
  }
  void Link(FakeClient& c) { ASSERT_EQ(1, ServiceLinkClient(&T, &c.Client, FakePriority, FakeService)); }
};

bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Holds a mutex on a thread of its own until released.
struct MutexHolder {
  std::atomic<bool> taken{false}, release{false};
  std::thread worker;
  explicit MutexHolder(void* mutex) {
    worker = std::thread([this, mutex] {
      SyncMutexLock(mutex);
      taken = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      SyncMutexUnlock(mutex);
    });
    while (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Release() {
    release = true;
    if (worker.joinable()) worker.join();
  }
  ~MutexHolder() { Release(); }
};

TEST(ServicePass, ServesByPriorityThenNewestOfEqualOnes) {
  std::vector<int> log;
  FakeClient a, b, c, idle;
  a.Id = 1, a.Priority = 5, a.Log = &log;
  b.Id = 2, b.Priority = 9, b.Log = &log;
  c.Id = 3, c.Priority = 5, c.Log = &log;
  idle.Id = 4, idle.Priority = 0, idle.Log = &log;
  BareThread t;
  // The list is newest first: idle, c, b, a. Of equal priorities the one asked later goes first.
  t.Link(a);
  t.Link(b);
  t.Link(c);
  t.Link(idle);
  EXPECT_EQ(4u, t.T.ClientCount);
  ServicePass(&t.T);
  EXPECT_EQ((std::vector<int>{2, 1, 3}), log);
  EXPECT_EQ(2u, t.T.PassCount);
  log.clear();
  ServicePass(&t.T);  // a new pass serves each again
  EXPECT_EQ((std::vector<int>{2, 1, 3}), log);
}

TEST(ServicePass, SkipsABusyClientAndServesItWhenFree) {
  std::vector<int> log;
  FakeClient a, b, c;
  a.Id = 1, a.Priority = 3, a.Log = &log;
  b.Id = 2, b.Priority = 9, b.Log = &log;
  c.Id = 3, c.Priority = 1, c.Log = &log;
  BareThread t;
  t.Link(a);
  t.Link(b);
  t.Link(c);
  MutexHolder hold(b.Client.Mutex);
  // B is freed only once the pass has served the others, however slowly this machine runs.
  std::thread releaser([&] {
    while (a.Served == 0 || c.Served == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    hold.release = true;
  });
  ServicePass(&t.T);
  releaser.join();
  hold.Release();
  EXPECT_EQ((std::vector<int>{1, 3, 2}), log);
}

TEST(ServicePass, AllBusyPassStopsWhenTheThreadIsTaken) {
  FakeClient a;
  BareThread t;
  t.Link(a);
  MutexHolder hold(a.Client.Mutex);
  std::atomic<bool> returned{false};
  std::thread pass([&] {
    SyncMutexLock(t.T.Mutex);
    ServicePass(&t.T);
    SyncMutexUnlock(t.T.Mutex);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(returned);  // still waiting for the busy client
  SyncStore(&t.T.State, u32(kServiceTaking));
  pass.join();
  EXPECT_EQ(0, a.Served.load());
  hold.Release();
  SyncStore(&t.T.State, u32(kServiceRunning));
}

std::atomic<u32> g_asked{0};
u32 CountingPriority(ServiceClient*, u32) {
  g_asked += 1;
  return 1;
}

// While every client with work is busy, a pass waits about a millisecond for one before it
// asks the priorities again, rather than spinning against the thread that holds the mutex: the
// busy client is asked at most a few times per millisecond it stays busy.
TEST(ServicePass, AllBusyPassWaitsBeforeAskingAgain) {
  FakeClient a;
  BareThread t;
  ASSERT_EQ(1, ServiceLinkClient(&t.T, &a.Client, CountingPriority, FakeService));
  MutexHolder hold(a.Client.Mutex);
  g_asked = 0;
  const auto start = std::chrono::steady_clock::now();
  std::thread pass([&] {
    SyncMutexLock(t.T.Mutex);
    ServicePass(&t.T);  // returns once the client was served, as the thread stops it below
    SyncMutexUnlock(t.T.Mutex);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const u32 asked = g_asked.load();
  const double busyMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  SyncStore(&t.T.State, u32(kServiceTaking));
  hold.Release();
  pass.join();
  SyncStore(&t.T.State, u32(kServiceRunning));
  EXPECT_GE(asked, 1u);
  EXPECT_LE(double(asked), 2.0 * busyMs + 20.0) << "asked " << asked << " times in " << busyMs << " ms";
}

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define UNDER_THREAD_SANITIZER 1
#endif
#endif
#if !defined(__SANITIZE_THREAD__) && !defined(UNDER_THREAD_SANITIZER)
// The thread sanitizer has no model of a mutex whose owner ended; the Windows and the native
// forms both hand it to the next waiter.
TEST(ServicePass, ServesAndReleasesAClientWhoseOwnerEndedHoldingIt) {
  FakeClient a;
  BareThread t;
  t.Link(a);
  std::thread([&] { SyncMutexLock(a.Client.Mutex); }).join();
  ServicePass(&t.T);
  EXPECT_EQ(1, a.Served.load());
  int freeElsewhere = 0;
  std::thread([&] {
    freeElsewhere = SyncMutexTryLock(a.Client.Mutex);
    if (freeElsewhere) SyncMutexUnlock(a.Client.Mutex);
  }).join();
  EXPECT_EQ(1, freeElsewhere);
}
#endif

TEST(ServiceClient, LocksWithoutAMutexAreNoOps) {
  ServiceClient c{};
  EXPECT_EQ(1, ServiceClientTryLock(&c));
  ServiceClientLock(&c);
  ServiceClientUnlock(&c);
  EXPECT_EQ(1, ServiceClientTryLock(nullptr));
  ServiceClientLock(nullptr);
}

// ---- Threads ----

TEST(ServiceThreads, TwoMoviesShareAThreadThatEndsWithTheLast) {
  ServiceThread* sound = ServiceCreate(-100);
  ASSERT_NE(nullptr, sound);
  EXPECT_EQ(10u, sound->PeriodMs);
  FakeClient first, second;
  ASSERT_EQ(1, ServiceLinkClient(sound, &first.Client, FakePriority, FakeService));
  ASSERT_EQ(1, ServiceLinkClient(sound, &second.Client, FakePriority, FakeService));
  EXPECT_EQ(2u, sound->ClientCount);
  ASSERT_TRUE(WaitFor([&] { return first.Served >= 2 && second.Served >= 2; }));

  EXPECT_EQ(0, ServiceRemoveClients(sound, nullptr, nullptr, &first.Client, kServiceEndIdle));
  EXPECT_EQ(nullptr, first.Client.Mutex);
  EXPECT_EQ(1u, sound->ClientCount);
  int before = second.Served;
  ASSERT_TRUE(WaitFor([&] { return second.Served >= before + 2; }));
  int firstServed = first.Served;

  EXPECT_EQ(kServiceEndedSound,
            ServiceRemoveClients(sound, nullptr, nullptr, &second.Client, kServiceEndIdle));
  EXPECT_EQ(firstServed, first.Served.load());
}

TEST(ServiceThreads, RemovingOneMoviesClientsFromBothThreads) {
  ServiceThread* io = ServiceCreate(100);
  ServiceThread* sound = ServiceCreate(-100);
  ASSERT_TRUE(io && sound);
  FakeClient ioClient, soundClient, otherSound;
  ServiceLinkClient(io, &ioClient.Client, FakePriority, FakeService);
  ServiceLinkClient(sound, &soundClient.Client, FakePriority, FakeService);
  ServiceLinkClient(sound, &otherSound.Client, FakePriority, FakeService);
  ASSERT_TRUE(WaitFor([&] { return ioClient.Served > 0 && soundClient.Served > 0; }));
  // The I/O thread loses its only client and ends; the sound thread keeps serving the other.
  EXPECT_EQ(kServiceEndedIo,
            ServiceRemoveClients(sound, io, &ioClient.Client, &soundClient.Client, kServiceEndIdle));
  int before = otherSound.Served;
  ASSERT_TRUE(WaitFor([&] { return otherSound.Served > before; }));
  EXPECT_EQ(kServiceEndedSound,
            ServiceRemoveClients(sound, nullptr, nullptr, &otherSound.Client, kServiceEndIdle));

  io = ServiceCreate(100);
  sound = ServiceCreate(-100);
  ServiceLinkClient(io, &ioClient.Client, FakePriority, FakeService);
  ServiceLinkClient(sound, &soundClient.Client, FakePriority, FakeService);
  EXPECT_EQ(kServiceEndedIo | kServiceEndedSound,
            ServiceRemoveClients(sound, io, &ioClient.Client, &soundClient.Client, kServiceEndIdle));
}

TEST(ServiceThreads, WithoutTheEndFlagAnEmptyThreadStays) {
  ServiceThread* t = ServiceCreate(100);
  ASSERT_NE(nullptr, t);
  FakeClient c;
  ServiceLinkClient(t, &c.Client, FakePriority, FakeService);
  EXPECT_EQ(0, ServiceRemoveClients(nullptr, t, &c.Client, nullptr, 0));
  EXPECT_EQ(0u, t->ClientCount);
  ServiceLinkClient(t, &c.Client, FakePriority, FakeService);
  ASSERT_TRUE(WaitFor([&] { return c.Served > 0; }));
  ServiceRemoveClients(nullptr, t, &c.Client, nullptr, 0);
  ServiceDestroy(t);
}

TEST(ServiceThreads, ADestroyedNeverStartedThreadEnds) {
  ServiceThread* t = ServiceCreate(5);
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(200u, t->PeriodMs);
  EXPECT_EQ(u32(kServiceCreated), t->State);
  ServiceDestroy(t);
}

}  // namespace
