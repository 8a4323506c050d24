// Bit reader of the plane bitstreams: bits are taken from consecutive little-endian 32-bit
// words, least significant bit first; an n-bit field has its first bit as least significant.
// That order is the order of the bytes, least significant bit first, so the reader loads any
// 8 bytes at once. The reader knows where the packet ends: it never loads a byte at or past it,
// delivers zero bits past it and reports an overrun, so a damaged stream never makes the
// decoder read outside the packet.
//
// The hot walks copy a BitReader into a local, work on the copy and store it back: with every
// step inlined the cache and count then live in registers.
#ifndef DECODER_BITREADER_H
#define DECODER_BITREADER_H

#include <string.h>

#include "qor_types.h"

#if defined(__GNUC__) || defined(__clang__)
#define QOR_BITS_INLINE inline __attribute__((always_inline))
#define QOR_BITS_LIKELY(x) __builtin_expect(!!(x), 1)
#else
#define QOR_BITS_INLINE inline
#define QOR_BITS_LIKELY(x) (x)
#endif

struct BitReader {
  const u8* Base;  // first byte of the stream
  size_t Length;   // bytes that may be read from Base
  size_t Offset;   // byte offset of the next byte to load; may pass Length (zeros then)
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

QOR_BITS_INLINE u64 BitsLittleEndian64(const u8* p) {
  u64 v;
  memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// The 8 bytes from `at`, bytes at or past `length` read as 0: the last bytes of a packet.
inline u64 BitsLoadTail(const u8* base, size_t length, size_t at) {
  u64 v = 0;
  for (u32 i = 0; i < 8 && at + i < length; ++i) v |= u64(base[at + i]) << (8 * i);
  return v;
}

// The bits a refill makes available at least: whole bytes are loaded until the 64-bit cache
// has no room for another, which leaves 56 to 63.
const u32 kBitsAfterFill = 56;

// Makes at least kBitsAfterFill bits available (the count must be below that). Bits of Cache
// above Count may already hold the stream's next bits; the load puts the same bits there again.
QOR_BITS_INLINE void BitsRefill(BitReader* r) {
  const size_t at = r->Offset;
  const u64 v = QOR_BITS_LIKELY(r->Length >= 8 && at <= r->Length - 8) ? BitsLittleEndian64(r->Base + at)
                                                                        : BitsLoadTail(r->Base, r->Length, at);
  r->Cache |= v << r->Count;
  r->Offset = at + ((63 - r->Count) >> 3);
  // The whole bytes loaded raise the count to 56 plus its bits below a byte.
  static_assert(kBitsAfterFill == 56, "the count is raised by setting the bits of 56");
  r->Count |= kBitsAfterFill;
}

// Makes at least kBitsAfterFill bits available, for a run of fields taken without a check each.
QOR_BITS_INLINE void BitsFill(BitReader* r) {
  if (r->Count < kBitsAfterFill) BitsRefill(r);
}

// The next n bits (n at most 32) without taking them.
QOR_BITS_INLINE u32 BitsPeek(BitReader* r, u32 n) {
  if (r->Count < n) BitsRefill(r);
  return u32(r->Cache & ((u64(1) << n) - 1));
}

QOR_BITS_INLINE void BitsSkip(BitReader* r, u32 n) {
  if (r->Count < n) BitsRefill(r);
  r->Cache >>= n;
  r->Count -= n;
}

// Takes an n-bit field (n at most 32; 0 gives 0).
QOR_BITS_INLINE u32 BitsGet(BitReader* r, u32 n) {
  const u32 v = BitsPeek(r, n);
  r->Cache >>= n;
  r->Count -= n;
  return v;
}

QOR_BITS_INLINE u32 BitsGet1(BitReader* r) { return BitsGet(r, 1); }

// An n-bit magnitude followed, only when it is not 0, by a sign bit (1 = negative).
QOR_BITS_INLINE s32 BitsGetSigned(BitReader* r, u32 n) {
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
