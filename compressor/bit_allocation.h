// Bit allocation: spends a frame's byte budget over the candidate points of every block of
// every plane, greedily by the error each upgrade removes per bit, and merges the 16x16 area
// choices over the 8x8 ones with a second allocation. Between the analyses and the plane writer.
#ifndef COMPRESSOR_BIT_ALLOCATION_H
#define COMPRESSOR_BIT_ALLOCATION_H

#include "compressor/encoder_records.h"
#include "compressor/fanout.h"
#include "qor_types.h"

// Chooses a point per decision for a budget in bytes (every decision starts at its cheapest
// point; the upgrade that removes most error per bit goes first, the one queued last on equal
// slopes). Returns 0 only when its room cannot be allocated.
// `room` (may be null: then it is allocated here) holds BitAllocateRoomBytes(count): its queue or
// its buckets. The work is shared out over `pool`'s threads (null: threads made for the run);
// the choices never depend on the number of threads.
u32 BitAllocate(BlockDecision* decisions, u32 count, u64 budgetBytes, void* room = nullptr,
                FanOutPool* pool = nullptr);
u64 BitAllocateRoomBytes(u32 count);
// The slope the allocation gives the step from a decision's point `point` to the next: the error
// it removes per rate, HUGE_VAL for a step of no rate.
double StepSlope(const BlockDecision& d, u32 point);

// One plane's decisions for the merge: the 8x8 blocks and the 16x16 areas, both in row order.
struct MergePlane {
  BlockDecision* Blocks;
  BlockDecision* Areas;  // null for an absent plane
  u32 Width, Height;     // multiples of 8
  u32 Present;
};

// Merges the 16x16 area choices over the 8x8 ones with a second allocation over the Y, Cr and
// Cb areas, whose arrays must lie one after another in that order; alpha keeps its 8x8 choices.
// Returns 0 only when the allocation's room cannot be allocated.
// `room` as for BitAllocate, for the areas of Y, Cr and Cb; `pool` as for BitAllocate.
u32 MergeScaled(const MergePlane planes[kFramePlanes], u64 budgetBytes, void* room = nullptr,
                FanOutPool* pool = nullptr);

#endif
