/*
 * Checks the in-place single-precision real and cosine transforms against slow double-precision
 * references, and pins down the tables they depend on. A typical test fills a vector with Noise,
 * computes the reference while the input is still intact, runs the transform over it and hands
 * both to ExpectNear with a bound from Tolerance. State between calls lives in the ip and w
 * buffers: the first call builds tables there, later calls reuse them, and longer lengths extend
 * them. The later tests compare table entries for exact equality and hash whole results, so they
 * also catch changes far too small for the tolerances.
 */
#include "decoder/transforms.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

// Caller-owned table storage for transforms up to length n. The zeros in ip mean that no table
// exists yet: ip[0] and ip[1] record the table lengths built so far, so ip and w must stay
// together and unchanged between calls.
struct Work {
  std::vector<s32> ip;
  std::vector<float> w;
  explicit Work(u32 n) : ip(FftIndexWords(n), 0), w(FftCosineTableFloats(n), 0.0f) {}
};

// Repeatable pseudo-random samples in [-1, 1). The generator relies on unsigned wrap-around, and
// the shift drops its weak low bits. The remaining 24 bits, 0 to 16777215, become -8388608 to
// 8388607 after the subtraction, a range float holds exactly, so no rounding enters the input.
std::vector<float> Noise(u32 n, u32 seed) {
  std::vector<float> v(n);
  u32 x = seed * 2654435761u + 1;
  for (u32 i = 0; i < n; i++) {
    x = x * 1664525u + 1013904223u;
    v[i] = float(s32(x >> 8) - (1 << 23)) / float(1 << 23);
  }
  return v;
}

// Reference transforms in double precision, straight from the definitions.
std::vector<double> NaiveRealForward(const std::vector<float>& a) {
  size_t n = a.size();
  std::vector<double> out(n);
  for (size_t k = 0; k <= n / 2; k++) {
    double re = 0, im = 0;
    for (size_t j = 0; j < n; j++) {
      // Reducing j * k modulo n first keeps the angle below one turn, so the reference loses no
      // precision to large arguments.
      double t = 2 * kPi * double((j * k) % n) / double(n);
      re += a[j] * cos(t);
      im += a[j] * sin(t);
    }
    // Real input needs just bins 0 to n/2. The sine sums of the two end bins are zero, so the real
    // part of bin n/2 takes the free slot 1. For n = 8 the order is re0, re4, re1, im1, re2, im2,
    // re3, im3.
    if (k == 0) out[0] = re;
    else if (k == n / 2) out[1] = re;
    else {
      out[2 * k] = re;
      out[2 * k + 1] = im;
    }
  }
  return out;
}

std::vector<double> NaiveRealInverse(const std::vector<float>& d) {
  size_t n = d.size();
  std::vector<double> out(n);
  for (size_t j = 0; j < n; j++) {
    // Bins 0 and n/2 have no mirror image and so count half; the bin n/2 cosine is just +1 or -1
    // by the parity of j. Nothing divides by n, so forward then inverse yields n/2 times the
    // input.
    double s = (d[0] + d[1] * ((j & 1) ? -1.0 : 1.0)) / 2;
    for (size_t k = 1; k < n / 2; k++) {
      double t = 2 * kPi * double((j * k) % n) / double(n);
      s += d[2 * k] * cos(t) + d[2 * k + 1] * sin(t);
    }
    out[j] = s;
  }
  return out;
}

// DCT-II (type 2) and DCT-III (type 3), angles reduced exactly in units of pi / (2n).
std::vector<double> NaiveCosine(const std::vector<float>& a, int type) {
  size_t n = a.size();
  std::vector<double> out(n);
  for (size_t k = 0; k < n; k++) {
    double s = 0;
    for (size_t j = 0; j < n; j++) {
      // 4n units make a full turn, hence the modulo below. In type 3 the j = 0 term enters at full
      // weight, which matters for the round trip.
      size_t units = type == 2 ? (2 * j + 1) * k : j * (2 * k + 1);
      s += a[j] * cos(kPi * double(units % (4 * n)) / double(2 * n));
    }
    out[k] = s;
  }
  return out;
}

// Single-precision error bound for inputs in [-1, 1]: grows with sqrt(n) log n.
double Tolerance(u32 n) { return 6e-8 * sqrt(double(n)) * (log2(double(n)) + 1) + 5e-7; }

// Reports the largest error and its index in a single failure instead of one per element. want
// must be at least as long as got.
void ExpectNear(const std::vector<float>& got, const std::vector<double>& want, double tol,
                const char* what, u32 n) {
  double worst = 0;
  size_t at = 0;
  for (size_t i = 0; i < got.size(); i++) {
    double e = fabs(double(got[i]) - want[i]);
    if (e > worst) {
      worst = e;
      at = i;
    }
  }
  EXPECT_LE(worst, tol) << what << " n=" << n << " worst at " << at;
}

class TransformSizes : public ::testing::TestWithParam<u32> {};

TEST_P(TransformSizes, RealForwardMatchesDefinition) {
  u32 n = GetParam();
  Work work(n);
  std::vector<float> a = Noise(n, n);
  std::vector<double> want = NaiveRealForward(a);
  FftRealTransform(n, 1, a.data(), work.ip.data(), work.w.data());
  ExpectNear(a, want, Tolerance(n), "real forward", n);
}

TEST_P(TransformSizes, RealInverseMatchesDefinition) {
  u32 n = GetParam();
  Work work(n);
  std::vector<float> a = Noise(n, n + 1);
  std::vector<double> want = NaiveRealInverse(a);
  FftRealTransform(n, -1, a.data(), work.ip.data(), work.w.data());
  ExpectNear(a, want, Tolerance(n), "real inverse", n);
}

TEST_P(TransformSizes, CosineBothDirectionsMatchDefinition) {
  u32 n = GetParam();
  Work work(n);
  std::vector<float> a = Noise(n, n + 2);
  std::vector<double> want2 = NaiveCosine(a, 2);
  std::vector<double> want3 = NaiveCosine(a, 3);
  // Copied before the first transform overwrites a, so both directions start from the same
  // samples. The second call reuses the tables of the first.
  std::vector<float> b = a;
  FftCosineTransform(n, -1, a.data(), work.ip.data(), work.w.data());
  ExpectNear(a, want2, Tolerance(n), "DCT-II", n);
  FftCosineTransform(n, 1, b.data(), work.ip.data(), work.w.data());
  ExpectNear(b, want3, Tolerance(n), "DCT-III", n);
}

TEST_P(TransformSizes, ForwardThenInverseRestoresTheInputToScale) {
  u32 n = GetParam();
  Work real(n), cosine(n);
  const std::vector<float> in = Noise(n, 7 * n);
  std::vector<float> a = in, b = in;
  FftRealTransform(n, 1, a.data(), real.ip.data(), real.w.data());
  FftRealTransform(n, -1, a.data(), real.ip.data(), real.w.data());
  FftCosineTransform(n, -1, b.data(), cosine.ip.data(), cosine.w.data());
  // The DCT-III counts its first term in full, so it must be halved to invert the DCT-II. With n =
  // 2 and input {1, 0} the DCT-II gives {1, 0.7071}; halving the first, output 0 is 0.5 + 0.7071 *
  // 0.7071 = 1, which is n/2 times the input.
  b[0] *= 0.5f;
  FftCosineTransform(n, 1, b.data(), cosine.ip.data(), cosine.w.data());
  std::vector<double> wantReal(n), wantCos(n);
  for (u32 i = 0; i < n; i++) {
    wantReal[i] = in[i] * (n / 2.0);
    wantCos[i] = in[i] * (n / 2.0);
  }
  // Tolerance assumes inputs in [-1, 1], but the second transform receives a spectrum that for
  // noise grows roughly with sqrt(n), so the bound is widened by that factor.
  ExpectNear(a, wantReal, Tolerance(n) * sqrt(double(n)), "real round trip", n);
  ExpectNear(b, wantCos, Tolerance(n) * sqrt(double(n)), "cosine round trip", n);
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, TransformSizes,
                         ::testing::Values(2u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, 512u, 1024u,
                                           2048u, 4096u));

TEST(Transforms, ImpulseCases) {
  Work work(8);
  float a[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  FftRealTransform(8, 1, a, work.ip.data(), work.w.data());
  // An impulse has the value 1 in every bin. Slot 1 is the real part of bin 4, hence 1 and not 0;
  // slots 3, 5 and 7 are sine sums.
  const float spectrum[8] = {1, 1, 1, 0, 1, 0, 1, 0};
  for (int i = 0; i < 8; i++) EXPECT_NEAR(a[i], spectrum[i], 1e-6) << i;
  FftRealTransform(8, -1, a, work.ip.data(), work.w.data());
  // At j = 0 the halved end bins give (1 + 1) / 2 and the three middle bins add 3, so the result
  // is 4 = n/2. At the other positions the cosines cancel.
  const float back[8] = {4, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; i++) EXPECT_NEAR(a[i], back[i], 1e-6) << i;

  Work cosine(16);
  float c[16] = {1};
  FftCosineTransform(16, 1, c, cosine.ip.data(), cosine.w.data());
  // The first input meets cos(0) in each output, so all 16 are exactly the unhalved 1.
  for (int i = 0; i < 16; i++) EXPECT_NEAR(c[i], 1.0f, 1e-6) << i;
}

TEST(Transforms, TablesAreBuiltOnlyWhenTheLengthGrows) {
  Work real(4096), cosine(4096);
  std::vector<float> a = Noise(4096, 3);
  FftRealTransform(1024, 1, a.data(), real.ip.data(), real.w.data());
  // A real transform records n/4 for both tables: 1024 / 4 = 256. Together they take 512 floats,
  // so w[512] is the first one behind them.
  EXPECT_EQ(real.ip[0], 256);
  EXPECT_EQ(real.ip[1], 256);
  // A table about to be reused must not be touched: poison the area behind it.
  real.w[512] = 1e30f;
  FftRealTransform(1024, -1, a.data(), real.ip.data(), real.w.data());
  EXPECT_EQ(real.w[512], 1e30f);
  FftRealTransform(512, 1, a.data(), real.ip.data(), real.w.data());
  // Length 512 would need just 128, but the larger table is kept.
  EXPECT_EQ(real.ip[0], 256);
  FftRealTransform(4096, 1, a.data(), real.ip.data(), real.w.data());
  EXPECT_EQ(real.ip[0], 1024);
  EXPECT_EQ(real.ip[1], 1024);

  FftCosineTransform(1024, 1, a.data(), cosine.ip.data(), cosine.w.data());
  // A cosine transform also needs n/4 twiddles but a cosine table of the full length n, so the two
  // recorded lengths differ here.
  EXPECT_EQ(cosine.ip[0], 256);
  EXPECT_EQ(cosine.ip[1], 1024);
  FftCosineTransform(2048, -1, a.data(), cosine.ip.data(), cosine.w.data());
  EXPECT_EQ(cosine.ip[0], 512);
  EXPECT_EQ(cosine.ip[1], 2048);
}

// Tables built for a long transform serve every shorter one.
TEST(Transforms, LargerTablesServeShorterLengths) {
  Work real(4096), cosine(4096);
  std::vector<float> big = Noise(4096, 5);
  // These two calls serve to build the full-size tables; their numeric results are not checked.
  FftRealTransform(4096, 1, big.data(), real.ip.data(), real.w.data());
  FftCosineTransform(4096, 1, big.data(), cosine.ip.data(), cosine.w.data());
  for (u32 n = 2048; n >= 2; n /= 2) {
    std::vector<float> a = Noise(n, n + 11), b = a;
    std::vector<double> wantReal = NaiveRealForward(a), wantCos = NaiveCosine(b, 2);
    FftRealTransform(n, 1, a.data(), real.ip.data(), real.w.data());
    FftCosineTransform(n, -1, b.data(), cosine.ip.data(), cosine.w.data());
    ExpectNear(a, wantReal, Tolerance(n), "real with larger tables", n);
    ExpectNear(b, wantCos, Tolerance(n), "cosine with larger tables", n);
  }
}

// A double-precision radix-2 transform of the n/2 interleaved pairs, sign +i, for lengths
// where the plain definition would take too long.
void ReferenceComplex(std::vector<double>& re, std::vector<double>& im) {
  const size_t n = re.size();
  if (n == 1) return;
  std::vector<double> er(n / 2), ei(n / 2), orr(n / 2), oi(n / 2);
  for (size_t j = 0; j < n / 2; j++) {
    er[j] = re[2 * j];
    ei[j] = im[2 * j];
    orr[j] = re[2 * j + 1];
    oi[j] = im[2 * j + 1];
  }
  // The halves are copies, so the recursion and the writes below cannot disturb values still to be
  // read. The length must be a power of two, as each level splits it evenly down to 1.
  ReferenceComplex(er, ei);
  ReferenceComplex(orr, oi);
  for (size_t k = 0; k < n / 2; k++) {
    const double t = 2 * kPi * double(k) / double(n);
    // Multiplies the odd half by cos(t) + i sin(t), the positive sign that NaiveRealForward uses
    // for its sine sums. Half a turn further on the factor is negated, which is why the upper
    // outputs subtract the same product.
    const double tr = orr[k] * cos(t) - oi[k] * sin(t), ti = orr[k] * sin(t) + oi[k] * cos(t);
    re[k] = er[k] + tr;
    im[k] = ei[k] + ti;
    re[k + n / 2] = er[k] - tr;
    im[k + n / 2] = ei[k] - ti;
  }
}

std::vector<double> ReferenceRealForward(const std::vector<float>& a) {
  const size_t n = a.size();
  std::vector<double> re(n, 0.0), im(n, 0.0), out(n);
  for (size_t j = 0; j < n; j++) re[j] = a[j];
  ReferenceComplex(re, im);  // real input: the spectrum's imaginary parts follow the sign
  out[0] = re[0];
  out[1] = re[n / 2];
  // Packs the spectrum in the same order as NaiveRealForward. Bins above n/2 mirror the lower ones
  // for real input and are dropped.
  for (size_t k = 1; k < n / 2; k++) {
    out[2 * k] = re[k];
    out[2 * k + 1] = im[k];
  }
  return out;
}

// Above 4096 the depth-first order reaches leaves whose count is a multiple of 16, which the
// audio lengths never do.
TEST(Transforms, LongLengthsMatchADoubleReference) {
  for (u32 n : {8192u, 16384u}) {
    Work work(n);
    std::vector<float> a = Noise(n, n + 3);
    std::vector<double> want = ReferenceRealForward(a);
    std::vector<float> b = a;
    FftRealTransform(n, 1, a.data(), work.ip.data(), work.w.data());
    ExpectNear(a, want, Tolerance(n), "long real forward", n);
    FftRealTransform(n, -1, a.data(), work.ip.data(), work.w.data());
    std::vector<double> back(n);
    for (u32 i = 0; i < n; i++) back[i] = b[i] * (n / 2.0);
    ExpectNear(a, back, Tolerance(n) * sqrt(double(n)), "long round trip", n);
  }
}

// The angle is already rounded to float, the cosine is taken in double, and the result is rounded
// once. The exact comparisons below depend on that order of rounding.
float FloatCos(float angle) { return float(cos(double(angle))); }
float FloatSin(float angle) { return float(sin(double(angle))); }

// The twiddle table for nw: h = nw/2 values at w[0], angles d = (pi/4) / h in single
// precision, then the same kind of table for h/2, h/4, ... down to 2, the one for h' at
// w + nw - 2h', each taken from the table before it.
TEST(Transforms, TwiddleTableLayout) {
  for (s32 nw : {8, 64, 1024}) {
    // A twiddle table of nw entries belongs to a transform of length 4 * nw, so ip is sized for
    // that.
    std::vector<s32> ip(FftIndexWords(4 * nw), 0);
    std::vector<float> w(nw, -7.0f);
    FftMakeTwiddles(nw, ip.data(), w.data());
    EXPECT_EQ(ip[0], nw);
    EXPECT_EQ(ip[1], 1);
    s32 h = nw / 2;
    const float d = float(0.78539816339744830962 / h);
    EXPECT_EQ(w[0], 1.0f);
    EXPECT_EQ(w[1], FloatCos(d * float(h)));
    if (h == 4) {
      EXPECT_EQ(w[2], FloatCos(d * 2.0f));
      EXPECT_EQ(w[3], FloatSin(d * 2.0f));
    } else {
      // Slots 2 and 3 hold half the reciprocal cosines of 2d and 6d. From slot 4 on, each group of
      // four holds the cosine and sine of jd, then the cosine and negated sine of 3jd.
      EXPECT_EQ(w[2], float(0.5 / cos(double(d * 2.0f)))) << nw;
      EXPECT_EQ(w[3], float(0.5 / cos(double(d * 6.0f)))) << nw;
      for (s32 j = 4; j < h; j += 4) {
        EXPECT_EQ(w[j], FloatCos(d * float(j))) << nw << " " << j;
        EXPECT_EQ(w[j + 1], FloatSin(d * float(j))) << nw << " " << j;
        EXPECT_EQ(w[j + 2], FloatCos(3.0f * d * float(j))) << nw << " " << j;
        EXPECT_EQ(w[j + 3], -FloatSin(3.0f * d * float(j))) << nw << " " << j;
      }
    }
    for (s32 parent = 0; h > 2; h /= 2) {
      // For nw = 64 the tables of 32, 16, 8, 4 and 2 values start at 0, 32, 48, 56 and 60.
      const s32 at = nw - h;  // the table for h / 2
      const s32 half = h / 2;
      EXPECT_EQ(w[at], 1.0f);
      EXPECT_EQ(w[at + 1], w[1]);
      if (half == 4) {
        EXPECT_EQ(w[at + 2], w[parent + 4]);
        EXPECT_EQ(w[at + 3], w[parent + 5]);
      } else if (half > 4) {
        // Halving the table doubles d, so the parent's cosines of 4d and 12d are this table's
        // cosines of 2d and 6d. The reciprocal is taken from the stored float, not from a fresh
        // cosine.
        EXPECT_EQ(w[at + 2], float(0.5 / double(w[parent + 4])));
        EXPECT_EQ(w[at + 3], float(0.5 / double(w[parent + 6])));
        // Takes every second group of four from the parent: j = 4 to 7 read offsets 8 to 11, and j
        // = 8 reads 16.
        for (s32 j = 4; j < half; j++) EXPECT_EQ(w[at + j], w[parent + 2 * j - (j % 4)]) << nw << " " << j;
      }
      parent = at;
    }
  }
}

// The cosine table for nc: c[0] = cos(pi/4), c[nc/2] = c[0] / 2 and, with d = (pi/4) / (nc/2),
// c[j] = cos(jd) / 2, c[nc - j] = sin(jd) / 2.
TEST(Transforms, CosineTableLayout) {
  const s32 nc = 512;
  std::vector<s32> ip(4, 0);
  std::vector<float> c(nc, -7.0f);
  FftMakeCosTable(nc, ip.data(), c.data());
  EXPECT_EQ(ip[1], nc);
  const float d = float(0.78539816339744830962 / (nc / 2));
  EXPECT_EQ(c[0], FloatCos(d * float(nc / 2)));
  EXPECT_EQ(c[nc / 2], c[0] / 2);
  // The pairs j and nc - j, together with slots 0 and nc/2 checked above, cover the whole table.
  for (s32 j = 1; j < nc / 2; j++) {
    EXPECT_EQ(c[j], float(0.5 * cos(double(d * float(j))))) << j;
    EXPECT_EQ(c[nc - j], float(0.5 * sin(double(d * float(j))))) << j;
  }
}

TEST(Transforms, IndexWordsAreRoundedSquareRootPlusTwo) {
  struct Case {
    u32 n, words;
  } cases[] = {{2, 3}, {8, 4}, {512, 18}, {1024, 25}, {2048, 34}, {4096, 47}};
  for (const Case& c : cases) EXPECT_EQ(FftIndexWords(c.n), c.words) << c.n;
}

TEST(Transforms, SeriesSineAndCosineAreAccurate) {
  for (int i = 0; i <= 1000; i++) {
    double x = 0.78539816339744830962 * i / 1000, s, c;
    FftSinCos(x, &s, &c);
    // Doubles in [0.5, 1) lie about 1.1e-16 apart, so this allows less than two steps there. The
    // samples span 0 to pi/4, both ends included.
    EXPECT_NEAR(s, sin(x), 2e-16) << x;
    EXPECT_NEAR(c, cos(x), 2e-16) << x;
  }
}

// Passing an earlier result as h continues the hash, as if the buffers were one. It works on raw
// bytes, so even 0.0 and -0.0 count as different.
u32 Fnv(const void* p, size_t bytes, u32 h = 2166136261u) {
  const u8* b = static_cast<const u8*>(p);
  for (size_t i = 0; i < bytes; i++) h = (h ^ b[i]) * 16777619u;
  return h;
}

// The same bits on every build: tables and results must not depend on the math library or
// on the compiler's choice of instructions.
TEST(Transforms, ResultsAreTheSameBitsOnEveryBuild) {
  Work real(4096), cosine(4096);
  std::vector<float> a = Noise(4096, 9), b = Noise(2048, 10);
  FftRealTransform(4096, -1, a.data(), real.ip.data(), real.w.data());
  FftCosineTransform(2048, 1, b.data(), cosine.ip.data(), cosine.w.data());
  // Hashes just the filled part of w: 1024 + 1024 floats for the real transform of 4096, then 512
  // + 2048 for the cosine transform of 2048.
  u32 h = Fnv(real.w.data(), 2048 * sizeof(float));
  h = Fnv(cosine.w.data(), (512 + 2048) * sizeof(float), h);
  h = Fnv(a.data(), a.size() * sizeof(float), h);
  h = Fnv(b.data(), b.size() * sizeof(float), h);
  // Depends on every bit of the tables and outputs, and on Noise and its seeds. Even a reordered
  // floating-point sum in the transforms can change it.
  EXPECT_EQ(h, 1566704836u);
}

}  // namespace
