// Decodes random bytes as one audio packet of a track chosen by the first byte. Bad data must
// never read outside the packet, write outside the decoder's output or leave the loop running.
#include <stdlib.h>
#include <string.h>

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/audio_tables.h"

namespace {

const u32 kRates[8] = {0, 8000, 11025, 16000, 22050, 32000, 44100, 65535};

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  if (size < 1) return 0;
  const u32 rate = kRates[data[0] & 7];
  const u32 channels = (data[0] >> 3) & 1 ? 2 : 1;
  const u32 cosine = (data[0] >> 4) & 1;
  AudioDecoder* d = AudioDecOpen(rate, channels, cosine);
  if (!d) return 0;
  AudioGeometry g;
  AudioGeometryCompute(rate, channels, cosine, &g);
  const AudioDecoder before = *d;

  // The packet in a block of its own exact size.
  size_t length = size - 1;
  u8* packet = static_cast<u8*>(malloc(length ? length : 1));
  if (length) memcpy(packet, data + 1, length);
  const u8* at = packet;
  const u8* end = packet + length;
  u32 blocks = 0;
  for (;;) {
    const u8* pcm;
    const u8* next;
    u32 bytes;
    u32 got = AudioDecDecode(d, &pcm, &bytes, at, end, &next);
    Check(got == bytes);
    if (!got) {
      Check(next == at);
      break;
    }
    Check(bytes == g.BlockBytes - g.OverlapBytes);
    Check(pcm == reinterpret_cast<const u8*>(d->Output));
    Check(next > at && next <= end);
    at = next;
    blocks++;
    // The record and the band edges stay as opened.
    Check(d->Output == before.Output && d->Tail == before.Tail && d->BandEdges == before.BandEdges);
    Check(d->TransformLength == before.TransformLength && d->BandCount == before.BandCount);
    for (u32 k = 0; k <= d->BandCount; k++) {
      u32 want = k < d->BandCount && g.BandEdges[k] == 0 ? 1 : g.BandEdges[k];
      Check(d->BandEdges[k] == want);
    }
  }
  Check(blocks <= length / 4);
  free(packet);
  MemFree(d);
  return 0;
}
