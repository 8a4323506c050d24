// DCT coefficient and motion residue syntax: hand-built streams, the limit on residue events,
// and agreement of the walks' reading and writing directions.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "decoder/bitreader.h"
#include "decoder/codec_tables.h"
#include "decoder/residue.h"
#include "tests/support/bit_writer.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/md5.h"

namespace {

// A writing port over the test bit writer, as the compressor's writer uses the walks.
struct TestWriterPort {
  static constexpr bool kWrites = true;
  TestBitWriter* W;
  u32 Put(u32 value, u32 n) {
    W->Put(value, n);
    return value;
  }
};

struct Stream {
  ExactBuffer Bytes;
  BitReader R;
  explicit Stream(const TestBitWriter& w) : Bytes(w.Bytes()) { BitsInit(&R, Bytes.data(), Bytes.end()); }
};

u32 Nat(u32 codingIndex) { return kCodingOrder[codingIndex]; }

TEST(DctCoeffs, ZeroPlanesReadsFourBits) {
  TestBitWriter w;
  w.Put(0, 4).Put(0xFFFFFFFF, 32);
  Stream s(w);
  s16 c[64];
  for (auto& v : c) v = 77;
  VideoDecReadDctCoeffs(c, &s.R);
  EXPECT_EQ(BitsConsumed(&s.R), 4u);
  EXPECT_EQ(c[0], 77);
  for (u32 i = 1; i < 64; ++i) EXPECT_EQ(c[i], 0);
}

// Two planes: a single becomes -3 at the top plane; at the bottom plane the first group of 4
// opens (two members now, two put in front for later) and the single 2 becomes 1.
TestBitWriter TwoPlaneCoefficients() {
  TestBitWriter w;
  w.Put(2, 4);
  w.PutCode("000");     // the three group-then-16 entries stay
  w.PutCode("1 1 1");   // single 1: significant, low bit 1, negative: -3
  w.PutCode("0 0");     // singles 2 and 3 stay
  w.PutCode("1");       // group of 4 at 4 opens
  w.PutCode("0 0");     //   index 4 now: +1
  w.PutCode("1 1");     //   5 and 6 later
  w.PutCode("0 1");     //   index 7 now: -1
  w.PutCode("0");       // its group of 16 at 8 stays
  w.PutCode("0 0");     // groups at 24 and 44 stay; single 1 is done
  w.PutCode("1 0");     // single 2: +1
  w.PutCode("0");       // single 3 stays
  return w;
}

TEST(DctCoeffs, HandStreamWithSinglesAndAGroup) {
  TestBitWriter w = TwoPlaneCoefficients();
  const u64 bits = w.Bits();
  w.Put(0xFFFFFFFF, 32);
  Stream s(w);
  s16 c[64] = {};
  VideoDecReadDctCoeffs(c, &s.R);
  EXPECT_EQ(BitsConsumed(&s.R), bits);
  s16 expect[64] = {};
  expect[Nat(1)] = -3;
  expect[Nat(2)] = 1;
  expect[Nat(4)] = 1;
  expect[Nat(7)] = -1;
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(c[i], expect[i]) << i;
}

TEST(DctCoeffs, WriterProducesTheSameBits) {
  s16 c[64] = {};
  c[Nat(1)] = -3;
  c[Nat(2)] = 1;
  c[Nat(4)] = 1;
  c[Nat(7)] = -1;
  TestBitWriter w;
  TestWriterPort port{&w};
  CoeffWalk(port, c);
  EXPECT_EQ(w.Bytes(), TwoPlaneCoefficients().Bytes());
  EXPECT_EQ(w.Bits(), TwoPlaneCoefficients().Bits());
}

TEST(DctCoeffs, RandomBlocksRoundTrip) {
  std::mt19937 rng(99);
  for (u32 trial = 0; trial < 3000; ++trial) {
    s16 in[64] = {};
    const u32 count = rng() % 64;
    const u32 range = 1u << (rng() % 15);
    for (u32 i = 0; i < count; ++i) in[1 + rng() % 63] = s16(int(rng() % (2 * range + 1)) - int(range));
    TestBitWriter w;
    TestWriterPort port{&w};
    CoeffWalk(port, in);
    const u64 bits = w.Bits();
    w.Put(0x5A5A5A5A, 32);
    Stream s(w);
    s16 out[64];
    out[0] = 0;
    VideoDecReadDctCoeffs(out, &s.R);
    ASSERT_EQ(BitsConsumed(&s.R), bits) << trial;
    ASSERT_EQ(memcmp(in, out, sizeof in), 0) << trial;
  }
}

// c = 1 (planes 2 and 1). Plane 2: the group at 0 opens, index 0 becomes -2, indices 1-3 are
// put in front. Plane 1: index 0 refines to -3; singles 3, 2, 1 are walked first: 2 becomes +1.
TestBitWriter SmallResidue() {
  TestBitWriter w;
  w.Put(1, 3);
  w.PutCode("0 0 0");      // the group-then-16 entries stay
  w.PutCode("1 0 1 1 1 1");  // group at 0: index 0 now, negative; 1, 2, 3 later
  w.PutCode("1");          // plane 1: index 0 moves to -3
  w.PutCode("0 1 0 0");    // single 3 stays; single 2 now, positive; single 1 stays
  w.PutCode("0 0 0");      // groups stay
  return w;
}

TEST(Residue, HandStreamWithRefinement) {
  TestBitWriter w = SmallResidue();
  const u64 bits = w.Bits();
  w.Put(0xFFFFFFFF, 32);
  Stream s(w);
  s16 r[64];
  VideoDecReadResidue(r, &s.R, 127);
  EXPECT_EQ(BitsConsumed(&s.R), bits);
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(r[i], i == Nat(0) ? -3 : i == Nat(2) ? 1 : 0) << i;
}

TEST(Residue, WriterProducesTheSameBits) {
  s16 r[64] = {};
  r[Nat(0)] = -3;
  r[Nat(2)] = 1;
  TestBitWriter w;
  TestWriterPort port{&w};
  EXPECT_EQ(ResidueWalk(port, r, 0xFFFFFFFF), 1u);
  EXPECT_EQ(w.Bits(), SmallResidue().Bits());
  EXPECT_EQ(w.Bytes(), SmallResidue().Bytes());

  s16 zero[64] = {};
  TestBitWriter none;
  TestWriterPort nonePort{&none};
  EXPECT_EQ(ResidueWalk(nonePort, zero, 0xFFFFFFFF), 0u);
  EXPECT_EQ(none.Bits(), 0u);
}

// The writer's bits for a fixed set of blocks of every density and size (as files hold them):
// a change in what the writer decides, even one a reader follows back to the same values,
// changes them.
TEST(Residue, WriterBitsOfRandomBlocksAreUnchanged) {
  std::mt19937 rng(31);
  TestBitWriter w;
  for (u32 trial = 0; trial < 3000; ++trial) {
    s16 in[64] = {};
    const u32 count = 1 + rng() % (trial % 3 ? 12 : 64);
    const u32 span = trial % 4 == 0 ? 511 : trial % 4 == 1 ? 33 : 9;
    for (u32 i = 0; i < count; ++i) in[rng() % 64] = s16(s32(rng() % span) - s32(span / 2));
    TestWriterPort port{&w};
    ResidueWalk(port, in, 0xFFFFFFFF);
  }
  EXPECT_EQ(w.Bits(), 552619u);
  Md5 md5;
  const std::vector<u8> bytes = w.Bytes();
  md5.Update(bytes.data(), bytes.size());
  EXPECT_EQ(md5.Hex(), "9bcf3a7c1cbb5ccd9337c2970d09cc32");
}

TEST(Residue, LimitStopsAfterThatManyEventsPlusOne) {
  struct Case {
    u32 Limit;
    s16 At0, At2;
    u64 Bits;  // bits read
  };
  // Events: 0 index 0 becomes -2, 1 it moves to -3, 2 index 2 becomes +1.
  const Case cases[] = {{0, -2, 0, 3 + 3 + 3}, {1, -3, 0, 3 + 3 + 6 + 1}, {2, -3, 1, 3 + 3 + 6 + 1 + 3}};
  for (const Case& c : cases) {
    TestBitWriter w = SmallResidue();
    w.Put(0xFFFFFFFF, 32);
    Stream s(w);
    s16 r[64];
    VideoDecReadResidue(r, &s.R, c.Limit);
    EXPECT_EQ(r[Nat(0)], c.At0) << c.Limit;
    EXPECT_EQ(r[Nat(2)], c.At2) << c.Limit;
    EXPECT_EQ(BitsConsumed(&s.R), c.Bits) << c.Limit;
  }
}

TEST(Residue, ZeroLimitStopsAtTheFirstNonZero) {
  TestBitWriter w;
  w.Put(1, 3).PutCode("1 1 0 0").Put(0xFFFFFFFF, 32);  // group at 4: 4 later, 5 becomes +2
  Stream s(w);
  s16 r[64];
  VideoDecReadResidue(r, &s.R, 0);
  EXPECT_EQ(BitsConsumed(&s.R), 7u);
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(r[i], i == Nat(5) ? 2 : 0) << i;
}

TEST(Residue, AddWrapsModulo256) {
  TestBitWriter w = SmallResidue();
  Stream s(w);
  u8 motion[64], out[8 * 10];
  memset(motion, 255, 64);
  memset(out, 0xCC, sizeof out);
  VideoDecAddResidue(out, motion, 10, &s.R, 127);
  for (u32 y = 0; y < 8; ++y) {
    for (u32 x = 0; x < 8; ++x) {
      const u32 i = y * 8 + x;
      EXPECT_EQ(out[y * 10 + x], i == Nat(0) ? 252 : i == Nat(2) ? 0 : 255) << i;
    }
    if (y < 7) {
      EXPECT_EQ(out[y * 10 + 8], 0xCC);  // nothing outside the block
    }
  }
}

TEST(Residue, RandomBlocksRoundTripAndLimitedReadIsAPrefix) {
  std::mt19937 rng(7);
  for (u32 trial = 0; trial < 3000; ++trial) {
    s16 in[64] = {};
    const u32 count = 1 + rng() % 64;
    for (u32 i = 0; i < count; ++i) in[rng() % 64] = s16(int(rng() % 257) - 128);
    TestBitWriter w;
    TestWriterPort port{&w};
    if (!ResidueWalk(port, in, 0xFFFFFFFF)) continue;
    const u64 bits = w.Bits();
    w.Put(0, 32);
    {
      Stream s(w);
      s16 out[64];
      VideoDecReadResidue(out, &s.R, 0xFFFFFFFF);
      ASSERT_EQ(BitsConsumed(&s.R), bits) << trial;
      ASSERT_EQ(memcmp(in, out, sizeof in), 0) << trial;
    }
    // Under a limit, every value read is a truncation of the full value towards 0.
    Stream s(w);
    s16 out[64];
    VideoDecReadResidue(out, &s.R, rng() % 128);
    EXPECT_LE(BitsConsumed(&s.R), bits);
    for (u32 i = 0; i < 64; ++i) {
      ASSERT_LE(abs(out[i]), abs(in[i]));
      ASSERT_TRUE(out[i] == 0 || (out[i] < 0) == (in[i] < 0));
    }
  }
}

// Ports that hear the residue walk's events, writing and reading: the bits taken so far, the
// position and the step of each.
struct HeardEvent {
  u64 Bits;
  u32 Position;
  s32 Step;
  bool operator==(const HeardEvent& o) const { return Bits == o.Bits && Position == o.Position && Step == o.Step; }
};

struct HearingWriterPort {
  static constexpr bool kWrites = true;
  TestBitWriter* W;
  std::vector<HeardEvent>* Heard;
  u32 Put(u32 value, u32 n) {
    W->Put(value, n);
    return value;
  }
  void Event(u32 position, s32 step) { Heard->push_back({W->Bits(), position, step}); }
};

struct HearingReaderPort {
  static constexpr bool kWrites = false;
  BitReader* R;
  std::vector<HeardEvent>* Heard;
  u32 Put(u32 /*value*/, u32 n) { return BitsGet(R, n); }
  void Event(u32 position, s32 step) { Heard->push_back({BitsConsumed(R), position, step}); }
};

// The walk tells its port each event as it happens: the writer and a reader under any limit
// hear the same events (the reader the first limit + 1 of them) after the same bits, and the
// steps heard add up to the values read.
TEST(Residue, PortsHearEachEventAndItsPosition) {
  std::mt19937 rng(12);
  for (u32 trial = 0; trial < 2000; ++trial) {
    s16 in[64] = {};
    const u32 count = 1 + rng() % 64;
    const s32 span = trial & 1 ? 257 : 9;
    for (u32 i = 0; i < count; ++i) in[rng() % 64] = s16(s32(rng() % u32(span)) - span / 2);
    TestBitWriter w;
    std::vector<HeardEvent> written;
    HearingWriterPort writer{&w, &written};
    if (!ResidueWalk(writer, in, 0xFFFFFFFF)) {
      ASSERT_TRUE(written.empty());
      continue;
    }
    w.Put(0, 32);
    const u32 limit = trial % 3 ? u32(rng() % (written.size() + 2)) : 0xFFFFFFFFu;
    Stream st(w);
    std::vector<HeardEvent> read;
    HearingReaderPort reader{&st.R, &read};
    s16 out[64] = {};
    ResidueWalk(reader, out, limit);
    const size_t expect = limit >= written.size() ? written.size() : limit + 1;
    ASSERT_EQ(read.size(), expect) << trial;
    s16 sum[64] = {};
    for (size_t e = 0; e < read.size(); ++e) {
      ASSERT_TRUE(read[e] == written[e]) << trial << " event " << e;
      sum[read[e].Position] = s16(sum[read[e].Position] + read[e].Step);
    }
    ASSERT_EQ(memcmp(sum, out, sizeof out), 0) << trial;
    if (expect == written.size()) {
      ASSERT_EQ(memcmp(out, in, sizeof in), 0) << trial;
    }
  }
}

}  // namespace
