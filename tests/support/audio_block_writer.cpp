/*
 * Builds the bit fields of an audio block for tests. PutAudioTransform writes two packed floats,
 * the band indices and the levels in that fixed order, all through AudioBitWriter::Put. Padding is
 * left to the caller, who ends a block with Align.
 */
#include "tests/support/audio_block_writer.h"

#include <math.h>
#include <stdlib.h>

// Fewer than 32 bits wait in acc between calls, so 32 more still fit in 64. With 30 waiting,
// adding 5 flushes one word and leaves 3.
void AudioBitWriter::Put(u32 value, u32 bits) {
  acc |= u64(value & (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1))) << count;
  count += bits;
  while (count >= 32) {
    for (int i = 0; i < 4; i++) bytes.push_back(u8(acc >> (8 * i)));
    acc >>= 32;
    count -= 32;
  }
}

void AudioBitWriter::Align() {
  if (count) Put(0, 32 - count);
}

u32 PackPackedFloat(double value) {
  double a = fabs(value);
  u64 n = u64(floor(a + 0.5));
  // e becomes the bit length of the rounded magnitude, at most 30. For 5.0, e is 3 and m is 5 *
  // 2^20 = 5242880.
  u32 e = 0;
  while (e < 30 && (n >> e)) e++;
  u32 m = u32(floor(a * ldexp(1.0, 23 - int(e)) + 0.5));
  return e | (m << kPackedMantissaShift) | (value < 0 ? kPackedSignBit : 0);
}

void PutAudioLevels(AudioBitWriter& w, const s32* levels, u32 count) {
  u32 groups = (count + 7) / 8;
  std::vector<u32> width(groups, 0);
  for (u32 g = 0; g < groups; g++) {
    for (u32 i = g * 8; i < count && i < g * 8 + 8; i++) {
      u32 m = u32(abs(levels[i]));
      u32 bits = 0;
      while (m >> bits) bits++;
      if (bits > width[g]) width[g] = bits;
    }
  }
  u32 g = 0;
  while (g < groups) {
    int code = -1;
    u32 covered = 1;
    for (u32 p = 0; p < kAudioRunCodes; p++) {
      u32 len = kAudioRunGroups[p];
      bool same = true;
      // Only the groups added since the last accepted length are compared. Groups past the end
      // count as equal, so a run may overshoot; end limits the levels written.
      for (u32 k = covered; k < len && g + k < groups; k++) same = same && width[g + k] == width[g];
      if (!same) break;
      code = int(p);
      covered = len;
      if (g + len >= groups) break;
    }
    if (code < 0) {
      w.Put(0, 1);
    } else {
      w.Put(1, 1);
      w.Put(u32(code), 4);
    }
    w.Put(width[g], 4);
    u32 end = (g + covered) * 8 < count ? (g + covered) * 8 : count;
    if (width[g]) {
      for (u32 i = g * 8; i < end; i++) {
        u32 m = u32(abs(levels[i]));
        w.Put(m, width[g]);
        if (m) w.Put(levels[i] < 0 ? 1 : 0, 1);
      }
    }
    g += covered;
  }
}

void PutAudioTransform(AudioBitWriter& w, double c0, double c1, const std::vector<u32>& bandIndex,
                       const std::vector<s32>& levels) {
  w.Put(PackPackedFloat(c0), kPackedFloatBits);
  w.Put(PackPackedFloat(c1), kPackedFloatBits);
  for (u32 q : bandIndex) w.Put(q, kAudioQuantiserBits);
  PutAudioLevels(w, levels.data(), u32(levels.size()));
}
