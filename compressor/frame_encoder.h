// The frame encoder driver: analyses every plane of a frame at 8x8 and 16x16 resolution, has the
// bit allocation (compressor/bit_allocation.h) spend the frame's byte budget and merge the 16x16
// choices, and writes the planes. Also the per-plane rate estimates (PlaneTuning) and the entropy
// estimates the file writer uses to share budgets between frames.
#ifndef COMPRESSOR_FRAME_ENCODER_H
#define COMPRESSOR_FRAME_ENCODER_H

#include "compressor/bit_allocation.h"
#include "compressor/encoder_records.h"
#include "compressor/fanout.h"
#include "qor_types.h"

// Order-0 entropy of a histogram of 256 counts, in bytes (rounded).
u32 EntropyBytes(const u32 counts[256], u64 total);
// Entropy of every sample of a plane.
u32 KeyCostBytes(const u8* plane, size_t samples);
// Entropy of the samples that differ from `other` by more than `threshold`.
u32 InterCostBytes(const u8* plane, const u8* other, size_t samples, u32 threshold);

// A frame's estimate: the sum of its planes' KeyCostBytes (Other null) or InterCostBytes, the
// planes counted in bands over a pool's threads (the same sums however the bands are shared out).
struct CostPlane {
  const u8* Plane;
  const u8* Other;  // null: every sample counts
  size_t Samples;
};
const u32 kCostBands = 16;  // of a plane the size of the first; a smaller one gets fewer
// The bands' histograms, kept by the caller (too large for a stack).
struct FrameCostRoom {
  const CostPlane* Planes;
  u32 Threshold;
  u32 Plane[kFramePlanes * kCostBands], Band[kFramePlanes * kCostBands];  // of each item
  u32 Counts[kFramePlanes * kCostBands][256];
  u64 Counted[kFramePlanes * kCostBands];
};
u64 FrameCostBytes(const CostPlane* planes, u32 count, u32 threshold, FrameCostRoom* room,
                   FanOutPool* pool);

// Start values of a plane's estimates (plane: kFrameY .. kFrameAlpha).
void PlaneTuningStart(PlaneTuning* t, u32 plane);
// Once per frame per plane: every estimate but the colour one from its four newest samples.
void PlaneTuningUpdate(PlaneTuning* t);
// The colour estimate of a plane before it is analysed (reference null for a key frame), and
// its correction once the plane writer has measured the plane's colours.
void PlaneColourEstimate(PlaneTuning* t, const u8* plane, const u8* reference, size_t samples);
// The estimate in parts: the histogram of the counted samples from .. to - 1 (each compared
// with the sample before it, from 0 on), added into counts; then the estimate from the whole
// plane's histogram.
void PlaneColourCount(const u8* plane, const u8* reference, size_t from, size_t to, u32 counts[256]);
void PlaneColourFinish(PlaneTuning* t, const u32 counts[256]);
void PlaneColourCorrect(PlaneTuning* t);

// One plane of a frame for the encoder.
struct FrameEncodePlane {
  const u8* Source;
  const u8* Reference;  // previous reconstruction; null in a key frame
  u8* Output;           // receives the reconstruction
  u8* Bitstream;
  u32 Capacity;         // bytes of Bitstream
  u32 Width, Height;    // multiples of 8
  PlaneTuning* Tuning;
  u32 Present;
};

// Scratch memory kept from frame to frame (one compressor handle's): taken on the first frame,
// and again larger only when a frame needs more, so that frames reuse warm memory.
struct FrameScratch {
  u8* Block;
  u64 Bytes;
};
// Frees the scratch's block (the record itself is the caller's).
void FrameScratchFree(FrameScratch* scratch);

typedef void (*FrameEncodeProgress)(void* context, const char* text);

struct FrameEncodeJob {
  FrameEncodePlane Planes[kFramePlanes];  // Y, Cr, Cb, alpha
  u32 Key;
  u64 Budget;  // bytes
  FrameEncodeProgress Progress;  // may be null
  void* ProgressContext;
  u32 Sizes[kFramePlanes];       // out: bitstream bytes (0 for an absent plane)
  FanOutPool* Pool;              // the analyses' threads; null: made for each fan-out
  FrameScratch* Scratch;         // null: scratch taken and freed for this frame
};

// Encodes one frame: 1, or 0 when scratch memory or a plane write failed.
u32 FrameEncode(FrameEncodeJob* job);

#endif
