/*
 * Turns the block decisions of a frame's planes into bitstreams and writes each plane's
 * reconstruction as it goes. A first pass codes bands of block rows into per-kind value arrays
 * (bundles) and inline bits; the bands are then joined, cut into chunks and counted. The
 * histograms give the code tables, and a last walk writes tables, chunks and inline bits. Counting
 * and writing run the same EmitPlane template with different sinks, so the tables are built from
 * exactly the symbols written. Atomic counters let the thread that finishes a plane's last band or
 * table carry on with its next stage, and a plane that fails gets size 0.
 */
#include "compressor/plane_writer.h"

#include <string.h>

#include <atomic>

#include "compressor/bit_ports.h"
#include "compressor/block_coding.h"
#include "compressor/coeff_coding.h"
#include "compressor/fanout.h"
#include "compressor/fdct.h"
#include "compressor/runfill.h"
#include "compressor/symbol_code.h"
#include "decoder/codec_tables.h"
#include "decoder/residue.h"

namespace {

// Most values one 8x8 block adds to each bundle (BundleKind order).
const u32 kValuesPerBlock[kBundleKindCount] = {1, 1, 64, 8, 1, 1, 1, 1, 48};
// A chunk is closed at the end of a row once it holds this many values.
const u32 kChunkValues = 512;
// Inline bits of one block at most: coefficients or a residue with its limit, well below this.
const u32 kInlineBytesPerBlock = 512;
const u32 kTableBytes = 1024;  // the 23 code tables and slack

// Code tables of a plane, in the order they are written.
enum : u32 {
  kTabBlockTypes = 0,
  kTabSubBlockTypes = 1,
  // Sixteen tables, one for each high nibble the previous colour can have, so the next entry
  // starts at 2 + 16 = 18.
  kTabColourHigh = 2,  // + colour context 0..15
  kTabColourLow = 18,
  kTabPatterns = 19,
  kTabMotionX = 20,
  kTabMotionY = 21,
  kTabRuns = 22,
  kTableCount = 23
};

// The values of one kind in row order. RowEnd is cumulative: row r owns the values from RowEnd[r -
// 1] up to RowEnd[r]. While bands are being coded the ends count from the band's own start, and
// JoinBands makes them count from the plane's.
struct BundleValues {
  u16* Values;
  u32 Count, Capacity;
  u32* RowEnd;  // values after each row
};

// A stretch of values sent under one count. It covers whole rows, FirstRow to LastRow inclusive.
struct Chunk {
  u32 First, Count, FirstRow, LastRow;
};

// A band of rows whose blocks the first pass codes on its own: its values go to its share of
// each bundle's array (moved up behind the band before it afterwards) and its inline bits to
// its own writer.
struct RowBand {
  u32 FirstRow, EndRow;
  BitWriter Inline;
  size_t InlineBytes;  // once finished
  u32 Count[kBundleKindCount];
  bool Failed;
};

// CodeBand works on a copy of this record, so counts, the inline writer and Failed are private to
// a band while the arrays behind the pointers are shared by the plane.
struct WriterState {
  const PlaneWriteJob* Job;
  ptrdiff_t Pitch;
  u32 PerRow, Rows;
  BundleValues Bundles[kBundleKindCount];
  Chunk* Chunks[kBundleKindCount];
  u32 ChunkCount[kBundleKindCount];
  BitWriter Inline;   // the band's inline bits (first pass)
  u64* InlineRowEnd;  // inline bits of the row's band up to the row's end
  RowBand* Bands;
  u32 BandCount;
  bool Failed;

  // A full array drops the value and sets Failed, which CodeBand looks at after each row. Only the
  // low 16 bits are kept, so signed values are given an offset before they come here.
  void Push(u32 kind, u32 value) {
    BundleValues& b = Bundles[kind];
    if (b.Count >= b.Capacity) {
      Failed = true;
      return;
    }
    b.Values[b.Count++] = u16(value);
  }
};

// Bump allocation from the caller's scratch.
struct Arena {
  u8* Next;
  u8* End;
  template <typename T>
  T* Take(size_t count) {
    // Sizes are rounded up to 8 bytes so that the next array keeps the alignment of the scratch:
    // five u16 values take 16 bytes, not 10.
    const size_t bytes = (count * sizeof(T) + 7) & ~size_t(7);
    if (size_t(End - Next) < bytes) return nullptr;
    T* p = reinterpret_cast<T*>(Next);
    Next += bytes;
    return p;
  }
};

// ---- coding of the sample-block types (also the Scaled sub-types) ----

void CodeFill(WriterState* st, u32 colour, u8 recon[64]) {
  st->Push(kBundleColours, colour & 255);
  memset(recon, colour & 255, 64);
}

// Gives each sample the nearer of the two colours packed in the parameter (low byte first), the
// second one on ties. A set bit in a row's mask marks the second colour.
void CodePattern(WriterState* st, const u8 block[64], u32 parameter, u8 recon[64]) {
  const u8 c1 = u8(parameter), c2 = u8(parameter >> 8);
  u8 rows[8] = {};
  u32 firstCount = 0;
  for (int i = 0; i < 64; ++i) {
    const int d1 = block[i] > c1 ? block[i] - c1 : c1 - block[i];
    const int d2 = block[i] > c2 ? block[i] - c2 : c2 - block[i];
    if (d1 < d2) {
      recon[i] = c1;
      ++firstCount;
    } else {
      recon[i] = c2;
      rows[i / 8] |= u8(1 << (i % 8));
    }
  }
  // The colour with more samples is sent first, so at least half of the mask bits are clear. If 20
  // samples took c1, 44 bits are set; swapping the colours and inverting the rows leaves 20 set
  // and the same picture.
  const bool keep = firstCount > 31;
  st->Push(kBundleColours, keep ? c1 : c2);
  st->Push(kBundleColours, keep ? c2 : c1);
  for (int r = 0; r < 8; ++r) st->Push(kBundlePatterns, keep ? rows[r] : u8(~rows[r]));
}

// Flattens the samples along a scan order, then sends runs as either one repeated colour or a
// colour per sample. The result packs the number of colours into the low 8 bits (at most 64) and
// the number of runs above them; CodeRow stores it in the decision.
u32 CodeRunFill(WriterState* st, const u8 block[64], u32 parameter, u8 recon[64]) {
  const u32 scan = (parameter >> 8) & 15, tolerance = parameter & 255;
  u8 scanned[64], flat[64];
  RunGatherScan(scanned, block, scan);
  RunFlatten(flat, scanned, tolerance, nullptr, nullptr);
  RunFillRun runs[64];
  u32 lastAlone;
  const u32 n = RunFillSplit(flat, runs, &lastAlone);
  BitsPut(&st->Inline, scan, 4);
  u32 colours = 0;
  for (u32 k = 0; k < n; ++k) {
    BitsPut(&st->Inline, runs[k].Repeat, 1);
    const u32 take = runs[k].Repeat ? 1 : runs[k].Length;
    for (u32 i = 0; i < take; ++i) st->Push(kBundleColours, flat[runs[k].Start + i]);
    colours += take;
    // Stored less one, so that lengths 1 to 16 fit the 4-bit symbols of the runs table.
    st->Push(kBundleRuns, runs[k].Length - 1u);
  }
  // A last sample left outside the runs sends its colour alone, with neither a repeat bit nor a
  // length.
  if (lastAlone) {
    st->Push(kBundleColours, flat[63]);
    ++colours;
  }
  RunScatterScan(recon, flat, scan);
  return colours | n << 8;
}

void CodeIntraDct(WriterState* st, const u8 block[64], u32 level, u8 recon[64]) {
  level &= 15;
  s32 transform[64];
  s16 coeffs[64];
  DctForward8(block, transform);
  IntraDctBlock(transform, level, coeffs, recon);
  // EmitChunk reads this back as an unsigned value and sends a chunk's first one in 11 bits, so
  // the DC has to lie in 0..2047.
  st->Push(kBundleIntraDc, u16(coeffs[0]));
  CoeffWrite(coeffs, &st->Inline);
  BitsPut(&st->Inline, level, 4);
}

void CodeRaw(WriterState* st, const u8 block[64], u8 recon[64]) {
  for (int i = 0; i < 64; ++i) st->Push(kBundleColours, block[i]);
  memcpy(recon, block, 64);
}

// Codes a sample block as one of the types that need no reference. False for other types.
bool CodeSampleBlock(WriterState* st, u32 type, const u8 block[64], u32 parameter, u8 recon[64],
                     u32* work) {
  switch (type) {
    case kBlockRunFill: *work = CodeRunFill(st, block, parameter, recon); return true;
    case kBlockIntraDct: CodeIntraDct(st, block, parameter, recon); return true;
    case kBlockFill: CodeFill(st, parameter, recon); return true;
    case kBlockPattern: CodePattern(st, block, parameter, recon); return true;
    case kBlockRaw: CodeRaw(st, block, recon); return true;
    default: return false;
  }
}

// ---- the motion types ----

bool MotionInside(const WriterState* st, u32 x, u32 y, s32 mx, s32 my) {
  // Without a reference every motion type is refused, which makes CodeRow fail the plane.
  if (!st->Job->Reference) return false;
  const s32 px = s32(x) + mx, py = s32(y) + my;
  // The limit of 15 keeps a component's size within one 4-bit symbol, and the whole 8x8 source
  // must lie in the plane. At x = 8 in a plane 16 wide, mx = 1 would end at 17 and is refused.
  return mx >= -15 && mx <= 15 && my >= -15 && my <= 15 && px >= 0 && py >= 0 &&
         px + 8 <= s32(st->Job->Width) && py + 8 <= s32(st->Job->Height);
}

// The offset of 16 turns -15..15 into 1..31 for the unsigned bundle; EmitChunk takes it off again,
// so a stored 16 means no motion.
void PushMotion(WriterState* st, s32 mx, s32 my) {
  st->Push(kBundleMotionX, u32(mx + 16));
  st->Push(kBundleMotionY, u32(my + 16));
}

// Writes the limit and the residue, reads them back as the decoder will and keeps as inline
// data only the bits the decoder reads.
bool CodeMotionResidue(WriterState* st, const u8 source[64], const u8 motion[64], u32 limit,
                       u8 recon[64]) {
  limit &= 127;
  s8 residue[64];
  BlockResidue(source, motion, residue);
  u8 scratch[2048];
  BitWriter w;
  BitWriterInit(&w, scratch, sizeof(scratch));
  BitsPut(&w, limit, 7);
  ResidueWrite(residue, &w);  // an all-zero residue writes nothing: zeros then read as none
  const size_t bytes = BitWriterFinish(&w);
  if (w.Overflow) return false;
  BitReader r;
  BitsInit(&r, scratch, scratch + bytes);
  // The limit is read past here because VideoDecAddResidue takes it as an argument. Its 7 bits
  // still count in `used`, so the copy from the start of the scratch includes them.
  BitsGet(&r, 7);
  VideoDecAddResidue(recon, motion, 8, &r, limit);
  const u64 used = BitsConsumed(&r);
  BitReader again;
  BitsInit(&again, scratch, scratch + bytes);
  BitCopy(&st->Inline, &again, used);
  return true;
}

void CodeInterDct(WriterState* st, const u8 source[64], const u8 motion[64], u32 level,
                  u8 recon[64]) {
  level &= 15;
  s8 residue[64];
  BlockResidue(source, motion, residue);
  s32 transform[64];
  s16 coeffs[64];
  DctForwardResidue8(residue, transform);
  InterDctBlock(transform, level, motion, coeffs, recon);
  // The offset keeps the DC positive in the unsigned bundle and is taken off in EmitChunk, which
  // sends a chunk's first value as a 10-bit size and a sign.
  st->Push(kBundleInterDc, u32(coeffs[0] + 1024));
  CoeffWrite(coeffs, &st->Inline);
  BitsPut(&st->Inline, level, 4);
}

// ---- first pass ----

bool CodeRow(WriterState* st, u32 row) {
  const PlaneWriteJob* job = st->Job;
  const ptrdiff_t pitch = st->Pitch;
  const u32 y = row * 8;
  for (u32 bx = 0; bx < st->PerRow;) {
    const u32 k = row * st->PerRow + bx;
    BlockDecision* d = &job->Decisions[k];
    const u32 type = d->ChosenType;
    const u32 x = bx * 8;
    const u8* src = job->Source + y * pitch + x;
    u8* out = job->Output + y * pitch + x;
    u8 block[64], recon[64], motion[64];
    // A Scaled area pushes its type in both of its rows, but only the upper row adds a sub-type
    // and samples. The lower row's entry just makes the walk step over two blocks.
    st->Push(kBundleBlockTypes, type);
    if (type == kBlockScaled) {
      // Scaled areas start on even rows, so one met on an odd row is the lower half of an area
      // already coded.
      if (row & 1) {
        bx += 2;  // the area was drawn with the row above
        continue;
      }
      // The 16x16 area needs a block to the right and a row below.
      if (bx + 1 >= st->PerRow || row + 1 >= st->Rows) return false;
      // The sub-type is kept in the right-hand neighbour's decision, while the parameter and the
      // run result belong to the area's own first block.
      const u32 sub = job->Decisions[k + 1].ChosenType;
      st->Push(kBundleSubBlockTypes, sub);
      // The area is reduced to 8x8 and coded like an ordinary sample block, then enlarged into the
      // output. A sub-type that needs a reference is refused by CodeSampleBlock.
      ScaleDown16(src, pitch, block);
      if (!CodeSampleBlock(st, sub, block, d->ChosenParameter, recon, &d->RunFillResult)) return false;
      ScaleUp16(recon, out, pitch);
      bx += 2;
      continue;
    }
    BlockGet(block, src, pitch);
    if (CodeSampleBlock(st, type, block, d->ChosenParameter, recon, &d->RunFillResult)) {
      BlockPut(out, pitch, recon);
      ++bx;
      continue;
    }
    // Skip means a copy from the same place: whatever vector the decision holds is ignored, and
    // none is pushed.
    const s32 mx = type == kBlockSkip ? 0 : d->MotionX, my = type == kBlockSkip ? 0 : d->MotionY;
    if (type != kBlockSkip && type != kBlockMotionCopy && type != kBlockMotionResidue &&
        type != kBlockInterDct)
      return false;
    if (!MotionInside(st, x, y, mx, my)) return false;
    BlockGet(motion, job->Reference + (s32(y) + my) * pitch + (s32(x) + mx), pitch);
    if (type != kBlockSkip) PushMotion(st, mx, my);
    if (type == kBlockSkip || type == kBlockMotionCopy) {
      memcpy(recon, motion, 64);
    } else if (type == kBlockMotionResidue) {
      if (!CodeMotionResidue(st, block, motion, d->ChosenParameter, recon)) return false;
    } else {
      CodeInterDct(st, block, motion, d->ChosenParameter, recon);
    }
    BlockPut(out, pitch, recon);
    ++bx;
  }
  return true;
}

// ---- chunks and emission ----

void MakeChunks(WriterState* st, u32 kind) {
  // Chunks end only at row ends, so each row closes at most one and an array of Rows entries is
  // enough. With 80 block types a row, six rows give 480 and the seventh closes the chunk at 560.
  // The last row closes whatever is left, and a bundle without values gets no chunk.
  const BundleValues& b = st->Bundles[kind];
  u32 n = 0, first = 0, firstRow = 0;
  for (u32 r = 0; r < st->Rows; ++r) {
    if (b.RowEnd[r] - first >= kChunkValues || (r + 1 == st->Rows && b.RowEnd[r] > first)) {
      st->Chunks[kind][n++] = Chunk{first, b.RowEnd[r] - first, firstRow, r};
      first = b.RowEnd[r];
      firstRow = r + 1;
    }
  }
  st->ChunkCount[kind] = n;
}

u32 BitLength(u32 v) {
  u32 n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

// Takes the place of WriteSink in the counting walk. Raw bits are ignored because they do not go
// through a code table.
struct CountSink {
  u32 Histogram[kTableCount][16];
  void Bits(u32, u32) {}
  void Symbol(u32 table, u32 symbol) { ++Histogram[table][symbol & 15]; }
};

struct WriteSink {
  BitWriter* Writer;
  SymbolCode Codes[kTableCount];
  void Bits(u32 value, u32 n) { BitsPut(Writer, value, n); }
  void Symbol(u32 table, u32 symbol) {
    const SymbolCode& c = Codes[table];
    BitsPut(Writer, c.Code[symbol & 15], c.Length[symbol & 15]);
  }
};

template <class Sink>
void SettleRepeats(Sink& sink, u32 table, u32 previous, u32 n) {
  // Symbol 15 stands for 32 repeats and is used only while more than 32 remain. A run of 45 gives
  // 15, then 14 (twelve) and the previous type once. What is left, at most 32, needs no more than
  // six symbols, so the buffer of eight holds it.
  while (n > 32) {
    sink.Symbol(table, 15);
    n -= 32;
  }
  u8 symbols[8];
  const u32 count = PlaneRepeatSymbols(n, previous, symbols);
  for (u32 i = 0; i < count; ++i) sink.Symbol(table, symbols[i]);
}

template <class Sink>
void EmitTypes(const WriterState* st, u32 kind, const Chunk& c, Sink& sink) {
  const BundleValues& b = st->Bundles[kind];
  const u32 table = kind == kBundleBlockTypes ? kTabBlockTypes : kTabSubBlockTypes;
  bool allZero = true;
  for (u32 i = 0; i < c.Count; ++i) allZero = allZero && b.Values[c.First + i] == 0;
  // A chunk of zeros shrinks to a flag and the value 0 in 4 raw bits. Those bits bypass the tables
  // and so leave the histogram alone.
  if (allZero) {
    sink.Bits(1, 1);
    sink.Bits(0, 4);
    return;
  }
  sink.Bits(0, 1);
  // Each chunk starts as if a 0 came before it, so leading zeros are coded as repeats. Types
  // themselves have to stay below 12, since symbols 12 to 15 mean repeats.
  u32 previous = 0, pending = 0, i = c.First;
  for (u32 r = c.FirstRow; r <= c.LastRow; ++r) {
    for (; i < b.RowEnd[r]; ++i) {
      const u32 v = b.Values[i];
      if (v == previous) {
        ++pending;
        continue;
      }
      SettleRepeats(sink, table, previous, pending);
      pending = 0;
      sink.Symbol(table, v);
      previous = v;
    }
    // Pending repeats are settled at every row end, so none crosses into the next row; `previous`
    // does carry over.
    SettleRepeats(sink, table, previous, pending);
    pending = 0;
  }
}

// The high nibble uses the table picked by the previous colour's high nibble, the low nibble one
// shared table. After 0x51, colour 0x3A sends symbol 3 with table 2 + 5 = 7 and symbol 10 with
// table 18, and the context becomes 3.
template <class Sink>
void EmitColour(Sink& sink, u32 colour, u32* context) {
  sink.Symbol(kTabColourHigh + *context, colour >> 4);
  sink.Symbol(kTabColourLow, colour & 15);
  *context = colour >> 4;
}

template <class Sink>
void EmitChunk(const WriterState* st, u32 kind, const Chunk& c, Sink& sink, u32* context) {
  const u16* v = st->Bundles[kind].Values + c.First;
  switch (kind) {
    case kBundleBlockTypes:
    case kBundleSubBlockTypes: EmitTypes(st, kind, c, sink); break;
    case kBundleColours: {
      // A chunk of one repeated colour sends it once after the flag, and the context moves on by
      // that single colour.
      bool same = true;
      for (u32 i = 1; i < c.Count; ++i) same = same && v[i] == v[0];
      sink.Bits(same, 1);
      for (u32 i = 0; i < (same ? 1 : c.Count); ++i) EmitColour(sink, v[i], context);
      break;
    }
    case kBundlePatterns:
      for (u32 i = 0; i < c.Count; ++i) {
        // The left four samples of a pattern row are its low bits, and they go first.
        sink.Symbol(kTabPatterns, v[i] & 15);
        sink.Symbol(kTabPatterns, v[i] >> 4);
      }
      break;
    case kBundleMotionX:
    case kBundleMotionY: {
      const u32 table = kind == kBundleMotionX ? kTabMotionX : kTabMotionY;
      bool allZero = true;
      // The stored 16 is a zero component, because of the offset added in PushMotion.
      for (u32 i = 0; i < c.Count; ++i) allZero = allZero && v[i] == 16;
      sink.Bits(allZero, 1);
      if (allZero) {
        sink.Bits(0, 4);
        break;
      }
      for (u32 i = 0; i < c.Count; ++i) {
        const s32 m = s32(v[i]) - 16;
        sink.Symbol(table, u32(m < 0 ? -m : m));
        // Zero has no sign bit, here as in the DC values below.
        if (m) sink.Bits(m < 0, 1);
      }
      break;
    }
    case kBundleIntraDc:
    case kBundleInterDc: {
      const bool inter = kind == kBundleInterDc;
      auto value = [&](u32 i) { return inter ? s32(v[i]) - 1024 : s32(v[i]); };
      // The first DC goes out whole and the others as differences from the one before, in groups
      // of up to eight that share a bit width. Values 100, 103, 98 give differences 3 and -5, so
      // the width is 3 and each is sent as 3 bits and a sign.
      const s32 first = value(0);
      if (inter) {
        sink.Bits(u32(first < 0 ? -first : first), 10);
        if (first) sink.Bits(first < 0, 1);
      } else {
        sink.Bits(u32(first), 11);
      }
      for (u32 g = 1; g < c.Count; g += 8) {
        const u32 end = g + 8 < c.Count ? g + 8 : c.Count;
        u32 width = 0;
        for (u32 i = g; i < end; ++i) {
          const s32 d = value(i) - value(i - 1);
          const u32 w = BitLength(u32(d < 0 ? -d : d));
          if (w > width) width = w;
        }
        sink.Bits(width, 4);
        // Width 0 says that the whole group repeats the value before it, so nothing follows.
        if (!width) continue;
        for (u32 i = g; i < end; ++i) {
          const s32 d = value(i) - value(i - 1);
          sink.Bits(u32(d < 0 ? -d : d), width);
          if (d) sink.Bits(d < 0, 1);
        }
      }
      break;
    }
    case kBundleRuns: {
      bool allZero = true;
      for (u32 i = 0; i < c.Count; ++i) allZero = allZero && v[i] == 0;
      sink.Bits(allZero, 1);
      if (allZero) {
        sink.Bits(0, 4);
        break;
      }
      for (u32 i = 0; i < c.Count; ++i) sink.Symbol(kTabRuns, v[i]);
      break;
    }
  }
}

struct BundleBits {
  u64 Bits[kBundleKindCount];
};

// Walks the rows as the decoder refills its bundles; with `measure` (the output) it also copies
// each row's inline data after the row's bundles.
template <class Sink>
void EmitPlane(const WriterState* st, Sink& sink, BitWriter* measure, BundleBits* bits) {
  u32 remaining[kBundleKindCount] = {}, next[kBundleKindCount] = {};
  bool exhausted[kBundleKindCount] = {};
  // The colour context starts at 0 for the plane and runs on from chunk to chunk. Both walks have
  // to start it alike, or the histograms would not match the symbols written.
  u32 context = 0, band = 0;
  BitReader inlineBits;
  for (u32 r = 0; r < st->Rows; ++r) {
    for (u32 kind = 0; kind < kBundleKindCount; ++kind) {
      // A bundle gets its next chunk only at the start of a row and only once the last one is used
      // up. After a count of 0 it is exhausted and writes nothing more.
      if (remaining[kind] || exhausted[kind]) continue;
      const u64 before = measure ? BitWriterBits(measure) : 0;
      const u32 width = BundleCountWidth(kind, st->Job->Width);
      if (next[kind] < st->ChunkCount[kind]) {
        const Chunk& c = st->Chunks[kind][next[kind]++];
        sink.Bits(c.Count, width);
        EmitChunk(st, kind, c, sink, &context);
        remaining[kind] = c.Count;
      } else {
        sink.Bits(0, width);
        exhausted[kind] = true;
      }
      if (measure) bits->Bits[kind] += BitWriterBits(measure) - before;
    }
    // Inline bits use no code table, so the counting walk leaves them out.
    if (measure) {
      const RowBand& b = st->Bands[band];
      if (r == b.FirstRow) BitsInit(&inlineBits, b.Inline.Base, b.Inline.Base + b.InlineBytes);
      // InlineRowEnd counts from the start of the row's band, so a band's first row begins at 0 in
      // a reader newly set on that band's buffer.
      const u64 from = r == b.FirstRow ? 0 : st->InlineRowEnd[r - 1];
      BitCopy(measure, &inlineBits, st->InlineRowEnd[r] - from);
      if (r + 1 == b.EndRow) ++band;
    }
    for (u32 kind = 0; kind < kBundleKindCount; ++kind) {
      const BundleValues& b = st->Bundles[kind];
      // Takes off what this row used. Because chunks cover whole rows, the remainder reaches
      // exactly 0 at a chunk's last row and the next row starts a new one.
      remaining[kind] -= b.RowEnd[r] - (r ? b.RowEnd[r - 1] : 0);
    }
  }
}

void SetSample(TuningGroup* g, u64 bits, u32 count) {
  g->Bits[0] = u32(bits);
  g->Counts[0] = count + 1;
}

// Hands the measured cost of each bundle to the plane's estimates. Kinds with too few values are
// passed over, so their earlier sample stays as it was.
void MeasureTuning(const WriterState* st, const BundleBits& bits, PlaneTuning* t) {
  const u32 n[kBundleKindCount] = {
      st->Bundles[0].Count, st->Bundles[1].Count, st->Bundles[2].Count,
      st->Bundles[3].Count, st->Bundles[4].Count, st->Bundles[5].Count,
      st->Bundles[6].Count, st->Bundles[7].Count, st->Bundles[8].Count};
  if (n[kBundleBlockTypes] > 10) SetSample(&t->BlockTypes, bits.Bits[kBundleBlockTypes], n[0]);
  if (n[kBundleSubBlockTypes] > 10)
    SetSample(&t->SubBlockTypes, bits.Bits[kBundleSubBlockTypes], n[1]);
  if (n[kBundleColours] > 10) {
    t->Colours.Measurement = u32(bits.Bits[kBundleColours]);
    t->Colours.MeasurementCount = n[kBundleColours] + 1;
  }
  // A pattern block adds eight values, so more than 87 means at least 11 blocks, the same least
  // number as for the other kinds.
  if (n[kBundlePatterns] > 87)
    SetSample(&t->Patterns, bits.Bits[kBundlePatterns], n[kBundlePatterns] / 8);
  if (n[kBundleMotionX] > 10)
    SetSample(&t->Motion, bits.Bits[kBundleMotionX] + bits.Bits[kBundleMotionY], n[kBundleMotionX]);
  if (n[kBundleIntraDc] > 10) SetSample(&t->IntraDc, bits.Bits[kBundleIntraDc], n[kBundleIntraDc]);
  if (n[kBundleInterDc] > 10) SetSample(&t->InterDc, bits.Bits[kBundleInterDc], n[kBundleInterDc]);
  if (n[kBundleRuns] > 10) SetSample(&t->Runs, bits.Bits[kBundleRuns], n[kBundleRuns]);
}

// Most bands of one plane, and the fewest rows of a band (an even number, so that no Scaled
// block's area is cut).
const u32 kMaxBands = 8, kBandLeastRows = 4;

u32 BandsFor(const PlaneWriteJob* job, bool split) {
  const u32 rows = job->Height / 8;
  // With less scratch than PlaneWriteScratchBytes the plane stays in one band: split up, a band
  // could run out of its share of the inline room while others had some to spare.
  if (!split || job->ScratchBytes < PlaneWriteScratchBytes(job->Width, job->Height)) return 1;
  // A plane 96 high has 12 rows and gets 3 bands; one 1080 high has 135 rows, and the 33 bands
  // this gives are cut to 8.
  const u32 n = rows / kBandLeastRows;
  return n < 1 ? 1 : n > kMaxBands ? kMaxBands : n;
}

// The plane's arrays from the job's scratch, and `bands` bands of rows (even row counts but for
// the last) sharing the rest of it for their inline bits in proportion to their blocks.
bool SetUp(WriterState* st, const PlaneWriteJob* job, u32 bands) {
  memset(st, 0, sizeof(*st));
  st->Job = job;
  st->Pitch = job->Width;
  st->PerRow = job->Width / 8;
  st->Rows = job->Height / 8;
  const u32 blocks = st->PerRow * st->Rows;
  Arena a{job->Scratch, job->Scratch + job->ScratchBytes};
  for (u32 kind = 0; kind < kBundleKindCount; ++kind) {
    BundleValues& b = st->Bundles[kind];
    b.Capacity = kValuesPerBlock[kind] * blocks;
    b.Values = a.Take<u16>(b.Capacity);
    b.RowEnd = a.Take<u32>(st->Rows);
    st->Chunks[kind] = a.Take<Chunk>(st->Rows);
    if (!b.Values || !b.RowEnd || !st->Chunks[kind]) return false;
  }
  st->InlineRowEnd = a.Take<u64>(st->Rows);
  st->Bands = a.Take<RowBand>(bands);
  if (!st->InlineRowEnd || !st->Bands) return false;
  st->BandCount = bands;
  // The rest holds the inline bits; running out of it fails the plane.
  const size_t rest = size_t(a.End - a.Next);
  // Rounded to an even number, so that the two rows of a Scaled area stay in one band. Forty rows
  // in 8 bands give 6 rows each: band 6 gets the remaining rows 36 to 39 and band 7 is empty,
  // which the later stages accept.
  const u32 perBand = (st->Rows / bands + 1) & ~1u;
  size_t at = 0;
  for (u32 i = 0; i < bands; ++i) {
    RowBand& b = st->Bands[i];
    memset(&b, 0, sizeof(b));
    b.FirstRow = i * perBand < st->Rows ? i * perBand : st->Rows;
    b.EndRow = i + 1 == bands || (i + 1) * perBand > st->Rows ? st->Rows : (i + 1) * perBand;
    // Each band's room ends in proportion to its last row, rounded down to 8 bytes, and the last
    // band takes everything left. The product is made in 64 bits so that it cannot wrap where
    // size_t is 32 bits.
    const size_t end = i + 1 == bands ? rest : size_t(u64(rest) * b.EndRow / st->Rows) & ~size_t(7);
    BitWriterInit(&b.Inline, a.Next + at, end - at);
    at = end;
  }
  return true;
}

// First pass over one band: codes its blocks into its share of the bundles and its inline bits.
void CodeBand(const WriterState* plane, RowBand* band) {
  // The copy still points at the plane's arrays, but each band writes only its own rows and its
  // own share of the values, so bands can run at the same time without locks.
  WriterState st = *plane;
  for (u32 kind = 0; kind < kBundleKindCount; ++kind) {
    BundleValues& b = st.Bundles[kind];
    // The share starts after the most values the earlier rows could add. With 10 blocks a row, a
    // band starting at row 6 puts its colours from 64 * 60 = 3840 on.
    const u32 first = kValuesPerBlock[kind] * band->FirstRow * st.PerRow;
    b.Values += first;
    b.Capacity = kValuesPerBlock[kind] * (band->EndRow - band->FirstRow) * st.PerRow;
    b.Count = 0;
  }
  st.Inline = band->Inline;
  st.Failed = false;
  for (u32 r = band->FirstRow; r < band->EndRow; ++r) {
    if (!CodeRow(&st, r) || st.Failed || st.Inline.Overflow) {
      band->Failed = true;
      return;
    }
    for (u32 kind = 0; kind < kBundleKindCount; ++kind) st.Bundles[kind].RowEnd[r] = st.Bundles[kind].Count;
    st.InlineRowEnd[r] = BitWriterBits(&st.Inline);
  }
  band->InlineBytes = BitWriterFinish(&st.Inline);
  // Finishing the writer can itself run out of room, so the overflow is looked at once more after
  // the loop.
  band->Failed = st.Inline.Overflow != 0;
  for (u32 kind = 0; kind < kBundleKindCount; ++kind) band->Count[kind] = st.Bundles[kind].Count;
  band->Inline = st.Inline;
}

// Moves each band's values up behind the band before it, so each bundle's values are one array
// in row order again. False when a band failed.
bool JoinBands(WriterState* st) {
  for (u32 i = 0; i < st->BandCount; ++i)
    if (st->Bands[i].Failed) return false;
  for (u32 kind = 0; kind < kBundleKindCount; ++kind) {
    BundleValues& b = st->Bundles[kind];
    u32 count = 0;
    for (u32 i = 0; i < st->BandCount; ++i) {
      const RowBand& band = st->Bands[i];
      const u16* from = b.Values + kValuesPerBlock[kind] * band.FirstRow * st->PerRow;
      // Earlier bands used no more than their shares, so values only move towards the front and,
      // taken in band order, never cover a band still to be moved. Source and destination can
      // overlap, hence memmove. If band 0 made 500 colours, those of band 1 move to 500 and its
      // row ends grow by 500.
      if (from != b.Values + count) memmove(b.Values + count, from, band.Count[kind] * sizeof(u16));
      for (u32 r = band.FirstRow; r < band.EndRow; ++r) b.RowEnd[r] += count;
      count += band.Count[kind];
    }
    b.Count = count;
  }
  return true;
}

// One plane through the writer's stages: the bands of the first pass, then the counting of the
// symbols (by whichever thread finishes the plane's last band), the code tables, and the
// emission (by whichever finishes its last table).
struct PlaneInWriting {
  WriterState State;
  std::atomic<u32> BandsLeft, TablesLeft;
  CountSink Counts;
  WriteSink Sink;
  u8 Tables[kTableCount][32];  // each code table's bits
  u64 TableBits[kTableCount];
  u32 Size;
  bool Failed;
};

struct WritingPass {
  PlaneInWriting* Planes;
  u32 PlaneCount;
  u32 BandPlane[4 * kMaxBands], Band[4 * kMaxBands];  // the plane and band of each first item
};

// Histograms of exactly the symbols the emission will write.
void CountSymbols(PlaneInWriting& p) {
  // Runs once per plane, after its last band. Failed is set here for the table stage, which then
  // skips the plane's work.
  if (p.Failed || !JoinBands(&p.State)) {
    p.Failed = true;
    return;
  }
  for (u32 kind = 0; kind < kBundleKindCount; ++kind) MakeChunks(&p.State, kind);
  memset(&p.Counts, 0, sizeof(p.Counts));
  EmitPlane(&p.State, p.Counts, nullptr, nullptr);
}

void Emit(PlaneInWriting& p) {
  if (p.Failed) return;
  const PlaneWriteJob* job = p.State.Job;
  BitWriter out;
  BitWriterInit(&out, job->Out, job->OutCapacity);
  // The tables were made in separate buffers by different threads and are joined here bit by bit,
  // in the order of the table enum, ahead of the first row.
  for (u32 t = 0; t < kTableCount; ++t) {
    BitReader table;
    BitsInit(&table, p.Tables[t], p.Tables[t] + sizeof(p.Tables[t]));
    BitCopy(&out, &table, p.TableBits[t]);
  }
  p.Sink.Writer = &out;
  BundleBits bits = {};
  EmitPlane(&p.State, p.Sink, &out, &bits);
  const size_t bytes = BitWriterFinish(&out);
  if (out.Overflow) {
    p.Failed = true;
    return;
  }
  // Reached only after a complete write, so a plane that overflowed leaves its estimates
  // untouched.
  if (job->Tuning) MeasureTuning(&p.State, bits, job->Tuning);
  p.Size = u32(bytes);
}

void BandItem(void* context, u32 item) {
  WritingPass* w = static_cast<WritingPass*>(context);
  PlaneInWriting& p = w->Planes[w->BandPlane[item]];
  CodeBand(&p.State, &p.State.Bands[w->Band[item]]);
  // fetch_sub returns the value before the subtraction, so exactly one thread sees 1. Its default
  // memory order also makes the other bands' results visible to that thread before it joins them.
  if (p.BandsLeft.fetch_sub(1) == 1) CountSymbols(p);
}

void TableItem(void* context, u32 item) {
  // Items number the tables plane after plane: item 50 is table 4 of plane 2, since 2 * 23 + 4 =
  // 50.
  PlaneInWriting& p = static_cast<WritingPass*>(context)->Planes[item / kTableCount];
  const u32 t = item % kTableCount;
  if (!p.Failed) {
    BitWriter w;
    BitWriterInit(&w, p.Tables[t], sizeof(p.Tables[t]));
    ChooseSymbolCode(&w, p.Counts.Histogram[t], &p.Sink.Codes[t]);
    // Taken before the writer is finished, so that Emit copies only the table's own bits.
    p.TableBits[t] = BitWriterBits(&w);
    BitWriterFinish(&w);
  }
  // The countdown runs for failed planes too; Emit then returns at once.
  if (p.TablesLeft.fetch_sub(1) == 1) Emit(p);
}

}  // namespace

// Takes the largest steps first, 32, 12, 8 and 4, and writes a rest below 4 as the previous type
// itself. 31 repeats become 14, 14, 12 and three times the type, 6 symbols in all.
u32 PlaneRepeatSymbols(u32 n, u32 previous, u8* symbols) {
  u32 count = 0;
  for (; n > 32; n -= 32) symbols[count++] = 15;
  for (; n >= 12; n -= 12) symbols[count++] = 14;
  for (; n >= 8; n -= 8) symbols[count++] = 13;
  for (; n >= 4; n -= 4) symbols[count++] = 12;
  for (; n; --n) symbols[count++] = u8(previous);
  return count;
}

// An upper size made of the inline allowance per block, the tables, and 4 bytes for each bundle's
// count in each row and once more. A 64x64 plane gives 32768 + 1024 + 324 = 34116 bytes.
u32 PlaneWriteMaxBytes(u32 width, u32 height) {
  return (width / 8) * (height / 8) * kInlineBytesPerBlock + kTableBytes +
         kBundleKindCount * 4 * (height / 8 + 1);
}

// Has to follow the arrays SetUp takes: a block needs 126 values of 2 bytes and 512 inline bytes,
// 764 together. Row ends, chunks, bands and rounding come on top. A new array there needs its room
// added here.
u32 PlaneWriteScratchBytes(u32 width, u32 height) {
  const u32 blocks = (width / 8) * (height / 8), rows = height / 8;
  u32 values = 0;
  for (u32 kind = 0; kind < kBundleKindCount; ++kind) values += kValuesPerBlock[kind];
  return blocks * (values * 2 + kInlineBytesPerBlock) +
         rows * (kBundleKindCount * (4 + sizeof(Chunk)) + 8) + 64 * kBundleKindCount + 64 +
         u32(sizeof(RowBand)) * kMaxBands + 8 * kMaxBands;
}

void PlaneWriteAll(const PlaneWriteJob* jobs, u32 count, u32* sizes, FanOutPool* pool) {
  // The arrays here hold kFramePlanes entries; sizes of planes beyond that are not written.
  if (count > kFramePlanes) count = kFramePlanes;
  const u32 threads = pool ? FanOutThreads() : 1;
  PlaneInWriting planes[kFramePlanes];
  WritingPass w{planes, count, {}, {}};
  u32 bandItems = 0;
  for (u32 i = 0; i < count; ++i) {
    const PlaneWriteJob* job = &jobs[i];
    PlaneInWriting& p = planes[i];
    p.Size = 0;
    // The size checks come first because SetUp divides by the number of rows.
    p.Failed = job->Width % 8 || job->Height % 8 || !job->Width || !job->Height ||
               !SetUp(&p.State, job, BandsFor(job, threads > 1));
    p.TablesLeft = kTableCount;
    // A failed plane adds no band items, but TablesLeft is already set, since its table items
    // still run.
    if (p.Failed) continue;
    p.BandsLeft = p.State.BandCount;
    for (u32 b = 0; b < p.State.BandCount; ++b, ++bandItems) {
      w.BandPlane[bandItems] = i;
      w.Band[bandItems] = b;
    }
  }
  // All bands must be done before the second run starts, because the tables are chosen from the
  // histograms made by each plane's last band.
  FanOutPoolRun(pool, threads, bandItems, BandItem, &w);
  // Failed planes keep their 23 items, as TableItem finds the plane by dividing the item number.
  FanOutPoolRun(pool, threads, count * kTableCount, TableItem, &w);
  for (u32 i = 0; i < count; ++i) sizes[i] = planes[i].Failed ? 0 : planes[i].Size;
}

// Writes a single plane without a pool, so in one band. The result is 0 when the plane failed.
u32 PlaneWrite(const PlaneWriteJob* job) {
  u32 size = 0;
  PlaneWriteAll(job, 1, &size, nullptr);
  return size;
}
