// Nanoseconds per source pixel of the copy to buffer for every family of destination formats:
// the integer routines against the SIMD ones, at 640x480 and 1280x720, unscaled and 2x in
// both directions, gray, from an odd source column, and the changed-block path with 10 % and
// 90 % of the blocks changed; memcpy of the 32-bit destination size for scale, and (native
// builds with libyuv) each family with a libyuv twin of the same memory order against it on
// the same frame (YV12 against libyuv's plane copy).
//
// usage: bench_copy [sse2|ssse3|avx2] -- the SIMD level (default: the best the processor has);
// a lower level also holds libyuv to the instruction sets up to it.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "presentation/copy_driver.h"
#include "presentation/copy_rgb.h"
#include "presentation/copy_rgb16.h"
#include "presentation/copy_yuv.h"

#if defined(QOR_HAVE_LIBYUV)
#include <libyuv.h>
#endif

namespace {

struct Frame {
  u32 Width, Height;
  std::vector<u8> Y, Cr, Cb, A;
  PlaneSet Set;
};

// A picture with smooth gradients and some noise, as decoded video looks.
void MakeFrame(Frame* f, u32 w, u32 h) {
  f->Width = w;
  f->Height = h;
  f->Y.resize(w * h);
  f->A.resize(w * h);
  f->Cr.resize(w / 2 * (h / 2));
  f->Cb.resize(w / 2 * (h / 2));
  u32 s = 12345;
  auto noise = [&] {
    s = s * 1664525u + 1013904223u;
    return (s >> 24) & 15;
  };
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) {
      f->Y[y * w + x] = (u8)(16 + (x * 200 / w + y * 19 / h + noise()) % 220);
      f->A[y * w + x] = (u8)((x + y) & 255);
    }
  for (u32 y = 0; y < h / 2; ++y)
    for (u32 x = 0; x < w / 2; ++x) {
      f->Cr[y * (w / 2) + x] = (u8)(64 + (x * 128 / (w / 2) + noise()) % 128);
      f->Cb[y * (w / 2) + x] = (u8)(64 + (y * 128 / (h / 2) + noise()) % 128);
    }
  memset(&f->Set, 0, sizeof f->Set);
  f->Set.Planes[kPlaneY] = {1, f->Y.data(), (ptrdiff_t)w};
  f->Set.Planes[kPlaneChroma1] = {1, f->Cr.data(), (ptrdiff_t)(w / 2)};
  f->Set.Planes[kPlaneChroma2] = {1, f->Cb.data(), (ptrdiff_t)(w / 2)};
  f->Set.Planes[kPlaneAlpha] = {1, f->A.data(), (ptrdiff_t)w};
}

struct FamilyRow {
  const char* Name;
  u32 Format;
  u32 Bpp;
  const CopyRoutineTable* Table;  // null: YV12
};

const FamilyRow kFamilies[] = {
    {"24-bit", 1, 3, &g_copy24},        {"24-bit rev", 2, 3, &g_copy24r},
    {"32-bit", 3, 4, &g_copy32},        {"32-bit rev", 4, 4, &g_copy32r},
    {"32-bit alpha", 5, 4, &g_copy32a}, {"32-bit rev alpha", 6, 4, &g_copy32ra},
    {"16-bit 5:6:5", 10, 2, &g_copy16}, {"4:4:4:4 alpha", 7, 2, &g_copy4444},
    {"5:5:5:1 alpha", 8, 2, &g_copy5551}, {"YUY2", 13, 2, &g_copyYuy2},
    {"UYVY", 14, 2, &g_copyUyvy},       {"YV12", 15, 1, nullptr},
};

#if defined(QOR_HAVE_LIBYUV)
// libyuv's conversion from I420 into the same memory order as a family of ours.
struct LibyuvTwin {
  size_t Family;  // index into kFamilies
  const char* Name;
  int (*Convert)(const uint8_t*, int, const uint8_t*, int, const uint8_t*, int, uint8_t*, int, int, int);
};

const LibyuvTwin kTwins[] = {
    {0, "I420ToRGB24", libyuv::I420ToRGB24}, {1, "I420ToRAW", libyuv::I420ToRAW},
    {2, "I420ToARGB", libyuv::I420ToARGB},   {3, "I420ToABGR", libyuv::I420ToABGR},
    {9, "I420ToYUY2", libyuv::I420ToYUY2},   {10, "I420ToUYVY", libyuv::I420ToUYVY},
};
#endif

template <class F>
double NsPerPixel(u32 pixels, F run) {
  run();  // warm up: tables, scratch rows, strategy votes
  run();
  double best = 1e30;
  for (int batch = 0; batch < 3; ++batch) {
    u32 calls = 0;
    auto start = std::chrono::steady_clock::now();
    double ns = 0;
    do {
      run();
      ++calls;
      ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    } while (ns < 4e7);
    best = std::min(best, ns / calls / pixels);
  }
  return best;
}

struct Setup {
  const Frame* F;
  const FamilyRow* Row;
  u32 Mode;
  bool Gray;
  bool Simd;
  const std::vector<u8>* Map;  // changed path when not null
  u32 SrcX;                    // the copy starts at this source column
};

double Measure(const Setup& s) {
  const Frame& f = *s.F;
  const u32 scale = s.Mode == 4 ? 2 : 1;
  const ptrdiff_t pitch = (ptrdiff_t)f.Width * scale * s.Row->Bpp;
  const u32 lines = f.Height * scale;
  std::vector<u8> dest(pitch * lines + (s.Row->Table ? 0 : pitch * lines / 2) + 64);
  const u32 flags = s.Row->Format | s.Mode << 28 | (s.Gray ? u32(kCopyGray) : 0u) | (s.Simd ? 0u : u32(kCopyNoMmx));
  PlaneSet* planes = const_cast<PlaneSet*>(&f.Set);
  YUV_init(s.Row->Format);
  return NsPerPixel(f.Width * f.Height, [&] {
    const u32 width = f.Width - s.SrcX;
    if (!s.Row->Table) {
      YUV_blit_YV12(dest.data(), 0, 0, (s32)pitch, lines, planes, s.SrcX, 0, width, f.Height, flags);
      return;
    }
    const CopyJob job = {s.Row->Table, dest.data(), 0,     0,        pitch, planes,
                         s.SrcX,       0,           width, f.Height, flags, nullptr};
    if (s.Map) {
      ConvBlitChanged(job, s.Map->data(), f.Width / 16);
    } else if (s.Row->Format == 13 || s.Row->Format == 14) {
      CopyPackedYuvRect(job);
    } else {
      ConvBlitRect(job);
    }
  });
}

std::vector<u8> ChangedMap(const Frame& f, u32 percent) {
  std::vector<u8> map((f.Width / 16) * (f.Height / 16) + 16, 0);
  u32 s = 777;
  for (size_t i = 0; i + 16 < map.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    map[i] = (s >> 8) % 100 < percent ? 1 : 0;
  }
  return map;
}

struct Level {
  const char* Name;
  CopySimd Simd;
  int LibyuvMask;  // the libyuv instruction sets up to the same level
};

#if defined(QOR_HAVE_LIBYUV)
const int kLibyuvSse2 = libyuv::kCpuInitialized | libyuv::kCpuHasX86 | libyuv::kCpuHasSSE2;
const Level kLevels[] = {{"sse2", kSimdSse2, kLibyuvSse2},
                         {"ssse3", kSimdSsse3, kLibyuvSse2 | libyuv::kCpuHasSSSE3},
                         {"avx2", kSimdAvx2, -1}};
#else
const Level kLevels[] = {{"sse2", kSimdSse2, -1}, {"ssse3", kSimdSsse3, -1}, {"avx2", kSimdAvx2, -1}};
#endif

const Level* ChosenLevel(int argc, char** argv) {
  const CopySimd best = CopyBestSimd();
  const Level* chosen = nullptr;
  for (const Level& level : kLevels) {
    if (argc > 1 ? strcmp(argv[1], level.Name) == 0 : level.Simd == best) chosen = &level;
  }
  if (chosen && chosen->Simd > best) {
    fprintf(stderr, "bench_copy: this processor has no %s\n", chosen->Name);
    return nullptr;
  }
  if (!chosen) fprintf(stderr, "usage: bench_copy [sse2|ssse3|avx2]\n");
  return chosen;
}

}  // namespace

int main(int argc, char** argv) {
  const Level* level = ChosenLevel(argc, argv);
  if (!level) return 2;
  Frame frames[2];
  MakeFrame(&frames[0], 640, 480);
  MakeFrame(&frames[1], 1280, 720);
  CopySelectSimd(level->Simd);
#if defined(QOR_HAVE_LIBYUV)
  libyuv::MaskCpuFlags(level->LibyuvMask);
#endif
  printf("Copy to buffer, ns per source pixel (integer / SIMD); SIMD = %s\n", level->Name);
  printf("%-17s %15s %15s %15s %15s %15s %15s %15s\n", "family", "640x480", "1280x720", "720p 2x2",
         "720p gray", "720p odd x", "720p chg 10%", "720p chg 90%");
  for (const FamilyRow& row : kFamilies) {
    printf("%-17s", row.Name);
    for (int col = 0; col < 7; ++col) {
      const Frame& f = frames[col == 0 ? 0 : 1];
      const bool changed = col >= 5;
      std::vector<u8> map;
      if (changed) map = ChangedMap(f, col == 5 ? 10 : 90);
      if (changed && !row.Table) {
        printf(" %15s", "-");
        continue;
      }
      Setup s{&f, &row, col == 2 ? 4u : 0u, col == 3, false, changed ? &map : nullptr, col == 4 ? 1u : 0u};
      const double integer = Measure(s);
      s.Simd = true;
      const double simd = Measure(s);
      printf("   %5.2f / %5.2f", integer, simd);
    }
    printf("\n");
  }
  for (const Frame& f : frames) {
    const size_t bytes = (size_t)f.Width * f.Height * 4;
    std::vector<u8> a(bytes, 1), b(bytes);
    const double copy = NsPerPixel(f.Width * f.Height, [&] { memcpy(b.data(), a.data(), bytes); });
    Setup s{&f, &kFamilies[2], 0, false, true, nullptr, 0};
    const double ours = Measure(s);
    printf("%ux%u: memcpy of the 32-bit destination %.3f ns/pixel; 32-bit SIMD copy %.3f (%.2fx memcpy)\n",
           f.Width, f.Height, copy, ours, ours / copy);
#if defined(QOR_HAVE_LIBYUV)
    {
      // YV12: libyuv's plane copy into the same layout (Y, then V, then U).
      const size_t luma = (size_t)f.Width * f.Height, chroma = luma / 4;
      std::vector<u8> out(luma + 2 * chroma);
      const double yuv = NsPerPixel(f.Width * f.Height, [&] {
        libyuv::I420Copy(f.Y.data(), (int)f.Width, f.Cb.data(), (int)f.Width / 2, f.Cr.data(), (int)f.Width / 2,
                         out.data(), (int)f.Width, out.data() + luma + chroma, (int)f.Width / 2, out.data() + luma,
                         (int)f.Width / 2, (int)f.Width, (int)f.Height);
      });
      Setup own{&f, &kFamilies[11], 0, false, true, nullptr, 0};
      const double mine = Measure(own);
      printf("%ux%u %-12s ours %.3f ns/pixel, libyuv %s %.3f; ours / libyuv = %.2f\n", f.Width, f.Height, "YV12",
             mine, "I420Copy", yuv, mine / yuv);
    }
    for (const LibyuvTwin& twin : kTwins) {
      const FamilyRow& row = kFamilies[twin.Family];
      std::vector<u8> out((size_t)f.Width * f.Height * row.Bpp);
      const double yuv = NsPerPixel(f.Width * f.Height, [&] {
        twin.Convert(f.Y.data(), (int)f.Width, f.Cb.data(), (int)f.Width / 2, f.Cr.data(), (int)f.Width / 2,
                     out.data(), (int)(f.Width * row.Bpp), (int)f.Width, (int)f.Height);
      });
      Setup own{&f, &row, 0, false, true, nullptr, 0};
      const double mine = Measure(own);
      printf("%ux%u %-12s ours %.3f ns/pixel, libyuv %s %.3f; ours / libyuv = %.2f\n", f.Width, f.Height,
             row.Name, mine, twin.Name, yuv, mine / yuv);
    }
#endif
  }
  return 0;
}
