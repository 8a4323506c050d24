// Checks and plans of the audio mixer that need no file: see vexamix_input.h.
#include "compressor/vexamix_input.h"

bool MixCheckHeader(const VexaFileHeader& h, u32 newRateNum, u32 newRateDen, u64 dataBytes) {
  if (!VexaVersion(h.Magic)) return false;
  // IndexFrameCount + 1 entries are read and written: the count must not wrap.
  if (h.FrameCount > h.IndexFrameCount || h.IndexFrameCount == 0xFFFFFFFFu) return false;
  if (h.AudioTrackCount > kVexaMaxTracks) return false;
  const bool newRate = newRateNum && newRateDen;
  if (!newRate && (!h.FrameRateNum || !h.FrameRateDen)) return false;
  return VexaTablesEnd(h) <= dataBytes;
}

bool MixCheckIndex(const VexaFileHeader& h, const u32* index, u64 dataBytes, u32* largest) {
  u32 previous = IndexOffset(index[0]);
  if (previous < VexaTablesEnd(h) || previous > dataBytes) return false;
  u32 most = 0;
  for (u32 k = 1; k <= h.FrameCount; ++k) {
    const u32 offset = IndexOffset(index[k]);
    if (offset < previous || offset > dataBytes) return false;
    if (offset - previous > most) most = offset - previous;
    previous = offset;
  }
  *largest = most;
  return true;
}

bool MixSplitPacket(const u8* packet, u32 size, u32 trackCount, u32* audioBytes, u32* videoOffset) {
  u32 at = 0;
  for (u32 t = 0; t < trackCount; ++t) {
    if (size - at < 4) return false;
    const u32 follow = ReadLe32(packet + at);
    if (follow > size - at - 4) return false;
    audioBytes[t] = follow + 4;
    at += follow + 4;
  }
  *videoOffset = at;
  return true;
}

u32 MixLeadingSilence(s32 audioStart, u32 bytesPerSecond, u32 rateNum, u32 rateDen) {
  const u64 most = 0xFFFFFFFCu;
  u64 bytes = 0;
  if (audioStart > 0) {
    if (!rateNum) return 0;
    // (s - 1) x bytes per second x den / num without overflow: a < 2^49, den < 2^32.
    const u64 a = u64(u32(audioStart) - 1) * bytesPerSecond;
    const u64 whole = a / rateNum;
    if (rateDen && whole > most / rateDen) return u32(most);
    bytes = whole * rateDen + (a % rateNum) * rateDen / rateNum;
  } else if (audioStart < 0) {
    bytes = (u64(0) - u64(s64(audioStart))) * bytesPerSecond / 1000;
  }
  if (bytes > most) bytes = most;
  return u32(bytes) & ~3u;
}

u32 MixPlanSlots(const u32* inputIds, u32 inputTracks, const MixDescription* descriptions,
                 u32 count, MixSlotPlan* slots) {
  u32 output = 0;
  // Descriptions an input track took; the rest add tracks or are ignored. The slots behind the
  // input tracks serve as the marks until they are filled in order.
  for (u32 d = 0; d < count; ++d) slots[inputTracks + d].Description = kMixNone;
  for (u32 i = 0; i < inputTracks; ++i) {
    MixSlotPlan& s = slots[i];
    s.InputTrack = i;
    s.Description = kMixNone;
    s.Kind = kMixKept;
    for (u32 d = 0; d < count; ++d) {
      if (descriptions[d].TrackId != inputIds[i] || slots[inputTracks + d].Description != kMixNone)
        continue;
      slots[inputTracks + d].Description = d;  // taken
      s.Description = d;
      s.Kind = descriptions[d].HasCallback ? kMixReplaced : kMixRemoved;
      break;
    }
    if (s.Kind != kMixRemoved) ++output;
  }
  // Compact the untaken descriptions into the slots behind the input tracks, in order.
  u32 next = inputTracks;
  for (u32 d = 0; d < count; ++d) {
    const bool taken = slots[inputTracks + d].Description != kMixNone;
    if (taken) continue;
    MixSlotPlan& s = slots[next++];
    s.InputTrack = kMixNone;
    s.Description = d;
    s.Kind = descriptions[d].HasCallback ? kMixAdded : kMixIgnored;
    if (s.Kind == kMixAdded) ++output;
  }
  // Slots left over (one per description an input track took) hold nothing.
  for (; next < inputTracks + count; ++next) slots[next] = MixSlotPlan{kMixIgnored, kMixNone, kMixNone};
  return output;
}
