// Colour reduction: a histogram of colours at 6 bits per channel, cut into boxes by repeated
// best splits until the wanted number of colours, whose means become palette entries.
#ifndef MEDIA_FILTERS_COLOUR_REDUCE_H
#define MEDIA_FILTERS_COLOUR_REDUCE_H

#include "media/filters/pixel_fetch.h"
#include "qor_types.h"
#include "qorutil.h"

// ---- Histogram: one 32-bit counter per 18-bit colour, red in the top 6 bits, blue lowest.
const u32 kHistogramBins = 262144;

inline u32 HistogramBinOfRgb(u32 red, u32 green, u32 blue) {
  return (red >> 2) << 12 | (green >> 2) << 6 | (blue >> 2);
}
inline u32 HistogramBinOfArgb(u32 pixel) {
  return HistogramBinOfRgb(ArgbChannel(pixel, 2), ArgbChannel(pixel, 1), ArgbChannel(pixel, 0));
}
// The 6-bit component k (0 red, 1 green, 2 blue) of an 18-bit colour.
inline u32 ColourComponent(u32 colour, u32 k) { return (colour >> (12 - 6 * k)) & 63; }

// Zeroed counters; null when out of memory.
u32* HistogramCreate();
void HistogramFree(u32* histogram);

// Scoped owner of a histogram.
struct HistogramOwner {
  u32* Bins = nullptr;
  HistogramOwner() = default;
  HistogramOwner(const HistogramOwner&) = delete;
  HistogramOwner& operator=(const HistogramOwner&) = delete;
  ~HistogramOwner() { HistogramFree(Bins); }
};

// Counts count pixels of row y of frame from column first on (16-bit 5-5-5 components count as
// twice their 5-bit value, 8-bit pixels by their palette colour). Counters stop at 0xFFFFFFFF.
void HistogramAddRow(u32* histogram, const FrameRows* frame, u32 y, u32 first, u32 count);
// Adds pixels of one colour bin, also stopping at 0xFFFFFFFF.
void HistogramAddPixels(u32* histogram, u32 bin, u64 pixels);

// Entry m x 64 + v is (m - v)^2 for 6-bit values m and v.
extern const u16 ColourDistanceTable[4096];

// ---- Boxes over a list of distinct colours (18-bit values of non-empty bins).
struct ColourSplit {
  u8 LowMean[3], HighMean[3];  // red, green, blue
  u64 LowError, HighError;
  u32 LowCount;  // colours of the lower side, which comes first in the run
};

struct ColourBox {
  u32 First, Count;  // the run colours[First .. First + Count)
  u8 Mean[3];        // red, green, blue
  u64 Error;
  ColourSplit Split;
};

// Per channel the count-weighted sum of the 6-bit values times 4 over the total count,
// rounded down.
void ColourBoxMean(const u32* colours, u32 count, const u32* histogram, u8 mean[3]);
// Sum over the colours of count x (30 dR^2 + 58 dG^2 + 12 dB^2), each d the colour's 6-bit
// component minus the mean's component divided by 4.
u64 ColourSplitMeasure(const u32* colours, u32 count, const u32* histogram, const u8 mean[3]);

// The channel sets a split may cut, in the order they are tried at each level; bit 0 red,
// bit 1 green, bit 2 blue.
extern const u8 kColourSplitSets[7];

// Finds the split of the box with the smallest total error: at each level L from 0 to 63 and
// for each channel set in order, the lower side holds the colours whose components in the set
// are all at most L (the first of equal totals stays). Reorders the run so that the lower side
// comes first and records the split in box->Split. A box of one or two colours splits into its
// first colour and its second (one colour: itself twice).
void ColourSplitBest(ColourBox* box, u32* colours, const u32* histogram);

// ---- The reduction of a histogram into a palette range.
struct ColourReduceArgs {
  u8* Palette;      // 768 bytes, red, green, blue; entries outside the range are only read
  u32* Histogram;   // the bins of the reserved entries' colours are cleared
  u32 First, Count;                 // the range to fill
  u32 ReservedStart, ReservedEnd;   // entries at the range's ends that already hold colours
  const u32* Usage;                 // 256 pixel counts of the picture on screen, or null
  MessageCallback Callback;         // null: silent
};

enum ColourReduceStatus : u32 {
  kColourReduceDone,
  kColourReduceCancelled,    // an answer to a progress message
  kColourReduceOutOfMemory,  // reported as "Out of memory"; the palette is unchanged
};

struct ColourReduceResult {
  u32 Colours;  // colours placed into the range
  ColourReduceStatus Status;
};

// Reduces the histogram to Count - ReservedStart - ReservedEnd colours at most and places them
// into the entries from First + ReservedStart on with the fewest visible changes. Progress goes
// to the callback as "Reducing the number of colors (%i%%)..." (level 1 first, then 0); an
// answer with a non-zero low byte stops the splitting, places the colours made so far and
// reports the cancel. "Minimizing palette changes..." (level 1) precedes the placing; an
// answer to it cancels before anything is placed.
ColourReduceResult ColourReduce(const ColourReduceArgs* args);

#endif
