// Graphics-input filters and computed palettes: milliseconds per frame of each pass over 100
// synthetic 320 x 240 frames (the best of three runs), and the time of a best palette over
// those 100 frames.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <functional>
#include <vector>

#include "media/filters/best_palette.h"
#include "media/filters/colour_reduce.h"
#include "media/filters/frame_filters.h"
#include "media/filters/ordered_dither.h"
#include "media/filters/resampler.h"

namespace {

const u32 kW = 320, kH = 240, kFrames = 100;

// Frame i: gradients that drift from frame to frame, a texture and some noise, so that the
// frames hold many colours and change like video.
std::vector<u32> SyntheticFrame(u32 i) {
  std::vector<u32> px(size_t(kW) * kH);
  // Seeding by frame number makes the noise differ between frames but repeat from run to run.
  u32 seed = 1 + i;
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; ++x) {
      seed = seed * 1103515245u + 12345u;
      const u32 noise = (seed >> 27) & 7;
      // Red drifts by two columns per frame: at x = 0, frame 10 starts from 20 * 255 / 320 = 15
      // before noise. The mask wraps sums above 255, so they can't spill into the neighbouring
      // channel.
      const u32 r = ((x + 2 * i) * 255 / kW + noise) & 255;
      const u32 g = ((y + i) * 255 / kH + ((x / 16 + y / 16) & 1) * 24) & 255;
      const u32 b = (((x ^ y) + 3 * i) / 2 + noise) & 255;
      px[size_t(y) * kW + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return px;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Takes the time for the whole set of 100 frames: 0.25 s prints as 2.5 ms per frame and 400 frames
// per second.
void Report(const char* what, double seconds) {
  printf("%-34s %8.3f ms/frame %9.1f frames/s\n", what, seconds * 1000 / kFrames,
         kFrames / seconds);
}

// Runs pass once per frame over all frames, three times; the fastest counts (the machine may
// be busy with other work).
void TimePass(const char* what, const std::vector<std::vector<u32>>& frames,
              const std::function<void(const FrameRows*)>& pass) {
  double best = 0;
  for (u32 round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::vector<u32>& f : frames) {
      // The pitch is in bytes, 320 * 4 = 1280, while the vector counts pixels.
      const FrameRows rows = FrameRowsArgb(f.data(), ptrdiff_t(kW) * 4);
      pass(&rows);
    }
    const double t = Seconds(start);
    // The first round is taken unconditionally because best starts at 0, which no measured time
    // would beat. Rounds of 0.30, 0.25 and 0.28 s leave 0.25.
    best = round == 0 || t < best ? t : best;
  }
  Report(what, best);
}

void TimeResample(const char* what, const std::vector<std::vector<u32>>& frames, u32 filter,
                  u32 w, u32 h) {
  // The resampler is built once, outside the timing, and reused for each frame, so the figure
  // covers the filtering alone and not its setup.
  Resampler* r = ResamplerCreate(filter, kW, kH, w, h);
  std::vector<u32> out(size_t(w) * h);
  TimePass(what, frames,
           [&](const FrameRows* src) { Resample(r, out.data(), ptrdiff_t(w) * 4, src); });
  ResamplerFree(r);
}

}  // namespace

int main() {
  std::vector<std::vector<u32>> frames;
  // The frames are made up front and kept in memory, about 30.7 MB of pixels, so generating them
  // is not part of the timings.
  for (u32 i = 0; i < kFrames; ++i) frames.push_back(SyntheticFrame(i));
  // Shared output for the passes that write 32-bit pixels at the source size. Each frame
  // overwrites the last, as only the time matters.
  std::vector<u32> work(size_t(kW) * kH);
  std::vector<u8> out24(size_t(kW) * kH * 3);
  printf("%u frames of %u x %u, 32-bit\n", kFrames, kW, kH);

  TimeResample("cubic 320x240 -> 640x480", frames, kResampleCubic, 640, 480);
  TimeResample("cubic 320x240 -> 160x120", frames, kResampleCubic, 160, 120);
  TimeResample("triangle 320x240 -> 240x180", frames, kResampleTriangle, 240, 180);
  TimeResample("box 320x240 -> 640x480", frames, kResampleBox, 640, 480);
  {
    Resampler* first = nullptr;
    Resampler* second = nullptr;
    // The same amount is packed into the upper and lower 16 bits, giving 0x0A000A00, so both
    // directions are softened equally.
    const SoftenRequest q = {kResampleCubic, kW, kH, kW, kH, 0x0A00u << 16 | 0x0A00u, 0};
    SoftenSetup(&first, &second, &q);
    // Holds the picture between the two passes. It has room for 320 x 240 pixels, so the first
    // resampler's output must not be larger than that.
    std::vector<u32> mid(size_t(kW) * kH);
    TimePass("softening 10% both ways (2 passes)", frames, [&](const FrameRows* src) {
      // The second pass reads what the first wrote, so the order is fixed and both must use the
      // same pitch for mid, taken from the first resampler's output width.
      Resample(first, mid.data(), ptrdiff_t(first->Width) * 4, src);
      const FrameRows m = FrameRowsArgb(mid.data(), ptrdiff_t(first->Width) * 4);
      Resample(second, work.data(), ptrdiff_t(kW) * 4, &m);
    });
    ResamplerFree(first);
    ResamplerFree(second);
  }
  TimePass("deinterlace even rows", frames,
           [&](const FrameRows* s) { Deinterlace(s, 1, work.data(), kW, kH); });
  // The option 9 is the 1 of the previous pass with bit 8 added, so the two lines show the cost of
  // blending.
  TimePass("deinterlace even rows, blended", frames,
           [&](const FrameRows* s) { Deinterlace(s, 9, work.data(), kW, kH); });
  TimePass("gamma 1.5", frames, [&](const FrameRows* s) { FilterGamma(s, work.data(), kW, kH, 1.5f); });
  TimePass("threshold 16", frames,
           [&](const FrameRows* s) { FilterThreshold(s, work.data(), kW, kH, 16); });
  TimePass("contrast clip 20", frames,
           [&](const FrameRows* s) { FilterContrastClip(s, work.data(), kW, kH, 20); });
  TimePass("brightness 120", frames,
           [&](const FrameRows* s) { FilterBrightness(s, work.data(), kW, kH, 120); });
  TimePass("median 3x3", frames, [&](const FrameRows* s) { Median3x3(s, work.data(), kW, kH); });
  TimePass("ordered dither to 24 bits", frames,
           [&](const FrameRows* s) { OrderedDither(s, out24.data(), kW, kH); });

  // A best palette over the 100 frames: the histogram of every frame, then one computation
  // of 236 colours around the static colours, against an output frame on screen.
  for (u32 round = 0; round < 2; ++round) {
    // Each round fills its own histogram from the same frames, so the two rounds differ only in
    // whether a screen is given.
    HistogramOwner h;
    h.Bins = BestPaletteHistogram(nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (const std::vector<u32>& f : frames) {
      // Zeroing the structure first leaves the fields not set below at zero.
      PaletteFrame pf = {};
      pf.Rows = FrameRowsArgb(f.data(), ptrdiff_t(kW) * 4);
      pf.CopiedColumns = kW, pf.CopiedRows = kH;
      HistogramAddFrame(h.Bins, &pf);
    }
    const double histogram = Seconds(start);
    u8 palette[768] = {};
    std::vector<u8> screen(size_t(kW) * kH);
    // Wraps to 8 bits and so spreads the screen over the palette indexes: 0, 2, 4, 7, 9 and so on.
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = u8(i * 7 / 3);
    u32 distinct = 0;
    // Counts occupied bins, so colours that share a bin count as one. It runs between the two
    // timed sections and adds to neither.
    for (u32 i = 0; i < kHistogramBins; ++i) distinct += h.Bins[i] != 0;
    const auto computeStart = std::chrono::steady_clock::now();
    // Round 0 passes no screen and round 1 passes the one filled above, which gives the two cases
    // named in the printout.
    const BestPaletteJob job = {palette, h.Bins, 0, 256, 0, round ? screen.data() : nullptr,
                                kW, kH, kW, nullptr};
    BestPaletteCompute(&job);
    const double compute = Seconds(computeStart);
    printf("best palette, 100 frames, %u colours, %s: histogram %.1f ms, reduce and place "
           "%.1f ms, total %.1f ms\n",
           distinct, round ? "with a frame on screen" : "first palette", histogram * 1000,
           compute * 1000, (histogram + compute) * 1000);
  }
  return 0;
}
