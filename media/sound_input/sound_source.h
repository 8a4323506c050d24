// An open sound input as the compressed sound writer reads it: PCM in the format it was opened
// for, read from its start to its end and rewound to its start again. SoundSourceOpen fills the
// record from a name and the sound input's open arguments; tests fill it with sound in memory.
// Also the sound input's command-line switches and its raw sound formats.
#ifndef MEDIA_SOUND_INPUT_SOUND_SOURCE_H
#define MEDIA_SOUND_INPUT_SOUND_SOURCE_H

#include "qor_types.h"
#include "qorutil.h"

struct SoundSource {
  void* Handle;
  // The PCM Get delivers: 8-bit samples unsigned, 16-bit ones signed little-endian, stereo
  // interleaved left first.
  u32 Rate;
  u32 Bits;      // 8 or 16
  u32 Channels;  // 1 or 2
  // The input as stored, after trimming: what its length converts from.
  u32 SourceRate;
  u32 SourceFrameBytes;
  u64 SourceBytes;
  // Whole sample frames, at most `bytes`; fewer only at the end of the input.
  u32 (*Get)(void* handle, void* buffer, u32 bytes);
  void (*Reset)(void* handle);  // back to the start
  void (*Close)(void* handle);
};

// The sound input's open arguments.
struct SoundSourceRequest {
  const char* Name;
  u32 Rate;      // 0: the input's own
  u32 Bits;      // 8 or 16, else the input's own
  u32 Channels;  // 1 or 2, else the input's own
  s32 Start;     // milliseconds; negative: minus a frame number (1-based)
  s32 End;
  u32 Track;      // 0: the first
  u32 RawFormat;  // a RawSoundFormat, 0: not raw
  u64 Skip;       // bytes at the start of a raw file
  MessageCallback Callback;
};

// Opens the input into *source. False when nothing opens it; the reason has gone to the
// callback at level 2.
bool SoundSourceOpen(const SoundSourceRequest& request, SoundSource* source);

// RawSoundFormat: a raw PCM file's format as one word: bit 0 stereo, bit 1 16-bit samples, the
// sample rate from bit 3 up (bit 2 is ignored). Raw formats from kRawSoundWithRate up name a
// rate.
const u32 kRawSoundStereo = 1;
const u32 kRawSound16Bit = 2;
const u32 kRawSoundRateShift = 3;
const u32 kRawSoundWithRate = 4;
inline u32 RawSoundRate(u32 format) { return format >> kRawSoundRateShift; }

// The sound input's switches, read and removed from the line in this order: R output rate,
// C channels, B bits, S start, E end, T track (each 0 when missing); then, only when rawFormat
// is given, Y: with Y from 1 to 5 the raw format is Y - 1 + 8 x D (D the sample rate, 11025 when
// missing) and K the skip; any other Y is stored as it stands, with a skip of 0. Any pointer may
// be null.
void ReadSoundInputSwitches(char* line, u32* rate, u32* bits, u32* channels, s32* start, s32* end,
                            u32* track, u32* rawFormat, u32* skip);

#endif
