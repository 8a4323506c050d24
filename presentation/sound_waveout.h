// The waveOut sound back end: each track plays through a ring of sixteen device buffers of a
// sixteenth of a second, written once half a second has been collected.
#ifndef PRESENTATION_SOUND_WAVEOUT_H
#define PRESENTATION_SOUND_WAVEOUT_H

#include "presentation/sound_backend.h"
#include "qor_types.h"

// The device calls the back end makes. The system's waveOut layer fills one
// (presentation/sound_waveout_win.cpp); tests hand in a fake device.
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

// The SoundOutEntry over the system's waveOut (Windows builds only); ignores its parameter.
SoundTrackOpenFunc WaveOutEntry(void* parameter);
// The same over any device; the device stays selected for the tracks opened afterwards.
SoundTrackOpenFunc WaveOutEntryWith(const WaveDeviceOps* device, void* parameter);

s32 WaveOutTrackOpen(SoundBackEnd* s, u32 sampleRate, u32 bits, u32 channels, u32 openFlags,
                     Movie* movie);
s32 WaveOutReady(SoundBackEnd* s);
s32 WaveOutLock(SoundBackEnd* s, void** area, u32* bytes);
s32 WaveOutUnlock(SoundBackEnd* s, u32 bytes);
void WaveOutSetVolume(SoundBackEnd* s, s32 volume);
void WaveOutSetPan(SoundBackEnd* s, s32 pan);
s32 WaveOutPause(SoundBackEnd* s, s32 paused);
s32 WaveOutSetOnOff(SoundBackEnd* s, s32 on);
void WaveOutClose(SoundBackEnd* s);

// Sizes, 0 when the rate is too low to fill a buffer. Bytes per second is
// (sampleRate x bits x channels) / 8.
u32 WaveOutBufferBytesFor(u32 sampleRate, u32 bits, u32 channels);     // 1/16 s, multiple of 32
u32 WaveOutStartThresholdFor(u32 sampleRate, u32 bits, u32 channels);  // 1/2 s, multiple of 32
// The sound's whole length for a movie of frameCount frames at rateNum/rateDen frames per
// second (one second when the rate is unknown).
u32 WaveOutTotalBytesFor(u32 bytesPerSecond, u32 frameCount, u32 rateNum, u32 rateDen);
// The device volume word (left in the low 16 bits, right in the high) for a volume of
// 0..0x7FFF and a pan of 0..0x10000.
u32 WaveOutVolumeWord(u32 volume, u32 pan);

#endif
