/*
 * Ties a movie to the shared sound and I/O service threads and lends the I/O client's lock to its
 * reader. A thread is created on demand by the first link that finds none. The reader's hooks find
 * the lock through HookContext, which points into the Movie, so the record must not move
 * afterwards.
 */
#include "decoder/movie_links.h"

#include "decoder/playback.h"
#include "decoder/service.h"
#include "decoder/sync.h"

namespace {

ServiceClient* IoClientOf(ReaderBackEnd* r) { return static_cast<ServiceClient*>(r->HookContext); }

void HookLock(ReaderBackEnd* r) { ServiceClientLock(IoClientOf(r)); }
int HookTryLock(ReaderBackEnd* r) { return ServiceClientTryLock(IoClientOf(r)); }
void HookUnlock(ReaderBackEnd* r) { ServiceClientUnlock(IoClientOf(r)); }
void HookYield(ReaderBackEnd*) { SyncSleep(0); }

int Link(ServiceThread** thread, int rate, ServiceClient* client, ServicePriorityFunc priority,
         ServiceFunc service) {
  if (!*thread) *thread = ServiceCreate(rate);
  if (!*thread) return 0;
  return ServiceLinkClient(*thread, client, priority, service);
}

}  // namespace

int MovieLinkSoundClient(Movie* m) {
  return Link(&g_soundThread, kSoundServiceRate, &m->SoundClient, MovieSoundPriority, MovieSoundService);
}

int MovieLinkIoClient(Movie* m) {
  return Link(&g_ioThread, kIoServiceRate, &m->IoClient, MovieIoPriority, MovieIoService);
}

void MovieUnlinkClients(Movie* m) {
  // A client without a Mutex counts as not linked, so neither it nor its thread is passed on.
  ServiceClient* io = m->IoClient.Mutex ? &m->IoClient : nullptr;
  ServiceClient* sound = m->SoundClient.Mutex ? &m->SoundClient : nullptr;
  if (!io && !sound) return;
  int ended = ServiceRemoveClients(sound ? g_soundThread : nullptr, io ? g_ioThread : nullptr, io, sound, kServiceEndIdle);
  // Cleared so that the next link creates a new thread instead of using the ended one.
  if (ended & kServiceEndedIo) g_ioThread = nullptr;
  if (ended & kServiceEndedSound) g_soundThread = nullptr;
}

void MovieFillReaderHooks(Movie* m) {
  ReaderBackEnd* r = &m->Reader;
  r->HookContext = &m->IoClient;
  r->Lock = HookLock;
  r->TryLock = HookTryLock;
  r->Unlock = HookUnlock;
  r->Yield = HookYield;
}
