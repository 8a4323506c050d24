// The contract between the decoder core and a sound output back end (waveOut or DirectSound):
// one SoundBackEnd record per played track, filled by the back end's SoundTrackOpen.
#ifndef PRESENTATION_SOUND_BACKEND_H
#define PRESENTATION_SOUND_BACKEND_H

#include "qor_types.h"

struct Movie;
struct SoundBackEnd;
struct AudioDecoder;

typedef s32 (*SoundOutReadyFunc)(SoundBackEnd* s);
typedef s32 (*SoundOutLockFunc)(SoundBackEnd* s, void** area, u32* bytes);
typedef s32 (*SoundOutUnlockFunc)(SoundBackEnd* s, u32 bytes);
typedef void (*SoundOutSetVolumeFunc)(SoundBackEnd* s, s32 volume);
typedef void (*SoundOutSetPanFunc)(SoundBackEnd* s, s32 pan);
typedef s32 (*SoundOutPauseFunc)(SoundBackEnd* s, s32 paused);
typedef s32 (*SoundOutSetOnOffFunc)(SoundBackEnd* s, s32 on);
typedef void (*SoundOutCloseFunc)(SoundBackEnd* s);
typedef void (*SoundOutSpeakerListFunc)(SoundBackEnd* s, void* speakers, u32 count);
typedef void (*SoundOutSpeakerLevelsFunc)(SoundBackEnd* s, void* speakers, void* levels, u32 count);

// Fills a record for one track and opens the device stream: 1 on success, 0 on failure.
typedef s32 (*SoundTrackOpenFunc)(SoundBackEnd* s, u32 sampleRate, u32 bits, u32 channels,
                                  u32 openFlags, Movie* movie);
// A back end's entry: returns its SoundTrackOpen, or null.
typedef SoundTrackOpenFunc (*SoundOutEntry)(void* parameter);

// The waveOut back end's private state (presentation/sound_waveout.cpp).
const u32 kWaveOutBufferCount = 16;
struct WaveOutState {
  u32 Volume;  // 0..0x7FFF
  u32 Pan;     // 0..0x10000
  u32 Playing;
  u32 Paused;
  s32 CurrentBuffer;  // chosen by Ready for the next lock, -1 none
  s32 LastBuffer;     // last handed over, -1 none
  u32 CollectedBytes;
  u32 StartThreshold;
  u32 TotalBytes;
  u32 BufferBytes;
  void* Device;    // the device stream, null when closed
  void** Headers;  // kWaveOutBufferCount device headers, inside Block
  void* Block;     // buffers, header pointers and headers in one allocation
};

// The DirectSound back end's private state (presentation/sound_dsound.cpp).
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

struct SoundBackEnd {
  // Operations, in slot order.
  SoundOutReadyFunc Ready;
  SoundOutLockFunc Lock;
  SoundOutUnlockFunc Unlock;
  SoundOutSetVolumeFunc SetVolume;
  SoundOutSetPanFunc SetPan;
  SoundOutPauseFunc Pause;
  SoundOutSetOnOffFunc SetOnOff;
  SoundOutCloseFunc Close;
  SoundOutSpeakerListFunc SpeakerList;
  SoundOutSpeakerLevelsFunc SpeakerLevels;

  // The core's fields; the back end leaves them alone.
  u32 RingSize;
  u8* RingStart;
  u8* RingEnd;
  u8* WritePos;
  u8* ReadPos;
  AudioDecoder* Decoder;
  u32 BufferedBytes;
  u32 DeviceIs8Bit;
  s32 TailFrame;
  u32 FillTarget;

  // Exchange fields.
  u32 ChunkBytes;
  u32 AlignMask;
  volatile u32 Starved;
  u32 NoServiceThread;
  u32 On;
  u32 LatencyMs;
  u32 ClockScale;
  u32 SampleRate;
  u32 Bits;
  u32 Channels;

  // The back end's private state.
  union {
    WaveOutState WaveOut;
    DSoundState DSound;
  } Private;
};

#endif
