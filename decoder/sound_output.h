// The sound output contract of the playback core: the core opens one SoundBackEnd record per
// played track through the selected back end's SoundTrackOpen, and from then on hands decoded
// PCM to the device only through the record's operations. The back ends (presentation/) fill
// the record; the core defines it, so no part of the core depends on a back end.
#ifndef DECODER_SOUND_OUTPUT_H
#define DECODER_SOUND_OUTPUT_H

#include <stddef.h>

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

// A ClockScale (16.16) that leaves frame times as the file gives them.
const u32 kClockScaleUnity = 0x10000;

// Room for the larger back end's private state (DirectSound's: 45 words and 3 pointers), in
// whole pointers. Each back end checks that its state fits.
constexpr size_t kSoundPrivateBytes =
    (45 * sizeof(u32) + 3 * sizeof(void*) + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*);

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

  // The back end's private state; the core never reads it.
  alignas(void*) u8 Private[kSoundPrivateBytes];
};

// The process-wide sound output. SoundOutSelect chooses it: 1 when a SoundTrackOpen is set
// afterwards; a different entry is refused once a track has been opened.
int SoundOutSelect(SoundOutEntry entry, void* parameter);
// The selected back end's track open (null: play without sound); MovieOpen counts each track
// it opened through it, after which the selection is fixed.
SoundTrackOpenFunc SoundSelectedTrackOpen();
void SoundNoteTrackOpened();
// Forgets the selection and the count of opened tracks.
void SoundOutResetForTest();

#endif
