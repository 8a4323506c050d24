// MD5 of byte strings for the test tools that print the digests of what they decode.
#ifndef TESTS_SUPPORT_MD5_H
#define TESTS_SUPPORT_MD5_H

#include <stdio.h>

#include <string>

#include "qor_types.h"

// MD5 (RFC 1321), fed piece by piece.
class Md5 {
 public:
  // The starting state is set only here, so one object digests one message.
  Md5() : a_(0x67452301), b_(0xefcdab89), c_(0x98badcfe), d_(0x10325476) {}
  // Gathers bytes in block_ and transforms each time 64 are there. Between calls fill_ stays in
  // 0..63, so a message may be cut into pieces anywhere, and n of 0 changes nothing.
  void Update(const u8* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      block_[fill_++] = p[i];
      if (fill_ == 64) {
        Transform(block_);
        fill_ = 0;
      }
    }
    length_ += n;
  }
  // Finishes the digest by feeding the padding through Update, which changes the state. Call it
  // once, after the last Update: a second call would digest the padding as well.
  std::string Hex() {
    // Taken before the padding goes in, because Update adds those bytes to length_ too.
    const u64 bits = length_ * 8;
    const u8 one = 0x80, zero = 0;
    // The marker and the zeros bring fill_ to 56, so the 8 length bytes end a block exactly. With
    // fill_ at 60 the marker makes 61, three zeros complete that block and 56 more start the next.
    Update(&one, 1);
    while (fill_ != 56) Update(&zero, 1);
    u8 len[8];
    for (int i = 0; i < 8; ++i) len[i] = u8(bits >> (8 * i));
    Update(len, 8);
    std::string out;
    char hex[3];
    // Each word prints its lowest byte first: 0x67452301 would give "01234567".
    for (u32 w : {a_, b_, c_, d_}) {
      for (int i = 0; i < 4; ++i) {
        snprintf(hex, sizeof hex, "%02x", unsigned((w >> (8 * i)) & 0xFF));
        out += hex;
      }
    }
    return out;
  }

 private:
  // c must be 1 to 31, as a shift by 32 is undefined; the table r holds 4 to 23.
  static u32 Rotl(u32 x, u32 c) { return (x << c) | (x >> (32 - c)); }
  void Transform(const u8* p) {
    static const u32 k[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const u32 r[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                              5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                              4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    // Built byte by byte, so the result doesn't depend on the host's byte order or on p's
    // alignment.
    u32 m[16];
    for (int i = 0; i < 16; ++i)
      m[i] = u32(p[4 * i]) | (u32(p[4 * i + 1]) << 8) | (u32(p[4 * i + 2]) << 16) | (u32(p[4 * i + 3]) << 24);
    u32 a = a_, b = b_, c = c_, d = d_;
    for (u32 i = 0; i < 64; ++i) {
      u32 f, g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (d & b) | (~d & c);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      // d is saved before the words move along; a keeps its old value until the sum for b has used
      // it.
      const u32 t = d;
      d = c;
      c = b;
      b = b + Rotl(a + f + k[i] + m[g], r[i]);
      a = t;
    }
    a_ += a;
    b_ += b;
    c_ += c;
    d_ += d;
  }
  u32 a_, b_, c_, d_;
  u8 block_[64];
  u32 fill_ = 0;
  u64 length_ = 0;
};

#endif
