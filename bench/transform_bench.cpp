// Nanoseconds per transform for the audio lengths: real DFT and DCT, both directions.
#include <stdio.h>

#include <chrono>
#include <vector>

#include "decoder/transforms.h"

namespace {

typedef void (*TransformFunc)(s32, s32, float*, s32*, float*);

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

}  // namespace

int main() {
  printf("%6s %14s %14s %14s %14s\n", "n", "real fwd ns", "real inv ns", "dct-ii ns", "dct-iii ns");
  for (u32 n = 512; n <= 4096; n *= 2) {
    printf("%6u %14.0f %14.0f %14.0f %14.0f\n", n, NsPerCall(FftRealTransform, n, 1),
           NsPerCall(FftRealTransform, n, -1), NsPerCall(FftCosineTransform, n, -1),
           NsPerCall(FftCosineTransform, n, 1));
  }
  return 0;
}
