// The kit at the bounds of two formats' coding: the PCX saver's runs at 63 equal bytes and past
// it, against the bytes the PCX run rules give and read back (also by an outside reader where
// one is installed); and PNG rows of 1, 2 and 4 bits under each row filter, as other writers
// make them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "media/imaging/imaging.h"
#include "tests/media/imaging/kit_test_support.h"
#include "tests/support/exact_buffer.h"

namespace {

// The bytes in a heap block of exactly their size, as a reader's view: a read past the file's
// end is a read past the block.
struct ExactView {
  ExactBuffer Bytes;
  explicit ExactView(const std::vector<u8>& v) : Bytes(v) {}
  ByteView View() const {
    ByteView view;
    view.data = Bytes.data();
    view.size = Bytes.size();
    return view;
  }
};

// ---- PCX

// A row of a PCX case: its pixels and the bytes the run rules give for its scan line (a line
// holds an even number of bytes, the padding byte 0 coded with the pixels; a run holds 1 to 63
// bytes, written as 0xC0 + count and the byte; a single byte below 0xC0 stands for itself).
struct PcxRow {
  const char* Name;
  std::vector<u8> Pixels;
  std::vector<u8> Line;
};

std::vector<u8> Same(u32 count, u8 v) { return std::vector<u8>(count, v); }

const PcxRow kPcxRows[] = {
    {"63 equal bytes, a padding byte", Same(63, 0x20), {0xFF, 0x20, 0x00}},
    {"64 equal bytes", Same(64, 0x20), {0xFF, 0x20, 0x20}},
    {"65 equal bytes, a padding byte", Same(65, 0x20), {0xFF, 0x20, 0xC2, 0x20, 0x00}},
    {"126 equal bytes", Same(126, 0x20), {0xFF, 0x20, 0xFF, 0x20}},
    {"127 equal bytes, a padding byte", Same(127, 0x20), {0xFF, 0x20, 0xFF, 0x20, 0x20, 0x00}},
    {"200 equal bytes", Same(200, 0x20), {0xFF, 0x20, 0xFF, 0x20, 0xFF, 0x20, 0xCB, 0x20}},
    {"63 equal bytes that need a count", Same(63, 0xC5), {0xFF, 0xC5, 0x00}},
    {"64 equal bytes that need a count", Same(64, 0xC5), {0xFF, 0xC5, 0xC1, 0xC5}},
    {"65 equal bytes that need a count", Same(65, 0xC5), {0xFF, 0xC5, 0xC2, 0xC5, 0x00}},
    {"200 equal bytes that need a count", Same(200, 0xC5), {0xFF, 0xC5, 0xFF, 0xC5, 0xFF, 0xC5, 0xCB, 0xC5}},
    {"63 zeros and the padding zero", Same(63, 0), {0xFF, 0x00, 0x00}},
    {"65 zeros and the padding zero", Same(65, 0), {0xFF, 0x00, 0xC3, 0x00}},
    {"single bytes on both sides of 0xC0", {0xBF, 0xC0, 0xBF, 0xFF}, {0xBF, 0xC1, 0xC0, 0xBF, 0xC1, 0xFF}},
};

// An image of two equal rows (a run may not go on into the next line) with a palette of its own.
struct PcxPicture {
  OwnedImage Image;
  explicit PcxPicture(const std::vector<u8>& row) : Image(s32(row.size()), 2, 8) {
    for (u32 y = 0; y < 2; y++)
      for (u32 x = 0; x < row.size(); x++) Image.Set(x, y, row[x]);
    for (u32 i = 0; i < 256; i++) {
      KitRgbQuad& q = Image.k.Palette[i];
      q.Red = u8(i);
      q.Green = u8(255 - i);
      q.Blue = u8(i * 7);
    }
  }
};

TEST(KitBounds, PcxRunsAtAndPastTheLongestCount) {
  for (const PcxRow& c : kPcxRows) {
    SCOPED_TRACE(c.Name);
    PcxPicture pic(c.Pixels);
    ASSERT_EQ(pic.Image.init, KIT_OK);
    const u32 w = u32(c.Pixels.size());
    OutBuffer out;
    ASSERT_EQ(kKitPcx.save(&pic.Image.k, KIT_PCX_RLE, &out), KIT_OK);
    const std::vector<u8> file(out.Data(), out.Data() + out.Size());
    // The header fields a reader needs: version 5, run-length coding, 8 bits in one plane, the
    // window and the even line length.
    ASSERT_GE(file.size(), 128u);
    EXPECT_EQ(std::vector<u8>(file.begin(), file.begin() + 4), std::vector<u8>({0x0A, 5, 1, 8}));
    EXPECT_EQ(file[8] | (file[9] << 8), int(w - 1));
    EXPECT_EQ(file[10] | (file[11] << 8), 1);
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(file[66] | (file[67] << 8), int((w + 1) & ~1u));
    // The lines, then the palette mark and the 256 colours.
    std::vector<u8> expect = c.Line;
    expect.insert(expect.end(), c.Line.begin(), c.Line.end());
    expect.push_back(0x0C);
    for (u32 i = 0; i < 256; i++) expect.insert(expect.end(), {u8(i), u8(255 - i), u8(i * 7)});
    EXPECT_EQ(std::vector<u8>(file.begin() + 128, file.end()), expect);

    OwnedImage back(s32(w), 2, 8);
    ASSERT_EQ(kKitPcx.load(ExactView(file).View(), &back.k, nullptr), KIT_OK);
    for (u32 y = 0; y < 2; y++)
      for (u32 x = 0; x < w; x++) ASSERT_EQ(back.At(x, y), c.Pixels[x]) << x << "," << y;
    for (u32 i = 0; i < 256; i++) ASSERT_EQ(back.PaletteRgb(i), pic.Image.PaletteRgb(i)) << "colour " << i;
  }
}

// The reader's counts at their bounds: 0xC0 is a run of none (its byte is passed over, as other
// readers do), 0xC1 a run of one, 0xFF a run of 63; a byte below 0xC0 is a pixel.
TEST(KitBounds, PcxReaderCountsAtTheirBounds) {
  Bytes f;
  f.b({0x0A, 5, 1, 8}).le16(0).le16(0).le16(63).le16(0).zeros(65 - 12).b({1}).le16(64).zeros(128 - 68);
  const std::vector<u8> line = {0xC0, 0x55, 0xFF, 0x20, 0xC1, 0xC0};
  Bytes palette;
  palette.b({0x0C}).zeros(768);
  Bytes whole = f, cut = f;
  whole.raw(line).raw(palette.v);
  // One byte less and the line is cut short.
  cut.raw(std::vector<u8>(line.begin(), line.end() - 1)).raw(palette.v);
  OwnedImage img(64, 1, 8);
  ASSERT_EQ(kKitPcx.load(ExactView(whole.v).View(), &img.k, nullptr), KIT_OK);
  for (u32 x = 0; x < 63; x++) ASSERT_EQ(img.At(x, 0), 0x20) << x;
  EXPECT_EQ(img.At(63, 0), 0xC0);
  EXPECT_EQ(kKitPcx.load(ExactView(cut.v).View(), &img.k, nullptr), KIT_ERR_TRUNCATED);
}

#if !defined(_WIN32)
// The same files read by ImageMagick, which the test session installs for its screenshots; a
// machine without it skips this test, but for CI, which must have it.
const char* const kOutsideReader = "/usr/bin/convert";

std::string TempPcxName() {
  const char* dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/kit_bounds_" + std::to_string(getpid()) + ".pcx";
}

// The picture as red, green, blue bytes, top row first, as the outside reader gives it.
bool ReadByOutsideReader(const std::string& name, size_t bytes, std::vector<u8>* rgb) {
  const std::string command = std::string(kOutsideReader) + " '" + name + "' -depth 8 rgb:- 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return false;
  rgb->assign(bytes + 1, 0);
  const size_t got = fread(rgb->data(), 1, rgb->size(), p);
  const int status = pclose(p);
  rgb->resize(got);
  return status == 0 && got == bytes;
}

TEST(KitBounds, PcxRunsReadByAnOutsideReader) {
  if (access(kOutsideReader, X_OK) != 0) {
    const char* ci = getenv("CI");
    ASSERT_FALSE(ci && strcmp(ci, "true") == 0) << kOutsideReader << " is missing";
    GTEST_SKIP() << kOutsideReader << " is not installed";
  }
  const std::string name = TempPcxName();
  for (const PcxRow& c : kPcxRows) {
    SCOPED_TRACE(c.Name);
    PcxPicture pic(c.Pixels);
    ASSERT_EQ(savepcx(name.c_str(), &pic.Image.k, KIT_PCX_RLE), KIT_OK);
    std::vector<u8> rgb;
    const u32 w = u32(c.Pixels.size());
    ASSERT_TRUE(ReadByOutsideReader(name, size_t(w) * 2 * 3, &rgb)) << "the outside reader did not read the file";
    for (u32 y = 0; y < 2; y++)
      for (u32 x = 0; x < w; x++) {
        const u8* px = rgb.data() + (size_t(y) * w + x) * 3;
        ASSERT_EQ(u32(px[0] << 16 | px[1] << 8 | px[2]), pic.Image.PaletteRgb(c.Pixels[x])) << x << "," << y;
      }
  }
  remove(name.c_str());
}
#endif

// ---- PNG

struct Pass {
  u32 X0, Y0, Dx, Dy;
};
const Pass kPlain[] = {{0, 0, 1, 1}};
const Pass kInterlaced[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The predictor of filter 4 from the left (a), upper (b) and upper-left (c) bytes.
int PaethPredictor(int a, int b, int c) {
  const int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

const u32 kFilterInTurn = 5;  // the filters 0 to 4 row after row

// A gray or palette PNG of depth 1, 2 or 4 as another writer makes it: each row's samples packed
// from the most significant bit, filtered against the row above in its pass with the left
// neighbour one byte back (whole bytes of packed samples), one zlib stream.
Bytes LowDepthPng(u32 w, u32 h, u32 depth, u32 type, bool interlaced, u32 filter, const std::vector<u8>& samples,
                  const std::vector<u8>& plte) {
  std::vector<u8> raw;
  u32 rowsWritten = 0;
  const std::vector<Pass> passes = interlaced ? std::vector<Pass>(kInterlaced, kInterlaced + 7)
                                              : std::vector<Pass>(kPlain, kPlain + 1);
  for (const Pass& q : passes) {
    const u32 pw = w > q.X0 ? (w - q.X0 + q.Dx - 1) / q.Dx : 0, ph = h > q.Y0 ? (h - q.Y0 + q.Dy - 1) / q.Dy : 0;
    if (!pw || !ph) continue;
    const u32 bytes = (pw * depth + 7) / 8;
    std::vector<u8> up(bytes, 0);
    for (u32 r = 0; r < ph; r++) {
      std::vector<u8> row(bytes, 0);
      for (u32 i = 0; i < pw; i++) {
        const u32 bit = i * depth;
        row[bit / 8] |= u8(samples[size_t(q.Y0 + r * q.Dy) * w + q.X0 + i * q.Dx] << (8 - depth - bit % 8));
      }
      const u32 f = filter == kFilterInTurn ? rowsWritten % 5 : filter;
      rowsWritten++;
      raw.push_back(u8(f));
      for (u32 k = 0; k < bytes; k++) {
        const int a = k ? row[k - 1] : 0, b = up[k], c = k ? up[k - 1] : 0;
        const int predicted = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? PaethPredictor(a, b, c) : 0;
        raw.push_back(u8(row[k] - predicted));
      }
      up = row;
    }
  }
  Bytes png = PngStart(w, h, depth, type, interlaced ? 1 : 0);
  if (!plte.empty()) png.raw(PngChunk("PLTE", plte).v);
  png.raw(PngChunk("IDAT", Zlib(raw)).v);
  png.raw(PngChunk("IEND", {}).v);
  return png;
}

TEST(KitBounds, PngRowsBelowEightBitsUnderEveryFilter) {
  std::mt19937 rng(44);
  const u32 kWidths[] = {13, 1, 9};  // a partial last byte at every depth; one pixel; 8 and 1 more
  for (u32 depth : {1u, 2u, 4u}) {
    for (u32 type : {0u, 3u}) {
      for (int interlaced = 0; interlaced < 2; interlaced++) {
        for (u32 filter = 0; filter <= kFilterInTurn; filter++) {
          for (u32 w : kWidths) {
            const u32 h = 7, levels = 1u << depth;
            SCOPED_TRACE(testing::Message() << (type ? "palette " : "gray ") << depth << " bits, "
                                            << (interlaced ? "interlaced, " : "") << "filter "
                                            << (filter == kFilterInTurn ? "0 to 4 in turn" : std::to_string(filter))
                                            << ", " << w << " x " << h);
            std::vector<u8> samples(size_t(w) * h);
            for (u8& s : samples) s = u8(rng() % levels);
            std::vector<u8> plte;
            std::vector<u32> colours(levels);
            for (u32 i = 0; i < levels; i++) {
              colours[i] = type ? u32(u8(i * 37 + 5)) << 16 | (i * 11) << 8 | (255 - i * 3)
                                : (i * 255 / (levels - 1)) * 0x010101u;
              if (type) plte.insert(plte.end(), {u8(colours[i] >> 16), u8(colours[i] >> 8), u8(colours[i])});
            }
            const ExactView png(LowDepthPng(w, h, depth, type, interlaced != 0, filter, samples, plte).v);
            OwnedImage indices(s32(w), s32(h), 8), rgb(s32(w), s32(h), 24);
            ASSERT_EQ(kKitPng.load(png.View(), &indices.k, nullptr), KIT_OK);
            ASSERT_EQ(kKitPng.load(png.View(), &rgb.k, nullptr), KIT_OK);
            EXPECT_EQ(indices.k.Colours, levels);
            for (u32 i = 0; i < levels; i++) EXPECT_EQ(indices.PaletteRgb(i), colours[i]) << "colour " << i;
            for (u32 y = 0; y < h; y++)
              for (u32 x = 0; x < w; x++) {
                const u8 s = samples[size_t(y) * w + x];
                ASSERT_EQ(indices.At(x, y), s) << x << "," << y;
                ASSERT_EQ(rgb.Rgb(x, y), colours[s]) << x << "," << y;
              }
          }
        }
      }
    }
  }
}

}  // namespace
