// The RLA reader: colour, matte and auxiliary planes and where they land, scanline order,
// refusals and damaged scanline data.
#include <gtest/gtest.h>

#include <math.h>

#include <vector>

#include "media/movies/rla_reader.h"
#include "tests/support/rla_builder.h"

namespace {

RlaChannel Repeat(size_t n, uint8_t v) { return RlaChannel(n, v); }

// A width x height image whose stored line i has red i, green 10 + x, blue 200, matte 77.
RlaImageSpec ColourImage(int w, int h, bool bottomFirst, bool matte) {
  RlaImageSpec s;
  // Edges are inclusive, so a width of 5 gives right = 4. The scanline order is set by which
  // vertical edge gets h - 1: top for bottom first, bottom for top first.
  s.right = int16_t(w - 1);
  if (bottomFirst) s.top = int16_t(h - 1); else s.bottom = int16_t(h - 1);
  s.matteChannels = matte ? 1 : 0;
  for (int i = 0; i < h; ++i) {
    RlaChannel green;
    for (int x = 0; x < w; ++x) green.push_back(uint8_t(10 + x));
    // Channels go into the line in file order: red, green, blue, then the matte if there is one.
    // Auxiliary channels that tests append later must follow these.
    RlaScanline line{Repeat(w, uint8_t(i)), green, Repeat(w, 200)};
    if (matte) line.push_back(Repeat(w, 77));
    s.scanlines.push_back(line);
  }
  return s;
}

// Opens and reads an image in one step and keeps the file bytes beside the reader for its whole
// life. A refused file leaves reader null and pixels empty, so tests check reader before they call
// Pixel. The destructor closes the reader, so an Image must not be copied.
struct Image {
  std::vector<uint8_t> file;
  RlaReader* reader = nullptr;
  std::vector<uint8_t> pixels;
  size_t pitch = 0;
  explicit Image(const RlaImageSpec& s) : file(BuildRla(s)) {
    reader = RlaOpenMemory(file.data(), file.size());
    if (!reader) return;
    // Each row gets 8 spare bytes and the buffer is filled with 0xEE, so a write past the image
    // width shows up. A 5 pixel row takes 20 bytes of a 28 byte pitch.
    pitch = reader->ImageWidth * 4 + 8;
    pixels.assign(pitch * reader->Height, 0xEE);
    RlaReadImage(reader, pixels.data(), ptrdiff_t(pitch));
  }
  ~Image() { RlaClose(reader); }
  const uint8_t* Pixel(uint32_t block, uint32_t x, uint32_t y) const {
    // Planes lie side by side in one wide row, with colour as block 0. With a picture width of 6,
    // block 2 and x 3 is pixel 15, at byte 60 of the row.
    return &pixels[y * pitch + (block * reader->PictureWidth + x) * 4];
  }
};

TEST(RlaReader, ColourAndMatteInBothScanlineOrders) {
  for (bool bottomFirst : {true, false}) {
    Image im(ColourImage(5, 3, bottomFirst, true));
    ASSERT_NE(im.reader, nullptr);
    EXPECT_EQ(im.reader->ImageWidth, 5u);
    for (uint32_t y = 0; y < 3; ++y) {
      const uint8_t storedLine = uint8_t(bottomFirst ? 2 - y : y);
      const uint8_t* p = im.Pixel(0, 4, y);
      EXPECT_EQ(p[0], storedLine) << "row " << y;
      EXPECT_EQ(p[1], 14);
      EXPECT_EQ(p[2], 200);
      EXPECT_EQ(p[3], 77);
    }
    EXPECT_EQ(im.pixels[im.pitch - 1], 0xEE);  // nothing past the image width
  }
  Image noMatte(ColourImage(2, 1, false, false));
  // Without a matte channel the fourth byte is written as 0, not left at 0xEE or set to opaque.
  EXPECT_EQ(noMatte.Pixel(0, 1, 0)[3], 0);
}

TEST(RlaReader, AuxiliaryPlanesFromTheProgramText) {
  struct Case {
    const char* program;
    // Z gives one plane, U gives two and N gives three; E gives none. Letters count only after a
    // parenthesis and in upper case, but the group need not be the first one or be closed.
    uint32_t planes;
  } cases[] = {{"render (ZU)", 3}, {"(Z)", 1}, {"x (U)", 2}, {"(N)", 3}, {"no parenthesis ZUN", 0},
               {"(E)(Z", 1},       {"(zu)", 0}};
  for (const Case& c : cases) {
    RlaImageSpec s = ColourImage(4, 1, false, false);
    s.program = c.program;
    const uint32_t flags = RlaParseAuxFlags(c.program, 64);
    EXPECT_EQ(RlaAuxPlanes(flags), c.planes) << c.program;
    // The channels the flags ask for, all zero.
    for (uint32_t bit = 0; bit < 14; ++bit)
      if (flags & (1u << bit))
        for (int k = 0; k < kRlaAuxByteChannels[bit]; ++k) s.scanlines[0].push_back(Repeat(4, 0));
    Image im(s);
    ASSERT_NE(im.reader, nullptr) << c.program;
    // The planes widen the image, not its height: "render (ZU)" gives 4 * (1 + 3) = 16 pixels.
    EXPECT_EQ(im.reader->ImageWidth, 4 * (1 + c.planes)) << c.program;
  }
}

TEST(RlaReader, DepthAndTextureValuesAndTheirBlocks) {
  const float nan = std::nanf("");
  // Depth runs from 0 at byte 0 down to -1000 at byte 255. Values outside are clamped, so 5 gives
  // 0 and -2000 gives 255, and a NaN gives 0.
  const std::vector<float> depth = {0, -500, -1000, 5, -2000, nan};
  const std::vector<uint8_t> depthBytes = {0, 128, 255, 0, 255, 0};
  const std::vector<float> u = {0.5f, 0, 1, -1, 2, nan};
  const std::vector<uint8_t> uBytes = {128, 0, 255, 0, 255, 0};
  const std::vector<float> v = {1, 0.25f, 0.75f, 0, 0.5f, 0.1f};
  // The 0.75 entry pins the scaling: it must give 192, while rounding 0.75 * 255 = 191.25 to the
  // nearest would give 191.
  const std::vector<uint8_t> vBytes = {255, 64, 192, 0, 128, 26};
  for (bool withDepth : {false, true}) {
    RlaImageSpec s = ColourImage(6, 1, false, false);
    // An E channel (one byte channel, skipped) between shows that skipping keeps the order;
    // channels come in bit order whatever the order of the letters.
    s.program = withDepth ? "(UEZ)" : "(EU)";
    if (withDepth) RlaAddFloatChannels(s.scanlines[0], depth);
    // The value 99 is not expected in any output plane. If the reader failed to step over this
    // channel, the u and v bytes after it would be read one channel off.
    s.scanlines[0].push_back(Repeat(6, 99));
    RlaAddFloatChannels(s.scanlines[0], u);
    RlaAddFloatChannels(s.scanlines[0], v);
    Image im(s);
    ASSERT_NE(im.reader, nullptr);
    // The file stores u before v, but the image shows v first. With depth the blocks are depth 1,
    // v 2, u 3; without it they are v 1, u 2.
    const uint32_t uBlock = withDepth ? 3 : 2, vBlock = withDepth ? 2 : 1;
    for (uint32_t x = 0; x < 6; ++x) {
      if (withDepth) {
        EXPECT_EQ(im.Pixel(1, x, 0)[3], depthBytes[x]) << "depth " << x;
      }
      // Depth and texture values land in the fourth byte of the pixel; the u check below also
      // expects the first byte to be 0.
      EXPECT_EQ(im.Pixel(uBlock, x, 0)[3], uBytes[x]) << "u " << x;
      EXPECT_EQ(im.Pixel(vBlock, x, 0)[3], vBytes[x]) << "v " << x;
      EXPECT_EQ(im.Pixel(uBlock, x, 0)[0], 0);
    }
  }
}

TEST(RlaReader, NormalsUnpackIntoThreeGreyPlanes) {
  RlaImageSpec s = ColourImage(2, 1, false, true);
  s.program = "(N)";
  // The three bytes sit at bits 22, 12 and 2, ten bits apart, so the two bits under each are
  // dropped. The word here is 0x20040080.
  const uint32_t packed = 0x80u << 22 | 0x40u << 12 | 0x20u << 2;
  RlaAddWordChannels(s.scanlines[0], {packed, 0xFFFFFFFFu});
  Image im(s);
  ASSERT_NE(im.reader, nullptr);
  const uint8_t expected[3] = {0x80, 0x40, 0x20};
  for (uint32_t block = 1; block <= 3; ++block) {
    const uint8_t* p = im.Pixel(block, 0, 0);
    EXPECT_EQ(p[0], expected[block - 1]);
    EXPECT_EQ(p[1], expected[block - 1]);
    EXPECT_EQ(p[2], expected[block - 1]);
    // This image has a matte of 77, which must stay in block 0 and not appear in the normal
    // planes.
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(im.Pixel(block, 1, 0)[0], 0xFF);
  }
}

TEST(RlaReader, Refusals) {
  struct Case {
    const char* what;
    void (*change)(RlaImageSpec&);
  } cases[] = {
      {"4097 wide", [](RlaImageSpec& s) { s.right = 4096; }},
      {"4097 high", [](RlaImageSpec& s) { s.bottom = 4096; }},
      {"4 colour channels", [](RlaImageSpec& s) { s.colourChannels = 4; }},
      {"16-bit colour", [](RlaImageSpec& s) { s.colourBits = 16; }},
      {"16-bit matte", [](RlaImageSpec& s) { s.matteBits = 16; }},
      {"revision 0", [](RlaImageSpec& s) { s.revision = 0; }},
  };
  for (const Case& c : cases) {
    RlaImageSpec s = ColourImage(2, 1, false, false);
    // The change comes after the scanlines are made, so the header can claim a size that the
    // stored lines do not have.
    c.change(s);
    std::vector<uint8_t> file = BuildRla(s);
    // Without this padding a file claiming 4097 rows could be refused for being too short, and the
    // test would not show that the size limit works.
    file.resize(file.size() + 4 * 4097);  // room for any offset table
    EXPECT_EQ(RlaOpenMemory(file.data(), file.size()), nullptr) << c.what;
  }
  RlaImageSpec tallest = ColourImage(2, 1, false, false);
  // Row 4095 is inclusive, so this is the largest accepted height, 4096. Only one real scanline
  // exists, so opening must not depend on the scanline data.
  tallest.bottom = 4095;
  std::vector<uint8_t> tall = BuildRla(tallest);
  tall.resize(tall.size() + 4 * 4096);
  RlaReader* t = RlaOpenMemory(tall.data(), tall.size());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Height, 4096u);
  RlaClose(t);
  RlaImageSpec rpf = ColourImage(2, 1, false, false);
  rpf.revision = 0xFFFD;
  const std::vector<uint8_t> ok = BuildRla(rpf);
  RlaReader* r = RlaOpenMemory(ok.data(), ok.size());
  EXPECT_NE(r, nullptr);
  RlaClose(r);
  // Cut inside the header, and inside the offset table.
  for (size_t cut : {size_t(739), size_t(742)}) {
    RlaImageSpec two = ColourImage(2, 2, false, false);
    // The offset table starts at byte 740 with 4 bytes for each row. A cut at 739 loses the last
    // header byte, and 742 leaves half of the first of two offsets.
    std::vector<uint8_t> file = BuildRla(two);
    file.resize(cut);
    EXPECT_EQ(RlaOpenMemory(file.data(), file.size()), nullptr) << cut;
  }
  EXPECT_EQ(RlaOpen("no-such-file.rla"), nullptr);
}

TEST(RlaReader, DamagedScanlinesStayInsideTheDataAndTheRow) {
  RlaImageSpec s = ColourImage(4, 3, false, false);
  std::vector<uint8_t> file = BuildRla(s);
  // Row 1's offset points past the file; row 2's first run repeats 100 times in a row of 4.
  file[744] = 0x7F;
  // Row 2's entry is at 740 + 2 * 4 = 748 and is big-endian. The run count follows two bytes at
  // the start of the line, and a count of 99 means 100 repeats.
  const size_t row2 = (size_t(file[748]) << 24) | (size_t(file[749]) << 16) | (file[750] << 8) | file[751];
  file[row2 + 2] = 99;
  // A count past the data at the end of the last channel.
  file[file.size() - 4] = 0xFF;
  RlaReader* r = RlaOpenMemory(file.data(), file.size());
  ASSERT_NE(r, nullptr);
  // Three rows of 16 bytes take 48 bytes, and the 4 extra bytes catch a write past the end.
  std::vector<uint8_t> pixels(4 * 4 * 3 + 4, 0xEE);
  RlaReadImage(r, pixels.data(), 16);
  // Byte 17 is the green of row 1's first pixel. It would be 10 from a good line, and 0 rather
  // than 0xEE shows that the row was cleared.
  EXPECT_EQ(pixels[16 + 1], 0);                 // row 1 is empty
  EXPECT_EQ(pixels[32 + 12], 2);               // row 2 red still 2 at the last pixel
  EXPECT_EQ(pixels[48], 0xEE);                 // nothing past the last row
  RlaClose(r);
}

TEST(RlaReader, FloatMapping) {
  // The last two arguments are the values for byte 0 and byte 255, and the range may run
  // downwards, so -500 is halfway to -1000.
  EXPECT_EQ(RlaFloatToByte(-500, 0, -1000), 128);
  EXPECT_EQ(RlaFloatToByte(0.5f, 0, 1), 128);
  EXPECT_EQ(RlaFloatToByte(0, 0, 1), 0);
  EXPECT_EQ(RlaFloatToByte(INFINITY, 0, 1), 255);
  // Minus infinity lies beyond the -1000 end of this downward range, so it clamps to 255 and not
  // to 0.
  EXPECT_EQ(RlaFloatToByte(-INFINITY, 0, -1000), 255);
  EXPECT_EQ(RlaFloatToByte(std::nanf(""), 0, 1), 0);
}

}  // namespace
