// Schoolbook: the 128-bit product from four 32-bit partial products, then a shift-and-subtract
// division, one quotient bit at a time (only when the product does not fit 64 bits).
#include "media/common/muldiv.h"

namespace {

void Multiply(u64 a, u64 b, u64* hi, u64* lo) {
  const u64 aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const u64 p0 = aLo * bLo, p1 = aLo * bHi, p2 = aHi * bLo, p3 = aHi * bHi;
  const u64 mid = (p0 >> 32) + (p1 & 0xFFFFFFFFu) + (p2 & 0xFFFFFFFFu);
  *lo = (p0 & 0xFFFFFFFFu) | (mid << 32);
  *hi = p3 + (p1 >> 32) + (p2 >> 32) + (mid >> 32);
}

// hi:lo / c with hi < c; the remainder in *rest.
u64 Divide(u64 hi, u64 lo, u64 c, u64* rest) {
  if (hi == 0) {
    *rest = lo % c;
    return lo / c;
  }
  u64 quotient = 0, r = hi;
  for (int bit = 63; bit >= 0; --bit) {
    const bool carry = r >> 63;
    r = (r << 1) | ((lo >> bit) & 1);
    quotient <<= 1;
    if (carry || r >= c) {
      r -= c;
      quotient |= 1;
    }
  }
  *rest = r;
  return quotient;
}

}  // namespace

u64 MulDiv64(u64 a, u64 b, u64 c) {
  if (c == 0) return ~u64(0);
  u64 hi, lo, rest;
  Multiply(a, b, &hi, &lo);
  if (hi >= c) return ~u64(0);
  return Divide(hi, lo, c, &rest);
}

u64 MulDivRound64(u64 a, u64 b, u64 c) {
  if (c == 0) return ~u64(0);
  u64 hi, lo, rest;
  Multiply(a, b, &hi, &lo);
  if (hi >= c) return ~u64(0);
  const u64 q = Divide(hi, lo, c, &rest);
  // rest >= c - rest, without forming 2 x rest
  if (rest >= c - rest) return q == ~u64(0) ? q : q + 1;
  return q;
}
