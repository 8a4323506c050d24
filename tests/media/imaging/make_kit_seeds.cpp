// make_kit_seeds DIR: writes the seed files of the imaging kit's fuzz targets into
// DIR/imaging_<format>/ (run by hand; the seeds are kept in fuzz/corpus): every saver's output
// at small sizes and a few hand-made files of the forms no saver writes.
#include <stdio.h>
#include <sys/stat.h>

#include <string>

#include "media/imaging/kit_lzw.h"
#include "tests/media/imaging/kit_test_support.h"

namespace {

std::string g_root;

void Write(const char* format, const char* name, const std::vector<u8>& bytes) {
  const std::string dir = g_root + "/imaging_" + format;
  mkdir(dir.c_str(), 0777);
  const std::string path = dir + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

void Saved(const char* format, const KitFormat& kf, s32 bits, s32 option, u32 w, u32 h, const char* name) {
  OwnedImage img(static_cast<s32>(w), static_cast<s32>(h), bits);
  FillPattern(&img, 24);
  OutBuffer out;
  if (kf.save(&img.k, option, &out) != KIT_OK) return;
  Write(format, name, std::vector<u8>(out.Data(), out.Data() + out.Size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_kit_seeds DIR\n");
    return 2;
  }
  g_root = argv[1];
  Saved("bmp", kKitBmp, 8, 0, 9, 5, "saved8.bmp");
  Saved("bmp", kKitBmp, 24, 0, 9, 5, "saved24.bmp");
  Saved("pcx", kKitPcx, 8, 0, 9, 5, "saved8.pcx");
  Saved("tga", kKitTga, 24, 0, 9, 5, "plain24.tga");
  Saved("tga", kKitTga, 24, 1, 9, 5, "rle24.tga");
  Saved("gif", kKitGif, 8, 0, 9, 5, "saved8.gif");
  Saved("tiff", kKitTiff, 8, 0, 9, 5, "plain8.tif");
  Saved("tiff", kKitTiff, 8, 1, 9, 5, "lzw8.tif");
  Saved("tiff", kKitTiff, 24, 2, 9, 5, "packbits24.tif");
  Saved("png", kKitPng, 8, 0, 9, 5, "saved8.png");
  Saved("png", kKitPng, 24, 0, 9, 5, "saved24.png");
  Saved("jpeg", kKitJpeg, 24, 90, 17, 9, "q90.jpg");
  Saved("jpeg", kKitJpeg, 8, 100, 9, 5, "q100.jpg");

  // BMP: RLE8 with a jump, RLE4, 5-6-5 bit fields top-down.
  Bytes rle8;
  rle8.str("BM").le32(0).le32(0).le32(14 + 40 + 12).le32(40).le32(5).le32(3).le16(1).le16(8).le32(1);
  rle8.le32(0).le32(0).le32(0).le32(3).le32(0).b({0, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0});
  rle8.b({2, 1, 0, 3, 2, 1, 2, 0, 0, 0, 0, 2, 1, 1, 2, 2, 0, 1});
  Write("bmp", "rle8.bmp", rle8.v);
  Bytes rle4;
  rle4.str("BM").le32(0).le32(0).le32(14 + 40 + 8).le32(40).le32(5).le32(2).le16(1).le16(4).le32(2);
  rle4.le32(0).le32(0).le32(0).le32(2).le32(0).b({0, 0, 0, 0, 255, 255, 255, 0});
  rle4.b({5, 0x10, 0, 0, 0, 3, 0x01, 0x10, 2, 0x11, 0, 1});
  Write("bmp", "rle4.bmp", rle4.v);
  Bytes fields;
  fields.str("BM").le32(0).le32(0).le32(14 + 40 + 12).le32(40).le32(2).le32(static_cast<u32>(-2)).le16(1).le16(16);
  fields.le32(3).le32(0).le32(0).le32(0).le32(0).le32(0).le32(0xF800).le32(0x07E0).le32(0x001F);
  fields.le16(0xF800).le16(0x07E0).le16(0x001F).le16(0x8410);
  Write("bmp", "bitfields565.bmp", fields.v);

  // PCX: one bit, four planes.
  Bytes pcx1;
  pcx1.b({0x0A, 5, 1, 1}).le16(0).le16(0).le16(9).le16(1).le16(72).le16(72).zeros(48).b({0, 1}).le16(2).le16(1);
  pcx1.zeros(58).b({0xAA, 0x80, 0xC1, 0xFF, 0xC1, 0xC0});
  Write("pcx", "mono.pcx", pcx1.v);
  Bytes pcx4;
  pcx4.b({0x0A, 5, 1, 1}).le16(0).le16(0).le16(1).le16(0).le16(72).le16(72).zeros(48).b({0, 4}).le16(2).le16(1);
  pcx4.zeros(58).b({0x80, 0, 0x40, 0, 0x80, 0, 0x40, 0});
  Write("pcx", "planes4.pcx", pcx4.v);

  // TGA: colour-mapped with a top origin, gray runs, 32 bits with alpha.
  Bytes mapped;
  mapped.b({0, 1, 1}).le16(2).le16(3).b({24}).le16(0).le16(0).le16(2).le16(2).b({8, 0x20});
  mapped.b({0, 0, 255, 0, 255, 0, 255, 0, 0, 2, 3, 4, 2});
  Write("tga", "mapped.tga", mapped.v);
  Bytes gray;
  gray.b({0, 0, 11}).le16(0).le16(0).b({0}).le16(0).le16(0).le16(3).le16(2).b({8, 0});
  gray.b({0x83, 9, 0x01, 5, 6});
  Write("tga", "grayrle.tga", gray.v);
  Bytes alpha;
  alpha.b({0, 0, 10}).le16(0).le16(0).b({0}).le16(0).le16(0).le16(2).le16(1).b({32, 0x28});
  alpha.b({0x81, 0x30, 0x20, 0x10, 0x40});
  Write("tga", "alpha32.tga", alpha.v);

  // GIF: interlaced and offset, with a second frame.
  const std::vector<u8> coded = {0, 0, 1, 2, 2, 1, 1, 1, 1, 1};
  OutBuffer codes;
  LzwEncode(coded.data(), coded.size(), 2, LzwFlavour::kGif, &codes);
  Bytes gif;
  gif.str("GIF89a").le16(3).le16(12).b({0xF1, 3, 0, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  gif.b({0x21, 0xF9, 4, 0, 0, 0, 0, 0, 0x2C}).le16(1).le16(1).le16(1).le16(10).b({0x40, 2, int(codes.Size())});
  gif.v.insert(gif.v.end(), codes.Data(), codes.Data() + codes.Size());
  gif.b({0, 0x2C}).le16(0).le16(0).le16(1).le16(1).b({0x80, 9, 9, 9, 8, 8, 8, 2, 2, 0x4C, 0x01, 0, 0x3B});
  Write("gif", "interlaced2frames.gif", gif.v);

  // PNG: 16-bit gray and Adam7 are built by the fixture tests with zlib; a saved file covers the
  // chunk walk, and the fuzzer finds the rest from there. Files at the reader's bounds: a last
  // chunk whose CRC is one byte short, data chunks split by another chunk, one row too few, an
  // unknown filter type, and palette pictures without a palette and with one colour too many.
  const std::vector<u8> rows = {0, 10, 20, 30, 4, 40, 50, 60};
  const std::vector<u8> z = Zlib(rows);
  Bytes cut = PngStart(3, 2, 8, 0, 0);
  cut.raw(PngChunk("IDAT", z).v);
  cut.v.pop_back();
  Write("png", "bound-crc-cut.png", cut.v);
  Bytes split = PngStart(3, 2, 8, 0, 0);
  split.raw(PngChunk("IDAT", std::vector<u8>(z.begin(), z.begin() + 4)).v);
  split.raw(PngChunk("tEXt", std::vector<u8>(40, 'a')).v);
  split.raw(PngChunk("IDAT", std::vector<u8>(z.begin() + 4, z.end())).v).raw(PngChunk("IEND", {}).v);
  Write("png", "bound-data-split.png", split.v);
  Bytes shortRows = PngStart(3, 2, 8, 0, 0);
  shortRows.raw(PngChunk("IDAT", Zlib({0, 10, 20, 30, 0, 40, 50})).v).raw(PngChunk("IEND", {}).v);
  Write("png", "bound-row-short.png", shortRows.v);
  Bytes filter5 = PngStart(3, 2, 8, 0, 0);
  filter5.raw(PngChunk("IDAT", Zlib({0, 10, 20, 30, 5, 40, 50, 60})).v).raw(PngChunk("IEND", {}).v);
  Write("png", "bound-filter5.png", filter5.v);
  for (u32 colours : {0u, 2u, 3u}) {
    Bytes f = PngStart(3, 2, 1, 3, 0);
    if (colours) f.raw(PngChunk("PLTE", std::vector<u8>(3 * colours, 0x55)).v);
    f.raw(PngChunk("IDAT", Zlib({0, 0xA0, 0, 0x40})).v).raw(PngChunk("IEND", {}).v);
    Write("png", ("bound-palette" + std::to_string(colours) + "-1bit.png").c_str(), f.v);
  }
  return 0;
}
