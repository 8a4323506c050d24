// 8x8 block analysis: a motion vector for every block of an inter frame, then every block's
// candidate codings as a short lower convex hull of operating points, spread over the worker
// threads (FanOutThreads) block by block.
#ifndef COMPRESSOR_ANALYSIS8_H
#define COMPRESSOR_ANALYSIS8_H

#include "compressor/encoder_records.h"
#include "compressor/fanout.h"
#include "qor_types.h"

// The samples of one plane (width x height, multiples of 8, pitch = width) and its rate
// estimates; for an allocation over 8x8 decisions, the planes in the order their decisions lie
// in the array.
struct PlaneSamples {
  const u8* Source;
  const u8* Reference;  // the previous reconstruction; null in a key frame
  u32 Width, Height;
  const PlaneTuning* Tuning;
};

// A plane of a frame's analysis and where its decisions go (8x8 blocks, or 16x16 areas).
struct AnalysisPlane {
  PlaneSamples Samples;
  BlockDecision* Decisions;
};

// The item of each plane's first square of `side` pixels (8 or 16) when the squares of `planes`
// are numbered one plane after another, then their total, in first[0..kFramePlanes] (the planes
// past planeCount hold none).
void FirstSquareOfEachPlane(const AnalysisPlane* planes, u32 planeCount, u32 side,
                            u32 first[kFramePlanes + 1]);

// A deferred list's entry (see AnalysePlane8) of a block whose candidates are all priced.
const u32 kNothingDeferred = 0;

// Fills one decision per 8x8 block of the plane in row order: its motion vector (inter frames)
// and its candidate codings; returns 1. The blocks are shared out over `pool`'s threads (null:
// threads made for each fan-out).
// With a deferred list (one word per block; null: every block priced whole) a block whose dear
// candidates (Pattern, RunFill, the transforms and residues) could still reach its hull gets
// only its Skip, Fill, MotionCopy and Raw points, and its entry the least stored rate the dear
// ones can have (kNothingDeferred for a whole block): AllocateBlocks8 then prices the rest where
// the allocation needs them.
u32 AnalysePlane8(const AnalysisPlane& plane, FanOutPool* pool = nullptr, u32* deferred = nullptr);

// AnalysePlane8 of a frame's planes in one fan-out over all their blocks, one plane's after
// another's, so that no thread waits at the end of a plane and each thread mostly gets the same
// blocks as in the allocation that follows (over the same decisions in the same order). The
// deferred list has the planes' blocks one after another too.
u32 AnalyseFrame8(const AnalysisPlane* planes, u32 planeCount, FanOutPool* pool = nullptr,
                  u32* deferred = nullptr);

// Whether deferring pays at a budget: only below about a byte a block do many blocks stay at
// their cheapest point (either way the bytes are the same).
u32 DeferDearCandidates(u64 budgetBytes, u64 blocks);

// BitAllocate over the decisions of `planes` (one after another), with the blocks that
// AnalysePlane8 deferred (`deferred`: its list, which this uses up; null: none) priced whole
// wherever the allocation's outcome could depend on their dear candidates: a deferred block
// keeps its partial list only while it stays at its cheapest point and no dear candidate could
// give it a step steep enough to be taken. The choices are those of a whole analysis. Returns 0
// only when the allocation's room cannot be allocated.
// `room` (may be null: then it is allocated here) holds AllocateBlocks8RoomBytes of the planes'
// blocks together.
u32 AllocateBlocks8(BlockDecision* decisions, const PlaneSamples* planes, u32 planeCount,
                    u32* deferred, u64 budgetBytes, void* room, FanOutPool* pool = nullptr);
u64 AllocateBlocks8RoomBytes(u32 blocks);

// What a deferral is checked with, after a BitAllocate (with StepSlope).
// The smallest slope of the steps the allocation took (HUGE_VAL for none), and whether some
// decision could still have moved on (false: the allocation ran out of steps, not of budget).
bool AllocationEdge(const BlockDecision* decisions, u32 count, double* lastTaken);
// Whether a deferred decision, whose other candidates have stored rates from `dearFrom` on and
// an error of 0 at best, is sure to end where it did in an allocation over whole decisions
// (given an allocation that ran out of budget with `lastTaken` its smallest step).
bool StaysAtCheapest(const BlockDecision& d, u32 dearFrom, double lastTaken);
// The same for a decision at any point, whose whole hull has at most `hullBound` points.
bool StaysWhereItIs(const BlockDecision& d, u32 dearFrom, double lastTaken, u32 hullBound);

// The widest motion search, in samples either way (the frame's analysis always searches that far).
const u32 kMotionRange = 15;

// Motion vectors (range kMotionRange at most) of every block of an inter frame's plane, into the
// decisions' MotionX and MotionY.
void MotionSearch(const AnalysisPlane& plane, u32 range, FanOutPool* pool = nullptr);

struct MotionVector {
  s8 X, Y;
};

// The best offset of the block at (x, y) of an inter frame's plane: first smallest sum in the
// search order 0, 1, .., +max, -max, .., -1 (rows outer, columns inner); ends early on a zero sum
// at a reference column that is a multiple of 4.
MotionVector MotionSearchBlock(const PlaneSamples& plane, u32 x, u32 y, u32 range);

// Inputs of one block's candidate list.
struct BlockInputs {
  u8 Source[64];
  u8 Same[64];       // reference block at the same place (inter frames)
  u8 Displaced[64];  // reference block at the motion vector (inter frames)
  s8 Residue[64];    // (source - displaced) modulo 256
  u32 Inter;
};

// Lists the candidate codings of one block into `points` (room for kMaxCandidates) and returns
// how many, already reduced to their lower convex hull (rates without the block-type cost).
u32 BlockCandidates8(const BlockInputs* in, const PlaneTuning* tuning, OperatingPoint* points);

// The least rate (bits x 256, without the block type) any Pattern, RunFill, IntraDct,
// MotionResidue or InterDct point of a block can have; of a Pattern or RunFill point.
s64 LeastDearRate(const PlaneTuning* tuning, u32 inter);
s64 LeastPatternRunFillRate(const PlaneTuning* tuning);
// Only the Skip, Fill, MotionCopy and Raw points of a block, as their hull. *dearFrom is
// LeastDearRate when other candidates could still join the hull, else 0 (the list is whole:
// the same as BlockCandidates8's).
// All points of a block but Pattern and RunFill, as their hull; *dearFrom as above, with
// LeastPatternRunFillRate.
u32 BlockMediumCandidates8(const BlockInputs* in, const PlaneTuning* tuning, OperatingPoint* points,
                           s64* dearFrom);
u32 BlockCheapCandidates8(const BlockInputs* in, const PlaneTuning* tuning, OperatingPoint* points,
                          s64* dearFrom);

// Zeroes a decision.
void ClearDecision(BlockDecision* d);

// Stores up to `limit` points (thinned evenly) into a decision, adding `extraRate` to each.
void StorePoints(BlockDecision* d, OperatingPoint* points, u32 count, u32 limit, s32 extraRate);

// Shared by the 8x8 and 16x16 analyses: the Fill colour and the Pattern colours of a block.
u8 FillColour(const u8* sorted, u32 n);
// Best split of 64 sorted samples into two colours (e lower, f upper): at each split i that starts
// a new value, e = median of s0..si and f = median of si..s63; the smallest error wins, the first
// on ties. False when all are equal.
bool PatternColours(const u8 sorted[64], u8* e, u8* f);
// The first index in [from, to) of ascending samples whose value is above c (to when none),
// searched without a branch on the samples; the model is the scan one sample at a time.
u32 SortedFirstAbove(const u8* sorted, u32 from, u32 to, u32 c);
u32 SortedFirstAboveModel(const u8* sorted, u32 from, u32 to, u32 c);
// Each sample the nearer of e and f (f on ties).
void PatternApply(const u8 samples[64], u8 e, u8 f, u8 out[64]);
void SortSamples(const u8* in, u32 n, u8* out);

#endif
