// The waveOut back end's logic. The device itself is reached only through WaveDeviceOps, so the
// buffer ring, the collecting and the starvation decisions run the same against a fake device.
#include "presentation/sound_waveout.h"

#include <string.h>

#include "decoder/allocator.h"
#include "decoder/movie.h"

namespace {

// Plays a track by passing sixteen buffers round a device. WaveOutReady picks a finished buffer,
// WaveOutLock gives its address and WaveOutUnlock hands it over filled. Handed-over buffers are
// held back until the start threshold is reached, then written together; from there each goes out
// as it is unlocked. When all sixteen have finished, the track is marked starved and collecting
// begins again. The device table is shared by the tracks and must be selected through
// WaveOutEntryWith before one is opened.
const WaveDeviceOps* g_device = nullptr;

const u32 kBuffers = kWaveOutBufferCount;

// 8-bit PCM is unsigned with its middle at 0x80, while 16-bit samples are signed and rest at 0.
u8 SilenceByte(const SoundBackEnd* s) { return s->Bits == 16 ? 0 : 0x80; }

u64 BytesPerSecond64(u32 sampleRate, u32 bits, u32 channels) {
  return (u64(sampleRate) * bits * channels) >> 3;
}

// Saturates at 0xFFFFFFE0, the largest multiple of 32 that fits 32 bits, instead of wrapping to a
// small size.
u32 RoundUpTo32(u64 value) {
  u64 rounded = (value + 31) & ~u64(31);
  return rounded > 0xFFFFFFE0u ? 0xFFFFFFE0u : u32(rounded);
}

u8* BufferData(SoundBackEnd* s, u32 index) {
  WaveOutState& w = WaveOutStateOf(s);
  return static_cast<u8*>(w.Block) + size_t(index) * w.BufferBytes;
}

void WriteBuffer(SoundBackEnd* s, u32 index, u32 length) {
  WaveOutState& w = WaveOutStateOf(s);
  if (!w.Device) return;
  void* header = w.Headers[index];
  g_device->SetLength(header, length);
  // Cleared before the write: a flag still set would make WaveOutReady take the queued buffer as
  // free, and clearing it later could wipe out a completion.
  g_device->SetDone(header, 0);
  g_device->Write(w.Device, header);
}

void ApplyVolume(SoundBackEnd* s) {
  WaveOutState& w = WaveOutStateOf(s);
  if (w.Device) g_device->SetVolume(w.Device, WaveOutVolumeWord(w.Volume, w.Pan));
}

// Takes the block of buffers and headers and opens the device; 1 on success.
s32 OpenDevice(SoundBackEnd* s) {
  WaveOutState& w = WaveOutStateOf(s);
  w.BufferBytes = WaveOutBufferBytesFor(s->SampleRate, s->Bits, s->Channels);
  if (w.BufferBytes == 0) return 0;
  w.StartThreshold = WaveOutStartThresholdFor(s->SampleRate, s->Bits, s->Channels);
  // A sound shorter than half a second could never reach the full threshold, so its own length is
  // the limit.
  if (w.StartThreshold > w.TotalBytes) w.StartThreshold = w.TotalBytes;
  w.LastBuffer = -1;
  w.CurrentBuffer = -1;
  w.Playing = 0;
  w.CollectedBytes = 0;

  // Layout: the sixteen buffers, the header pointers, then the headers (each 8-aligned).
  const u64 headerBytes = (u64(g_device->HeaderBytes) + 7) & ~u64(7);
  // For 44100 Hz, 16 bits, stereo a buffer is 11040 bytes, so the pointers start at 176640 and,
  // with 8-byte pointers, the headers at 176768.
  const u64 buffersBytes = u64(kBuffers) * w.BufferBytes;
  const u64 pointersOffset = (buffersBytes + 7) & ~u64(7);
  const u64 headersOffset = pointersOffset + kBuffers * sizeof(void*);
  const u64 total = headersOffset + kBuffers * headerBytes;
  if (total >= 0xFFFFFF00u) return 0;
  w.Block = MemAlloc(u32(total));
  if (!w.Block) return 0;
  u8* base = static_cast<u8*>(w.Block);
  w.Headers = reinterpret_cast<void**>(base + pointersOffset);
  for (u32 i = 0; i < kBuffers; ++i) {
    w.Headers[i] = base + headersOffset + i * headerBytes;
    g_device->InitHeader(w.Headers[i], BufferData(s, i));
  }
  // Covers the buffers only; the pointers and headers behind them are already set up.
  memset(base, SilenceByte(s), size_t(buffersBytes));

  if (!g_device->Open(&w.Device, s->SampleRate, s->Bits, s->Channels)) {
    w.Device = nullptr;
    MemFree(w.Block);
    w.Block = nullptr;
    w.Headers = nullptr;
    return 0;
  }
  for (u32 i = 0; i < kBuffers; ++i) {
    g_device->SetLength(w.Headers[i], w.BufferBytes);
    g_device->Prepare(w.Device, w.Headers[i]);
    // Marked done so that WaveOutReady sees every buffer as free before anything has been written.
    g_device->SetDone(w.Headers[i], 1);
  }
  return 1;
}

// The reset comes first because waveOut refuses to unprepare a header that is still queued.
// Lengths return to the full size used at Prepare, as a write may have shortened them. Calling it
// again does nothing, since both pointers are nulled.
void CloseDevice(SoundBackEnd* s) {
  WaveOutState& w = WaveOutStateOf(s);
  if (w.Device) {
    g_device->Reset(w.Device);
    for (u32 i = 0; i < kBuffers; ++i) {
      g_device->SetLength(w.Headers[i], w.BufferBytes);
      g_device->Unprepare(w.Device, w.Headers[i]);
      g_device->SetDone(w.Headers[i], 1);
    }
    g_device->Close(w.Device);
    w.Device = nullptr;
  }
  if (w.Block) {
    MemFree(w.Block);
    w.Block = nullptr;
    w.Headers = nullptr;
  }
}

}  // namespace

// 176400 bytes per second give 11025, rounded up to 11040; 15 bytes per second give 0, which
// OpenDevice rejects.
u32 WaveOutBufferBytesFor(u32 sampleRate, u32 bits, u32 channels) {
  return RoundUpTo32(BytesPerSecond64(sampleRate, bits, channels) * 1000 / 16000);
}

// 176400 bytes per second give 88200, rounded up to 88224, so playing starts with the eighth full
// buffer of 11040.
u32 WaveOutStartThresholdFor(u32 sampleRate, u32 bits, u32 channels) {
  return RoundUpTo32(BytesPerSecond64(sampleRate, bits, channels) * 1000 / 2000);
}

// 300 frames at 30/1 and 176400 bytes per second make 1764000 bytes, ten seconds.
u32 WaveOutTotalBytesFor(u32 bytesPerSecond, u32 frameCount, u32 rateNum, u32 rateDen) {
  if (rateNum == 0 || rateDen == 0) return bytesPerSecond;
  // frameCount x rateDen x bytesPerSecond can pass 64 bits only in theory; divide first then.
  u64 framesTimesDen = u64(frameCount) * rateDen;
  u64 total;
  if (framesTimesDen != 0 && bytesPerSecond > ~u64(0) / framesTimesDen)
    total = framesTimesDen / rateNum * bytesPerSecond;
  else
    total = framesTimesDen * bytesPerSecond / rateNum;
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(total);
}

// One side keeps the full volume while the other is scaled down. Volume 0x7FFF with pan 0x4000
// gives left 0x7FFF and right 0x4000; pan 0x10000 silences the left.
u32 WaveOutVolumeWord(u32 volume, u32 pan) {
  u32 left, right;
  if (pan <= 0x7FFF) {
    left = volume;
    right = volume * pan / 0x7FFF;
  } else {
    left = volume * (0x10000 - pan) / 0x8001;
    right = volume;
  }
  return (left & 0xFFFF) | (right << 16);
}

SoundTrackOpenFunc WaveOutEntryWith(const WaveDeviceOps* device, void* parameter) {
  (void)parameter;
  if (!device) return nullptr;
  g_device = device;
  return WaveOutTrackOpen;
}

s32 WaveOutTrackOpen(SoundBackEnd* s, u32 sampleRate, u32 bits, u32 channels, u32 openFlags,
                     Movie* movie) {
  // Clearing the record makes Device and Block null, which the other methods read as closed.
  memset(s, 0, sizeof(*s));
  if (!g_device) return 0;
  s->SampleRate = sampleRate;
  s->Bits = bits;
  s->Channels = channels;
  WaveOutState& w = WaveOutStateOf(s);
  u64 bytesPerSecond = u64(bits >> 3) * sampleRate * channels;
  if (bytesPerSecond > 0xFFFFFFFFu) return 0;
  w.TotalBytes = movie ? WaveOutTotalBytesFor(u32(bytesPerSecond), movie->FrameCount,
                                              movie->RateNum, movie->RateDen)
                       : u32(bytesPerSecond);
  w.Volume = 0x7FFF;
  // The centre: WaveOutVolumeWord gives both sides the full volume here.
  w.Pan = 0x7FFF;
  w.Paused = 0;
  s->On = 1;
  s->Ready = WaveOutReady;
  s->Lock = WaveOutLock;
  s->Unlock = WaveOutUnlock;
  s->SetVolume = WaveOutSetVolume;
  s->SetPan = WaveOutSetPan;
  s->Pause = WaveOutPause;
  s->SetOnOff = WaveOutSetOnOff;
  s->Close = WaveOutClose;
  if (!OpenDevice(s)) return 0;
  s->ChunkBytes = bits == 16 ? w.BufferBytes : w.BufferBytes * 2;
  s->LatencyMs = 0;
  return 1;
}

s32 WaveOutReady(SoundBackEnd* s) {
  WaveOutState& w = WaveOutStateOf(s);
  if (w.Paused || !s->On || !w.Block) return 0;
  if (w.Playing) {
    u32 done = 0;
    for (u32 i = 0; i < kBuffers; ++i) done += g_device->IsDone(w.Headers[i]) ? 1 : 0;
    if (done == kBuffers) {
      // Everything written has played: the device ran dry. Collect afresh.
      s->Starved = 1;
      w.Playing = 0;
      w.CollectedBytes = 0;
      w.LastBuffer = -1;
      w.CurrentBuffer = -1;
    }
  }
  // Going on from the last buffer keeps the ring in playing order: 15 wraps to 0, and -1 also
  // leads to 0.
  u32 candidate = u32(w.LastBuffer + 1) % kBuffers;
  if (g_device->IsDone(w.Headers[candidate])) {
    w.CurrentBuffer = s32(candidate);
    return 1;
  }
  for (u32 i = 0; i < kBuffers; ++i) {
    if (g_device->IsDone(w.Headers[i])) {
      w.CurrentBuffer = s32(i);
      return 1;
    }
  }
  return 0;
}

s32 WaveOutLock(SoundBackEnd* s, void** area, u32* bytes) {
  WaveOutState& w = WaveOutStateOf(s);
  // The choice stays until WaveOutUnlock uses it up, so locking twice gives the same buffer.
  if (w.CurrentBuffer < 0 || !w.Block) return 0;
  *area = BufferData(s, u32(w.CurrentBuffer));
  *bytes = w.BufferBytes;
  return 1;
}

s32 WaveOutUnlock(SoundBackEnd* s, u32 bytes) {
  WaveOutState& w = WaveOutStateOf(s);
  if (w.CurrentBuffer < 0 || !w.Block) return 0;
  if (bytes > w.BufferBytes) bytes = w.BufferBytes;
  const u32 index = u32(w.CurrentBuffer);
  // A short hand-over is the end of the sound: silence the rest of the buffer, which may
  // still hold sound from an earlier round, so a full-length write never replays it.
  const bool tail = bytes != 0 && bytes < w.BufferBytes;
  if (tail) memset(BufferData(s, index) + bytes, SilenceByte(s), w.BufferBytes - bytes);
  w.LastBuffer = s32(index);
  w.CurrentBuffer = -1;
  w.CollectedBytes += bytes;
  if (w.Playing) {
    // Only the bytes handed over are played, so a tail ends at its own length.
    WriteBuffer(s, index, bytes);
  } else if (w.CollectedBytes >= w.StartThreshold || tail) {
    // No more sound follows a tail, so waiting for the threshold would keep it silent.
    w.Playing = 1;
    // Collecting starts at buffer 0, so the buffers up to this one hold the collected sound in
    // order.
    for (u32 i = 0; i <= index; ++i) WriteBuffer(s, i, w.BufferBytes);
  }
  return 1;
}

// Maps 0..0xFFFF to 0..0x7FFF: 0xFFFF becomes 0x7FFF, 0x8000 becomes 0x3FFF. A negative volume
// looks huge as unsigned, so it is set to 0 after the upper clamp.
void WaveOutSetVolume(SoundBackEnd* s, s32 volume) {
  WaveOutState& w = WaveOutStateOf(s);
  u32 v = u32(volume) > 0xFFFFu ? 0xFFFFu : u32(volume);
  if (volume < 0) v = 0;
  w.Volume = (v + 1) * 0x7FFFu / 0x10000u;
  ApplyVolume(s);
}

void WaveOutSetPan(SoundBackEnd* s, s32 pan) {
  WaveOutState& w = WaveOutStateOf(s);
  w.Pan = pan < 0 ? 0 : (u32(pan) > 0x10000u ? 0x10000u : u32(pan));
  ApplyVolume(s);
}

// Returns the new paused state, not success; while paused, WaveOutReady offers no buffer.
s32 WaveOutPause(SoundBackEnd* s, s32 paused) {
  WaveOutState& w = WaveOutStateOf(s);
  if (paused) {
    if (w.Device) g_device->Pause(w.Device);
    w.Paused = 1;
    return 1;
  }
  if (w.Device) g_device->Restart(w.Device);
  w.Paused = 0;
  return 0;
}

// Switching off frees the block and drops sound not yet played; switching on opens the device with
// an empty ring. The result is the state reached, so a failed open returns 0.
s32 WaveOutSetOnOff(SoundBackEnd* s, s32 on) {
  if (on) {
    if (!s->On && OpenDevice(s)) s->On = 1;
  } else if (s->On) {
    CloseDevice(s);
    s->On = 0;
  }
  return s32(s->On);
}

void WaveOutClose(SoundBackEnd* s) { CloseDevice(s); }
