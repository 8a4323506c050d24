// The sound input's speed on 44100 Hz 16-bit stereo: seconds of sound read per second of work
// from a WAVE file (30 seconds of tones) for a plain copy, for 22050 Hz 8-bit mono (averaging
// and mixing) and for 48000 Hz 16-bit stereo (interpolating), in reads of 4096 bytes.
#include <math.h>
#include <stdio.h>

#include <chrono>
#include <string>
#include <vector>

#include "qorutil.h"
#include "tests/support/wave_builder.h"

namespace {

const u32 kRate = 44100, kSeconds = 30, kPasses = 3;

std::vector<u8> Tones() {
  std::vector<u8> pcm;
  for (u32 i = 0; i < kRate * kSeconds; ++i) {
    const double t = double(i) / kRate;
    for (double f : {440.0, 554.0}) {
      const s16 s = s16(9000 * sin(6.283185307 * f * t));
      pcm.push_back(u8(s));
      pcm.push_back(u8(u16(s) >> 8));
    }
  }
  return pcm;
}

void Run(const char* what, const std::string& name, u32 rate, u32 bits, u32 channels) {
  SFile* f = SFileOpen(name.c_str(), rate, bits, channels, 0, 0, 0, 0, 0, nullptr);
  if (!f) {
    printf("%-28s cannot open %s\n", what, name.c_str());
    return;
  }
  std::vector<u8> buffer(4096);
  u64 bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (u32 pass = 0; pass < kPasses; ++pass) {
    SFileReset(f);
    for (u32 n; (n = SFileGet(f, buffer.data(), u32(buffer.size()))) > 0;) bytes += n;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("%-28s %8.1f s of 44.1 kHz stereo per second (%llu bytes out)\n", what, kPasses * kSeconds / seconds,
         static_cast<unsigned long long>(bytes));
  SFileClose(f);
}

}  // namespace

int main() {
  const std::string name = "sfile_bench.wav";
  const std::vector<u8> file = BuildPcmWave(2, kRate, 16, Tones());
  FILE* out = fopen(name.c_str(), "wb");
  if (!out || fwrite(file.data(), 1, file.size(), out) != file.size()) {
    fprintf(stderr, "cannot write %s\n", name.c_str());
    return 1;
  }
  fclose(out);
  Run("copy 44100 16-bit stereo", name, 0, 0, 0);
  Run("to 22050 8-bit mono", name, 22050, 8, 1);
  Run("up to 48000 16-bit stereo", name, 48000, 16, 2);
  remove(name.c_str());
  return 0;
}
