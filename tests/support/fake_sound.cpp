/*
 * A sound back end that records what it is given instead of playing it. FakeSoundAttach fills the
 * record with the functions here and keeps a pointer to the FakeSound in Private, where each call
 * finds it again. The FakeSound must outlive the track.
 */
#include "tests/support/fake_sound.h"

#include <string.h>

#include "decoder/sync.h"

namespace {

FakeSound* g_entryFake = nullptr;

s32 FakeReady(SoundBackEnd* s) {
  FakeSound* f = FakeSoundOf(s);
  // The starvation request works once and is raised even when this call then returns 0.
  if (f->StarveAtNextReady) {
    f->StarveAtNextReady = false;
    SyncStore(&s->Starved, 1u);
  }
  if (f->Paused || !s->On || f->FreeChunks == 0) return 0;
  return 1;
}

s32 FakeLock(SoundBackEnd* s, void** area, u32* bytes) {
  FakeSound* f = FakeSoundOf(s);
  f->LockArea.assign(f->ChunkDeviceBytes, 0xEE);
  *area = f->LockArea.data();
  *bytes = f->ChunkDeviceBytes;
  return 1;
}

s32 FakeUnlock(SoundBackEnd* s, u32 bytes) {
  FakeSound* f = FakeSoundOf(s);
  // A count beyond the locked area is cut to it, and HandOvers records the cut value.
  if (bytes > f->LockArea.size()) bytes = u32(f->LockArea.size());
  f->Played.insert(f->Played.end(), f->LockArea.begin(), f->LockArea.begin() + bytes);
  f->HandOvers.push_back(bytes);
  if (f->FreeChunks > 0) f->FreeChunks -= 1;
  return 1;
}

s32 FakePause(SoundBackEnd* s, s32 paused) {
  FakeSound* f = FakeSoundOf(s);
  f->Pauses.push_back(paused);
  f->Paused = paused != 0;
  return paused;
}

s32 FakeSetOnOff(SoundBackEnd* s, s32 on) {
  FakeSound* f = FakeSoundOf(s);
  f->Switches.push_back(on);
  s->On = on && !f->FailSwitchOn ? 1 : 0;
  return s32(s->On);
}

void FakeClose(SoundBackEnd* s) { FakeSoundOf(s)->Closes += 1; }

s32 FakeTrackOpen(SoundBackEnd* s, u32 sampleRate, u32 bits, u32 channels, u32, Movie*) {
  if (!g_entryFake) return 0;
  FakeSoundAttach(s, g_entryFake, sampleRate, bits, channels);
  return 1;
}

}  // namespace

void FakeSoundAttach(SoundBackEnd* s, FakeSound* fake, u32 sampleRate, u32 bits, u32 channels) {
  memset(s, 0, sizeof(*s));
  s->Ready = FakeReady;
  s->Lock = FakeLock;
  s->Unlock = FakeUnlock;
  s->Pause = FakePause;
  s->SetOnOff = FakeSetOnOff;
  s->Close = FakeClose;
  s->SampleRate = sampleRate;
  s->Bits = bits;
  s->Channels = channels;
  // Chunks are counted in 16-bit samples, so an 8-bit device chunk needs twice its bytes.
  s->ChunkBytes = bits == 8 ? fake->ChunkDeviceBytes * 2 : fake->ChunkDeviceBytes;
  s->On = 1;
  memcpy(&s->Private, &fake, sizeof(fake));  // the back end's private part holds the recorder
  fake->Opens += 1;
  fake->OpenRate = sampleRate;
  fake->OpenBits = bits;
  fake->OpenChannels = channels;
}

FakeSound* FakeSoundOf(SoundBackEnd* s) {
  FakeSound* fake = nullptr;
  memcpy(&fake, &s->Private, sizeof(fake));
  return fake;
}

// The open function has no parameter for the recorder, so it is kept in g_entryFake; after a null,
// opens return 0.
SoundTrackOpenFunc FakeSoundEntry(void* fake) {
  g_entryFake = static_cast<FakeSound*>(fake);
  return FakeTrackOpen;
}
