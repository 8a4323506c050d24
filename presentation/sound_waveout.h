// The waveOut sound back end: each track plays through a ring of sixteen device buffers of a
// sixteenth of a second, written once half a second has been collected.
#ifndef PRESENTATION_SOUND_WAVEOUT_H
#define PRESENTATION_SOUND_WAVEOUT_H

#include "presentation/sound_backend.h"
#include "presentation/sound_waveout_device.h"
#include "qor_types.h"

// The SoundOutEntry over a device (the system's: presentation/sound_waveout_win.h); the device
// stays selected for the tracks opened afterwards. Ignores its parameter.
SoundTrackOpenFunc WaveOutEntryWith(const WaveDeviceOps* device, void* parameter);

// The back end's state in each track's record.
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
inline WaveOutState& WaveOutStateOf(SoundBackEnd* s) { return SoundPrivateState<WaveOutState>(s); }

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
