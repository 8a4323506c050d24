// Test-only sound back end that fills a SoundBackEnd record and records what the core hands it:
// every byte handed over, the size of each hand-over, pauses and switches.
#ifndef TESTS_SUPPORT_FAKE_SOUND_H
#define TESTS_SUPPORT_FAKE_SOUND_H

#include <atomic>
#include <vector>

#include "presentation/sound_backend.h"
#include "qor_types.h"

struct FakeSound {
  // Behaviour, set by the test.
  u32 ChunkDeviceBytes = 64;  // device bytes offered by each Lock
  s32 FreeChunks = -1;        // chunks the device still takes (-1: any number)
  bool FailSwitchOn = false;  // SetOnOff(1) leaves the output off
  bool StarveAtNextReady = false;

  // What happened (read after the threads that feed it have stopped).
  std::vector<u8> Played;       // every device byte handed over, in order
  std::vector<u32> HandOvers;   // device bytes of each Unlock
  std::vector<s32> Pauses;      // arguments of Pause
  std::vector<s32> Switches;    // arguments of SetOnOff
  u32 Opens = 0, Closes = 0;
  u32 OpenRate = 0, OpenBits = 0, OpenChannels = 0;
  std::atomic<bool> Paused{false};  // Pause comes from the playing thread without the sound lock
  std::vector<u8> LockArea;
};

// Fills the record (zeroing it first) as a back end's SoundTrackOpen does.
void FakeSoundAttach(SoundBackEnd* s, FakeSound* fake, u32 sampleRate, u32 bits, u32 channels);
FakeSound* FakeSoundOf(SoundBackEnd* s);

// A SoundOutEntry whose parameter is the FakeSound every track opened afterwards uses.
SoundTrackOpenFunc FakeSoundEntry(void* fake);

#endif
