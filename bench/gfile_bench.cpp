// Graphics input end to end: GFileGet frames per second over a sequence of 640 x 480 24-bit
// stills (to 32-bit pixels, to 8-bit with a computed palette, and scaled with the cubic filter
// to 320 x 240), and GFileBestPalette over 100 frames of 320 x 240. The stills are written to
// the temporary folder first and removed at the end.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>

#include "media/imaging/imaging.h"
#include "qorutil.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Returns a path prefix and not just a folder, so callers append the rest of the file name
// directly. An unset or empty TMPDIR falls back to /tmp.
std::string Folder() {
  const char* t = getenv("TMPDIR");
  return std::string(t && *t ? t : "/tmp") + "/gfile_bench_";
}

// Frame i: drifting gradients with a texture and noise, many colours per frame.
void WriteStills(const std::string& prefix, u32 w, u32 h, u32 frames) {
  KitImage image{};
  // One image serves the whole sequence: each frame overwrites its pixels before being saved.
  allocimage(&image, s32(w), s32(h), 24);
  u32 seed = 1;
  for (u32 i = 0; i < frames; ++i) {
    for (u32 y = 0; y < h; ++y) {
      // Rows are stored bottom-up: with h = 480, the top row y = 0 goes to row 479 in memory.
      u8* row = image.Pixels + size_t(h - 1 - y) * image.Pitch;
      for (u32 x = 0; x < w; ++x) {
        seed = seed * 1103515245u + 12345u;
        const u32 noise = (seed >> 27) & 7;
        // Values above 255 wrap in the cast, which adds hard colour steps to the gradients.
        row[3 * x] = u8(((x ^ y) + 3 * i) / 2 + noise);
        row[3 * x + 1] = u8((y + i) * 255 / h + ((x / 16 + y / 16) & 1) * 24);
        row[3 * x + 2] = u8((x + 2 * i) * 255 / w + noise);
      }
    }
    char name[256];
    // Numbers start at 1 and have three digits, so 30 frames give 001 to 030, matching the three
    // question marks and the range that main puts in the sequence name.
    snprintf(name, sizeof name, "%s%03u.bmp", prefix.c_str(), i + 1);
    savebmp(name, &image, KIT_BMP_PLAIN);
  }
  freeimage(&image);
}

void RemoveStills(const std::string& prefix, u32 frames) {
  for (u32 i = 0; i < frames; ++i) {
    char name[256];
    // Must build exactly the names WriteStills used, or the stills stay behind in the temporary
    // folder.
    snprintf(name, sizeof name, "%s%03u.bmp", prefix.c_str(), i + 1);
    remove(name);
  }
}

void TimeGet(const char* what, const std::string& sequence, u32 flags, s32 width, s32 height) {
  // Only flags, width and height differ between the timed runs; the other settings are fixed here.
  GFile* g = GFileOpen(sequence.c_str(), flags, 0, 0, 0, 0, width, height, 0, 0, 0, 0, 0, 0, 0,
                       0, 256, 0, 0, 0, nullptr, nullptr, nullptr);
  if (!g) {
    printf("%-40s could not open %s\n", what, sequence.c_str());
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  // Counts the frames actually delivered. The loop ends at the first failed GFileGet, so the
  // averages divide by this count and not by the expected one. Opening the sequence is not timed.
  u32 frames = 0;
  while (frames < g->OutputFrameCount && GFileGet(g, 0, 0, 0, 100, 1.0f, 0)) ++frames;
  const double s = Seconds(start);
  printf("%-40s %8.2f ms/frame %8.1f frames/s (%ux%u)\n", what, s * 1000 / frames, frames / s,
         g->Width, g->Height);
  GFileClose(g);
}

}  // namespace

int main() {
  const u32 kFrames = 30, kPaletteFrames = 100;
  const std::string big = Folder() + "big", small = Folder() + "small";
  WriteStills(big, 640, 480, kFrames);
  WriteStills(small, 320, 240, kPaletteFrames);
  const std::string bigSequence = big + "???.bmp*1-" + std::to_string(kFrames);
  const std::string smallSequence = small + "???.bmp*1-" + std::to_string(kPaletteFrames);

  TimeGet("GFileGet 640x480 to 32-bit", bigSequence, 0, 0, 0);
  TimeGet("GFileGet 640x480 to 8-bit, computed", bigSequence, 2, 0, 0);
  TimeGet("GFileGet 640x480 cubic to 320x240", bigSequence, 0, 320, 240);

  GFile* source = GFileOpen(smallSequence.c_str(), 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                            kPaletteFrames, 0, 256, 0, 0, 2, nullptr, nullptr, nullptr);
  // If the sequence can't be opened, this measurement is skipped without a message and the stills
  // are still removed below.
  if (source) {
    // 256 entries of three bytes.
    u8 palette[768] = {};
    const auto start = std::chrono::steady_clock::now();
    const u32 analysed = GFileBestPalette(source, palette, nullptr, 320, 240, 320, 0, 0, 0, 0, 0,
                                          0, 0, 100, 1.0f, 0);
    // The time is for the whole call, not per frame; the returned count shows how many frames it
    // covers.
    printf("%-40s %8.1f ms (%u frames analysed)\n", "GFileBestPalette 100 x 320x240",
           Seconds(start) * 1000, analysed);
    GFileClose(source);
  }
  RemoveStills(big, kFrames);
  RemoveStills(small, kPaletteFrames);
  return 0;
}
