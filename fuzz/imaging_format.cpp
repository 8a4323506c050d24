// Any bytes as a file of one imaging-kit format (KIT_FUZZ_FORMAT names its record): the info
// and the loads (at the file's own depth with alpha, into a 24-bit image, into a smaller image)
// must refuse or accept them without reading or writing outside a buffer.
#include <stddef.h>
#include <stdint.h>

#include "media/imaging/formats.h"

namespace {
// Pictures up to a megapixel keep each run short; the kit's own limits are far larger.
const u64 kMaxFuzzPixels = 1u << 20;

struct Owned {
  KitImage k = {};
  ~Owned() { freeimage(&k); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteView file;
  file.data = data;
  file.size = size;
  const KitFormat& format = KIT_FUZZ_FORMAT;
  KitInfo info;
  if (format.info(file, &info) != KIT_OK) return 0;
  if (static_cast<u64>(info.Width) * info.Height > kMaxFuzzPixels) return 0;
  const s32 w = static_cast<s32>(info.Width), h = static_cast<s32>(info.Height);
  Owned own, alpha, colour, small;
  if (allocimage(&own.k, w, h, info.Bits <= 8 ? 8 : 24) != KIT_OK) return 0;
  if (allocimage(&alpha.k, w, h, 8) != KIT_OK) return 0;
  format.load(file, &own.k, &alpha.k);
  if (allocimage(&colour.k, w + 1, h, 24) == KIT_OK) format.load(file, &colour.k, nullptr);
  if (allocimage(&small.k, (w + 1) / 2, (h + 1) / 2, info.Bits <= 8 ? 8 : 24) == KIT_OK)
    format.load(file, &small.k, nullptr);
  return 0;
}
