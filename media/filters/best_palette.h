// The computed palettes of 8-bit graphics input: the standard static colours, the reserved
// entries they take from a range, the per-frame histogram accumulation and the final palette
// computation, for GFileBestPalette and GFileGet to drive.
//
// GFileBestPalette(src, palette, out, width, height, pitch, dx, dy, right, bottom, filters...)
// drives them as follows (src is the palette-source GFile; first and colours are its current
// first entry and colours per computation):
//   1. no frame pending: GFileStepFrames(src, filters...) and mark it pending.
//   2. palette mode 0, PaletteInterval >= 32000 and current bits <= 8:
//        BestPaletteFromSource(palette, src's source palette, first, colours, SystemColourMode);
//        clear the pending mark; return 65536 when src has ended, else 1.
//   3. HistogramOwner h; h.Bins = BestPaletteHistogram(callback); none: return 0.
//      frames = 0, result = 0; for at most PaletteInterval frames:
//        progress "%s frame %li of %li..." (level 1 first, then 0); cancelled: return 0;
//        take the pending frame (clearing the mark) or read the next one; with palette mode 2
//        a frame (not the first) whose source palette changed stays pending and ends the loop;
//        HistogramAddFrame(h.Bins, &frame) with the frame after src's chain: rows from its
//        first copied pixel, the copied columns and rows and the caller's borders (dx, dy,
//        right, bottom);
//        src has ended: result = 65536, end the loop; else ++frames.
//      result = result ? result : frames;
//   4. BestPaletteCompute(&job) with palette, h.Bins, first, colours, SystemColourMode, the
//      caller's output frame (out, width, height, pitch; null before the first frame) and the
//      callback; false (cancelled or out of memory): return 0.
//   5. return result.
// GFileGet, per output frame of 8-bit output with a computed palette:
//   if (PaletteCountdownDue(&g->PaletteCountdown)) {
//     ... open the palette source, GFileBestPalette(...) -> r;
//     g->PaletteCountdown = PaletteCountdownAfter(r);
//     if (PaletteSourceFinished(r)) close the palette source;
//     if (r == 0) return 0;   // cancelled, or out of memory (already reported)
//   }
#ifndef MEDIA_FILTERS_BEST_PALETTE_H
#define MEDIA_FILTERS_BEST_PALETTE_H

#include "media/filters/pixel_fetch.h"
#include "qor_types.h"
#include "qorutil.h"

// The 20 standard Windows static colours: entries 0-9, then 246-255, red, green, blue.
extern const u8 StaticColours[20][3];
const u32 kStaticLowEnd = 10;      // entries 0 .. 9
const u32 kStaticHighStart = 246;  // entries 246 .. 255

void PaletteWriteStaticColours(u8* palette);

// The entries of [first, first + count) that the static colours hold: those below 10 at the
// range's start and those from 246 on at its end, each only as far as the range reaches.
struct PaletteReserve {
  u32 AtStart, AtEnd;
};
PaletteReserve PaletteReserveFor(u32 first, u32 count);

// Copies entries [first, first + count) of the source palette, then the static colours with
// SystemColourMode 1.
void BestPaletteFromSource(u8* palette, const u8* sourcePalette, u32 first, u32 count,
                           u32 systemColourMode);

// A zeroed histogram; null after reporting "Out of memory" at level 2.
u32* BestPaletteHistogram(MessageCallback callback);

// One frame of the palette source after its filter chain, as the caller's frame will show it.
struct PaletteFrame {
  FrameRows Rows;  // from the first copied pixel
  u32 CopiedColumns, CopiedRows;
  s32 DestX, DestY;  // destination offsets: minus the left and top borders (0 without)
  u32 RightBorder, BottomBorder;
};

// The black pixels around the copied window: the whole frame less the copied part.
u64 PaletteFrameBorder(const PaletteFrame* frame);
// Counts the copied pixels and adds the border to black.
void HistogramAddFrame(u32* histogram, const PaletteFrame* frame);

// How many pixels of the frame (8-bit indices) show each entry.
void PaletteCountUsage(u32 usage[256], const u8* frame, u32 width, u32 height, u32 pitch);

struct BestPaletteJob {
  u8* Palette;     // 768 bytes, red, green, blue
  u32* Histogram;  // the frames analysed; changed by the computation, freed by the caller
  u32 First, Colours;
  u32 SystemColourMode;  // other than 2: the static colours are written and kept
  const u8* Frame;       // the caller's output frame (8-bit indices), or null
  u32 FrameWidth, FrameHeight, FramePitch;
  MessageCallback Callback;
};

// Writes the static colours (unless SystemColourMode is 2) and fills the rest of the range
// from the histogram, moving the picture on screen as little as possible. False when a progress
// answer cancelled (the palette holds what was made before) or when out of memory ("Out of
// memory" reported at level 2, the palette as it was).
bool BestPaletteCompute(const BestPaletteJob* job);

// ---- GFileGet's palette countdown: signed, so that an answer of 0 is due again at once.
// GFileBestPalette answers 65536 when the palette source ended, 0 when it was cancelled or
// could not work, else the frames analysed.
const u32 kBestPaletteSourceEnded = 65536;
// One output frame's step; true when a new palette is due.
inline bool PaletteCountdownDue(s32* countdown) { return --*countdown < 0; }
inline s32 PaletteCountdownAfter(u32 result) { return s32(result) - 1; }
// Whether the palette source is done with: it ended, or the computation did not finish.
inline bool PaletteSourceFinished(u32 result) {
  return result == kBestPaletteSourceEnded || result == 0;
}

#endif
