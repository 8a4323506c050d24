// The plane bitstream's bit reader against a bit-by-bit model, on streams of every short length
// held in buffers of exactly their size (the sanitizer build catches any load past the end):
// fields of every width, peeks, skips, signed fields, zeros and the overrun past the end.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "decoder/bitreader.h"
#include "tests/support/exact_buffer.h"

namespace {

struct ModelStream {
  std::vector<u8> Bytes;
  u64 At = 0;
  u32 Bit(u64 i) const { return i / 8 < Bytes.size() ? (Bytes[size_t(i / 8)] >> (i % 8)) & 1 : 0; }
  u32 Peek(u32 n) const {
    u32 v = 0;
    for (u32 i = 0; i < n; ++i) v |= Bit(At + i) << i;
    return v;
  }
};

TEST(BitReader, MatchesTheBitModelAtEveryLengthAndPastTheEnd) {
  std::mt19937 rng(23);
  for (u32 length = 0; length <= 41; ++length) {
    for (u32 trial = 0; trial < 40; ++trial) {
      ModelStream m;
      for (u32 i = 0; i < length; ++i) m.Bytes.push_back(u8(rng()));
      const ExactBuffer exact(m.Bytes);
      BitReader r;
      BitsInit(&r, exact.data(), exact.data() + exact.size());
      while (m.At < u64(length) * 8 + 96) {
        const u32 n = rng() % 33, op = rng() % 4;
        if (op == 0) {
          ASSERT_EQ(BitsPeek(&r, n), m.Peek(n)) << length << " at " << m.At;
          BitsSkip(&r, n);
          m.At += n;
        } else if (op == 1) {
          ASSERT_EQ(BitsGet(&r, n), m.Peek(n)) << length << " at " << m.At;
          m.At += n;
        } else if (op == 2) {
          const u32 w = n % 16;
          const s32 magnitude = s32(m.Peek(w));
          m.At += w;
          s32 expect = magnitude;
          if (magnitude != 0 && m.Peek(1)) expect = -magnitude;
          if (magnitude != 0) m.At += 1;
          ASSERT_EQ(BitsGetSigned(&r, w), expect) << length << " at " << m.At;
        } else {
          // A walk works on a copy of the reader and stores it back.
          BitReader local = r;
          ASSERT_EQ(BitsGet1(&local), m.Peek(1));
          m.At += 1;
          r = local;
        }
        ASSERT_EQ(BitsConsumed(&r), m.At);
        ASSERT_EQ(BitsOverrun(&r), m.At > u64(length) * 8);
        ASSERT_EQ(BitsWordEnd(&r), size_t((m.At + 31) / 32) * 4);
      }
    }
  }
}

TEST(BitReader, EmptyAndNullStreamsGiveZerosAndOverrun) {
  BitReader r;
  BitsInit(&r, nullptr, nullptr);
  EXPECT_FALSE(BitsOverrun(&r));
  EXPECT_EQ(BitsGet(&r, 0), 0u);
  EXPECT_FALSE(BitsOverrun(&r));
  EXPECT_EQ(BitsGet(&r, 32), 0u);
  EXPECT_TRUE(BitsOverrun(&r));
}

}  // namespace
