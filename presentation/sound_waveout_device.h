// The device calls of the waveOut back end. The system's waveOut layer fills one
// (presentation/sound_waveout_win.cpp); tests hand in a fake device.
#ifndef PRESENTATION_SOUND_WAVEOUT_DEVICE_H
#define PRESENTATION_SOUND_WAVEOUT_DEVICE_H

#include "qor_types.h"

struct WaveDeviceOps {
  u32 HeaderBytes;  // size of one device buffer header
  // Opens a PCM stream on the default device without a completion callback; 1 on success.
  s32 (*Open)(void** device, u32 sampleRate, u32 bits, u32 channels);
  void (*Close)(void* device);
  void (*Reset)(void* device);
  void (*Pause)(void* device);
  void (*Restart)(void* device);
  void (*SetVolume)(void* device, u32 leftLowRightHigh);
  // Zeroes a header and points it at its buffer.
  void (*InitHeader)(void* header, u8* data);
  void (*SetLength)(void* header, u32 bytes);
  s32 (*IsDone)(const void* header);
  void (*SetDone)(void* header, s32 done);
  void (*Prepare)(void* device, void* header);
  void (*Unprepare)(void* device, void* header);
  void (*Write)(void* device, void* header);
};

#endif
