#include "plimmer/plim_trees.h"

#include <string.h>

#include "plimmer/plim_bits.h"

namespace {

const u32 kWordValues = 65536;
const u32 kMaxWordLeaves = 65536;
// While a tree is read its cells carry this flag on leaves (values) and nothing on inner nodes
// (distances to the right child); the marker exists only once every tree is read.
const u32 kBuildLeaf = 0x80000000u;

u32* LookupOf(PlimTreeBlock* b, u32 tree) {
  switch (tree) {
    case kPlimTreeMap: return b->MapLookup;
    case kPlimTreeColours: return b->ColourLookup;
    case kPlimTreeFull: return b->FullLookup;
    default: return b->TypeLookup;
  }
}

u32 CellPosition(const PlimTreeBlock* b, const u32* cell) {
  return u32(reinterpret_cast<const u8*>(cell) - reinterpret_cast<const u8*>(b));
}

// Values that some leaf carries, so that the marker can be one that none does.
struct ValueMap {
  u8 Bits[kWordValues / 8];
  void Mark(u32 v) { Bits[v >> 3] = u8(Bits[v >> 3] | (1u << (v & 7))); }
  bool Has(u32 v) const { return (Bits[v >> 3] >> (v & 7)) & 1; }
};

// A tree whose bits are not there decodes as 0: every lookup lands on a leaf cell that holds 0.
void FillLookup(PlimTreeBlock* b, u32 tree, const u32* cell, u32 bits) {
  u32* lookup = LookupOf(b, tree);
  const u32 entry = (CellPosition(b, cell) << 8) | bits;
  for (u32 i = 0; i < (1u << kPlimLookupBits[tree]); i++) lookup[i] = entry;
}

void BuildLookup(PlimTreeBlock* b, u32 tree, const u32* area) {
  u32* lookup = LookupOf(b, tree);
  const u32 width = kPlimLookupBits[tree];
  for (u32 i = 0; i < (1u << width); i++) {
    u32 at = 0, used = 0;
    while (used < width && !(area[at] & kBuildLeaf)) {
      at += ((i >> used) & 1) ? area[at] : 1;
      used++;
    }
    lookup[i] = (CellPosition(b, area + at) << 8) | used;
  }
}

struct WordTreeReader {
  PlimBits32& Bits;
  PlimTreeBlock* Block;
  ValueMap& Used;

  // A byte tree behind its presence bit; a missing one is a single leaf of 0.
  bool ReadByteTree(u32* cells) {
    if (Bits.Bit()) return PlimReadByteTree(Bits, cells);
    cells[0] = kPlimByteLeaf;
    return true;
  }

  // Reads tree `tree` into area (room for `room` cells); *cellsUsed is its size in cells.
  bool Read(u32 tree, u32* area, u32 room, u32* cellsUsed) {
    PlimRecentRecord& rec = Block->Recent[tree];
    rec.Reset = 0;
    u32* spare = Block->Spare[tree];
    memset(spare, 0, 3 * sizeof(u32));
    *cellsUsed = 0;
    if (!Bits.Bit()) {
      for (u32 k = 0; k < 3; k++) rec.Cells[k] = spare + k;
      FillLookup(Block, tree, spare, 0);
      Used.Mark(0);
      return true;
    }
    u32 low[kPlimByteTreeCells], high[kPlimByteTreeCells];
    if (!ReadByteTree(low) || !ReadByteTree(high)) return false;
    u32 escapes[3];
    for (u32& e : escapes) e = Bits.Get(16);
    for (u32*& c : rec.Cells) c = nullptr;

    u32 leaves = 0;
    const u32 used = PlimReadPreorder(Bits, area, room, [&](u32* cell) {
      if (++leaves > kMaxWordLeaves) return false;
      u32 v = PlimDecodeByte(Bits, low);
      v |= PlimDecodeByte(Bits, high) << 8;
      u32 k = 0;
      while (k < 3 && escapes[k] != v) k++;
      if (k < 3) {
        rec.Cells[k] = cell;
        v = 0;
      }
      Used.Mark(v);
      *cell = kBuildLeaf | v;
      return true;
    });
    if (!used) return false;
    for (u32 k = 0; k < 3; k++)
      if (!rec.Cells[k]) rec.Cells[k] = spare + k;
    BuildLookup(Block, tree, area);
    *cellsUsed = used;
    return true;
  }
};

// The cells in their decoding form, once the marker is known.
void FinishCells(u32* area, u32 cells, u32 marker) {
  for (u32 i = 0; i < cells; i++) {
    const u32 c = area[i];
    if (c & kBuildLeaf) {
      const u32 v = c & 0xFFFF;
      area[i] = v | (v << 16);
    } else {
      area[i] = marker | ((c / 2) << 16);
    }
  }
}

}  // namespace

u32 PlimDecTreeHeaderSize() { return u32(sizeof(PlimTreeBlock)); }

bool PlimDecBuildTrees(const u8* treeBits, size_t length, PlimTreeBlock* block,
                       const u32 sizes[kPlimTreeCount]) {
  u64 total = sizeof(PlimTreeBlock);
  for (u32 t = 0; t < kPlimTreeCount; t++) total += sizes[t];
  if (total > kPlimMaxTreeBlockBytes) return false;
  memcpy(block->TreeSizes, sizes, sizeof block->TreeSizes);

  PlimBits32 bits;
  bits.Start(treeBits, length);
  ValueMap used;
  memset(&used, 0, sizeof used);
  WordTreeReader reader{bits, block, used};
  u32* areas[kPlimTreeCount];
  u32 cells[kPlimTreeCount];
  u32* area = reinterpret_cast<u32*>(block + 1);
  for (u32 t = 0; t < kPlimTreeCount; t++) {
    areas[t] = area;
    const u32 room = sizes[t] / 4;
    if (!reader.Read(t, area, room, &cells[t])) return false;
    area += room;
  }
  if (bits.Overrun()) return false;

  u32 marker = 0;
  while (marker < kWordValues && used.Has(marker)) marker++;
  if (marker == kWordValues) return false;
  block->Marker = marker;
  for (u32 t = 0; t < kPlimTreeCount; t++) FinishCells(areas[t], cells[t], marker);
  return true;
}

PlimTreeState PlimTreeStateOf(PlimTreeBlock* block, u32 tree) {
  PlimTreeState s;
  s.Base = reinterpret_cast<const u8*>(block);
  s.Lookup = LookupOf(block, tree);
  s.Width = kPlimLookupBits[tree];
  s.Marker = block->Marker;
  s.Recent = block->Recent[tree].Cells;
  return s;
}

void PlimResetRecentValues(PlimTreeBlock* block) {
  for (PlimRecentRecord& rec : block->Recent) {
    const u32 v = rec.Reset & 0xFFFF;
    for (u32* cell : rec.Cells) *cell = v | (v << 16);
  }
}
