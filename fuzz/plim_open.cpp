// Opens random bytes as a Plimmer file (a memory image, and once more as a file read through a
// small ring) and reads its first frames in 8-bit and 16-bit output with their sound and a
// rewind. Bad sizes must never read outside the input or write outside the buffers.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "plimmer/plim_reader.h"

namespace {

const u32 kMaxPixels = 1u << 20;
const u32 kFrames = 6;

void ReadFrames(PlimMovie* m, u32 formatFlags) {
  const u32 w = m->Header.Width, h = m->Header.Height;
  if (u64(w) * h > kMaxPixels) return;
  const u32 pixelBytes = (formatFlags & kPlimOutput16) ? 2 : 1;
  std::vector<u8> picture(size_t(w) * h * pixelBytes);
  PlimSetOutputBuffer(m, 0, 0, s32(w * pixelBytes), h, picture.data(), formatFlags);
  std::vector<u8> sound(65536);
  for (u32 pass = 0; pass < 2; pass++) {
    for (u32 f = 0; f < kFrames; f++) {
      PlimDecodeFrame(m);
      for (u32 k = 0; k < kPlimTrackCount; k++) {
        // Never more than the room, nor than the chunk says it holds.
        const u32 holds = PlimTrackAudioBytes(kPlimOpenTrack0 << k, m);
        const u32 got = PlimReadTrackAudio(kPlimOpenTrack0 << k, m, sound.data(), u32(sound.size()));
        if (got > sound.size() || got > holds) abort();
      }
      PlimAdvanceFrame(m);
    }
    if (m->ReadError || m->CurrentFrame == 0) break;
    m->CurrentFrame = 0;
    PlimSeekCurrentFrame(m);
    PlimUnpackFrame(m);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  // The input in a block of its own exact size.
  u8* image = static_cast<u8*>(malloc(size ? size : 1));
  if (size) memcpy(image, data, size);
  if (PlimMovie* m = PlimOpenImage(image, size, 0)) {
    PlimDecSetMmx(size & 1);
    ReadFrames(m, 0);
    PlimClose(m);
  }
  PlimMemoryFile memory;
  PlimFile file = PlimFileOfMemory(&memory, image, size);
  if (PlimMovie* m = PlimOpenFile(file, false, kPlimOpenFillRing | kPlimOpenDoubled, 8192)) {
    ReadFrames(m, kPlimOutput16 | kPlimOutput565 | kPlimOutputBottomUp);
    PlimClose(m);
  }
  free(image);
  return 0;
}
