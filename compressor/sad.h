// Sums of absolute differences of 8x8 blocks: a scalar model and an SSE2 form that must give
// identical sums (the tests compare them).
#ifndef COMPRESSOR_SAD_H
#define COMPRESSOR_SAD_H

#include "qor_types.h"

u32 Sad8x8Scalar(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB);
u32 Sad8x8Sse2(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB);

// Stops as soon as the partial sum (taken every two rows) exceeds `bound`; the result is then
// some value above `bound`, otherwise the exact sum.
u32 Sad8x8BoundedScalar(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB, u32 bound);
u32 Sad8x8BoundedSse2(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB, u32 bound);

// The forms the compressor uses.
u32 Sad8x8(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB);
u32 Sad8x8Bounded(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB, u32 bound);

// Sum of |value - sample| over an 8x8 block.
u32 SadConstant8x8(const u8* a, ptrdiff_t pitch, u8 value);

// Error of a 16x16 area against an 8x8 block shown doubled: every sample of `small` (pitch 8)
// against each of the four area samples it stands for.
u32 SadScaled(const u8* area, ptrdiff_t pitch, const u8* small);

#endif
