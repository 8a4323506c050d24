/*
 * Turns a requested start and end into a skip and a kept length. Negative values, 1-based video
 * frame numbers, become milliseconds first, which the trims then measure against the sound's
 * total. The skip is in bytes or sample frames by the function called, the kept length in bytes
 * either way.
 */
#include "media/sound_input/sfile_trim.h"

#include "media/common/muldiv.h"

namespace {

const u64 kMsPerSecond = 1000;

u64 FrameNumber(s32 value) { return u64(-s64(value)); }

u64 FramesToMs(u64 frames, SFileFrameRate rate) {
  if (rate.Num == 0) return frames;
  return MulDiv64(frames, kMsPerSecond * rate.Den, rate.Num);
}

// The end's limit on what stays after the skip.
u64 CutToEnd(u32 rate, u32 frameBytes, u64 total, u64 startMs, u64 endMs) {
  // An end before the start, such as 0 beside a later start, cuts nothing.
  if (startMs > endMs) return total;
  const u64 length = SFileBytesAt(rate, frameBytes, endMs - startMs);
  return length < total ? length : total;
}

}  // namespace

// A start is where its frame begins, an end where its frame finishes: at 25 frames a second, -26
// starts at 1000 ms but ends at 1040.
u64 SFileStartMs(s32 start, SFileFrameRate rate) {
  if (start >= 0) return u64(start);
  const u64 frame = FrameNumber(start);
  return rate.Num == 0 ? frame : FramesToMs(frame - 1, rate);
}

u64 SFileEndMs(s32 end, SFileFrameRate rate) {
  if (end >= 0) return u64(end);
  return FramesToMs(FrameNumber(end), rate);
}

u64 SFileBytesAt(u32 rate, u32 frameBytes, u64 ms) {
  if (frameBytes == 0) return 0;
  const u64 bytes = MulDiv64(u64(rate) * frameBytes, ms, kMsPerSecond);
  // Keeps whole sample frames: 3 ms at 44100 Hz and 4 bytes give 529, cut to 528.
  return bytes - bytes % frameBytes;
}

SFileTrim SFileTrimBytes(u32 rate, u32 frameBytes, u64 total, u64 startMs, u64 endMs) {
  if (startMs + endMs == 0) return SFileTrim{0, total};
  const u64 skip = SFileBytesAt(rate, frameBytes, startMs);
  if (skip >= total) return SFileTrim{total, 0};
  return SFileTrim{skip, CutToEnd(rate, frameBytes, total - skip, startMs, endMs)};
}

SFileTrim SFileTrimSamples(u32 rate, u32 frameBytes, u64 total, u64 startMs, u64 endMs) {
  if (startMs + endMs == 0 || frameBytes == 0) return SFileTrim{0, total};
  u64 samples = MulDiv64(startMs, rate, kMsPerSecond);
  samples -= samples % frameBytes;
  const u64 frames = total / frameBytes;
  if (samples >= frames) return SFileTrim{frames, 0};
  return SFileTrim{samples, CutToEnd(rate, frameBytes, total - samples * frameBytes, startMs, endMs)};
}
