// a x b / c in 64 bits with a 128-bit product in between, for times, rates and counts whose
// products do not fit 64 bits.
#ifndef MEDIA_COMMON_MULDIV_H
#define MEDIA_COMMON_MULDIV_H

#include "qor_types.h"

// floor(a x b / c); all ones when the quotient does not fit 64 bits or c is 0.
u64 MulDiv64(u64 a, u64 b, u64 c);
// The same rounded to the nearest (halves up).
u64 MulDivRound64(u64 a, u64 b, u64 c);

#endif
