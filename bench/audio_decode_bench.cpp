// Real-time factor of the audio decoder on a 44100 Hz stereo track: seconds of sound decoded
// per second of work, on blocks shaped like music (wide low bands, empty high ones).
#include <stdio.h>

#include <chrono>
#include <vector>

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/audio_tables.h"
#include "tests/support/audio_block_writer.h"

int main() {
  const u32 rate = 44100, channels = 2;
  AudioGeometry g;
  AudioGeometryCompute(rate, channels, 0, &g);
  AudioBitWriter w;
  const u32 blocks = 64;
  u32 x = 7;
  for (u32 b = 0; b < blocks; b++) {
    std::vector<u32> q(g.BandCount);
    for (u32 k = 0; k < g.BandCount; k++) q[k] = 40 + k;
    std::vector<s32> levels(g.TransformLength - 2, 0);
    for (u32 j = 0; j < levels.size(); j++) {
      s32 range = 63 >> (j / 256);  // 6 bits at the bottom, nothing above ~1500 coefficients
      x = x * 1664525u + 1013904223u;
      if (range) levels[j] = s32((x >> 16) % u32(2 * range + 1)) - range;
    }
    PutAudioTransform(w, 20000.0, -3000.0, q, levels);
    w.Align();
  }
  AudioDecoder* d = AudioDecOpen(rate, channels, 0);
  if (!d) return 1;
  const u8* end = w.bytes.data() + w.bytes.size();
  u64 pcmBytes = 0;
  const u32 passes = 40;
  auto start = std::chrono::steady_clock::now();
  for (u32 p = 0; p < passes; p++) {
    const u8* at = w.bytes.data();
    const u8* pcm;
    u32 bytes;
    while (AudioDecDecode(d, &pcm, &bytes, at, end, &at)) pcmBytes += bytes;
  }
  auto stop = std::chrono::steady_clock::now();
  double seconds = std::chrono::duration<double>(stop - start).count();
  double sound = double(pcmBytes) / (rate * channels * 2);
  printf("44100 Hz stereo: %.1f s of sound in %.3f s, real-time factor %.0f, %.1f us per block,"
         " %.0f bytes per block\n",
         sound, seconds, sound / seconds, seconds * 1e6 / (passes * blocks),
         double(w.bytes.size()) / blocks);
  MemFree(d);
  return 0;
}
