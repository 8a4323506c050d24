// The RLA reader over arbitrary bytes: open and decode the image.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "media/movies/rla_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RlaReader* r = RlaOpenMemory(data, size);
  if (!r) return 0;
  std::vector<u8> pixels(size_t(r->ImageWidth) * 4 * r->Height);
  RlaReadImage(r, pixels.data(), ptrdiff_t(r->ImageWidth) * 4);
  RlaClose(r);
  return 0;
}
