// Files made by an outside tool (ImageMagick, through fixtures/make-fixtures), read by name as
// the tools read them: the forms of TIFF and JPEG the kit does not read are refused as such,
// and gray pictures of 16-bit samples load as 8-bit gray levels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/media/imaging/kit_test_support.h"

#ifndef KIT_FIXTURES
#error "KIT_FIXTURES names the folder of the outside fixtures"
#endif

namespace {

std::string Fixture(const char* leaf) { return std::string(KIT_FIXTURES) + "/" + leaf; }

using InfoCall = s32 (*)(const char*, KitInfo*);
using LoadCall = s32 (*)(const char*, KitImage*);

TEST(KitOutsideFiles, FormsTheKitDoesNotReadAreRefusedAsSuch) {
  struct Case {
    const char* file;
    InfoCall info;
    LoadCall load;
    s32 infoResult;
  } cases[] = {
      {"tiled.tif", tiffinfo, loadtif, KIT_ERR_UNSUPPORTED},
      {"planar.tif", tiffinfo, loadtif, KIT_ERR_UNSUPPORTED},
      {"ccitt-g3.tif", tiffinfo, loadtif, KIT_ERR_UNSUPPORTED},
      {"ccitt-g4.tif", tiffinfo, loadtif, KIT_ERR_UNSUPPORTED},
      {"jpeg.tif", tiffinfo, loadtif, KIT_ERR_UNSUPPORTED},
      // The headers of a four-component JPEG read; its coding is named unknown.
      {"cmyk.jpg", jpeginfo, loadjpg, KIT_OK},
  };
  for (const Case& c : cases) {
    const std::string name = Fixture(c.file);
    KitInfo info;
    EXPECT_EQ(c.info(name.c_str(), &info), c.infoResult) << c.file;
    if (c.infoResult == KIT_OK) {
      EXPECT_EQ(info.SamplesPerPixel, 4u) << c.file;
      EXPECT_EQ(info.JpegType, u32(KIT_JPEG_UNKNOWN)) << c.file;
    }
    OwnedImage image(64, 64, 24);
    ASSERT_EQ(image.init, KIT_OK);
    EXPECT_EQ(c.load(name.c_str(), &image.k), KIT_ERR_UNSUPPORTED) << c.file;
    if (c.load == loadtif) {
      OwnedImage alpha(64, 64, 8);
      EXPECT_EQ(loadtifwithalpha(name.c_str(), &image.k, &alpha.k), KIT_ERR_UNSUPPORTED) << c.file;
    }
  }
}

TEST(KitOutsideFiles, GrayOfSixteenBitSamplesLoadsAsEightBitGray) {
  const std::vector<u8> ramp = {0x00, 0x40, 0x80, 0xBF, 0xFF};  // the rows' top bytes
  struct Case {
    const char* file;
    InfoCall info;
    LoadCall load;
    u32 width;
    std::vector<u8> rows;
    u32 samples;
  } cases[] = {
      {"gray16.png", pnginfo, loadpng, 2, ramp, 1},
      {"gray16-1x1.png", pnginfo, loadpng, 1, {0x66}, 1},
      {"gray-alpha16.png", pnginfo, loadpng, 2, ramp, 2},
      {"gray16.tif", tiffinfo, loadtif, 2, ramp, 1},
  };
  for (const Case& c : cases) {
    const std::string name = Fixture(c.file);
    const u32 height = u32(c.rows.size());
    KitInfo info;
    ASSERT_EQ(c.info(name.c_str(), &info), KIT_OK) << c.file;
    EXPECT_EQ(info.Width, c.width) << c.file;
    EXPECT_EQ(info.Height, height) << c.file;
    EXPECT_EQ(info.Bits, 8u) << c.file;
    EXPECT_EQ(info.BitsPerSample, 16u) << c.file;
    EXPECT_EQ(info.SamplesPerPixel, c.samples) << c.file;
    OwnedImage image(s32(c.width), s32(height), 8);
    ASSERT_EQ(c.load(name.c_str(), &image.k), KIT_OK) << c.file;
    EXPECT_EQ(image.k.Colours, 256u) << c.file;
    for (u32 i = 0; i < 256; ++i) ASSERT_EQ(image.PaletteRgb(i), i * 0x010101u) << c.file << " entry " << i;
    for (u32 y = 0; y < height; ++y)
      for (u32 x = 0; x < c.width; ++x) EXPECT_EQ(image.At(x, y), c.rows[y]) << c.file << " " << x << "," << y;
  }
}

}  // namespace
