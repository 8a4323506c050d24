/*
 * Combines the processor's MMX feature with a per-call opt-out flag, and empties MMX state where
 * the build targets MMX.
 */
#include "decoder/mmx_check.h"

#include "decoder/copy_flags.h"
#include "decoder/cpu_features.h"

#if defined(__MMX__)
#include <mmintrin.h>
#endif

u32 MmxPresent() { return CpuFeaturesGet().Mmx; }

u32 MmxCheck(u32 flags) { return (MmxPresent() && !(flags & kCopyNoMmx)) ? 1 : 0; }

void MmxLeaveState(u32 useMmx) {
#if defined(__MMX__)
  if (useMmx) _mm_empty();
#else
  (void)useMmx;
#endif
}
