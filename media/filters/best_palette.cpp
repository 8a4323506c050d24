// Computed palettes around the static colours.
#include "media/filters/best_palette.h"

#include <string.h>

#include "media/filters/colour_reduce.h"

// Rows 10 to 19 belong to entries 246 to 255, so row i of the upper half is entry 236 + i.
const u8 StaticColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

namespace {

const u32 kEntries = 256;
const u32 kStaticModeAlways = 1;
const u32 kStaticModeNone = 2;

// Widened before negating, so that the lowest s32 gives 2147483648 instead of overflowing.
u32 Abs(s32 v) { return v < 0 ? u32(-s64(v)) : u32(v); }

// Adds in 64 bits, so a huge count cannot wrap: first 200 with count 0xFFFFFFFF ends at 256.
u32 ClampedEnd(u32 first, u32 count) {
  const u64 end = u64(first) + count;
  return end > kEntries ? kEntries : u32(end);
}

}  // namespace

void PaletteWriteStaticColours(u8* palette) {
  memcpy(palette, StaticColours, 3 * kStaticLowEnd);
  memcpy(palette + 3 * kStaticHighStart, StaticColours[kStaticLowEnd],
         3 * (kEntries - kStaticHighStart));
}

// First 5 with count 245 ends at 250: AtStart is 10 - 5 = 5, AtEnd is 250 - 246 = 4, and entries
// 10 to 245 stay free.
PaletteReserve PaletteReserveFor(u32 first, u32 count) {
  PaletteReserve r = {0, 0};
  if (first >= kEntries) return r;
  const u32 end = ClampedEnd(first, count);
  if (first < kStaticLowEnd) r.AtStart = (end < kStaticLowEnd ? end : kStaticLowEnd) - first;
  const u32 highFrom = first > kStaticHighStart ? first : kStaticHighStart;
  if (end > highFrom) r.AtEnd = end - highFrom;
  return r;
}

void BestPaletteFromSource(u8* palette, const u8* sourcePalette, u32 first, u32 count,
                           u32 systemColourMode) {
  // With first above 256 the unsigned length would wrap, since ClampedEnd stops at 256.
  if (first < kEntries)
    memcpy(palette + 3 * first, sourcePalette + 3 * first, 3 * (ClampedEnd(first, count) - first));
  // Written after the copy so that the static colours win, at both ends of the palette even where
  // the range does not reach.
  if (systemColourMode == kStaticModeAlways) PaletteWriteStaticColours(palette);
}

u32* BestPaletteHistogram(MessageCallback callback) {
  u32* h = HistogramCreate();
  if (!h && callback) callback("Out of memory", 2);
  return h;
}

// A 300 x 200 copy with DestX -10, RightBorder 10, DestY 0 and BottomBorder 20 gives 320 x 220 -
// 60000 = 10400.
u64 PaletteFrameBorder(const PaletteFrame* f) {
  const u64 width = u64(Abs(f->DestX)) + f->CopiedColumns + f->RightBorder;
  const u64 height = u64(Abs(f->DestY)) + f->CopiedRows + f->BottomBorder;
  return width * height - u64(f->CopiedColumns) * f->CopiedRows;
}

void HistogramAddFrame(u32* histogram, const PaletteFrame* f) {
  for (u32 y = 0; y < f->CopiedRows; ++y) HistogramAddRow(histogram, &f->Rows, y, 0, f->CopiedColumns);
  // Bin 0 is black, so the whole border goes in as one addition that stops at the counter's limit.
  HistogramAddPixels(histogram, 0, PaletteFrameBorder(f));
}

void PaletteCountUsage(u32 usage[256], const u8* frame, u32 width, u32 height, u32 pitch) {
  memset(usage, 0, kEntries * sizeof(u32));
  if (!frame) return;
  for (u32 y = 0; y < height; ++y) {
    const u8* row = frame + size_t(y) * pitch;
    for (u32 x = 0; x < width; ++x) ++usage[row[x]];
  }
}

bool BestPaletteCompute(const BestPaletteJob* job) {
  // Worked on a copy, so that running out of memory leaves the palette as it was.
  u8 palette[3 * kEntries];
  memcpy(palette, job->Palette, sizeof palette);
  PaletteReserve reserve = {0, 0};
  if (job->SystemColourMode != kStaticModeNone) {
    PaletteWriteStaticColours(palette);
    // ColourReduce fills only the entries between the reserved ones and clears the bins of their
    // colours, so no free entry goes to a colour already held.
    reserve = PaletteReserveFor(job->First, job->Colours);
  }
  u32 usage[kEntries];
  PaletteCountUsage(usage, job->Frame, job->FrameWidth, job->FrameHeight, job->FramePitch);
  ColourReduceArgs args = {palette, job->Histogram, job->First, job->Colours,
                           reserve.AtStart, reserve.AtEnd, usage, job->Callback};
  const ColourReduceStatus status = ColourReduce(&args).Status;
  // A cancelled run is copied back too, with the static colours and whatever was placed before the
  // cancel.
  if (status != kColourReduceOutOfMemory) memcpy(job->Palette, palette, sizeof palette);
  return status == kColourReduceDone;
}
