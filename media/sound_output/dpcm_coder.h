// The Huffman-coded DPCM of a Plimmer audio chunk, the coding the Plimmer audio decompressor
// reads: each channel's samples as differences from the channel's previous reconstructed
// sample, the differences coded with 8-bit Huffman trees (one per channel, or with 16-bit
// samples one for the low and one for the high byte of the differences).
//
// A lossy coding keeps only the bits of a difference that a mask keeps, unless the sample that
// would rebuild lies further than a threshold from the input; the prediction is always the
// rebuilt sample, so every sample the decoder rebuilds lies within the threshold of the input.
#ifndef MEDIA_SOUND_OUTPUT_DPCM_CODER_H
#define MEDIA_SOUND_OUTPUT_DPCM_CODER_H

#include "qor_types.h"
#include "qorutil.h"

// The trees of a chunk, in the order the bits hold them: 8-bit mono one, 8-bit stereo left and
// right, 16-bit mono low and high byte, 16-bit stereo left low, left high, right low, right high.
const u32 kDpcmMaxTrees = 4;

// A block must leave every tree's code within the encoder's 30 bits. A Huffman code of length
// L needs a total count of at least the Fibonacci number F(L + 2), and a tree counts one value
// per frame after the first: below F(33) = 3524578 frames no code can be longer than 30 bits.
const u32 kDpcmMaxFrames = 1u << 21;

struct DpcmBlock {
  const u8* Pcm;   // as the track stores it: 8-bit unsigned or 16-bit little-endian samples,
                   // stereo interleaved left first
  u32 Frames;      // sample frames, at most kDpcmMaxFrames
  bool Stereo;
  bool Wide;       // 16-bit samples
  u32 Mask;        // bits of a difference kept (0xFF or 0xFFFF: lossless)
  u32 Threshold;   // how far a rebuilt sample may lie from the input (as unsigned 8-bit or signed
                   // 16-bit values)
};

// The trees a block uses.
inline u32 DpcmTreeCount(bool stereo, bool wide) { return (stereo ? 2u : 1u) * (wide ? 2u : 1u); }

// Writes the block's coded data through `trees` (DpcmTreeCount 8-bit encoders whose output is
// `out`): the present, stereo and 16-bit bits, the trees, the first sample frame and one code
// per tree for every further frame. The bits are not padded to a byte. False when a tree cannot
// be written (HuffStartEncode failed): what was written is then no chunk's data.
bool DpcmCode(HuffEncoder* const* trees, QORFileHandle* out, const DpcmBlock& block);

// The coded data of silence of any length, written without an encoder: every tree holds the
// one difference 0, whose code takes no bits, and the first frame is silent. It stands in for
// a block whose trees could not be written.
void DpcmCodeSilence(QORFileHandle* out, bool stereo, bool wide);

#endif
