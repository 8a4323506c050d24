// Nanoseconds per transform for the audio lengths: real DFT and DCT, both directions, of the
// module's split-radix form beside the plain recursive decimation it replaced (kept here,
// with its (cos, sin) twiddle pairs, only as the yardstick).
#include <stdio.h>

#include <chrono>
#include <vector>

#include "decoder/transforms.h"

namespace {

typedef void (*TransformFunc)(s32, s32, float*, s32*, float*);

// ---- The earlier form: a recursive split-radix decimation over (cos, sin) pairs ----
namespace plain {

const double kQuarterPi = 0.78539816339744830962;

struct Twiddles {
  const float* table;
  u32 quarter;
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
void Complex(s32 floats, float* a, s32 nw, const float* w, float sign) {
  u32 n = u32(floats) / 2;
  if (n <= 1) return;
  Twiddles t = {w, u32(nw) / 2};
  SplitRadix(a, n, u32(nw) * 2 / n, t, sign);
  BitReverse(a, n);
}

void Step(s32 n, float* a, s32 nc, const float* c, float sign) {
  s32 m = n >> 1, ks = 2 * nc / m, kk = 0;
  for (s32 j = 2; j < m; j += 2) {
    s32 k = n - j;
    kk += ks;
    float wkr = 0.5f - c[nc - kk], wki = sign * c[kk];
    float xr = a[j] - a[k], xi = a[j + 1] + a[k + 1];
    float yr = wkr * xr - wki * xi, yi = wkr * xi + wki * xr;
    a[j] -= yr;
    a[j + 1] -= yi;
    a[k] += yr;
    a[k + 1] -= yi;
  }
}

void Rotate(s32 n, float* a, s32 nc, const float* c) {
  s32 m = n >> 1, ks = nc / n, kk = 0;
  for (s32 j = 1; j < m; j++) {
    s32 k = n - j;
    kk += ks;
    float wkr = c[kk] - c[nc - kk], wki = c[kk] + c[nc - kk];
    float xr = wki * a[j] - wkr * a[k];
    a[j] = wkr * a[j] + wki * a[k];
    a[k] = xr;
  }
  a[m] *= c[0];
}

// The (cos, sin) pairs of exp(2 pi i k / M) for k < M / 4, M = 2 nw, then the cosine table.
void Tables(s32 n, s32 nc, std::vector<float>& w, s32* nwOut) {
  s32 nw = n / 4;
  w.assign(size_t(nw + nc), 0.0f);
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
  s32 ip[2] = {nw, 0};
  FftMakeCosTable(nc, ip, w.data() + nw);
  *nwOut = nw;
}

struct Work {
  std::vector<float> w;
  s32 nw = 0;
};
Work g_real, g_cosine;

void Real(s32 n, s32 direction, float* a, s32*, float*) {
  if (g_real.nw != n / 4) Tables(n, n / 4, g_real.w, &g_real.nw);
  const float* w = g_real.w.data();
  const s32 nw = g_real.nw, nc = n / 4;
  if (direction >= 0) {
    Complex(n, a, nw, w, 1.0f);
    Step(n, a, nc, w + nw, 1.0f);
    float xi = a[0] - a[1];
    a[0] += a[1];
    a[1] = xi;
  } else {
    a[1] = 0.5f * (a[0] - a[1]);
    a[0] -= a[1];
    Step(n, a, nc, w + nw, -1.0f);
    Complex(n, a, nw, w, -1.0f);
  }
}

void Cosine(s32 n, s32 direction, float* a, s32*, float*) {
  if (g_cosine.nw != n / 4) Tables(n, n, g_cosine.w, &g_cosine.nw);
  const float* w = g_cosine.w.data();
  const s32 nw = g_cosine.nw, nc = n;
  if (direction < 0) {
    float last = a[n - 1];
    for (s32 j = n - 2; j >= 2; j -= 2) {
      a[j + 1] = a[j] - a[j - 1];
      a[j] += a[j - 1];
    }
    a[1] = a[0] - last;
    a[0] += last;
    Step(n, a, nc, w + nw, -1.0f);
    Complex(n, a, nw, w, -1.0f);
  }
  Rotate(n, a, nc, w + nw);
  if (direction >= 0) {
    Complex(n, a, nw, w, 1.0f);
    Step(n, a, nc, w + nw, 1.0f);
    float x = a[0] - a[1];
    a[0] += a[1];
    for (s32 j = 2; j < n; j += 2) {
      a[j - 1] = a[j] - a[j + 1];
      a[j] += a[j + 1];
    }
    a[n - 1] = x;
  }
}

}  // namespace plain

double NsPerCall(TransformFunc f, u32 n, s32 direction) {
  std::vector<s32> ip(FftIndexWords(n), 0);
  std::vector<float> w(FftCosineTableFloats(n));
  std::vector<float> a(n);
  u32 x = 1;
  for (float& v : a) {
    x = x * 1664525u + 1013904223u;
    v = float(s32(x >> 16) - 32768);
  }
  f(s32(n), direction, a.data(), ip.data(), w.data());  // builds the tables
  std::vector<float> fresh = a;
  const u32 calls = 4000000 / n;
  auto start = std::chrono::steady_clock::now();
  for (u32 i = 0; i < calls; i++) {
    // Restart from the same data now and then so the values stay in range.
    if ((i & 15) == 0) a = fresh;
    f(s32(n), direction, a.data(), ip.data(), w.data());
  }
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / calls;
}

void Row(const char* form, TransformFunc real, TransformFunc cosine, u32 n) {
  printf("%-12s %6u %14.0f %14.0f %14.0f %14.0f\n", form, n, NsPerCall(real, n, 1),
         NsPerCall(real, n, -1), NsPerCall(cosine, n, -1), NsPerCall(cosine, n, 1));
}

}  // namespace

int main() {
  printf("%-12s %6s %14s %14s %14s %14s\n", "form", "n", "real fwd ns", "real inv ns", "dct-ii ns",
         "dct-iii ns");
  for (u32 n = 512; n <= 4096; n *= 2) {
    Row("split-radix", FftRealTransform, FftCosineTransform, n);
    Row("recursive", plain::Real, plain::Cosine, n);
  }
  return 0;
}
