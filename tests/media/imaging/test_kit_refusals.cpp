// Files cut short, sizes past the file, zero and huge dimensions, palettes past 256 colours and
// bad compressed data: each refused with its error, never read past the file (the sanitizer
// build watches that).
#include <zlib.h>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "media/imaging/kit_lzw.h"
#include "tests/media/imaging/kit_test_support.h"
#include "tests/support/exact_buffer.h"

namespace {

// Checks that the kit's readers answer bad input with the right error code. A small patterned
// picture is written by a format's own saver, its bytes are cut short or altered at fixed offsets,
// and the result goes to that format's info and load. The two answers are compared separately,
// because info can succeed on a file whose pixels are bad. PNG files are also put together chunk
// by chunk to reach the reader's bounds. The fixed offsets follow the layout the savers write, so
// a change in a saver can move a cut or a patch onto another field.
std::vector<u8> Saved(const KitFormat& f, s32 bits, s32 option, u32 w = 9, u32 h = 5) {
  OwnedImage img(static_cast<s32>(w), static_cast<s32>(h), bits);
  FillPattern(&img, 20);
  OutBuffer out;
  EXPECT_EQ(f.save(&img.k, option, &out), KIT_OK);
  return std::vector<u8>(out.Data(), out.Data() + out.Size());
}

// Loads the first size bytes of the file. The 64 x 64 target is larger than the 9 x 5 picture
// Saved makes by default, and bits must suit the file: at the default of 24 both palette and
// colour files load, while 8 refuses a colour file.
s32 LoadResult(const KitFormat& f, const std::vector<u8>& file, size_t size, s32 bits = 24) {
  OwnedImage img(64, 64, bits);
  return f.load(ViewOf(file, size), &img.k, nullptr);
}

// Asks for the header facts alone; the KitInfo is dropped, as the callers compare only the result
// code.
s32 InfoResult(const KitFormat& f, const std::vector<u8>& file, size_t size) {
  KitInfo info;
  return f.info(ViewOf(file, size), &info);
}

struct Source {
  const KitFormat* format;
  s32 bits, option;
};
// One row for each kind of file the prefix test cuts. The option means something different in each
// format: for JPEG it is the quality, for the others it picks the coding.
const Source kSources[] = {{&kKitBmp, 8, 0},  {&kKitBmp, 24, 0}, {&kKitPcx, 8, 0}, {&kKitTga, 24, 1},
                           {&kKitGif, 8, 0},  {&kKitTiff, 8, 1}, {&kKitTiff, 24, 2}, {&kKitPng, 24, 0},
                           {&kKitJpeg, 24, 90}};

// Every prefix of every kind of file is refused by the load. The exceptions are the format's
// closing marks, whose loss loses no pixels: GIF's trailer, PNG's end chunk and the link to
// a next directory that ends a TIFF directory.
TEST(KitRefusals, EveryPrefixOfEveryFileIsRefused) {
  for (const Source& s : kSources) {
    const std::vector<u8> file = Saved(*s.format, s.bits, s.option);
    // The bound leaves out the whole file, so the longest prefix tried is one byte short. n = 0 is
    // tried too: an empty file must be refused.
    for (size_t n = 0; n < file.size(); n++) {
      // GIF's trailer is one byte, so only the cut at size - 1 qualifies. PNG's end chunk is 12
      // bytes (length, type, no data, CRC) and must be missing whole: a cut inside it is still
      // refused. TIFF's link is 4 bytes, and losing any part of it is accepted.
      const bool closing = (s.format == &kKitGif && n == file.size() - 1) ||
                           (s.format == &kKitPng && n == file.size() - 12) ||
                           (s.format == &kKitTiff && n >= file.size() - 4);
      const s32 r = LoadResult(*s.format, file, n);
      if (closing)
        EXPECT_EQ(r, KIT_OK) << s.format->name << " cut to " << n;
      else
        EXPECT_NE(r, KIT_OK) << s.format->name << " cut to " << n << " of " << file.size();
    }
  }
}

struct Cut {
  const char* what;
  const KitFormat* format;
  s32 bits, option;
  size_t keep;  // bytes kept; from the end when negative below
  // The two results differ where a cut hits pixels that info does not read, as with the BMP rows
  // and the TGA packets.
  s32 info, load;
};

// Where a cut falls decides the error: headers and tables are "cut short", damaged coded data
// "damaged".
TEST(KitRefusals, CutsAtEachSectionGiveTheirError) {
  // Saved only for its size, so that the "BMP rows" cut can drop exactly the last byte of the
  // file.
  const std::vector<u8> bmp8 = Saved(kKitBmp, 8, 0);
  // Each count falls inside the named section. BMP headers take 14 + 40 = 54 bytes, so 60 ends in
  // the palette. GIF has 13 bytes of screen and 768 of table, so 300 ends in the table and 800,
  // past 781, in the image data. PNG's header chunk ends at 33, so 20 cuts it and 60 cuts the data
  // chunk.
  const Cut cuts[] = {
      {"BMP file header", &kKitBmp, 8, 0, 10, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"BMP info header", &kKitBmp, 8, 0, 30, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"BMP palette", &kKitBmp, 8, 0, 60, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"BMP rows", &kKitBmp, 8, 0, bmp8.size() - 1, KIT_OK, KIT_ERR_TRUNCATED},
      {"PCX header", &kKitPcx, 8, 0, 100, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"PCX lines (and so the palette after them)", &kKitPcx, 8, 0, 140, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"TGA header", &kKitTga, 24, 1, 10, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"TGA packets", &kKitTga, 24, 1, 40, KIT_OK, KIT_ERR_TRUNCATED},
      {"GIF screen", &kKitGif, 8, 0, 9, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"GIF table", &kKitGif, 8, 0, 300, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"GIF image data", &kKitGif, 8, 0, 800, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"TIFF header", &kKitTiff, 8, 1, 6, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"PNG header chunk", &kKitPng, 24, 0, 20, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"PNG data chunk", &kKitPng, 24, 0, 60, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"JPEG tables", &kKitJpeg, 24, 90, 40, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
  };
  for (const Cut& c : cuts) {
    const std::vector<u8> file = Saved(*c.format, c.bits, c.option);
    // A count at or past the file's size would cut nothing, and the row would prove nothing, so
    // the test stops here if a saver starts writing shorter files.
    ASSERT_LT(c.keep, file.size()) << c.what;
    EXPECT_EQ(InfoResult(*c.format, file, c.keep), c.info) << c.what;
    EXPECT_EQ(LoadResult(*c.format, file, c.keep), c.load) << c.what;
  }
}

// Overwrites four bytes, lowest first, without changing the file's length: 300 becomes 2C 01 00
// 00. There is no bounds check, so at + 3 must lie inside the file; the same holds for the two
// setters below.
void SetLe32(std::vector<u8>* f, size_t at, u32 v) {
  for (int i = 0; i < 4; i++) (*f)[at + i] = static_cast<u8>(v >> (8 * i));
}
// Highest byte first, the order PNG uses for its lengths, dimensions and CRCs: 0x100000 becomes 00
// 10 00 00.
void SetBe32(std::vector<u8>* f, size_t at, u32 v) {
  for (int i = 0; i < 4; i++) (*f)[at + i] = static_cast<u8>(v >> (24 - 8 * i));
}
// Writes the low 16 bits of v only, so the field that follows stays as it was.
void SetLe16(std::vector<u8>* f, size_t at, u32 v) {
  (*f)[at] = static_cast<u8>(v);
  (*f)[at + 1] = static_cast<u8>(v >> 8);
}
// A PNG header chunk changed in place keeps a valid CRC, so the change itself is judged.
void SetPngHeader(std::vector<u8>* f, size_t at, u32 v) {
  SetBe32(f, at, v);
  // The CRC covers the chunk's type and its 13 data bytes, 17 in all from offset 12, and is stored
  // right after them at 29. It must be computed after the new value is written.
  SetBe32(f, 29, static_cast<u32>(crc32(0, f->data() + 12, 17)));
}

struct Mutation {
  const char* what;
  const KitFormat* format;
  s32 bits, option;
  // Edits the saved file in place. It is a function rather than an offset and a value because some
  // rows change several fields, search for a marker or mend a CRC.
  std::function<void(std::vector<u8>*)> change;
  s32 info, load;
};

TEST(KitRefusals, DamagedFieldsGiveTheirError) {
  const Mutation mutations[] = {
      {"BMP pixels past the file", &kKitBmp, 24, 0, [](auto* f) { SetLe32(f, 10, 100000); }, KIT_ERR_TRUNCATED,
       KIT_ERR_TRUNCATED},
      {"BMP width 0", &kKitBmp, 24, 0, [](auto* f) { SetLe32(f, 18, 0); }, KIT_ERR_SIZE, KIT_ERR_SIZE},
      {"BMP huge", &kKitBmp, 24, 0,
       [](auto* f) {
         // 60000 x 60000 pixels of 3 bytes are 10,800,000,000 bytes, more than 32 bits can hold,
         // so a size worked out in 32 bits would wrap to a smaller one.
         SetLe32(f, 18, 60000);
         SetLe32(f, 22, 60000);
       },
       KIT_ERR_SIZE, KIT_ERR_SIZE},
      {"BMP 300 colours", &kKitBmp, 8, 0, [](auto* f) { SetLe32(f, 46, 300); }, KIT_ERR_PALETTE, KIT_ERR_PALETTE},
      {"BMP unknown depth", &kKitBmp, 24, 0, [](auto* f) { SetLe16(f, 28, 7); }, KIT_ERR_UNSUPPORTED,
       KIT_ERR_UNSUPPORTED},
      {"PCX right edge before left", &kKitPcx, 8, 0, [](auto* f) { SetLe16(f, 4, 50); }, KIT_ERR_SIZE, KIT_ERR_SIZE},
      {"TGA width 0", &kKitTga, 24, 1, [](auto* f) { SetLe16(f, 12, 0); }, KIT_ERR_SIZE, KIT_ERR_SIZE},
      {"TGA 300-entry map", &kKitTga, 24, 1,
       [](auto* f) {
         (*f)[1] = 1;
         (*f)[2] = 9;
         // The map length is the field under test. The bytes set around it make the header a
         // consistent palette picture, with 24-bit entries and 8-bit pixels, so that the 300
         // entries are what gets refused.
         SetLe16(f, 5, 300);
         (*f)[7] = 24;
         (*f)[16] = 8;
       },
       KIT_ERR_PALETTE, KIT_ERR_PALETTE},
      {"GIF sub-block past the file", &kKitGif, 8, 0, [](auto* f) { (*f)[13 + 768 + 10 + 1] = 255; }, KIT_ERR_TRUNCATED,
       KIT_ERR_TRUNCATED},
      {"GIF picture width 0", &kKitGif, 8, 0, [](auto* f) { SetLe16(f, 13 + 768 + 5, 0); }, KIT_ERR_SIZE,
       KIT_ERR_SIZE},
      {"GIF bad code", &kKitGif, 8, 0,
       [](auto* f) {
         // After the clear code, a 9-bit code far past the empty table.
         const size_t data = 13 + 768 + 10 + 1 + 1;
         (*f)[data + 1] = 0xFF;
         (*f)[data + 2] |= 0x03;
       },
       KIT_OK, KIT_ERR_CODING},
      {"TIFF strip past the file", &kKitTiff, 8, 0,
       [](auto* f) {
         // The strip offset entry (tag 273) of a one-strip file holds the offset itself.
         const u32 ifd = (*f)[4] | ((*f)[5] << 8) | ((*f)[6] << 16) | (static_cast<u32>((*f)[7]) << 24);
         // Entries start after the directory's 2-byte count and take 12 bytes each, with the value
         // in the last four. Tag 273 is 0x0111, stored as 11 01. The 4-byte link that ends the
         // file is too short to pass for another entry, so the walk stops without reading the
         // count.
         for (size_t e = ifd + 2; e + 12 <= f->size(); e += 12)
           if ((*f)[e] == 0x11 && (*f)[e + 1] == 0x01) SetLe32(f, e + 8, 0x7FFFFFF0);
       },
       KIT_OK, KIT_ERR_TRUNCATED},
      {"TIFF directory past the file", &kKitTiff, 8, 0, [](auto* f) { SetLe32(f, 4, 0x00FFFFFF); },
       KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED},
      {"TIFF bad LZW code", &kKitTiff, 8, 1,
       [](auto* f) {
         (*f)[9] = 0xFF;  // the strip's second code (after the clear code) lands far past the table
         (*f)[10] = 0xFF;
       },
       KIT_OK, KIT_ERR_CODING},
      {"PNG width 0", &kKitPng, 24, 0, [](auto* f) { SetPngHeader(f, 16, 0); }, KIT_ERR_SIZE, KIT_ERR_SIZE},
      {"PNG huge", &kKitPng, 24, 0,
       [](auto* f) {
         // 1048576 pixels each way make 2^40, far past 32 bits. Each call renews the header's CRC,
         // so the two calls can come in either order.
         SetPngHeader(f, 16, 1u << 20);
         SetPngHeader(f, 20, 1u << 20);
       },
       KIT_ERR_SIZE, KIT_ERR_SIZE},
      {"PNG chunk past the file", &kKitPng, 24, 0, [](auto* f) { SetBe32(f, 33, 0x100000); }, KIT_ERR_TRUNCATED,
       KIT_ERR_TRUNCATED},
      {"PNG bad CRC", &kKitPng, 24, 0, [](auto* f) { (*f)[29] ^= 1; }, KIT_ERR_CORRUPT, KIT_ERR_CORRUPT},
      {"PNG damaged data", &kKitPng, 24, 0, [](auto* f) {
         // Break the zlib header of the first data chunk and mend that chunk's CRC.
         (*f)[41] ^= 0x20;
         // The first data chunk follows the 8-byte signature and the 25-byte header chunk: its
         // length is at 33, its type at 37, its data at 41 and its CRC at 41 + length.
         const u32 length = ((*f)[33] << 24) | ((*f)[34] << 16) | ((*f)[35] << 8) | (*f)[36];
         // The sum takes in the 4 type bytes as well as the data, hence length + 4 from offset 37.
         // With it renewed, a CRC mismatch cannot be what the load reports.
         SetBe32(f, 41 + length, static_cast<u32>(crc32(0, f->data() + 37, length + 4)));
       },
       KIT_OK, KIT_ERR_CODING},
      {"JPEG height 0", &kKitJpeg, 24, 90,
       [](auto* f) {
         // Looks for the baseline frame marker FF C0 after the two opening bytes. Two length bytes
         // and one precision byte follow it, which puts the height at i + 5 and i + 6.
         for (size_t i = 2; i + 9 < f->size(); i++)
           if ((*f)[i] == 0xFF && (*f)[i + 1] == 0xC0) {
             (*f)[i + 5] = 0;
             (*f)[i + 6] = 0;
             // Only the first match is changed; the same two bytes further on could belong to
             // something else.
             break;
           }
       },
       KIT_ERR_SIZE, KIT_ERR_SIZE},
  };
  for (const Mutation& m : mutations) {
    // Each row damages its own newly saved file, so no change carries over to the next.
    std::vector<u8> file = Saved(*m.format, m.bits, m.option);
    m.change(&file);
    EXPECT_EQ(InfoResult(*m.format, file, file.size()), m.info) << m.what;
    EXPECT_EQ(LoadResult(*m.format, file, file.size()), m.load) << m.what;
  }
}

TEST(KitRefusals, PngPaletteOfMoreThan256Colours) {
  Bytes f;
  f.b({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  // Builds a chunk as length, type, data and CRC. The CRC starts at the type, so the 4 length
  // bytes are skipped and data.size() + 4 bytes are summed.
  auto chunk = [&](const char* type, const std::vector<u8>& data) {
    Bytes c;
    c.be32(static_cast<u32>(data.size())).str(type).raw(data);
    c.be32(static_cast<u32>(crc32(0, c.v.data() + 4, static_cast<uInt>(data.size() + 4))));
    f.raw(c.v);
  };
  Bytes ihdr;
  // A 1 x 1 picture of 8-bit palette indices (colour type 3), the depth that allows the largest
  // palette, 256 entries.
  ihdr.be32(1).be32(1).b({8, 3, 0, 0, 0});
  chunk("IHDR", ihdr.v);
  // 257 entries of 3 bytes are 771 bytes. The length stays a multiple of three, so only the number
  // of colours is wrong.
  chunk("PLTE", std::vector<u8>(3 * 257, 7));
  chunk("IDAT", {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01});
  chunk("IEND", {});
  EXPECT_EQ(InfoResult(kKitPng, f.v, f.size()), KIT_ERR_PALETTE);
}

// Each bound of the PNG reader with a file just inside it and one just outside: the last CRC,
// the run of data chunks, the rows the data holds, the filter types and the palette.
TEST(KitRefusals, PngAtItsBounds) {
  // 3 x 2 gray: rows 10 20 30 and 40 50 60, each with filter byte 0.
  const std::vector<u8> rows = {0, 10, 20, 30, 0, 40, 50, 60};
  const std::vector<u8> z = Zlib(rows);
  // The first four bytes of the compressed stream go into one chunk and the rest into another.
  // Neither part is a whole stream, so the rows come out only if the reader joins the chunks.
  const std::vector<u8> head = z.size() > 4 ? std::vector<u8>(z.begin(), z.begin() + 4) : z;
  const std::vector<u8> tail(z.begin() + ptrdiff_t(head.size()), z.end());
  auto gray = [](const std::vector<Bytes>& chunks) {
    Bytes f = PngStart(3, 2, 8, 0, 0);
    for (const Bytes& c : chunks) f.raw(c.v);
    return f.v;
  };
  // Makes a palette picture from raw rows that already carry their filter bytes. It adds no end
  // chunk, so these files stop right after the data chunk's CRC. The colours differ from entry to
  // entry, and withPlte false leaves the palette out altogether.
  auto palette = [](u32 depth, u32 colours, bool withPlte, const std::vector<u8>& raw) {
    Bytes f = PngStart(3, 2, depth, 3, 0);
    if (withPlte) {
      std::vector<u8> plte;
      for (u32 i = 0; i < colours; i++) plte.insert(plte.end(), {u8(i), u8(2 * i), u8(255 - i)});
      f.raw(PngChunk("PLTE", plte).v);
    }
    f.raw(PngChunk("IDAT", Zlib(raw)).v);
    return f.v;
  };
  const Bytes end = PngChunk("IEND", {});
  const Bytes text = PngChunk("tEXt", std::vector<u8>(40, 'a'));  // longer than the data after it
  std::vector<u8> cutCrc = gray({PngChunk("IDAT", z)});
  // No end chunk was added, so the last byte of the file is the last byte of the data chunk's CRC.
  cutCrc.pop_back();
  // Seven palette bytes are two entries and one byte over. The count of whole entries suits 1-bit
  // pixels, so the odd length is the only thing wrong.
  Bytes oddPlte = PngStart(3, 2, 1, 3, 0);
  oddPlte.raw(PngChunk("PLTE", {1, 2, 3, 4, 5, 6, 7}).v).raw(PngChunk("IDAT", Zlib({0, 0xA0, 0, 0x40})).v);
  struct Case {
    const char* what;
    std::vector<u8> file;
    s32 info, load;
    // At 1 bit the pixels fill a byte from the top: 0xA0 is 1010 0000 and gives 1, 0, 1. In the
    // filter 4 row each 30 is added to the neighbour the filter predicts from: 10 above gives 40,
    // then 40 on the left gives 70, and 70 gives 100.
    std::vector<std::vector<int>> pixels;  // when it loads
  } cases[] = {
      {"data chunk ending the file with its whole CRC", gray({PngChunk("IDAT", z)}), KIT_OK, KIT_OK,
       {{10, 20, 30}, {40, 50, 60}}},
      {"data chunk's CRC one byte short", cutCrc, KIT_ERR_TRUNCATED, KIT_ERR_TRUNCATED, {}},
      {"data chunks back to back", gray({PngChunk("IDAT", head), PngChunk("IDAT", tail), end}), KIT_OK, KIT_OK,
       {{10, 20, 30}, {40, 50, 60}}},
      {"an ancillary chunk after the data", gray({PngChunk("IDAT", z), text, end}), KIT_OK, KIT_OK,
       {{10, 20, 30}, {40, 50, 60}}},
      {"data chunks split by an ancillary chunk", gray({PngChunk("IDAT", head), text, PngChunk("IDAT", tail), end}),
       KIT_ERR_CORRUPT, KIT_ERR_CORRUPT, {}},
      {"one row short", gray({PngChunk("IDAT", Zlib({0, 10, 20, 30})), end}), KIT_OK, KIT_ERR_CODING, {}},
      {"last row one byte short", gray({PngChunk("IDAT", Zlib({0, 10, 20, 30, 0, 40, 50})), end}), KIT_OK,
       KIT_ERR_CODING, {}},
      {"filter 4, the last there is", gray({PngChunk("IDAT", Zlib({0, 10, 20, 30, 4, 30, 30, 30})), end}), KIT_OK,
       KIT_OK, {{10, 20, 30}, {40, 70, 100}}},
      {"filter 5", gray({PngChunk("IDAT", Zlib({0, 10, 20, 30, 5, 30, 30, 30})), end}), KIT_OK, KIT_ERR_CODING, {}},
      {"filter 255 on the first row", gray({PngChunk("IDAT", Zlib({255, 10, 20, 30, 0, 40, 50, 60})), end}), KIT_OK,
       KIT_ERR_CODING, {}},
      {"2 colours at 1 bit", palette(1, 2, true, {0, 0xA0, 0, 0x40}), KIT_OK, KIT_OK, {{1, 0, 1}, {0, 1, 0}}},
      {"3 colours at 1 bit", palette(1, 3, true, {0, 0xA0, 0, 0x40}), KIT_ERR_PALETTE, KIT_ERR_PALETTE, {}},
      {"palette picture without a palette", palette(1, 2, false, {0, 0xA0, 0, 0x40}), KIT_ERR_CORRUPT,
       KIT_ERR_CORRUPT, {}},
      {"palette of 2 colours and a byte", oddPlte.v, KIT_ERR_CORRUPT, KIT_ERR_CORRUPT, {}},
      {"256 colours at 8 bits", palette(8, 256, true, {0, 255, 0, 7, 0, 1, 2, 3}), KIT_OK, KIT_OK,
       {{255, 0, 7}, {1, 2, 3}}},
      {"257 colours at 8 bits", palette(8, 257, true, {0, 255, 0, 7, 0, 1, 2, 3}), KIT_ERR_PALETTE,
       KIT_ERR_PALETTE, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A vector may own more memory than its size, which could hide a read past the end from the
    // sanitizer. The view is therefore taken over this buffer and its own size.
    const ExactBuffer bytes(c.file);
    ByteView view;
    view.data = bytes.data();
    view.size = bytes.size();
    KitInfo info;
    EXPECT_EQ(kKitPng.info(view, &info), c.info);
    OwnedImage img(3, 2, 8);
    ASSERT_EQ(img.init, KIT_OK);
    EXPECT_EQ(kKitPng.load(view, &img.k, nullptr), c.load);
    // Cases that must fail list no pixels, so the loop does nothing for them.
    for (u32 y = 0; y < c.pixels.size(); y++)
      for (u32 x = 0; x < c.pixels[y].size(); x++) EXPECT_EQ(img.At(x, y), c.pixels[y][x]) << x << "," << y;
  }
}

TEST(KitRefusals, OtherFormatsAreNotTakenForThisOne) {
  const KitFormat* formats[] = {&kKitBmp, &kKitPcx, &kKitTga, &kKitGif, &kKitTiff, &kKitPng, &kKitJpeg};
  // These 22 bytes are fewer than a BMP's or PCX's headers need, yet the answer must be "not this
  // format" and not "cut short": the signature is judged before the length. TGA has no signature
  // at its start, so its reader has to tell from the header's fields.
  const std::vector<u8> noise = {0x7F, 0x45, 0x4C, 0x46, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0x3E, 0, 1, 0};
  for (const KitFormat* f : formats) EXPECT_EQ(InfoResult(*f, noise, noise.size()), KIT_ERR_NOT_FORMAT) << f->name;
  // A colour file needs a colour image.
  const std::vector<u8> png = Saved(kKitPng, 24, 0);
  // The same file loads into the default 24-bit image; only the 8-bit target makes it fail.
  EXPECT_EQ(LoadResult(kKitPng, png, png.size(), 8), KIT_ERR_DEPTH);
}

}  // namespace
