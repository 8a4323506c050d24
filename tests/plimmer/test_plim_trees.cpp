// The Plimmer trees: hand-written tree bits, the limits the builder enforces, and trees written by
// the tools' Huffman encoder decoded value for value.
#include <gtest/gtest.h>

#include <random>

#include "foundations/huffman.h"
#include "plimmer/plim_bits.h"
#include "tests/plimmer/plim_test_trees.h"
#include "tests/support/memory_qorfile.h"

namespace {

// A complete byte or word tree of the given depth: the shape, and leaf i's code (i's bits from
// the highest, as the walk from the root takes them).
std::string CompleteShape(u32 depth) { return depth == 0 ? "L" : "1" + CompleteShape(depth - 1) + CompleteShape(depth - 1); }
std::string CompleteCode(u32 i, u32 depth) {
  std::string s;
  for (u32 j = depth; j-- > 0;) s += char('0' + ((i >> j) & 1));
  return s;
}

void PutEscapes(TestBitWriter& w, u32 e0, u32 e1, u32 e2) { w.Put(e0, 16).Put(e1, 16).Put(e2, 16); }

template <class Bits>
std::vector<u32> DecodeAll(PlimTreeBlock* b, u32 tree, const std::string& code, size_t count) {
  TestBitWriter w;
  w.PutCode(code);
  const std::vector<u8> bytes = w.Bytes();
  Bits bits;
  bits.Start(bytes.data(), bytes.size());
  const PlimTreeState s = PlimTreeStateOf(b, tree);
  std::vector<u32> out;
  for (size_t i = 0; i < count; i++) out.push_back(PlimDecodeValue(bits, s));
  return out;
}

u32 RecentValue(PlimTreeBlock* b, u32 tree, u32 slot) { return *b->Recent[tree].Cells[slot] >> 16; }

TEST(PlimTrees, ByteTreeOfTwoLeaves) {
  TestBitWriter w;
  w.PutCode("1 1 0").Put(3, 8).PutCode("0").Put(7, 8).PutCode("0");  // presence bit included
  const std::vector<u8> bytes = w.Bytes();
  PlimBits32 bits;
  bits.Start(bytes.data(), bytes.size());
  ASSERT_EQ(bits.Bit(), 1u);
  u32 cells[kPlimByteTreeCells];
  ASSERT_TRUE(PlimReadByteTree(bits, cells));
  EXPECT_EQ(bits.Consumed(), 21u);
  TestBitWriter codes;
  codes.PutCode("0 1 1 0");
  const std::vector<u8> c = codes.Bytes();
  PlimBits32 in;
  in.Start(c.data(), c.size());
  EXPECT_EQ(PlimDecodeByte(in, cells), 3u);
  EXPECT_EQ(PlimDecodeByte(in, cells), 7u);
  EXPECT_EQ(PlimDecodeByte(in, cells), 7u);
  EXPECT_EQ(PlimDecodeByte(in, cells), 3u);
}

// Tree 0: leaves 0x0005 (code 0), escape 1 = 0x0101 (code 10), escape 0 = 0x0105 (code 11);
// escape 2 (0x0001) has no leaf. Trees 1-3 absent.
std::vector<u8> EscapeTreeBits() {
  TestBitWriter w;
  w.PutBit(1);
  w.PutBit(1);
  PutByteTree(w, "1LL", {5, 1});  // low bytes: 5 is "0", 1 is "1"
  w.PutBit(1);
  PutByteTree(w, "1LL", {0, 1});  // high bytes: 0 is "0", 1 is "1"
  PutEscapes(w, 0x0105, 0x0101, 0x0001);
  PutWordTree(w, "1L1LL", {"00", "11", "01"});
  w.PutCode("0 0 0");
  return w.Bytes();
}
const u32 kEscapeTreeSizes[kPlimTreeCount] = {8 * 4, 0, 0, 0};

TEST(PlimTrees, EscapeLeavesStandForRecentValues) {
  TreeBlockPtr b = BuildTrees(EscapeTreeBits(), kEscapeTreeSizes);
  ASSERT_TRUE(b);
  PlimResetRecentValues(b.get());
  // An escape at the start of a frame is 0.
  EXPECT_EQ(DecodeAll<PlimBits32>(b.get(), 0, "11", 1), std::vector<u32>({0}));
  PlimResetRecentValues(b.get());
  // 5, 5, escape 1: 5 0 0, unchanged, then 0 5 0.
  EXPECT_EQ(DecodeAll<PlimBits32>(b.get(), 0, "0 0 10", 3), std::vector<u32>({5, 5, 0}));
  EXPECT_EQ(RecentValue(b.get(), 0, 0), 0u);
  EXPECT_EQ(RecentValue(b.get(), 0, 1), 5u);
  EXPECT_EQ(RecentValue(b.get(), 0, 2), 0u);
  // Escape 2 has no leaf: its own spare cell, outside every tree's nodes, still shifts.
  EXPECT_EQ(b->Recent[0].Cells[2], &b->Spare[0][2]);
  // Escape 0 repeats the latest value; the reset puts every recent value back to 0.
  EXPECT_EQ(DecodeAll<PlimBits64>(b.get(), 0, "0 11", 2), std::vector<u32>({5, 5}));
  PlimResetRecentValues(b.get());
  EXPECT_EQ(DecodeAll<PlimBits64>(b.get(), 0, "10", 1), std::vector<u32>({0}));
}

TEST(PlimTrees, EqualEscapesGiveTheLeafToTheFirst) {
  TestBitWriter w;
  w.PutBit(1).PutBit(1);
  PutByteTree(w, "1LL", {5, 1});
  w.PutBit(1);
  PutByteTree(w, "L", {0});
  PutEscapes(w, 0x0009, 0x0001, 0x0001);
  PutWordTree(w, "1LL", {"0", "1"});  // 0x0005, then the escape leaf 0x0001
  w.PutCode("0 0 0");
  const u32 sizes[kPlimTreeCount] = {6 * 4, 0, 0, 0};
  TreeBlockPtr b = BuildTrees(w.Bytes(), sizes);
  ASSERT_TRUE(b);
  const u32* area = reinterpret_cast<const u32*>(b.get() + 1);
  EXPECT_EQ(b->Recent[0].Cells[1], area + 2);
  EXPECT_EQ(b->Recent[0].Cells[2], &b->Spare[0][2]);
  EXPECT_EQ(b->Recent[0].Cells[0], &b->Spare[0][0]);
}

TEST(PlimTrees, RootLeafReadsNoBits) {
  TestBitWriter w;
  w.PutCode("0 0");  // two absent trees
  w.PutBit(1).PutBit(1);
  PutByteTree(w, "L", {0x34});
  w.PutBit(1);
  PutByteTree(w, "L", {0x12});
  PutEscapes(w, 1, 2, 3);
  PutWordTree(w, "L", {""});
  w.PutBit(0);
  const u32 sizes[kPlimTreeCount] = {0, 0, 4 * 4, 0};
  TreeBlockPtr b = BuildTrees(w.Bytes(), sizes);
  ASSERT_TRUE(b);
  PlimResetRecentValues(b.get());
  for (u32 e : b->FullLookup) EXPECT_EQ(e & 0xFF, 0u);
  TestBitWriter none;
  const std::vector<u8> empty = none.Bytes();
  PlimBits32 bits;
  bits.Start(empty.data(), 0);
  const PlimTreeState s = PlimTreeStateOf(b.get(), kPlimTreeFull);
  EXPECT_EQ(PlimDecodeValue(bits, s), 0x1234u);
  EXPECT_EQ(PlimDecodeValue(bits, s), 0x1234u);
  EXPECT_EQ(bits.Consumed(), 0u);
  // An absent tree reads one bit when built and decodes 0 from no bits.
  EXPECT_EQ(PlimDecodeValue(bits, PlimTreeStateOf(b.get(), kPlimTreeMap)), 0u);
  EXPECT_EQ(PlimDecodeValue(bits, PlimTreeStateOf(b.get(), kPlimTreeType)), 0u);
  EXPECT_EQ(bits.Consumed(), 0u);
}

// A chain in the Type tree (10-bit lookup) whose deepest codes are 14 bits: past the lookup the
// walk goes on bit by bit, on both readers.
TEST(PlimTrees, CodesLongerThanTheLookup) {
  TestBitWriter w;
  w.PutCode("0 0 0");
  w.PutBit(1).PutBit(1);
  std::vector<u32> low(16);
  for (u32 i = 0; i < 16; i++) low[i] = i;
  PutByteTree(w, CompleteShape(4), low);
  w.PutBit(1);
  PutByteTree(w, "L", {0});
  PutEscapes(w, 100, 101, 102);
  // "1L1L...1LL": leaf j < 14 is the left child at depth j + 1, code j ones and a 0.
  std::string shape, allCodes;
  std::vector<std::string> leafCodes;
  std::vector<u32> expected;
  for (u32 j = 0; j < 14; j++) shape += "1L";
  shape += "L";
  for (u32 j = 0; j < 15; j++) {
    leafCodes.push_back(CompleteCode(j, 4));
    allCodes += (j < 14 ? std::string(j, '1') + "0" : std::string(14, '1')) + " ";
    expected.push_back(j);
  }
  PutWordTree(w, shape, leafCodes);
  const u32 sizes[kPlimTreeCount] = {0, 0, 0, (29 + 3) * 4};
  TreeBlockPtr b = BuildTrees(w.Bytes(), sizes);
  ASSERT_TRUE(b);
  std::vector<u32> twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  PlimResetRecentValues(b.get());
  EXPECT_EQ(DecodeAll<PlimBits32>(b.get(), kPlimTreeType, allCodes + allCodes, 30), twice);
  PlimResetRecentValues(b.get());
  EXPECT_EQ(DecodeAll<PlimBits64>(b.get(), kPlimTreeType, allCodes + allCodes, 30), twice);
}

TEST(PlimTrees, MissingByteTreeDecodesAsZero) {
  TestBitWriter w;
  w.PutBit(1);
  w.PutBit(0);  // no low-byte tree
  w.PutBit(1);
  PutByteTree(w, "1LL", {1, 2});
  PutEscapes(w, 7, 8, 9);
  PutWordTree(w, "1LL", {"0", "1"});
  w.PutCode("0 0 0");
  const u32 sizes[kPlimTreeCount] = {6 * 4, 0, 0, 0};
  TreeBlockPtr b = BuildTrees(w.Bytes(), sizes);
  ASSERT_TRUE(b);
  PlimResetRecentValues(b.get());
  EXPECT_EQ(DecodeAll<PlimBits32>(b.get(), 0, "1 0", 2), std::vector<u32>({0x0200, 0x0100}));
}

TEST(PlimTrees, BuilderRefusesTreesOutsideTheLimits) {
  struct Case {
    const char* Name;
    std::vector<u8> Bits;
    u32 Sizes[kPlimTreeCount];
  };
  std::vector<Case> cases;
  {
    // A byte tree of 257 leaves needs 513 cells.
    TestBitWriter w;
    w.PutBit(1).PutBit(1);
    std::vector<u32> values(257);
    for (u32 i = 0; i < 257; i++) values[i] = i & 0xFF;
    PutByteTree(w, "1" + CompleteShape(8) + "L", values);
    cases.push_back({"byte tree of 257 leaves", w.Bytes(), {64, 0, 0, 0}});
  }
  {
    // The escape tree in an area of 4 cells.
    cases.push_back({"tree larger than its area", EscapeTreeBits(), {4 * 4, 0, 0, 0}});
  }
  {
    // The tree bits cut inside the first tree.
    std::vector<u8> bits = EscapeTreeBits();
    bits.resize(4);
    cases.push_back({"bits past the end", bits, {8 * 4, 0, 0, 0}});
  }
  {
    // Tree cells at positions beyond 24 bits.
    cases.push_back({"block beyond 24-bit positions", EscapeTreeBits(), {8 * 4, 1u << 24, 0, 0}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_FALSE(BuildTrees(c.Bits, c.Sizes));
  }
}

// Four trees of 16384 leaves each carrying every value 0-65535 leave no marker; with one leaf
// turned into an escape leaf its value is free and becomes the marker.
std::vector<u8> AllValuesTreeBits(bool freeTheLast) {
  TestBitWriter w;
  std::vector<u32> low(256);
  for (u32 i = 0; i < 256; i++) low[i] = i;
  std::vector<std::string> codes(16384);
  for (u32 i = 0; i < 16384; i++) codes[i] = CompleteCode(i & 0xFF, 8) + CompleteCode(i >> 8, 6);
  for (u32 t = 0; t < 4; t++) {
    w.PutBit(1).PutBit(1);
    PutByteTree(w, CompleteShape(8), low);
    w.PutBit(1);
    std::vector<u32> high(64);
    for (u32 i = 0; i < 64; i++) high[i] = 64 * t + i;
    PutByteTree(w, CompleteShape(6), high);
    const u32 other = 16384 * ((t + 1) % 4);
    PutEscapes(w, t == 3 && freeTheLast ? 65535 : other, other + 1, other + 2);
    PutWordTree(w, CompleteShape(14), codes);
  }
  return w.Bytes();
}

TEST(PlimTrees, MarkerIsAValueNoLeafCarries) {
  const u32 size = (2 * 16384 - 1 + 3) * 4;
  const u32 sizes[kPlimTreeCount] = {size, size, size, size};
  EXPECT_FALSE(BuildTrees(AllValuesTreeBits(false), sizes));
  TreeBlockPtr b = BuildTrees(AllValuesTreeBits(true), sizes);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Marker, 65535u);
  PlimResetRecentValues(b.get());
  // Leaf 0x2A7 of tree 2 (low byte 0xA7, high byte 64 x 2 + 2).
  const std::string code = CompleteCode(0x2A7, 14);
  EXPECT_EQ(DecodeAll<PlimBits32>(b.get(), kPlimTreeFull, code, 1), std::vector<u32>({0x8200u | 0xA7u}));
  EXPECT_EQ(DecodeAll<PlimBits64>(b.get(), kPlimTreeFull, code, 1), std::vector<u32>({0x8200u | 0xA7u}));
}

// Codes the frames' values with one 16-bit encoder (HuffInitLasts at each frame, as the frame
// decoder resets its recent values), the other three trees absent; builds the reader's trees from
// the bits and checks that each frame decodes value for value on both bit readers. Returns the
// built block (null when the encoder or the builder refused the tree).
TreeBlockPtr ExpectFramesDecode(const std::vector<std::vector<u32>>& frames) {
  HuffEncoder* e = HuffOpen(0);
  QORFileHandle* h = MemoryQorFileCreate();
  HuffSetOutput(e, h);
  HuffInitStats(e);
  for (const auto& f : frames) {
    HuffInitLasts(e);
    for (u32 v : f) HuffAddStat(e, v);
  }
  const s32 figure = HuffStartEncode(e);
  EXPECT_GT(figure, 0);
  TreeBlockPtr b;
  if (figure > 0) {
    QORFilePutBits(h, 0, 3);  // trees 1-3 absent
    const std::vector<u8> treeBits = MemoryQorFileTake(h);
    const u32 sizes[kPlimTreeCount] = {(2 * HuffLeavesOfFigure(figure) - 1 + 3) * 4, 0, 0, 0};
    b = BuildTrees(treeBits, sizes);
    EXPECT_TRUE(b);
  }
  for (size_t n = 0; b && n < frames.size(); n++) {
    const std::vector<u32>& f = frames[n];
    HuffInitLasts(e);
    for (u32 v : f) HuffEncode(e, v);
    const std::vector<u8> code = MemoryQorFileTake(h);
    for (int wide = 0; wide < 2; wide++) {
      PlimResetRecentValues(b.get());
      const PlimTreeState s = PlimTreeStateOf(b.get(), 0);
      std::vector<u32> got;
      PlimBits32 narrowBits;
      PlimBits64 wideBits;
      narrowBits.Start(code.data(), code.size());
      wideBits.Start(code.data(), code.size());
      for (size_t i = 0; i < f.size(); i++)
        got.push_back(wide ? PlimDecodeValue(wideBits, s) : PlimDecodeValue(narrowBits, s));
      EXPECT_EQ(got, f) << "frame " << n << (wide ? ", wide" : ", narrow");
      EXPECT_FALSE(wide ? wideBits.Overrun() : narrowBits.Overrun());
    }
  }
  MemoryQorFileClose(h);
  HuffClose(e);
  return b;
}

// Trees the encoder writes decode value for value, escapes included, with recent values that
// start afresh each frame.
TEST(PlimTrees, EncoderTreesDecodeValueForValue) {
  struct Case {
    const char* Name;
    u32 Alphabet;
    u32 RepeatPercent;
    u32 PerFrame;
  } cases[] = {
      {"one value", 1, 0, 8},  // 28 repeats: the escape gets no code, the tree is one leaf
      {"few values, many repeats", 6, 70, 700},
      {"many values", 5000, 10, 700},
      {"recent slots", 40, 50, 700},
  };
  std::mt19937 rng(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<u32> alphabet(c.Alphabet);
    for (u32& v : alphabet) v = rng() & 0xFFFF;
    std::vector<std::vector<u32>> frames(4);
    for (auto& f : frames) {
      u32 recent[3] = {0, 0, 0};
      for (u32 i = 0; i < c.PerFrame; i++) {
        const u32 v = rng() % 100 < c.RepeatPercent ? recent[rng() % 3] : alphabet[rng() % c.Alphabet];
        f.push_back(v);
        if (v != recent[0]) {
          recent[2] = recent[1];
          recent[1] = recent[0];
          recent[0] = v;
        }
      }
    }
    ExpectFramesDecode(frames);
  }
}

// A tree that leaves exactly three values unused: they become the escapes, and the reader's
// marker is one of them (escape leaves count as 0 there).
TEST(PlimTrees, TreeLeavingThreeValuesFreeDecodes) {
  std::vector<u32> f;
  for (u32 v = 7; v < 65536 + 4; v++) f.push_back(v & 0xFFFF);  // all but 4, 5 and 6
  for (u32 i = 0; i < 40; i++) {
    // Hits of every recent slot, enough for each escape to get a code: a hits slot 0, then slot
    // 1 (behind b), then slot 2 twice.
    const u32 a = 100 + 3 * i, b = a + 1, c = a + 2;
    f.insert(f.end(), {a, a, b, a, c, b, a});
  }
  TreeBlockPtr b = ExpectFramesDecode({f, std::vector<u32>(f.rbegin(), f.rend())});
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Marker, 4u);
}

}  // namespace
