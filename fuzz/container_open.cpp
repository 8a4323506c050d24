// Any bytes as a complete Vexa image: the open must refuse or accept them without reading
// outside the image, and every frame it accepts must load.
#include "decoder/frame_load.h"
#include "decoder/movie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Movie* m = MovieOpenImage(data, size, kOpenNoIoThread | kOpenNoVideo);
  if (!m) return 0;
  u32 frames = m->FrameCount < 64 ? m->FrameCount : 64;
  for (u32 n = 2; n <= frames; n++) MovieLoadFrame(m, n);
  MovieClose(m);
  return 0;
}
