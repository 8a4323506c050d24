// The Huffman encoder's trees and codes, bit for bit. Built twice: with the in-memory stand-in
// of QORFilePutBits (every build) and, on Windows, through the real QORFile into a file.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "foundations/huffman.h"

#if defined(QOR_TEST_REAL_QORFILE)
#include "tests/support/vexa_writer.h"
#else
#include "tests/support/memory_qorfile.h"
#endif

namespace {

// Where the encoder's bits go, read back as text in writing order ("0110...").
class Capture {
 public:
#if defined(QOR_TEST_REAL_QORFILE)
  Capture() : path_(TestTempPath("huffman_" + std::to_string(serial_++) + ".bin")) {
    h_ = QORFileCreate(4096, path_.c_str());
  }
  ~Capture() {
    if (h_) QORFileClose(h_);
    remove(path_.c_str());
  }
  std::string Bits(size_t count) {
    QORFileClose(h_);
    h_ = nullptr;
    std::vector<u8> bytes;
    if (FILE* f = fopen(path_.c_str(), "rb")) {
      int c;
      while ((c = fgetc(f)) != EOF) bytes.push_back(u8(c));
      fclose(f);
    }
    return Text(bytes, count);
  }
#else
  Capture() : h_(MemoryQorFileCreate()) {}
  ~Capture() { MemoryQorFileClose(h_); }
  std::string Bits(size_t count) {
    EXPECT_EQ(MemoryQorFileBits(h_), count);
    return Text(MemoryQorFileTake(h_), count);
  }
#endif
  QORFileHandle* Handle() { return h_; }

 private:
  static std::string Text(const std::vector<u8>& bytes, size_t count) {
    std::string s;
    for (size_t i = 0; i < bytes.size() * 8; i++) s += char('0' + ((bytes[i / 8] >> (i % 8)) & 1));
    // Bits past the count are padding: zeros.
    EXPECT_EQ(s.find('1', count), std::string::npos);
    s.resize(count, '?');
    return s;
  }
  QORFileHandle* h_;
#if defined(QOR_TEST_REAL_QORFILE)
  std::string path_;
  static int serial_;
#endif
};

#if defined(QOR_TEST_REAL_QORFILE)
int Capture::serial_ = 0;
#endif

// A value in n bits as written, least significant first.
std::string Field(u32 v, u32 n) {
  std::string s;
  for (u32 i = 0; i < n; i++) s += char('0' + ((v >> i) & 1));
  return s;
}

struct Encoder {
  HuffEncoder* E;
  explicit Encoder(bool eightBit, QORFileHandle* out) : E(HuffOpen(eightBit ? 1 : 0)) {
    HuffSetOutput(E, out);
    HuffInitStats(E);
  }
  ~Encoder() { HuffClose(E); }
  void Count(const std::vector<u32>& values) {
    for (u32 v : values) HuffAddStat(E, v);
  }
};

TEST(Huffman, ByteTreesAsWritten) {
  struct Case {
    const char* Name;
    std::vector<u32> Values;
    std::string Tree;
    s32 Figure;
  } cases[] = {
      {"nothing counted", {}, "0", 12},
      {"one value", {5, 5, 5}, "1" "0" + Field(5, 8) + "0", 20},
      {"two values", {3, 7}, "1" "1" "0" + Field(3, 8) + "0" + Field(7, 8) + "0", 24},
      // Four equal counts: the first combination moves value 0 behind value 1 (the run of equal
      // weights turns instead of shifting), so value 1 pairs with value 0 under the right branch.
      {"four equal counts", {0, 1, 2, 3},
       "1" "1" "1" "0" + Field(2, 8) + "0" + Field(3, 8) + "1" "0" + Field(1, 8) + "0" + Field(0, 8) + "0", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Capture out;
    Encoder enc(true, out.Handle());
    enc.Count(c.Values);
    EXPECT_EQ(HuffStartEncode(enc.E), c.Figure);
    EXPECT_EQ(out.Bits(c.Tree.size()), c.Tree);
  }
}

TEST(Huffman, CodesFollowTheTree) {
  struct Case {
    std::vector<u32> Counted;
    std::vector<std::pair<u32, std::string>> Codes;
  } cases[] = {
      {{5}, {{5, ""}}},                          // the only value writes no bits
      {{3, 7}, {{3, "0"}, {7, "1"}}},            // equal counts: the smaller value gets 0
      {{9, 4, 4}, {{4, "0"}, {9, "1"}}},         // the more frequent gets 0
      {{0, 1, 2, 3}, {{0, "11"}, {1, "10"}, {2, "00"}, {3, "01"}}},
  };
  for (const Case& c : cases) {
    Capture tree;
    Encoder enc(true, tree.Handle());
    enc.Count(c.Counted);
    HuffStartEncode(enc.E);
    for (const auto& code : c.Codes) {
      Capture out;
      HuffSetOutput(enc.E, out.Handle());
      const u32 before = enc.E->OutputBits;
      HuffEncode(enc.E, code.first);
      EXPECT_EQ(out.Bits(code.second.size()), code.second) << "value " << code.first;
      EXPECT_EQ(enc.E->OutputBits - before, code.second.size());
    }
  }
}

TEST(Huffman, SlotOneHitLeavesTheValueInSlotsZeroAndTwo) {
  Capture out;
  Encoder enc(false, out.Handle());
  enc.Count({100, 200, 100});
  EXPECT_EQ(enc.E->Recent[0], 100u);
  EXPECT_EQ(enc.E->Recent[1], 200u);
  EXPECT_EQ(enc.E->Recent[2], 100u);
  EXPECT_EQ(enc.E->Escapes[1], 1u);
}

// A value repeating the most recent one: 31 hits leave escape 0 without a code, 32 put it in the
// tree, and then a repeat is coded through it.
TEST(Huffman, EscapeJoinsTheTreeAtThirtyTwoHits) {
  for (u32 hits : {31u, 32u}) {
    SCOPED_TRACE(hits);
    Capture tree;
    Encoder enc(false, tree.Handle());
    std::vector<u32> block = {2000, 3000, 1000};
    for (u32 i = 0; i < hits; i++) block.push_back(1000);
    enc.Count(block);
    const s32 figure = HuffStartEncode(enc.E);
    const u32 escape = enc.E->Escapes[0];
    EXPECT_EQ(escape, 0u);  // the first value nobody used
    if (hits == 31) {
      EXPECT_EQ(figure, 8 * 2 + 16);
      EXPECT_EQ(enc.E->Lengths[escape], kHuffNoCode);
    } else {
      EXPECT_EQ(figure, 8 * 3 + 16);
      EXPECT_EQ(enc.E->Lengths[escape], 1u);
    }
    // Coding the block again: a repeat costs the escape's code once it has one.
    u32 repeatBits = 0;
    for (size_t i = 0; i < block.size(); i++) {
      const u32 before = enc.E->OutputBits;
      HuffEncode(enc.E, block[i]);
      if (i == block.size() - 1) repeatBits = enc.E->OutputBits - before;
    }
    EXPECT_EQ(repeatBits, hits == 31 ? enc.E->Lengths[1000] : 1u);
  }
}

// Values 0, 1, 2 ... counted 1, 1, 2, 3, 5 ... times: the tree is a chain, n values deep n - 1.
void CountFibonacci(HuffEncoder* e, u32 values) {
  u32 a = 1, b = 1;
  for (u32 v = 0; v < values; v++) {
    for (u32 i = 0; i < a; i++) HuffAddStat(e, v);
    const u32 next = a + b;
    a = b;
    b = next;
  }
}

TEST(Huffman, TooDeepFailsAndStaysFailed) {
  Capture out;
  Encoder enc(true, out.Handle());
  CountFibonacci(enc.E, 32);
  EXPECT_EQ(HuffStartEncode(enc.E), -1);
  EXPECT_EQ(enc.E->TooDeep, 1);
  HuffInitStats(enc.E);
  enc.Count({1, 2});
  EXPECT_EQ(HuffStartEncode(enc.E), -1);
}

TEST(Huffman, ThirtyBitCodesStillWork) {
  Capture out;
  Encoder enc(true, out.Handle());
  CountFibonacci(enc.E, 31);
  EXPECT_EQ(HuffStartEncode(enc.E), 8 * 30 + 16);
  EXPECT_EQ(enc.E->Lengths[0], 30u);
}

// The three escapes need three values no leaf carries: they are the values left unused.
TEST(Huffman, WordTreeNeedsThreeUnusedValues) {
  for (u32 unused : {2u, 3u, 4u}) {
    SCOPED_TRACE(unused);
    Capture out;
    Encoder enc(false, out.Handle());
    for (u32 v = 0; v < 65536 - unused; v++) HuffAddStat(enc.E, v + 7);  // 7 ... wraps to 0 ...
    const s32 figure = HuffStartEncode(enc.E);
    if (unused == 2) {
      EXPECT_EQ(figure, -1);
      EXPECT_EQ(out.Bits(0), "");  // nothing written
    } else {
      EXPECT_GT(figure, 0);
      // The values left unused, 7 - unused to 6, from the lowest.
      for (u32 i = 0; i < kHuffEscapeCount; i++) EXPECT_EQ(enc.E->Escapes[i], 7 - unused + i);
    }
  }
}

TEST(Huffman, WordTreeCarriesByteTreesAndEscapes) {
  Capture out;
  Encoder enc(false, out.Handle());
  enc.Count({0x0102, 0x0302});
  EXPECT_EQ(HuffStartEncode(enc.E), 24);
  // Low bytes: 0x02 only. High bytes: 0x01 and 0x03. Escapes 0, 1, 2.
  const std::string lowTree = "1" "0" + Field(2, 8) + "0";
  const std::string highTree = "1" "1" "0" + Field(1, 8) + "0" + Field(3, 8) + "0";
  const std::string escapes = Field(0, 16) + Field(1, 16) + Field(2, 16);
  // Values in the tree are their byte codes: low (none), high (0 or 1).
  const std::string tree = "1" "0" "0" "0" "1" "0";
  const std::string all = "1" + lowTree + highTree + escapes + tree;
  EXPECT_EQ(out.Bits(all.size()), all);
}

TEST(Huffman, NewStatisticsForgetOldCodes) {
  Capture out;
  Encoder enc(true, out.Handle());
  enc.Count({5, 6});
  HuffStartEncode(enc.E);
  HuffInitStats(enc.E);
  enc.Count({6, 7});
  HuffStartEncode(enc.E);
  EXPECT_EQ(enc.E->Lengths[5], kHuffNoCode);
#if !defined(NDEBUG)
  EXPECT_DEATH(HuffEncode(enc.E, 5), "not counted");
#endif
}

TEST(Huffman, LeavesOfFigure) {
  EXPECT_EQ(HuffLeavesOfFigure(-1), 0u);
  EXPECT_EQ(HuffLeavesOfFigure(12), 0u);
  EXPECT_EQ(HuffLeavesOfFigure(20), 1u);
  EXPECT_EQ(HuffLeavesOfFigure(24), 2u);
  EXPECT_EQ(HuffLeavesOfFigure(40), 4u);
}

}  // namespace
