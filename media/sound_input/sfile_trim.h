// Where the sound input starts and ends within a source: start and end arguments (milliseconds,
// or minus a frame number of the source's video) turned into bytes to skip and bytes to keep.
// Windows-free; every product is taken in 64 bits or wider.
#ifndef MEDIA_SOUND_INPUT_SFILE_TRIM_H
#define MEDIA_SOUND_INPUT_SFILE_TRIM_H

#include "qor_types.h"

// Frames per second Num / Den of the video that frame numbers count in; Num 0: the source has
// no such video, and a frame number -n then counts as n milliseconds.
struct SFileFrameRate {
  u64 Num;
  u64 Den;
};

// A start of -n is frame n (1-based), which begins (n - 1) frame durations in; an end of -n
// ends after frame n, n frame durations in. Values of 0 and above are milliseconds.
u64 SFileStartMs(s32 start, SFileFrameRate rate);
u64 SFileEndMs(s32 end, SFileFrameRate rate);

// rate x frameBytes x ms / 1000 bytes, rounded down to whole sample frames.
u64 SFileBytesAt(u32 rate, u32 frameBytes, u64 ms);

struct SFileTrim {
  u64 Skip;   // bytes to pass over, or for SFileTrimSamples sample frames
  u64 Total;  // bytes kept
};

// With a start or an end (not both 0): the start's bytes are skipped and the total shrinks by
// them; when the start is at most the end, the total is also cut to the end's distance from the
// start. An end below the start sets no end. A start at or past the end of the sound leaves
// nothing to read.
SFileTrim SFileTrimBytes(u32 rate, u32 frameBytes, u64 total, u64 startMs, u64 endMs);

// The same for readers that position themselves by sample frames: the skip is start x rate /
// 1000 sample frames, rounded down to a multiple of frameBytes.
SFileTrim SFileTrimSamples(u32 rate, u32 frameBytes, u64 total, u64 startMs, u64 endMs);

#endif
