// Any bytes as a file of one imaging-kit format (KIT_FUZZ_FORMAT names its record): the info
// and the loads (at the file's own depth with alpha, into a 24-bit image, into a smaller image)
// must refuse or accept them without reading or writing outside a buffer.
#include <stddef.h>
#include <stdint.h>

#include <zlib.h>

#include <vector>

#include "media/imaging/formats.h"

namespace {
// Small pictures keep each run short (the kit's own limits are far larger and are tested
// apart); every size check comes before this cut.
const u64 kMaxFuzzPixels = 1u << 16;

struct Owned {
  KitImage k = {};
  ~Owned() { freeimage(&k); }
};

// PNG chunks carry CRCs that random changes never match: the PNG target mends them first so
// that the changes reach the parser behind the check.
void MendPngCrcs(std::vector<u8>* f) {
  size_t at = 8;
  while (at + 12 <= f->size()) {
    const u32 length = ((*f)[at] << 24) | ((*f)[at + 1] << 16) | ((*f)[at + 2] << 8) | (*f)[at + 3];
    if (length > f->size() - at - 12) break;
    const u32 crc = static_cast<u32>(crc32(0, f->data() + at + 4, length + 4));
    for (int i = 0; i < 4; i++) (*f)[at + 8 + length + i] = static_cast<u8>(crc >> (24 - 8 * i));
    at += 12 + length;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<u8> copy(data, data + size);
  if (&KIT_FUZZ_FORMAT == &kKitPng) MendPngCrcs(&copy);
  ByteView file;
  file.data = copy.data();
  file.size = copy.size();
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
