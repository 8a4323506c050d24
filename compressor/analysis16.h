// 16x16 analysis: for every 16x16 area (2x2 blocks from the top left; a last column or row of
// blocks that fills no area is left out), the codings of the area as one Scaled block, an 8x8
// reduction coded as RunFill, IntraDct, Fill, Pattern or Raw and shown doubled.
#ifndef COMPRESSOR_ANALYSIS16_H
#define COMPRESSOR_ANALYSIS16_H

#include "compressor/encoder_records.h"
#include "compressor/fanout.h"
#include "qor_types.h"

// Planes are width x height with pitch = width. One decision per area, row order,
// (width / 16) x (height / 16) of them, at most 31 points each (Count 0: an unchanged area of an
// inter frame). Rates include two block types and one sub-block type. Returns 1. The areas are
// shared out over `pool`'s threads (null: threads made for the fan-out).
u32 AnalysePlane16(const u8* source, const u8* reference, u32 width, u32 height,
                   BlockDecision* areas, u32 key, const PlaneTuning* tuning,
                   FanOutPool* pool = nullptr);

// The candidate list of one area (rates without the type costs), reduced by ParetoByRate.
u32 AreaCandidates16(const u8* area, const u8* referenceArea, ptrdiff_t pitch, u32 inter,
                     const PlaneTuning* tuning, OperatingPoint* points);

#endif
