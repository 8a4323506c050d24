// The Plimmer block renderers: one handler per block type and output mode, which decodes the
// values of a whole run and stores its pixels straight into the destination.
//
// Block contents, as palette indices, pixel (r, x) being row r and column x of the block and v.lo
// and v.hi the low and high byte of a 16-bit value:
//   mono   colour pair c (Colour tree), then map m (Map tree): pixel (r, x) is c.hi when bit
//          4r + x of m is set, else c.lo;
//   full   plain: per row a, then b (Full tree): the row is b.lo, b.hi, a.lo, a.hi;
//          double (version 4): a, b: rows 0-1 are a.lo, a.lo, a.hi, a.hi, rows 2-3 the same of b;
//          half (version 4): for rows 0-1 and then rows 2-3, a then b: both rows b.lo b.hi a.lo a.hi;
//   void   nothing: the destination keeps the previous frame;
//   solid  all 16 pixels the type word's colour.
// A version-4 full run chooses its sub-mode once, before its first block: a 1 bit is double;
// after a 0 bit, 1 is half and 0 plain.
//
// Output modes: 8-bit indices or 16-bit colours from the descriptor's table, each at normal
// height or with every decoded row written to two destination rows. Y-interlaced output uses the
// normal-height handlers with twice the buffer's pitch. Rows are stored little-endian, pixel 0
// first (the hosts are x86).
#ifndef PLIMMER_PLIM_RENDER_H
#define PLIMMER_PLIM_RENDER_H

#include <string.h>

#include "plimmer/plim_format.h"
#include "plimmer/plim_trees.h"
#include "plimmer/plim_video.h"
#include "qor_types.h"

// 256-colour palettes (red, green, blue, 8 bits each) as 16-bit colours, red highest, from the
// top bits of each component without rounding.
void PlimDecPalette555(u16* table, const u8* palette);
void PlimDecPalette565(u16* table, const u8* palette);

// Per 4-bit slice of a mono map, the pixels of a row that take the colour pair's high byte.
extern const u32 kPlimMonoMask8[16];
extern const u64 kPlimMonoMask16[16];

// The decoder's state while one frame is decoded.
template <class Bits>
struct PlimFrameContext {
  Bits In;
  PlimTreeState MapTree, ColourTree, FullTree, TypeTree;
  u8* At;          // first destination row of the current block
  u32 LeftInRow;   // blocks left in the block row, the current one included
  u32 RowsLeft;    // block rows left, the current one included
  bool Done;       // the last block is drawn
  u32 BlocksPerRow;
  ptrdiff_t Pitch;
  ptrdiff_t EndOfRowStep;
  const u16* Colours;  // 16-bit output
  u8* Map;             // changed-block map
  u32 MapBytes;
  u32 Position;        // blocks done
  u32 Marked;          // map bytes below Marked / 16 are final
  u32 TotalBlocks;
};

// A handler draws a run of blocks from the current block on.
template <class Bits>
struct PlimRendererSet {
  void (*Run[4])(PlimFrameContext<Bits>& c, u32 run, u32 typeWord);  // by block type
};

struct PlimPixels8 {
  typedef u32 Row;
  static const u32 kBytes = 4;
  static Row Pixels(u32 p0, u32 p1, u32 p2, u32 p3, const u16*) {
    return p0 | (p1 << 8) | (p2 << 16) | (p3 << 24);
  }
  static Row Spread(u32 index, const u16*) { return index * 0x01010101u; }
  static Row Select(Row lo, Row hi, u32 slice) { return lo ^ ((lo ^ hi) & kPlimMonoMask8[slice]); }
  static void Store(u8* p, Row r) { memcpy(p, &r, sizeof r); }
};

struct PlimPixels16 {
  typedef u64 Row;
  static const u32 kBytes = 8;
  static Row Pixels(u32 p0, u32 p1, u32 p2, u32 p3, const u16* t) {
    return u64(t[p0]) | (u64(t[p1]) << 16) | (u64(t[p2]) << 32) | (u64(t[p3]) << 48);
  }
  static Row Spread(u32 index, const u16* t) { return u64(t[index]) * 0x0001000100010001ull; }
  static Row Select(Row lo, Row hi, u32 slice) { return lo ^ ((lo ^ hi) & kPlimMonoMask16[slice]); }
  static void Store(u8* p, Row r) { memcpy(p, &r, sizeof r); }
};

// ---- The changed-block map: a drawn run sets the bytes of every group it touches, a void run
// clears the bytes of the groups it completes; a group whose bytes are final is never revisited,
// so a group with one drawn block stays 1.
template <class Bits>
void PlimMarkRun(PlimFrameContext<Bits>& c, u32 run, bool drawn) {
  const u64 reach = u64(c.Position) + run;
  const u32 to = reach < c.TotalBlocks ? u32(reach) : c.TotalBlocks;
  c.Position = to;
  if (c.Marked > to) return;
  const u32 from = c.Marked / 16;
  u32 end = drawn ? (to + 15) / 16 : to / 16;
  if (end > c.MapBytes) end = c.MapBytes;
  if (end > from) memset(c.Map + from, drawn ? 1 : 0, end - from);
  c.Marked = end * 16;
}

template <class Bits>
inline void PlimEndOfRow(PlimFrameContext<Bits>& c) {
  c.At += c.EndOfRowStep;
  c.LeftInRow = c.BlocksPerRow;
  if (--c.RowsLeft == 0) c.Done = true;
}

template <class Px, bool Doubled, class Bits>
struct PlimRenderers {
  typedef PlimFrameContext<Bits> Ctx;
  typedef typename Px::Row Row;

  static void PutRow(Ctx& c, u32 r, Row v) {
    u8* p = c.At + ptrdiff_t(Doubled ? 2 * r : r) * c.Pitch;
    Px::Store(p, v);
    if (Doubled) Px::Store(p + c.Pitch, v);
  }
  static void NextBlock(Ctx& c) {
    c.At += Px::kBytes;
    if (--c.LeftInRow == 0) PlimEndOfRow(c);
  }
  // Row pixels of two values a, b: b.lo, b.hi, a.lo, a.hi.
  static Row PairRow(Ctx& c, u32 a, u32 b) {
    return Px::Pixels(b & 0xFF, b >> 8, a & 0xFF, a >> 8, c.Colours);
  }
  static Row WideRow(Ctx& c, u32 a) {
    return Px::Pixels(a & 0xFF, a & 0xFF, a >> 8, a >> 8, c.Colours);
  }

  static void Mono(Ctx& c, u32 run, u32) {
    PlimMarkRun(c, run, true);
    for (; run && !c.Done; run--) {
      const u32 pair = PlimDecodeValue(c.In, c.ColourTree);
      const u32 map = PlimDecodeValue(c.In, c.MapTree);
      const Row lo = Px::Spread(pair & 0xFF, c.Colours), hi = Px::Spread(pair >> 8, c.Colours);
      for (u32 r = 0; r < 4; r++) PutRow(c, r, Px::Select(lo, hi, (map >> (4 * r)) & 15));
      NextBlock(c);
    }
  }

  static void PlainBlocks(Ctx& c, u32 run) {
    for (; run && !c.Done; run--) {
      for (u32 r = 0; r < 4; r++) {
        const u32 a = PlimDecodeValue(c.In, c.FullTree);
        const u32 b = PlimDecodeValue(c.In, c.FullTree);
        PutRow(c, r, PairRow(c, a, b));
      }
      NextBlock(c);
    }
  }
  static void DoubleBlocks(Ctx& c, u32 run) {
    for (; run && !c.Done; run--) {
      const u32 a = PlimDecodeValue(c.In, c.FullTree);
      const u32 b = PlimDecodeValue(c.In, c.FullTree);
      const Row top = WideRow(c, a), bottom = WideRow(c, b);
      PutRow(c, 0, top);
      PutRow(c, 1, top);
      PutRow(c, 2, bottom);
      PutRow(c, 3, bottom);
      NextBlock(c);
    }
  }
  static void HalfBlocks(Ctx& c, u32 run) {
    for (; run && !c.Done; run--) {
      for (u32 r = 0; r < 4; r += 2) {
        const u32 a = PlimDecodeValue(c.In, c.FullTree);
        const u32 b = PlimDecodeValue(c.In, c.FullTree);
        const Row row = PairRow(c, a, b);
        PutRow(c, r, row);
        PutRow(c, r + 1, row);
      }
      NextBlock(c);
    }
  }
  static void Full(Ctx& c, u32 run, u32) {
    PlimMarkRun(c, run, true);
    PlainBlocks(c, run);
  }
  static void FullVersion4(Ctx& c, u32 run, u32) {
    PlimMarkRun(c, run, true);
    if (c.In.Bit()) {
      DoubleBlocks(c, run);
    } else if (c.In.Bit()) {
      HalfBlocks(c, run);
    } else {
      PlainBlocks(c, run);
    }
  }

  // Solid and void runs go by spans: the rest of the run within the block row.
  static u32 Span(const Ctx& c, u32 run) { return run < c.LeftInRow ? run : c.LeftInRow; }
  static void EndSpan(Ctx& c, u32 span) {
    c.At += ptrdiff_t(span) * Px::kBytes;
    c.LeftInRow -= span;
    if (c.LeftInRow == 0) PlimEndOfRow(c);
  }
  static void Solid(Ctx& c, u32 run, u32 typeWord) {
    PlimMarkRun(c, run, true);
    const Row fill = Px::Spread(typeWord >> 8, c.Colours);
    const u32 rows = Doubled ? 8 : 4;
    while (run && !c.Done) {
      const u32 span = Span(c, run);
      for (u32 r = 0; r < rows; r++) {
        u8* p = c.At + ptrdiff_t(r) * c.Pitch;
        for (u32 b = 0; b < span; b++) Px::Store(p + b * Px::kBytes, fill);
      }
      run -= span;
      EndSpan(c, span);
    }
  }
  static void Void(Ctx& c, u32 run, u32) {
    PlimMarkRun(c, run, false);
    while (run && !c.Done) {
      const u32 span = Span(c, run);
      run -= span;
      EndSpan(c, span);
    }
  }

  static PlimRendererSet<Bits> Set(bool version4) {
    PlimRendererSet<Bits> s;
    s.Run[kPlimBlockMono] = Mono;
    s.Run[kPlimBlockFull] = version4 ? FullVersion4 : Full;
    s.Run[kPlimBlockVoid] = Void;
    s.Run[kPlimBlockSolid] = Solid;
    return s;
  }
};

#endif
