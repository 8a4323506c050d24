// In-place single-precision real discrete Fourier and cosine transforms for lengths that are
// powers of two (at least 2). The caller supplies the two work arrays, sized once for its
// largest length; the tables in them are built when the length grows and reused after.
#ifndef DECODER_TRANSFORMS_H
#define DECODER_TRANSFORMS_H

#include "qor_types.h"

// Work array sizes for length n.
// Index array: round(sqrt(n / 2)) + 2 words (at least 2). Word 0 holds the size of the twiddle
// table now built, word 1 that of the cosine table; set word 0 to 0 before the first call.
u32 FftIndexWords(u32 n);
// Table array in floats: n / 2 for the real transform, 5n / 4 for the cosine transform.
inline u32 FftRealTableFloats(u32 n) { return n / 2; }
inline u32 FftCosineTableFloats(u32 n) { return n / 4 + n; }

// Real DFT.
// direction +1 (forward): R[k] = sum a[j] cos(2 pi j k / n) for 0 <= k <= n/2 and
//   I[k] = sum a[j] sin(2 pi j k / n) for 0 < k < n/2, stored as data[2k] = R[k],
//   data[2k+1] = I[k] (0 < k < n/2), data[0] = R[0], data[1] = R[n/2].
// direction -1 (inverse, unscaled, from that layout):
//   a[j] = (R[0] + R[n/2] cos(pi j)) / 2 + sum_{0<k<n/2} (R[k] cos(2 pi j k/n) + I[k] sin(2 pi j k/n)).
// Forward then inverse multiplies the data by n / 2.
void FftRealTransform(s32 n, s32 direction, float* data, s32* ip, float* w);

// Cosine transform.
// direction -1: DCT-II, X[k] = sum_{j<n} a[j] cos(pi (j + 1/2) k / n).
// direction >= 0: DCT-III (unscaled), X[k] = sum_{j<n} a[j] cos(pi j (k + 1/2) / n).
// The DCT-II is undone by halving data[0], applying direction +1 and multiplying by 2 / n.
void FftCosineTransform(s32 n, s32 direction, float* data, s32* ip, float* w);

// Table builders (the transforms call them as needed).
// Twiddles for complex transforms of up to 2 x nw points in w[0 .. nw-1]; sets ip[0] = nw and
// ip[1] = 1 (the cosine table behind it must be rebuilt); builds nothing for nw < 3.
void FftMakeTwiddles(s32 nw, s32* ip, float* w);
// Cosine table of nc values in c (which is w + nw): c[0] = cos(pi/4), c[nc/2] = c[0] / 2 and,
// with d = (pi/4) / (nc/2), c[j] = cos(j d) / 2 and c[nc - j] = sin(j d) / 2 for 0 < j < nc/2;
// sets ip[1] = nc; builds nothing for nc < 2.
void FftMakeCosTable(s32 nc, s32* ip, float* c);

// Sine and cosine of x in [0, pi/4] in double precision from a fixed series, so that the tables
// are the same bits on every platform whatever its math library.
void FftSinCos(double x, double* s, double* c);

#endif
