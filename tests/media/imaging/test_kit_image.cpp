// Image records: allocation and its limits, the conversions between depths, and the calls by
// file name (reading, saving, an existing file kept when a save fails).
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "media/imaging/imaging.h"
#include "tests/media/imaging/kit_test_support.h"

namespace {

TEST(KitImage, AllocationLayoutAndLimits) {
  OwnedImage a(5, 3, 24);
  ASSERT_EQ(a.init, KIT_OK);
  // Rows are padded to a multiple of four bytes: 5 * 3 = 15 becomes 16, and for the 8-bit image 5
  // becomes 8.
  EXPECT_EQ(a.k.Pitch, 16u);
  EXPECT_EQ(a.k.Colours, 0u);
  OwnedImage b(5, 3, 8);
  ASSERT_EQ(b.init, KIT_OK);
  EXPECT_EQ(b.k.Pitch, 8u);
  EXPECT_EQ(b.k.Colours, 256u);
  EXPECT_EQ(b.PaletteRgb(200), 0xC8C8C8u);
  KitImage k;
  EXPECT_EQ(allocimage(&k, 0, 5, 8), KIT_ERR_SIZE);
  EXPECT_EQ(allocimage(&k, -3, 5, 8), KIT_ERR_SIZE);
  // The picture has only 65536 pixels, so it is the side length that is refused here, not the
  // area.
  EXPECT_EQ(allocimage(&k, 65536, 1, 8), KIT_ERR_SIZE);
  EXPECT_EQ(allocimage(&k, 8192, 8192, 24), KIT_ERR_SIZE);  // past 2^25 pixels
  EXPECT_EQ(allocimage(&k, 4, 4, 16), KIT_ERR_DEPTH);
  // The record was never initialised, so the null pointer shows that a failed allocation leaves it
  // cleared and fit for freeimage().
  EXPECT_EQ(k.Pixels, nullptr);
  freeimage(&k);  // a zeroed record
}

TEST(KitImage, PaletteAndColourConversions) {
  OwnedImage pal(6, 4, 8), rgb(6, 4, 24), back(6, 4, 8);
  FillPattern(&pal, 12);
  ASSERT_EQ(convertpaltorgb(&pal.k, &rgb.k), KIT_OK);
  for (u32 y = 0; y < 4; y++)
    for (u32 x = 0; x < 6; x++) ASSERT_EQ(rgb.Rgb(x, y), pal.PaletteRgb(pal.At(x, y)));
  // Twelve colours fit: they come back exactly (in a palette of their own order).
  ASSERT_EQ(convertrgbtopal(256, &rgb.k, &back.k), KIT_OK);
  EXPECT_LE(back.k.Colours, 12u);
  for (u32 y = 0; y < 4; y++)
    for (u32 x = 0; x < 6; x++) EXPECT_EQ(back.PaletteRgb(back.At(x, y)), rgb.Rgb(x, y));
  // The source must be the palette image and the target the 24-bit one; swapped, they are refused.
  EXPECT_EQ(convertpaltorgb(&rgb.k, &pal.k), KIT_ERR_DEPTH);
  EXPECT_EQ(convertrgbtopal(1, &rgb.k, &back.k), KIT_ERR_OPTION);
}

TEST(KitImage, ReductionOfManyColoursStaysClose) {
  OwnedImage rgb(64, 64, 24), pal(64, 64, 8);
  // Red and green follow x and y, so all 4096 pixels differ in colour and 16 entries cannot hold
  // them exactly.
  for (u32 y = 0; y < 64; y++)
    for (u32 x = 0; x < 64; x++) rgb.SetRgb(x, y, (x * 4) << 16 | (y * 4) << 8 | ((x + y) * 2));
  ASSERT_EQ(convertrgbtopal(16, &rgb.k, &pal.k), KIT_OK);
  EXPECT_LE(pal.k.Colours, 16u);
  double error = 0;
  for (u32 y = 0; y < 64; y++)
    for (u32 x = 0; x < 64; x++) {
      const u32 a = rgb.Rgb(x, y), b = pal.PaletteRgb(pal.At(x, y));
      // Steps through blue, green and red and adds up the absolute differences; the sum is later
      // divided by the 12288 samples.
      for (int s = 0; s < 24; s += 8) error += abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
    }
  // 16 boxes over a 256 x 256 x 256 ramp: each component within about a box's half-width.
  EXPECT_LT(error / (64 * 64 * 3), 24.0);
}

std::string TempName(const char* ext) {
  // An unset or empty TMPDIR falls back to /tmp. The name varies only by second and extension, so
  // a test has to remove its file when it is done.
  const char* dir = getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/kit_test_" + std::to_string(static_cast<long>(time(nullptr))) +
         ext;
}

bool Exists(const std::string& name) {
  FILE* f = fopen(name.c_str(), "rb");
  if (f) fclose(f);
  return f != nullptr;
}

TEST(KitImage, CallsByFileName) {
  // Each row ties one format's three calls to the depth of the source image and the option its
  // save call takes.
  struct Case {
    const char* ext;
    s32 (*save)(const char*, const KitImage*, s32);
    s32 (*info)(const char*, KitInfo*);
    s32 (*load)(const char*, KitImage*);
    s32 bits, option;
  };
  const Case cases[] = {
      {".bmp", savebmp, bmpinfo, loadbmp, 8, 0},   {".pcx", savepcx, pcxinfo, loadpcx, 8, 0},
      {".tga", savetga, tgainfo, loadtga, 24, 1},  {".gif", savegif, gifinfo, loadgif, 8, 0},
      {".tif", savetif, tiffinfo, loadtif, 24, 1}, {".png", savepng, pnginfo, loadpng, 24, 0},
      {".jpg", savejpg, jpeginfo, loadjpg, 24, 100},
  };
  for (const Case& c : cases) {
    const std::string name = TempName(c.ext);
    OwnedImage src(7, 5, c.bits);
    FillPattern(&src, 30);
    ASSERT_EQ(c.save(name.c_str(), &src.k, c.option), KIT_OK) << c.ext;
    // No file with the .part suffix may be left beside the target after a successful save.
    EXPECT_FALSE(Exists(name + ".part"));
    KitInfo info;
    ASSERT_EQ(c.info(name.c_str(), &info), KIT_OK) << c.ext;
    EXPECT_EQ(info.Width, 7u);
    // The target's depth follows what the file reports, since the format and option decide it: up
    // to 8 bits need a palette image, more need 24.
    OwnedImage back(7, 5, info.Bits <= 8 ? 8 : 24);
    ASSERT_EQ(c.load(name.c_str(), &back.k), KIT_OK) << c.ext;
    // One pixel is compared, and only for the 8-bit cases, where the index must survive; the
    // 24-bit cases check just that saving and loading succeed.
    if (c.bits == 8) {
      EXPECT_EQ(back.At(3, 2), src.At(3, 2)) << c.ext;
    }
    remove(name.c_str());
    EXPECT_EQ(c.info(name.c_str(), &info), KIT_ERR_OPEN) << c.ext;
    EXPECT_EQ(c.load(name.c_str(), &back.k), KIT_ERR_OPEN) << c.ext;
  }
}

TEST(KitImage, FailedSaveKeepsTheFileThatWasThere) {
  const std::string name = TempName(".pcx");
  OwnedImage pal(4, 4, 8), rgb(4, 4, 24);
  FillPattern(&pal, 5);
  ASSERT_EQ(savepcx(name.c_str(), &pal.k, 0), KIT_OK);
  KitInfo before;
  ASSERT_EQ(pcxinfo(name.c_str(), &before), KIT_OK);
  // Saving a 24-bit image to this format fails on its depth, and the earlier file under the same
  // name must outlive the attempt.
  EXPECT_EQ(savepcx(name.c_str(), &rgb.k, 0), KIT_ERR_DEPTH);
  // The folder does not exist, so this save has a valid image and fails on writing instead.
  const std::string missingFolder = name + ".nofolder/x.pcx";
  EXPECT_EQ(savepcx(missingFolder.c_str(), &pal.k, 0), KIT_ERR_WRITE);
  KitInfo after;
  ASSERT_EQ(pcxinfo(name.c_str(), &after), KIT_OK);
  EXPECT_EQ(after.Width, before.Width);
  remove(name.c_str());
}

TEST(KitImage, LoadChecksTheImageFirst) {
  KitImage none;
  memset(&none, 0, sizeof(none));
  // The file is missing too, so getting the image error rather than the open error proves the
  // order of the checks.
  EXPECT_EQ(loadbmp("/no/such/file.bmp", &none), KIT_ERR_IMAGE);
  OwnedImage img(4, 4, 24);
  EXPECT_EQ(loadtgawithalpha("/no/such/file.tga", &img.k, nullptr), KIT_ERR_IMAGE);
  // One 24-bit image passed as both colour and alpha gets past the image check, so the missing
  // file is what is reported.
  EXPECT_EQ(loadtifwithalpha("/no/such/file.tif", &img.k, &img.k), KIT_ERR_OPEN);
}

TEST(KitImage, InitialisationReportsReady) { EXPECT_EQ(kitinit(), 1); }

}  // namespace
