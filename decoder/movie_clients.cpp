/*
 * Ranks and carries out a movie's turns at read-ahead and sound work. A priority function returns
 * 0 to decline a turn in this pass, and the service function stores the pass number that later
 * priority calls compare. The playing thread can also fill the ring itself, but only when the I/O
 * client's lock is free.
 */
#include "decoder/movie_clients.h"

#include <stddef.h>

#include "decoder/sound_feed.h"
#include "decoder/sync.h"

namespace {

Movie* MovieOfIoClient(ServiceClient* c) {
  return reinterpret_cast<Movie*>(reinterpret_cast<u8*>(c) - offsetof(Movie, IoClient));
}
Movie* MovieOfSoundClient(ServiceClient* c) {
  return reinterpret_cast<Movie*>(reinterpret_cast<u8*>(c) - offsetof(Movie, SoundClient));
}

}  // namespace

u32 MovieIoPriority(ServiceClient* client, u32 pass) {
  Movie* m = MovieOfIoClient(client);
  ReaderBackEnd* r = &m->Reader;
  // A reader that failed, or whose fill made no progress in this pass, has nothing to do: it
  // would otherwise be served again and again at full speed.
  if (SyncLoad(&r->ReadError) || client->IdlePass == pass) return 0;
  s32 filled = SyncLoad(&r->Filled);
  // Fill level in percent. The added ones prevent a division by zero: 0 bytes of a 0 target gives
  // 100, which is not urgent.
  u64 p = (u64(filled > 0 ? u32(filled) : 0) + 1) * 100 / (u64(SyncLoad(&r->RingTarget)) + 1);
  if (p < 50) return 0xFFFFFFFFu - u32(p);  // emptier rings first, above everything else
  if (m->LastIoPass == pass) return 0;
  return 0x80000000u - m->LastIoPass;  // served longest ago first
}

void MovieIoService(ServiceClient* client, u32 pass) {
  Movie* m = MovieOfIoClient(client);
  ReaderBackEnd* r = &m->Reader;
  int got = r->BackgroundFill ? r->BackgroundFill(r) : 0;
  if (got <= 0) client->IdlePass = pass;
  m->LastIoPass = pass;
}

u32 MovieSoundPriority(ServiceClient* client, u32 pass) {
  Movie* m = MovieOfSoundClient(client);
  if (m->LastSoundPass == pass) return 0;
  return 0xFFFFFFFFu - m->LastSoundPass;
}

void MovieSoundService(ServiceClient* client, u32 pass) {
  Movie* m = MovieOfSoundClient(client);
  if (m->PlayingTrackCount > 0) MovieFeedSound(m);
  // Stored even when no track plays, or the client would keep asking for a turn in this pass.
  m->LastSoundPass = pass;
}

void MovieSpareReadTurn(Movie* m, int checkFill) {
  if (m->PreloadImage) return;
  ReaderBackEnd* r = &m->Reader;
  if (!r->BackgroundFill) return;
  if (checkFill) {
    if (SyncLoad(&r->BackgroundReading)) return;
    u64 target = SyncLoad(&r->RingTarget);
    u64 need = m->PeakSecondBytes < target ? m->PeakSecondBytes : target;
    s32 filled = SyncLoad(&r->Filled);
    // With a need of 400000 bytes, 300000 buffered bytes are enough to skip the turn.
    if (u64(filled > 0 ? filled : 0) * 4 >= need * 3) return;
  }
  if (ServiceClientTryLock(&m->IoClient)) {
    r->BackgroundFill(r);
    ServiceClientUnlock(&m->IoClient);
  } else if (checkFill && !(m->OpenFlags & kOpenNoIoThread)) {
    SyncSleep(0);
  }
}
