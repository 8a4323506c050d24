// The transform audio decoder: turns the AudioBlocks of one track's audio packets into 16-bit
// PCM. The bitstream's tables and geometry are in decoder/audio_tables.h.
#ifndef DECODER_AUDIO_DECODER_H
#define DECODER_AUDIO_DECODER_H

#include "qor_types.h"

// One track's decoder state: a single allocator block (free it with MemFree).
struct AudioDecoder {
  u32 TransformLength;  // L: N for cosine-coded tracks, channels x N for Fourier-coded ones
  float Scale;          // 2 / sqrt(L), applied when converting to PCM
  u32 BlockBytes;       // channels x N x 2: the PCM of one block
  u32 OverlapBytes;     // BlockBytes / 16
  u32 Transforms;       // channels for cosine-coded tracks, 1 for Fourier-coded ones
  s16* Output;          // BlockBytes of PCM
  u32 FirstBlock;       // 1 until the first block is decoded
  u32 BandCount;
  u32* BandEdges;       // BandCount + 1 entries, in coefficient pairs
  s32* TransformIndex;  // the transform's index work array; word 0 = 0 builds the tables
  float* TransformTable;
  s16* Tail;            // the last OverlapBytes of the previous block's PCM
  u32 Flags;            // kAudioDecCosine
  // Decoding work area: Transforms x L floats, one segment per transform.
  float* Coefficients;
  u32 Channels;
  u32 SampleRate;
};

enum : u32 {
  kAudioDecCosine = 1,  // Flags bit 0: each channel has its own cosine transform
};

// A decoder for a track of `sampleRate` Hz and 1 or 2 `channels`, cosine-coded when `cosine`
// is not 0, else one Fourier transform over the interleaved samples. Null when memory is short
// or the channel count is not 1 or 2.
AudioDecoder* AudioDecOpen(u32 sampleRate, u32 channels, u32 cosine);

// Decodes the AudioBlock at `input`, reading nothing at or past `inputEnd` (the end of the
// audio packet): bits beyond it count as 0. Sets *pcm to the decoder's Output, *bytes to
// BlockBytes - OverlapBytes and *next to the word after the block (never past inputEnd), and
// returns *bytes. When fewer than 4 bytes remain before inputEnd nothing is decoded: the result
// and *bytes are 0 and *next = input. The PCM stays valid until the next call.
u32 AudioDecDecode(AudioDecoder* decoder, const u8** pcm, u32* bytes, const u8* input,
                   const u8* inputEnd, const u8** next);

// Internal steps, exposed for tests.
// Decodes one block into Output (no cross-fade); returns the bytes read (whole words).
u32 AudioDecBlock(AudioDecoder* decoder, const u8* input, const u8* inputEnd);
// Rounds L values x scale to the nearest integer (ties to even), clamped to 16 bits.
void AudioDecToPcm(const float* values, u32 count, float scale, s16* out);
// The same for two sequences of `count` values, interleaved left, right, left, ...
void AudioDecToPcmInterleaved(const float* left, const float* right, u32 count, float scale,
                              s16* out);

#endif
