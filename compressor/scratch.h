// Scratch memory laid out as parts of one block: a layout gives each part its offset and size,
// and the same layout is what both the block's size and the carving of it come from.
#ifndef COMPRESSOR_SCRATCH_H
#define COMPRESSOR_SCRATCH_H

#include "decoder/allocator.h"
#include "qor_types.h"

// Every part starts on a cache line of its own: parts that different threads write never share
// one.
const u64 kScratchAlignment = 64;
inline u64 ScratchRoundUp(u64 bytes) { return (bytes + kScratchAlignment - 1) & ~(kScratchAlignment - 1); }

// The most bytes one block of scratch is asked for: MemAlloc takes a u32 and keeps some for
// itself.
const u64 kScratchMostBytes = 0xFFFFFF00u;

// A block of `bytes`, or null when it is too large or the heap is out.
inline u8* ScratchAlloc(u64 bytes) {
  return bytes > kScratchMostBytes ? nullptr : static_cast<u8*>(MemAlloc(u32(bytes)));
}

// One part of a block: its offset from the block's start and its size.
struct ScratchPart {
  u64 At;
  u64 Bytes;
};

// Parts laid out one after another from `End`, each rounded up to a cache line.
struct ScratchLayout {
  u64 End;
  ScratchPart Take(u64 bytes) {
    const ScratchPart part{End, bytes};
    End += ScratchRoundUp(bytes);
    return part;
  }
};

template <typename T>
inline T* ScratchAt(u8* block, const ScratchPart& part) {
  return reinterpret_cast<T*>(block + part.At);
}

#endif
