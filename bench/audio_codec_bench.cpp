// Real-time factors of the audio encoder and decoder on 44100 Hz stereo: seconds of sound
// encoded (or decoded) per second of work, for quality levels 4 and 50 of both codings, with
// the size of the stream. The sound is a chord with vibrato over soft noise, 10 seconds long.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "foundations/audio_encoder.h"

namespace {

const u32 kRate = 44100, kChannels = 2, kSeconds = 10;

std::vector<s16> MakeSound() {
  std::vector<s16> pcm(size_t(kRate) * kSeconds * kChannels);
  u32 seed = 12345;
  const double pi2 = 2 * 3.14159265358979;
  for (size_t i = 0; i < pcm.size() / kChannels; ++i) {
    const double t = double(i) / kRate;
    const double vibrato = 1 + 0.003 * sin(pi2 * 5 * t);
    const double chord = sin(pi2 * 220 * vibrato * t) + 0.6 * sin(pi2 * 277.2 * t) +
                         0.4 * sin(pi2 * 329.6 * t) + 0.2 * sin(pi2 * 1760 * t);
    for (u32 c = 0; c < kChannels; ++c) {
      // A fixed seed gives the same sound on every run. The noise takes the upper 16 bits, because
      // the low bits of such a generator repeat after short periods.
      seed = seed * 1664525u + 1013904223u;
      const double noise = (double(seed >> 16) / 65536.0 - 0.5) * 0.05;
      // The four sines add up to at most 2.2 and the noise to 0.025, so the peak is about 6000 *
      // 2.225 = 13350, which fits 16 bits.
      pcm[i * kChannels + c] = s16(6000 * (chord + noise) * (c ? 0.8 : 1.0));
    }
  }
  return pcm;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void Run(const std::vector<s16>& pcm, u32 cosine, u32 level) {
  AudioEncoder* e = AudioEncOpen(kRate, kChannels, cosine ? u32(kAudioEncCosine) : 0u);
  AudioDecoder* d = AudioDecOpen(kRate, kChannels, cosine);
  if (!e || !d) {
    printf("out of memory\n");
    return;
  }
  const u8* source = reinterpret_cast<const u8*>(pcm.data());
  const size_t total = pcm.size() * 2;
  std::vector<u8> stream;
  size_t at = 0;
  auto start = std::chrono::steady_clock::now();
  while (at < total) {
    // The first block fills the whole input buffer. Later ones leave the first OverlapBytes in
    // place and add new sound behind them; with a block of 8192 bytes and an overlap of 512, for
    // example, they would ask for 7680.
    const u32 offset = e->FirstBlock ? 0 : e->OverlapBytes;
    u32 ask = e->BlockBytes - offset;
    // The last block takes just what is left, which keeps the copy inside the PCM and ends the
    // loop.
    if (ask > total - at) ask = u32(total - at);
    memcpy(e->Input + offset, source + at, ask);
    at += ask;
    const u8* data;
    u32 size, consumed;
    AudioEncPut(ask, e, level, &data, &size, &consumed);
    // The encoded bytes sit in storage that Run doesn't own, so they are copied out before the
    // next call. This append is part of the encoding time.
    stream.insert(stream.end(), data, data + size);
  }
  auto encoded = std::chrono::steady_clock::now();
  const u8* in = stream.data();
  const u8* end = in + stream.size();
  // Decoding stops at the end of the stream or at the first block the decoder refuses; printing
  // this total shows whether the whole sound came back.
  u64 decodedBytes = 0;
  const u8* out;
  u32 bytes;
  while (in < end && AudioDecDecode(d, &out, &bytes, in, end, &in)) decodedBytes += bytes;
  auto decoded = std::chrono::steady_clock::now();
  const double sound = double(kSeconds);
  // A stream of 160000 bytes for 10 seconds would print as 128.0 kbit/s.
  printf("%-7s level %2u: encode x%6.1f, decode x%7.1f real time, %6.1f kbit/s, %llu PCM bytes out\n",
         cosine ? "cosine" : "Fourier", level, sound / Seconds(start, encoded),
         sound / Seconds(encoded, decoded), double(stream.size()) * 8 / 1000 / sound,
         static_cast<unsigned long long>(decodedBytes));
  MemFree(e);
  MemFree(d);
}

}  // namespace

int main() {
  const std::vector<s16> pcm = MakeSound();
  printf("44100 Hz stereo, %u s of sound\n", kSeconds);
  for (u32 cosine : {1u, 0u})
    for (u32 level : {4u, 50u}) Run(pcm, cosine, level);
  return 0;
}
