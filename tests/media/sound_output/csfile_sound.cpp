/*
 * Feeds the writer from a byte vector and turns its chunks back into PCM. Get, Reset and Close are
 * the callbacks of the source that Source() hands out; they share the MemorySound behind the void
 * pointer, where At is the read position and Resets and Closed record the calls. DecodeChunk
 * chooses the decoding from the track format's bits.
 */
#include "tests/media/sound_output/csfile_sound.h"

#include <math.h>
#include <string.h>

#include <random>

#include "decoder/audio_decoder.h"
#include "plimmer/plim_audio.h"
#include "plimmer/plim_format.h"

namespace {

MemorySound* SoundOf(void* h) { return static_cast<MemorySound*>(h); }

u32 Get(void* h, void* buffer, u32 bytes) {
  MemorySound* m = SoundOf(h);
  const size_t frame = m->Channels * m->Bits / 8;
  size_t n = bytes < m->Pcm.size() - m->At ? bytes : m->Pcm.size() - m->At;
  // Only whole sample frames are handed out: 10 bytes asked of 16-bit stereo give 8.
  n -= n % frame;
  if (n) memcpy(buffer, m->Pcm.data() + m->At, n);
  m->At += n;
  return u32(n);
}

void Reset(void* h) {
  SoundOf(h)->At = 0;
  SoundOf(h)->Resets++;
}

void Close(void* h) { SoundOf(h)->Closed = true; }

}  // namespace

// The source holds this object's address, so the object must not move while the source is open.
SoundSource MemorySound::Source() {
  const u32 frame = Channels * Bits / 8;
  return SoundSource{this, Rate, Bits, Channels, Rate, frame, u64(Pcm.size()), Get, Reset, Close};
}

std::vector<u8> RandomPcm(u32 frames, u32 bits, u32 channels, u32 seed) {
  // The standard fixes mt19937's sequence, so a seed gives the same bytes everywhere.
  std::mt19937 rng(seed);
  std::vector<u8> v(size_t(frames) * channels * bits / 8);
  for (u8& b : v) b = u8(rng());
  return v;
}

std::vector<u8> SinePcm(u32 frames, u32 rate, u32 bits, u32 channels, double hz, double amplitude) {
  std::vector<u8> v;
  for (u32 f = 0; f < frames; f++) {
    for (u32 c = 0; c < channels; c++) {
      // The right channel a little quieter and later, so that the channels differ.
      const double x = amplitude * (1 - 0.2 * c) * sin(2 * 3.14159265358979 * hz * (f + 3.0 * c) / rate);
      // 8-bit samples are unsigned around 128, 16-bit ones signed with the low byte first.
      if (bits == 8) {
        v.push_back(u8(128 + lround(127 * x)));
      } else {
        const s32 s = s32(lround(32767 * x));
        v.push_back(u8(s));
        v.push_back(u8(s >> 8));
      }
    }
  }
  return v;
}

u32 Le32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

std::vector<u8> DecodeChunk(const std::vector<u8>& c, u32 format, AudioDecoder** decoder) {
  if (c.size() < kPlimChunkHeadBytes) return {};
  // The zeros that pad a raw chunk come back too: 5 bytes of PCM return as 8.
  if (!(format & kPlimTrackCompressed)) return std::vector<u8>(c.begin() + kPlimChunkHeadBytes, c.end());
  const u32 decoded = Le32(c.data() + 4);
  std::vector<u8> out(decoded);
  const u8* data = c.data() + kPlimCompressedHeadBytes;
  const u8* end = c.data() + c.size();
  if (!(format & kPlimTrackTransform)) {
    out.resize(PlimDecAudioChunk(data, size_t(end - data), decoded, out.data(), out.data() + out.size(), out.data()));
    return out;
  }
  // One decoder serves a track's chunks in order; *decoder must be null before the first.
  if (!*decoder)
    *decoder = AudioDecOpen(format & kPlimTrackRateMask, (format & kPlimTrackStereo) ? 2 : 1,
                            (format & kPlimTrackCosine) ? 1 : 0);
  size_t written = 0;
  while (written < decoded) {
    const u8* pcm;
    const u8* next;
    u32 bytes;
    if (!AudioDecDecode(*decoder, &pcm, &bytes, data, end, &next)) break;
    // A block may decode past the chunk's stated length; the excess is dropped.
    const size_t n = bytes < decoded - written ? bytes : decoded - written;
    memcpy(out.data() + written, pcm, n);
    written += n;
    data = next;
  }
  out.resize(written);
  return out;
}
