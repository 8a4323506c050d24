// qorutil's own exports: its heap, so that callers free blocks where they were taken.
#include "decoder/allocator.h"
#include "qorutil.h"

extern "C" void* QORAPI utilmalloc(u32 bytes) { return MemAlloc(bytes); }

extern "C" void QORAPI utilfree(void* block) { MemFree(block); }
