// GFileGet and its frame pipeline: rate conversion by reading, skipping or repeating source
// frames, each read under the crash guard, the filter chain, and the output conversion into
// 32-bit pixels or 8-bit indices with the source's palette or a computed one. Also GFileReset,
// GFileBestPalette and the list kind's reader.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "decoder/allocator.h"
#include "media/common/muldiv.h"
#include "media/filters/best_palette.h"
#include "media/filters/colour_reduce.h"
#include "media/filters/frame_filters.h"
#include "media/filters/ordered_dither.h"
#include "media/filters/resampler.h"
#include "media/graphics_input/gfile.h"

// ReadOne picks the text by the Place of the handle's reader, so the order here must follow the
// place values. It is printed through a "%s" format, never as the format itself.
const char* const kGFileFaultWarnings[kFaultPlaces] = {
    "Crashed while reading this Plimmer file (possibly corrupted)!!\n\nThe QOR Video Tools will "
    "attempt to work around the crash.",
    "Crashed while reading this Plimmer file (possibly corrupted)!!\n\nThe QOR Video Tools will "
    "attempt to work around the crash.",
    "Crashed while reading this Vexa file (possibly corrupted)!!\n\nThe QOR Video Tools will "
    "attempt to work around the crash.",
    "Crashed while reading this Vexa file (possibly corrupted)!!\n\nThe QOR Video Tools will "
    "attempt to work around the crash.",
    "Crashed while reading this RLA file (possibly corrupted)!!\n\nThe QOR Video Tools will "
    "attempt to work around the crash.",
    "Windows crashed while reading this AVI file (possibly corrupted)!!\n\nThe QOR Video Tools "
    "will attempt to work around the crash.",
    "QuickTime crashed while reading this file (possibly corrupted)!!\n\nThe QOR Video Tools "
    "will attempt to work around the crash.",
    "DirectShow crashed while reading this file (possibly corrupted)!!\n\nThe QOR Video Tools "
    "will attempt to work around the crash.",
    "Crashed while reading this file (possibly corrupted)!!\n\nThe QOR Video Tools will attempt "
    "to work around the crash.",
};
const char kGFileCrashNotice[] = "Crash while reading input file...";

namespace {

// One cache slot for each colour key of six bits a channel: 64 x 64 x 64 = 262144. NearestInRange
// unpacks the same layout.
const u32 kCacheEntries = 262144;
// Added to a palette entry before it is stored in a cache slot, so that a zeroed slot reads as
// empty even though entry 0 is a valid answer. Entry 37 is stored as 293, and filled slots lie in
// 256 to 511.
const u16 kCacheFilled = 256;
const char kFrameProgress[] = "%s frame %li of %li...";
const char kPaletteSourcePrefix[] = "Analyzing colors in";
const char kPaletteSourceError[] = "Error opening palette graphics file.";
const char kOutOfMemory[] = "Out of memory";

// GFileSkipWarned: one flag per place, for the whole process.
bool g_faultWarned[kFaultPlaces];

FrameRows RowsOf(const GFileFrame& f) {
  return FrameRows{f.First, f.Pitch, RowFetchFor(PixelFormForBits(f.Bits, f.Is555 != 0), f.Palette)};
}

// An existing block is kept without a look at its size, so a caller whose size can grow has to
// free it first, as RowScratchFor does. The size comes in as 64 bits and is checked before it is
// narrowed; otherwise a huge frame could wrap to a small allocation. On failure the pointer stays
// null and a later call tries again.
template <class T>
bool Allocate(T** block, u64 bytes, bool zero) {
  if (*block) return true;
  if (bytes > 0xFFFFFFF0u) return false;
  *block = static_cast<T*>(MemAlloc(u32(bytes)));
  if (*block && zero) memset(*block, 0, size_t(bytes));
  return *block != nullptr;
}

// Two buffers are enough for a chain of any length, because each pass reads one and writes the
// other. Both hold a 32-bit frame of the scaled size: 640 x 480 needs 1228804 bytes.
bool WorkBuffers(GFileState* g) {
  const u64 bytes = u64(g->Head.ScaledWidth) * g->Head.ScaledHeight * 4 + 4;
  return Allocate(&g->Head.Work[0], bytes, false) && Allocate(&g->Head.Work[1], bytes, false);
}

// A row of 32-bit pixels as wide as the frame being written (a list's entries each have their
// own width).
bool RowScratchFor(GFileState* g, u32 pixels) {
  if (g->RowScratch && g->RowScratchPixels >= pixels) return true;
  MemFree(g->RowScratch);
  g->RowScratch = nullptr;
  // Cleared together with the pointer, so a failed allocation does not leave a width that claims a
  // buffer.
  g->RowScratchPixels = 0;
  if (!Allocate(&g->RowScratch, u64(pixels) * 4 + 4, false)) return false;
  g->RowScratchPixels = pixels;
  return true;
}

// ---- The filter chain.
struct Chain {
  // What the next pass reads: at first the reader's own rows, later the work buffer the last pass
  // wrote.
  FrameRows Rows;
  u32 Bits;
  u32 Next;  // the work buffer the next pass writes
  // Set once a pass has written a work buffer. Right after the resamplers it tells whether the
  // rows already have the scaled size.
  bool Ran;
};

// Runs one pass from the current rows into the free work buffer, then makes that buffer the input
// and flips Next between 0 and 1. The pass therefore never writes over the rows it is reading. It
// suits only passes that write 32-bit pixels at the scaled size.
template <class Pass>
void RunPass(GFileState* g, Chain* c, const Pass& pass) {
  u32* out = g->Head.Work[c->Next];
  pass(&c->Rows, out);
  c->Rows = FrameRowsArgb(out, ptrdiff_t(g->Head.ScaledWidth) * 4);
  c->Bits = 32;
  c->Next ^= 1;
  c->Ran = true;
}

// Leaves in Current the frame that WriteRows will convert. Current starts as a copy of Frame, so
// without a pass it points at the reader's rows and keeps their depth. The answer is false when
// memory runs out or the frame cannot be brought to the scaled size, and ReadOne turns that into a
// failed step.
bool RunChain(GFileState* g, const GFileFilters* f) {
  GFile* h = &g->Head;
  g->Current = g->Frame;
  if (h->Kind == GFILE_LIST) return true;  // the entries ran their own chains
  const u32 w = h->ScaledWidth, ht = h->ScaledHeight;
  SoftenRequest request{h->ResampleFilter, g->Frame.Width, g->Frame.Height, w, ht, f->Soften,
                        g->DeinterlaceMode};
  // Mode 1 forces dithering. Mode 0 dithers only for 8-bit output from frames deeper than 8 bits,
  // and only with at least 10 source frames. Any other mode, such as the 2 given to a palette
  // file, leaves it off.
  const bool dither = g->DitherMode == 1 ||
                      (g->DitherMode == 0 && !h->Output32 && g->Frame.Bits > 8 &&
                       h->SourceFrameCount >= 10);
  // The blend bit alone asks for vertical softening: the plan holds it.
  const SoftenPlan plan = SoftenPlanFor(&request);
  const bool anyPass = plan.First.Width || plan.Second.Width ||
                       (g->DeinterlaceMode & kDeinterlaceFieldMask) ||
                       fabsf(f->Gamma - 1.0f) > 0.0001f || f->Threshold || f->ContrastClip ||
                       f->Brightness != 100 || f->Median || dither;
  // Leaving here matters for 8-bit sources: any pass turns the frame into 24 or 32-bit pixels, and
  // WriteOutput could then no longer use its indices with the source's palette.
  if (!anyPass) return true;
  if (!WorkBuffers(g) || !SoftenSetup(&h->Resample[0], &h->Resample[1], &request)) {
    GFileReport(g, MESSAGE_ERROR, kOutOfMemory);
    return false;
  }
  Chain c{RowsOf(g->Frame), g->Frame.Bits, 0, false};
  // Not done through RunPass, because a resampler writes rows of its own width, which need not be
  // the scaled width. Either slot may be null.
  for (Resampler* r : h->Resample) {
    if (!r) continue;
    u32* out = h->Work[c.Next];
    Resample(r, out, ptrdiff_t(r->Width) * 4, &c.Rows);
    c.Rows = FrameRowsArgb(out, ptrdiff_t(r->Width) * 4);
    c.Bits = 32;
    c.Next ^= 1;
    c.Ran = true;
  }
  // The passes below read w x ht pixels. If no resampler ran, a source of another size would be
  // read at the wrong extent.
  if (!c.Ran && (request.SourceWidth != w || request.SourceHeight != ht)) return false;
  // A single row has no second field to work with.
  if ((g->DeinterlaceMode & kDeinterlaceFieldMask) && ht > 1) {
    RunPass(g, &c, [&](const FrameRows* in, u32* out) {
      Deinterlace(in, g->DeinterlaceMode, out, w, ht);
    });
  }
  if (fabsf(f->Gamma - 1.0f) > 0.0001f) {
    RunPass(g, &c, [&](const FrameRows* in, u32* out) { FilterGamma(in, out, w, ht, f->Gamma); });
  }
  if (f->Threshold) {
    RunPass(g, &c, [&](const FrameRows* in, u32* out) {
      FilterThreshold(in, out, w, ht, f->Threshold);
    });
  }
  if (f->ContrastClip) {
    RunPass(g, &c, [&](const FrameRows* in, u32* out) {
      FilterContrastClip(in, out, w, ht, f->ContrastClip);
    });
  }
  if (f->Brightness != 100) {
    RunPass(g, &c, [&](const FrameRows* in, u32* out) {
      FilterBrightness(in, out, w, ht, f->Brightness);
    });
  }
  if (f->Median) {
    RunPass(g, &c, [&](const FrameRows* in, u32* out) { Median3x3(in, out, w, ht); });
  }
  // Has to be the last pass: it writes 3 bytes a pixel, without row padding, into a buffer made
  // for 4, and neither flips Next nor sets Ran. WriteRows then fetches the rows as 24-bit pixels.
  if (dither) {
    u8* out = reinterpret_cast<u8*>(h->Work[c.Next]);
    OrderedDither(&c.Rows, out, w, ht);
    c.Rows = FrameRows{out, ptrdiff_t(w) * 3, RowFetchFor(kPixelBgr24, nullptr)};
    c.Bits = 24;
  }
  // Only the fields the passes changed are replaced; the rest, the palette pointer among them,
  // stays as copied from Frame.
  g->Current.First = c.Rows.First;
  g->Current.Pitch = c.Rows.Pitch;
  g->Current.Bits = c.Bits;
  g->Current.Width = w;
  g->Current.Height = ht;
  return true;
}

// ---- Reading one source frame under the guard.
struct GuardedRead {
  GFileState* State;
  bool Read;
};

// Has the shape the guard calls, so the reader's answer travels back through the context. If the
// call does not return normally, Read keeps its initial false.
void ReadCall(void* context) {
  GuardedRead* r = static_cast<GuardedRead*>(context);
  r->Read = r->State->Ops->Read(r->State);
}

// Reads one source frame, counts it and filters it. There are three outcomes: a new Current; no
// new picture but the frame still counted, after a fault or a reader that answers false; or
// StepFailed with nothing counted if the reader failed. GFileStepFrames must have set Filters
// first.
void ReadOne(GFileState* g) {
  GFile* h = &g->Head;
  g->FaultPlace = g->Ops->Place;
  // Cleared here because the flag is added into PaletteDirty and StepChanged below; a value left
  // from an earlier frame would count as a new palette change.
  g->Frame.Changed = 0;
  GuardedRead run{g, false};
  const bool returned = g_gfileGuard(ReadCall, &run);
  if (!returned) {
    // The warning is given once per place in the process, while the progress notice below goes out
    // at every fault.
    if (!g_faultWarned[g->FaultPlace]) {
      g_faultWarned[g->FaultPlace] = true;
      GFileReport(g, MESSAGE_WARNING, "%s", kGFileFaultWarnings[g->FaultPlace]);
    }
    GFileReport(g, MESSAGE_PROGRESS, "%s", kGFileCrashNotice);
    // The reader may not have got as far as setting the size, so the file's average stands in:
    // 1000000 bytes over 250 frames gives 4000.
    h->FrameDataSize = h->TotalSourceFrames ? u32(h->FileSize / h->TotalSourceFrames) : 0;
    g->StepFailed = 0;  // a fault still delivers a frame
  }
  // A reader that failed has not moved on: the next GFileGet tries the same frame again.
  if (g->StepFailed) return;
  // Counted before the picture is looked at, so a damaged frame is passed over and not read again.
  // With 3 source frames, the third read sets EndFlag.
  if (++h->SourceFramesRead >= h->SourceFrameCount) g->EndFlag = 1;
  // After a fault the reader's frame may be half made: the previous output frame stays.
  if (!returned || !run.Read) return;
  // Added up rather than assigned, since one step may read several source frames and a palette
  // change on a skipped one must not be lost. PaletteDirty lasts until WriteOutput clears it,
  // StepChanged until the next step.
  g->PaletteDirty |= g->Frame.Changed;
  g->StepChanged |= g->Frame.Changed;
  h->FrameBase = g->Frame.First;
  if (RunChain(g, g->Filters)) {
    g->HaveCurrent = 1;
    h->CurrentBits = g->Current.Bits;
  } else {
    g->StepFailed = 1;
  }
}

// ---- Output conversion.
bool OutputBuffer(GFileState* g) {
  GFile* h = &g->Head;
  // The height is rounded up to a multiple of 4, so 486 rows get room for 488; GFileReset clears
  // the same extent. The block starts zeroed because WriteRows fills only the crop window and
  // leaves the borders alone.
  return Allocate(&h->Output, u64(h->OutputPitch) * ((h->Height + 3) & ~3u), true);
}

u32 SquaredDistance(const u8* a, const u8* b) {
  const s32 dr = s32(a[0]) - b[0], dg = s32(a[1]) - b[1], db = s32(a[2]) - b[2];
  return u32(dr * dr + dg * dg + db * db);
}

// Source colour j to the entry e of the range with the smallest |j - e| + 256 x distance^2,
// searching from j's place in the range and wrapping.
void BuildRemap(GFileState* g, const u8* source, u32 first, u32 count) {
  // An empty range would make the modulo below divide by zero.
  if (count == 0) count = 1;
  for (u32 j = 0; j < 256; ++j) {
    const u32 start = j >= first && j < first + count ? j - first : 0;
    u64 best = ~u64(0);
    u32 bestEntry = first;
    for (u32 k = 0; k < count; ++k) {
      // The mask wraps a range that runs past the palette's end: first 250 with count 10 covers
      // 250 to 255, then 0 to 3.
      const u32 e = (first + (start + k) % count) & 255;
      // The weight of 256 lets colour decide and index distance only break ties. An exact match
      // 255 entries away costs 255, still less than the 256 of a colour off by one in one channel
      // at the same index. Cost 0 means same index and same colour, so the search can stop.
      const u64 d = u64(j > e ? j - e : e - j) +
                    256 * u64(SquaredDistance(source + 3 * j, g->Head.OutputPalette + 3 * e));
      if (d < best) {
        best = d;
        bestEntry = e;
        if (d == 0) break;
      }
    }
    g->Remap[j] = u8(bestEntry);
  }
  g->RemapValid = 1;
}

// The key holds red, green and blue at six bits each, and palette entries are cut to six bits for
// the comparison. Of equal distances the first in range order wins. WriteRows caches the answer,
// so this search runs once per key until the cache is cleared.
u8 NearestInRange(const GFileState* g, u32 key, u32 first, u32 count) {
  const u32 r = key >> 12, gr = (key >> 6) & 63, b = key & 63;
  u32 best = ~0u, bestEntry = first;
  for (u32 k = 0; k < count; ++k) {
    const u32 e = (first + k) & 255;
    const u8* p = g->Head.OutputPalette + 3 * e;
    const s32 dr = s32(p[0] >> 2) - s32(r), dg = s32(p[1] >> 2) - s32(gr),
              db = s32(p[2] >> 2) - s32(b);
    const u32 d = u32(dr * dr + dg * dg + db * db);
    if (d < best) {
      best = d;
      bestEntry = e;
      if (d == 0) break;
    }
  }
  return u8(bestEntry);
}

struct OutputPlan {
  bool Remap;      // 8-bit frames through the remap table (else indices copied)
  u32 First, Count;  // the range deeper frames are matched against
};

// The crop window against the frame to write: a list's entries each have their own size.
void CropAxesOf(const GFileState* g, GFileCropAxis* ax, GFileCropAxis* ay) {
  *ax = g->CropAxisX;
  *ay = g->CropAxisY;
  if (g->Head.Kind == GFILE_LIST) {
    *ax = GFileCropFor(g->CropX, g->Head.Width, g->Current.Width);
    *ay = GFileCropFor(g->CropY, g->Head.Height, g->Current.Height);
  }
}

// Copies the crop window of Current into Output in one of three ways: 32-bit pixels, 8-bit indices
// copied or remapped, or deeper pixels matched to the palette. WriteOutput must have brought the
// palette, tables and row scratch up to date before.
void WriteRows(GFileState* g, const OutputPlan& plan) {
  GFile* h = &g->Head;
  const GFileFrame& cur = g->Current;
  GFileCropAxis ax, ay;
  CropAxesOf(g, &ax, &ay);
  const u32 bytesPerPixel = h->Output32 ? 4 : 1;
  // The offsets are zero or negative, and their negation is where the window starts in the output.
  // Offsets of -8 across and -2 down with a pitch of 640 and one byte a pixel start at 2 x 640 + 8
  // = 1288.
  u8* dst = h->Output + size_t(-ax.DestOffset) * bytesPerPixel +
            size_t(-ay.DestOffset) * h->OutputPitch;
  const FrameRows rows = RowsOf(cur);
  for (u32 r = 0; r < ay.Copied; ++r, dst += h->OutputPitch) {
    const u32 y = ay.SourceStart + r;
    if (h->Output32) {
      u32* out = reinterpret_cast<u32*>(dst);
      FrameReadRow(&rows, y, ax.SourceStart, ax.Copied, out);
      // The top byte survives only with KeepAlpha and a 32-bit Current, which includes frames that
      // came out of a 32-bit filter pass.
      if (!(h->KeepAlpha && cur.Bits == 32)) {
        for (u32 x = 0; x < ax.Copied; ++x) out[x] &= 0xFFFFFF;
      }
    } else if (cur.Bits <= 8) {
      const u8* src = FrameRowAt(&rows, y) + ax.SourceStart;
      if (plan.Remap) {
        for (u32 x = 0; x < ax.Copied; ++x) dst[x] = g->Remap[src[x]];
      } else {
        memcpy(dst, src, ax.Copied);
      }
    } else {
      FrameReadRow(&rows, y, ax.SourceStart, ax.Copied, g->RowScratch);  // sized by WriteOutput
      for (u32 x = 0; x < ax.Copied; ++x) {
        const u32 p = g->RowScratch[x];
        const u32 key = HistogramBinOfArgb(p);
        u16& slot = g->ColourCache[key];
        // Slots are filled the first time a key is met. Colours that share the top six bits of
        // each channel share a slot, so they get the same entry.
        if (slot < kCacheFilled) slot = u16(kCacheFilled + NearestInRange(g, key, plan.First, plan.Count));
        dst[x] = u8(slot - kCacheFilled);
      }
    }
  }
}

// The second handle stays open between computations, so each one goes on where the last stopped.
// It is closed when its frames are used up or by GFileReset.
bool OpenPaletteSource(GFileState* g) {
  if (g->PaletteSource) return true;
  GFile* h = &g->Head;
  GFileOpenArgs a = GFileFurtherOpenArgs(g);
  a.PaletteInterval = g->PaletteInterval;
  a.PaletteFirst = g->PaletteFirst;
  a.PaletteCount = g->PaletteCount;
  a.SystemColourMode = g->SystemColourMode;
  a.Prefix = kPaletteSourcePrefix;
  if (g->PaletteFileName[0]) {
    a.Name = g->PaletteFileName;
    a.Flags = 1;
    a.DitherMode = 2;
  } else {
    // The handle's own frames again, opened as it was.
    a.Name = h->Name;
    a.Reopened = 1;
    a.Flags = g->GivenFlags;
    a.Width = g->WidthGiven;
    a.Height = g->HeightGiven;
    a.CropX = g->CropX;
    a.CropY = g->CropY;
    a.CropWidth = g->CropWidth;
    a.CropHeight = g->CropHeight;
    // Start and End count from 1 and include both ends: a start index of 10 with 50 source frames
    // gives 11 to 60.
    a.Start = g->StartIndex + 1;
    a.End = g->StartIndex + h->SourceFrameCount;
    a.PaletteAlternation = g->PaletteAlternation;
    a.DitherMode = g->DitherMode;
  }
  g->PaletteSource = GFileOpenArgsOpen(a);
  if (!g->PaletteSource) GFileReport(g, MESSAGE_ERROR, "%s", kPaletteSourceError);
  return g->PaletteSource != nullptr;
}

// A new computed palette when the countdown runs out; false when GFileGet is to answer 0.
bool ComputePaletteWhenDue(GFileState* g, const GFileFilters* f) {
  if (!PaletteCountdownDue(&g->PaletteCountdown)) return true;
  GFile* h = &g->Head;
  const u8* source = g->Current.Palette ? g->Current.Palette : g->SourcePalette;
  // The first computation starts from the whole source palette. Later ones refresh only the
  // entries outside the computed range, so with first 10 and count 236 entries 0 to 9 and 246 to
  // 255 are copied and the rest keep their last colours.
  if (!g->PaletteComputed) {
    memcpy(h->OutputPalette, source, 768);
  } else {
    for (u32 e = 0; e < 256; ++e) {
      if (e < g->PaletteFirst || e >= g->PaletteFirst + g->PaletteCount) {
        memcpy(h->OutputPalette + 3 * e, source + 3 * e, 3);
      }
    }
  }
  // Has to follow the copies above, which would overwrite the static colours.
  if (g->SystemColourMode == 1) PaletteWriteStaticColours(h->OutputPalette);
  if (!OpenPaletteSource(g)) return false;
  GFileState* src = GFileStateOf(g->PaletteSource);
  u32 first = g->PaletteFirst;
  // Every second computation uses the shifted range, so a new palette leaves the last one's
  // entries in place: first 0 with an alternation of 128 gives 0, 128, 0 and so on.
  if (g->PaletteAlternation && !g->PaletteFileName[0]) {
    if (g->AlternationToggle) first += g->PaletteAlternation;
    g->AlternationToggle ^= 1;
  }
  // GFileBestPalette takes its range from the state of the handle it reads, not from arguments, so
  // the range is set there before the call.
  src->CurrentFirst = first;
  src->ColoursPerComputation = g->ColoursPerComputation;
  // A palette file's colours are its own: the caller's filters belong to the input.
  const GFileFilters& pf = g->PaletteFileName[0] ? kGFileNeutralFilters : *f;
  // Output still holds the previous output frame here, or zeros before the first, because
  // WriteRows runs only after the palette is settled.
  const u32 result = GFileBestPalette(
      g->PaletteSource, h->OutputPalette, h->Output, h->Width, h->Height, h->OutputPitch,
      g->CropAxisX.DestOffset, g->CropAxisY.DestOffset, g->CropAxisX.BorderAfter,
      g->CropAxisY.BorderAfter, pf.Median, pf.Soften, pf.ContrastClip, pf.Brightness,
      pf.Gamma, pf.Threshold);
  g->PaletteCountdown = PaletteCountdownAfter(result);
  // Tested before the result is checked for failure; the next computation then opens the source
  // afresh.
  if (PaletteSourceFinished(result)) {
    GFileClose(g->PaletteSource);
    g->PaletteSource = nullptr;
  }
  if (result == 0) return false;
  g->PaletteComputed = 1;
  // Frames up to the next computation are matched against this range, even though the toggle has
  // already moved on.
  g->LastRangeFirst = first;
  g->LastRangeCount = g->ColoursPerComputation;
  // Both tables answer with entries of the old palette, so they must be built again.
  g->RemapValid = g->CacheValid = 0;
  return true;
}

bool WriteOutput(GFileState* g, const GFileFilters* f) {
  GFile* h = &g->Head;
  if (!OutputBuffer(g)) {
    GFileReport(g, MESSAGE_ERROR, kOutOfMemory);
    return false;
  }
  // Nothing has been read successfully yet, as when the first frame crashed. The call still
  // succeeds, with the buffer as it stands.
  if (!g->HaveCurrent) return true;
  OutputPlan plan{false, g->CurrentFirst, g->ColoursPerComputation};
  if (!h->Output32) {
    GFileCropAxis ax, ay;
    CropAxesOf(g, &ax, &ay);
    if (!Allocate(&g->Remap, 256, true) ||
        !Allocate(&g->ColourCache, u64(kCacheEntries) * 2, true) ||
        !RowScratchFor(g, ax.Copied)) {
      GFileReport(g, MESSAGE_ERROR, kOutOfMemory);
      return false;
    }
    // The source's own palette serves only 8-bit frames with no palette file, palette mode 0 and a
    // long enough interval. Everything else takes a computed palette.
    const bool sourcePalette = !g->PaletteFileName[0] && g->PaletteMode == 0 &&
                               g->Current.Bits <= 8 &&
                               g->PaletteInterval >= kGFileSourcePaletteInterval;
    const u8* source = g->Current.Palette ? g->Current.Palette : g->SourcePalette;
    if (sourcePalette) {
      // With the full range and no static colours the output palette equals the source's, so
      // indices can be copied as they are.
      plan.Remap = g->SystemColourMode == 1 || g->CurrentFirst != 0 ||
                   g->ColoursPerComputation < 256;
      if (g->PaletteDirty || !g->RemapValid) {
        memcpy(h->OutputPalette, source, 768);
        if (g->SystemColourMode == 1) PaletteWriteStaticColours(h->OutputPalette);
        if (plan.Remap) BuildRemap(g, source, g->CurrentFirst, g->ColoursPerComputation);
        // Set even when no table was built: on this path it also records that the output palette
        // has been copied.
        g->RemapValid = 1;
      }
    } else {
      if (!ComputePaletteWhenDue(g, f)) return false;
      plan.Remap = true;
      plan.First = g->LastRangeFirst;
      plan.Count = g->LastRangeCount ? g->LastRangeCount : 1;
      // The remap table depends on both palettes, so a change in either one rebuilds it. The
      // colour cache below depends only on the output palette and its range, so a new source
      // palette leaves it valid.
      if (g->Current.Bits <= 8 && (g->PaletteDirty || !g->RemapValid)) {
        BuildRemap(g, source, plan.First, plan.Count);
      }
      if (g->Current.Bits > 8 && !g->CacheValid) {
        memset(g->ColourCache, 0, size_t(kCacheEntries) * 2);
        g->CacheValid = 1;
      }
    }
  }
  // Cleared only once the tables are up to date. The failure returns above leave it set, so the
  // next call still sees the change.
  g->PaletteDirty = 0;
  WriteRows(g, plan);
  return true;
}

u64 OutputFrameNumber(const GFileState* g, u64 sourceFrames) {
  return GFileOutputFramesOf(g, sourceFrames + g->StartIndex);
}

// True means the callback asks to stop; only the low byte of its answer counts. Without a callback
// nothing can stop the work. It is called before the read, hence the frame number is one more than
// those done.
bool ReportProgress(const GFileState* g, s32 level) {
  if (!g->Callback) return false;
  char text[256];
  snprintf(text, sizeof text, kFrameProgress, g->Prefix,
           long(OutputFrameNumber(g, g->Head.SourceFramesRead) + 1),
           long(GFileOutputFrameCount(g, g->Head.SourceFrameCount + g->StartIndex)));
  return (g->Callback(text, level) & 0xFF) != 0;
}

}  // namespace

// Moves the handle on by one output frame, reading as many source frames as the rates call for,
// possibly none. It writes no output pixels, so GFileBestPalette and list entries can use it as
// well as GFileGet.
void GFileStepFrames(GFileState* g, const GFileFilters* filters) {
  GFile* h = &g->Head;
  // Points at the caller's filters, which may be a local there, so it is good only during this
  // step and is set anew by each one.
  g->Filters = filters;
  g->StepChanged = 0;
  g->StepFailed = 0;
  if (h->SourceFramesRead == 0 && !g->EndFlag) {
    ReadOne(g);
  } else if (!g->EndFlag) {
    const u64 readNum = u32(h->ReadRate.Num), outNum = u32(h->OutputRate.Num);
    // Source frames that must have been read before this output frame is delivered. Reading at 30
    // and delivering at 15, one delivered frame gives 1 x 30 / 15 + 1 = 3, so two are read and the
    // second is shown. From 15 to 30, two delivered give 2: one new source frame for two output
    // frames.
    const u64 wanted =
        MulDiv64(u64(h->OutputFramesDelivered) * readNum, h->OutputRate.Den,
                 u64(h->ReadRate.Den) * outNum) + 1;
    while (h->SourceFramesRead < h->SourceFrameCount && h->SourceFramesRead < wanted &&
           !g->StepFailed) {
      ReadOne(g);
    }
  }
  if (g->StepFailed) return;  // no output frame
  // Stops at the largest value instead of wrapping to 0, which would send the rate calculation
  // back to the start.
  if (h->OutputFramesDelivered < 0xFFFFFFFFu) ++h->OutputFramesDelivered;
  if (h->OutputFramesDelivered >= h->OutputFrameCount) g->EndFlag = 1;
}

// Answers 1 when the output holds the frame to show and 0 when stopped or failed. The callback is
// asked before the step, so a stop consumes no frame. A failure in WriteOutput comes after the
// step, so that frame has already been counted.
extern "C" u8 QORAPI GFileGet(GFile* file, u32 median, u32 soften, u32 contrastClip,
                              u32 brightnessPercent, float gamma, u32 threshold) {
  if (!file) return 0;
  GFileState* g = GFileStateOf(file);
  if (contrastClip > 128) contrastClip = 128;
  const GFileFilters f{median, soften, contrastClip, brightnessPercent, gamma, threshold};
  if (ReportProgress(g, MESSAGE_PROGRESS)) return 0;
  GFileStepFrames(g, &f);
  if (g->StepFailed) return 0;
  return WriteOutput(g, &f) ? 1 : 0;
}

// Answers the number of frames analysed, kBestPaletteSourceEnded when the source ran out, or 0 on
// failure or a stop. The crop, borders and range come from the source handle's state; frame and
// its size and pitch are passed on to the final computation.
extern "C" u32 QORAPI GFileBestPalette(GFile* source, u8* palette, const u8* frame, u32 width,
                                       u32 height, u32 pitch, s32 destX, s32 destY,
                                       u32 rightBorder, u32 bottomBorder, u32 median, u32 soften,
                                       u32 contrastClip, u32 brightnessPercent, float gamma,
                                       u32 threshold) {
  if (!source || !palette) return 0;
  GFileState* s = GFileStateOf(source);
  if (contrastClip > 128) contrastClip = 128;
  const GFileFilters f{median, soften, contrastClip, brightnessPercent, gamma, threshold};
  // One frame must be in hand before the choice below, which depends on its depth. PalettePending
  // marks a frame that has been stepped to but not yet used for a palette.
  if (!s->PalettePending) {
    GFileStepFrames(s, &f);
    if (s->StepFailed) return 0;
    s->PalettePending = 1;
  }
  if (s->PaletteMode == 0 && s->PaletteInterval >= kGFileSourcePaletteInterval &&
      s->Current.Bits <= 8 && s->HaveCurrent) {
    BestPaletteFromSource(palette, s->Current.Palette ? s->Current.Palette : s->SourcePalette,
                          s->CurrentFirst, s->ColoursPerComputation, s->SystemColourMode);
    s->PalettePending = 0;
    return s->EndFlag ? kBestPaletteSourceEnded : 1;
  }
  HistogramOwner histogram;
  histogram.Bins = BestPaletteHistogram(s->Callback);
  if (!histogram.Bins) return 0;
  u32 frames = 0, result = 0;
  for (u32 i = 0; i < s->PaletteInterval; ++i) {
    if (ReportProgress(s, i == 0 ? MESSAGE_FIRST_OF_PASS : MESSAGE_PROGRESS)) return 0;
    // The frame already in hand is used first; stepping here would leave it out of the histogram.
    if (s->PalettePending) {
      s->PalettePending = 0;
    } else {
      GFileStepFrames(s, &f);
      if (s->StepFailed) return 0;
      // In mode 2 a palette change closes the group, and the changed frame is held back to open
      // the next one. A change at i = 12 leaves 12 frames counted. The first frame is exempt,
      // since its change is what began this group.
      if (s->PaletteMode == 2 && s->StepChanged && i > 0) {
        s->PalettePending = 1;
        break;
      }
    }
    if (s->HaveCurrent) {
      GFileCropAxis ax, ay;
      CropAxesOf(s, &ax, &ay);
      PaletteFrame pf;
      pf.Rows = RowsOf(s->Current);
      // Moves the start to the first pixel of the crop window, as the histogram gets only the
      // window's size. At 24 bits a source start of 8 adds 24 bytes.
      pf.Rows.First += ptrdiff_t(ay.SourceStart) * pf.Rows.Pitch +
                       ptrdiff_t(ax.SourceStart) * ptrdiff_t(s->Current.Bits / 8);
      pf.CopiedColumns = ax.Copied;
      pf.CopiedRows = ay.Copied;
      pf.DestX = ax.DestOffset;
      pf.DestY = ay.DestOffset;
      pf.RightBorder = ax.BorderAfter;
      pf.BottomBorder = ay.BorderAfter;
      HistogramAddFrame(histogram.Bins, &pf);
    }
    if (s->EndFlag) {
      result = kBestPaletteSourceEnded;
      break;
    }
    ++frames;
  }
  if (!result) result = frames;
  BestPaletteJob job{palette, histogram.Bins, s->CurrentFirst, s->ColoursPerComputation,
                     s->SystemColourMode, frame, width, height, pitch, s->Callback};
  if (!BestPaletteCompute(&job)) return 0;
  return result;
}

// Takes the handle back to its first frame with its buffers kept. The flags that vouch for the
// palette and tables are dropped along with the contents, so the next GFileGet builds them again.
extern "C" void QORAPI GFileReset(GFile* file) {
  if (!file) return;
  GFileState* g = GFileStateOf(file);
  GFile* h = &g->Head;
  h->SourceFramesRead = h->OutputFramesDelivered = 0;
  g->StepFailed = 0;
  g->EndFlag = g->Positioned = 0;
  g->PaletteDirty = g->StepChanged = 0;
  g->PaletteCountdown = 0;
  g->PaletteComputed = 0;
  g->RemapValid = g->CacheValid = 0;
  g->HaveCurrent = 0;
  g->PalettePending = 0;
  memset(h->OutputPalette, 0, sizeof h->OutputPalette);
  memset(g->SourcePalette, 0, sizeof g->SourcePalette);
  if (h->Output) memset(h->Output, 0, size_t(h->OutputPitch) * ((h->Height + 3) & ~3u));
  if (g->Ops && g->Ops->Rewind) g->Ops->Rewind(g);
  // Closing it makes the next computation analyse from the first frame again, in step with the
  // rewound input.
  if (g->PaletteSource) {
    GFileClose(g->PaletteSource);
    g->PaletteSource = nullptr;
  }
  g->CurrentFirst = g->PaletteFirst;
  g->AlternationToggle = 0;
}

// ---- Lists and sequences: each source frame is one output frame of the current entry.
namespace {

// False after a line that is too long or after two ends in a row. The limit of two tries keeps a
// list without entries from looping for ever.
bool NextEntryLine(GFileState* g, ListEntry* e) {
  for (u32 tries = 0; tries < 2; ++tries) {  // an end starts the list again once
    const ListStep step = GFileNextListName(&g->List, e);
    if (step == kListEntry) return true;
    if (step == kListTooLong) {
      GFileReport(g, MESSAGE_ERROR, "Error opening: %s", e->Name);
      return false;
    }
  }
  return false;
}

// The source frame (counted from the entry's first) that output frame k of an entry shows, as
// GFileStepFrames reads them.
u64 SourceFrameOfOutput(const GFile* e, u64 k) {
  // The same calculation as in GFileStepFrames but without the + 1, as this is an index from 0:
  // reading at 30 and delivering at 15, output frame 10 shows source frame 20. The two must change
  // together.
  const u64 readNum = u32(e->ReadRate.Num), outNum = u32(e->OutputRate.Num);
  return MulDiv64(k * readNum, e->OutputRate.Den, u64(e->ReadRate.Den) * outNum);
}

// Opens the entry to read from. On the first read the list's start index is passed over: whole
// plays of entries by their output frame counts, then into the entry it falls in, which is
// opened again at the source frame of its remaining output frames.
bool OpenNextEntry(GFileState* g) {
  ListEntry e;
  u64 remaining = g->ListPositioned ? 0 : g->StartIndex;
  g->ListPositioned = 1;
  for (;;) {
    if (!NextEntryLine(g, &e)) return false;
    // Once a numbered run without a given end has opened a file, the first missing one may simply
    // be its end. That is checked before an open is attempted.
    if (e.FromSequence && e.OpenEnded && g->List.Opened && GFileNameHasExtension(e.Name) &&
        !GFileExists(e.Name) && ListCursorEntryMissing(&g->List, &e)) {
      continue;
    }
    g->Entry = GFileOpenEntry(g, &e, true);
    if (!g->Entry) {
      if (ListCursorEntryMissing(&g->List, &e)) continue;
      return false;
    }
    ListCursorEntryOpened(&g->List);
    if (remaining == 0) break;
    const u64 frames = g->Entry->OutputFrameCount;
    const u64 plays = u64(ListCursorRepeatsLeft(&g->List)) + 1;
    // With 25 frames to pass over and an entry of 10, five plays skip 2 and leave 5 to skip inside
    // the third. Two plays are both skipped, and the 5 carry over to the next entry.
    const u64 skipped = remaining / frames < plays ? remaining / frames : plays;
    remaining -= skipped * frames;
    // The plays passed over, and the one read from now on when some are left.
    ListCursorSkipRepeats(&g->List, u32(skipped));
    if (skipped < plays && remaining == 0) break;  // a play from its first frame: as opened
    const GFileState* opened = GFileStateOf(g->Entry);
    // Worked out before the close below, because it reads the state of the entry being closed.
    // Start counts from 1, hence the + 1.
    const u64 start = u64(opened->StartIndex) + 1 + SourceFrameOfOutput(g->Entry, remaining);
    GFileClose(g->Entry);
    g->Entry = nullptr;
    if (skipped == plays) continue;
    ListEntry inside = e;
    inside.Start = start > kGFileMostFrames ? u32(kGFileMostFrames) : u32(start);
    g->Entry = GFileOpenEntry(g, &inside, true);
    if (!g->Entry) return false;
    break;
  }
  // The line is kept as read, without the start moved for this one play.
  g->EntryLine = e;
  return true;
}

bool ReadListFrame(GFileState* g) {
  // An ended entry is closed at the next read, not right after its last frame, because the list's
  // Frame and Current can point at rows that the entry owns.
  if (g->Entry && GFileStateOf(g->Entry)->EndFlag) {
    GFileClose(g->Entry);
    g->Entry = nullptr;
    g->HaveCurrent = 0;  // the frame delivered lived in that entry
  }
  bool fresh = false;
  if (!g->Entry) {
    if (!OpenNextEntry(g)) {
      g->StepFailed = 1;  // the entry has said why
      return false;
    }
    fresh = true;
  }
  GFileState* e = GFileStateOf(g->Entry);
  // The entry applies the filters and scaling itself, which is why RunChain leaves a list's frames
  // alone.
  GFileStepFrames(e, g->Filters);
  if (e->StepFailed) {
    g->StepFailed = 1;
    return false;
  }
  // The entry has no picture yet, for example after a crash on its first frame. This is not a
  // failed step: ReadOne still counts the frame.
  if (!e->HaveCurrent) return false;
  g->Frame = e->Current;
  if (e->Current.Bits <= 8 && e->Current.Palette) {
    // Compared before the copy below replaces the old palette. The first frame of a newly opened
    // entry counts as a change even when the colours are equal.
    if (memcmp(g->SourcePalette, e->Current.Palette, 768) != 0 || fresh) g->Frame.Changed = 1;
    memcpy(g->SourcePalette, e->Current.Palette, 768);
    // Points at the list's own copy, so the palette outlasts the entry.
    g->Frame.Palette = g->SourcePalette;
  }
  g->Head.FrameDataSize = g->Entry->FrameDataSize;
  return true;
}

void RewindList(GFileState* g) {
  ListCursorRewind(&g->List);
  if (g->Entry) GFileClose(g->Entry);
  g->Entry = nullptr;
  // Makes the next read pass over the start index again from the top of the list.
  g->ListPositioned = 0;
}

void CloseList(GFileState* g) {
  if (g->Entry) GFileClose(g->Entry);
  g->Entry = nullptr;
}

}  // namespace

// A list's reads run under the guard like any reader's, and each entry's ReadOne sets up its own
// call to the guard inside that one, with the entry's own place.
const GFileReaderOps kGFileListReader = {ReadListFrame, RewindList, CloseList, kFaultOther};
