// The plane bitstream decoder on hand-built streams: symbol code tables, bundle refills, every
// block type, the changed-block map and the frame layouts of the file versions.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "decoder/codec_tables.h"
#include "decoder/video_decoder.h"
#include "decoder/video_symbols.h"
#include "tests/decoder/symbol_codes.h"
#include "tests/support/bit_writer.h"
#include "tests/support/bundle_buffers.h"
#include "tests/support/exact_buffer.h"

namespace {

const u32 kOldColours = 0x8000, kSwapped = 0x10000, kGray = 0x20000, kAlpha = 0x100000;

// ---- symbol code tables ----

struct SymbolCase {
  const char* Name;
  std::vector<std::pair<u32, u32>> Fields;  // (value, bits)
  u8 Perm[16];
  u32 Bits;
};

TEST(SymbolCode, Permutations) {
  const SymbolCase cases[] = {
      {"shape 0", {{0, 4}}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 4},
      {"listed one", {{1, 4}, {1, 1}, {0, 3}, {5, 4}}, {5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 12},
      {"pairs only", {{1, 4}, {0, 1}, {0, 2}, {1, 1}, {0, 7}}, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 15},
      // One merge level: (0,1)+(2,3) by 1 1; (4,5)+(6,7) by 0 0; (8,9)+(10,11) by 1 0 1 (then 9
      // follows without a bit); (12,13)+(14,15) by 0 0.
      {"one merge level",
       {{1, 4}, {0, 1}, {1, 2}, {0, 8}, {3, 2}, {0, 2}, {0b101, 3}, {0, 2}},
       {2, 3, 0, 1, 4, 5, 6, 7, 10, 8, 11, 9, 12, 13, 14, 15},
       24},
  };
  for (const SymbolCase& c : cases) {
    TestBitWriter w;
    for (auto f : c.Fields) w.Put(f.first, f.second);
    w.Put(0xFFFFFFFF, 32);
    u64 bits = 0;
    const SymbolTable t = TableRead(w, &bits);
    EXPECT_EQ(bits, c.Bits) << c.Name;
    EXPECT_EQ(memcmp(t.Perm, c.Perm, 16), 0) << c.Name;
  }
}

TEST(SymbolCode, FullMergeProducesAPermutation) {
  // d = 3 with every merge bit 1: whatever the bits, the result uses each symbol once.
  TestBitWriter w;
  w.Put(7, 4).Put(0, 1).Put(3, 2).Put(0xFF, 8);
  for (int i = 0; i < 64; ++i) w.PutBit(1);
  const SymbolTable t = TableRead(w);
  u32 seen = 0;
  for (u8 s : t.Perm) seen |= 1u << s;
  EXPECT_EQ(seen, 0xFFFFu);
  EXPECT_EQ(t.Perm[0], 15);  // every merge took the second run first: fully reversed
  EXPECT_EQ(t.Perm[15], 0);
}

TEST(SymbolCode, DecodesThroughShapeAndPermutation) {
  TestBitWriter w;
  w.Put(1, 4).Put(1, 1).Put(1, 3).Put(7, 4).Put(3, 4);  // shape 1, listed 7 then 3
  w.PutCode("0").PutCode("1000").PutCode("11000").PutCode("11111");
  w.Put(0, 32);
  std::vector<u8> bytes = w.Bytes();
  BitReader r;
  BitsInit(&r, bytes.data(), bytes.data() + bytes.size());
  SymbolTable t;
  VideoDecReadSymbolCode(&r, &t);
  EXPECT_EQ(VideoDecReadSymbol(&r, t), 7u);
  EXPECT_EQ(VideoDecReadSymbol(&r, t), 3u);
  EXPECT_EQ(VideoDecReadSymbol(&r, t), 0u);
  EXPECT_EQ(VideoDecReadSymbol(&r, t), 15u);
  EXPECT_EQ(BitsConsumed(&r), 16u + 1 + 4 + 5 + 5);
}

// The motion bundles' signed lookup gives what a symbol read and then (symbol not 0) a sign bit
// give, for every code shape, a permuted code and every peek of the longest code and the sign.
TEST(SymbolCode, SignedLookupIsTheSymbolThenItsSign) {
  std::mt19937 rng(11);
  for (u32 shape = 0; shape < kCodeShapeCount; ++shape) {
    const u32 second = rng() % 16, third = rng() % 16;
    const SymbolTable t = TableListing(shape, {0, second, third});
    SignedSymbolTable st;
    VideoDecBuildSignedSymbols(t, &st);
    for (u32 v = 0; v < (1u << (t.Longest + 1)); ++v) {
      u8 stream[8] = {u8(v), u8(v >> 8)};
      BitReader a, b;
      BitsInit(&a, stream, stream + 8);
      BitsInit(&b, stream, stream + 8);
      s32 expect = s32(VideoDecReadSymbol(&a, t));
      if (expect != 0 && BitsGet1(&a)) expect = -expect;
      EXPECT_EQ(VideoDecReadSignedSymbol(&b, st), expect) << shape << " " << v;
      EXPECT_EQ(BitsConsumed(&b), BitsConsumed(&a)) << shape << " " << v;
    }
  }
}

// The several-codes look of every 8-bit peek holds what single reads of that byte give: the
// codes that lie wholly inside it, up to the first that does not qualify, their bits and the
// last value.
TEST(SymbolCode, MultiCodeLooksAreSingleReadsInARow) {
  for (u32 shape = 0; shape < kCodeShapeCount; ++shape) {
    for (u32 first : {0u, 5u, 13u}) {
      const SymbolTable t = TableListing(shape, {first});
      SignedSymbolTable st;
      VideoDecBuildSignedSymbols(t, &st);
      MultiSymbolTable plain, signedMulti;
      VideoDecBuildMultiSymbols(t, 12, &plain);
      VideoDecBuildMultiSignedSymbols(st, &signedMulti);
      PairSymbolTable pairs;
      VideoDecBuildPairSymbols(t, &pairs);
      TypeLookTable types;
      VideoDecBuildTypeLooks(t, &types);
      for (u32 v = 0; v < (1u << kMultiSymbolBits); ++v) {
        // The block types' look: the plain look, or a repeat's count and bits when the first
        // code is a repeat.
        {
          u8 byte[8] = {u8(v)};
          BitReader tr;
          BitsInit(&tr, byte, byte + 8);
          const u32 symbol = VideoDecReadSymbol(&tr, t);
          const u32 counts[4] = {4, 8, 12, 32};
          const u32 expect = symbol >= 12 ? (counts[symbol - 12] << 4) | u32(BitsConsumed(&tr)) : 0;
          ASSERT_EQ(types.Repeat[v], expect) << "shape " << shape << " peek " << v;
          ASSERT_EQ(types.Plain.Meta[v], plain.Meta[v]) << "shape " << shape << " peek " << v;
          ASSERT_EQ(types.Plain.Values[v], plain.Values[v]) << "shape " << shape << " peek " << v;
        }
        // The pair look: two codes read in a row, when both lie inside the peek.
        u8 byte[8] = {u8(v)};
        BitReader pr;
        BitsInit(&pr, byte, byte + 8);
        const u32 low = VideoDecReadSymbol(&pr, t), high = VideoDecReadSymbol(&pr, t);
        const u32 bits = u32(BitsConsumed(&pr));
        const u32 expect = bits <= kMultiSymbolBits ? (bits << 8) | low | (high << 4) : 0;
        ASSERT_EQ(pairs.Lookup[v], expect) << "shape " << shape << " peek " << v;
        for (int sign = 0; sign < 2; ++sign) {
          u8 stream[8] = {u8(v)};
          BitReader r;
          BitsInit(&r, stream, stream + 8);
          u8 values[8] = {};
          u32 n = 0, bits = 0, last = 0;
          while (true) {
            BitReader before = r;
            const u32 value = sign ? u32(u8(s8(VideoDecReadSignedSymbol(&r, st)))) : VideoDecReadSymbol(&r, t);
            if (BitsConsumed(&r) > kMultiSymbolBits || (!sign && value >= 12)) {
              r = before;
              break;
            }
            values[n++] = u8(value);
            bits = u32(BitsConsumed(&r));
            last = value & 15;
          }
          const MultiSymbolTable& m = sign ? signedMulti : plain;
          const u32 meta = m.Meta[v];
          ASSERT_EQ((meta >> 8) & 15, n) << "shape " << shape << " peek " << v << " signed " << sign;
          ASSERT_EQ(meta & 15, bits) << "shape " << shape << " peek " << v << " signed " << sign;
          if (!sign && n) {
            ASSERT_EQ(meta >> 12, last) << "shape " << shape << " peek " << v;
          }
          for (u32 i = 0; i < n; ++i)
            ASSERT_EQ(u8(m.Values[v] >> (8 * i)), values[i]) << "shape " << shape << " peek " << v << " value " << i;
        }
      }
    }
  }
}

// ---- plane streams ----

// Writes plane streams whose code tables are all shape 0 (symbols are plain 4-bit fields)
// unless a test writes its own tables.
struct PlaneStream {
  u32 W;
  TestBitWriter B;
  explicit PlaneStream(u32 width) : W(width) {}

  PlaneStream& Tables() {
    for (int i = 0; i < 23; ++i) B.Put(0, 4);
    return *this;
  }
  PlaneStream& Count(u32 kind, u32 n) {
    EXPECT_LT(n, 1u << BundleCountWidth(kind, W)) << "count too wide for bundle " << kind;
    B.Put(n, BundleCountWidth(kind, W));
    return *this;
  }
  PlaneStream& Empty(u32 kind) { return Count(kind, 0); }
  // Count 0 for each bundle from `first` to `last`.
  PlaneStream& EmptyRange(u32 first, u32 last) {
    for (u32 k = first; k <= last; ++k) Empty(k);
    return *this;
  }
  PlaneStream& Nibbles(u32 kind, const std::vector<u32>& symbols, u32 count) {
    Count(kind, count);
    B.Put(0, 1);
    for (u32 s : symbols) B.Put(s, 4);
    return *this;
  }
  PlaneStream& NibbleFill(u32 kind, u32 count, u32 v) {
    Count(kind, count);
    B.Put(1, 1).Put(v, 4);
    return *this;
  }
  PlaneStream& Colours(const std::vector<u8>& colours) {
    Count(kBundleColours, u32(colours.size()));
    B.Put(0, 1);
    for (u8 c : colours) B.Put(c >> 4, 4).Put(c & 15, 4);
    return *this;
  }
  PlaneStream& Patterns(const std::vector<u8>& bytes) {
    Count(kBundlePatterns, u32(bytes.size()));
    for (u8 p : bytes) B.Put(p & 15, 4).Put(p >> 4, 4);
    return *this;
  }
  PlaneStream& MotionFill(u32 kind, u32 count, s32 v) {
    Count(kind, count);
    B.Put(1, 1).PutSigned(v, 4);
    return *this;
  }
  PlaneStream& Motion(u32 kind, const std::vector<s32>& values) {
    Count(kind, u32(values.size()));
    B.Put(0, 1);
    for (s32 v : values) B.PutSigned(v, 4);
    return *this;
  }
  // DC values with one 11-bit delta width per group of 8.
  PlaneStream& Dc(u32 kind, const std::vector<s32>& values) {
    Count(kind, u32(values.size()));
    if (kind == kBundleIntraDc)
      B.Put(u32(values[0]), 11);
    else
      B.PutSigned(values[0], 10);
    for (size_t i = 1; i < values.size(); i += 8) {
      B.Put(11, 4);
      for (size_t j = i; j < i + 8 && j < values.size(); ++j) B.PutSigned(values[j] - values[j - 1], 11);
    }
    return *this;
  }
  PlaneStream& Runs(const std::vector<u32>& runs) {
    Count(kBundleRuns, u32(runs.size()));
    B.Put(0, 1);
    for (u32 r : runs) B.Put(r, 4);
    return *this;
  }
};

// A decoded plane of width x height with a reference plane of known contents.
struct PlaneRun {
  u32 W, H;
  std::vector<u8> Dst, Ref, Map;
  BundleBuffers Bundles;
  u32 Counter = 0, Overrun = 0;
  u64 Used = 0;

  PlaneRun(u32 w, u32 h, u32 kind = kPlaneKindLuma) : W(w), H(h), Dst(w * h, 0xEE), Ref(w * h), Bundles(w) {
    for (u32 i = 0; i < w * h; ++i) Ref[i] = u8(i * 7 + i / w);
    const u32 perEntry = kind == kPlaneKindLuma ? 16 : 8;
    Map.assign(((w + perEntry - 1) / perEntry) * ((h + perEntry - 1) / perEntry), 0);
  }
  u32 BlocksPerRow(u32 kind) const { return kind == kPlaneKindLuma ? (W + 15) / 16 : W / 8; }

  void Decode(const PlaneStream& s, u32 flags = 0, u32 kind = kPlaneKindLuma) {
    Decode(ExactBuffer(s.B.Bytes()), flags, kind);
  }
  // The stream in a block of exactly its size: a read past its end is a read past the block.
  void Decode(const ExactBuffer& bytes, u32 flags = 0, u32 kind = kPlaneKindLuma) {
    const VideoPlaneJob job = {bytes.data(), bytes.end(), Dst.data(), Ref.data(),
                               W, H, ptrdiff_t(W), Map.data(), BlocksPerRow(kind), kind,
                               Bundles.Pointers, flags};
    const u8* next = VideoDecPlane(job, &Counter, &Overrun);
    Used = u64(next - bytes.data());
  }
  u8 At(u32 x, u32 y) const { return Dst[y * W + x]; }
  u8 RefAt(u32 x, u32 y) const { return Ref[y * W + x]; }
  // Whether the 8x8 block at (bx, by) equals `v` everywhere.
  bool BlockIs(u32 bx, u32 by, u8 v) const {
    for (u32 y = 0; y < 8; ++y)
      for (u32 x = 0; x < 8; ++x)
        if (At(bx * 8 + x, by * 8 + y) != v) return false;
    return true;
  }
  bool BlockFromRef(u32 bx, u32 by, s32 dx = 0, s32 dy = 0) const {
    for (u32 y = 0; y < 8; ++y)
      for (u32 x = 0; x < 8; ++x)
        if (At(bx * 8 + x, by * 8 + y) != RefAt(bx * 8 + x + dx, by * 8 + y + dy)) return false;
    return true;
  }
};

TEST(Plane, FillRowFromATypeFill) {
  PlaneStream s(32);
  s.Tables().NibbleFill(kBundleBlockTypes, 4, kBlockFill).Empty(kBundleSubBlockTypes);
  s.Colours({10, 20, 30, 40}).EmptyRange(kBundlePatterns, kBundleRuns);
  const u64 bits = s.B.Bits();
  PlaneRun p(32, 8);
  p.Decode(s);
  EXPECT_EQ(p.Overrun, 0u);
  EXPECT_EQ(p.Used, (bits + 31) / 32 * 4);
  for (u32 b = 0; b < 4; ++b) EXPECT_TRUE(p.BlockIs(b, 0, u8(10 * (b + 1)))) << b;
  EXPECT_EQ(p.Map, (std::vector<u8>{1, 1}));
  EXPECT_EQ(p.Counter, 0u);
}

TEST(Plane, RepeatSymbolsAndTheirCountLimit) {
  struct Case {
    std::vector<u32> Symbols;
    u32 Count;
    u32 MotionBlocks;  // leading MotionCopy blocks (value 2), then Fill blocks
  };
  const Case cases[] = {
      {{2, 15, 6}, 34, 33},        // 2, then 32 more 2s, then a 6
      {{2, 12, 13, 14, 6}, 26, 25},  // 1 + 4 + 8 + 12
      {{2, 15, 15}, 34, 34},       // the second repeat stops at the count
      {{15, 6}, 33, 0},            // before any value the repeated value is 0 (Skip)
  };
  for (const Case& c : cases) {
    const u32 w = 8 * c.Count;
    PlaneStream s(w);
    s.Tables().Nibbles(kBundleBlockTypes, c.Symbols, c.Count).Empty(kBundleSubBlockTypes);
    const u32 fills = c.Count - c.MotionBlocks - (c.Symbols[0] == 15 ? 32 : 0);
    std::vector<u8> colours(fills, 99);
    if (fills) s.Colours(colours); else s.Empty(kBundleColours);
    s.Empty(kBundlePatterns).MotionFill(kBundleMotionX, c.Count, 0).MotionFill(kBundleMotionY, c.Count, 0);
    s.EmptyRange(kBundleIntraDc, kBundleRuns);
    PlaneRun p(w, 8);
    p.Decode(s);
    EXPECT_EQ(p.Overrun, 0u);
    for (u32 b = 0; b < c.Count; ++b) {
      const bool skipOrMotion = b < c.MotionBlocks || (c.Symbols[0] == 15 && b < 32);
      if (skipOrMotion)
        EXPECT_TRUE(p.BlockFromRef(b, 0)) << c.Count << " block " << b;
      else
        EXPECT_TRUE(p.BlockIs(b, 0, 99)) << c.Count << " block " << b;
    }
  }
}

TEST(Plane, RunFillTakesALastColourOnlyWhenRunsEndAt63) {
  // Block 0: three repeat runs of 16 and 15 singles end at 63, so position 63 takes a colour.
  // Block 1: four repeat runs of 16 end at 64 and take none. Block 2: a Fill shows the colours
  // were taken in step.
  PlaneStream s(24);
  s.Tables().Nibbles(kBundleBlockTypes, {3, 3, 6}, 3).Empty(kBundleSubBlockTypes);
  std::vector<u8> colours = {1, 2, 3};
  for (u8 i = 0; i < 15; ++i) colours.push_back(u8(100 + i));
  colours.push_back(7);                          // position 63 of block 0
  for (u8 c : {11, 12, 13, 14}) colours.push_back(c);  // block 1
  colours.push_back(55);                         // block 2
  s.Colours(colours).EmptyRange(kBundlePatterns, kBundleInterDc);
  s.Runs({15, 15, 15, 14, 15, 15, 15, 15});
  s.B.Put(0, 4).PutCode("1 1 1 0");  // block 0: scan 0
  s.B.Put(5, 4).PutCode("1 1 1 1");  // block 1: scan 5
  PlaneRun p(24, 8);
  p.Decode(s);
  EXPECT_EQ(p.Overrun, 0u);
  const u8* scan0 = kRunScanOrders[0];
  for (u32 i = 0; i < 64; ++i) {
    const u32 pos = scan0[i];
    const u8 expect = i < 48 ? u8(1 + i / 16) : i < 63 ? u8(100 + i - 48) : 7;
    EXPECT_EQ(p.At(pos % 8, pos / 8), expect) << i;
  }
  for (u32 i = 0; i < 64; ++i) {
    const u32 pos = kRunScanOrders[5][i];
    EXPECT_EQ(p.At(8 + pos % 8, pos / 8), u8(11 + i / 16)) << i;
  }
  EXPECT_TRUE(p.BlockIs(2, 0, 55));
}

TEST(Plane, RunPastTheBlockEndStopsAt64) {
  PlaneStream s(8);
  s.Tables().Nibbles(kBundleBlockTypes, {3}, 1).Empty(kBundleSubBlockTypes);
  s.Colours({1, 2, 3, 4, 5}).EmptyRange(kBundlePatterns, kBundleInterDc);
  s.Runs({15, 15, 15, 0, 15});  // 49 positions, then a run of 16 that only has 15 left
  s.B.Put(0, 4).PutCode("1 1 1 1 1");
  PlaneRun p(8, 8);
  p.Decode(s);
  EXPECT_EQ(p.Overrun, 0u);
  EXPECT_EQ(p.At(7, 0), 5);  // the last position of scan 0
}

// A RunFill at the block's end: runs that end at position 63 (one more colour for the last
// position), at 64, and one that would pass 64 by one and is cut there; each with one colour a
// run and with a colour a position, in scan 0 and in scan 15 (the last order of the table). A
// Fill block after it shows that the RunFill took exactly its colours.
TEST(Plane, RunFillRunsEndAtTheBlocksEnd) {
  struct Case {
    const char* Name;
    std::vector<u32> Runs;
    u32 LastCovers;  // positions the last run covers
  };
  const Case cases[] = {
      {"ends at 63", {15, 15, 15, 14}, 15},
      {"ends at 64", {15, 15, 15, 15}, 16},
      {"last run just fits", {15, 15, 15, 0, 14}, 15},
      {"last run one too long", {15, 15, 15, 0, 15}, 15},  // cut at 64
  };
  for (const Case& c : cases) {
    for (u32 scan : {0u, 15u}) {
      for (u32 same : {1u, 0u}) {
        const std::string label = std::string(c.Name) + " scan " + std::to_string(scan) + " same " + std::to_string(same);
        // The block as the runs draw it, with colours 1, 2, 3, ... in the order taken.
        std::vector<u8> expect(64, 0), colours;
        u32 i = 0;
        for (size_t r = 0; r < c.Runs.size(); ++r) {
          const u32 covers = r + 1 == c.Runs.size() ? c.LastCovers : c.Runs[r] + 1;
          for (u32 k = 0; k < covers; ++k, ++i) {
            if (k == 0 || !same) colours.push_back(u8(colours.size() + 1));
            expect[kRunScanOrders[scan][i]] = colours.back();
          }
        }
        ASSERT_LE(i, 64u) << label;
        if (i == 63) {
          colours.push_back(u8(colours.size() + 1));
          expect[kRunScanOrders[scan][63]] = colours.back();
        }
        colours.push_back(200);  // the Fill block's
        PlaneStream s(16);
        s.Tables().Nibbles(kBundleBlockTypes, {kBlockRunFill, kBlockFill}, 2).Empty(kBundleSubBlockTypes);
        s.Colours(colours).EmptyRange(kBundlePatterns, kBundleInterDc).Runs(c.Runs);
        s.B.Put(scan, 4);
        for (size_t r = 0; r < c.Runs.size(); ++r) s.B.Put(same, 1);
        PlaneRun p(16, 8);
        p.Decode(s);
        EXPECT_EQ(p.Overrun, 0u) << label;
        for (u32 pos = 0; pos < 64; ++pos) EXPECT_EQ(p.At(pos % 8, pos / 8), expect[pos]) << label << " position " << pos;
        EXPECT_TRUE(p.BlockIs(1, 0, 200)) << label;
      }
    }
  }
}

// A stream that runs out in the bits of an IntraDct block (its coefficient count and
// quantiser are the last bits of the stream), at several places of a plane of 2 rows of 4
// blocks whose other blocks are Fills: with every byte of the stream the plane decodes whole;
// one byte short, the decoder stops at that block with the overrun flag, and every block after
// it keeps what the plane held, in the pixels and in the changed-block map.
TEST(Plane, AStreamEndingInsideABlockStopsThere) {
  const u32 w = 32, h = 16, blocks = 8;
  for (u32 dct : {1u, 3u, 7u}) {
    PlaneStream s(w);
    std::vector<u32> types(blocks, kBlockFill);
    types[dct] = kBlockIntraDct;
    std::vector<u8> colours;
    for (u32 b = 0; b < blocks; ++b)
      if (b != dct) colours.push_back(u8(10 * (b + 1)));
    s.Tables().Nibbles(kBundleBlockTypes, types, blocks).Empty(kBundleSubBlockTypes).Colours(colours);
    // Two DC values for one block: the second row finds the bundle unused and reads no count.
    s.EmptyRange(kBundlePatterns, kBundleMotionY).Dc(kBundleIntraDc, {64, 64}).EmptyRange(kBundleInterDc, kBundleRuns);
    s.B.Put(0, 4).Put(0, 4);  // no coefficients, quantiser 0: every pixel 8
    const size_t whole = size_t((s.B.Bits() + 7) / 8);
    const std::vector<u8> bytes = s.B.Bytes();
    for (size_t length : {whole, whole - 1}) {
      const bool cut = length < whole;
      const std::string label = "IntraDct block " + std::to_string(dct) + (cut ? ", one byte short" : ", whole");
      PlaneRun p(w, h);
      p.Decode(ExactBuffer(bytes, length));
      EXPECT_EQ(p.Overrun, cut ? 1u : 0u) << label;
      EXPECT_LE(p.Used, length) << label;
      std::vector<u8> map(2, 0);
      for (u32 b = 0, colour = 0; b < blocks; ++b) {
        const u32 bx = b % 4, by = b / 4;
        if (b == dct) {
          if (!cut) {
            EXPECT_TRUE(p.BlockIs(bx, by, 8)) << label;
          }
        } else {
          const u8 fill = colours[colour++];
          EXPECT_TRUE(p.BlockIs(bx, by, cut && b > dct ? 0xEE : fill)) << label << " block " << b;
        }
        if (!cut || b <= dct) map[bx / 2] = 1;
      }
      EXPECT_EQ(p.Map, map) << label;
    }
  }
}

TEST(Plane, PatternRawAndDctBlocks) {
  PlaneStream s(40);
  s.Tables().Nibbles(kBundleBlockTypes, {8, 9, 5, 7, 4}, 5).Empty(kBundleSubBlockTypes);
  std::vector<u8> colours = {10, 200};
  for (u32 i = 0; i < 64; ++i) colours.push_back(u8(3 * i));
  s.Colours(colours);
  s.Patterns({0x01, 0x80, 0xFF, 0x00, 0x0F, 0xF0, 0x55, 0xAA});
  s.Motion(kBundleMotionX, {0, -1}).Motion(kBundleMotionY, {0, 0});
  s.Dc(kBundleIntraDc, {64}).Dc(kBundleInterDc, {-100}).Empty(kBundleRuns);
  s.B.Put(0, 4).Put(0, 4);  // IntraDct: no AC coefficients, quantiser 0
  s.B.Put(0, 4).Put(0, 4);  // InterDct
  // MotionResidue: limit 127, residue c = 0 (plane 1): the group at 0 opens, index 0 becomes +1.
  s.B.Put(127, 7).Put(0, 3).PutCode("0 0 0").PutCode("1 0 0 1 1 1");
  PlaneRun p(40, 8);
  p.Decode(s);
  EXPECT_EQ(p.Overrun, 0u);
  const u8 pat[8] = {0x01, 0x80, 0xFF, 0x00, 0x0F, 0xF0, 0x55, 0xAA};
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) EXPECT_EQ(p.At(x, y), (pat[y] >> x) & 1 ? 200 : 10) << x << "," << y;
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(p.At(8 + i % 8, i / 8), u8(3 * i));
  EXPECT_TRUE(p.BlockIs(2, 0, 8));  // DC 64 at intra level 0
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) EXPECT_EQ(p.At(24 + x, y), u8(p.RefAt(24 + x, y) - 13));
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x)
      EXPECT_EQ(p.At(32 + x, y), u8(p.RefAt(32 + x - 1, y) + (x == 0 && y == 0 ? 1 : 0)));
  EXPECT_EQ(p.Map, (std::vector<u8>{1, 1, 1}));
}

TEST(Plane, TypesTenAndElevenKeepTheDestination) {
  PlaneStream s(24);
  s.Tables().Nibbles(kBundleBlockTypes, {10, 11}, 2).EmptyRange(kBundleSubBlockTypes, kBundleRuns);
  const u64 bits = s.B.Bits();
  PlaneRun p(24, 8);
  p.Decode(s);
  EXPECT_EQ(p.Used, (bits + 31) / 32 * 4);
  EXPECT_TRUE(p.BlockIs(0, 0, 0xEE));
  EXPECT_TRUE(p.BlockIs(1, 0, 0xEE));
  EXPECT_TRUE(p.BlockFromRef(2, 0));  // a third value taken from two yields 0: Skip
  EXPECT_EQ(p.Map, (std::vector<u8>{0, 0}));
}

TEST(Plane, MotionVectorsAreKeptInsideTheReference) {
  PlaneStream s(24);
  s.Tables().NibbleFill(kBundleBlockTypes, 3, kBlockMotionCopy).EmptyRange(kBundleSubBlockTypes, kBundlePatterns);
  s.Motion(kBundleMotionX, {-15, 5, 15}).Motion(kBundleMotionY, {0, -3, 15});
  s.EmptyRange(kBundleIntraDc, kBundleRuns);
  PlaneRun p(24, 16);
  // Row 0 uses the motion values; row 1 finds every bundle exhausted or empty: Skip blocks.
  s.Empty(kBundleBlockTypes).Empty(kBundleMotionX).Empty(kBundleMotionY);
  p.Decode(s);
  EXPECT_EQ(p.Overrun, 0u);
  EXPECT_TRUE(p.BlockFromRef(0, 0, 0, 0));   // x -15 clamped to the left edge
  EXPECT_TRUE(p.BlockFromRef(1, 0, 5, 0));   // y -3 clamped to the top
  EXPECT_TRUE(p.BlockFromRef(2, 0, 0, 8));   // both clamped to the bottom right
  for (u32 b = 0; b < 3; ++b) EXPECT_TRUE(p.BlockFromRef(b, 1)) << b;
}

// Motion vectors at the plane's edges: one that reaches exactly to an edge is used as it is,
// one pixel further is kept at the edge; at the bottom right and the top left of a 24 x 16
// plane, for motion copies and for motion residues (whose all-zero residue leaves the moved
// block as it is). The reference plane is exactly its size, so a read past it shows.
TEST(Plane, MotionVectorsAtThePlanesEdges) {
  struct Case {
    u32 Bx, By;
    s32 Mx, My;  // the vector in the stream
    s32 Dx, Dy;  // the displacement used
  };
  const Case cases[] = {
      {2, 1, 0, 0, 0, 0},   {2, 1, 1, 0, 0, 0},   {2, 1, 0, 1, 0, 0},  {2, 1, 1, 1, 0, 0},
      {1, 1, 8, 0, 8, 0},   {1, 1, 9, 0, 8, 0},   {0, 0, 0, 0, 0, 0},  {0, 0, -1, 0, 0, 0},
      {0, 0, 0, -1, 0, 0},  {1, 1, -8, -8, -8, -8}, {1, 1, -9, -9, -8, -8},
  };
  for (const Case& c : cases) {
    for (u32 type : {u32(kBlockMotionCopy), u32(kBlockMotionResidue)}) {
      // Skips up to the block, then the block.
      const u32 before = c.By * 3 + c.Bx;
      std::vector<u32> types(before, kBlockSkip);
      types.push_back(type);
      PlaneStream s(24);
      s.Tables().Nibbles(kBundleBlockTypes, types, u32(types.size())).EmptyRange(kBundleSubBlockTypes, kBundlePatterns);
      s.Motion(kBundleMotionX, {c.Mx}).Motion(kBundleMotionY, {c.My}).EmptyRange(kBundleIntraDc, kBundleRuns);
      if (type == kBlockMotionResidue) s.B.Put(127, 7).Put(0, 3).Put(0, 4);  // one plane, nothing set
      s.B.Put(0, 32);  // refills of the second row (when the block is in the first): count 0
      PlaneRun p(24, 16);
      p.Decode(s);
      EXPECT_EQ(p.Overrun, 0u);
      EXPECT_TRUE(p.BlockFromRef(c.Bx, c.By, c.Dx, c.Dy))
          << "type " << type << " block " << c.Bx << "," << c.By << " vector " << c.Mx << "," << c.My;
    }
  }
}

// Refills long enough to be read several codes a look: 30 rows of types (Skip, MotionCopy and
// repeats, through a code with 1-bit codes) and of motion values in one refill each.
TEST(Plane, LongRefillsThroughSeveralCodesALook) {
  const u32 w = 64, h = 240, blocks = (w / 8) * (h / 8);
  std::mt19937 rng(3);
  std::vector<u32> types;   // symbols, repeats included
  std::vector<u8> expanded;  // the block types they give
  // Every repeat symbol (12-15: the last value 4, 8, 12 or 32 times more), a repeat before
  // any value repeating Skip.
  while (expanded.size() < blocks) {
    const u32 r = rng() % 12;
    if (r < 4) {
      const u32 counts[4] = {4, 8, 12, 32};
      types.push_back(12 + r);
      const u8 last = expanded.empty() ? u8(kBlockSkip) : expanded.back();
      for (u32 i = 0; i < counts[r]; ++i) expanded.push_back(last);
    } else {
      const u32 type = r < 8 ? kBlockMotionCopy : kBlockSkip;
      types.push_back(type);
      expanded.push_back(u8(type));
    }
  }
  expanded.resize(blocks);
  std::vector<s32> mx(blocks), my(blocks);
  for (u32 i = 0; i < blocks; ++i) {
    mx[i] = s32(rng() % 7) - 3;
    my[i] = rng() % 4 ? 0 : s32(rng() % 5) - 2;
  }
  // BlockTypes with shape 1 listing MotionCopy first (code "0"), MotionX and MotionY with
  // shape 2 listing 0 first; every other table plain.
  const u32 typeShape = 1, motionShape = 2;
  const SymbolTable typeTable = TableListing(typeShape, {kBlockMotionCopy}), motionTable = TableListing(motionShape, {0});
  PlaneStream s(w);
  s.B.Put(typeShape, 4).Put(1, 1).Put(0, 3).Put(kBlockMotionCopy, 4);
  for (int i = 0; i < 19; ++i) s.B.Put(0, 4);  // SubBlockTypes, colours, Patterns
  s.B.Put(motionShape, 4).Put(1, 1).Put(0, 3).Put(0, 4);
  s.B.Put(motionShape, 4).Put(1, 1).Put(0, 3).Put(0, 4);
  s.B.Put(0, 4);  // Runs
  s.Count(kBundleBlockTypes, u32(expanded.size()));
  s.B.Put(0, 1);
  for (u32 sym : types) PutCode(s.B, typeTable, sym);
  s.EmptyRange(kBundleSubBlockTypes, kBundlePatterns);
  u32 motionBlocks = 0;
  for (u8 type : expanded) motionBlocks += type == kBlockMotionCopy;
  for (u32 kind : {kBundleMotionX, kBundleMotionY}) {
    s.Count(kind, motionBlocks);
    s.B.Put(0, 1);
    for (u32 i = 0; i < blocks; ++i) {
      if (expanded[i] != kBlockMotionCopy) continue;
      const s32 v = kind == kBundleMotionX ? mx[i] : my[i];
      PutCode(s.B, motionTable, u32(v < 0 ? -v : v));
      if (v != 0) s.B.Put(v < 0, 1);
    }
  }
  s.EmptyRange(kBundleIntraDc, kBundleRuns);
  s.B.Put(0, 32);
  PlaneRun p(w, h);
  p.Decode(s);
  EXPECT_EQ(p.Overrun, 0u);
  for (u32 i = 0; i < blocks; ++i) {
    const u32 bx = i % (w / 8), by = i / (w / 8);
    const s32 dx = expanded[i] == kBlockMotionCopy ? mx[i] : 0, dy = expanded[i] == kBlockMotionCopy ? my[i] : 0;
    // Displacements are kept inside the plane.
    const s32 sx = std::min(std::max(s32(bx * 8) + dx, 0), s32(w) - 8) - s32(bx * 8);
    const s32 sy = std::min(std::max(s32(by * 8) + dy, 0), s32(h) - 8) - s32(by * 8);
    ASSERT_TRUE(p.BlockFromRef(bx, by, sx, sy)) << "block " << i << " type " << u32(expanded[i]);
  }
}

// A Patterns refill long enough to be read a byte a look, through a code of several lengths:
// 24 Pattern blocks.
TEST(Plane, LongPatternRefillsThroughPairLooks) {
  const u32 w = 64, h = 24, blocks = (w / 8) * (h / 8);
  std::mt19937 rng(9);
  const u32 patternShape = 3;
  const SymbolTable patternTable = TableListing(patternShape, {0});
  std::vector<u8> colours(2 * blocks), patterns(8 * blocks);
  for (u8& c : colours) c = u8(rng());
  for (u8& p : patterns) p = u8(rng() % 3 ? rng() % 4 : rng());  // mostly short codes
  PlaneStream s(w);
  for (int i = 0; i < 19; ++i) s.B.Put(0, 4);  // BlockTypes, SubBlockTypes, colours
  s.B.Put(patternShape, 4).Put(1, 1).Put(0, 3).Put(0, 4);
  for (int i = 0; i < 3; ++i) s.B.Put(0, 4);  // MotionX, MotionY, Runs
  s.NibbleFill(kBundleBlockTypes, blocks, kBlockPattern).Empty(kBundleSubBlockTypes).Colours(colours);
  s.Count(kBundlePatterns, u32(patterns.size()));
  for (u8 p : patterns) {
    PutCode(s.B, patternTable, p & 15);
    PutCode(s.B, patternTable, p >> 4);
  }
  s.EmptyRange(kBundleMotionX, kBundleRuns);
  s.B.Put(0, 32);
  PlaneRun p(w, h);
  p.Decode(s);
  EXPECT_EQ(p.Overrun, 0u);
  for (u32 i = 0; i < blocks; ++i)
    for (u32 y = 0; y < 8; ++y)
      for (u32 x = 0; x < 8; ++x) {
        const u8 expect = (patterns[8 * i + y] >> x) & 1 ? colours[2 * i + 1] : colours[2 * i];
        ASSERT_EQ(p.At((i % 8) * 8 + x, (i / 8) * 8 + y), expect) << "block " << i << " at " << x << "," << y;
      }
}

TEST(Plane, ExhaustedBundlesStayExhausted) {
  PlaneStream s(8);
  s.Tables().EmptyRange(kBundleBlockTypes, kBundleRuns);  // every bundle count 0 in row 0
  const u64 bits = s.B.Bits();
  PlaneRun p(8, 24);
  p.Decode(s);
  EXPECT_EQ(p.Overrun, 0u);
  EXPECT_EQ(p.Used, (bits + 31) / 32 * 4);  // rows 1 and 2 read nothing
  for (u32 r = 0; r < 3; ++r) EXPECT_TRUE(p.BlockFromRef(0, r)) << r;
  EXPECT_EQ(p.Counter, 3u);  // Skip over unchanged map entries: 2 in entry 0, 1 in entry 1
  EXPECT_EQ(p.Map, (std::vector<u8>{0, 0}));
}

// A BlockTypes refill counted up to its buffer's room, and one value past it, in a plane one
// block wide and one row taller than that room: both fill every row they cover with Fill
// blocks, and the next row finds the bundle used up, reads a count of 0 and keeps the previous
// plane. The value past the room is never written (the buffers are exactly their planned size).
TEST(Plane, RefillsAreCutToTheBundlesRoom) {
  u32 sizes[kBundleKindCount];
  VideoDecPlanBundles(8, sizes);
  const u32 room = sizes[kBundleBlockTypes], rows = room + 1;
  for (u32 count : {room, room + 1}) {
    PlaneStream s(8);
    s.Tables().NibbleFill(kBundleBlockTypes, count, kBlockFill).Empty(kBundleSubBlockTypes);
    s.Count(kBundleColours, room).B.Put(1, 1).Put(7, 4).Put(7, 4);  // colour 0x77
    s.EmptyRange(kBundlePatterns, kBundleRuns);
    s.Empty(kBundleBlockTypes);  // the refill of the row after the room
    PlaneRun p(8, 8 * rows);
    p.Decode(s);
    EXPECT_EQ(p.Overrun, 0u) << count;
    for (u32 r = 0; r < room; ++r) ASSERT_TRUE(p.BlockIs(0, r, 0x77)) << count << " row " << r;
    EXPECT_TRUE(p.BlockFromRef(0, room)) << count;
  }
}

// Skip runs of many lengths (short ones, ones around eight and sixteen blocks, runs cut by the
// row's end) between Fill blocks, over a map whose entries are partly set before: every Skip
// block copies the reference and counts when its entry is still 0. The type bundle runs out in
// the last row, whose rest is Skip.
TEST(Plane, SkipRunsCopyAndCountEachBlock) {
  const u32 blocksPerRow = 50, rows = 3, w = 8 * blocksPerRow;
  std::vector<u32> types;
  for (u32 run : {1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 5u, 1u}) {
    types.insert(types.end(), run, kBlockSkip);
    types.push_back(kBlockFill);
  }
  std::vector<u8> colours;
  for (u32 t : types)
    if (t == kBlockFill) colours.push_back(u8(colours.size() + 1));
  for (u32 kind : {kPlaneKindLuma, kPlaneKindChroma}) {
    PlaneStream s(w);
    s.Tables().Nibbles(kBundleBlockTypes, types, u32(types.size())).Empty(kBundleSubBlockTypes);
    s.Colours(colours).EmptyRange(kBundlePatterns, kBundleRuns);
    PlaneRun p(w, 8 * rows, kind);
    for (size_t i = 0; i < p.Map.size(); i += 3) p.Map[i] = 1;
    std::vector<u8> map = p.Map;
    const u32 shift = kind == kPlaneKindLuma ? 1 : 0;
    const u32 mapRow = p.BlocksPerRow(kind);
    u32 counter = 0;
    p.Decode(s, 0, kind);
    EXPECT_EQ(p.Overrun, 0u);
    u32 fills = 0;
    for (u32 i = 0; i < blocksPerRow * rows; ++i) {
      const u32 bx = i % blocksPerRow, by = i / blocksPerRow;
      u8& entry = map[(by >> shift) * mapRow + (bx >> shift)];
      if (i < types.size() && types[i] == kBlockFill) {
        ASSERT_TRUE(p.BlockIs(bx, by, colours[fills++])) << "block " << i << " kind " << kind;
        entry = 1;
      } else {
        ASSERT_TRUE(p.BlockFromRef(bx, by)) << "block " << i << " kind " << kind;
        counter += entry == 0;
      }
    }
    EXPECT_EQ(p.Counter, counter) << "kind " << kind;
    EXPECT_EQ(p.Map, map) << "kind " << kind;
  }
}

TEST(Plane, ScaledBlocks) {
  // Row 0: a Scaled Fill over blocks 0-1, Fill, Fill. Row 1: the Scaled block's second row
  // (reads nothing), Skip, Skip.
  PlaneStream s(32);
  s.Tables().Nibbles(kBundleBlockTypes, {1, 6, 6, 1, 0, 0}, 6).Nibbles(kBundleSubBlockTypes, {6}, 1);
  s.Colours({50, 60, 70}).EmptyRange(kBundlePatterns, kBundleRuns);
  s.Empty(kBundleSubBlockTypes).Empty(kBundleColours);  // row 1 refills find nothing
  const u64 bits = s.B.Bits();
  PlaneRun p(32, 16);
  p.Decode(s);
  EXPECT_EQ(p.Overrun, 0u);
  EXPECT_EQ(p.Used, (bits + 31) / 32 * 4);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) ASSERT_EQ(p.At(x, y), 50) << x << "," << y;
  EXPECT_TRUE(p.BlockIs(2, 0, 60));
  EXPECT_TRUE(p.BlockIs(3, 0, 70));
  EXPECT_TRUE(p.BlockFromRef(2, 1));
  EXPECT_TRUE(p.BlockFromRef(3, 1));
  EXPECT_EQ(p.Map, (std::vector<u8>{1, 1}));
  EXPECT_EQ(p.Counter, 0u);
}

TEST(Plane, ScaledSubTypes) {
  // Scaled IntraDct (DC 80 -> 10), Scaled Pattern, and a sub-type that draws nothing and reads
  // nothing; then the odd row.
  PlaneStream s(48);
  s.Tables().Nibbles(kBundleBlockTypes, {1, 1, 1, 1, 1, 1}, 6).Nibbles(kBundleSubBlockTypes, {5, 8, 2}, 3);
  s.Colours({1, 2}).Patterns({0xF0, 0, 0, 0, 0, 0, 0, 0xFF}).EmptyRange(kBundleMotionX, kBundleMotionY);
  s.Dc(kBundleIntraDc, {80}).EmptyRange(kBundleInterDc, kBundleRuns);
  s.B.Put(0, 4).Put(0, 4);  // the IntraDct's coefficients and quantiser
  s.Empty(kBundleSubBlockTypes).Empty(kBundleColours).Empty(kBundlePatterns).Empty(kBundleIntraDc);
  const u64 bits = s.B.Bits();
  PlaneRun p(48, 16);
  p.Decode(s);
  EXPECT_EQ(p.Overrun, 0u);
  EXPECT_EQ(p.Used, (bits + 31) / 32 * 4);
  for (u32 y = 0; y < 16; ++y) {
    for (u32 x = 0; x < 16; ++x) {
      ASSERT_EQ(p.At(x, y), 10);
      const u8 pattern = y / 2 == 0 ? 0xF0 : y / 2 == 7 ? 0xFF : 0;
      ASSERT_EQ(p.At(16 + x, y), (pattern >> (x / 2)) & 1 ? 2 : 1) << x << "," << y;
      ASSERT_EQ(p.At(32 + x, y), 0xEE);  // drew nothing
    }
  }
  EXPECT_EQ(p.Map, (std::vector<u8>{1, 1, 1}));
}

TEST(Plane, ScaledBlocksAtThePlaneEdgeAreClipped) {
  // 24 x 8: a Scaled Fill in the last column and in the only (odd-numbered-rows) block row.
  PlaneStream s(24);
  s.Tables().Nibbles(kBundleBlockTypes, {6, 6, 1}, 3).Nibbles(kBundleSubBlockTypes, {6}, 1);
  s.Colours({1, 2, 3}).EmptyRange(kBundlePatterns, kBundleRuns);
  PlaneRun p(24, 8);
  p.Decode(s);
  EXPECT_EQ(p.Overrun, 0u);
  EXPECT_TRUE(p.BlockIs(0, 0, 1));
  EXPECT_TRUE(p.BlockIs(1, 0, 2));
  EXPECT_TRUE(p.BlockIs(2, 0, 3));
}

// Colour tables: context 0 and 11 tables are written by the test, the others shape 0. The
// table of context 11 is shape 1 listing 9 first, so its one-bit code "0" means 9.
PlaneStream ColourContextStream() {
  PlaneStream s(16);
  s.B.Put(0, 4).Put(0, 4);  // BlockTypes, SubBlockTypes
  for (u32 c = 0; c < 16; ++c) {
    if (c == 11)
      s.B.Put(1, 4).Put(1, 1).Put(0, 3).Put(9, 4);
    else
      s.B.Put(0, 4);
  }
  for (int i = 0; i < 5; ++i) s.B.Put(0, 4);  // low nibbles, Patterns, MotionX, MotionY, Runs
  s.NibbleFill(kBundleBlockTypes, 2, kBlockFill).Empty(kBundleSubBlockTypes);
  s.Count(kBundleColours, 2).B.Put(0, 1);
  s.B.Put(11, 4).Put(1, 4);  // first colour: high 11 (context 0, 4 bits), low 1
  s.B.PutCode("0").Put(4, 4);  // second: context 11's code "0" = 9, low 4
  s.EmptyRange(kBundlePatterns, kBundleRuns);
  return s;
}

TEST(Plane, ColourContextIsTheCodedHighNibble) {
  struct Case {
    u32 Flags;
    u8 First, Second;
  };
  // Version i: 16H + L. Older versions: 128 -/+ (16 (H mod 8) + L), H's top bit the sign.
  const Case cases[] = {{0, 11 * 16 + 1, 9 * 16 + 4}, {kOldColours, 128 - (3 * 16 + 1), 128 - (1 * 16 + 4)}};
  for (const Case& c : cases) {
    PlaneRun p(16, 8);
    p.Decode(ColourContextStream(), c.Flags);
    EXPECT_EQ(p.Overrun, 0u);
    EXPECT_TRUE(p.BlockIs(0, 0, c.First)) << c.Flags;
    EXPECT_TRUE(p.BlockIs(1, 0, c.Second)) << c.Flags;
  }
  // Older positive colours: 128 + t.
  PlaneStream s(8);
  s.Tables().NibbleFill(kBundleBlockTypes, 1, kBlockFill).Empty(kBundleSubBlockTypes);
  s.Colours({0x7F}).EmptyRange(kBundlePatterns, kBundleRuns);
  PlaneRun p(8, 8);
  p.Decode(s, kOldColours);
  EXPECT_TRUE(p.BlockIs(0, 0, 255));
}

TEST(Plane, ColourFillAndChromaMap) {
  PlaneStream s(16);
  s.Tables().NibbleFill(kBundleBlockTypes, 2, kBlockFill).Empty(kBundleSubBlockTypes);
  s.Count(kBundleColours, 2).B.Put(1, 1).Put(4, 4).Put(2, 4);  // fill flag: one colour for both
  s.EmptyRange(kBundlePatterns, kBundleRuns);
  s.Empty(kBundleBlockTypes).Empty(kBundleColours);  // row 1: Skip blocks
  PlaneRun p(16, 16, kPlaneKindChroma);
  p.Decode(s, 0, kPlaneKindChroma);
  EXPECT_TRUE(p.BlockIs(0, 0, 0x42));
  EXPECT_TRUE(p.BlockIs(1, 0, 0x42));
  EXPECT_EQ(p.Map, (std::vector<u8>{1, 1, 0, 0}));  // chroma: one entry per block
  EXPECT_EQ(p.Counter, 2u);
}

TEST(Plane, TruncatedStreamStopsInsideThePacket) {
  PlaneStream s(64);
  s.Tables().NibbleFill(kBundleBlockTypes, 16, kBlockRaw).Empty(kBundleSubBlockTypes);
  std::vector<u8> colours(64 * 8, 9);  // one row's worth; the second row's refill is cut off
  s.Colours(colours).EmptyRange(kBundlePatterns, kBundleRuns);
  std::vector<u8> bytes = s.B.Bytes();
  for (size_t cut : {size_t(0), size_t(3), size_t(17), bytes.size() / 2, bytes.size() - 4}) {
    ExactBuffer part(bytes, cut);
    PlaneRun p(64, 16);
    u8* ptrs[kBundleKindCount];
    for (u32 k = 0; k < kBundleKindCount; ++k) ptrs[k] = p.Bundles.Pointers[k];
    u32 overrun = 0, counter = 0;
    const VideoPlaneJob job = {part.data(), part.data() + cut, p.Dst.data(), p.Ref.data(), 64, 16, 64,
                               p.Map.data(), 4, kPlaneKindLuma, ptrs, 0};
    const u8* next = VideoDecPlane(job, &counter, &overrun);
    EXPECT_EQ(overrun, 1u) << cut;
    EXPECT_LE(next, part.data() + cut) << cut;
  }
}

// ---- frames ----

// A plane of Fill blocks of one colour, w x h.
// A plane of Fill blocks of one colour; every bit of it is read in the first row.
PlaneStream FillPlaneStream(u32 w, u32 h, u8 colour) {
  PlaneStream s(w);
  const u32 blocks = (w / 8) * (h / 8);
  s.Tables().NibbleFill(kBundleBlockTypes, blocks, kBlockFill).Empty(kBundleSubBlockTypes);
  s.Count(kBundleColours, blocks).B.Put(1, 1).Put(colour >> 4, 4).Put(colour & 15, 4);
  s.EmptyRange(kBundlePatterns, kBundleRuns);
  return s;
}

std::vector<u8> FillPlane(u32 w, u32 h, u8 colour) { return FillPlaneStream(w, h, colour).B.Bytes(); }

void AppendWord(std::vector<u8>& v, u32 w) {
  for (int i = 0; i < 4; ++i) v.push_back(u8(w >> (8 * i)));
}

void Append(std::vector<u8>& v, const std::vector<u8>& more) { v.insert(v.end(), more.begin(), more.end()); }

struct FrameRun {
  PlaneBuffers Planes{};
  std::vector<u8> Memory[2][4];
  std::vector<u8> Map;
  BundleBuffers Bundles;

  FrameRun(u32 sets, bool alpha) : Bundles(16) {
    Planes.SetCount = sets;
    Planes.LumaWidth = 16;
    Planes.LumaHeight = 16;
    Planes.ChromaWidth = 8;
    Planes.ChromaHeight = 8;
    for (u32 s = 0; s < sets; ++s) {
      for (u32 i = 0; i < 4; ++i) {
        const u32 side = i == kPlaneY || i == kPlaneAlpha ? 16 : 8;
        if (i == kPlaneAlpha && !alpha) continue;
        Memory[s][i].assign(side * side, u8(0x30 + s));
        Planes.Sets[s].Planes[i] = Plane{1, Memory[s][i].data(), ptrdiff_t(side)};
      }
    }
    Map.assign(1, 0);
  }
  u32 Decode(const std::vector<u8>& packet, u32 flags, u32 videoFlags) {
    const ExactBuffer exact(packet);  // a read past the packet is a read past its block
    return VideoDecFrame(&Planes, flags, Map.data(), 1, exact.data(), exact.size(), Bundles.Pointers, videoFlags);
  }
  u8 First(u32 set, u32 plane) const { return Memory[set][plane][0]; }
  bool Uniform(u32 set, u32 plane, u8 v) const {
    for (u8 b : Memory[set][plane])
      if (b != v) return false;
    return true;
  }
};

TEST(Frame, VersionILumaLengthDecidesWhereChromaStarts) {
  std::vector<u8> y = FillPlane(16, 16, 0x11);
  std::vector<u8> packet;
  AppendWord(packet, u32(4 + y.size() + 8));  // two words of padding after the Y plane
  Append(packet, y);
  AppendWord(packet, 0xFFFFFFFF);
  AppendWord(packet, 0xFFFFFFFF);
  Append(packet, FillPlane(8, 8, 0x22));
  Append(packet, FillPlane(8, 8, 0x33));
  FrameRun f(2, false);
  f.Decode(packet, 0, 0);
  EXPECT_EQ(f.Planes.CurrentSet, 1u);
  EXPECT_TRUE(f.Uniform(1, kPlaneY, 0x11));
  EXPECT_TRUE(f.Uniform(1, kPlaneChroma1, 0x22));
  EXPECT_TRUE(f.Uniform(1, kPlaneChroma2, 0x33));
  EXPECT_TRUE(f.Uniform(0, kPlaneY, 0x30));  // the reference set is untouched
  EXPECT_EQ(f.Map[0], 1);
}

TEST(Frame, VersionHChromaFollowsTheLumaPlane) {
  std::vector<u8> packet = FillPlane(16, 16, 0x11);
  Append(packet, FillPlane(8, 8, 0x22));
  Append(packet, FillPlane(8, 8, 0x33));
  for (u32 flags : {kOldColours, kOldColours | kSwapped}) {
    FrameRun f(1, false);
    f.Decode(packet, flags, 0);
    EXPECT_EQ(f.Planes.CurrentSet, 0u);
    EXPECT_TRUE(f.Uniform(0, kPlaneY, 128 + 0x11)) << flags;  // older colour coding
    // Chroma planes hold the packet's planes in packet order; the copy undoes the swap.
    EXPECT_TRUE(f.Uniform(0, kPlaneChroma1, 128 + 0x22)) << flags;
    EXPECT_TRUE(f.Uniform(0, kPlaneChroma2, 128 + 0x33)) << flags;
  }
}

TEST(Frame, GrayAndAlpha) {
  std::vector<u8> alpha = FillPlane(16, 16, 0x44);
  std::vector<u8> packet;
  AppendWord(packet, u32(4 + alpha.size()));
  Append(packet, alpha);
  std::vector<u8> y = FillPlane(16, 16, 0x11);
  AppendWord(packet, u32(4 + y.size()));
  Append(packet, y);
  {
    FrameRun f(2, true);
    f.Decode(packet, kAlpha | kGray, kAlpha | kGray);
    EXPECT_TRUE(f.Uniform(1, kPlaneAlpha, 0x44));
    EXPECT_TRUE(f.Uniform(1, kPlaneY, 0x11));
    EXPECT_TRUE(f.Uniform(1, kPlaneChroma1, 0x31));  // not decoded
  }
  {
    FrameRun f(2, false);  // alpha in the file, not asked for: skipped by its length
    f.Decode(packet, kGray, kAlpha | kGray);
    EXPECT_TRUE(f.Uniform(1, kPlaneY, 0x11));
  }
}

TEST(Frame, SkipCountsGiveTheUnchangedAreas) {
  // All-Skip planes: 4 Skips per luma entry, 1 per chroma entry.
  PlaneStream s(16);
  s.Tables().EmptyRange(kBundleBlockTypes, kBundleRuns);
  std::vector<u8> y = s.B.Bytes();
  PlaneStream c(8);
  c.Tables().EmptyRange(kBundleBlockTypes, kBundleRuns);
  std::vector<u8> packet;
  AppendWord(packet, u32(4 + y.size()));
  Append(packet, y);
  Append(packet, c.B.Bytes());
  Append(packet, c.B.Bytes());
  FrameRun f(2, false);
  EXPECT_EQ(f.Decode(packet, 0, 0), 1u);
  EXPECT_TRUE(f.Uniform(1, kPlaneY, 0x30));  // Skip copied the previous set
  EXPECT_TRUE(f.Uniform(1, kPlaneChroma2, 0x30));
  EXPECT_EQ(f.Decode(std::vector<u8>(packet.begin(), packet.begin() + 4 + y.size()), kGray, kGray), 1u);
}

// A length word far past the packet, then a Fill plane, cut at every byte: a cut that still
// holds every bit of the plane decodes it; any shorter one stops the decoder with the overrun
// flag before the first block, and the plane keeps what it held. Nothing else is drawn.
TEST(Frame, ShortPacketsDecodeSomethingOrStop) {
  const u64 planeBits = FillPlaneStream(16, 16, 0x11).B.Bits();
  std::vector<u8> packet;
  AppendWord(packet, 0xFFFFFFF0);
  Append(packet, FillPlane(16, 16, 0x11));
  for (size_t cut = 0; cut <= packet.size(); ++cut) {
    std::vector<u8> part(packet.begin(), packet.begin() + cut);
    const bool whole = cut >= 4 && u64(cut - 4) * 8 >= planeBits;

    FrameRun f(2, true);
    if (cut >= 4) {
      std::vector<u8> plane(16 * 16, 0x55);
      u32 counter = 0, overrun = 7;
      const ExactBuffer exact(part);
      const VideoPlaneJob job = {exact.data() + 4, exact.end(), plane.data(), plane.data(), 16, 16, 16,
                                 f.Map.data(), 1, kPlaneKindLuma, f.Bundles.Pointers, 0};
      VideoDecPlane(job, &counter, &overrun);
      EXPECT_EQ(overrun, whole ? 0u : 1u) << "cut " << cut;
      EXPECT_EQ(plane, std::vector<u8>(16 * 16, whole ? 0x11 : 0x55)) << "cut " << cut;
      f.Map[0] = 0;
    }

    // Alpha asked for: the alpha plane runs to the packet's end, the Y plane gets no bytes.
    f.Decode(part, kAlpha, kAlpha);
    EXPECT_EQ(f.Planes.CurrentSet, 1u);
    EXPECT_TRUE(f.Uniform(1, kPlaneAlpha, whole ? 0x11 : 0x31)) << "cut " << cut;
    EXPECT_TRUE(f.Uniform(1, kPlaneY, 0x31)) << "cut " << cut;
    EXPECT_TRUE(f.Uniform(1, kPlaneChroma1, 0x31)) << "cut " << cut;
    EXPECT_TRUE(f.Uniform(1, kPlaneChroma2, 0x31)) << "cut " << cut;
    EXPECT_EQ(f.Map[0], whole ? 1 : 0) << "cut " << cut;

    // As a version i packet without alpha the word is the Y plane's length: the Y plane runs
    // to the end and the chroma planes get no bytes.
    f.Decode(part, 0, 0);
    EXPECT_EQ(f.Planes.CurrentSet, 0u);
    EXPECT_TRUE(f.Uniform(0, kPlaneY, whole ? 0x11 : 0x30)) << "cut " << cut;
    EXPECT_TRUE(f.Uniform(0, kPlaneChroma1, 0x30)) << "cut " << cut;
    EXPECT_TRUE(f.Uniform(0, kPlaneChroma2, 0x30)) << "cut " << cut;
    EXPECT_TRUE(f.Uniform(1, kPlaneAlpha, whole ? 0x11 : 0x31)) << "cut " << cut;
  }
}

}  // namespace
