// The device calls of the DirectSound back end.
#ifndef PRESENTATION_SOUND_DSOUND_DEVICE_H
#define PRESENTATION_SOUND_DSOUND_DEVICE_H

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

#endif
