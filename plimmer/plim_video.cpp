/*
 * Decodes a frame by looping over type words: each selects a renderer and a run length, and the
 * renderer advances the shared frame context until the last block is drawn or the bits run out.
 * The renderer set is picked once per frame from the descriptor, the bit reader from a cached
 * processor check and a switch. The trees must already be built, and decoding rewrites their
 * recent values, so one tree block cannot serve two frames at once.
 */
#include "plimmer/plim_video.h"

#include "plimmer/plim_bits.h"
#include "plimmer/plim_render.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

// Process-wide: the processor's answer, asked at the first frame, and the caller's switch.
bool g_cpuChecked = false;
bool g_cpuHasMmx = false;
bool g_wideOff = false;

bool ProcessorHasMmx() {
#if defined(__i386__) || defined(__x86_64__)
  // __get_cpuid fails on processors whose ID flag cannot be toggled (no CPUID).
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (d >> 23) & 1;
#else
  return false;
#endif
}

bool UseWidePath() {
  if (!g_cpuChecked) {
    g_cpuHasMmx = ProcessorHasMmx();
    g_cpuChecked = true;
  }
  return g_cpuHasMmx && !g_wideOff;
}

template <class Bits>
PlimRendererSet<Bits> ChooseRenderers(const PlimOutputDesc* d) {
  const bool v4 = (d->PixelFormat & kPlimPixelVersion4) != 0;
  const bool doubled = (d->YDoubled & 1) != 0;
  if (d->PixelFormat & kPlimPixel16) {
    return doubled ? PlimRenderers<PlimPixels16, true, Bits>::Set(v4)
                   : PlimRenderers<PlimPixels16, false, Bits>::Set(v4);
  }
  return doubled ? PlimRenderers<PlimPixels8, true, Bits>::Set(v4)
                 : PlimRenderers<PlimPixels8, false, Bits>::Set(v4);
}

template <class Bits>
void DecodeFrame(const u8* video, size_t length, PlimTreeBlock* trees, PlimOutputDesc* d) {
  PlimFrameContext<Bits> c;
  c.In.Start(video, length);
  c.MapTree = PlimTreeStateOf(trees, kPlimTreeMap);
  c.ColourTree = PlimTreeStateOf(trees, kPlimTreeColours);
  c.FullTree = PlimTreeStateOf(trees, kPlimTreeFull);
  c.TypeTree = PlimTreeStateOf(trees, kPlimTreeType);
  c.At = d->FirstPixel;
  c.LeftInRow = d->BlocksPerRow;
  c.RowsLeft = d->BlockRows;
  c.Done = false;
  c.BlocksPerRow = d->BlocksPerRow;
  c.Pitch = d->Pitch;
  c.EndOfRowStep = d->EndOfRowStep;
  c.Colours = d->ColourTable;
  c.Map = d->ChangeMap;
  c.MapBytes = d->ChangeMapBytes;
  c.Position = 0;
  c.Marked = 0;
  c.TotalBlocks = d->BlocksPerRow * d->BlockRows;
  const PlimRendererSet<Bits> set = ChooseRenderers<Bits>(d);

  while (!c.Done) {
    const u32 word = PlimDecodeValue(c.In, c.TypeTree);
    if (c.In.Overrun()) {
      // The bits ran out, before or inside this type word: its run is not drawn (a frame
      // without video bits draws nothing), and the blocks not reached keep what they show.
      PlimMarkRun(c, c.TotalBlocks - c.Position, false);
      break;
    }
    // Word 0x0509 calls handler 1 with run table entry 2; its high byte, 5, matters only to solid
    // runs.
    set.Run[word & 3](c, kPlimRunTable[(word >> 2) & 63], word);
  }
  // A void run leaves a partial last group unmarked: after 40 void blocks Marked is 32, so byte 2
  // is cleared here. When the last group was drawn, Marked is already past it and the byte behind
  // is cleared.
  if (c.Marked / 16 < c.MapBytes) c.Map[c.Marked / 16] = 0;
}

}  // namespace

u32 PlimDecChangeMapSize(u32 width, u32 height) { return width * height / 256 + 32; }

void PlimDecVideoFrame(const u8* video, size_t length, PlimTreeBlock* trees, PlimOutputDesc* desc) {
  // RowsLeft is decremented before its zero test, so a count of 0 would wrap.
  if (!desc || desc->Kind != kPlimDestBuffer || desc->BlocksPerRow == 0 || desc->BlockRows == 0) return;
  // Escape leaves hold the previous frame's values until this runs, so it must precede decoding.
  PlimResetRecentValues(trees);
  if (UseWidePath()) {
    DecodeFrame<PlimBits64>(video, length, trees, desc);
  } else {
    DecodeFrame<PlimBits32>(video, length, trees, desc);
  }
}

u32 PlimDecSetMmx(u32 mode) {
  if (mode == 0) g_wideOff = true;
  if (mode == 1) g_wideOff = false;
  // Mode 1 cannot force the wide path: without MMX the result stays 0.
  return UseWidePath() ? 1 : 0;
}
