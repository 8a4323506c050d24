// The WAVE parser over arbitrary bytes: what it finds lies within the file, and the sound it
// points at reads.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "media/common/media_file.h"
#include "media/sound_input/wave_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MediaFile* f = MediaFileOpenMemory(data, size, "fuzz.wav");
  if (!f) return 0;
  WaveInfo w;
  if (WaveParse(f, &w) == kWaveOk) {
    if (w.DataStart > size || w.DataBytes > size - w.DataStart || w.DataBytes % w.FrameBytes) abort();
    u8 buffer[256];
    u64 left = w.DataBytes;
    while (left) {
      const u32 n = left < sizeof buffer ? u32(left) : u32(sizeof buffer);
      if (MediaFileRead(f, buffer, n) != n) abort();
      left -= n;
    }
  }
  MediaFileClose(f);
  return 0;
}
