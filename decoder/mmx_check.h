// Whether the pixel-conversion routines may take their MMX-era fast paths, decided once per
// process from the processor's features and per open from the caller's flags.
#ifndef DECODER_MMX_CHECK_H
#define DECODER_MMX_CHECK_H

#include "qor_types.h"

// The process-wide use-MMX flag: 1 when the processor has MMX and the last MmxCheck was not
// told to avoid it. The copy routines choose their routines by it.
extern u32 g_useMmx;

// Finds out once whether the processor reports MMX (CPUID function 1, feature bit 23) and sets
// g_useMmx = MMX present and openFlags 0x40000 (never use MMX) clear.
void MmxCheck(u32 openFlags);

// The remembered answer of the processor check (runs the check on first use).
u32 MmxPresent();

// Leaves the MMX state after a frame when MMX was in use. The fast paths are written with SSE2
// instructions, which need no such step; this is kept for routines that do use MMX registers.
void MmxLeaveState();

#endif
