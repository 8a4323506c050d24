// Bit readers of the Plimmer bit strings (tree bits, frame video bits, audio chunks): bytes in
// order, each from bit 0 up, an n-bit field least significant bit first. Both readers know where
// their data ends and deliver zero bits past it, so a damaged stream never reads outside its
// frame or chunk; Overrun tells that a bit past the end was taken.
//
// Two readers with the same results: PlimBits32 keeps a 32-bit buffer, topped up by 16 bits
// before a lookup that needs more than it holds and by a 32-bit word when a bit-by-bit walk
// finds it empty; PlimBits64 keeps a 64-bit window topped up by 32 bits whenever it holds 31 or
// fewer, which makes every lookup of the frame decoder's fast path one refill test.
#ifndef PLIMMER_PLIM_BITS_H
#define PLIMMER_PLIM_BITS_H

#include <string.h>

#include "qor_types.h"

// Little-endian bytes at `at` of [base, base + length); zeros past the end.
inline u32 PlimFetchBytes(const u8* base, size_t length, size_t at, u32 bytes) {
  u8 b[4] = {0, 0, 0, 0};
  if (at < length) memcpy(b, base + at, length - at >= bytes ? bytes : length - at);
  return u32(b[0]) | (u32(b[1]) << 8) | (u32(b[2]) << 16) | (u32(b[3]) << 24);
}

struct PlimBits32 {
  const u8* Base;
  size_t Length;
  size_t Next;  // byte offset of the next fetch; may pass Length
  u32 Buffer;   // bits not yet taken, the next in bit 0
  u32 Count;

  void Start(const u8* data, size_t length) {
    Base = data;
    Length = length;
    Next = 0;
    Buffer = 0;
    Count = 0;
  }
  void Top16() {
    Buffer |= PlimFetchBytes(Base, Length, Next, 2) << Count;
    Next += 2;
    Count += 16;
  }
  // The next n bits (n at most 16) without taking them.
  u32 Peek(u32 n) {
    if (Count < n) Top16();
    return Buffer & ((1u << n) - 1);
  }
  void Skip(u32 n) {  // n at most what the last Peek made available
    Buffer = n < 32 ? Buffer >> n : 0;
    Count -= n;
  }
  u32 Get(u32 n) {  // n at most 16
    const u32 v = Peek(n);
    Skip(n);
    return v;
  }
  u32 Bit() {
    if (Count == 0) {
      Buffer = PlimFetchBytes(Base, Length, Next, 4);
      Next += 4;
      Count = 32;
    }
    const u32 b = Buffer & 1;
    Buffer >>= 1;
    Count--;
    return b;
  }
  u64 Consumed() const { return u64(Next) * 8 - Count; }
  bool Overrun() const { return Consumed() > u64(Length) * 8; }
};

struct PlimBits64 {
  const u8* Base;
  size_t Length;
  size_t Next;
  u64 Window;
  u32 Count;

  void Start(const u8* data, size_t length) {
    Base = data;
    Length = length;
    Next = 0;
    Window = 0;
    Count = 0;
  }
  void Top32() {
    u32 w;
    if (Next + 4 <= Length) {
      memcpy(&w, Base + Next, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
      w = __builtin_bswap32(w);
#endif
    } else {
      w = PlimFetchBytes(Base, Length, Next, 4);
    }
    Window |= u64(w) << Count;
    Next += 4;
    Count += 32;
  }
  u32 Peek(u32 n) {
    if (Count <= 31) Top32();
    return u32(Window) & ((1u << n) - 1);
  }
  void Skip(u32 n) {
    Window >>= n;
    Count -= n;
  }
  u32 Get(u32 n) {
    const u32 v = Peek(n);
    Skip(n);
    return v;
  }
  // Single bits reload the whole window when it runs empty.
  u32 Bit() {
    if (Count == 0) Top32();
    const u32 b = u32(Window) & 1;
    Window >>= 1;
    Count--;
    return b;
  }
  u64 Consumed() const { return u64(Next) * 8 - Count; }
  bool Overrun() const { return Consumed() > u64(Length) * 8; }
};

#endif
