// Logarithm, exponential and arc tangent from +, -, *, / and sqrt only, so that every build
// (32-bit with SSE2, 64-bit, native) computes the same bits whatever its math library does.
// The audio encoder's decisions depend on them, and its output must not differ between builds.
#ifndef FOUNDATIONS_STEADY_MATH_H
#define FOUNDATIONS_STEADY_MATH_H

double SteadyLog(double x);          // natural logarithm; x <= 0 gives -infinity
double SteadyExp(double x);
double SteadyAtan2(double y, double x);
double SteadyPow10(double x);        // 10^x
double SteadyLog10(double x);
double SteadyPow(double x, double y);  // x > 0

#endif
