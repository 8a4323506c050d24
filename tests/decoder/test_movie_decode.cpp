// Movies decoded through the core from small files made with the test writer: what a frame's
// planes hold after MovieDecodeFrame.
#include <gtest/gtest.h>

#include <vector>

#include "decoder/codec_tables.h"
#include "decoder/movie.h"
#include "decoder/playback.h"
#include "decoder/video_decoder.h"
#include "tests/support/bit_writer.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/vexa_writer.h"

namespace {

// One 8 x 8 luma plane bitstream: shape-0 code tables, then the row's nine bundles.
struct TinyPlane {
  TestBitWriter B;
  TinyPlane() {
    for (int i = 0; i < 23; ++i) B.Put(0, 4);
  }
  TinyPlane& Count(u32 kind, u32 n) {
    B.Put(n, BundleCountWidth(kind, 8));
    return *this;
  }
  TinyPlane& Empty(u32 kind) { return Count(kind, 0); }
  // One value for the whole bundle: fill flag 1 and a 4-bit field (signed for motion).
  TinyPlane& Filled(u32 kind, s32 v) {
    Count(kind, 1).B.Put(1, 1);
    if (kind == kBundleMotionX || kind == kBundleMotionY)
      B.PutSigned(v, 4);
    else
      B.Put(u32(v), 4);
    return *this;
  }
  std::vector<u8> Bytes() { return B.Align().Bytes(); }
};

// Key frame: one Fill block of `colour`.
std::vector<u8> FillFrame(u8 colour) {
  TinyPlane p;
  p.Filled(kBundleBlockTypes, kBlockFill).Empty(kBundleSubBlockTypes);
  p.Count(kBundleColours, 1).B.Put(1, 1).Put(colour >> 4, 4).Put(colour & 15, 4);
  for (u32 k = kBundlePatterns; k <= kBundleRuns; ++k) p.Empty(k);
  return ComposeVideoPacket('i', {}, p.Bytes(), {}, {});
}

// One InterDct block: motion (0, 0), InterDC 0, quantiser 0 and a single AC coefficient of 16
// at coding index 16 (natural index 20, row 2 column 4).
std::vector<u8> InterDctFrame() {
  TinyPlane p;
  p.Filled(kBundleBlockTypes, kBlockInterDct).Empty(kBundleSubBlockTypes).Empty(kBundleColours);
  p.Empty(kBundlePatterns).Filled(kBundleMotionX, 0).Filled(kBundleMotionY, 0);
  p.Empty(kBundleIntraDc).Count(kBundleInterDc, 1).B.PutSigned(0, 10);
  p.Empty(kBundleRuns);
  TestBitWriter& b = p.B;
  b.Put(5, 4);  // five bit planes: the value 16 is found at plane 4
  // Plane 4. The group at 4 is opened: its four become singles for later planes; its group of
  // 16 at 8 opens into groups of 4 at 8 (not set), and 12, 16, 20 appended; the groups at 24
  // and 44 and singles 1 to 3 stay unset.
  b.PutCode("1 1111 1 0 0 0 000");
  // Appended: 12 unset; 16 opens: index 16 is 16 + 0, positive; 17 to 19 become singles; 20.
  b.PutCode("0 1").PutCode("0").Put(0, 4).PutCode("0").PutCode("111").PutCode("0");
  // Planes 3 to 0: none of the 15 open entries becomes significant.
  for (int plane = 3; plane >= 0; --plane) b.Put(0, 15);
  b.Put(0, 4);  // quantiser 0
  return ComposeVideoPacket('i', {}, p.Bytes(), {}, {});
}

TEST(MovieDecode, InterDctUsesTheInterBaseEntryOfRowTwoColumnFour) {
  TestMovie spec;
  spec.Width = 8;
  spec.Height = 8;
  spec.VideoFlags = kVideoGray;
  TestFrame key, inter;
  key.Video = FillFrame(130);
  inter.Key = false;
  inter.Video = InterDctFrame();
  spec.Frames = {key, inter};
  std::vector<u8> file = BuildVexaFile(spec);
  const ExactBuffer image(file);
  Movie* m = MovieOpenImage(image.data(), image.size(), kOpenNoIoThread);
  ASSERT_NE(m, nullptr) << MovieLastError();
  ASSERT_EQ(MovieDecodeFrame(m), 0);
  const Plane& first = m->Planes->Sets[m->Planes->CurrentSet].Planes[kPlaneY];
  for (u32 i = 0; i < 64; ++i) ASSERT_EQ(first.Data[(i / 8) * first.Pitch + i % 8], 130);
  MovieAdvanceFrame(m);
  ASSERT_EQ(MovieDecodeFrame(m), 0);
  // Factor 21 x 4096 x a(2): the column pass gives 878 in rows 0 and 7, 363, -363 and -878
  // towards the middle; each row alternates in the pattern of the column-4 basis.
  const u8 want[8][8] = {
      {133, 127, 127, 133, 133, 127, 127, 133}, {131, 129, 129, 131, 131, 129, 129, 131},
      {129, 131, 131, 129, 129, 131, 131, 129}, {127, 133, 133, 127, 127, 133, 133, 127},
      {127, 133, 133, 127, 127, 133, 133, 127}, {129, 131, 131, 129, 129, 131, 131, 129},
      {131, 129, 129, 131, 131, 129, 129, 131}, {133, 127, 127, 133, 133, 127, 127, 133},
  };
  const Plane& y = m->Planes->Sets[m->Planes->CurrentSet].Planes[kPlaneY];
  for (u32 r = 0; r < 8; ++r)
    for (u32 c = 0; c < 8; ++c) EXPECT_EQ(y.Data[r * y.Pitch + c], want[r][c]) << "row " << r << " column " << c;
  MovieClose(m);
}

}  // namespace
