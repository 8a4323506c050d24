// What the processor (and, for the 256-bit registers, the operating system) offers the SIMD
// routines. The processor is asked once per process; every module that picks a SIMD form asks
// here, so the decoder, the copies and the compressor agree on what the machine has.
#ifndef DECODER_CPU_FEATURES_H
#define DECODER_CPU_FEATURES_H

#include "qor_types.h"

// Each member is 1 when the feature may be used, else 0.
struct CpuFeatures {
  u32 Mmx;    // CPUID function 1, EDX bit 23
  u32 Tsc;    // the time-stamp counter, CPUID function 1, EDX bit 4
  u32 Sse2;   // CPUID function 1, EDX bit 26
  u32 Ssse3;  // CPUID function 1, ECX bit 9
  // CPUID function 7 EBX bit 5, and AVX with the system saving the YMM state (OSXSAVE, and
  // XGETBV reporting the XMM and YMM state as enabled): the processor alone is not enough.
  u32 Avx2;
};

// The remembered answer (asked on first use; threads that come at the same time wait for it).
const CpuFeatures& CpuFeaturesGet();

#endif
