// Hand-made small files for the reading forms no saver here writes, each with the pixels it
// must give.
#include <zlib.h>

#include <gtest/gtest.h>

#include "media/imaging/kit_lzw.h"
#include "tests/media/imaging/kit_test_support.h"

namespace {

// ---- BMP

// File and INFO header for a w x h picture; the palette and pixels follow.
Bytes BmpInfoHeader(s32 w, s32 h, u32 bits, u32 compression, u32 colours, u32 extra = 0) {
  // The 14-byte file header and the 40-byte INFO header are followed by `extra` bytes (the colour
  // masks, when there are any) and then four bytes per palette entry. Three colours and no extra
  // put the pixels at 14 + 40 + 12 = 66. The caller must append exactly that much before the
  // pixels, or the offset points to the wrong place.
  Bytes f;
  const u32 pixelsAt = 14 + 40 + extra + 4 * colours;
  f.str("BM").le32(0).le32(0).le32(pixelsAt);
  // A negative height goes through the cast as its two's complement, so -2 is stored as
  // 0xFFFFFFFE, which marks a top-down file.
  f.le32(40).le32(static_cast<u32>(w)).le32(static_cast<u32>(h)).le16(1).le16(bits).le32(compression);
  f.le32(0).le32(0).le32(0).le32(colours).le32(0);
  return f;
}

// Colours come in as 0xRRGGBB and go out as blue, green, red and a zero byte, so 0xFF0000 becomes
// 0, 0, 255, 0.
void AddPalette(Bytes* f, std::initializer_list<u32> rgb) {
  for (u32 c : rgb) f->b({int(c & 0xFF), int((c >> 8) & 0xFF), int(c >> 16), 0});
}

// Row 0 is the top of the picture whatever order the file stores its rows in. Only the listed
// pixels are compared, so a list smaller than the image leaves the rest unchecked.
void ExpectIndices(const OwnedImage& img, const std::vector<std::vector<int>>& rows) {
  for (u32 y = 0; y < rows.size(); y++)
    for (u32 x = 0; x < rows[y].size(); x++) EXPECT_EQ(img.At(x, y), rows[y][x]) << "pixel " << x << "," << y;
}

// Colours are compared as 0xRRGGBB. The switch to hex comes after the coordinates, so a failure
// prints those in decimal and the colour in hex.
void ExpectColours(const OwnedImage& img, const std::vector<std::vector<u32>>& rows) {
  for (u32 y = 0; y < rows.size(); y++)
    for (u32 x = 0; x < rows[y].size(); x++)
      EXPECT_EQ(img.Rgb(x, y), rows[y][x]) << "pixel " << x << "," << y << std::hex << " got " << img.Rgb(x, y);
}

TEST(KitFixtures, BmpRle8WithAbsoluteGroupDeltaAndEnd) {
  Bytes f = BmpInfoHeader(5, 3, 8, 1, 3);
  AddPalette(&f, {0x000000, 0xFF0000, 0x00FF00});
  // Bottom row: a run of two 1s, then an absolute group of three (padded to a word).
  f.b({2, 1, 0, 3, 2, 1, 2, 0, 0, 0});
  // Jump right 1 and up 1 (the middle row stays 0), a run of two 2s, end of picture.
  f.b({0, 2, 1, 1, 2, 2, 0, 1});
  OwnedImage img(5, 3, 8);
  ASSERT_EQ(kKitBmp.load(f.view(), &img.k, nullptr), KIT_OK);
  // The closing 0, 0 of the bottom row puts the cursor at column 0 of the middle row. The jump
  // then takes it to column 1 of the top row, where the run fills columns 1 and 2. Pixels the
  // stream never writes must come out as 0.
  ExpectIndices(img, {{0, 2, 2, 0, 0}, {0, 0, 0, 0, 0}, {1, 1, 2, 1, 2}});
  EXPECT_EQ(img.k.Colours, 3u);
  EXPECT_EQ(img.PaletteRgb(1), 0xFF0000u);
}

TEST(KitFixtures, BmpRle4RunsOfNibblePairsAndAbsoluteNibbles) {
  Bytes f = BmpInfoHeader(5, 2, 4, 2, 16);
  for (u32 i = 0; i < 16; i++) AddPalette(&f, {i * 0x111111});
  // A run repeats the two nibbles of its byte in turn, high one first, so an odd count of 5 ends
  // on the high nibble again.
  f.b({5, 0x12, 0, 0});           // bottom row: 1 2 1 2 1
  // Three absolute nibbles fill two bytes, already a whole word, so no padding follows; the low
  // nibble of 0x50 is unused.
  f.b({0, 3, 0x34, 0x50, 2, 0x66, 0, 1});  // top row: 3 4 5 (two bytes), 6 6
  OwnedImage img(5, 2, 8);
  ASSERT_EQ(kKitBmp.load(f.view(), &img.k, nullptr), KIT_OK);
  ExpectIndices(img, {{3, 4, 5, 6, 6}, {1, 2, 1, 2, 1}});
}

TEST(KitFixtures, BmpBitFields565TopDown) {
  // The 12 extra bytes are the three masks, which sit between the 40-byte header and the pixels
  // and move the pixel offset to 66. Two 16-bit pixels make a four-byte row, so rows need no
  // padding.
  Bytes f = BmpInfoHeader(2, -2, 16, 3, 0, 12);
  f.le32(0xF800).le32(0x07E0).le32(0x001F);
  f.le16(0xF800).le16(0x07E0);  // top row, first in a top-down file
  // 0x8410 splits into red 16, green 32 and blue 16 under the masks, a middle value that shows
  // whether five and six bits are scaled to the full 0 to 255 range.
  f.le16(0x001F).le16(0x8410);
  KitInfo info;
  ASSERT_EQ(kKitBmp.info(f.view(), &info), KIT_OK);
  EXPECT_EQ(info.Bits, 16u);
  // The height is reported as a magnitude; the sign only tells the row order.
  EXPECT_EQ(info.Height, 2u);
  OwnedImage img(2, 2, 24);
  ASSERT_EQ(kKitBmp.load(f.view(), &img.k, nullptr), KIT_OK);
  // 16 of 31 is 132, 32 of 63 is 130.
  ExpectColours(img, {{0xFF0000, 0x00FF00}, {0x0000FF, 0x8482 << 8 | 0x84}});
}

TEST(KitFixtures, BmpCoreHeaderOneBitRowsPadded) {
  Bytes f;
  // The six bytes are a palette of two entries. This header has no colour count, so the reader has
  // to derive two from the bit depth.
  f.str("BM").le32(0).le32(0).le32(14 + 12 + 6);
  f.le32(12).le16(3).le16(2).le16(1).le16(1);
  f.b({0, 0, 0, 255, 255, 255});          // three-byte palette entries
  // Three pixels need only three bits, but each row is padded to four bytes. 0xA0 is 1010 0000,
  // which gives 1 0 1, and 0x40 is 0100 0000, which gives 0 1 0.
  f.b({0xA0, 0, 0, 0, 0x40, 0, 0, 0});    // bottom row 1 0 1, top row 0 1 0
  OwnedImage img(3, 2, 8);
  ASSERT_EQ(kKitBmp.load(f.view(), &img.k, nullptr), KIT_OK);
  ExpectIndices(img, {{0, 1, 0}, {1, 0, 1}});
  EXPECT_EQ(img.k.Colours, 2u);
  EXPECT_EQ(img.PaletteRgb(1), 0xFFFFFFu);
}

// In this longer header the masks are part of the header itself, so the pixels start straight
// after it at 14 + 124 = 138.
TEST(KitFixtures, BmpV5AlphaMaskCountsAsAlphaBits) {
  Bytes f;
  f.str("BM").le32(0).le32(0).le32(14 + 124);
  f.le32(124).le32(1).le32(1).le16(1).le16(32).le32(3).zeros(20);
  // The fields up to here take 40 bytes and the four masks 16, so 124 - 56 = 68 zero bytes
  // complete the header.
  f.le32(0x00FF0000).le32(0x0000FF00).le32(0x000000FF).le32(0xFF000000).zeros(124 - 56);
  f.le32(0x80112233);
  KitInfo info;
  ASSERT_EQ(kKitBmp.info(f.view(), &info), KIT_OK);
  EXPECT_EQ(info.Bits, 32u);
  // The alpha mask 0xFF000000 has eight bits set. The colour depth stays at 32, so alpha is
  // counted within it here.
  EXPECT_EQ(info.AlphaBits, 8u);
  OwnedImage img(1, 1, 24);
  ASSERT_EQ(kKitBmp.load(f.view(), &img.k, nullptr), KIT_OK);
  EXPECT_EQ(img.Rgb(0, 0), 0x112233u);
}

// ---- PCX

Bytes PcxHeader(u32 w, u32 h, u32 bits, u32 planes, u32 lineBytes) {
  // The header must come to 128 bytes: 16 for the fields up to the resolution, 48 for the palette,
  // 6 for the reserved byte, planes, line bytes and palette kind, and 58 of filler. Tests patch
  // palette entry n at offset 16 + 3 * n.
  Bytes f;
  // The picture is given by its corner coordinates, both inclusive, hence w - 1 and h - 1; a width
  // or height of 0 would wrap.
  f.b({0x0A, 5, 1, int(bits)}).le16(0).le16(0).le16(w - 1).le16(h - 1).le16(72).le16(72);
  f.zeros(48).b({0, int(planes)}).le16(lineBytes).le16(1).zeros(58);
  return f;
}

TEST(KitFixtures, PcxOneBitIsBlackAndWhite) {
  Bytes f = PcxHeader(10, 2, 1, 1, 2);
  // Both bytes are below 0xC0 and so stand for themselves. Ten pixels use the first byte and the
  // top two bits of the second.
  f.b({0xAA, 0x80});        // 1 0 1 0 1 0 1 0 1 0
  // 0xC1 is a run of one, since the low six bits hold the count. Without that prefix 0xFF would
  // itself be read as a run of 63.
  f.b({0xC1, 0xFF, 0xC1, 0xC0});  // ten ones (bytes of 0xC0 and more go as runs)
  OwnedImage img(10, 2, 8);
  ASSERT_EQ(kKitPcx.load(f.view(), &img.k, nullptr), KIT_OK);
  ExpectIndices(img, {{1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}});
  EXPECT_EQ(img.k.Colours, 2u);
  EXPECT_EQ(img.PaletteRgb(0), 0u);
  // The header palette holds only zeros, so white here shows that a one-plane, one-bit picture
  // gets a fixed black and white palette instead of the stored one.
  EXPECT_EQ(img.PaletteRgb(1), 0xFFFFFFu);
}

TEST(KitFixtures, PcxFourPlanesOfSixteenColours) {
  Bytes f = PcxHeader(2, 1, 1, 4, 2);
  f.v[16 + 3 * 5] = 0x55;   // entry 5: red 0x55
  f.v[16 + 3 * 10 + 2] = 0xAA;  // entry 10: blue 0xAA
  // Pixel 0 is 5 (planes 0 and 2), pixel 1 is 10 (planes 1 and 3); a run crosses planes.
  f.b({0x80, 0, 0x40, 0, 0x80, 0, 0x40, 0});
  KitInfo info;
  ASSERT_EQ(kKitPcx.info(f.view(), &info), KIT_OK);
  // The reported depth is bits times planes, 1 * 4.
  EXPECT_EQ(info.Bits, 4u);
  OwnedImage img(2, 1, 8);
  ASSERT_EQ(kKitPcx.load(f.view(), &img.k, nullptr), KIT_OK);
  // Plane n supplies the bit worth 2 to the power n: pixel 0 is 1 + 4 = 5 and pixel 1 is 2 + 8 =
  // 10.
  ExpectIndices(img, {{5, 10}});
  EXPECT_EQ(img.PaletteRgb(5), 0x550000u);
  EXPECT_EQ(img.PaletteRgb(10), 0x0000AAu);
}

TEST(KitFixtures, PcxTwentyFourBitsInThreePlanes) {
  Bytes f = PcxHeader(2, 2, 8, 3, 2);
  // Each plane holds one full line of two bytes, so the first pixel takes the first byte of every
  // plane: 0x10, 0x30, 0x50.
  f.b({0x10, 0x20, 0x30, 0x40, 0x50, 0x60});  // red plane, green plane, blue plane
  // The run of 0xC6 - 0xC0 = 6 bytes covers all three planes of the line, so the decoder must not
  // stop a run at a plane's end.
  f.b({0xC6, 0x07});                          // second line: six bytes of 7 in one run
  OwnedImage img(2, 2, 24);
  ASSERT_EQ(kKitPcx.load(f.view(), &img.k, nullptr), KIT_OK);
  ExpectColours(img, {{0x103050, 0x204060}, {0x070707, 0x070707}});
  // A colour file has no palette to hand over, so an 8-bit target is refused rather than reduced.
  OwnedImage pal(2, 2, 8);
  EXPECT_EQ(kKitPcx.load(f.view(), &pal.k, nullptr), KIT_ERR_DEPTH);
}

// ---- TGA

Bytes TgaHeader(u32 type, u32 mapType, u32 mapFirst, u32 mapLength, u32 mapBits, u32 w, u32 h, u32 depth, u32 desc) {
  // This is the fixed 18-byte header. Its first byte, the length of the identification text, is 0,
  // so the colour map or the pixels follow directly. In `desc` the low four bits count alpha bits
  // and 0x20 puts the first row at the top.
  Bytes f;
  f.b({0, int(mapType), int(type)}).le16(mapFirst).le16(mapLength).b({int(mapBits)});
  f.le16(0).le16(0).le16(w).le16(h).b({int(depth), int(desc)});
  return f;
}

TEST(KitFixtures, TgaColourMappedWithTopOrigin) {
  Bytes f = TgaHeader(1, 1, 2, 3, 24, 2, 2, 8, 0x20);
  f.b({0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00});  // entries 2, 3, 4 (blue, green, red)
  // Pixels hold indices counted from 0, not from the first stored entry, so 2 means the first
  // entry in the file.
  f.b({2, 3, 4, 2});
  KitInfo info;
  ASSERT_EQ(kKitTga.info(f.view(), &info), KIT_OK);
  // The map starts at 2 and has three entries, so the palette must reach index 4: 2 + 3 = 5
  // colours.
  EXPECT_EQ(info.Colours, 5u);
  OwnedImage img(2, 2, 8);
  ASSERT_EQ(kKitTga.load(f.view(), &img.k, nullptr), KIT_OK);
  ExpectIndices(img, {{2, 3}, {4, 2}});
  EXPECT_EQ(img.PaletteRgb(2), 0xFF0000u);
  EXPECT_EQ(img.PaletteRgb(4), 0x0000FFu);
}

TEST(KitFixtures, TgaRunLengthPacketsCrossLinesFromBottom) {
  Bytes f = TgaHeader(11, 0, 0, 0, 0, 3, 2, 8, 0);  // gray, run-length coded, bottom-up
  // The top bit of 0x83 marks a run and the low seven bits hold the count less one, so 3 means
  // four pixels. Three of them fill the bottom row and the fourth starts the top row, followed by
  // 5 and 6.
  f.b({0x83, 9, 0x01, 5, 6});  // a run of four 9s, then two literal pixels
  OwnedImage img(3, 2, 8);
  ASSERT_EQ(kKitTga.load(f.view(), &img.k, nullptr), KIT_OK);
  ExpectIndices(img, {{9, 5, 6}, {9, 9, 9}});
  // A gray file has no colour map, so the loader must supply a gray ramp itself.
  EXPECT_EQ(img.PaletteRgb(9), 0x090909u);
}

TEST(KitFixtures, Tga32WithAlphaAndSixteenBitColours) {
  Bytes f = TgaHeader(10, 0, 0, 0, 0, 2, 1, 32, 0x28);  // 8 alpha bits, top origin
  // One packet repeats a single four-byte pixel twice. The bytes are blue, green, red and alpha,
  // which gives 0x102030 with alpha 0x40.
  f.b({0x81, 0x30, 0x20, 0x10, 0x40});
  KitInfo info;
  ASSERT_EQ(kKitTga.info(f.view(), &info), KIT_OK);
  // The four bytes are reported as 24 colour bits, with the alpha bits counted apart.
  EXPECT_EQ(info.Bits, 24u);
  EXPECT_EQ(info.AlphaBits, 8u);
  OwnedImage img(2, 1, 24), alpha(2, 1, 8);
  ASSERT_EQ(kKitTga.load(f.view(), &img.k, &alpha.k), KIT_OK);
  ExpectColours(img, {{0x102030, 0x102030}});
  EXPECT_EQ(alpha.At(0, 0), 0x40);
  EXPECT_EQ(alpha.At(1, 0), 0x40);

  Bytes g = TgaHeader(2, 0, 0, 0, 0, 2, 1, 16, 0x21);  // 5-5-5 with one alpha bit
  // 0x7C00 is full red with the top bit clear; 0x801F is full blue with it set. The single alpha
  // bit must spread to 0 or 255, and 31 of 31 to 255.
  g.le16(0x7C00).le16(0x801F);
  OwnedImage c(2, 1, 24), a(2, 1, 8);
  ASSERT_EQ(kKitTga.load(g.view(), &c.k, &a.k), KIT_OK);
  ExpectColours(c, {{0xFF0000, 0x0000FF}});
  EXPECT_EQ(a.At(0, 0), 0);
  EXPECT_EQ(a.At(1, 0), 255);
}

// ---- GIF

Bytes GifWithFrames(u32 screenW, u32 screenH, const std::vector<u8>& frame0, u32 w0, u32 h0, bool interlaced,
                    bool secondFrame) {
  Bytes f;
  // In 0xF1 the top bit announces the global table and the low three bits, here 1, give its size
  // as 2 to the power 1 + 1 = 4 entries.
  f.str("GIF89a").le16(screenW).le16(screenH).b({0xF1, 3, 0});  // 4-entry global table, background 3
  f.b({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  f.b({0x21, 0xF9, 4, 0, 0, 0, 0, 0});  // a graphic control extension to skip
  // The first picture always sits at (1, 1), so the screen must be at least one pixel wider and
  // taller than it. The flag 0x40 marks interlaced rows.
  f.b({0x2C}).le16(1).le16(1).le16(w0).le16(h0).b({interlaced ? 0x40 : 0});
  OutBuffer codes;
  LzwEncode(frame0.data(), frame0.size(), 2, LzwFlavour::kGif, &codes);
  // The codes go out as one block whose length is a single byte, so the frame must be small enough
  // to code into at most 255 bytes.
  f.b({2, int(codes.Size())});
  f.v.insert(f.v.end(), codes.Data(), codes.Data() + codes.Size());
  // A block of length 0 ends the picture's data.
  f.b({0});
  if (secondFrame) {
    // This pixel would put a 2 at (0, 0), where a first-frame load leaves the background 3, and
    // its local table would change entry 1 from red. Either would show that a loader had drawn the
    // wrong frame.
    const u8 one[1] = {2};
    OutBuffer c2;
    LzwEncode(one, 1, 2, LzwFlavour::kGif, &c2);
    f.b({0x2C}).le16(0).le16(0).le16(1).le16(1).b({0x80});  // with a 2-entry local table
    f.b({9, 9, 9, 8, 8, 8, 2, int(c2.Size())});
    f.v.insert(f.v.end(), c2.Data(), c2.Data() + c2.Size());
    f.b({0});
  }
  f.b({0x3B});
  return f;
}

TEST(KitFixtures, GifInterlacedRowsLandInPlaceAroundBackground) {
  // Ten rows of one pixel each, coded in interlace order: rows 0 8 | 4 | 2 6 | 1 3 5 7 9.
  std::vector<u8> coded = {0, 0, 1, 2, 2, 1, 1, 1, 1, 1};
  // Row 1 comes sixth in the stream and has value 1; a loader that kept stream order would put the
  // second coded value, 0, there.
  const int want[10] = {0, 1, 2, 1, 1, 1, 2, 1, 0, 1};
  Bytes f = GifWithFrames(3, 12, coded, 1, 10, true, false);
  KitInfo info;
  ASSERT_EQ(kKitGif.info(f.view(), &info), KIT_OK);
  EXPECT_EQ(info.Frames, 1u);
  // The reported size is that of the screen, 3 x 12, not of the 1 x 10 picture inside it.
  EXPECT_EQ(info.Width, 3u);
  EXPECT_EQ(info.Height, 12u);
  OwnedImage img(3, 12, 8);
  ASSERT_EQ(kKitGif.load(f.view(), &img.k, nullptr), KIT_OK);
  for (u32 y = 0; y < 12; y++)
    for (u32 x = 0; x < 3; x++) {
      const int expected = x == 1 && y >= 1 && y <= 10 ? want[y - 1] : 3;  // the picture sits at (1, 1)
      EXPECT_EQ(img.At(x, y), expected) << x << "," << y;
    }
  EXPECT_EQ(img.PaletteRgb(1), 0xFF0000u);
}

TEST(KitFixtures, GifTwoFramesCountedAndFirstLoaded) {
  Bytes f = GifWithFrames(2, 2, {1}, 1, 1, false, true);
  KitInfo info;
  ASSERT_EQ(kKitGif.info(f.view(), &info), KIT_OK);
  EXPECT_EQ(info.Frames, 2u);
  OwnedImage img(2, 2, 8);
  ASSERT_EQ(kKitGif.load(f.view(), &img.k, nullptr), KIT_OK);
  // Only (1, 1) belongs to the first picture; the other three pixels take the background index.
  ExpectIndices(img, {{3, 3}, {3, 1}});
  EXPECT_EQ(img.PaletteRgb(1), 0xFF0000u) << "the first picture uses the global table";
}

// ---- TIFF

// A big- or little-endian TIFF with one strip and the given tags (in increasing order); the
// values of long entries are placed after the directory.
struct TiffTag {
  // Type 3 is written as 16-bit values and any other type as 32-bit ones. `count` has to match the
  // number of values, except that the values for tags 273 and 279 are filled in by Tiff().
  u32 tag, type, count;
  std::vector<u32> values;
};

// The file is laid out as an 8-byte header, the directory, the strip, a padding byte if needed,
// and then the values too long for their entries. Offsets are computed before anything is written,
// so the sums here and the write order below must stay in step.
Bytes Tiff(bool bigEndian, std::vector<TiffTag> tags, const std::vector<u8>& strip) {
  Bytes f;
  auto w16 = [&](u32 v) { bigEndian ? f.be16(v) : f.le16(v); };
  auto w32 = [&](u32 v) { bigEndian ? f.be32(v) : f.le32(v); };
  f.str(bigEndian ? "MM" : "II");
  w16(42);
  w32(8);
  // The directory is a 2-byte count, 12 bytes per tag and a 4-byte link to the next one. Ten tags
  // put the strip at 8 + 2 + 120 + 4 = 134.
  const u32 stripAt = 8 + 2 + 12 * static_cast<u32>(tags.size()) + 4;
  u32 extraAt = stripAt + static_cast<u32>(strip.size());
  // Rounds up to an even offset. The strip always starts at an even one, so this matches the
  // padding byte added after it below.
  extraAt += extraAt & 1;
  Bytes extra;
  w16(static_cast<u32>(tags.size()));
  for (TiffTag& t : tags) {
    // The strip's offset and length are known only here, so callers pass a placeholder. `tags` is
    // a copy, so the caller's list stays as it was.
    if (t.tag == 273) t.values = {stripAt};
    if (t.tag == 279) t.values = {static_cast<u32>(strip.size())};
    w16(t.tag);
    w16(t.type);
    w32(t.count);
    const u32 size = (t.type == 3 ? 2 : 4) * t.count;
    if (size <= 4) {
      // A short value occupies the first two bytes of the four-byte field in either byte order.
      // Writing it as one 32-bit number would put it in the last two bytes of a big-endian file.
      if (t.type == 3) {
        w16(t.values[0]);
        w16(t.count > 1 ? t.values[1] : 0);
      } else {
        w32(t.values[0]);
      }
      continue;
    }
    // The entry stores where its values will land: the start of the extra area plus what earlier
    // tags have put there.
    w32(extraAt + static_cast<u32>(extra.size()));
    for (u32 v : t.values) {
      if (t.type == 3)
        bigEndian ? extra.be16(v) : extra.le16(v);
      else
        bigEndian ? extra.be32(v) : extra.le32(v);
    }
  }
  w32(0);
  f.raw(strip);
  if (f.size() & 1) f.b({0});
  f.raw(extra.v);
  return f;
}

TEST(KitFixtures, TiffBigEndianLzwWithHorizontalPredictor) {
  // 3 x 2 RGB; the strip holds each sample minus the one to its left.
  const std::vector<u8> pixels = {10, 20, 30, 15, 18, 40, 15, 18, 40, 200, 100, 50, 201, 99, 60, 0, 0, 0};
  std::vector<u8> differences = pixels;
  // The first pixel of each row stays as it is, and later samples have the same component of the
  // previous pixel taken off, modulo 256. In row 0, 18 - 20 gives 254; in row 1, 0 - 201 gives 55.
  for (int y = 0; y < 2; y++)
    for (int i = 8; i >= 3; i--) differences[y * 9 + i] = static_cast<u8>(pixels[y * 9 + i] - pixels[y * 9 + i - 3]);
  OutBuffer codes;
  LzwEncode(differences.data(), differences.size(), 8, LzwFlavour::kTiff, &codes);
  // The three bit depths take six bytes, so this file also covers values stored outside their
  // directory entry, in big-endian order.
  Bytes f = Tiff(true,
                 {{256, 3, 1, {3}},
                  {257, 3, 1, {2}},
                  {258, 3, 3, {8, 8, 8}},
                  {259, 3, 1, {5}},
                  {262, 3, 1, {2}},
                  {273, 4, 1, {0}},
                  {277, 3, 1, {3}},
                  {278, 3, 1, {2}},
                  {279, 4, 1, {0}},
                  {317, 3, 1, {2}}},
                 std::vector<u8>(codes.Data(), codes.Data() + codes.Size()));
  KitInfo info;
  ASSERT_EQ(kKitTiff.info(f.view(), &info), KIT_OK);
  EXPECT_EQ(info.Bits, 24u);
  EXPECT_EQ(info.BitsPerSample, 8u);
  EXPECT_EQ(info.SamplesPerPixel, 3u);
  EXPECT_EQ(info.Photometric, 2u);
  OwnedImage img(3, 2, 24);
  ASSERT_EQ(kKitTiff.load(f.view(), &img.k, nullptr), KIT_OK);
  ExpectColours(img, {{0x0A141E, 0x0F1228, 0x0F1228}, {0xC86432, 0xC9633C, 0x000000}});
}

TEST(KitFixtures, TiffPackBitsFromTheFormatsOwnExample) {
  // The packed bytes and what they unpack to, as the format's documentation gives them.
  const std::vector<u8> packed = {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A, 0xFD, 0xAA, 0x03, 0x80, 0x00, 0x2A, 0x22, 0xF7, 0xAA};
  const std::vector<u8> unpacked = {0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA, 0x80, 0x00,
                                    0x2A, 0x22, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  // A control byte n up to 127 copies n + 1 bytes, and one above 128 repeats the next byte 257 - n
  // times. Here that is 3 repeats, 3 copies, 4 repeats, 4 copies and 10 repeats, which add up to
  // the width of 24.
  Bytes f = Tiff(false,
                 {{256, 3, 1, {24}},
                  {257, 3, 1, {1}},
                  {258, 3, 1, {8}},
                  {259, 3, 1, {32773}},
                  {262, 3, 1, {1}},
                  {273, 4, 1, {0}},
                  {279, 4, 1, {0}}},
                 packed);
  OwnedImage img(24, 1, 8);
  ASSERT_EQ(kKitTiff.load(f.view(), &img.k, nullptr), KIT_OK);
  for (u32 x = 0; x < 24; x++) EXPECT_EQ(img.At(x, 0), unpacked[x]) << x;
  EXPECT_EQ(img.PaletteRgb(0x80), 0x808080u);
}

TEST(KitFixtures, TiffFourBitWhiteIsZeroGetsAnInvertedRamp) {
  // There is no compression tag and no rows-per-strip tag, so the loader must fall back to plain
  // data in one strip. The nibbles are 0, 15 and 5, and the last one is padding.
  Bytes f = Tiff(false,
                 {{256, 3, 1, {3}}, {257, 3, 1, {1}}, {258, 3, 1, {4}}, {262, 3, 1, {0}}, {273, 4, 1, {0}},
                  {279, 4, 1, {0}}},
                 {0x0F, 0x50});
  OwnedImage img(3, 1, 8);
  ASSERT_EQ(kKitTiff.load(f.view(), &img.k, nullptr), KIT_OK);
  ExpectIndices(img, {{0, 15, 5}});
  EXPECT_EQ(img.k.Colours, 16u);
  EXPECT_EQ(img.PaletteRgb(0), 0xFFFFFFu);
  EXPECT_EQ(img.PaletteRgb(15), 0u);
  // The indices stay as stored and the palette is inverted instead: level 5 becomes 255 - 5 * 17 =
  // 170, or 0xAA.
  EXPECT_EQ(img.PaletteRgb(5), 0xAAAAAAu);
}

TEST(KitFixtures, TiffExtraSamplesGoToTheAlphaImage) {
  // RGBA, and gray with alpha (which the kit reports as 24 bits: it loads as colours).
  Bytes rgba = Tiff(false,
                    {{256, 3, 1, {2}}, {257, 3, 1, {1}}, {258, 3, 4, {8, 8, 8, 8}}, {262, 3, 1, {2}},
                     {273, 4, 1, {0}}, {277, 3, 1, {4}}, {279, 4, 1, {0}}, {338, 3, 1, {2}}},
                    {1, 2, 3, 40, 4, 5, 6, 50});
  // Two 16-bit depths take exactly four bytes and stay inside the entry, while the four depths of
  // the RGBA file do not.
  Bytes grayAlpha = Tiff(false,
                         {{256, 3, 1, {2}}, {257, 3, 1, {1}}, {258, 3, 2, {8, 8}}, {262, 3, 1, {1}},
                          {273, 4, 1, {0}}, {277, 3, 1, {2}}, {279, 4, 1, {0}}, {338, 3, 1, {1}}},
                         {7, 70, 9, 90});
  KitInfo info;
  ASSERT_EQ(kKitTiff.info(rgba.view(), &info), KIT_OK);
  EXPECT_EQ(info.Bits, 24u);
  EXPECT_EQ(info.SamplesPerPixel, 4u);
  EXPECT_EQ(info.AlphaBits, 8u);
  OwnedImage c(2, 1, 24), a(2, 1, 8);
  ASSERT_EQ(kKitTiff.load(rgba.view(), &c.k, &a.k), KIT_OK);
  ExpectColours(c, {{0x010203, 0x040506}});
  ExpectIndices(a, {{40, 50}});
  ASSERT_EQ(kKitTiff.info(grayAlpha.view(), &info), KIT_OK);
  EXPECT_EQ(info.Bits, 24u);
  EXPECT_EQ(info.SamplesPerPixel, 2u);
  EXPECT_EQ(info.Photometric, 1u);
  OwnedImage g(2, 1, 24), ga(2, 1, 8);
  ASSERT_EQ(kKitTiff.load(grayAlpha.view(), &g.k, &ga.k), KIT_OK);
  // The gray sample is copied to all three components as stored; it is not divided by the alpha of
  // 70 or 90.
  ExpectColours(g, {{0x070707, 0x090909}});
  ExpectIndices(ga, {{70, 90}});
}

// ---- PNG

Bytes Png(u32 w, u32 h, u32 depth, u32 type, u32 interlace, const std::vector<u8>& raw, const std::vector<u8>& plte = {}) {
  // `raw` holds the rows before compression, each starting with its filter byte, and for an
  // interlaced file the rows of each pass in turn.
  Bytes f = PngStart(w, h, depth, type, interlace);
  if (!plte.empty()) f.raw(PngChunk("PLTE", plte).v);
  const std::vector<u8> z = Zlib(raw);
  // Split over two data chunks with an ancillary chunk before them.
  f.raw(PngChunk("tEXt", {'a', 0, 'b'}).v);
  // The compressed stream is cut in the middle, so neither chunk can be unpacked alone and the
  // reader must carry on from one into the next.
  f.raw(PngChunk("IDAT", std::vector<u8>(z.begin(), z.begin() + z.size() / 2)).v);
  f.raw(PngChunk("IDAT", std::vector<u8>(z.begin() + z.size() / 2, z.end())).v);
  f.raw(PngChunk("IEND", {}).v);
  return f;
}

TEST(KitFixtures, PngEveryFilterOnGrayRows) {
  // Rows 10 20 30 | 12 25 29 | 13 27 30 | 20 30 40 | 21 31 41, filtered by hand with none,
  // Paeth, sub, average and up.
  const std::vector<u8> raw = {0, 10, 20, 30, 4, 2, 5, 255, 1, 13, 14, 3, 3, 14, 7, 10, 2, 1, 1, 1};
  // In the Paeth row, 5 is added to the 20 above to give 25, and 30 + 255 wraps to 29. In the
  // average row, the second value is 7 + (20 + 27) / 2 = 7 + 23 = 30, with the half dropped.
  Bytes f = Png(3, 5, 8, 0, 0, raw);
  OwnedImage img(3, 5, 8);
  ASSERT_EQ(kKitPng.load(f.view(), &img.k, nullptr), KIT_OK);
  ExpectIndices(img, {{10, 20, 30}, {12, 25, 29}, {13, 27, 30}, {20, 30, 40}, {21, 31, 41}});
  EXPECT_EQ(img.PaletteRgb(200), 0xC8C8C8u);
}

TEST(KitFixtures, PngSixteenBitSamplesKeepTheirTopByte) {
  Bytes gray = Png(2, 1, 16, 0, 0, {0, 0x12, 0x34, 0xFF, 0x01});
  KitInfo info;
  ASSERT_EQ(kKitPng.info(gray.view(), &info), KIT_OK);
  EXPECT_EQ(info.Bits, 8u);  // loads as 8-bit gray levels
  EXPECT_EQ(info.BitsPerSample, 16u);
  OwnedImage g(2, 1, 24);
  ASSERT_EQ(kKitPng.load(gray.view(), &g.k, nullptr), KIT_OK);
  // 0x1234 gives 0x12 and 0xFF01 gives 0xFF. The target is a 24-bit image although the file
  // reports 8 bits, so gray also loads as colour.
  ExpectColours(g, {{0x121212, 0xFFFFFF}});
  Bytes rgba = Png(1, 1, 16, 6, 0, {0, 0xA1, 0, 0xB2, 0, 0xC3, 0, 0x80, 0});
  ASSERT_EQ(kKitPng.info(rgba.view(), &info), KIT_OK);
  // Three colour samples of 16 bits make 48; the alpha sample is reported apart.
  EXPECT_EQ(info.Bits, 48u);
  EXPECT_EQ(info.AlphaBits, 16u);
  OwnedImage c(1, 1, 24);
  // With no alpha image passed, the load still succeeds and the alpha sample is dropped.
  ASSERT_EQ(kKitPng.load(rgba.view(), &c.k, nullptr), KIT_OK);
  EXPECT_EQ(c.Rgb(0, 0), 0xA1B2C3u);
}

TEST(KitFixtures, PngAdam7PassesLandInPlace) {
  // 3 x 3 gray: pixel value = 10 * y + x. The passes that exist for 3 x 3 are 1 (0,0), 4 (2,0),
  // 5 (0,2 and 2,2), 6 (1,0 and 1,2) and 7 (row 1 whole), each row with filter byte 0.
  const std::vector<u8> raw = {0, 0, 0, 2, 0, 20, 22, 0, 1, 0, 21, 0, 10, 11, 12};
  // Passes 2 and 3 would start at column 4 and row 4, outside this picture. They add no bytes at
  // all, not even a filter byte, so a reader that expected one would misread everything after pass
  // 1.
  Bytes f = Png(3, 3, 8, 0, 1, raw);
  OwnedImage img(3, 3, 8);
  ASSERT_EQ(kKitPng.load(f.view(), &img.k, nullptr), KIT_OK);
  ExpectIndices(img, {{0, 1, 2}, {10, 11, 12}, {20, 21, 22}});
}

TEST(KitFixtures, PngTwoBitPaletteAsIndices) {
  // 0x1B is 00 01 10 11, giving indices 0 to 3, and the top two bits of 0x80 give the fifth pixel,
  // 2.
  Bytes f = Png(5, 1, 2, 3, 0, {0, 0x1B, 0x80}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  KitInfo info;
  ASSERT_EQ(kKitPng.info(f.view(), &info), KIT_OK);
  EXPECT_EQ(info.Colours, 4u);
  OwnedImage img(5, 1, 8);
  ASSERT_EQ(kKitPng.load(f.view(), &img.k, nullptr), KIT_OK);
  ExpectIndices(img, {{0, 1, 2, 3, 2}});
  EXPECT_EQ(img.PaletteRgb(3), 0x0A0B0Cu);
}

// ---- JPEG

// An 8 x 8 gray baseline file whose only block has a zero DC difference and no AC terms: a
// one-code DC table (category 0) and a one-code AC table (end of block), both code "0".
Bytes GrayJpeg(u32 sof) {
  Bytes f;
  f.b({0xFF, 0xD8});
  // The length 67 counts itself (2), the table number (1) and the 64 steps. Tests patch bytes at
  // fixed offsets, so changing the size of any segment here means changing those sums as well.
  f.b({0xFF, 0xDB, 0, 67, 0});
  for (int i = 0; i < 64; i++) f.b({1});
  f.b({0xFF, int(sof), 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0});
  f.b({0xFF, 0xC4, 0, 20, 0x00, 1}).zeros(15).b({0x00});
  f.b({0xFF, 0xC4, 0, 20, 0x10, 1}).zeros(15).b({0x00});
  f.b({0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});
  // 0x3F is 0011 1111: the first 0 is the DC code, the second ends the block, and the six 1s are
  // padding. With no difference and no AC terms, each pixel is the middle level, 128.
  f.b({0x3F, 0xFF, 0xD9});
  return f;
}

TEST(KitFixtures, JpegGrayLoadsAsGrayRamp) {
  Bytes f = GrayJpeg(0xC0);
  KitInfo info;
  ASSERT_EQ(kKitJpeg.info(f.view(), &info), KIT_OK);
  EXPECT_EQ(info.Bits, 8u);
  EXPECT_EQ(info.SamplesPerPixel, 1u);
  EXPECT_EQ(info.JpegType, u32(KIT_JPEG_BASELINE));
  OwnedImage img(8, 8, 8);
  ASSERT_EQ(kKitJpeg.load(f.view(), &img.k, nullptr), KIT_OK);
  for (u32 y = 0; y < 8; y++)
    for (u32 x = 0; x < 8; x++) EXPECT_EQ(img.At(x, y), 128);
  EXPECT_EQ(img.PaletteRgb(128), 0x808080u);
}

TEST(KitFixtures, JpegTypeFromTheFrameMarker) {
  struct Case {
    u32 sof;
    u32 precision;
    u32 type;
  };
  const Case cases[] = {{0xC0, 8, KIT_JPEG_BASELINE},   {0xC1, 8, KIT_JPEG_EXTENDED}, {0xC2, 8, KIT_JPEG_PROGRESSIVE},
                        {0xC3, 8, KIT_JPEG_UNKNOWN},    {0xC9, 8, KIT_JPEG_UNKNOWN},  {0xCA, 8, KIT_JPEG_UNKNOWN},
                        {0xC5, 8, KIT_JPEG_UNKNOWN},    {0xC1, 12, KIT_JPEG_UNKNOWN}};
  for (const Case& c : cases) {
    Bytes f = GrayJpeg(c.sof);
    // The frame segment starts after the 2-byte start marker and the 69-byte table segment, at 71;
    // its precision byte is four further on.
    f.v[2 + 4 + 65 + 4] = static_cast<u8>(c.precision);
    KitInfo info;
    // Reading the information must succeed even for a type that cannot be decoded; only the load
    // refuses it.
    ASSERT_EQ(kKitJpeg.info(f.view(), &info), KIT_OK) << std::hex << c.sof;
    EXPECT_EQ(info.JpegType, c.type) << std::hex << c.sof << " precision " << c.precision;
    if (c.type == KIT_JPEG_UNKNOWN) {
      OwnedImage img(8, 8, 8);
      EXPECT_EQ(kKitJpeg.load(f.view(), &img.k, nullptr), KIT_ERR_UNSUPPORTED);
    }
  }
}

// A scan that names a Huffman table no segment defined is refused before decoding (the
// decoder would read outside its tables).
TEST(KitFixtures, JpegScanNamingAnUndefinedTableIsRefused) {
  Bytes f = GrayJpeg(0xC0);
  // Counts back over the three closing bytes and the 10-byte scan segment. The check on the next
  // line stops the test if the layout of GrayJpeg() has moved.
  const size_t sos = f.size() - 3 - 10;
  ASSERT_EQ(f.v[sos + 1], 0xDA);
  f.v[sos + 6] = 0x01;  // AC table 1
  KitInfo info;
  // The information call accepts the file; the table check belongs to loading.
  EXPECT_EQ(kKitJpeg.info(f.view(), &info), KIT_OK);
  OwnedImage img(8, 8, 8);
  EXPECT_EQ(kKitJpeg.load(f.view(), &img.k, nullptr), KIT_ERR_CORRUPT);
  Bytes g = GrayJpeg(0xC0);
  const size_t dhtCounts = 2 + 69 + 13 + 5;  // after SOI, DQT, SOF and the DHT's own header
  ASSERT_EQ(g.v[dhtCounts - 4], 0xC4);
  g.v[dhtCounts] = 3;  // three codes of one bit cannot exist
  EXPECT_EQ(kKitJpeg.load(g.view(), &img.k, nullptr), KIT_ERR_CORRUPT);
}

}  // namespace
