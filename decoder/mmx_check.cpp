#include "decoder/mmx_check.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <mmintrin.h>
#endif

u32 g_useMmx = 0;

namespace {

// 0: not asked yet, 1: no MMX, 2: MMX.
u32 g_mmxAnswer = 0;

u32 ProcessorHasMmx() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid returns 0 when CPUID is missing (EFLAGS ID bit fixed) or function 1 is absent.
  if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
  return (d >> 23) & 1;
#else
  return 0;
#endif
}

}  // namespace

u32 MmxPresent() {
  if (g_mmxAnswer == 0) g_mmxAnswer = ProcessorHasMmx() ? 2 : 1;
  return g_mmxAnswer == 2;
}

void MmxCheck(u32 openFlags) {
  const u32 kNeverMmx = 0x40000;
  g_useMmx = (MmxPresent() && !(openFlags & kNeverMmx)) ? 1 : 0;
}

void MmxLeaveState() {
#if defined(__MMX__)
  if (g_useMmx) _mm_empty();
#endif
}
