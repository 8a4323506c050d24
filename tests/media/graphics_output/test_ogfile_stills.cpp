// OGFile's numbered stills: every still kind read back through the imaging kit's loaders, the
// numbered names and descriptions, BMP files byte for byte, the JPEG quality setting, and the
// refusals.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "qorutil.h"
#include "tests/media/graphics_output/flic_bytes.h"
#include "tests/media/graphics_output/ogfile_messages.h"

namespace {

// A folder of that name counts too, as it is enough that the attributes can be read.
bool Exists(const std::string& name) {
  return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Distinct colours (red is the index) that change smoothly, so JPEG keeps them close.
Bytes SmoothPalette() {
  Bytes p(768);
  // Index 100 becomes red 100, green 155, blue 50. Neighbouring entries differ by at most one in
  // each colour.
  for (int i = 0; i < 256; ++i) p[3 * i] = uint8_t(i), p[3 * i + 1] = uint8_t(255 - i), p[3 * i + 2] = uint8_t(i / 2);
  return p;
}

// A frame as OGFilePut takes it: 8-bit indices or 32-bit blue, green, red, unused, rows
// `pitch` pixels apart; the bytes past the width and the unused byte hold noise.
Bytes SourceFrame(bool is24, u32 w, u32 h, u32 pitch, u32 f) {
  // The noise makes a writer that steps by the width instead of the pitch, or copies past the
  // width, show up as wrong pixels.
  Bytes b(size_t(pitch) * h * (is24 ? 4 : 1), 0xEE);
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      if (is24) {
        uint8_t* p = &b[(size_t(y) * pitch + x) * 4];
        // At 19 x 7 and two frames the largest values are 163, 120 and 144, so no byte wraps. A
        // wrap from 255 to 0 would be a hard edge that JPEG could blur past the allowed error.
        p[0] = uint8_t(x * 9 + f), p[1] = uint8_t(y * 20), p[2] = uint8_t((x + y) * 6), p[3] = 0x5A;
      } else {
        // At most 18 * 5 + 6 * 9 + 3 = 147 in the 19 x 7 frames, so the index does not wrap
        // either.
        b[size_t(y) * pitch + x] = uint8_t(x * 5 + y * 9 + f * 3);
      }
    }
  return b;
}

// The frame's blue, green and red at (x, y).
const uint8_t* ColourAt(const Bytes& frame, const Bytes& palette, bool is24, u32 pitch, u32 x, u32 y,
                        uint8_t bgr[3]) {
  if (is24) {
    memcpy(bgr, &frame[(size_t(y) * pitch + x) * 4], 3);
  } else {
    // Palette entries are stored red first, so the outer two bytes are swapped to match the kit's
    // blue, green, red pixels.
    const uint8_t* rgb = &palette[3 * frame[size_t(y) * pitch + x]];
    bgr[0] = rgb[2], bgr[1] = rgb[1], bgr[2] = rgb[0];
  }
  return bgr;
}

// A kit image's pixel: its rows are bottom-up.
const uint8_t* KitPixel(const KitImage& im, u32 x, u32 y) {
  // With a height of 7, the top row y = 0 is stored row 6. Bits / 8 steps 3 bytes a pixel in a
  // 24-bit image and 1 in an 8-bit one.
  return im.Pixels + size_t(im.Height - 1 - y) * im.Pitch + size_t(x) * (im.Bits / 8);
}

// One row of the table: a file kind and source depth, with the kit's loader and info reader for
// that kind. FileBits also decides whether the file is read a second time as 8-bit indices.
struct StillCase {
  const char* Ext;
  bool Is24;
  s32(QORAPI* Load)(const char*, KitImage*);
  s32(QORAPI* Info)(const char*, KitInfo*);
  u32 FileBits;  // as the file stores them
  u32 MostError;  // per colour byte: 0 for the lossless kinds
};

TEST(OGFileStills, EveryKindReadsBackThroughTheKit) {
  // TGA and JPEG store 24 bits even for 8-bit sources. PCX and GIF have no 24-bit row because
  // OGFileCreate refuses them at that depth, which the Refusals test checks.
  const StillCase cases[] = {
      {".bmp", false, loadbmp, bmpinfo, 8, 0},   {".bmp", true, loadbmp, bmpinfo, 24, 0},
      {".jpg", false, loadjpg, jpeginfo, 24, 12}, {".jpg", true, loadjpg, jpeginfo, 24, 12},
      {".tga", false, loadtga, tgainfo, 24, 0},  {".tga", true, loadtga, tgainfo, 24, 0},
      {".tif", false, loadtif, tiffinfo, 8, 0},  {".tif", true, loadtif, tiffinfo, 24, 0},
      {".pcx", false, loadpcx, pcxinfo, 8, 0},   {".gif", false, loadgif, gifinfo, 8, 0},
      {".png", false, loadpng, pnginfo, 8, 0},   {".png", true, loadpng, pnginfo, 24, 0},
  };
  // The pitch is wider than the picture, and the width is odd, so rows of 19 or 57 bytes are not
  // multiples of 4 and padding mistakes show.
  const u32 w = 19, h = 7, pitch = 24, frames = 2;
  const Bytes palette = SmoothPalette();
  for (const StillCase& c : cases) {
    // Ext + 1 skips the dot. The depth keeps the two runs of one kind apart, and the underscore
    // keeps it from running into the frame number, as in st_bmp8_0.bmp.
    const std::string stem = TempName(std::string("st_") + (c.Ext + 1) + (c.Is24 ? "24_" : "8_"));
    SCOPED_TRACE(stem + c.Ext);
    gMessages.clear();
    // The last argument is 1 for 8-bit indices with a palette and 0 for 32-bit pixels, which are
    // put with a null palette.
    OGFile* out = OGFileCreate(nullptr, (stem + c.Ext).c_str(), frames, 15, 1, w, h, pitch, Record,
                               OGFILE_NO_OVERWRITE_QUESTION, c.Is24 ? 0 : 1);
    ASSERT_NE(out, nullptr);
    for (u32 f = 0; f < frames; ++f)
      OGFilePut(out, SourceFrame(c.Is24, w, h, pitch, f).data(), c.Is24 ? nullptr : palette.data());
    // Copied out before the close, because out is not used after it.
    const std::string description = out->Description;
    const u64 written = OGFileClose(out);
    EXPECT_TRUE(gMessages.empty());
    // Without a separator find_last_of gives npos, and adding 1 wraps it to 0, so the whole stem
    // is kept.
    const std::string leaf = stem.substr(stem.find_last_of("\\/") + 1);
    EXPECT_EQ(description, leaf + "0" + c.Ext + " to " + leaf + "1" + c.Ext);
    u64 sizes = 0;
    for (u32 f = 0; f < frames; ++f) {
      const std::string name = stem + std::to_string(f) + c.Ext;
      sizes += qorfilesize(name.c_str());
      KitInfo info{};
      ASSERT_EQ(c.Info(name.c_str(), &info), KIT_OK) << name;
      EXPECT_EQ(info.Width, w);
      EXPECT_EQ(info.Height, h);
      EXPECT_EQ(info.Bits, c.FileBits);
      KitImage im{};
      // Every kind is first read into a 24-bit image, so 8-bit files are compared by the colours
      // their indices stand for.
      ASSERT_EQ(allocimage(&im, w, h, 24), KIT_OK);
      ASSERT_EQ(c.Load(name.c_str(), &im), KIT_OK) << name;
      const Bytes frame = SourceFrame(c.Is24, w, h, pitch, f);
      u32 worst = 0;
      for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
          uint8_t want[3];
          ColourAt(frame, palette, c.Is24, pitch, x, y, want);
          for (int k = 0; k < 3; ++k) {
            const u32 error = u32(abs(int(KitPixel(im, x, y)[k]) - int(want[k])));
            if (error > worst) worst = error;
          }
        }
      EXPECT_LE(worst, c.MostError) << name;
      freeimage(&im);
      // 8-bit files hold the frame's own indices and palette.
      if (c.FileBits == 8) {
        // The colour comparison above would also pass if a writer had reordered the palette and
        // its indices together. Reading into an 8-bit image catches that.
        ASSERT_EQ(allocimage(&im, w, h, 8), KIT_OK);
        ASSERT_EQ(c.Load(name.c_str(), &im), KIT_OK) << name;
        for (u32 y = 0; y < h; ++y)
          for (u32 x = 0; x < w; ++x)
            ASSERT_EQ(*KitPixel(im, x, y), frame[size_t(y) * pitch + x]) << x << "," << y;
        for (int i = 0; i < 256; ++i)
          ASSERT_TRUE(im.Palette[i].Red == palette[3 * i] && im.Palette[i].Green == palette[3 * i + 1] &&
                      im.Palette[i].Blue == palette[3 * i + 2])
              << "entry " << i;
        freeimage(&im);
      }
    }
    // The close returns the bytes of all the stills together, not those of the last one.
    EXPECT_EQ(written, sizes);
  }
}

// After is the name just past the last index or, for a single frame, the numbered name that would
// appear if a lone still were given a counter.
TEST(OGFileStills, NumberedNames) {
  struct Case {
    const char* Name;
    u32 Frames;
    const char* First;
    const char* Last;
    const char* After;  // a name that must not be written
  } cases[] = {
      {"one.bmp", 1, "one.bmp", "one.bmp", "one0.bmp"},
      {"many.bmp", 250, "many000.bmp", "many249.bmp", "many250.bmp"},
      // The name is text, never a format.
      {"100%s%n.bmp", 3, "100%s%n0.bmp", "100%s%n2.bmp", "100%s%n3.bmp"},
  };
  const Bytes palette = SmoothPalette();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    OGFile* out = OGFileCreate(nullptr, TempName(c.Name).c_str(), c.Frames, 15, 1, 2, 2, 2,
                               nullptr, OGFILE_NO_OVERWRITE_QUESTION, 1);
    ASSERT_NE(out, nullptr);
    // A 2 x 2 picture at pitch 2 takes four indices, all set to the frame number, which stays
    // below 250.
    for (u32 f = 0; f < c.Frames; ++f) OGFilePut(out, Bytes(4, uint8_t(f)).data(), palette.data());
    // FirstName keeps the folder, while the description has bare file names.
    EXPECT_EQ(std::string(out->FirstName), TempName(c.First));
    EXPECT_EQ(std::string(out->Description),
              c.Frames == 1 ? std::string(c.First) : std::string(c.First) + " to " + c.Last);
    EXPECT_GT(OGFileClose(out), 0u);
    EXPECT_TRUE(Exists(TempName(c.First)));
    EXPECT_TRUE(Exists(TempName(c.Last)));
    EXPECT_FALSE(Exists(TempName(c.After)));
  }
}

void Put16Le(Bytes& b, u32 v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
// Low half first: 0x12345678 is appended as 78 56 34 12.
void Put32Le(Bytes& b, u32 v) { Put16Le(b, v & 0xFFFF), Put16Le(b, v >> 16); }

// A bottom-up BMP as the format lays it out: file header, info header, colour table, rows
// padded to 4 bytes.
Bytes BmpFile(u32 w, u32 h, u32 bits, const Bytes& colourTable, const std::vector<Bytes>& topDownRows) {
  // Rounds the row up to a multiple of 4: three pixels take 3 bytes at 8 bits, padded to 4, and 9
  // bytes at 24 bits, padded to 12.
  const u32 pitch = (w * bits / 8 + 3) & ~3u;
  const u32 offset = 14 + 40 + u32(colourTable.size());
  Bytes b = {'B', 'M'};
  Put32Le(b, offset + pitch * h);
  Put32Le(b, 0);
  Put32Le(b, offset);
  // The info header's own size, then width and height. A positive height is what marks the rows as
  // bottom-up.
  for (u32 v : {40u, w, h}) Put32Le(b, v);
  Put16Le(b, 1);
  Put16Le(b, bits);
  // No compression, the size of the pixel data, pixels per metre both ways, the number of colours
  // (256, or 0 without a table) and no count of important ones.
  for (u32 v : {0u, pitch * h, 2835u, 2835u, u32(colourTable.size() / 4), 0u}) Put32Le(b, v);
  b.insert(b.end(), colourTable.begin(), colourTable.end());
  // The decrement happens in the test, so the unsigned y runs from h - 1 down to 0 and stops
  // without wrapping.
  for (u32 y = h; y-- > 0;) {
    Bytes row = topDownRows[y];
    row.resize(pitch, 0);
    b.insert(b.end(), row.begin(), row.end());
  }
  return b;
}

TEST(OGFileStills, BmpFilesByteForByte) {
  const Bytes palette = SmoothPalette();
  Bytes table;
  for (int i = 0; i < 256; ++i)
    table.insert(table.end(), {palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0});
  // 8 bits: 3 x 2 indices 5 apart.
  {
    const Bytes src = {1, 2, 3, 0xEE, 0xEE, 250, 251, 252, 0xEE, 0xEE};
    const std::string name = TempName("exact8.bmp");
    OGFile* out = OGFileCreate(nullptr, name.c_str(), 1, 15, 1, 3, 2, 5, nullptr,
                               OGFILE_NO_OVERWRITE_QUESTION, 1);
    ASSERT_NE(out, nullptr);
    OGFilePut(out, src.data(), palette.data());
    // File header, info header, 256 entries of 4 bytes and two rows of 3 bytes padded to 4.
    EXPECT_EQ(OGFileClose(out), 14u + 40 + 1024 + 8);
    EXPECT_EQ(ReadFile(name), BmpFile(3, 2, 8, table, {{1, 2, 3}, {250, 251, 252}}));
  }
  // 24 bits from 32-bit pixels 4 apart.
  {
    Bytes src(4 * 4 * 2, 0xEE);
    std::vector<Bytes> rows(2);
    for (u32 y = 0; y < 2; ++y)
      for (u32 x = 0; x < 3; ++x)
        for (u32 k = 0; k < 3; ++k) {
          // Row 0 holds 0 to 8 and row 1 holds 10 to 18, so each colour byte differs and any swap
          // of rows, pixels or colours is seen.
          src[(y * 4 + x) * 4 + k] = uint8_t(10 * y + 3 * x + k);
          rows[y].push_back(uint8_t(10 * y + 3 * x + k));
        }
    const std::string name = TempName("exact24.bmp");
    OGFile* out = OGFileCreate(nullptr, name.c_str(), 1, 15, 1, 3, 2, 4, nullptr,
                               OGFILE_NO_OVERWRITE_QUESTION, 0);
    ASSERT_NE(out, nullptr);
    OGFilePut(out, src.data(), nullptr);
    // Two rows of 9 bytes, each padded to 12, after 54 bytes of headers.
    EXPECT_EQ(OGFileClose(out), 54u + 24);
    EXPECT_EQ(ReadFile(name), BmpFile(3, 2, 24, {}, rows));
  }
}

// The quality comes from the profile's JPEGLevel, taken as 1 to 100.
Bytes JpegAtLevel(const char* level) {
  // A null level deletes the key. The value stays in the profile after this returns, so the caller
  // has to clear it.
  WriteProfileStringA("QOR Video Tools", "JPEGLevel", level);
  const std::string name = TempName("level.jpg");
  OGFile* out = OGFileCreate(nullptr, name.c_str(), 1, 15, 1, 32, 16, 32, nullptr,
                             OGFILE_NO_OVERWRITE_QUESTION, 0);
  // ASSERT_NE cannot be used here, since it returns without a value, so the null case is left by
  // hand.
  EXPECT_NE(out, nullptr);
  if (!out) return {};
  Bytes src(32 * 16 * 4);
  // A busy pattern, so that the quality makes a clear difference to the file size.
  for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 % 251);
  OGFilePut(out, src.data(), nullptr);
  OGFileClose(out);
  return ReadFile(name);
}

TEST(OGFileStills, JpegLevelIsKeptBetweenOneAndAHundred) {
  const Bytes lowest = JpegAtLevel("1"), below = JpegAtLevel("0");
  const Bytes best = JpegAtLevel("100"), above = JpegAtLevel("1000");
  WriteProfileStringA("QOR Video Tools", "JPEGLevel", nullptr);
  // With the key gone the default applies, which must equal level 100. This call also leaves the
  // profile without the key for later tests.
  const Bytes byDefault = JpegAtLevel(nullptr);
  EXPECT_EQ(below, lowest);
  EXPECT_EQ(above, best);
  EXPECT_EQ(byDefault, best);
  // The equalities above would hold as well if the level were ignored; this shows that it changes
  // the output.
  EXPECT_LT(lowest.size(), best.size());
}

TEST(OGFileStills, Refusals) {
  // A name that fits as it stands, but not with the three digits of 250 frames.
  const std::string folder = TempName("");
  // Keeps the subtraction below from wrapping and leaves at least 22 letters for the name.
  ASSERT_LT(folder.size(), 100u);
  // The whole path is 125 characters. Three digits make it 128, one more than the 127 that fit
  // with the terminator.
  const std::string tight = folder + std::string(125 - folder.size() - 4, 'n') + ".bmp";
  struct Case {
    const char* What;
    std::string Name;
    u32 Frames, Width, Height, DepthMode;
    const char* Message;  // null: accepted
  } cases[] = {
      {"numbered names that do not fit", tight, 250, 8, 8, 1, "The output file name is too long."},
      {"the same name for one frame", tight, 1, 8, 8, 1, nullptr},
      {"a picture past the kit's limits", folder + "huge.png", 1, 8192, 8192, 0, "Out of memory."},
      {"a 24-bit GIF", folder + "deep.gif", 2, 8, 8, 0, "Unsupported output file type or color depth."},
      {"a 24-bit PCX", folder + "deep.pcx", 2, 8, 8, 0, "Unsupported output file type or color depth."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    gMessages.clear();
    OGFile* out = OGFileCreate(nullptr, c.Name.c_str(), c.Frames, 15, 1, c.Width, c.Height, c.Width,
                               Record, OGFILE_NO_OVERWRITE_QUESTION, c.DepthMode);
    if (!c.Message) {
      EXPECT_NE(out, nullptr);
      // Closing with no frame put must not report anything either.
      if (out) OGFileClose(out);
      EXPECT_TRUE(gMessages.empty());
      continue;
    }
    EXPECT_EQ(out, nullptr);
    // Exactly one message, and an assertion, because the next lines index the first element.
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].text, c.Message);
    EXPECT_EQ(gMessages[0].level, MESSAGE_ERROR);
  }
}

// The missing folder does not fail the create. Both puts fail to save, yet the caller gets a
// single message and learns of the failure from the close returning 0.
TEST(OGFileStills, AStillThatCannotBeSavedFailsTheClose) {
  gMessages.clear();
  OGFile* out = OGFileCreate(nullptr, TempName("no such folder\\x.png").c_str(), 2, 15, 1, 4, 4, 4,
                             Record, OGFILE_NO_OVERWRITE_QUESTION, 0);
  ASSERT_NE(out, nullptr);
  OGFilePut(out, Bytes(64, 1).data(), nullptr);
  OGFilePut(out, Bytes(64, 2).data(), nullptr);
  EXPECT_EQ(OGFileClose(out), 0u);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].text, "Error writing the output file.");
  EXPECT_EQ(gMessages[0].level, MESSAGE_ERROR);
}

}  // namespace
