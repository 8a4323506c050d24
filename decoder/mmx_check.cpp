#include "decoder/mmx_check.h"

#include "decoder/copy_flags.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <mmintrin.h>
#endif

namespace {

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
  // A function-local constant: the first caller asks the processor, threads that come at the
  // same time wait for that answer.
  static const u32 answer = ProcessorHasMmx();
  return answer;
}

u32 MmxCheck(u32 flags) { return (MmxPresent() && !(flags & kCopyNoMmx)) ? 1 : 0; }

void MmxLeaveState(u32 useMmx) {
#if defined(__MMX__)
  if (useMmx) _mm_empty();
#else
  (void)useMmx;
#endif
}
