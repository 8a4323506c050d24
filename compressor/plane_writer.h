// The plane writer: turns one plane's chosen block codings into its plane bitstream and puts
// into the output plane exactly the samples the decoder will reconstruct.
#ifndef COMPRESSOR_PLANE_WRITER_H
#define COMPRESSOR_PLANE_WRITER_H

#include "compressor/encoder_records.h"
#include "compressor/fanout.h"
#include "qor_types.h"

// Worst-case bitstream size of a width x height plane (every block at its dearest coding).
u32 PlaneWriteMaxBytes(u32 width, u32 height);
// Scratch the writer needs at most for a plane (bundle values and the blocks' inline bits).
u32 PlaneWriteScratchBytes(u32 width, u32 height);

// Inputs of one plane. Planes are width x height (multiples of 8) with pitch = width. The
// decisions (one per 8x8 block, row order) give each block's ChosenType and ChosenParameter and
// its motion vector; the block right of a Scaled block holds the sub-type in its ChosenType.
struct PlaneWriteJob {
  u8* Out;
  u32 OutCapacity;  // bytes
  BlockDecision* Decisions;
  const u8* Source;
  const u8* Reference;  // previous reconstruction (motion and Skip blocks); may be null without them
  u8* Output;           // receives the reconstruction
  u32 Width, Height;
  PlaneTuning* Tuning;  // newest samples updated; may be null
  u8* Scratch;
  u32 ScratchBytes;
};

// Returns the bitstream size in bytes (a multiple of 4), or 0 when the bitstream or the scratch
// would not fit or a decision cannot be written (a motion vector leaving the plane, a Scaled
// block without room for its 16x16 area, an unknown type); nothing is written past the buffers.
// RunFill decisions get their result word (colours | runs << 8) in RunFillResult.
u32 PlaneWrite(const PlaneWriteJob* job);

// Writes up to four planes at once, each with its own scratch (at least PlaneWriteScratchBytes
// of its size for its rows to be shared out), over the pool's threads (null: on this thread);
// sizes[i] is what PlaneWrite would return for jobs[i], and the bitstreams, reconstructions,
// tuning samples and RunFill words are the same as PlaneWrite's at every thread count.
void PlaneWriteAll(const PlaneWriteJob* jobs, u32 count, u32* sizes, FanOutPool* pool);

// The symbols that code `repeats` repeats of the previous block type (12, 13, 14, 15 repeat 4,
// 8, 12, 32 times; `previous` itself once): each repeat symbol greedily while the count left is
// at least its own, 15 only above 32. Returns how many (at most repeats / 32 + 6).
u32 PlaneRepeatSymbols(u32 repeats, u32 previous, u8* symbols);

#endif
