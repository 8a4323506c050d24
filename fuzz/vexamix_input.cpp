// Runs the mixer's input checks over random bytes taken as a Vexa file, then splits every frame
// packet the checks let through. Whatever passes the checks must be readable inside the file:
// each packet inside it and each audio packet inside its frame.
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "compressor/vexamix_input.h"
#include "decoder/vexa_format.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  if (size < kVexaHeaderBytes) return 0;
  VexaFileHeader h;
  VexaParseHeader(data, &h);
  if (!MixCheckHeader(h, 0, 0, size)) return 0;
  Check(VexaTablesEnd(h) <= size);
  const u32 tracks = h.AudioTrackCount;
  std::vector<u32> ids(tracks), index(size_t(h.IndexFrameCount) + 1);
  for (u32 t = 0; t < tracks; ++t) ids[t] = ReadLe32(data + kVexaHeaderBytes + 8 * u64(tracks) + 4 * t);
  const u8* at = data + VexaIndexOffset(tracks);
  for (size_t k = 0; k < index.size(); ++k) index[k] = ReadLe32(at + 4 * k);

  // Descriptions for the first IDs, alternating replace and remove, and one new ID.
  std::vector<MixDescription> d;
  for (u32 t = 0; t < tracks && t < 3; ++t) d.push_back(MixDescription{ids[t], (t & 1) ^ 1});
  d.push_back(MixDescription{0x12345678u, 1});
  std::vector<MixSlotPlan> slots(tracks + d.size());
  const u32 output = MixPlanSlots(ids.data(), tracks, d.data(), u32(d.size()), slots.data());
  u32 present = 0;
  for (const MixSlotPlan& s : slots) present += s.Kind == kMixKept || s.Kind == kMixReplaced || s.Kind == kMixAdded;
  Check(present == output && output <= tracks + d.size());

  u32 largest = 0;
  if (!MixCheckIndex(h, index.data(), size, &largest)) return 0;
  std::vector<u32> audio(tracks);
  for (u32 f = 0; f < h.FrameCount; ++f) {
    const u32 begin = IndexOffset(index[f]), end = IndexOffset(index[f + 1]);
    Check(begin <= end && end <= size && end - begin <= largest);
    // The packet in a block of its own exact size, so that a read past it is caught.
    const u32 bytes = end - begin;
    u8* packet = static_cast<u8*>(malloc(bytes ? bytes : 1));
    memcpy(packet, data + begin, bytes);
    u32 video = 0;
    if (MixSplitPacket(packet, bytes, tracks, audio.data(), &video)) {
      u64 sum = 0;
      for (u32 t = 0; t < tracks; ++t) sum += audio[t];
      Check(sum == video && video <= bytes);
    }
    free(packet);
  }
  return 0;
}
