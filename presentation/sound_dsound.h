// The DirectSound back end: each track streams through a looping 600 ms secondary buffer that
// the decoder core fills chunk by chunk, the device position found by polling its cursors.
#ifndef PRESENTATION_SOUND_DSOUND_H
#define PRESENTATION_SOUND_DSOUND_H

#include "presentation/sound_backend.h"
#include "qor_types.h"

// Result codes of the buffer calls: 0 success, kDSoundLost for a buffer whose memory was taken
// away (to be restored), anything else negative a failure.
const s32 kDSoundOk = 0;
const s32 kDSoundLost = s32(0x88780096u);

// The DirectSound calls the back end makes. The system's layer fills one
// (presentation/sound_dsound_win.cpp); tests hand in a fake device. "object" is the
// IDirectSound, "buffer" an IDirectSoundBuffer.
struct DSoundDeviceOps {
  s32 (*Load)();                     // the library and its create function, once; 1 when there
  s32 (*Create)(void** object);      // 1 on success
  s32 (*SetPriorityLevel)(void* object);  // for the program's window; 1 when granted
  void (*GetCaps)(void* object);
  void (*ReleaseObject)(void* object);
  void* (*CreatePrimary)(void* object);  // null on failure
  s32 (*SetFormat)(void* buffer, u32 sampleRate, u32 bits, u32 channels);
  // A looping secondary buffer with position, volume, pan and frequency controls; null on failure.
  void* (*CreateSecondary)(void* object, u32 bytes, u32 sampleRate, u32 bits, u32 channels);
  void (*ReleaseBuffer)(void* buffer);
  s32 (*Lock)(void* buffer, u32 offset, u32 bytes, void** part1, u32* length1, void** part2,
              u32* length2);
  void (*Unlock)(void* buffer, void* part1, u32 length1, void* part2, u32 length2);
  s32 (*Play)(void* buffer);  // looping
  s32 (*Stop)(void* buffer);  // 1 on success
  s32 (*IsPlaying)(void* buffer);
  s32 (*GetPosition)(void* buffer, u32* play, u32* write);  // 1 on success
  void (*SetPosition)(void* buffer, u32 offset);
  void (*SetFrequency)(void* buffer, u32 sampleRate);
  void (*SetPan)(void* buffer, s32 hundredthsDb);
  void (*SetVolume)(void* buffer, s32 hundredthsDb);
  void (*Restore)(void* buffer);
  void (*Sleep)(u32 ms);
};

// The SoundOutEntry over the system's DirectSound (Windows builds only). The parameter is a
// caller's IDirectSound, or null to create one (and release it after the last track).
SoundTrackOpenFunc DSoundEntry(void* parameter);
// The same over any device.
SoundTrackOpenFunc DSoundEntryWith(const DSoundDeviceOps* device, void* parameter);

s32 DSoundTrackOpen(SoundBackEnd* s, u32 sampleRate, u32 bits, u32 channels, u32 openFlags,
                    Movie* movie);
s32 DSoundReady(SoundBackEnd* s);
s32 DSoundLock(SoundBackEnd* s, void** area, u32* bytes);
s32 DSoundUnlock(SoundBackEnd* s, u32 bytes);
void DSoundSetVolume(SoundBackEnd* s, s32 volume);
void DSoundSetPan(SoundBackEnd* s, s32 pan);
s32 DSoundPause(SoundBackEnd* s, s32 paused);
s32 DSoundSetOnOff(SoundBackEnd* s, s32 on);
void DSoundClose(SoundBackEnd* s);
// speakers: u32 entries; levels: u32 linear levels 0..0x7FFF.
void DSoundSpeakerList(SoundBackEnd* s, void* speakers, u32 count);
void DSoundSpeakerLevels(SoundBackEnd* s, void* speakers, void* levels, u32 count);

// Sizes for a byte rate: the 600 ms buffer, the 50 ms chunk and the 90 % starvation mark.
u32 DSoundBufferBytesFor(u32 bytesPerSecond);
u32 DSoundChunkSizeFor(u32 bytesPerSecond);
u32 DSoundStarveLimitFor(u32 bufferBytes);
// Linear volume 0..0x7FFF (larger counts as full) and pan 0..0x10000 in hundredths of a dB.
s32 DSoundVolumeToDb(u32 volume);
s32 DSoundPanToDb(u32 pan);

// Lowest sample rate a track may have.
const u32 kDSoundMinRate = 100;
// How long the back end waits, with the movie's sound mutex held, for the device to start or stop.
const u32 kDSoundWaitLimitMs = 500;

// Forgets the process-wide state (tests only; no track may be open).
void DSoundResetForTest();

#endif
