// Reductions of a block's candidate codings in the (rate, distortion) plane.
#ifndef COMPRESSOR_OPERATING_POINTS_H
#define COMPRESSOR_OPERATING_POINTS_H

#include "compressor/encoder_records.h"

// Keeps, from the cheapest point on, each next cheapest point that lowers the distortion
// (rates above 2^20 never count); stops at distortion 0. Kept points move to the front in
// increasing rate; returns how many.
u32 ParetoByRate(OperatingPoint* points, u32 count);

// Keeps the lower convex hull from the cheapest point to the one of least distortion, in
// increasing rate; returns how many. At most kMaxCandidates points.
u32 HullBySlope(OperatingPoint* points, u32 count);
// The same, one point at a time: the model HullBySlope must match.
u32 HullBySlopeModel(OperatingPoint* points, u32 count);

// Keeps at most `limit` (>= 2) evenly spaced points, the first and the last among them.
u32 ThinPoints(OperatingPoint* points, u32 count, u32 limit);

#endif
