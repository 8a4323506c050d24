// 16x16 analysis: for every 16x16 area (2x2 blocks from the top left; a last column or row of
// blocks that fills no area is left out), the codings of the area as one Scaled block, an 8x8
// reduction coded as RunFill, IntraDct, Fill, Pattern or Raw and shown doubled.
#ifndef COMPRESSOR_ANALYSIS16_H
#define COMPRESSOR_ANALYSIS16_H

#include "compressor/analysis8.h"
#include "compressor/bit_allocation.h"
#include "compressor/encoder_records.h"
#include "compressor/fanout.h"
#include "qor_types.h"

// One decision per area of the plane, row order, (width / 16) x (height / 16) of them, at most
// 31 points each (Count 0: an unchanged area of an inter frame). Rates include two block types
// and one sub-block type. Returns 1. The areas are shared out over `pool`'s threads (null:
// threads made for the fan-out).
// With a deferred list (one word per area; null: every area priced whole) an area gets only its
// Fill and Raw points, and its entry the least stored rate its Pattern, RunFill and IntraDct
// points can have (kNothingDeferred for a whole area): MergeAreas16 then prices the rest where
// the merge needs them.
u32 AnalysePlane16(const AnalysisPlane& plane, FanOutPool* pool = nullptr, u32* deferred = nullptr);
// AnalysePlane16 of a frame's planes in one fan-out over all their areas, one plane's after
// another's (the planes' Decisions receive their areas, the deferred list all of them in turn).
u32 AnalyseFrame16(const AnalysisPlane* planes, u32 planeCount, FanOutPool* pool = nullptr,
                   u32* deferred = nullptr);

// The candidate list of one area (rates without the type costs), reduced by ParetoByRate.
u32 AreaCandidates16(const u8* area, const u8* referenceArea, ptrdiff_t pitch, u32 inter,
                     const PlaneTuning* tuning, OperatingPoint* points);
// Whether deferring the areas' dear points pays at a budget (either way the bytes are the same).
u32 DeferDearAreas(u64 budgetBytes, u64 areas);

// Only the Fill and Raw points of an area, reduced by ParetoByRate. *dearFrom is the least rate
// of the other points, or 0 when there are none (the list is whole).
u32 AreaCheapCandidates16(const u8* area, const u8* referenceArea, ptrdiff_t pitch, u32 inter,
                          const PlaneTuning* tuning, OperatingPoint* points, s64* dearFrom);

// MergeScaled, with the areas AnalysePlane16 deferred (`deferred`: its list of the Y, Cr and Cb
// areas, which this uses up; null: none) priced whole wherever the outcome could depend on their
// other points (as AllocateBlocks8 does for blocks): the choices are those of a whole analysis.
// Returns 0 only when the allocation's room cannot be allocated.
// `room` (may be null: then it is allocated here) holds MergeAreas16RoomBytes of at least the
// planes' areas (alpha's too) and 8x8 blocks (alpha's need none).
// `samples` are where each plane's areas are priced from.
u32 MergeAreas16(const MergePlane planes[kFramePlanes], const PlaneSamples samples[kFramePlanes],
                 u32* deferred, u64 budgetBytes, void* room, FanOutPool* pool = nullptr);
u64 MergeAreas16RoomBytes(u32 areas, u32 blocks);

#endif
