// Imaging kit: megapixels per second for saving and loading 640 x 480 and 1920 x 1080 pictures
// of each format and depth (in memory: the file system is left out).
#include <stdio.h>

#include <chrono>
#include <vector>

#include "media/imaging/formats.h"

namespace {

// Measures each format by saving a synthetic picture repeatedly into memory, then loading the
// first saved file repeatedly into a second picture, so the loads depend on the saves. Both loops
// run for at least half a second and three rounds, and a rate is the pixels times the rounds over
// the elapsed time. Owned frees its picture when its scope ends, which covers the early failure
// returns in main too.
struct Owned {
  KitImage k = {};
  ~Owned() { freeimage(&k); }
};

// A photograph-like picture: smooth gradients, some noise and edges.
void Fill(KitImage* img) {
  u32 s = 1;
  for (u32 y = 0; y < img->Height; y++) {
    u8* row = img->Pixels + static_cast<size_t>(y) * img->Pitch;
    for (u32 x = 0; x < img->Width; x++) {
      // The fixed seed and wrapping 32-bit arithmetic give the same picture on every run; noise
      // takes the top bits because the low bits of such a generator repeat quickly.
      s = s * 1103515245u + 12345u;
      const u32 noise = (s >> 28) & 3;
      const u32 edge = ((x / 97 + y / 61) & 1) * 64;
      if (img->Bits == 8) {
        // The cast wraps sums above 255: at x 1919, y 1079 with noise 3 the sum is 374 + 0 + 3 =
        // 377, stored as 121.
        row[x] = static_cast<u8>((x + y) / 8 + edge + noise);
      } else {
        row[3 * x] = static_cast<u8>(x * 255 / img->Width + noise);
        row[3 * x + 1] = static_cast<u8>(y * 255 / img->Height + edge);
        row[3 * x + 2] = static_cast<u8>((x ^ y) / 4 + noise);
      }
    }
  }
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Case {
  const KitFormat* format;
  s32 bits, option;
  const char* label;
};

}  // namespace

int main() {
  const Case cases[] = {
      {&kKitBmp, 8, 0, "BMP 8"},           {&kKitBmp, 24, 0, "BMP 24"},       {&kKitPcx, 8, 0, "PCX 8 RLE"},
      {&kKitTga, 24, 1, "TGA 24 RLE"},     {&kKitGif, 8, 0, "GIF 8"},         {&kKitTiff, 8, 1, "TIFF 8 LZW"},
      {&kKitTiff, 24, 1, "TIFF 24 LZW"},   {&kKitTiff, 24, 2, "TIFF 24 PackBits"}, {&kKitPng, 8, 0, "PNG 8"},
      {&kKitPng, 24, 0, "PNG 24"},         {&kKitJpeg, 24, 90, "JPEG 24 q90"},
  };
  const u32 sizes[2][2] = {{640, 480}, {1920, 1080}};
  printf("%-18s %11s %12s %12s %10s\n", "format", "size", "save Mpx/s", "load Mpx/s", "bytes");
  for (const Case& c : cases) {
    for (const auto& sz : sizes) {
      Owned src, dst;
      allocimage(&src.k, static_cast<s32>(sz[0]), static_cast<s32>(sz[1]), c.bits);
      Fill(&src.k);
      const double mpx = sz[0] * sz[1] / 1e6;
      size_t bytes = 0;
      std::vector<u8> file;
      u32 saves = 0;
      auto t0 = std::chrono::steady_clock::now();
      do {
        OutBuffer out;
        if (c.format->save(&src.k, c.option, &out) != KIT_OK) return 1;
        // The buffer dies with each round, so the first file is copied out for the loads.
        if (saves++ == 0) file.assign(out.Data(), out.Data() + out.Size());
        bytes = out.Size();
      } while (Seconds(t0) < 0.5 || saves < 3);
      const double saveRate = mpx * saves / Seconds(t0);
      KitInfo info;
      ByteView view;
      view.data = file.data();
      view.size = file.size();
      if (c.format->info(view, &info) != KIT_OK) return 1;
      // The target's size comes from the saved file itself; its depth is 8 for 8 bits or fewer,
      // otherwise 24.
      allocimage(&dst.k, static_cast<s32>(info.Width), static_cast<s32>(info.Height), info.Bits <= 8 ? 8 : 24);
      u32 loads = 0;
      t0 = std::chrono::steady_clock::now();
      do {
        if (c.format->load(view, &dst.k, nullptr) != KIT_OK) return 1;
        loads++;
      } while (Seconds(t0) < 0.5 || loads < 3);
      const double loadRate = mpx * loads / Seconds(t0);
      printf("%-18s %5ux%-5u %12.1f %12.1f %10zu\n", c.label, sz[0], sz[1], saveRate, loadRate, bytes);
    }
  }
  return 0;
}
