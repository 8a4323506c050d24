// The compressed sound writer's speed on 44100 Hz 16-bit stereo: seconds of sound written per
// second of work for DPCM (lossless and two losses) and transform coding (both variants), one
// chunk per frame of a 15 frames a second movie, with the size of the chunks. The sound, 10
// seconds of music-like tones over a little noise, is read from memory; the chunks go into
// memory.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "media/sound_output/csfile.h"
#include "tests/support/memory_qorfile.h"

namespace {

const u32 kRate = 44100, kChannels = 2, kSeconds = 10, kFrameBytes = 4;

// A melody of three voices with a slow tremolo, over a little noise.
std::vector<u8> MakeSound() {
  std::vector<u8> pcm;
  u32 noise = 777;
  const double pi2 = 2 * 3.14159265358979;
  const double notes[] = {196, 247, 294, 392};
  for (u32 i = 0; i < kRate * kSeconds; ++i) {
    const double t = double(i) / kRate;
    const double note = notes[u32(t * 2) % 4];
    const double voices = sin(pi2 * note * t) + 0.5 * sin(pi2 * 2 * note * t) + 0.3 * sin(pi2 * 3.01 * note * t);
    const double level = 0.7 + 0.3 * sin(pi2 * 0.5 * t);
    for (u32 c = 0; c < kChannels; ++c) {
      noise = noise * 1103515245u + 12345u;
      const double hiss = (double((noise >> 8) & 0xFFFF) / 65536.0 - 0.5) * 0.04;
      const s16 s = s16(7000 * (level * voices + hiss) * (c ? 0.85 : 1.0));
      pcm.push_back(u8(s));
      pcm.push_back(u8(u16(s) >> 8));
    }
  }
  return pcm;
}

struct Memory {
  const std::vector<u8>* Pcm;
  size_t At;
};

u32 Get(void* h, void* buffer, u32 bytes) {
  Memory* m = static_cast<Memory*>(h);
  const size_t left = m->Pcm->size() - m->At;
  const u32 n = bytes < left ? bytes : u32(left);
  memcpy(buffer, m->Pcm->data() + m->At, n);
  m->At += n;
  return n;
}
void Reset(void* h) { static_cast<Memory*>(h)->At = 0; }
void Close(void*) {}

void Run(const char* name, const std::vector<u8>& pcm, u32 quality) {
  Memory m{&pcm, 0};
  const SoundSource source{&m, kRate, 16, kChannels, kRate, kFrameBytes, pcm.size(), Get, Reset, Close};
  CSFile* f = CSFileOpenSource(CSFileSettings{quality, 0, 0, 0, 0, 0}, source);
  QORFileHandle* out = MemoryQorFileCreate();
  if (!f) {
    printf("%s: out of memory\n", name);
    return;
  }
  CSFileSetOutput(f, out);
  const u32 perFrame = kRate / 15 * kFrameBytes;
  const auto start = std::chrono::steady_clock::now();
  do {
    CSFilePut(f, perFrame);
    MemoryQorFileTake(out);
  } while (f->ChunkDecodedBytes >= perFrame);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%-24s %8.1f s of sound per s   %5.1f%% of the PCM's size\n", name, kSeconds / seconds,
         100.0 * double(f->TotalChunkBytes) / double(pcm.size()));
  CSFileClose(f);
  MemoryQorFileClose(out);
}

}  // namespace

int main() {
  const std::vector<u8> pcm = MakeSound();
  printf("CSFile, 44100 Hz 16-bit stereo, %u s, one chunk per 1/15 s\n", kSeconds);
  Run("DPCM lossless (q0)", pcm, 0);
  Run("DPCM q50", pcm, 50);
  Run("DPCM q99", pcm, 99);
  Run("transform cosine q104", pcm, 104);
  Run("transform Fourier q204", pcm, 204);
  return 0;
}
