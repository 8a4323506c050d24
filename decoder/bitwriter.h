// Bit writer of the bitstreams (video planes and audio blocks), the writing counterpart of the
// decoder's bit reader: bits go into consecutive little-endian 32-bit words, least significant
// bit first. The writer never writes past its capacity: a write that would not fit sets
// Overflow and is dropped, so a plane that does not fit fails instead of corrupting memory.
#ifndef DECODER_BITWRITER_H
#define DECODER_BITWRITER_H

#include <string.h>

#include "qor_types.h"

struct BitWriter {
  u8* Base;
  size_t Capacity;  // bytes, a multiple of 4
  size_t Offset;    // bytes of whole words stored
  u64 Cache;        // bits not yet stored, next bit in bit 0
  u32 Count;
  u32 Overflow;
  u64 Bits;  // bits written, stored or not
};

inline void BitWriterInit(BitWriter* w, u8* base, size_t capacity) {
  w->Base = base;
  w->Capacity = capacity & ~size_t(3);
  w->Offset = 0;
  w->Cache = 0;
  w->Count = 0;
  w->Overflow = 0;
  w->Bits = 0;
}

inline void BitWriterStoreWord(BitWriter* w) {
  if (w->Offset + 4 > w->Capacity) {
    w->Overflow = 1;
  } else {
    const u32 v = u32(w->Cache);
    u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
    memcpy(w->Base + w->Offset, b, 4);
    w->Offset += 4;
  }
  w->Cache >>= 32;
  w->Count -= 32;
}

// Writes the low n bits of value (n at most 32).
inline void BitsPut(BitWriter* w, u32 value, u32 n) {
  if (!n) return;
  w->Cache |= u64(value & (u32(~0u) >> (32 - n))) << w->Count;
  w->Count += n;
  w->Bits += n;
  if (w->Count >= 32) BitWriterStoreWord(w);
}

// An n-bit magnitude and, when it is not 0, a sign bit (1 = negative).
inline void BitsPutSigned(BitWriter* w, s32 value, u32 n) {
  const u32 m = u32(value < 0 ? -value : value);
  BitsPut(w, m, n);
  if (m) BitsPut(w, value < 0, 1);
}

// Bits written so far (stored or pending; dropped words count too).
inline u64 BitWriterBits(const BitWriter* w) { return w->Bits; }

// Pads with zero bits to a whole word and stores it; returns the bytes stored.
inline size_t BitWriterFinish(BitWriter* w) {
  if (w->Count) BitsPut(w, 0, 32 - w->Count);
  return w->Offset;
}

#endif
