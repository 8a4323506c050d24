// The connection formats as the DirectShow reader reads them: picture size, rows and colour
// table of a VIDEOINFOHEADER within its block, WAVEFORMATEX, the MPEG frame-rate table (as
// printed), frame times and the audio total in whole sample frames.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "media/movies/dshow_formats.h"

namespace {

// Copies the value in the host's byte order, so the blocks match Windows' little-endian layout
// only on a little-endian host. The offset need not be aligned and is not checked, so the caller
// sizes the vector first.
void Put32(std::vector<u8>* b, size_t at, u32 v) { memcpy(b->data() + at, &v, 4); }
// Takes a u32 but copies its first two bytes, which on a little-endian host are the low half;
// higher bits are dropped.
void Put16(std::vector<u8>* b, size_t at, u32 v) { memcpy(b->data() + at, &v, 2); }

// A VIDEOINFOHEADER with `entries` colour table entries (entry i = i+1, 2i, 3i, 0).
std::vector<u8> VideoInfo(s32 width, s32 height, u32 bits, u32 sizeImage, u32 used = 0,
                          u32 entries = 0, u64 avgTime = 400000) {
  // The block ends right after the last entry, so its size alone tells the parser how many entries
  // are present, whatever `used` says.
  std::vector<u8> b(kVideoInfoHeaderBytes + entries * 4, 0);
  // The frame time follows two 16-byte rectangles and two 32-bit rates: 16 + 16 + 4 + 4 = 40.
  memcpy(b.data() + 40, &avgTime, 8);
  // The BITMAPINFOHEADER starts at 48 and opens with its own size, 40, so it ends at 88, where the
  // colour table begins.
  Put32(&b, 48, 40);
  Put32(&b, 52, u32(width));
  // A negative height keeps its two's complement bits here; that sign is what marks a top-down
  // picture.
  Put32(&b, 56, u32(height));
  Put16(&b, 60, 1);
  Put16(&b, 62, bits);
  Put32(&b, 68, sizeImage);
  Put32(&b, 80, used);
  for (u32 i = 0; i < entries; ++i) {
    // Values wrap at 256: entry 255 starts with 0, and 2i wraps from entry 128 on.
    b[88 + 4 * i] = u8(i + 1);
    b[89 + 4 * i] = u8(2 * i);
    b[90 + 4 * i] = u8(3 * i);
  }
  return b;
}

// The stride is the image size over the rows when that holds a whole row (192 / 3 = 64), else the
// row rounded up to 4 bytes: 10 pixels of 24 bits are 30 bytes, so 32. Ten bytes for three rows
// are too few and give 32 as well. Three 4-bit pixels take 2 bytes, so 4.
TEST(DShowFormats, PictureRowsAndOrientation) {
  struct Case {
    const char* name;
    s32 width, height;
    u32 bits, sizeImage;
    u32 wantHeight, wantStride;
    bool topDown;
  } cases[] = {
      {"bottom-up", 16, 8, 24, 384, 8, 48, false},
      {"top-down", 16, -8, 24, 384, 8, 48, true},
      {"no image size: aligned rows", 10, 3, 24, 0, 3, 32, false},
      {"image size too small for the rows", 10, 3, 24, 10, 3, 32, false},
      {"padded rows", 10, 3, 24, 64 * 3, 3, 64, false},
      {"4-bit rows", 3, 2, 4, 0, 2, 4, false},
  };
  for (const Case& c : cases) {
    const std::vector<u8> b = VideoInfo(c.width, c.height, c.bits, c.sizeImage);
    DShowVideoFormat f;
    ASSERT_TRUE(DShowParseVideoInfo(b.data(), u32(b.size()), false, &f)) << c.name;
    EXPECT_EQ(f.Width, u32(c.width)) << c.name;
    EXPECT_EQ(f.Height, c.wantHeight) << c.name;
    EXPECT_EQ(f.Stride, c.wantStride) << c.name;
    EXPECT_EQ(f.TopDown, c.topDown) << c.name;
    EXPECT_EQ(f.Bits, c.bits) << c.name;
    EXPECT_EQ(f.AvgTimePerFrame, 400000) << c.name;
  }
}

TEST(DShowFormats, AlphaOnlyFor32BitsOfTheAlphaSubtype) {
  DShowVideoFormat f;
  std::vector<u8> b = VideoInfo(2, 2, 32, 16);
  ASSERT_TRUE(DShowParseVideoInfo(b.data(), u32(b.size()), true, &f));
  EXPECT_TRUE(f.Alpha);
  ASSERT_TRUE(DShowParseVideoInfo(b.data(), u32(b.size()), false, &f));
  EXPECT_FALSE(f.Alpha);
  // 16 bytes are right for this depth too: 2 pixels take 6 bytes, padded to 8, times 2 rows. Only
  // the depth can turn alpha off here.
  b = VideoInfo(2, 2, 24, 16);
  ASSERT_TRUE(DShowParseVideoInfo(b.data(), u32(b.size()), true, &f));
  EXPECT_FALSE(f.Alpha);
}

TEST(DShowFormats, ColourTableIsReadOnlyWithinTheBlock) {
  // One record serves every parse below, so the checks for zeros also prove that each parse clears
  // the colours left by the one before.
  DShowVideoFormat f;
  // The whole table.
  std::vector<u8> b = VideoInfo(4, 4, 8, 16, 0, 256);
  ASSERT_TRUE(DShowParseVideoInfo(b.data(), u32(b.size()), false, &f));
  EXPECT_EQ(memcmp(f.Colours, b.data() + 88, 1024), 0);
  // A block that ends after three entries: three entries, the rest stays 0.
  b = VideoInfo(4, 4, 8, 16, 0, 3);
  // The block is now 101 bytes with the entries ending at 100; a parser that copied the loose byte
  // would leave 0x77 in Colours[12].
  b.push_back(0x77);  // not a whole entry
  ASSERT_TRUE(DShowParseVideoInfo(b.data(), u32(b.size()), false, &f));
  EXPECT_EQ(memcmp(f.Colours, b.data() + 88, 12), 0);
  for (u32 i = 12; i < 1024; ++i) ASSERT_EQ(f.Colours[i], 0) << i;
  // Two colours used of a 1-bit picture.
  b = VideoInfo(8, 1, 1, 4, 2, 2);
  ASSERT_TRUE(DShowParseVideoInfo(b.data(), u32(b.size()), false, &f));
  EXPECT_EQ(f.Colours[0], 1);
  EXPECT_EQ(f.Colours[4], 2);
  // No table: a grey ramp of 2^bits entries, none for 8 bits.
  b = VideoInfo(4, 4, 4, 8);
  ASSERT_TRUE(DShowParseVideoInfo(b.data(), u32(b.size()), false, &f));
  // The ramp holds the plain index, 0 to 15, and is not stretched to 255.
  for (u32 i = 0; i < 16; ++i) {
    EXPECT_EQ(f.Colours[4 * i], i);
    EXPECT_EQ(f.Colours[4 * i + 1], i);
    EXPECT_EQ(f.Colours[4 * i + 2], i);
    EXPECT_EQ(f.Colours[4 * i + 3], 0);
  }
  // Byte 64 is the first of entry 16, just past the ramp.
  EXPECT_EQ(f.Colours[64], 0);
  b = VideoInfo(4, 4, 8, 16);
  ASSERT_TRUE(DShowParseVideoInfo(b.data(), u32(b.size()), false, &f));
  for (u32 i = 0; i < 1024; ++i) ASSERT_EQ(f.Colours[i], 0) << i;
}

TEST(DShowFormats, RefusesBlocksThatDoNotDescribeAPicture) {
  DShowVideoFormat f;
  std::vector<u8> b = VideoInfo(16, 8, 24, 384);
  // The vector still holds the full header; the length passed in is what must cause the refusal.
  EXPECT_FALSE(DShowParseVideoInfo(b.data(), kVideoInfoHeaderBytes - 1, false, &f));
  EXPECT_FALSE(DShowParseVideoInfo(nullptr, 0, false, &f));
  const struct {
    s32 width, height;
    u32 bits;
  } bad[] = {{0, 8, 24}, {16, 0, 24}, {-16, 8, 24}, {16, 8, 12}, {100000, 100000, 32},
             {16, INT32_MIN, 24}};
  // Only the height may be negative, and INT32_MIN has no positive counterpart in 32 bits. 100000
  // x 100000 at 32 bits needs 40,000,000,000 bytes, more than a u32 counts.
  for (auto& c : bad) {
    b = VideoInfo(c.width, c.height, c.bits, 0);
    EXPECT_FALSE(DShowParseVideoInfo(b.data(), u32(b.size()), false, &f))
        << c.width << "x" << c.height << "x" << c.bits;
  }
}

TEST(DShowFormats, WaveFormat) {
  std::vector<u8> b(18, 0);
  Put16(&b, 0, 1);
  Put16(&b, 2, 2);
  Put32(&b, 4, 44100);
  Put32(&b, 8, 176400);
  Put16(&b, 12, 4);
  Put16(&b, 14, 16);
  DShowAudioFormat f;
  // 16 bytes reach just past the bit depth at offset 14, so the trailing extra-size field is not
  // required; 15 bytes cut the depth in half.
  ASSERT_TRUE(DShowParseWaveFormat(b.data(), 16, &f));
  EXPECT_EQ(f.Rate, 44100u);
  EXPECT_EQ(f.Bits, 16u);
  EXPECT_EQ(f.Channels, 2u);
  EXPECT_FALSE(DShowParseWaveFormat(b.data(), 15, &f));
  Put16(&b, 14, 12);
  EXPECT_FALSE(DShowParseWaveFormat(b.data(), 16, &f));
}

TEST(DShowFormats, MpegFrameRateTableAsPrinted) {
  const u32 printed[16][2] = {{0, 0},  {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                              {50, 1}, {60000, 1001}, {60, 1}, {0, 0},  {0, 0},        {0, 0},
                              {0, 0},  {0, 0},        {0, 0},  {0, 0}};
  for (u32 code = 0; code < 16; ++code) {
    // Left unset on purpose of the check: the call must write 0/0 even for the codes it answers
    // with false.
    u32 num, den;
    EXPECT_EQ(DShowMpegFrameRate(code, &num, &den), printed[code][0] != 0) << code;
    EXPECT_EQ(num, printed[code][0]) << code;
    EXPECT_EQ(den, printed[code][1]) << code;
  }
}

TEST(DShowFormats, MpegSequenceHeaderRate) {
  for (bool mpeg2 : {false, true}) {
    // The MPEG-1 block has an 88-byte video header, a time code and the length at 92, with the
    // sequence header at 96. The MPEG-2 block has a 112-byte video header, so the length is at
    // 116, and three more fields put the sequence header at 132.
    const u32 lengthAt = mpeg2 ? 116 : 92, headerAt = mpeg2 ? 132 : 96;
    std::vector<u8> b(headerAt + 12, 0);
    // After the start code 00 00 01 B3 come 12 bits each of width and height, 0x160 x 0x0F0 or 352
    // x 240. The low half of the last byte is the rate code.
    const u8 header[8] = {0, 0, 1, 0xB3, 0x16, 0x00, 0xF0, 0x13};  // code 3
    memcpy(b.data() + headerAt, header, 8);
    Put32(&b, lengthAt, 12);
    u32 num, den;
    ASSERT_TRUE(DShowMpegFormatRate(b.data(), u32(b.size()), mpeg2, &num, &den)) << mpeg2;
    EXPECT_EQ(num, 25u);
    EXPECT_EQ(den, 1u);
    b[headerAt + 7] = 0x19;  // code 9: a header with no rate
    // Finding a header and finding a rate are separate answers: the call succeeds with 0/0, the
    // input of the "unlisted code" case in the next test.
    ASSERT_TRUE(DShowMpegFormatRate(b.data(), u32(b.size()), mpeg2, &num, &den));
    EXPECT_EQ(num, 0u);
    EXPECT_EQ(den, 0u);
    Put32(&b, lengthAt, 0);  // empty header
    EXPECT_FALSE(DShowMpegFormatRate(b.data(), u32(b.size()), mpeg2, &num, &den));
    Put32(&b, lengthAt, 13);  // longer than the block
    EXPECT_FALSE(DShowMpegFormatRate(b.data(), u32(b.size()), mpeg2, &num, &den));
    EXPECT_FALSE(DShowMpegFormatRate(b.data(), headerAt - 1, mpeg2, &num, &den));
  }
}

TEST(DShowFormats, RateFromTheMpegHeaderElseTheFrameTime) {
  struct Case {
    const char* name;
    bool header;
    u32 num, den;
    s64 frameTime;
    s32 wantNum;
    u32 wantDen;
  } cases[] = {
      {"header", true, 25, 1, 333667, 25, 1},
      {"header with an unlisted code", true, 0, 0, 400000, 30000, 1001},
      {"frame time", false, 0, 0, 400000, 25, 1},
      {"NTSC frame time", false, 0, 0, 333667, 10000000, 333667},
      {"no frame time", false, 0, 0, 0, 30000, 1001},
      {"negative frame time", false, 0, 0, -5, 30000, 1001},
      {"frame time past 32 bits", false, 0, 0, 0x100000001, 30000, 1001},
  };
  // A header settles the matter even without a usable rate: the unlisted code gives 30000/1001
  // although the frame time says 25. Otherwise the rate is 10000000 over the frame time in lowest
  // terms, so 400000 gives 25/1. 0x100000001 does not fit the denominator and would become 1 if
  // cut to 32 bits.
  for (const Case& c : cases) {
    const FrameRatePair r = DShowChooseRate(c.header, c.num, c.den, c.frameTime);
    EXPECT_EQ(r.Num, c.wantNum) << c.name;
    EXPECT_EQ(r.Den, c.wantDen) << c.name;
  }
}

TEST(DShowFormats, FramesOfADuration) {
  EXPECT_EQ(DShowFramesOfDuration(4000000, FrameRatePair{25, 1}), 10u);
  EXPECT_EQ(DShowFramesOfDuration(10000000, FrameRatePair{30000, 1001}), 30u) << "29.97, rounded";
  // The rates of whole 100 ns frame times: 15 frames at 666667 units, 10 at 333667 (29.97).
  EXPECT_EQ(DShowFramesOfDuration(10000000, DShowChooseRate(false, 0, 0, 666667)), 15u);
  // 3336666 / 333667 is just under 10, so cutting off instead of rounding would lose the last
  // frame.
  EXPECT_EQ(DShowFramesOfDuration(3336666, DShowChooseRate(false, 0, 0, 333667)), 10u);
  EXPECT_EQ(DShowFramesOfDuration(10 * 666667, DShowChooseRate(false, 0, 0, 666667)), 10u);
  EXPECT_EQ(DShowFramesOfDuration(4200000, FrameRatePair{25, 1}), 11u) << "half a frame over";
  EXPECT_EQ(DShowFramesOfDuration(100, FrameRatePair{25, 1}), 1u) << "at least one";
  EXPECT_EQ(DShowFramesOfDuration(0, FrameRatePair{25, 1}), 1u);
  // The count stops at the largest u32 instead of wrapping.
  EXPECT_EQ(DShowFramesOfDuration(INT64_MAX, FrameRatePair{60, 1}), 0xFFFFFFFFu);
}

TEST(DShowFormats, FrameTimesTakeTheLaterOfRateAndLength) {
  struct Case {
    u32 index, num, den;
    s64 duration;
    u32 frames;
    s64 want;
  } cases[] = {
      {0, 25, 1, 4000000, 10, 0},
      {1, 25, 1, 4000000, 10, 400000},
      {2, 25, 1, 4000000, 10, 800000},
      {1, 30000, 1001, 0, 0, 333667},            // 333666.67, rounded
      {3, 25, 1, 100000000, 200, 1500000},       // 10 s over 200 frames: 0.05 s each
      {7, 0, 0, 7000000, 7, 7000000},            // no rate
      {4000000000u, 4000000000u, 4000, 0, 0, 40000000000},  // 4000 s; the product passes 64 bits
  };
  // Frame 3 at 25 a second is due at 1200000, but its share of the length, 3 x 100000000 / 200 =
  // 1500000, is later and wins. With 0 frames there is no share, and with a 0/0 rate only the
  // share counts, so neither zero may be divided by.
  for (const Case& c : cases)
    EXPECT_EQ(DShowFrameTime(c.index, c.num, c.den, c.duration, c.frames), c.want) << c.index;
}

TEST(DShowFormats, AudioTotalInWholeSampleFrames) {
  const DShowAudioFormat stereo16 = {44100, 16, 2}, mono8 = {11025, 8, 1};
  EXPECT_EQ(DShowAudioTotal(10000000, stereo16), 176400u);
  EXPECT_EQ(DShowAudioTotal(5000000, mono8), 5513u);     // 5512.5 frames
  // Rounding is to whole sample frames before the bytes are counted: 54 x 4 = 216.
  EXPECT_EQ(DShowAudioTotal(12345, stereo16), 216u);     // 54.4 frames
  // 5512 frames at 11025 Hz last 4999546.48 units; the duration says 4999546.
  EXPECT_EQ(DShowAudioTotal(4999546, DShowAudioFormat{11025, 16, 2}), 22048u);
  EXPECT_EQ(DShowAudioTotal(0, stereo16), 0u);
  // The limit is the largest multiple of the 4-byte sample frame that fits a u32, not 0xFFFFFFFF,
  // which would end inside a frame.
  EXPECT_EQ(DShowAudioTotal(INT64_MAX, stereo16), 0xFFFFFFFCu);
}

// FLIC animations and PNG and JPEG stills are left to the project's own readers; other files,
// and starts too short to tell, go to the platform.
TEST(DShowFormats, FilesLeftToTheOwnReaders) {
  struct Case {
    std::vector<u8> head;
    bool left;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, true},
      {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A}, false},  // cut short
      {{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'}, true},
      {{0xFF, 0xD8, 0xFE}, false},
      {{0x40, 0x12, 0, 0, 0x11, 0xAF, 3, 0}, true},  // FLI
      {{0x40, 0x12, 0, 0, 0x12, 0xAF}, true},        // FLC
      {{0x40, 0x12, 0, 0, 0x13, 0xAF, 3, 0}, false},
      {{'R', 'I', 'F', 'F', 0x10, 0, 0, 0}, false},
      {{0, 0, 0, 0x20, 'f', 't', 'y', 'p'}, false},
      {{}, false},
  };
  // PNG needs all 8 signature bytes, JPEG its first 3, and FLIC the type at bytes 4 and 5, low
  // byte first, so 6 bytes are enough. The empty head passes length 0, possibly with a null
  // pointer.
  for (const Case& c : cases)
    EXPECT_EQ(DShowLeftToOwnReaders(c.head.data(), u32(c.head.size())), c.left) << c.head.size() << " bytes";
}

}  // namespace
