// The 8x8 sum of absolute differences alone: scalar model against the SSE2 form (which must
// give identical sums), at the motion search's access pattern over a 640-wide plane.
#include <stdio.h>

#include <chrono>
#include <random>
#include <vector>

#include "compressor/sad.h"

namespace {

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main() {
  const u32 w = 640, h = 480;
  std::mt19937 rng(1);
  std::vector<u8> a(size_t(w) * h), b(size_t(w) * h);
  for (u8& v : a) v = u8(rng());
  for (u8& v : b) v = u8(rng());
  const u32 count = 4000000;
  std::vector<u32> offsets(4096);
  for (u32& o : offsets) o = (rng() % (h - 8)) * w + rng() % (w - 8);
  struct Form {
    const char* Name;
    u32 (*Fn)(const u8*, ptrdiff_t, const u8*, ptrdiff_t);
  } forms[] = {{"scalar", Sad8x8Scalar}, {"sse2", Sad8x8Sse2}};
  u32 sums[2] = {};
  for (int f = 0; f < 2; ++f) {
    u32 sum = 0;
    const double start = Seconds();
    for (u32 i = 0; i < count; ++i) {
      const u32 o = offsets[i & 4095];
      sum += forms[f].Fn(a.data() + o, w, b.data() + offsets[(i * 7) & 4095], w);
    }
    const double sec = Seconds() - start;
    sums[f] = sum;
    printf("sad 8x8 %-6s: %6.2f ns per block, %.1f M blocks per second (checksum %u)\n",
           forms[f].Name, sec * 1e9 / count, count / sec / 1e6, sum);
  }
  printf(sums[0] == sums[1] ? "sums identical\n" : "SUMS DIFFER\n");
  return sums[0] == sums[1] ? 0 : 1;
}
