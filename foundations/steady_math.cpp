/*
 * Each basic function shrinks its argument to a small range, sums a fixed number of series terms
 * there and then undoes the shrinking. With fixed term counts there is no convergence test to go
 * one way or the other. The powers and the base 10 logarithm are built on SteadyLog and SteadyExp
 * and take over their special results.
 */
#include "foundations/steady_math.h"

#include <cmath>
#include <limits>

namespace {

// ln 2 in two parts: the high one ends in zero bits, so its product with an exponent is exact.
const double kLn2Hi = 6.93147180369123816490e-01;
const double kLn2Lo = 1.90821492927058770002e-10;
const double kLn2 = 0.693147180559945309417232121458;
const double kLn10 = 2.30258509299404568401799145468;
const double kPi = 3.14159265358979323846264338328;
const double kSqrtHalf = 0.707106781186547524400844362105;

}  // namespace

double SteadyLog(double x) {
  if (!(x > 0)) return -std::numeric_limits<double>::infinity();
  if (std::isinf(x)) return x;
  int e = 0;
  double m = std::frexp(x, &e);  // exact: x = m 2^e, 0.5 <= m < 1
  // 8 arrives as 0.5 * 2^4 and becomes 1 * 2^3, so z is 0 and the result 3 ln 2.
  if (m < kSqrtHalf) {
    m *= 2;
    e -= 1;
  }
  // ln m = 2 atanh(z), |z| <= 0.172.
  double z = (m - 1) / (m + 1);
  double z2 = z * z;
  double term = z;
  double sum = 0;
  for (int k = 1; k <= 23; k += 2) {
    sum += term / k;
    term *= z2;
  }
  return 2 * sum + e * kLn2Hi + e * kLn2Lo;
}

double SteadyExp(double x) {
  if (x > 709) return std::numeric_limits<double>::infinity();
  if (x < -745) return 0;
  // The nearest whole number: x = 10 gives k = 14 and r = 0.296.
  double k = std::floor(x / kLn2 + 0.5);
  double r = (x - k * kLn2Hi) - k * kLn2Lo;  // |r| <= 0.35
  double term = 1;
  double sum = 1;
  for (int n = 1; n <= 16; n++) {
    term *= r / n;
    sum += term;
  }
  return std::ldexp(sum, int(k));  // exact scaling
}

namespace {

// atan(t) for 0 <= t <= 1.
double AtanUnit(double t) {
  // Halve the angle once: atan(t) = 2 atan(t / (1 + sqrt(1 + t^2))), leaving |u| <= 0.415.
  double u = t / (1 + std::sqrt(1 + t * t));
  double u2 = u * u;
  double term = u;
  double sum = 0;
  for (int k = 1; k <= 41; k += 2) {
    sum += (k & 2) ? -term / k : term / k;
    term *= u2;
  }
  return 2 * sum;
}

}  // namespace

double SteadyAtan2(double y, double x) {
  if (x == 0 && y == 0) return 0;
  double ax = std::fabs(x), ay = std::fabs(y);
  // The smaller over the larger keeps t within 0 to 1 and the divisor above zero.
  double a = ay <= ax ? AtanUnit(ay / ax) : kPi / 2 - AtanUnit(ax / ay);
  if (x < 0) a = kPi - a;
  return y < 0 ? -a : a;
}

double SteadyPow10(double x) { return SteadyExp(x * kLn10); }
double SteadyLog10(double x) { return SteadyLog(x) / kLn10; }
double SteadyPow(double x, double y) { return SteadyExp(y * SteadyLog(x)); }
