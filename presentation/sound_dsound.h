// The DirectSound back end: each track streams through a looping 600 ms secondary buffer that
// the decoder core fills chunk by chunk, the device position found by polling its cursors.
#ifndef PRESENTATION_SOUND_DSOUND_H
#define PRESENTATION_SOUND_DSOUND_H

#include "presentation/sound_backend.h"
#include "presentation/sound_dsound_device.h"
#include "qor_types.h"

// The SoundOutEntry over a device (the system's: presentation/sound_dsound_win.h). The
// parameter is a caller's DirectSound object, or null to create one (and release it after the
// last track).
SoundTrackOpenFunc DSoundEntryWith(const DSoundDeviceOps* device, void* parameter);

// The back end's state in each track's record.
const u32 kDSoundMaxSpeakers = 8;
struct DSoundState {
  void* SoundBuffer;
  u32 BufferBytes;  // 600 ms, a multiple of 1024
  u32 ChunkSize;    // 50 ms, a multiple of 256
  u32 Frequency, BufferBits, BufferChannels;
  u32 Volume;  // 0..0x7FFF
  u32 Pan;     // 0..0x10000
  u32 Playing;
  u32 Stopped;
  u32 PutOffset;
  u32 LockBytes;
  u32 PrefillBytes;
  u32 LastWriteCursor, LastPlayCursor;
  u32 StarveLimit;
  u32 LastPollTime;
  u32 StallMs;
  void* LockPart1;
  void* LockPart2;
  u32 LockLength1, LockLength2;
  u32 SpeakerCount, LevelCount;
  u32 Speakers[kDSoundMaxSpeakers];
  u32 LevelSpeakers[kDSoundMaxSpeakers];
  s32 Levels[kDSoundMaxSpeakers];  // hundredths of a decibel
};
inline DSoundState& DSoundStateOf(SoundBackEnd* s) { return SoundPrivateState<DSoundState>(s); }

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
