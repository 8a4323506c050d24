// Records shared by the block analyses, the bit allocation and the plane writer.
// Rates are bits x 256 (fixed point); distortion is a sum of absolute sample differences.
#ifndef COMPRESSOR_ENCODER_RECORDS_H
#define COMPRESSOR_ENCODER_RECORDS_H

#include "decoder/video_decoder.h"
#include "qor_types.h"

// The planes of a frame, in the order the analyses, the allocation and the writer take them.
enum FramePlane { kFrameY = 0, kFrameCr = 1, kFrameCb = 2, kFrameAlpha = 3, kFramePlanes = 4 };

// The point that keeps an area's four 8x8 choices (the bit allocation's composite).
enum : u32 { kBlockComposite = 15 };

// One way to code a block: its type and parameter, what it costs and what error it leaves.
struct OperatingPoint {
  s32 Rate;
  u32 Distortion;
  u16 Parameter;
  u8 Type;
};

enum { kMaxCandidates = 1024, kMaxStoredPoints = 32, kMaxAreaPoints = 31 };

// One per 8x8 block (or 16x16 area) in row order. Parameter words by type: Skip and MotionCopy 0;
// Fill the colour; Pattern first | second << 8; RunFill tolerance | scan << 8; the DCT types the
// quantiser level 0-15; MotionResidue the limit 0-127; Raw 0.
struct BlockDecision {
  u32 RunFillResult;  // of a RunFill block, once the plane writer has written it: colours | runs << 8
  u8 Chosen;
  u8 Count;  // points stored, 1..32
  s8 MotionX;
  s8 MotionY;
  u8 Type[kMaxStoredPoints];
  u16 Parameter[kMaxStoredPoints];
  s32 Rate[kMaxStoredPoints];
  u32 Distortion[kMaxStoredPoints];
  u32 ChosenParameter;
  s32 ChosenRate;
  u32 ChosenDistortion;
  u32 ChosenType;  // for the block right of a Scaled block: the Scaled sub-type
};

// Running estimate of one bundle's bits per value: bounds, then the four newest samples of bits
// and of value counts (newest first).
struct TuningGroup {
  u32 Minimum;
  u32 Maximum;
  u32 Bits[4];
  u32 Counts[4];
};

struct ColourTuning {
  u32 Minimum;
  u32 Maximum;
  u32 Measurement;  // bits measured by the plane writer, later the correction
  u32 Offset;
  u32 MeasurementCount;
};

// Per-plane cost estimates, 83 words: what one coded symbol of each kind costs, in bits x 256,
// then the running samples each estimate comes from.
struct PlaneTuning {
  u32 BlockTypeRate;     // a block type
  u32 SubBlockTypeRate;  // the sub-type of a Scaled block
  u32 ColourRate;        // one colour
  u32 PatternRate;       // one pattern block
  u32 MotionRate;        // one motion vector
  u32 IntraDcRate;       // one IntraDC value
  u32 InterDcRate;       // one InterDC value
  u32 RunValueRate;      // one run value
  TuningGroup BlockTypes;
  TuningGroup SubBlockTypes;
  ColourTuning Colours;
  TuningGroup Patterns;
  TuningGroup Motion;
  TuningGroup IntraDc;
  TuningGroup InterDc;
  TuningGroup Runs;
};

static_assert(sizeof(PlaneTuning) == 83 * 4, "PlaneTuning is 83 words");
static_assert(sizeof(BlockDecision) == 4 + 4 + 32 + 64 + 128 + 128 + 16, "no padding");

#endif
