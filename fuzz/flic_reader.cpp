// The FLIC reader over arbitrary bytes: open, every frame twice round (the wrap to the first),
// and a walk to a frame.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "media/movies/flic_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QORFlic* flic = FlicOpenMemory(data, size);
  if (!flic) return 0;
  std::vector<u8> pixels(size_t(flic->Pitch) * flic->BufferHeight);
  const u32 frames = flic->FrameCount < 64 ? flic->FrameCount : 64;
  for (u32 i = 0; i < 2 * frames + 1; ++i) QORFlicGetNext(flic, pixels.data());
  QORFlicGoto(flic, frames / 2, pixels.data());
  QORFlicClose(flic);
  return 0;
}
