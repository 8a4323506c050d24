// Colour reduction. A split of a box is scored from per-level sums instead of one pass over the
// box per candidate: for each channel set a colour belongs to the lower side from the level of
// its largest component in the set on, so bucketing the colours by that level and summing the
// buckets in level order gives every candidate side's weight, per-channel sum and sum of
// squares; a side's error around its mean follows from those three exactly, as
// sum n (v - mu)^2 = S2 - 2 mu S1 + mu^2 W per channel.
#include "media/filters/colour_reduce.h"

#include <stdio.h>
#include <string.h>

#include "decoder/allocator.h"
#include "media/filters/palette_place.h"

#define QOR_DIST(i) u16(((i) / 64 - (i) % 64) * ((i) / 64 - (i) % 64))
#define QOR_DIST4(i) QOR_DIST(i), QOR_DIST(i + 1), QOR_DIST(i + 2), QOR_DIST(i + 3)
#define QOR_DIST16(i) QOR_DIST4(i), QOR_DIST4(i + 4), QOR_DIST4(i + 8), QOR_DIST4(i + 12)
#define QOR_DIST64(i) QOR_DIST16(i), QOR_DIST16(i + 16), QOR_DIST16(i + 32), QOR_DIST16(i + 48)
#define QOR_DIST256(i) QOR_DIST64(i), QOR_DIST64(i + 64), QOR_DIST64(i + 128), QOR_DIST64(i + 192)
#define QOR_DIST1024(i) \
  QOR_DIST256(i), QOR_DIST256(i + 256), QOR_DIST256(i + 512), QOR_DIST256(i + 768)
const u16 ColourDistanceTable[4096] = {QOR_DIST1024(0), QOR_DIST1024(1024), QOR_DIST1024(2048),
                                       QOR_DIST1024(3072)};
#undef QOR_DIST1024
#undef QOR_DIST256
#undef QOR_DIST64
#undef QOR_DIST16
#undef QOR_DIST4
#undef QOR_DIST

// Red, green and blue; green and blue; red and blue; blue; red and green; green; red.
const u8 kColourSplitSets[7] = {7, 6, 5, 4, 3, 2, 1};

namespace {

const u32 kLevels = 64;
const u32 kSets = 7;
const u32 kWeights[3] = {30, 58, 12};
const u32 kFull = 0xFFFFFFFFu;
const u32 kMaxBoxes = 256;

// Weight, colour count and per-channel sums of a set of colours.
struct Moments {
  u64 weight;
  u32 colours;
  u64 s1[3], s2[3];
};

void Add(Moments* m, const Moments& o) {
  m->weight += o.weight;
  m->colours += o.colours;
  for (u32 k = 0; k < 3; ++k) m->s1[k] += o.s1[k], m->s2[k] += o.s2[k];
}

Moments Minus(const Moments& a, const Moments& b) {
  Moments m = a;
  m.weight -= b.weight;
  m.colours -= b.colours;
  for (u32 k = 0; k < 3; ++k) m.s1[k] -= b.s1[k], m.s2[k] -= b.s2[k];
  return m;
}

void MeanOf(const Moments& m, u8 mean[3]) {
  for (u32 k = 0; k < 3; ++k) mean[k] = u8(m.s1[k] * 4 / m.weight);
}

// The weighted error around the mean; unsigned arithmetic wraps exactly as the direct sum does.
u64 ErrorOf(const Moments& m, const u8 mean[3]) {
  u64 e = 0;
  for (u32 k = 0; k < 3; ++k) {
    const u64 mu = mean[k] >> 2;
    e += kWeights[k] * (m.s2[k] - 2 * mu * m.s1[k] + mu * mu * m.weight);
  }
  return e;
}

u32 LevelIn(u32 colour, u32 set) {
  u32 level = 0;
  for (u32 k = 0; k < 3; ++k)
    if (set & (1u << k) && ColourComponent(colour, k) > level) level = ColourComponent(colour, k);
  return level;
}

void SplitSmall(ColourBox* box, const u32* run) {
  const u32 low = run[0], high = run[box->Count > 1 ? 1 : 0];
  for (u32 k = 0; k < 3; ++k) {
    box->Split.LowMean[k] = u8(ColourComponent(low, k) * 4);
    box->Split.HighMean[k] = u8(ColourComponent(high, k) * 4);
  }
  box->Split.LowError = box->Split.HighError = 0;
  box->Split.LowCount = 1;
}

// Moves the lower side to the front, taking each colour that is not in it to the far end.
u32 PartitionRun(u32* run, u32 count, u32 set, u32 level) {
  u32 lo = 0, hi = count;
  while (lo < hi) {
    if (LevelIn(run[lo], set) <= level) {
      ++lo;
    } else {
      --hi;
      const u32 t = run[lo];
      run[lo] = run[hi];
      run[hi] = t;
    }
  }
  return lo;
}

}  // namespace

u32* HistogramCreate() {
  const u32 bytes = kHistogramBins * sizeof(u32);
  u32* h = static_cast<u32*>(MemAlloc(bytes + 64));
  if (h) memset(h, 0, bytes);
  return h;
}

void HistogramFree(u32* histogram) { MemFree(histogram); }

void HistogramAddPixels(u32* histogram, u32 bin, u64 pixels) {
  const u64 v = histogram[bin] + pixels;
  histogram[bin] = v > kFull ? kFull : u32(v);
}

void HistogramAddRow(u32* histogram, const FrameRows* frame, u32 y, u32 first, u32 count) {
  u32 px[256];
  for (u32 done = 0; done < count;) {
    const u32 n = count - done < 256 ? count - done : 256;
    FrameReadRow(frame, y, first + done, n, px);
    for (u32 i = 0; i < n; ++i) {
      u32& bin = histogram[HistogramBinOfArgb(px[i])];
      bin += bin != kFull;
    }
    done += n;
  }
}

void ColourBoxMean(const u32* colours, u32 count, const u32* histogram, u8 mean[3]) {
  u64 weight = 0, sum[3] = {0, 0, 0};
  for (u32 i = 0; i < count; ++i) {
    const u64 n = histogram[colours[i]];
    weight += n;
    for (u32 k = 0; k < 3; ++k) sum[k] += n * ColourComponent(colours[i], k);
  }
  for (u32 k = 0; k < 3; ++k) mean[k] = weight ? u8(sum[k] * 4 / weight) : 0;
}

u64 ColourSplitMeasure(const u32* colours, u32 count, const u32* histogram, const u8 mean[3]) {
  u64 e = 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 c = colours[i];
    u64 d = 0;
    for (u32 k = 0; k < 3; ++k)
      d += kWeights[k] * u64(ColourDistanceTable[(mean[k] >> 2) * 64 + ColourComponent(c, k)]);
    e += histogram[c] * d;
  }
  return e;
}

void ColourSplitBest(ColourBox* box, u32* colours, const u32* histogram) {
  u32* run = colours + box->First;
  if (box->Count <= 2) {
    SplitSmall(box, run);
    return;
  }
  Moments buckets[kSets][kLevels];
  memset(buckets, 0, sizeof buckets);
  Moments total = {};
  for (u32 i = 0; i < box->Count; ++i) {
    const u32 c = run[i];
    Moments one = {histogram[c], 1, {}, {}};
    for (u32 k = 0; k < 3; ++k) {
      const u64 v = ColourComponent(c, k);
      one.s1[k] = one.weight * v;
      one.s2[k] = one.weight * v * v;
    }
    Add(&total, one);
    for (u32 s = 0; s < kSets; ++s) Add(&buckets[s][LevelIn(c, kColourSplitSets[s])], one);
  }
  Moments lower[kSets] = {};
  bool found = false;
  u64 best = 0;
  u32 bestSet = 0, bestLevel = 0;
  ColourSplit split = {};
  for (u32 level = 0; level < kLevels; ++level) {
    for (u32 s = 0; s < kSets; ++s) {
      Add(&lower[s], buckets[s][level]);
      if (!lower[s].colours || lower[s].colours == total.colours) continue;
      const Moments upper = Minus(total, lower[s]);
      ColourSplit c;
      MeanOf(lower[s], c.LowMean);
      MeanOf(upper, c.HighMean);
      c.LowError = ErrorOf(lower[s], c.LowMean);
      c.HighError = ErrorOf(upper, c.HighMean);
      c.LowCount = lower[s].colours;
      if (found && c.LowError + c.HighError >= best) continue;
      found = true;
      best = c.LowError + c.HighError;
      bestSet = kColourSplitSets[s];
      bestLevel = level;
      split = c;
    }
  }
  if (!found) {
    // Distinct colours always differ in some channel, so a split exists; should none, the
    // box gains nothing by splitting and is never split.
    SplitSmall(box, run);
    box->Split.LowError = box->Error;
    return;
  }
  PartitionRun(run, box->Count, bestSet, bestLevel);
  box->Split = split;
}

namespace {

s64 GainOf(const ColourBox& b) {
  return s64(b.Error) - s64(b.Split.LowError) - s64(b.Split.HighError);
}

// The box whose split gains most (the first of equal gains); -1 when no split gains.
s32 BoxToSplit(const ColourBox* boxes, u32 made) {
  s32 choice = -1;
  s64 best = 0;
  for (u32 i = 0; i < made; ++i) {
    const s64 g = GainOf(boxes[i]);
    if (g > best) best = g, choice = s32(i);
  }
  return choice;
}

void SplitBox(ColourBox* boxes, u32 chosen, u32 made) {
  ColourBox& b = boxes[chosen];
  ColourBox& n = boxes[made];
  memset(&n, 0, sizeof n);
  n.First = b.First + b.Split.LowCount;
  n.Count = b.Count - b.Split.LowCount;
  memcpy(n.Mean, b.Split.HighMean, 3);
  n.Error = b.Split.HighError;
  b.Count = b.Split.LowCount;
  memcpy(b.Mean, b.Split.LowMean, 3);
  b.Error = b.Split.LowError;
}

bool Cancels(MessageCallback cb, const char* text, s32 level) {
  return cb && (cb(text, level) & 0xFF) != 0;
}

// Splits until `wanted` boxes; false when a progress answer cancelled.
bool MakeBoxes(ColourBox* boxes, u32* made, u32 wanted, u32* colours, const u32* histogram,
               MessageCallback cb) {
  if (wanted <= 1) return true;
  u32 newest = 0;
  for (;;) {
    char text[64];
    snprintf(text, sizeof text, "Reducing the number of colors (%i%%)...",
             int((*made - 1) * 100 / wanted + 1));
    if (Cancels(cb, text, *made == 1 ? 1 : 0)) return false;
    ColourSplitBest(&boxes[newest], colours, histogram);
    const s32 chosen = BoxToSplit(boxes, *made);
    if (chosen < 0) return true;
    SplitBox(boxes, u32(chosen), *made);
    ColourSplitBest(&boxes[chosen], colours, histogram);
    newest = (*made)++;
    if (*made >= wanted) return true;
  }
}

void ClearPaletteBins(u32* histogram, const u8* palette, u32 from, u32 to) {
  for (u32 e = from; e < to; ++e) {
    const u8* c = palette + 3 * e;
    histogram[HistogramBinOfRgb(c[0], c[1], c[2])] = 0;
  }
}

ColourReduceResult OutOfMemory(MessageCallback cb) {
  if (cb) cb("Out of memory", 2);
  return {0, kColourReduceOutOfMemory};
}

}  // namespace

ColourReduceResult ColourReduce(const ColourReduceArgs* a) {
  const u32 first = a->First < 256 ? a->First : 256;
  const u32 count = a->Count < 256 - first ? a->Count : 256 - first;
  const u32 r1 = a->ReservedStart < count ? a->ReservedStart : count;
  const u32 r2 = a->ReservedEnd < count - r1 ? a->ReservedEnd : count - r1;
  ClearPaletteBins(a->Histogram, a->Palette, first, first + r1);
  ClearPaletteBins(a->Histogram, a->Palette, first + count - r2, first + count);
  const u32 wanted = count - r1 - r2 < kMaxBoxes ? count - r1 - r2 : kMaxBoxes;
  u32 distinct = 0;
  for (u32 i = 0; i < kHistogramBins; ++i) distinct += a->Histogram[i] != 0;
  if (!distinct || !wanted) return {0, kColourReduceDone};
  u32* colours = static_cast<u32*>(MemAlloc(distinct * sizeof(u32)));
  if (!colours) return OutOfMemory(a->Callback);
  for (u32 i = 0, n = 0; i < kHistogramBins; ++i)
    if (a->Histogram[i]) colours[n++] = i;

  ColourBox boxes[kMaxBoxes];
  memset(&boxes[0], 0, sizeof boxes[0]);
  boxes[0].Count = distinct;
  ColourBoxMean(colours, distinct, a->Histogram, boxes[0].Mean);
  boxes[0].Error = ColourSplitMeasure(colours, distinct, a->Histogram, boxes[0].Mean);
  u32 made = 1;
  const bool finished = MakeBoxes(boxes, &made, wanted, colours, a->Histogram, a->Callback);
  MemFree(colours);

  u8 rgb[3 * kMaxBoxes];
  for (u32 i = 0; i < made; ++i) memcpy(rgb + 3 * i, boxes[i].Mean, 3);
  if (Cancels(a->Callback, "Minimizing palette changes...", 1))
    return {0, kColourReduceCancelled};
  if (!PaletteMinimizeChanges(a->Palette, first + r1, wanted, rgb, made, a->Usage))
    return OutOfMemory(a->Callback);
  return {made, finished ? kColourReduceDone : kColourReduceCancelled};
}
