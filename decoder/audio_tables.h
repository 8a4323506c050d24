// Tables and geometry of the transform audio bitstream, shared by the decoder and the encoder.
#ifndef DECODER_AUDIO_TABLES_H
#define DECODER_AUDIO_TABLES_H

#include "qor_types.h"

// Critical-band edges in Hz.
const u32 kAudioBandEdgeCount = 25;
extern const u32 kAudioBandEdgesHz[kAudioBandEdgeCount];

// Band quantiser steps: entry i = 10^(0.0664 x i) rounded to single precision.
const u32 kAudioQuantiserCount = 256;
extern const float kAudioQuantiser[kAudioQuantiserCount];
// 10^(-0.0664 x i) rounded to single precision (not the reciprocal of the entry above).
extern const float kAudioQuantiserInverse[kAudioQuantiserCount];

// Run lengths, in groups of 8 coefficients, selected by a 4-bit code.
const u32 kAudioGroupSize = 8;
const u32 kAudioRunCodes = 16;
extern const u8 kAudioRunGroups[kAudioRunCodes];

// Field widths of a block.
const u32 kAudioCosineLeadBits = 2;   // cosine-coded blocks start with 2 ignored bits
const u32 kAudioQuantiserBits = 8;    // one band quantiser index
const u32 kAudioRunFlagBits = 1;      // 1: a run code follows
const u32 kAudioRunCodeBits = 4;
const u32 kAudioWidthBits = 4;        // magnitude width of a group; 0: all zero
const u32 kAudioMaxWidth = 15;

// Packed float of 29 bits: exponent e in bits 0-4, mantissa m in bits 5-27, sign in bit 28;
// value = m x 2^(e - 23). Exponents above 23 carry no value and read as 0.
const u32 kPackedFloatBits = 29;
const u32 kPackedExponentBits = 5;
const u32 kPackedMantissaBits = 23;
const u32 kPackedMantissaShift = 5;
const u32 kPackedSignBit = 1u << 28;
const u32 kPackedMaxExponent = 23;
// Scale of each exponent: 2^(e - 23), and 0 above kPackedMaxExponent.
extern const float kPackedExponentScale[32];
float PackedFloatValue(u32 word);

// Samples per transform and channel: 2048 from 44100 Hz, 1024 from 22050 Hz, else 512.
u32 AudioFrameSamples(u32 sampleRate);

// The block geometry of a track, as the decoder and the encoder both derive it.
struct AudioGeometry {
  u32 FrameSamples;     // N, per channel
  u32 TransformLength;  // L: N (cosine) or channels x N (interleaved Fourier)
  u32 Transforms;       // channels (cosine) or 1
  u32 BlockBytes;       // channels x N x 2
  u32 OverlapBytes;     // BlockBytes / 16
  u32 Nyquist;          // (rate + 1) / 2 (cosine) or (rate x channels + 1) / 2, in Hz
  u32 BandCount;        // critical-band edges below Nyquist, counted up to the first that is not
  // BandCount + 1 entries in coefficient pairs: edge k x (L / 2) / Nyquist (integer division),
  // the last L / 2. The decoder raises entries below 1 to 1; coefficients 0 and 1 are coded
  // apart, so the two readings agree on every quantised coefficient.
  u32 BandEdges[kAudioBandEdgeCount + 1];
};
void AudioGeometryCompute(u32 sampleRate, u32 channels, u32 cosine, AudioGeometry* g);

#endif
