// Bit reader of the plane bitstreams: bits are taken from consecutive little-endian 32-bit
// words, least significant bit first; an n-bit field has its first bit as least significant.
// The reader knows where the packet ends: past it, it delivers zero bits and reports an overrun,
// so a damaged stream never makes the decoder read outside the packet.
#ifndef DECODER_BITREADER_H
#define DECODER_BITREADER_H

#include <string.h>

#include "qor_types.h"

struct BitReader {
  const u8* Base;  // first word of the stream
  size_t Length;   // bytes that may be read from Base
  size_t Offset;   // byte offset of the next word to load; may pass Length (zeros then)
  u64 Cache;       // bits loaded but not taken, next bit in bit 0
  u32 Count;       // number of valid bits in Cache
};

inline void BitsInit(BitReader* r, const u8* start, const u8* end) {
  r->Base = start;
  r->Length = end > start ? size_t(end - start) : 0;
  r->Offset = 0;
  r->Cache = 0;
  r->Count = 0;
}

inline u32 BitsLoadWord(const BitReader* r) {
  const size_t at = r->Offset;
  u8 b[4] = {0, 0, 0, 0};
  if (at + 4 <= r->Length) {
    memcpy(b, r->Base + at, 4);
  } else if (at < r->Length) {
    memcpy(b, r->Base + at, r->Length - at);
  }
  return u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24);
}

// Makes at least 33 bits available.
inline void BitsRefill(BitReader* r) {
  while (r->Count <= 32) {
    r->Cache |= u64(BitsLoadWord(r)) << r->Count;
    r->Count += 32;
    r->Offset += 4;
  }
}

// The next n bits (n at most 32) without taking them.
inline u32 BitsPeek(BitReader* r, u32 n) {
  if (r->Count < n) BitsRefill(r);
  return u32(r->Cache & ((u64(1) << n) - 1));
}

inline void BitsSkip(BitReader* r, u32 n) {
  if (r->Count < n) BitsRefill(r);
  r->Cache >>= n;
  r->Count -= n;
}

// Takes an n-bit field (n at most 32; 0 gives 0).
inline u32 BitsGet(BitReader* r, u32 n) {
  const u32 v = BitsPeek(r, n);
  r->Cache >>= n;
  r->Count -= n;
  return v;
}

inline u32 BitsGet1(BitReader* r) { return BitsGet(r, 1); }

// An n-bit magnitude followed, only when it is not 0, by a sign bit (1 = negative).
inline s32 BitsGetSigned(BitReader* r, u32 n) {
  const s32 m = s32(BitsGet(r, n));
  if (m == 0) return 0;
  return BitsGet1(r) ? -m : m;
}

// Bits taken since the start.
inline u64 BitsConsumed(const BitReader* r) { return u64(r->Offset) * 8 - r->Count; }

// True once a bit past the end of the packet has been taken.
inline bool BitsOverrun(const BitReader* r) { return BitsConsumed(r) > u64(r->Length) * 8; }

// Byte offset of the word after the last word a bit was taken from.
inline size_t BitsWordEnd(const BitReader* r) { return size_t((BitsConsumed(r) + 31) / 32) * 4; }

#endif
