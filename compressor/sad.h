// Sums of absolute differences of 8x8 blocks and of 16x16 areas against a doubled 8x8 block: a
// scalar model, and SSE2 and AVX2 forms that must give identical sums (the tests compare them).
// The compressor calls the best form the processor has, chosen once.
#ifndef COMPRESSOR_SAD_H
#define COMPRESSOR_SAD_H

#include "qor_types.h"

u32 Sad8x8Scalar(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB);
u32 Sad8x8Sse2(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB);
u32 Sad8x8Avx2(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB);

// Stops once a partial sum exceeds `bound`: the result is then some value above `bound`
// (which one depends on the form: the scalar and SSE2 forms look every two rows, the AVX2 form
// every four), otherwise the exact sum.
u32 Sad8x8BoundedScalar(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB, u32 bound);
u32 Sad8x8BoundedSse2(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB, u32 bound);
u32 Sad8x8BoundedAvx2(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB, u32 bound);

// Error of a 16x16 area against an 8x8 block shown doubled: every sample of `small` (pitch 8)
// against each of the four area samples it stands for.
u32 SadScaledScalar(const u8* area, ptrdiff_t pitch, const u8* small);
u32 SadScaledSse2(const u8* area, ptrdiff_t pitch, const u8* small);
u32 SadScaledAvx2(const u8* area, ptrdiff_t pitch, const u8* small);

// The sums of the 8x8 block at `block` (pitch 8) against the 8x8 blocks at ref + i, i = 0 ..
// count - 1 (count 1..32), into sums[i] (at most 64 x 255, so 16 bits hold them): one row of motion search candidates. `ref` must be
// readable 16 bytes past the last candidate's start on each of its 8 rows (the AVX2 form reads
// eight candidates' bytes at once).
void SadRow8x8Scalar(const u8* block, const u8* ref, ptrdiff_t pitch, u32 count, u16* sums);
void SadRow8x8Sse2(const u8* block, const u8* ref, ptrdiff_t pitch, u32 count, u16* sums);
void SadRow8x8Avx2(const u8* block, const u8* ref, ptrdiff_t pitch, u32 count, u16* sums);

// Whether the processor and the system run AVX2 code (the AVX2 forms may be called).
bool SadHaveAvx2();

// The forms the compressor uses: AVX2 where the processor has it, else SSE2.
u32 Sad8x8(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB);
u32 Sad8x8Bounded(const u8* a, ptrdiff_t pitchA, const u8* b, ptrdiff_t pitchB, u32 bound);
u32 SadScaled(const u8* area, ptrdiff_t pitch, const u8* small);
void SadRow8x8(const u8* block, const u8* ref, ptrdiff_t pitch, u32 count, u16* sums);

// Sum of |value - sample| over an 8x8 block.
u32 SadConstant8x8(const u8* a, ptrdiff_t pitch, u8 value);

#endif
