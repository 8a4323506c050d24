// The sound input's conversion of PCM sample frames from the rate, width and channels a source
// stores to the ones a caller asked for. Windows-free; the sound input pulls source frames
// through a callback, tests through sound in memory.
//
// Every frame travels as a left and a right 16-bit value: an 8-bit sample as (byte - 128) x 256,
// a mono sample as the same value twice. Out of that:
// - equal rates take one source frame per output frame;
// - a lower output rate averages source frames (at least one) until the source frames consumed
//   x output rate / source rate reach the output frames produced, this one counted; the
//   average truncates toward zero;
// - a higher output rate interpolates linearly in 1/1024 steps, as written at SFileConvert;
// - mono output of a stereo frame is (left + right) / 2, truncated toward zero;
// - 16-bit output is signed little-endian, 8-bit output the value / 256 (toward zero) + 128.
#ifndef MEDIA_SOUND_INPUT_SFILE_CONVERT_H
#define MEDIA_SOUND_INPUT_SFILE_CONVERT_H

#include "qor_types.h"

struct SFileStereo {
  s32 Left;
  s32 Right;
};

// The next source frame; false when the source has ended.
typedef bool (*SFileNextFrame)(void* context, SFileStereo* frame);

struct SFileConverter {
  u32 SourceRate;
  u32 OutputRate;
  u32 OutputBits;      // 8 or 16
  u32 OutputChannels;  // 1 or 2
  u64 Produced;        // output frames written
  u64 Consumed;        // source frames taken
  // Up-sampling: the value the interpolation stands at and its step per output frame, both in
  // 1/1024 of a sample step.
  s32 AtLeft, AtRight;
  s32 StepLeft, StepRight;
  u32 Ended;  // the source gave no more frames
};

// A converter at the start of its source.
void SFileConverterStart(SFileConverter* c, u32 sourceRate, u32 outputRate, u32 outputBits, u32 outputChannels);

// Writes up to `frames` output frames into out (OutputBits x OutputChannels / 8 bytes each);
// fewer only when the source ends, which sets Ended.
u32 SFileConvert(SFileConverter* c, SFileNextFrame next, void* context, u8* out, u32 frames);

// The output frames a source of sourceFrames frames converts into.
u64 SFileConvertedFrames(u64 sourceFrames, u32 sourceRate, u32 outputRate);

// One stored sample frame (1 to 4 bytes) as its two values, and back.
SFileStereo SFileDecodeFrame(const u8* bytes, u32 bits, u32 channels);
void SFileEncodeFrame(SFileStereo frame, u32 bits, u32 channels, u8* out);

inline u32 SFileFrameBytes(u32 bits, u32 channels) { return bits / 8 * channels; }

#endif
