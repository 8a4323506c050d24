// Whether the pixel-conversion routines may take their MMX-era fast paths: the processor is
// asked once per process, the caller's flags decide per call. Nothing is written per frame, so
// movies decoded and copied on different threads with different flags never see each other's
// choice.
#ifndef DECODER_MMX_CHECK_H
#define DECODER_MMX_CHECK_H

#include "qor_types.h"

// 1 when the processor reports MMX (CPUID function 1, feature bit 23) and flags (a
// MovieOpenFlags or CopyFlags word) do not carry kCopyNoMmx (kOpenNoMmx); else 0.
u32 MmxCheck(u32 flags);

// The remembered answer of the processor check (runs the check on first use).
u32 MmxPresent();

// Leaves the MMX state after a frame when useMmx (MmxCheck's answer for it) is set. The fast
// paths are written with SSE2 instructions, which need no such step; this is kept for routines
// that do use MMX registers.
void MmxLeaveState(u32 useMmx);

#endif
