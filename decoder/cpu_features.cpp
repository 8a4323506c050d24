#include "decoder/cpu_features.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define CPU_X86 1
#endif

namespace {

#if defined(CPU_X86)
// Bits 1 and 2 of XCR0: the system saves and restores the XMM and the YMM registers.
bool SystemSavesYmm() {
  unsigned lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (lo & 6) == 6;
}
#endif

CpuFeatures Probe() {
  CpuFeatures f = {};
#if defined(CPU_X86)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid returns 0 when CPUID is missing (EFLAGS ID bit fixed) or function 1 is absent.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.Mmx = (d >> 23) & 1;
  f.Tsc = (d >> 4) & 1;
  f.Sse2 = (d >> 26) & 1;
  f.Ssse3 = (c >> 9) & 1;
  const bool osxsave = (c & (1u << 27)) != 0, avx = (c & (1u << 28)) != 0;
  // XGETBV may only run where OSXSAVE says the system enabled it.
  if (!osxsave || !avx || !SystemSavesYmm()) return f;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return f;
  f.Avx2 = (b >> 5) & 1;
#endif
  return f;
}

}  // namespace

const CpuFeatures& CpuFeaturesGet() {
  static const CpuFeatures features = Probe();
  return features;
}
