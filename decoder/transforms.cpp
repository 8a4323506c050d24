// The real DFT and the DCT both run on a half-length complex FFT of the n/2 interleaved pairs:
// a split-radix decimation in frequency, in place, then a bit-reversal permutation. A real-data
// step turns the complex spectrum into the real one (and back); the DCT adds an even/odd fold
// and a rotation by the cosine table. All arithmetic and both tables are single precision.
//
// Complex FFT of n floats (N = n/2 points): fixed kernels for 2, 4, 8 and 16 points; above
// that a radix-4 first stage over the whole array, then radix-4 middle stages down to leaves of
// 64 or 128 points, breadth first up to 512 floats and depth first above. A radix-4 stage
// leaves its second quarter unrotated; the stage below it (the "rotated" form) applies the
// missing rotation as it goes, which is what makes the decomposition split-radix.
//
// Sign convention: the forward direction computes X[k] = sum x[j] exp(+2 pi i j k / N), the
// backward direction exp(-2 pi i j k / N); both unscaled. The backward transform of more than
// 16 points conjugates the input as the first stage reads it and the output as it is reordered;
// for 8 and 16 points it runs the forward kernel and reorders by the negated index.
//
// Twiddle table of size nw (h = nw/2 entries used, d = (pi/4) / h, angles in single precision):
//   w[0] = 1, w[1] = cos(pi/4); for h = 4: w[2], w[3] = cos(2d), sin(2d); for h > 4:
//   w[2] = 0.5 / cos(2d), w[3] = 0.5 / cos(6d) and, for j = 4, 8, ... below h,
//   w[j..j+3] = cos(jd), sin(jd), cos(3jd), -sin(3jd).
// It is followed by the same kind of table for h/2, h/4, ... down to h = 2, each taken from the
// one before, so the table for h sits at w + nw - 2h. The radix-4 first stage uses a table of
// every second angle and makes the ones between from two neighbours: (w_a + w_b) times
// 0.5 / cos of half their distance is the unit vector halfway between them.
#include "decoder/transforms.h"

namespace {

const double kQuarterPi = 0.78539816339744830962;
const double kHalfPi = 1.57079632679489661923;

// Sine and cosine of an angle in [0, 3 pi / 4], through the series on [-pi/4, pi/4].
void SinCosOf(float angle, double* s, double* c) {
  const double x = angle;
  if (x <= kQuarterPi) {
    FftSinCos(x, s, c);
  } else {
    FftSinCos(kHalfPi - x, c, s);
  }
}

double CosOf(float angle) {
  double s, c;
  SinCosOf(angle, &s, &c);
  return c;
}

// ---- Radix-4 stages ----

// The input's imaginary part at `at`; the backward transform's first stage reads it negated.
template <bool kConjugate>
inline float Im(const float* a, s32 at) {
  return kConjugate ? -a[at] : a[at];
}

// One radix-4 butterfly of a stage whose quarters lie m floats apart, at float j of the first:
// sums in place, the two odd outputs turned by w1 and by w3 (cosine, sine; w3's sine is kept
// negated, as in the table). The first point takes no turn, the one at the eighth turn only
// cos(pi/4): they have their own forms below.
template <bool kConjugate>
inline void Butterfly(float* a, s32 j, s32 m, float w1r, float w1i, float w3r, float w3i) {
  const s32 j1 = j + m, j2 = j1 + m, j3 = j2 + m;
  const float x0r = a[j] + a[j2], x0i = Im<kConjugate>(a, j + 1) + Im<kConjugate>(a, j2 + 1);
  const float x1r = a[j] - a[j2], x1i = Im<kConjugate>(a, j + 1) - Im<kConjugate>(a, j2 + 1);
  const float x2r = a[j1] + a[j3], x2i = Im<kConjugate>(a, j1 + 1) + Im<kConjugate>(a, j3 + 1);
  const float x3r = a[j1] - a[j3], x3i = Im<kConjugate>(a, j1 + 1) - Im<kConjugate>(a, j3 + 1);
  a[j] = x0r + x2r;
  a[j + 1] = x0i + x2i;
  a[j1] = x0r - x2r;
  a[j1 + 1] = x0i - x2i;
  float yr = x1r - x3i, yi = x1i + x3r;
  a[j2] = w1r * yr - w1i * yi;
  a[j2 + 1] = w1r * yi + w1i * yr;
  yr = x1r + x3i;
  yi = x1i - x3r;
  a[j3] = w3r * yr + w3i * yi;
  a[j3 + 1] = w3r * yi - w3i * yr;
}

template <bool kConjugate>
inline void ButterflyUnturned(float* a, s32 m) {
  const s32 j1 = m, j2 = j1 + m, j3 = j2 + m;
  const float x0r = a[0] + a[j2], x0i = Im<kConjugate>(a, 1) + Im<kConjugate>(a, j2 + 1);
  const float x1r = a[0] - a[j2], x1i = Im<kConjugate>(a, 1) - Im<kConjugate>(a, j2 + 1);
  const float x2r = a[j1] + a[j3], x2i = Im<kConjugate>(a, j1 + 1) + Im<kConjugate>(a, j3 + 1);
  const float x3r = a[j1] - a[j3], x3i = Im<kConjugate>(a, j1 + 1) - Im<kConjugate>(a, j3 + 1);
  a[0] = x0r + x2r;
  a[1] = x0i + x2i;
  a[j1] = x0r - x2r;
  a[j1 + 1] = x0i - x2i;
  a[j2] = x1r - x3i;
  a[j2 + 1] = x1i + x3r;
  a[j3] = x1r + x3i;
  a[j3 + 1] = x1i - x3r;
}

template <bool kConjugate>
inline void ButterflyEighth(float* a, s32 j, s32 m, float wn4r) {
  const s32 j1 = j + m, j2 = j1 + m, j3 = j2 + m;
  const float x0r = a[j] + a[j2], x0i = Im<kConjugate>(a, j + 1) + Im<kConjugate>(a, j2 + 1);
  const float x1r = a[j] - a[j2], x1i = Im<kConjugate>(a, j + 1) - Im<kConjugate>(a, j2 + 1);
  const float x2r = a[j1] + a[j3], x2i = Im<kConjugate>(a, j1 + 1) + Im<kConjugate>(a, j3 + 1);
  const float x3r = a[j1] - a[j3], x3i = Im<kConjugate>(a, j1 + 1) - Im<kConjugate>(a, j3 + 1);
  a[j] = x0r + x2r;
  a[j + 1] = x0i + x2i;
  a[j1] = x0r - x2r;
  a[j1 + 1] = x0i - x2i;
  float yr = x1r - x3i, yi = x1i + x3r;
  a[j2] = wn4r * (yr - yi);
  a[j2 + 1] = wn4r * (yi + yr);
  yr = x1r + x3i;
  yi = x1i - x3r;
  a[j3] = -wn4r * (yr + yi);
  a[j3 + 1] = -wn4r * (yi - yr);
}

// The first stage over all n floats, with the table of every second angle at w: each pass of
// the loop turns two points by table angles and the two between them by the half-way vector
// of their neighbours, and the same four mirrored below the eighth turn, where the angles are
// pi/2 less and cosine and sine trade places.
template <bool kConjugate>
void FirstStage(s32 n, float* a, const float* w) {
  const s32 mh = n >> 3;
  const s32 m = 2 * mh;
  ButterflyUnturned<kConjugate>(a, m);
  const float wn4r = w[1], csc1 = w[2], csc3 = w[3];
  float wd1r = 1, wd1i = 0, wd3r = 1, wd3i = 0;
  s32 k = 0;
  for (s32 j = 2; j < mh - 2; j += 4) {
    k += 4;
    const float wk1r = csc1 * (wd1r + w[k]);
    const float wk1i = csc1 * (wd1i + w[k + 1]);
    const float wk3r = csc3 * (wd3r + w[k + 2]);
    const float wk3i = csc3 * (wd3i + w[k + 3]);
    wd1r = w[k];
    wd1i = w[k + 1];
    wd3r = w[k + 2];
    wd3i = w[k + 3];
    Butterfly<kConjugate>(a, j, m, wk1r, wk1i, wk3r, wk3i);
    Butterfly<kConjugate>(a, j + 2, m, wd1r, wd1i, wd3r, wd3i);
    Butterfly<kConjugate>(a, m - j, m, wk1i, wk1r, wk3i, wk3r);
    Butterfly<kConjugate>(a, m - j - 2, m, wd1i, wd1r, wd3i, wd3r);
  }
  // The three points around the eighth turn.
  const float wk1r = csc1 * (wd1r + wn4r);
  const float wk1i = csc1 * (wd1i + wn4r);
  const float wk3r = csc3 * (wd3r - wn4r);
  const float wk3i = csc3 * (wd3i - wn4r);
  Butterfly<kConjugate>(a, mh - 2, m, wk1r, wk1i, wk3r, wk3i);
  ButterflyEighth<kConjugate>(a, mh, m, wn4r);
  Butterfly<kConjugate>(a, mh + 2, m, wk1i, wk1r, wk3i, wk3r);
}

// A radix-4 middle stage over n floats with the table for h = n/4 at w.
void MiddleStage(s32 n, float* a, const float* w) {
  const s32 mh = n >> 3;
  const s32 m = 2 * mh;
  ButterflyUnturned<false>(a, m);
  s32 k = 0;
  for (s32 j = 2; j < mh; j += 2) {
    k += 4;
    const float wk1r = w[k], wk1i = w[k + 1], wk3r = w[k + 2], wk3i = w[k + 3];
    Butterfly<false>(a, j, m, wk1r, wk1i, wk3r, wk3i);
    Butterfly<false>(a, m - j, m, wk1i, wk1r, wk3i, wk3r);
  }
  ButterflyEighth<false>(a, mh, m, w[1]);
}

// One butterfly of the rotated stage at float j: the quarters are combined a quarter turn
// apart, and each of the four outputs is turned by its own twiddle: p and q for the first two,
// p3 and q3 (sine kept negated) for the last two.
inline void RotatedButterfly(float* a, s32 j, s32 m, float pr, float pi, float qr, float qi,
                             float p3r, float p3i, float q3r, float q3i) {
  const s32 j1 = j + m, j2 = j1 + m, j3 = j2 + m;
  const float x0r = a[j] - a[j2 + 1], x0i = a[j + 1] + a[j2];
  const float x1r = a[j] + a[j2 + 1], x1i = a[j + 1] - a[j2];
  const float x2r = a[j1] - a[j3 + 1], x2i = a[j1 + 1] + a[j3];
  const float x3r = a[j1] + a[j3 + 1], x3i = a[j1 + 1] - a[j3];
  float y0r = pr * x0r - pi * x0i, y0i = pr * x0i + pi * x0r;
  float y2r = qr * x2r - qi * x2i, y2i = qr * x2i + qi * x2r;
  a[j] = y0r + y2r;
  a[j + 1] = y0i + y2i;
  a[j1] = y0r - y2r;
  a[j1 + 1] = y0i - y2i;
  y0r = p3r * x1r + p3i * x1i;
  y0i = p3r * x1i - p3i * x1r;
  y2r = q3r * x3r + q3i * x3i;
  y2i = q3r * x3i - q3i * x3r;
  a[j2] = y0r + y2r;
  a[j2 + 1] = y0i + y2i;
  a[j3] = y0r - y2r;
  a[j3 + 1] = y0i - y2i;
}

// The middle stage of a block the stage above left unrotated, with the table for h = n/2 at
// w: the rotation comes in as the block is read.
void RotatedStage(s32 n, float* a, const float* w) {
  const s32 mh = n >> 3;
  const s32 m = 2 * mh;
  const float wn4r = w[1];
  float x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i, y0r, y0i, y2r, y2i;
  s32 j0, j1 = m, j2 = j1 + m, j3 = j2 + m;
  x0r = a[0] - a[j2 + 1];
  x0i = a[1] + a[j2];
  x1r = a[0] + a[j2 + 1];
  x1i = a[1] - a[j2];
  x2r = a[j1] - a[j3 + 1];
  x2i = a[j1 + 1] + a[j3];
  x3r = a[j1] + a[j3 + 1];
  x3i = a[j1 + 1] - a[j3];
  y0r = wn4r * (x2r - x2i);
  y0i = wn4r * (x2i + x2r);
  a[0] = x0r + y0r;
  a[1] = x0i + y0i;
  a[j1] = x0r - y0r;
  a[j1 + 1] = x0i - y0i;
  y0r = wn4r * (x3r - x3i);
  y0i = wn4r * (x3i + x3r);
  a[j2] = x1r - y0i;
  a[j2 + 1] = x1i + y0r;
  a[j3] = x1r + y0i;
  a[j3 + 1] = x1i - y0r;
  s32 k = 0, kr = 2 * m;
  for (s32 j = 2; j < mh; j += 2) {
    k += 4;
    const float wk1r = w[k], wk1i = w[k + 1], wk3r = w[k + 2], wk3i = w[k + 3];
    kr -= 4;
    const float wd1i = w[kr], wd1r = w[kr + 1], wd3i = w[kr + 2], wd3r = w[kr + 3];
    RotatedButterfly(a, j, m, wk1r, wk1i, wd1r, wd1i, wk3r, wk3i, wd3r, wd3i);
    RotatedButterfly(a, m - j, m, wd1i, wd1r, wk1i, wk1r, wd3i, wd3r, wk3i, wk3r);
  }
  const float wk1r = w[m], wk1i = w[m + 1];
  j0 = mh;
  j1 = j0 + m;
  j2 = j1 + m;
  j3 = j2 + m;
  x0r = a[j0] - a[j2 + 1];
  x0i = a[j0 + 1] + a[j2];
  x1r = a[j0] + a[j2 + 1];
  x1i = a[j0 + 1] - a[j2];
  x2r = a[j1] - a[j3 + 1];
  x2i = a[j1 + 1] + a[j3];
  x3r = a[j1] + a[j3 + 1];
  x3i = a[j1 + 1] - a[j3];
  y0r = wk1r * x0r - wk1i * x0i;
  y0i = wk1r * x0i + wk1i * x0r;
  y2r = wk1i * x2r - wk1r * x2i;
  y2i = wk1i * x2i + wk1r * x2r;
  a[j0] = y0r + y2r;
  a[j0 + 1] = y0i + y2i;
  a[j1] = y0r - y2r;
  a[j1 + 1] = y0i - y2i;
  y0r = wk1i * x1r - wk1r * x1i;
  y0i = wk1i * x1i + wk1r * x1r;
  y2r = wk1r * x3r - wk1i * x3i;
  y2i = wk1r * x3i + wk1i * x3r;
  a[j2] = y0r - y2r;
  a[j2 + 1] = y0i - y2i;
  a[j3] = y0r + y2r;
  a[j3 + 1] = y0i + y2i;
}

// ---- Fixed kernels (output in bit-reversed order) ----

// 16 points (32 floats) with the table for h = 4 at w.
void Kernel16(float* a, const float* w) {
  const float wn4r = w[1], wk1r = w[2], wk1i = w[3];
  float x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;
  float y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i, y4r, y4i, y5r, y5i, y6r, y6i, y7r, y7i;
  float y8r, y8i, y9r, y9i, y10r, y10i, y11r, y11i, y12r, y12i, y13r, y13i, y14r, y14i, y15r, y15i;
  x0r = a[0] + a[16];
  x0i = a[1] + a[17];
  x1r = a[0] - a[16];
  x1i = a[1] - a[17];
  x2r = a[8] + a[24];
  x2i = a[9] + a[25];
  x3r = a[8] - a[24];
  x3i = a[9] - a[25];
  y0r = x0r + x2r;
  y0i = x0i + x2i;
  y4r = x0r - x2r;
  y4i = x0i - x2i;
  y8r = x1r - x3i;
  y8i = x1i + x3r;
  y12r = x1r + x3i;
  y12i = x1i - x3r;
  x0r = a[2] + a[18];
  x0i = a[3] + a[19];
  x1r = a[2] - a[18];
  x1i = a[3] - a[19];
  x2r = a[10] + a[26];
  x2i = a[11] + a[27];
  x3r = a[10] - a[26];
  x3i = a[11] - a[27];
  y1r = x0r + x2r;
  y1i = x0i + x2i;
  y5r = x0r - x2r;
  y5i = x0i - x2i;
  x0r = x1r - x3i;
  x0i = x1i + x3r;
  y9r = wk1r * x0r - wk1i * x0i;
  y9i = wk1r * x0i + wk1i * x0r;
  x0r = x1r + x3i;
  x0i = x1i - x3r;
  y13r = wk1i * x0r - wk1r * x0i;
  y13i = wk1i * x0i + wk1r * x0r;
  x0r = a[4] + a[20];
  x0i = a[5] + a[21];
  x1r = a[4] - a[20];
  x1i = a[5] - a[21];
  x2r = a[12] + a[28];
  x2i = a[13] + a[29];
  x3r = a[12] - a[28];
  x3i = a[13] - a[29];
  y2r = x0r + x2r;
  y2i = x0i + x2i;
  y6r = x0r - x2r;
  y6i = x0i - x2i;
  x0r = x1r - x3i;
  x0i = x1i + x3r;
  y10r = wn4r * (x0r - x0i);
  y10i = wn4r * (x0i + x0r);
  x0r = x1r + x3i;
  x0i = x1i - x3r;
  y14r = wn4r * (x0r + x0i);
  y14i = wn4r * (x0i - x0r);
  x0r = a[6] + a[22];
  x0i = a[7] + a[23];
  x1r = a[6] - a[22];
  x1i = a[7] - a[23];
  x2r = a[14] + a[30];
  x2i = a[15] + a[31];
  x3r = a[14] - a[30];
  x3i = a[15] - a[31];
  y3r = x0r + x2r;
  y3i = x0i + x2i;
  y7r = x0r - x2r;
  y7i = x0i - x2i;
  x0r = x1r - x3i;
  x0i = x1i + x3r;
  y11r = wk1i * x0r - wk1r * x0i;
  y11i = wk1i * x0i + wk1r * x0r;
  x0r = x1r + x3i;
  x0i = x1i - x3r;
  y15r = wk1r * x0r - wk1i * x0i;
  y15i = wk1r * x0i + wk1i * x0r;
  x0r = y12r - y14r;
  x0i = y12i - y14i;
  x1r = y12r + y14r;
  x1i = y12i + y14i;
  x2r = y13r - y15r;
  x2i = y13i - y15i;
  x3r = y13r + y15r;
  x3i = y13i + y15i;
  a[24] = x0r + x2r;
  a[25] = x0i + x2i;
  a[26] = x0r - x2r;
  a[27] = x0i - x2i;
  a[28] = x1r - x3i;
  a[29] = x1i + x3r;
  a[30] = x1r + x3i;
  a[31] = x1i - x3r;
  x0r = y8r + y10r;
  x0i = y8i + y10i;
  x1r = y8r - y10r;
  x1i = y8i - y10i;
  x2r = y9r + y11r;
  x2i = y9i + y11i;
  x3r = y9r - y11r;
  x3i = y9i - y11i;
  a[16] = x0r + x2r;
  a[17] = x0i + x2i;
  a[18] = x0r - x2r;
  a[19] = x0i - x2i;
  a[20] = x1r - x3i;
  a[21] = x1i + x3r;
  a[22] = x1r + x3i;
  a[23] = x1i - x3r;
  x0r = y5r - y7i;
  x0i = y5i + y7r;
  x2r = wn4r * (x0r - x0i);
  x2i = wn4r * (x0i + x0r);
  x0r = y5r + y7i;
  x0i = y5i - y7r;
  x3r = wn4r * (x0r - x0i);
  x3i = wn4r * (x0i + x0r);
  x0r = y4r - y6i;
  x0i = y4i + y6r;
  x1r = y4r + y6i;
  x1i = y4i - y6r;
  a[8] = x0r + x2r;
  a[9] = x0i + x2i;
  a[10] = x0r - x2r;
  a[11] = x0i - x2i;
  a[12] = x1r - x3i;
  a[13] = x1i + x3r;
  a[14] = x1r + x3i;
  a[15] = x1i - x3r;
  x0r = y0r + y2r;
  x0i = y0i + y2i;
  x1r = y0r - y2r;
  x1i = y0i - y2i;
  x2r = y1r + y3r;
  x2i = y1i + y3i;
  x3r = y1r - y3r;
  x3i = y1i - y3i;
  a[0] = x0r + x2r;
  a[1] = x0i + x2i;
  a[2] = x0r - x2r;
  a[3] = x0i - x2i;
  a[4] = x1r - x3i;
  a[5] = x1i + x3r;
  a[6] = x1r + x3i;
  a[7] = x1i - x3r;
}

// 16 points of a block left unrotated, with the table for h = 16 at w.
void Kernel16Rotated(float* a, const float* w) {
  const float wn4r = w[1], wk1r = w[4], wk1i = w[5], wk3r = w[6], wk3i = -w[7];
  const float wk2r = w[8], wk2i = w[9];
  float x0r, x0i, x1r, x1i, x2r, x2i;
  float y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i, y4r, y4i, y5r, y5i, y6r, y6i, y7r, y7i;
  float y8r, y8i, y9r, y9i, y10r, y10i, y11r, y11i, y12r, y12i, y13r, y13i, y14r, y14i, y15r, y15i;
  x1r = a[0] - a[17];
  x1i = a[1] + a[16];
  x0r = a[8] - a[25];
  x0i = a[9] + a[24];
  x2r = wn4r * (x0r - x0i);
  x2i = wn4r * (x0i + x0r);
  y0r = x1r + x2r;
  y0i = x1i + x2i;
  y4r = x1r - x2r;
  y4i = x1i - x2i;
  x1r = a[0] + a[17];
  x1i = a[1] - a[16];
  x0r = a[8] + a[25];
  x0i = a[9] - a[24];
  x2r = wn4r * (x0r - x0i);
  x2i = wn4r * (x0i + x0r);
  y8r = x1r - x2i;
  y8i = x1i + x2r;
  y12r = x1r + x2i;
  y12i = x1i - x2r;
  x0r = a[2] - a[19];
  x0i = a[3] + a[18];
  x1r = wk1r * x0r - wk1i * x0i;
  x1i = wk1r * x0i + wk1i * x0r;
  x0r = a[10] - a[27];
  x0i = a[11] + a[26];
  x2r = wk3i * x0r - wk3r * x0i;
  x2i = wk3i * x0i + wk3r * x0r;
  y1r = x1r + x2r;
  y1i = x1i + x2i;
  y5r = x1r - x2r;
  y5i = x1i - x2i;
  x0r = a[2] + a[19];
  x0i = a[3] - a[18];
  x1r = wk3r * x0r - wk3i * x0i;
  x1i = wk3r * x0i + wk3i * x0r;
  x0r = a[10] + a[27];
  x0i = a[11] - a[26];
  x2r = wk1r * x0r + wk1i * x0i;
  x2i = wk1r * x0i - wk1i * x0r;
  y9r = x1r - x2r;
  y9i = x1i - x2i;
  y13r = x1r + x2r;
  y13i = x1i + x2i;
  x0r = a[4] - a[21];
  x0i = a[5] + a[20];
  x1r = wk2r * x0r - wk2i * x0i;
  x1i = wk2r * x0i + wk2i * x0r;
  x0r = a[12] - a[29];
  x0i = a[13] + a[28];
  x2r = wk2i * x0r - wk2r * x0i;
  x2i = wk2i * x0i + wk2r * x0r;
  y2r = x1r + x2r;
  y2i = x1i + x2i;
  y6r = x1r - x2r;
  y6i = x1i - x2i;
  x0r = a[4] + a[21];
  x0i = a[5] - a[20];
  x1r = wk2i * x0r - wk2r * x0i;
  x1i = wk2i * x0i + wk2r * x0r;
  x0r = a[12] + a[29];
  x0i = a[13] - a[28];
  x2r = wk2r * x0r - wk2i * x0i;
  x2i = wk2r * x0i + wk2i * x0r;
  y10r = x1r - x2r;
  y10i = x1i - x2i;
  y14r = x1r + x2r;
  y14i = x1i + x2i;
  x0r = a[6] - a[23];
  x0i = a[7] + a[22];
  x1r = wk3r * x0r - wk3i * x0i;
  x1i = wk3r * x0i + wk3i * x0r;
  x0r = a[14] - a[31];
  x0i = a[15] + a[30];
  x2r = wk1i * x0r - wk1r * x0i;
  x2i = wk1i * x0i + wk1r * x0r;
  y3r = x1r + x2r;
  y3i = x1i + x2i;
  y7r = x1r - x2r;
  y7i = x1i - x2i;
  x0r = a[6] + a[23];
  x0i = a[7] - a[22];
  x1r = wk1i * x0r + wk1r * x0i;
  x1i = wk1i * x0i - wk1r * x0r;
  x0r = a[14] + a[31];
  x0i = a[15] - a[30];
  x2r = wk3i * x0r - wk3r * x0i;
  x2i = wk3i * x0i + wk3r * x0r;
  y11r = x1r + x2r;
  y11i = x1i + x2i;
  y15r = x1r - x2r;
  y15i = x1i - x2i;
  x1r = y0r + y2r;
  x1i = y0i + y2i;
  x2r = y1r + y3r;
  x2i = y1i + y3i;
  a[0] = x1r + x2r;
  a[1] = x1i + x2i;
  a[2] = x1r - x2r;
  a[3] = x1i - x2i;
  x1r = y0r - y2r;
  x1i = y0i - y2i;
  x2r = y1r - y3r;
  x2i = y1i - y3i;
  a[4] = x1r - x2i;
  a[5] = x1i + x2r;
  a[6] = x1r + x2i;
  a[7] = x1i - x2r;
  x1r = y4r - y6i;
  x1i = y4i + y6r;
  x0r = y5r - y7i;
  x0i = y5i + y7r;
  x2r = wn4r * (x0r - x0i);
  x2i = wn4r * (x0i + x0r);
  a[8] = x1r + x2r;
  a[9] = x1i + x2i;
  a[10] = x1r - x2r;
  a[11] = x1i - x2i;
  x1r = y4r + y6i;
  x1i = y4i - y6r;
  x0r = y5r + y7i;
  x0i = y5i - y7r;
  x2r = wn4r * (x0r - x0i);
  x2i = wn4r * (x0i + x0r);
  a[12] = x1r - x2i;
  a[13] = x1i + x2r;
  a[14] = x1r + x2i;
  a[15] = x1i - x2r;
  x1r = y8r + y10r;
  x1i = y8i + y10i;
  x2r = y9r - y11r;
  x2i = y9i - y11i;
  a[16] = x1r + x2r;
  a[17] = x1i + x2i;
  a[18] = x1r - x2r;
  a[19] = x1i - x2i;
  x1r = y8r - y10r;
  x1i = y8i - y10i;
  x2r = y9r + y11r;
  x2i = y9i + y11i;
  a[20] = x1r - x2i;
  a[21] = x1i + x2r;
  a[22] = x1r + x2i;
  a[23] = x1i - x2r;
  x1r = y12r - y14i;
  x1i = y12i + y14r;
  x0r = y13r + y15i;
  x0i = y13i - y15r;
  x2r = wn4r * (x0r - x0i);
  x2i = wn4r * (x0i + x0r);
  a[24] = x1r + x2r;
  a[25] = x1i + x2i;
  a[26] = x1r - x2r;
  a[27] = x1i - x2i;
  x1r = y12r + y14i;
  x1i = y12i - y14r;
  x0r = y13r - y15i;
  x0i = y13i + y15r;
  x2r = wn4r * (x0r - x0i);
  x2i = wn4r * (x0i + x0r);
  a[28] = x1r - x2i;
  a[29] = x1i + x2r;
  a[30] = x1r + x2i;
  a[31] = x1i - x2r;
}

// 8 points (16 floats); only cos(pi/4) of the table at w is used.
void Kernel8(float* a, const float* w) {
  const float wn4r = w[1];
  float x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;
  float y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i, y4r, y4i, y5r, y5i, y6r, y6i, y7r, y7i;
  x0r = a[0] + a[8];
  x0i = a[1] + a[9];
  x1r = a[0] - a[8];
  x1i = a[1] - a[9];
  x2r = a[4] + a[12];
  x2i = a[5] + a[13];
  x3r = a[4] - a[12];
  x3i = a[5] - a[13];
  y0r = x0r + x2r;
  y0i = x0i + x2i;
  y2r = x0r - x2r;
  y2i = x0i - x2i;
  y1r = x1r - x3i;
  y1i = x1i + x3r;
  y3r = x1r + x3i;
  y3i = x1i - x3r;
  x0r = a[2] + a[10];
  x0i = a[3] + a[11];
  x1r = a[2] - a[10];
  x1i = a[3] - a[11];
  x2r = a[6] + a[14];
  x2i = a[7] + a[15];
  x3r = a[6] - a[14];
  x3i = a[7] - a[15];
  y4r = x0r + x2r;
  y4i = x0i + x2i;
  y6r = x0r - x2r;
  y6i = x0i - x2i;
  x0r = x1r - x3i;
  x0i = x1i + x3r;
  x2r = x1r + x3i;
  x2i = x1i - x3r;
  y5r = wn4r * (x0r - x0i);
  y5i = wn4r * (x0r + x0i);
  y7r = wn4r * (x2r - x2i);
  y7i = wn4r * (x2r + x2i);
  a[8] = y1r + y5r;
  a[9] = y1i + y5i;
  a[10] = y1r - y5r;
  a[11] = y1i - y5i;
  a[12] = y3r - y7i;
  a[13] = y3i + y7r;
  a[14] = y3r + y7i;
  a[15] = y3i - y7r;
  a[0] = y0r + y4r;
  a[1] = y0i + y4i;
  a[2] = y0r - y4r;
  a[3] = y0i - y4i;
  a[4] = y2r - y6i;
  a[5] = y2i + y6r;
  a[6] = y2r + y6i;
  a[7] = y2i - y6r;
}

// 8 points of a block left unrotated, with the table for h = 4 at w.
void Kernel8Rotated(float* a, const float* w) {
  const float wn4r = w[1], wk1r = w[2], wk1i = w[3];
  float x0r, x0i, x1r, x1i;
  float y0r, y0i, y1r, y1i, y2r, y2i, y3r, y3i, y4r, y4i, y5r, y5i, y6r, y6i, y7r, y7i;
  y0r = a[0] - a[9];
  y0i = a[1] + a[8];
  y1r = a[0] + a[9];
  y1i = a[1] - a[8];
  x0r = a[4] - a[13];
  x0i = a[5] + a[12];
  y2r = wn4r * (x0r - x0i);
  y2i = wn4r * (x0i + x0r);
  x0r = a[4] + a[13];
  x0i = a[5] - a[12];
  y3r = wn4r * (x0r - x0i);
  y3i = wn4r * (x0i + x0r);
  x0r = a[2] - a[11];
  x0i = a[3] + a[10];
  y4r = wk1r * x0r - wk1i * x0i;
  y4i = wk1r * x0i + wk1i * x0r;
  x0r = a[2] + a[11];
  x0i = a[3] - a[10];
  y5r = wk1i * x0r - wk1r * x0i;
  y5i = wk1i * x0i + wk1r * x0r;
  x0r = a[6] - a[15];
  x0i = a[7] + a[14];
  y6r = wk1i * x0r - wk1r * x0i;
  y6i = wk1i * x0i + wk1r * x0r;
  x0r = a[6] + a[15];
  x0i = a[7] - a[14];
  y7r = wk1r * x0r - wk1i * x0i;
  y7i = wk1r * x0i + wk1i * x0r;
  x0r = y0r + y2r;
  x0i = y0i + y2i;
  x1r = y4r + y6r;
  x1i = y4i + y6i;
  a[0] = x0r + x1r;
  a[1] = x0i + x1i;
  a[2] = x0r - x1r;
  a[3] = x0i - x1i;
  x0r = y0r - y2r;
  x0i = y0i - y2i;
  x1r = y4r - y6r;
  x1i = y4i - y6i;
  a[4] = x0r - x1i;
  a[5] = x0i + x1r;
  a[6] = x0r + x1i;
  a[7] = x0i - x1r;
  x0r = y1r - y3i;
  x0i = y1i + y3r;
  x1r = y5r - y7r;
  x1i = y5i - y7i;
  a[8] = x0r + x1r;
  a[9] = x0i + x1i;
  a[10] = x0r - x1r;
  a[11] = x0i - x1i;
  x0r = y1r + y3i;
  x0i = y1i - y3r;
  x1r = y5r + y7r;
  x1i = y5i + y7i;
  a[12] = x0r - x1i;
  a[13] = x0i + x1r;
  a[14] = x0r + x1i;
  a[15] = x0i - x1r;
}

// 4 points in natural order; the backward form has the opposite sign of i.
void Kernel4(float* a, bool backward) {
  const float x0r = a[0] + a[4], x0i = a[1] + a[5];
  const float x1r = a[0] - a[4], x1i = a[1] - a[5];
  const float x2r = a[2] + a[6], x2i = a[3] + a[7];
  const float x3r = a[2] - a[6], x3i = a[3] - a[7];
  a[0] = x0r + x2r;
  a[1] = x0i + x2i;
  a[4] = x0r - x2r;
  a[5] = x0i - x2i;
  if (!backward) {
    a[2] = x1r - x3i;
    a[3] = x1i + x3r;
    a[6] = x1r + x3i;
    a[7] = x1i - x3r;
  } else {
    a[2] = x1r + x3i;
    a[3] = x1i - x3r;
    a[6] = x1r - x3i;
    a[7] = x1i + x3r;
  }
}

// 2 points: the same in both directions.
void Kernel2(float* a) {
  const float x0r = a[0] - a[2], x0i = a[1] - a[3];
  a[0] += a[2];
  a[1] += a[3];
  a[2] = x0r;
  a[3] = x0i;
}

// ---- Stage order below the first stage ----

// A middle stage over n floats, plain or rotated, each with its table.
void Stage(s32 n, bool rotated, float* a, s32 nw, const float* w) {
  if (rotated) {
    RotatedStage(n, a, w + nw - n);
  } else {
    MiddleStage(n, a, w + nw - (n >> 1));
  }
}

// The fixed kernel for a block of 32 or 16 floats.
void PlainKernel(s32 floats, float* a, s32 nw, const float* w) {
  if (floats == 32) {
    Kernel16(a, w + nw - 8);
  } else {
    Kernel8(a, w + nw - 8);
  }
}

void RotatedKernel(s32 floats, float* a, s32 nw, const float* w) {
  if (floats == 32) {
    Kernel16Rotated(a, w + nw - 32);
  } else {
    Kernel8Rotated(a, w + nw - 8);
  }
}

// The four kernels of a 128- or 64-float block after its stage: the second one rotated (its
// stage left it unrotated), the last one rotated when the block's own stage was.
void BlockKernels(s32 n, float* a, s32 nw, const float* w, bool rotated) {
  const s32 b = n / 4;
  PlainKernel(b, a, nw, w);
  RotatedKernel(b, a + b, nw, w);
  PlainKernel(b, a + 2 * b, nw, w);
  if (rotated) {
    RotatedKernel(b, a + 3 * b, nw, w);
  } else {
    PlainKernel(b, a + 3 * b, nw, w);
  }
}

// A block of 256 or 512 floats whose own stage has run: its four quarters stage by stage,
// breadth first. The second quarter is rotated, and the last one when `regular` is 0.
void Leaf(s32 n, s32 regular, float* a, s32 nw, const float* w) {
  const s32 q = n / 4;
  for (s32 i = 0; i < 4; i++) {
    const bool rotated = i == 1 || (i == 3 && !regular);
    Stage(q, rotated, a + i * q, nw, w);
    BlockKernels(q, a + i * q, nw, w, rotated);
  }
}

// Before the k-th leaf of n floats from the end (ending at float j), the stages above it that
// have not run yet: one when k is not a multiple of 4, else one per level whose count ends
// there. Returns whether the leaf is a plain block.
s32 StagesAboveLeaf(s32 n, s32 j, s32 k, float* a, s32 nw, const float* w) {
  if ((k & 3) != 0) {
    const s32 regular = k & 1;
    Stage(n, !regular, a + j - n, nw, w);
    return regular;
  }
  s32 m = n;
  s32 i = k;
  for (; (i & 3) == 0; i >>= 2) m <<= 2;
  const s32 regular = i & 1;
  for (; m > 128; m >>= 2) Stage(m, !regular, a + j - m, nw, w);
  return regular;
}

// Depth first over more than 512 floats: the last leaf's chain of stages, then every leaf from
// the end towards the start, each after the stages above it.
void DepthFirst(s32 n, float* a, s32 nw, const float* w) {
  s32 m = n;
  while (m > 512) {
    m >>= 2;
    Stage(m, false, a + n - m, nw, w);
  }
  Leaf(m, 1, a + n - m, nw, w);
  s32 k = 0;
  for (s32 j = n - m; j > 0; j -= m) {
    k++;
    const s32 regular = StagesAboveLeaf(m, j, k, a, nw, w);
    Leaf(m, regular, a + j - m, nw, w);
  }
}

// ---- Reordering ----

inline u32 ReversedIndex(u32 i, u32 bits) {
  u32 r = 0;
  for (u32 b = 0; b < bits; b++) r |= ((i >> b) & 1u) << (bits - 1 - b);
  return r;
}

// Bit-reversal of n/2 points; with `conjugate` every imaginary part is negated as well.
void BitReverse(s32 n, float* a, bool conjugate) {
  const u32 points = u32(n) >> 1;
  u32 j = 0;
  for (u32 i = 0; i + 1 < points; i++) {
    if (i < j) {
      const float r = a[2 * i], m = a[2 * i + 1];
      a[2 * i] = a[2 * j];
      a[2 * i + 1] = a[2 * j + 1];
      a[2 * j] = r;
      a[2 * j + 1] = m;
    }
    u32 bit = points >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
  if (conjugate)
    for (u32 i = 1; i < u32(n); i += 2) a[i] = -a[i];
}

// The 8 or 16 points of a fixed kernel in natural order; with `negated` point k takes what the
// kernel produced for -k (the backward transform from the forward kernel).
template <u32 kPoints>
void ReorderKernel(float* a, bool negated) {
  u32 bits = 0;
  while ((1u << bits) < kPoints) bits++;
  float in[2 * kPoints];
  for (u32 i = 0; i < 2 * kPoints; i++) in[i] = a[i];
  for (u32 k = 0; k < kPoints; k++) {
    const u32 from = ReversedIndex(negated ? (kPoints - k) % kPoints : k, bits);
    a[2 * k] = in[2 * from];
    a[2 * k + 1] = in[2 * from + 1];
  }
}

// ---- Complex transforms of n floats ----

void ComplexTransform(s32 n, float* a, s32 nw, const float* w, bool backward) {
  if (n > 32) {
    if (backward) {
      FirstStage<true>(n, a, w + nw - (n >> 2));
    } else {
      FirstStage<false>(n, a, w + nw - (n >> 2));
    }
    if (n > 512) {
      DepthFirst(n, a, nw, w);
    } else if (n > 128) {
      Leaf(n, 1, a, nw, w);
    } else {
      BlockKernels(n, a, nw, w, false);
    }
    BitReverse(n, a, backward);
  } else if (n == 32) {
    Kernel16(a, w + nw - 8);
    ReorderKernel<16>(a, backward);
  } else if (n == 16) {
    Kernel8(a, w);
    ReorderKernel<8>(a, backward);
  } else if (n == 8) {
    Kernel4(a, backward);
  } else if (n == 4) {
    Kernel2(a);
  }
}

// ---- Real-data steps and the cosine rotation ----

// Between the complex spectrum Z of the n/2 pairs and the real spectrum A (the post step):
// A[k] = Z[k] - W (Z[k] - conj Z[n/2-k]) with W = (1 - sin t) / 2 + i cos t / 2, t = 2 pi k / n;
// the pre step is the inverse, with conj W. c holds cos(t)/2 at stride ks, sin(t)/2 mirrored.
void RealStep(s32 n, float* a, s32 nc, const float* c, bool pre) {
  const float sign = pre ? -1.0f : 1.0f;
  const s32 m = n >> 1;
  const s32 ks = 2 * nc / m;
  s32 kk = 0;
  for (s32 j = 2; j < m; j += 2) {
    const s32 k = n - j;
    kk += ks;
    const float wkr = 0.5f - c[nc - kk];
    const float wki = sign * c[kk];
    const float xr = a[j] - a[k];
    const float xi = a[j + 1] + a[k + 1];
    const float yr = wkr * xr - wki * xi;
    const float yi = wkr * xi + wki * xr;
    a[j] -= yr;
    a[j + 1] -= yi;
    a[k] += yr;
    a[k + 1] -= yi;
  }
}

// Rotates the pairs (a[j], a[n-j]) by the angle pi j / (2n) and scales a[n/2] by cos(pi/4).
void CosineStep(s32 n, float* a, s32 nc, const float* c) {
  const s32 m = n >> 1;
  const s32 ks = nc / n;
  s32 kk = 0;
  for (s32 j = 1; j < m; j++) {
    const s32 k = n - j;
    kk += ks;
    const float wkr = c[kk] - c[nc - kk];
    const float wki = c[kk] + c[nc - kk];
    const float xr = wki * a[j] - wkr * a[k];
    a[j] = wkr * a[j] + wki * a[k];
    a[k] = xr;
  }
  a[m] *= c[0];
}

void EnsureTables(s32 n, s32 cosineNeeded, s32* ip, float* w) {
  if (n > 4 * ip[0]) FftMakeTwiddles(n >> 2, ip, w);
  if (cosineNeeded > ip[1]) FftMakeCosTable(cosineNeeded, ip, w + ip[0]);
}

}  // namespace

void FftSinCos(double x, double* s, double* c) {
  double x2 = x * x;
  double sp = 1.0, cp = 1.0;
  for (int k = 11; k >= 1; k--) {
    sp = 1.0 - x2 / double((2 * k) * (2 * k + 1)) * sp;
    cp = 1.0 - x2 / double((2 * k - 1) * (2 * k)) * cp;
  }
  *s = x * sp;
  *c = cp;
}

u32 FftIndexWords(u32 n) {
  u32 half = n / 2, r = 0;
  while ((r + 1) * (r + 1) <= half) r++;
  // round(sqrt(half)): up when half > (r + 1/2)^2, i.e. 4 half > 4r^2 + 4r + 1.
  if (4 * half > 4 * r * r + 4 * r + 1) r++;
  return r + 2;
}

void FftMakeTwiddles(s32 nw, s32* ip, float* w) {
  ip[0] = nw;
  ip[1] = 1;
  if (nw < 3) return;
  s32 nwh = nw >> 1;
  const float delta = float(kQuarterPi / nwh);
  const float wn4r = float(CosOf(delta * float(nwh)));
  w[0] = 1;
  w[1] = wn4r;
  if (nwh == 4) {
    double s, c;
    SinCosOf(delta * 2.0f, &s, &c);
    w[2] = float(c);
    w[3] = float(s);
  } else if (nwh > 4) {
    w[2] = float(0.5 / CosOf(delta * 2.0f));
    w[3] = float(0.5 / CosOf(delta * 6.0f));
    for (s32 j = 4; j < nwh; j += 4) {
      double s1, c1, s3, c3;
      SinCosOf(delta * float(j), &s1, &c1);
      SinCosOf((3.0f * delta) * float(j), &s3, &c3);
      w[j] = float(c1);
      w[j + 1] = float(s1);
      w[j + 2] = float(c3);
      w[j + 3] = float(-s3);
    }
  }
  // Each smaller table takes every second angle of the one before it.
  s32 nw0 = 0;
  while (nwh > 2) {
    const s32 nw1 = nw0 + nwh;
    nwh >>= 1;
    w[nw1] = 1;
    w[nw1 + 1] = wn4r;
    if (nwh == 4) {
      w[nw1 + 2] = w[nw0 + 4];
      w[nw1 + 3] = w[nw0 + 5];
    } else if (nwh > 4) {
      w[nw1 + 2] = float(0.5 / double(w[nw0 + 4]));
      w[nw1 + 3] = float(0.5 / double(w[nw0 + 6]));
      for (s32 j = 4; j < nwh; j += 4) {
        w[nw1 + j] = w[nw0 + 2 * j];
        w[nw1 + j + 1] = w[nw0 + 2 * j + 1];
        w[nw1 + j + 2] = w[nw0 + 2 * j + 2];
        w[nw1 + j + 3] = w[nw0 + 2 * j + 3];
      }
    }
    nw0 = nw1;
  }
}

void FftMakeCosTable(s32 nc, s32* ip, float* c) {
  ip[1] = nc;
  if (nc < 2) return;
  const s32 nch = nc >> 1;
  const float delta = float(kQuarterPi / nch);
  c[0] = float(CosOf(delta * float(nch)));
  c[nch] = 0.5f * c[0];
  for (s32 j = 1; j < nch; j++) {
    double s, co;
    SinCosOf(delta * float(j), &s, &co);
    c[j] = float(0.5 * co);
    c[nc - j] = float(0.5 * s);
  }
}

void FftRealTransform(s32 n, s32 direction, float* a, s32* ip, float* w) {
  EnsureTables(n, n >> 2, ip, w);
  const s32 nw = ip[0], nc = ip[1];
  if (direction >= 0) {
    if (n >= 4) ComplexTransform(n, a, nw, w, false);
    if (n > 4) RealStep(n, a, nc, w + nw, false);
    const float xi = a[0] - a[1];
    a[0] += a[1];
    a[1] = xi;
  } else {
    a[1] = 0.5f * (a[0] - a[1]);
    a[0] -= a[1];
    if (n > 4) RealStep(n, a, nc, w + nw, true);
    if (n >= 4) ComplexTransform(n, a, nw, w, true);
  }
}

void FftCosineTransform(s32 n, s32 direction, float* a, s32* ip, float* w) {
  EnsureTables(n, n, ip, w);
  const s32 nw = ip[0], nc = ip[1];
  if (direction < 0) {
    const float last = a[n - 1];
    for (s32 j = n - 2; j >= 2; j -= 2) {
      a[j + 1] = a[j] - a[j - 1];
      a[j] += a[j - 1];
    }
    a[1] = a[0] - last;
    a[0] += last;
    if (n > 4) RealStep(n, a, nc, w + nw, true);
    if (n >= 4) ComplexTransform(n, a, nw, w, true);
  }
  CosineStep(n, a, nc, w + nw);
  if (direction >= 0) {
    if (n >= 4) ComplexTransform(n, a, nw, w, false);
    if (n > 4) RealStep(n, a, nc, w + nw, false);
    const float x = a[0] - a[1];
    a[0] += a[1];
    for (s32 j = 2; j < n; j += 2) {
      a[j - 1] = a[j] - a[j + 1];
      a[j] += a[j + 1];
    }
    a[n - 1] = x;
  }
}
