// The real DFT and the DCT both run on a half-length complex FFT: a split-radix decimation in
// frequency, in place, followed by a bit-reversal permutation. A real-data step turns the
// complex spectrum of the n/2 interleaved pairs into the real spectrum (and back); the DCT adds
// an even/odd fold and a rotation by the cosine table.
//
// Complex sign convention: the forward direction computes X[k] = sum x[j] exp(+2 pi i j k / M),
// the backward direction exp(-2 pi i j k / M); both unscaled.
#include "decoder/transforms.h"

namespace {

const double kQuarterPi = 0.78539816339744830962;

// The twiddle table of a complex transform of up to M = 2 x nw points holds exp(2 pi i k / M)
// for k < M / 4 as (cos, sin) pairs; the other quadrants follow by symmetry.
struct Twiddles {
  const float* table;
  u32 quarter;  // M / 4
};

// exp(sign x 2 pi i a / M) for 0 <= a < 3M/4.
inline void Twiddle(const Twiddles& t, u32 a, float sign, float* re, float* im) {
  float c, s;
  if (a < t.quarter) {
    c = t.table[2 * a];
    s = t.table[2 * a + 1];
  } else if (a < 2 * t.quarter) {
    u32 b = a - t.quarter;
    c = -t.table[2 * b + 1];
    s = t.table[2 * b];
  } else {
    u32 b = a - 2 * t.quarter;
    c = -t.table[2 * b];
    s = -t.table[2 * b + 1];
  }
  *re = c;
  *im = sign * s;
}

// Four-point transform in place, results in bit-reversed order (X0, X2, X1, X3).
inline void Kernel4(float* a, float sign) {
  float x0r = a[0], x0i = a[1], x1r = a[2], x1i = a[3];
  float x2r = a[4], x2i = a[5], x3r = a[6], x3i = a[7];
  float s02r = x0r + x2r, s02i = x0i + x2i, d02r = x0r - x2r, d02i = x0i - x2i;
  float s13r = x1r + x3r, s13i = x1i + x3i, d13r = x1r - x3r, d13i = x1i - x3i;
  a[0] = s02r + s13r;
  a[1] = s02i + s13i;
  a[2] = s02r - s13r;
  a[3] = s02i - s13i;
  // d02 +/- sign x i x d13
  a[4] = d02r - sign * d13i;
  a[5] = d02i + sign * d13r;
  a[6] = d02r + sign * d13i;
  a[7] = d02i - sign * d13r;
}

// Split-radix decimation in frequency of n complex points at a; `stride` = M / n maps this
// size's twiddle exponents onto the table. Output in bit-reversed order.
void SplitRadix(float* a, u32 n, u32 stride, const Twiddles& t, float sign) {
  if (n == 1) return;
  if (n == 2) {
    float xr = a[0] - a[2], xi = a[1] - a[3];
    a[0] += a[2];
    a[1] += a[3];
    a[2] = xr;
    a[3] = xi;
    return;
  }
  if (n == 4) {
    Kernel4(a, sign);
    return;
  }
  u32 q = n / 4;
  float* a1 = a + 2 * q;
  float* a2 = a + 4 * q;
  float* a3 = a + 6 * q;
  for (u32 j = 0; j < q; j++) {
    u32 k = 2 * j;
    float x0r = a[k], x0i = a[k + 1], x1r = a1[k], x1i = a1[k + 1];
    float x2r = a2[k], x2i = a2[k + 1], x3r = a3[k], x3i = a3[k + 1];
    a[k] = x0r + x2r;
    a[k + 1] = x0i + x2i;
    a1[k] = x1r + x3r;
    a1[k + 1] = x1i + x3i;
    float d02r = x0r - x2r, d02i = x0i - x2i, d13r = x1r - x3r, d13i = x1i - x3i;
    float ur = d02r - sign * d13i, ui = d02i + sign * d13r;  // d02 + sign i d13
    float vr = d02r + sign * d13i, vi = d02i - sign * d13r;  // d02 - sign i d13
    if (j == 0) {
      a2[k] = ur;
      a2[k + 1] = ui;
      a3[k] = vr;
      a3[k + 1] = vi;
      continue;
    }
    float w1r = t.table[2 * j * stride], w1i = sign * t.table[2 * j * stride + 1];
    float w3r, w3i;
    Twiddle(t, 3 * j * stride, sign, &w3r, &w3i);
    a2[k] = ur * w1r - ui * w1i;
    a2[k + 1] = ur * w1i + ui * w1r;
    a3[k] = vr * w3r - vi * w3i;
    a3[k + 1] = vr * w3i + vi * w3r;
  }
  SplitRadix(a, 2 * q, stride * 2, t, sign);
  SplitRadix(a2, q, stride * 4, t, sign);
  SplitRadix(a3, q, stride * 4, t, sign);
}

void BitReverse(float* a, u32 n) {
  u32 j = 0;
  for (u32 i = 0; i < n - 1; i++) {
    if (i < j) {
      float r = a[2 * i], m = a[2 * i + 1];
      a[2 * i] = a[2 * j];
      a[2 * i + 1] = a[2 * j + 1];
      a[2 * j] = r;
      a[2 * j + 1] = m;
    }
    u32 bit = n >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
}

// Complex transform of `floats` / 2 points; `nw` is the size of the twiddle table at w.
void ComplexTransform(s32 floats, float* a, s32 nw, const float* w, float sign) {
  u32 n = u32(floats) / 2;
  if (n <= 1) return;
  Twiddles t = {w, u32(nw) / 2};
  SplitRadix(a, n, u32(nw) * 2 / n, t, sign);
  BitReverse(a, n);
}

// Real-data steps: between the complex spectrum Z of the n/2 pairs and the real spectrum A,
// A[k] = Z[k] - W (Z[k] - conj Z[n/2-k]) with W = (1 - sin t) / 2 + i cos t / 2, t = 2 pi k / n;
// the pre step is the inverse with conj W. c holds cos(t)/2 at stride ks, sin(t)/2 mirrored.
void RealPostStep(s32 n, float* a, s32 nc, const float* c) {
  s32 m = n >> 1;
  s32 ks = 2 * nc / m;
  s32 kk = 0;
  for (s32 j = 2; j < m; j += 2) {
    s32 k = n - j;
    kk += ks;
    float wkr = 0.5f - c[nc - kk];
    float wki = c[kk];
    float xr = a[j] - a[k];
    float xi = a[j + 1] + a[k + 1];
    float yr = wkr * xr - wki * xi;
    float yi = wkr * xi + wki * xr;
    a[j] -= yr;
    a[j + 1] -= yi;
    a[k] += yr;
    a[k + 1] -= yi;
  }
}

void RealPreStep(s32 n, float* a, s32 nc, const float* c) {
  s32 m = n >> 1;
  s32 ks = 2 * nc / m;
  s32 kk = 0;
  for (s32 j = 2; j < m; j += 2) {
    s32 k = n - j;
    kk += ks;
    float wkr = 0.5f - c[nc - kk];
    float wki = c[kk];
    float xr = a[j] - a[k];
    float xi = a[j + 1] + a[k + 1];
    float yr = wkr * xr + wki * xi;
    float yi = wkr * xi - wki * xr;
    a[j] -= yr;
    a[j + 1] -= yi;
    a[k] += yr;
    a[k + 1] -= yi;
  }
}

// Rotates the pairs (a[j], a[n-j]) by the angle pi j / (2n) and scales a[n/2] by cos(pi/4).
void CosineStep(s32 n, float* a, s32 nc, const float* c) {
  s32 m = n >> 1;
  s32 ks = nc / n;
  s32 kk = 0;
  for (s32 j = 1; j < m; j++) {
    s32 k = n - j;
    kk += ks;
    float wkr = c[kk] - c[nc - kk];
    float wki = c[kk] + c[nc - kk];
    float xr = wki * a[j] - wkr * a[k];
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
  // exp(2 pi i k / M) for k < M/4 with M = 2 nw: angle pi k / nw, mirrored above pi/4.
  s32 quarter = nw / 2;
  s32 eighth = nw / 4;
  double step = kQuarterPi / double(eighth > 0 ? eighth : 1);
  for (s32 k = 0; k < quarter; k++) {
    double s, c;
    if (k <= eighth) {
      FftSinCos(step * k, &s, &c);
    } else {
      FftSinCos(step * (quarter - k), &c, &s);
    }
    w[2 * k] = float(c);
    w[2 * k + 1] = float(s);
  }
}

void FftMakeCosTable(s32 nc, s32* ip, float* c) {
  ip[1] = nc;
  if (nc < 2) return;
  s32 nch = nc >> 1;
  double delta = kQuarterPi / nch;
  double s0, c0;
  FftSinCos(kQuarterPi, &s0, &c0);
  c[0] = float(c0);
  c[nch] = 0.5f * c[0];
  for (s32 j = 1; j < nch; j++) {
    double s, co;
    FftSinCos(delta * j, &s, &co);
    c[j] = float(0.5 * co);
    c[nc - j] = float(0.5 * s);
  }
}

void FftRealTransform(s32 n, s32 direction, float* a, s32* ip, float* w) {
  EnsureTables(n, n >> 2, ip, w);
  s32 nw = ip[0], nc = ip[1];
  if (direction >= 0) {
    if (n >= 4) ComplexTransform(n, a, nw, w, 1.0f);
    if (n > 4) RealPostStep(n, a, nc, w + nw);
    float xi = a[0] - a[1];
    a[0] += a[1];
    a[1] = xi;
  } else {
    a[1] = 0.5f * (a[0] - a[1]);
    a[0] -= a[1];
    if (n > 4) RealPreStep(n, a, nc, w + nw);
    if (n >= 4) ComplexTransform(n, a, nw, w, -1.0f);
  }
}

void FftCosineTransform(s32 n, s32 direction, float* a, s32* ip, float* w) {
  EnsureTables(n, n, ip, w);
  s32 nw = ip[0], nc = ip[1];
  if (direction < 0) {
    float last = a[n - 1];
    for (s32 j = n - 2; j >= 2; j -= 2) {
      a[j + 1] = a[j] - a[j - 1];
      a[j] += a[j - 1];
    }
    a[1] = a[0] - last;
    a[0] += last;
    if (n > 4) RealPreStep(n, a, nc, w + nw);
    if (n >= 4) ComplexTransform(n, a, nw, w, -1.0f);
  }
  CosineStep(n, a, nc, w + nw);
  if (direction >= 0) {
    if (n >= 4) ComplexTransform(n, a, nw, w, 1.0f);
    if (n > 4) RealPostStep(n, a, nc, w + nw);
    float x = a[0] - a[1];
    a[0] += a[1];
    for (s32 j = 2; j < n; j += 2) {
      a[j - 1] = a[j] - a[j + 1];
      a[j] += a[j + 1];
    }
    a[n - 1] = x;
  }
}
