// The system's waveOut device for the waveOut back end: WAVEHDR headers polled for WHDR_DONE.
#include <windows.h>
#include <mmsystem.h>

#include "presentation/sound_waveout_win.h"

#include "presentation/sound_waveout.h"
#include "presentation/sound_waveout_device.h"

namespace {

HWAVEOUT AsDevice(void* device) { return static_cast<HWAVEOUT>(device); }
WAVEHDR* AsHeader(void* header) { return static_cast<WAVEHDR*>(header); }

// Writes the handle through device and returns 1 only if the system accepts the format; on failure
// the caller's pointer keeps its old value.
s32 DeviceOpen(void** device, u32 sampleRate, u32 bits, u32 channels) {
  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = WORD(channels);
  format.nSamplesPerSec = sampleRate;
  format.wBitsPerSample = WORD(bits);
  // One frame holds a sample for each channel: 16-bit stereo gives 2 * 2 = 4 bytes, and at 44100
  // Hz the rate below becomes 176400 bytes a second. PCM needs both fields to agree with the
  // others.
  format.nBlockAlign = WORD((bits / 8) * channels);
  format.nAvgBytesPerSec = (bits / 8) * channels * sampleRate;
  HWAVEOUT handle = nullptr;
  if (waveOutOpen(&handle, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
    return 0;
  *device = handle;
  return 1;
}

void DeviceClose(void* device) { waveOutClose(AsDevice(device)); }
void DeviceReset(void* device) { waveOutReset(AsDevice(device)); }
void DevicePause(void* device) { waveOutPause(AsDevice(device)); }
void DeviceRestart(void* device) { waveOutRestart(AsDevice(device)); }
void DeviceSetVolume(void* device, u32 volume) { waveOutSetVolume(AsDevice(device), volume); }

void HeaderInit(void* header, u8* data) {
  WAVEHDR* h = AsHeader(header);
  // Zeroing also clears the flags the system keeps here, so this must not run on a header that is
  // prepared or queued.
  ZeroMemory(h, sizeof(*h));
  h->lpData = reinterpret_cast<LPSTR>(data);
}
void HeaderSetLength(void* header, u32 bytes) { AsHeader(header)->dwBufferLength = bytes; }
// The system sets the flag while the program runs, so the volatile read makes each poll fetch it
// from memory again.
s32 HeaderIsDone(const void* header) {
  return (static_cast<const volatile WAVEHDR*>(header)->dwFlags & WHDR_DONE) != 0;
}
// Changes the done bit alone; the prepared and queued bits in the same word belong to the system.
void HeaderSetDone(void* header, s32 done) {
  if (done)
    AsHeader(header)->dwFlags |= WHDR_DONE;
  else
    AsHeader(header)->dwFlags &= ~DWORD(WHDR_DONE);
}
// The header's data pointer and length must be set before this call, and a header must be prepared
// before it is written.
void DevicePrepare(void* device, void* header) {
  waveOutPrepareHeader(AsDevice(device), AsHeader(header), sizeof(WAVEHDR));
}
// The system refuses to unprepare a header that is still queued, so this belongs after the buffer
// is done or the device is reset.
void DeviceUnprepare(void* device, void* header) {
  waveOutUnprepareHeader(AsDevice(device), AsHeader(header), sizeof(WAVEHDR));
}
void DeviceWrite(void* device, void* header) {
  waveOutWrite(AsDevice(device), AsHeader(header), sizeof(WAVEHDR));
}

// Entries are matched by position to the fields of WaveDeviceOps. Close, Reset, Pause and Restart
// share one signature, so swapping them would still compile.
const WaveDeviceOps kSystemWaveOut = {
    sizeof(WAVEHDR), DeviceOpen,      DeviceClose,   DeviceReset,     DevicePause,
    DeviceRestart,   DeviceSetVolume, HeaderInit,    HeaderSetLength, HeaderIsDone,
    HeaderSetDone,   DevicePrepare,   DeviceUnprepare, DeviceWrite,
};

}  // namespace

SoundTrackOpenFunc WaveOutEntry(void* parameter) {
  return WaveOutEntryWith(&kSystemWaveOut, parameter);
}
