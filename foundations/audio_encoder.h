// The transform audio encoder: 16-bit PCM into the AudioBlocks the audio decoder reads. A
// psychoacoustic model (tonality from magnitude and phase prediction, spreading between
// critical bands, the threshold of hearing) sets how much noise each band may carry; a search
// picks the coarsest band quantiser within it; the coefficients are run-length packed.
#ifndef FOUNDATIONS_AUDIO_ENCODER_H
#define FOUNDATIONS_AUDIO_ENCODER_H

#include "qor_types.h"

enum : u32 {
  kAudioEncCosine = 1,  // each channel its own cosine transform (else one interleaved Fourier)
};

// One allocator block (free it with MemFree); its head is this record.
struct AudioEncoder {
  u32 FrameLength;   // samples per transform (times channels when interleaved)
  u32 BlockBytes;    // 16-bit input bytes of one block
  u32 OverlapBytes;  // BlockBytes / 16
  u32 Transforms;    // channels (cosine) or 1
  u32 Flags;         // kAudioEncCosine
  float Scale;       // 1 / sqrt(FrameLength)
  float SnrBase;     // 12, or 12 x channels interleaved
  u8* Input;         // BlockBytes: the caller places its PCM here
  u8* Output;        // 1.5 x BlockBytes
  u32 FirstBlock;
  u32 Bands;
  u32 BytesDone, BytesIn;
  u32* BandEdges;   // Bands + 1 entries, in coefficient pairs
  float* BandNorm;  // Bands
  s32* RealIndex;   // work arrays of the real transform
  float* RealTable;
  s32* CosineIndex;  // and of the cosine transform
  float* CosineTable;
  // Previous spectrum, per transform FrameLength / 2 values each: magnitude and phase one
  // block back and two blocks back.
  float* Magnitude1;
  float* Magnitude2;
  float* Phase1;
  float* Phase2;
  float* ThresholdDb;  // FrameLength: threshold of hearing per coefficient (dB, +inf at 0 Hz)
  float* BandThresholdMin;  // Bands
  float* Analysis;  // FrameLength: the windowed spectrum
  float* Final;     // FrameLength: the spectrum that is coded
  s32* Quantised;   // FrameLength
  u32 Channels;
  u32 Nyquist;
};

// An encoder for `channels` (1 or 2; others are clamped) at `sampleRate` Hz; null when memory
// runs out or the rate is 0.
AudioEncoder* AudioEncOpen(u32 sampleRate, u32 channels, u32 flags);

// Encodes one block. The caller first places `newBytes` of 16-bit PCM in Input: on the first
// block from its start, afterwards behind the OverlapBytes kept at its start. level 0-99
// (higher: smaller output; larger values are clamped). Sets *data to Output, *size to the
// block's bytes (a multiple of 4) and *consumed to the input bytes the block accounts for;
// returns *size. Then moves the last OverlapBytes of Input to its start.
u32 AudioEncPut(u32 newBytes, AudioEncoder* enc, u32 level, const u8** data, u32* size, u32* consumed);

// Internal steps, exposed for tests.
u32 AudioEncLevelOffset(u32 level);  // 0 to 96
u32 AudioEncPackFloat(float value);  // the 29-bit packed float
// A final coefficient as coded with band quantiser `index`: value x 10^(-0.0664 index),
// rounded half away from zero, clamped to -32767..32767.
s32 AudioEncQuantiseCoefficient(float value, u32 index);

#endif
