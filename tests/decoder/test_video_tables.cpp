// The tables the decoder and the compressor share.
#include <gtest/gtest.h>

#include <math.h>

#include <sstream>
#include <string>

#include "decoder/codec_tables.h"
#include "decoder/mmx_check.h"
#include "decoder/video_decoder.h"

namespace {

// Code lengths by code index and code values (least significant bit first), written down
// independently of the decoder's bit strings: the two forms must describe the same codes.
struct ShapeForm {
  // Sixteen lengths in decimal, one for each code index.
  const char* Lengths;
  // Sixteen code values in hexadecimal. Bit 0 is the first bit read, so value 1 with length 4 is
  // the bit sequence 1, 0, 0, 0.
  const char* Codes;
};
// A row's position is the shape number given to CodeShapeGet, so rows must not be reordered. Shape
// 0 is the flat case: sixteen 4-bit codes, each equal to its index.
const ShapeForm kShapeForms[16] = {
    {"4 4 4 4 4 4 4 4 4 4 4 4 4 4 4 4", "0 1 2 3 4 5 6 7 8 9 a b c d e f"},
    {"1 4 5 5 5 5 5 5 5 5 5 5 5 5 5 5", "0 1 3 5 7 9 b d f 13 15 17 19 1b 1d 1f"},
    {"2 2 4 4 5 5 5 5 5 5 5 5 5 5 5 5", "0 2 1 9 5 15 d 1d 3 13 b 1b 7 17 f 1f"},
    {"2 3 3 4 4 4 5 5 5 5 5 5 5 5 5 5", "0 2 6 1 9 5 d 1d 3 13 b 1b 7 17 f 1f"},
    {"3 3 3 3 4 4 4 4 5 5 5 5 5 5 5 5", "0 4 2 6 1 9 5 d 3 13 b 1b 7 17 f 1f"},
    {"3 3 4 4 4 4 4 4 4 4 4 4 5 5 5 5", "0 4 2 a 6 e 1 9 5 d 3 b 7 17 f 1f"},
    {"2 4 4 4 4 4 4 4 4 4 5 5 5 5 5 5", "0 2 a 6 e 1 9 5 d 3 b 1b 7 17 f 1f"},
    {"1 3 3 5 5 5 6 6 6 6 6 6 6 6 6 6", "0 1 5 3 13 b 1b 3b 7 27 17 37 f 2f 1f 3f"},
    {"1 2 5 5 6 6 6 6 6 6 6 6 6 6 6 6", "0 1 3 13 b 2b 1b 3b 7 27 17 37 f 2f 1f 3f"},
    {"1 3 4 4 5 5 5 5 6 6 6 6 6 6 6 6", "0 1 5 d 3 13 b 1b 7 27 17 37 f 2f 1f 3f"},
    {"2 2 3 4 4 5 5 5 5 5 6 6 6 6 6 6", "0 2 1 5 d 3 13 b 1b 7 17 37 f 2f 1f 3f"},
    {"1 4 4 4 4 5 5 5 5 5 6 6 6 6 6 6", "0 1 9 5 d 3 13 b 1b 7 17 37 f 2f 1f 3f"},
    {"2 2 2 5 5 5 6 6 6 6 6 6 6 6 6 6", "0 2 1 3 13 b 1b 3b 7 27 17 37 f 2f 1f 3f"},
    {"1 3 3 3 6 6 6 6 7 7 7 7 7 7 7 7", "0 1 5 3 7 27 17 37 f 4f 2f 6f 1f 5f 3f 7f"},
    {"1 3 3 3 5 6 7 7 7 7 7 7 7 7 7 7", "0 1 5 3 7 17 37 77 f 4f 2f 6f 1f 5f 3f 7f"},
    {"2 2 3 3 3 6 6 6 6 6 7 7 7 7 7 7", "0 2 1 5 3 7 27 17 37 f 2f 6f 1f 5f 3f 7f"},
};

TEST(CodeShapes, MatchTheLengthAndCodeForm) {
  for (u32 s = 0; s < 16; ++s) {
    std::istringstream lengths(kShapeForms[s].Lengths), codes(kShapeForms[s].Codes);
    const CodeShape* shape = CodeShapeGet(s);
    for (u32 k = 0; k < 16; ++k) {
      u32 len = 0, code = 0;
      lengths >> len;
      // std::hex affects only this stream; the lengths above are still read as decimal.
      codes >> std::hex >> code;
      EXPECT_EQ(shape->Length[k], len) << "shape " << s << " index " << k;
      EXPECT_EQ(shape->Code[k], code) << "shape " << s << " index " << k;
    }
  }
}

TEST(CodeShapes, LookupDecodesEveryPeekToTheOneMatchingCode) {
  for (u32 s = 0; s < 16; ++s) {
    const CodeShape* shape = CodeShapeGet(s);
    double kraft = 0;
    // Negative powers of two add up exactly in a double. Shape 1 gives 1/2 + 1/16 + 14/32 = 1.
    for (u32 k = 0; k < 16; ++k) kraft += 1.0 / double(1u << shape->Length[k]);
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "shape " << s;  // complete and prefix-free
    // A code of length n matches 2^(Longest - n) of these peeks. With the sum above equal to 1,
    // the matches number exactly 2^Longest, so if every peek finds a code, no two codes can share
    // one.
    for (u32 v = 0; v < (1u << shape->Longest); ++v) {
      const u32 e = shape->Lookup[v];
      // An entry packs the length above the low four bits and the code index in them. In shape 1 a
      // peek of 2 has bit 0 clear, so it decodes to index 0 with length 1: entry 0x10.
      const u32 len = e >> 4, k = e & 15;
      // ASSERT leaves the test here, because a wrong length must not reach the shift on the next
      // line.
      ASSERT_EQ(len, shape->Length[k]);
      EXPECT_EQ(v & ((1u << len) - 1), shape->Code[k]) << "shape " << s << " peek " << v;
    }
  }
}

TEST(Dequantiser, TellingRows) {
  // The first row of the table. Entry 0 is the base value 16 times 4096, which is 65536.
  const u32 intra0[8] = {65536, 90901, 85627, 91511, 65536, 61146, 48768, 24862};
  const u32 inter0[8] = {65536, 96582, 90979, 86695, 73728, 57928, 42118, 21472};
  // The coarsest step multiplies by 44: 65536 * 44 = 2883584.
  const u32 intra15[8] = {2883584, 3999646, 3767584, 4026499, 2883584, 2690421, 2145804, 1093921};
  for (u32 i = 0; i < 8; ++i) {
    EXPECT_EQ(DequantIntra(0)[i], intra0[i]) << i;
    EXPECT_EQ(DequantInter(0)[i], inter0[i]) << i;
    EXPECT_EQ(DequantIntra(15)[i], intra15[i]) << i;
  }
}

// Both base matrices as printed, row by row.
TEST(Dequantiser, BaseMatricesAsPrinted) {
  // The product test below takes its base values from the decoder's own arrays, so a wrong base
  // value would go unnoticed there. These literal copies pin the arrays down.
  const u8 intra[64] = {
      16, 16, 16, 19, 16, 19, 22, 22,  //
      22, 22, 26, 24, 26, 22, 22, 27,  //
      27, 27, 26, 26, 26, 29, 29, 29,  //
      27, 27, 27, 26, 34, 34, 34, 29,  //
      29, 29, 27, 27, 37, 34, 34, 32,  //
      32, 29, 29, 38, 37, 35, 35, 34,  //
      35, 40, 40, 40, 38, 38, 48, 48,  //
      46, 46, 58, 56, 56, 69, 69, 83};
  const u8 inter[64] = {
      16, 17, 17, 18, 18, 18, 19, 19,  //
      19, 19, 20, 20, 20, 20, 20, 21,  //
      21, 21, 21, 21, 21, 22, 22, 22,  //
      22, 22, 22, 22, 23, 23, 23, 23,  //
      23, 23, 23, 23, 24, 24, 24, 25,  //
      24, 24, 24, 25, 26, 26, 26, 26,  //
      25, 27, 27, 27, 27, 27, 28, 28,  //
      28, 28, 30, 30, 30, 31, 31, 33};
  for (u32 i = 0; i < 64; ++i) {
    EXPECT_EQ(kDequantIntraBase[i], intra[i]) << "intra row " << i / 8 << " column " << i % 8;
    EXPECT_EQ(kDequantInterBase[i], inter[i]) << "inter row " << i / 8 << " column " << i % 8;
  }
}

TEST(Dequantiser, EveryEntryIsTheProductRoundedToNearest) {
  const double scale[16] = {1, 4.0 / 3, 5.0 / 3, 2, 8.0 / 3, 3.5, 4, 5, 6, 8, 12, 17, 22, 28, 34, 44};
  // The scale factor of one axis: 1 for k = 0, otherwise sqrt(2) * cos(k * pi / 16). An entry
  // takes one factor for its row and one for its column.
  auto axis = [](u32 k) { return k == 0 ? 1.0 : 1.4142135623730951 * cos(k * 3.14159265358979323846 / 16); };
  for (u32 q = 0; q < 16; ++q) {
    for (u32 i = 0; i < 64; ++i) {
      const double f = 4096.0 * scale[q] * axis(i / 8) * axis(i % 8);
      // A tolerance of one half admits just the nearest integer. For q = 1, i = 1 the product is
      // about 121201.39, so the entry has to be 121201.
      EXPECT_NEAR(double(DequantIntra(q)[i]), kDequantIntraBase[i] * f, 0.5) << q << " " << i;
      EXPECT_NEAR(double(DequantInter(q)[i]), kDequantInterBase[i] * f, 0.5) << q << " " << i;
    }
  }
}

TEST(CodingOrder, IsAPermutationOfTwoByTwoSquares) {
  u64 seen = 0;
  for (u32 g = 0; g < 16; ++g) {
    // The top left position of the square, with even column and even row. A square at 18 (row 2,
    // column 2) covers 18, 19, 26 and 27.
    const u32 a = kCodingOrder[4 * g];
    EXPECT_EQ(a % 2, 0u);
    EXPECT_EQ((a / 8) % 2, 0u);
    EXPECT_EQ(kCodingOrder[4 * g + 1], a + 1);
    EXPECT_EQ(kCodingOrder[4 * g + 2], a + 8);
    EXPECT_EQ(kCodingOrder[4 * g + 3], a + 9);
    for (u32 j = 0; j < 4; ++j) seen |= u64(1) << kCodingOrder[4 * g + j];
  }
  // Sixty-four positions went in, so all 64 bits can be set only if none came twice.
  EXPECT_EQ(seen, ~u64(0));
}

TEST(RunScanOrders, EachVisitsEveryPositionOnce) {
  for (u32 s = 0; s < 16; ++s) {
    u64 seen = 0;
    // The 64-bit one is needed: shifting a plain int by 32 or more is undefined.
    for (u32 i = 0; i < 64; ++i) seen |= u64(1) << kRunScanOrders[s][i];
    EXPECT_EQ(seen, ~u64(0)) << s;
  }
}

TEST(Bundles, CountWidthsAndBufferSizes) {
  struct Case {
    u32 Kind, Width, Bits;
  };
  // Bits is the width that holds the largest count. For 640 pixels of colours, 5120 + 511 = 5631
  // lies between 4096 and 8191, hence 13 bits.
  const Case cases[] = {
      {kBundleBlockTypes, 8, 10},      // 1 + 511 = 512
      {kBundleBlockTypes, 640, 10},    // 80 + 511 = 591
      {kBundleSubBlockTypes, 1280, 10},
      {kBundleColours, 640, 13},       // 5120 + 511
      {kBundleColours, 1280, 14},
      {kBundleColours, 8192, 15},      // capped
      {kBundlePatterns, 640, 11},      // 640 + 511
      {kBundleRuns, 640, 13},          // 3840 + 511
      {kBundleIntraDc, 1920, 10},
  };
  for (const Case& c : cases) EXPECT_EQ(BundleCountWidth(c.Kind, c.Width), c.Bits) << c.Kind << " " << c.Width;
  u32 sizes[kBundleKindCount];
  VideoDecPlanBundles(648, sizes);  // 81 blocks
  // The figures fit a count plus 512, rounded up to a multiple of four: 81 + 512 = 593 becomes
  // 596, while 64 * 81 + 512 = 5696 is one already.
  const u32 expect[kBundleKindCount] = {596, 552, 5696, 1160, 596, 596, 1188, 1188, 4400};
  for (u32 k = 0; k < kBundleKindCount; ++k) EXPECT_EQ(sizes[k], expect[k]) << k;
}

TEST(MmxCheck, AnswerFollowsTheProcessorAndTheFlags) {
  // This bit forces the answer to 0 even where the processor has MMX.
  EXPECT_EQ(MmxCheck(0x40000), 0u);
  EXPECT_EQ(MmxCheck(0), MmxPresent());
  // The value sets bits 0 to 17 together, all those below the forbidding one.
  EXPECT_EQ(MmxCheck(0x40000 - 1), MmxPresent());  // no other bit forbids it
#if defined(__x86_64__)
  EXPECT_EQ(MmxPresent(), 1u);  // every 64-bit x86 processor has MMX
#endif
}

}  // namespace
