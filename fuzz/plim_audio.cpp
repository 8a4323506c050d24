// Decodes random bytes as the coded data of one DPCM audio chunk into a small ring. Byte 0 picks
// the ring's size and the write position, bytes 1-2 the decoded size; the rest is the data.
#include <stdlib.h>
#include <string.h>

#include "plimmer/plim_audio.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  if (size < 3) return 0;
  const u32 ring = (data[0] & 63) + 1;
  const u32 at = (data[0] >> 6) % ring;
  const u32 decoded = data[1] | (u32(data[2]) << 8);
  const size_t length = size - 3;
  u8* coded = static_cast<u8*>(malloc(length ? length : 1));
  if (length) memcpy(coded, data + 3, length);
  u8* out = static_cast<u8*>(malloc(ring));
  const u32 written = PlimDecAudioChunk(coded, length, decoded, out, out + ring, out + at);
  if (written > decoded) abort();
  free(out);
  free(coded);
  return 0;
}
