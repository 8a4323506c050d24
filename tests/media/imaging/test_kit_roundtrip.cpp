// Every saver and depth through its own format's info and load: the picture and the palette
// come back as they were (JPEG within a PSNR bound).
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "media/imaging/imaging.h"
#include "tests/media/imaging/kit_test_support.h"

namespace {

// Saves pictures in memory, reads them back with the same format's info and load, and compares
// them with the source. The lossless formats run from one table and must return each pixel and
// palette entry unchanged, while JPEG is held to a least PSNR. In the table test the target is
// made from the size info reports, so info has to succeed before load is tried. Further tests
// cover colour counts, JPEG quality, targets of another size or depth, and the savers' refusals.
struct RoundTrip {
  const KitFormat* format;
  s32 bits;
  s32 option;
  u32 width, height;
  u32 colours;  // of an 8-bit source picture
  // The depth that info reports and that the target image is given. It differs from bits for the
  // 8-bit TGA row, whose palette picture comes back as 24-bit colour.
  u32 loadedBits;
};

// Labels a failing row in the test output. snprintf cuts a name that would not fit the 80 bytes.
std::string Name(const RoundTrip& c) {
  char s[80];
  snprintf(s, sizeof(s), "%s %d-bit option %d %ux%u", c.format->name, c.bits, c.option, c.width, c.height);
  return s;
}

const RoundTrip kLossless[] = {
    {&kKitBmp, 8, KIT_BMP_PLAIN, 37, 23, 200, 8},
    {&kKitBmp, 24, KIT_BMP_PLAIN, 37, 23, 0, 24},
    {&kKitBmp, 8, KIT_BMP_PLAIN, 1, 1, 2, 8},
    {&kKitTga, 24, KIT_TGA_PLAIN, 37, 23, 0, 24},
    {&kKitTga, 24, KIT_TGA_RLE, 300, 7, 0, 24},  // runs longer than one packet
    {&kKitTga, 8, KIT_TGA_RLE, 37, 23, 50, 24},  // expanded through the palette
    {&kKitTiff, 8, KIT_TIF_PLAIN, 37, 23, 256, 8},
    {&kKitTiff, 8, KIT_TIF_LZW, 301, 203, 256, 8},  // several strips and table resets
    {&kKitTiff, 8, KIT_TIF_PACKBITS, 37, 23, 16, 8},
    {&kKitTiff, 24, KIT_TIF_PLAIN, 37, 23, 0, 24},
    {&kKitTiff, 24, KIT_TIF_LZW, 130, 97, 0, 24},
    {&kKitTiff, 24, KIT_TIF_PACKBITS, 301, 7, 0, 24},
    {&kKitPcx, 8, KIT_PCX_RLE, 37, 23, 256, 8},  // odd width: lines padded to even bytes
    {&kKitPcx, 8, KIT_PCX_RLE, 200, 3, 256, 8},  // runs longer than 63
    {&kKitGif, 8, KIT_GIF_PLAIN, 37, 23, 256, 8},
    {&kKitGif, 8, KIT_GIF_PLAIN, 301, 203, 256, 8},  // the code table fills and is reset
    {&kKitGif, 8, KIT_GIF_PLAIN, 1, 1, 2, 8},
    {&kKitPng, 8, KIT_PNG_DEFAULT, 37, 23, 100, 8},
    {&kKitPng, 24, KIT_PNG_DEFAULT, 37, 23, 0, 24},
    {&kKitPng, 24, KIT_PNG_DEFAULT, 640, 3, 0, 24},
};

// Pseudo-random indices defeat LZW's dictionary so that it must fill and start again.
void FillNoise(OwnedImage* img) {
  // A fixed seed gives the same picture on each run, so a failure can be repeated.
  u32 s = 12345;
  for (u32 y = 0; y < img->k.Height; y++)
    for (u32 x = 0; x < img->k.Width; x++) {
      // The product wraps at 32 bits, as unsigned arithmetic may. The low bits of such a generator
      // repeat after a short period, so the pixels take the high ones. The first step gives
      // 0xD3DC167E: index 211, or colour 0xD3DC16.
      s = s * 1103515245u + 12345u;
      if (img->k.Bits == 8)
        img->Set(x, y, static_cast<u8>(s >> 24));
      else
        img->SetRgb(x, y, s >> 8);
    }
}

TEST(KitRoundTrip, EveryLosslessSaverAndDepth) {
  for (const RoundTrip& c : kLossless) {
    SCOPED_TRACE(Name(c));
    OwnedImage src(static_cast<s32>(c.width), static_cast<s32>(c.height), c.bits);
    ASSERT_EQ(src.init, KIT_OK);
    FillPattern(&src, c.bits == 8 ? c.colours : 0);
    // Runs after FillPattern and replaces only pixels, so the palette stays. The noise uses all
    // 256 indices, which suits the two 301 x 203 rows that get here, both with 256 colours; a
    // large row with fewer colours would get indices past its palette.
    if (c.width > 100 && c.height > 100) FillNoise(&src);
    OutBuffer out;
    ASSERT_EQ(c.format->save(&src.k, c.option, &out), KIT_OK);
    std::vector<u8> bytes(out.Data(), out.Data() + out.Size());
    KitInfo info;
    ASSERT_EQ(c.format->info(ViewOf(bytes, bytes.size()), &info), KIT_OK);
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_EQ(info.Bits, c.loadedBits);
    EXPECT_EQ(info.Frames, 1u);
    OwnedImage back(static_cast<s32>(info.Width), static_cast<s32>(info.Height), static_cast<s32>(c.loadedBits));
    ASSERT_EQ(c.format->load(ViewOf(bytes, bytes.size()), &back.k, nullptr), KIT_OK);
    // Mismatches are counted and reported once, as a broken saver would otherwise print a line for
    // each pixel.
    u32 wrong = 0;
    for (u32 y = 0; y < c.height; y++)
      for (u32 x = 0; x < c.width; x++) {
        if (c.loadedBits == 8) {
          wrong += back.At(x, y) != src.At(x, y);
        } else {
          // An 8-bit source loaded as 24-bit has lost its indices, so the colour each index stood
          // for is what must come back.
          const u32 want = c.bits == 8 ? src.PaletteRgb(src.At(x, y)) : src.Rgb(x, y);
          wrong += back.Rgb(x, y) != want;
        }
      }
    EXPECT_EQ(wrong, 0u);
    if (c.loadedBits == 8) {
      // Some formats store a table of fixed or rounded size, so the loaded count may exceed the
      // source's. Only the entries the source defined are compared.
      EXPECT_GE(back.k.Colours, c.colours);
      for (u32 i = 0; i < c.colours; i++) EXPECT_EQ(back.PaletteRgb(i), src.PaletteRgb(i)) << "entry " << i;
    }
  }
}

// Formats that record the colour count keep it exactly.
TEST(KitRoundTrip, ColourCountKeptByBmpAndPng) {
  // An odd count such as 3 tells a recorded count from one rounded up to a power of two.
  for (const KitFormat* f : {&kKitBmp, &kKitPng}) {
    OwnedImage src(5, 4, 8);
    FillPattern(&src, 3);
    OutBuffer out;
    ASSERT_EQ(f->save(&src.k, 0, &out), KIT_OK);
    std::vector<u8> bytes(out.Data(), out.Data() + out.Size());
    KitInfo info;
    ASSERT_EQ(f->info(ViewOf(bytes, bytes.size()), &info), KIT_OK);
    EXPECT_EQ(info.Colours, 3u) << f->name;
    OwnedImage back(5, 4, 8);
    ASSERT_EQ(f->load(ViewOf(bytes, bytes.size()), &back.k, nullptr), KIT_OK);
    EXPECT_EQ(back.k.Colours, 3u) << f->name;
  }
}

// Peak signal to noise ratio in decibels over the three colour channels; higher is closer.
// aIndexed says that a holds palette indices, to be turned into colours first. b must be a 24-bit
// image at least as large as a.
double Psnr(const OwnedImage& a, const OwnedImage& b, bool aIndexed) {
  double sum = 0;
  u32 n = 0;
  for (u32 y = 0; y < a.k.Height; y++)
    for (u32 x = 0; x < a.k.Width; x++) {
      const u32 want = aIndexed ? a.PaletteRgb(a.At(x, y)) : a.Rgb(x, y);
      const u32 got = b.Rgb(x, y);
      for (int s = 0; s < 24; s += 8) {
        const double d = double((want >> s) & 0xFF) - double((got >> s) & 0xFF);
        sum += d * d;
        n++;
      }
    }
  // Equal pictures would divide by zero, so they get a fixed 99. If each channel were off by 1,
  // sum would equal n and the result would be 10 * log10(65025), about 48.1.
  return sum == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 * n / sum);
}

TEST(KitRoundTrip, JpegWithinPsnrBound) {
  struct Case {
    s32 bits;
    s32 quality;
    // As a mean squared error per channel, 44 allows about 2.6 and 31 about 52.
    double minPsnr;
  };
  // At 90 the encoder halves the chroma resolution, which blurs the blue edge of the colour
  // picture; at 100 it keeps full chroma.
  const Case cases[] = {{24, 90, 31.0}, {24, 100, 44.0}, {8, 90, 36.0}, {8, 100, 44.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << "-bit at quality " << c.quality);
    OwnedImage src(61, 45, c.bits);
    // A smooth picture with one edge: what JPEG is for.
    for (u32 y = 0; y < 45; y++)
      for (u32 x = 0; x < 61; x++) {
        // The largest values are 60 * 4 = 240 and 44 * 5 = 220, so no channel spills into the
        // next. The edge is the blue step from 40 to 200 between x = 30 and x = 31.
        if (c.bits == 24)
          src.SetRgb(x, y, ((x * 4) << 16) | ((y * 5) << 8) | (x > 30 ? 200 : 40));
        else
          src.Set(x, y, static_cast<u8>(x * 4));
      }
    if (c.bits == 8)
      for (u32 i = 0; i < 256; i++) src.k.Palette[i] = KitRgbQuad{static_cast<u8>(255 - i), static_cast<u8>(i), 90, 0};
    OutBuffer out;
    ASSERT_EQ(kKitJpeg.save(&src.k, c.quality, &out), KIT_OK);
    std::vector<u8> bytes(out.Data(), out.Data() + out.Size());
    KitInfo info;
    ASSERT_EQ(kKitJpeg.info(ViewOf(bytes, bytes.size()), &info), KIT_OK);
    EXPECT_EQ(info.Width, 61u);
    EXPECT_EQ(info.Height, 45u);
    EXPECT_EQ(info.Bits, 24u);
    EXPECT_EQ(info.JpegType, u32(KIT_JPEG_BASELINE));
    OwnedImage back(61, 45, 24);
    ASSERT_EQ(kKitJpeg.load(ViewOf(bytes, bytes.size()), &back.k, nullptr), KIT_OK);
    const double psnr = Psnr(src, back, c.bits == 8);
    EXPECT_GE(psnr, c.minPsnr) << psnr;
  }
}

TEST(KitRoundTrip, JpegQualityOrdersFileSizes) {
  OwnedImage src(64, 64, 24);
  FillPattern(&src, 0);
  size_t previous = 0;
  // The order matters, as each size is compared with the one before: -5 sets the first size, 1
  // must equal it, 50 and 100 must each grow, and 250 must equal 100.
  for (s32 q : {-5, 1, 50, 100, 250}) {
    OutBuffer out;
    ASSERT_EQ(kKitJpeg.save(&src.k, q, &out), KIT_OK);
    if (q == -5) {
      previous = out.Size();
      continue;
    }
    if (q == 1 || q == 250) {
      EXPECT_EQ(out.Size(), previous) << "quality " << q << " is taken as the nearest end";
    } else {
      EXPECT_GT(out.Size(), previous) << "quality " << q;
    }
    previous = out.Size();
  }
}

// A 24-bit file loads into a larger image at its top-left corner; the rest keeps its zeros.
TEST(KitRoundTrip, LoadFillsTopLeftOfLargerImageAndClipsSmaller) {
  OwnedImage src(5, 3, 24);
  FillPattern(&src, 0);
  OutBuffer out;
  ASSERT_EQ(kKitPng.save(&src.k, 0, &out), KIT_OK);
  std::vector<u8> bytes(out.Data(), out.Data() + out.Size());
  OwnedImage big(6, 4, 24);
  ASSERT_EQ(kKitPng.load(ViewOf(bytes, bytes.size()), &big.k, nullptr), KIT_OK);
  for (u32 y = 0; y < 4; y++)
    for (u32 x = 0; x < 6; x++) EXPECT_EQ(big.Rgb(x, y), x < 5 && y < 3 ? src.Rgb(x, y) : 0u) << x << "," << y;
  // A target smaller than the file is no error: the load returns KIT_OK and keeps the top-left 3 x
  // 2 pixels.
  OwnedImage small(3, 2, 24);
  ASSERT_EQ(kKitPng.load(ViewOf(bytes, bytes.size()), &small.k, nullptr), KIT_OK);
  for (u32 y = 0; y < 2; y++)
    for (u32 x = 0; x < 3; x++) EXPECT_EQ(small.Rgb(x, y), src.Rgb(x, y));
}

TEST(KitRoundTrip, PalettePictureExpandsIntoColourImage) {
  OwnedImage src(4, 4, 8);
  FillPattern(&src, 9);
  OutBuffer out;
  ASSERT_EQ(kKitGif.save(&src.k, 0, &out), KIT_OK);
  std::vector<u8> bytes(out.Data(), out.Data() + out.Size());
  OwnedImage rgb(4, 4, 24);
  ASSERT_EQ(kKitGif.load(ViewOf(bytes, bytes.size()), &rgb.k, nullptr), KIT_OK);
  for (u32 y = 0; y < 4; y++)
    for (u32 x = 0; x < 4; x++) EXPECT_EQ(rgb.Rgb(x, y), src.PaletteRgb(src.At(x, y)));
}

TEST(KitRoundTrip, SaversRefuseDepthsAndOptionsTheyDoNotDefine) {
  OwnedImage rgb(4, 4, 24), pal(4, 4, 8);
  // One buffer serves all the calls, as each save is expected to refuse and its contents are not
  // looked at.
  OutBuffer out;
  EXPECT_EQ(kKitPcx.save(&rgb.k, 0, &out), KIT_ERR_DEPTH);
  EXPECT_EQ(kKitGif.save(&rgb.k, 0, &out), KIT_ERR_DEPTH);
  // From here to the PNG line the image has a depth its saver accepts, so the option alone is at
  // fault.
  EXPECT_EQ(kKitBmp.save(&pal.k, 1, &out), KIT_ERR_OPTION);
  EXPECT_EQ(kKitTga.save(&rgb.k, 2, &out), KIT_ERR_OPTION);
  EXPECT_EQ(kKitTiff.save(&rgb.k, 3, &out), KIT_ERR_OPTION);
  EXPECT_EQ(kKitPng.save(&rgb.k, 1, &out), KIT_ERR_OPTION);
  KitImage empty;
  // An image of all zeros has no size and no pixels, so the saver must refuse it before it reads
  // any.
  memset(&empty, 0, sizeof(empty));
  EXPECT_EQ(kKitBmp.save(&empty, 0, &out), KIT_ERR_IMAGE);
}

}  // namespace
