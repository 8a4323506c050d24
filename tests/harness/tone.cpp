// Plays a sine tone through waveOut, so the harness can check that a Windows program's sound
// reaches the session's null sink with the right length and pitch.
// usage: tone.exe [FREQUENCY_HZ [MILLISECONDS]]   (default 440 Hz for 1000 ms)
#include <windows.h>
#include <mmsystem.h>

#include "qor_types.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int kRate = 44100;
// Silence after the tone, so that closing the device cannot cut off the tone's last part.
const int kTailMs = 400;

std::vector<short> MakeTone(double frequency, int ms) {
  const int toneSamples = int(s64(kRate) * ms / 1000);
  std::vector<short> samples(size_t(toneSamples) + size_t(kRate) * kTailMs / 1000, 0);
  const double step = 2.0 * 3.14159265358979323846 * frequency / kRate;
  for (int i = 0; i < toneSamples; i++) {
    samples[size_t(i)] = short(std::lround(16000.0 * std::sin(step * i)));
  }
  return samples;
}

int Fail(const char* what, MMRESULT r) {
  std::fprintf(stderr, "tone: %s failed (MMRESULT %u)\n", what, unsigned(r));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const double frequency = argc > 1 ? std::atof(argv[1]) : 440.0;
  const int ms = argc > 2 ? std::atoi(argv[2]) : 1000;
  if (frequency <= 0 || frequency >= kRate / 2 || ms <= 0 || ms > 600000) {
    std::fprintf(stderr, "usage: tone.exe [FREQUENCY_HZ [MILLISECONDS]]\n");
    return 2;
  }
  std::vector<short> samples = MakeTone(frequency, ms);

  WAVEFORMATEX format = {};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = kRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = kRate * 2;

  HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT device = nullptr;
  MMRESULT r = waveOutOpen(&device, WAVE_MAPPER, &format, DWORD_PTR(done), 0, CALLBACK_EVENT);
  if (r != MMSYSERR_NOERROR) return Fail("waveOutOpen", r);

  WAVEHDR header = {};
  header.lpData = reinterpret_cast<LPSTR>(samples.data());
  header.dwBufferLength = DWORD(samples.size() * sizeof(short));
  r = waveOutPrepareHeader(device, &header, sizeof header);
  if (r != MMSYSERR_NOERROR) return Fail("waveOutPrepareHeader", r);
  r = waveOutWrite(device, &header, sizeof header);
  if (r != MMSYSERR_NOERROR) return Fail("waveOutWrite", r);

  // The event fires on open and on each finished buffer; wait for ours, with a generous bound.
  const DWORD start = GetTickCount();
  while (!(header.dwFlags & WHDR_DONE)) {
    if (GetTickCount() - start > DWORD(ms + kTailMs + 10000)) {
      std::fprintf(stderr, "tone: the buffer never finished playing\n");
      return 1;
    }
    WaitForSingleObject(done, 100);
  }
  waveOutUnprepareHeader(device, &header, sizeof header);
  waveOutClose(device);
  CloseHandle(done);
  std::printf("tone: played %.1f Hz for %d ms\n", frequency, ms);
  return 0;
}
