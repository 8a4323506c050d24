// Whole-packet decoding of two frames in a row: the first 3 bytes choose the layout (version,
// grayscale, alpha, plane sets) and the size, the rest is the video packet. Corrupt and short
// packets must decode to something or stop, never touch memory outside the planes or packet.
#include <string.h>

#include <vector>

#include "decoder/video_decoder.h"
#include "tests/support/bundle_buffers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const u8 mode = data[0];
  const u32 width = 8 * (1 + data[1] % 24), height = 8 * (1 + data[2] % 16);
  const bool alpha = mode & 4, two = mode & 8;
  u32 openFlags = 0;
  if (mode & 1) openFlags |= 0x8000;
  if (mode & 2) openFlags |= 0x20000;
  if (mode & 16) openFlags |= 0x10000;
  if (alpha) openFlags |= 0x100000;
  const u32 videoFlags = (alpha ? 0x100000 : 0) | (openFlags & 0x20000);

  PlaneBuffers planes{};
  planes.SetCount = two ? 2 : 1;
  planes.LumaWidth = width;
  planes.LumaHeight = height;
  planes.ChromaWidth = ((width + 1) / 2 + 7) & ~7u;
  planes.ChromaHeight = ((height + 1) / 2 + 7) & ~7u;
  std::vector<std::vector<u8>> memory;
  for (u32 s = 0; s < planes.SetCount; ++s) {
    for (u32 i = 0; i < kPlaneCount; ++i) {
      if (i == kPlaneAlpha && !alpha) continue;
      const bool luma = i == kPlaneY || i == kPlaneAlpha;
      const u32 w = luma ? width : planes.ChromaWidth, h = luma ? height : planes.ChromaHeight;
      memory.emplace_back(size_t(w) * h, u8(s));
      planes.Sets[s].Planes[i] = Plane{1, memory.back().data(), ptrdiff_t(w)};
    }
  }
  const u32 blocksPerRow = (width + 15) / 16;
  std::vector<u8> map(blocksPerRow * ((height + 15) / 16));
  BundleBuffers bundles(width);
  // An exact copy, so that any read past the packet is caught.
  std::vector<u8> packet(data + 3, data + size);
  for (int frame = 0; frame < 2; ++frame)
    VideoDecFrame(&planes, openFlags, map.data(), blocksPerRow, packet.data(), packet.size(),
                  bundles.Pointers, videoFlags);
  return 0;
}
