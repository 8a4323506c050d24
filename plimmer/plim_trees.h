// The Plimmer Huffman trees: the byte trees (also those of the audio chunks), the four 16-bit
// video trees a movie keeps for its whole length, and the decoding of one value.
//
// Bit format of a byte tree: preorder, 1 for an inner node (its left, then its right subtree),
// 0 and 8 value bits for a leaf, then one closing 0. A 16-bit tree: a presence bit (0: absent,
// nothing follows); a presence bit and the byte tree of its values' low bytes, the same for the
// high bytes; three 16-bit escape values; the tree in preorder as above, a leaf's value being
// the code of its low byte followed by the code of its high byte; a closing 0. A leaf that
// carries escape i stands for the tree's recent value i.
#ifndef PLIMMER_PLIM_TREES_H
#define PLIMMER_PLIM_TREES_H

#include <stddef.h>

#include "plimmer/plim_format.h"
#include "qor_types.h"

// ---- Byte trees.
// Cells in preorder: a leaf is kPlimByteLeaf | value; an inner node holds the distance in cells
// to its right child (its left child is the next cell).
const u32 kPlimByteLeaf = 0x80000000u;
const u32 kPlimByteTreeCells = 511;  // 256 leaves

// Reads one byte tree (without its presence bit) into cells; false when it needs more than
// kPlimByteTreeCells cells.
template <class Bits>
bool PlimReadByteTree(Bits& bits, u32* cells);

// The value of the next code of a byte tree.
template <class Bits>
inline u32 PlimDecodeByte(Bits& bits, const u32* cells) {
  u32 at = 0;
  while (!(cells[at] & kPlimByteLeaf)) at += bits.Bit() ? cells[at] : 1;
  return cells[at] & 0xFF;
}

// ---- The four video trees, built once per movie.
// A node cell of a 16-bit tree: a leaf holds its value in both halves; an inner node holds the
// block's marker (a value no leaf carries) in its low half and the leaf count n of its left
// subtree in its high half, its right child lying 2n cells on. An escape leaf's cell is the cell
// of its recent value, which holds that value in both halves.
struct PlimRecentRecord {
  u32 Reset;      // the value the recent cells start every frame with (0)
  u32* Cells[3];  // recent values 0, 1 and 2
};

struct PlimTreeBlock {
  u32 TreeSizes[kPlimTreeCount];  // node-area bytes of each tree, as in the file header
  // Lookup of each tree by its next kPlimLookupBits bits: the byte position of a cell from the
  // block's start in the upper 24 bits, the bits the lookup consumes in the low 8.
  u32 MapLookup[1 << 12];
  u32 ColourLookup[1 << 12];
  u32 FullLookup[1 << 12];
  u32 TypeLookup[1 << 10];
  u32 Marker;
  PlimRecentRecord Recent[kPlimTreeCount];
  // Each tree's own cells for recent values without an escape leaf (all three when the tree is
  // absent), so that resetting them never touches another tree's nodes.
  u32 Spare[kPlimTreeCount][3];
  // The node areas of the four trees follow, in tree order.
};

const u32 kPlimMaxTreeBlockBytes = 1u << 24;  // cell positions are 24-bit

// Bytes before the node areas.
u32 PlimDecTreeHeaderSize();

// Reads the four video trees from the packed tree bits (bits past `length` are zeros) into the
// block, which holds PlimDecTreeHeaderSize() plus the four tree sizes. False when the trees break
// the format's limits: a byte tree of more than 256 leaves, a tree larger than its area or than
// 65536 leaves, bits that run past the tree data, every value 0-65535 carried by a leaf, or a
// block larger than 24-bit positions reach. A present tree without one of its byte trees takes
// those bytes as 0; an absent tree decodes as 0 without reading bits.
bool PlimDecBuildTrees(const u8* treeBits, size_t length, PlimTreeBlock* block, const u32 sizes[kPlimTreeCount]);

// One tree as the frame decoder uses it.
struct PlimTreeState {
  const u8* Base;  // the block's start
  const u32* Lookup;
  u32 Width;
  u32 Marker;
  u32** Recent;  // the record's three cells
};

PlimTreeState PlimTreeStateOf(PlimTreeBlock* block, u32 tree);

// Sets every tree's recent values to its reset value: recent values start afresh each frame.
void PlimResetRecentValues(PlimTreeBlock* block);

// Decodes one value and updates the tree's recent values (nothing changes when the value is
// recent value 0).
template <class Bits>
inline u32 PlimDecodeValue(Bits& bits, const PlimTreeState& t) {
  const u32 entry = t.Lookup[bits.Peek(t.Width)];
  bits.Skip(entry & 0xFF);
  const u32* cell = reinterpret_cast<const u32*>(t.Base + (entry >> 8));
  while ((*cell & 0xFFFF) == t.Marker) cell += bits.Bit() ? (*cell >> 16) * 2 : 1;
  const u32 v = *cell >> 16;
  u32** r = t.Recent;
  if (v != (*r[0] >> 16)) {
    *r[2] = *r[1];
    *r[1] = *r[0];
    *r[0] = v | (v << 16);
  }
  return v;
}

// Reads a tree in preorder into at most `room` cells: a 1 bit is an inner node, a 0 bit a leaf
// whose cell readLeaf(cell) fills (false stops the reading), and a 0 bit once every node is
// complete ends the tree. An inner cell gets the distance to its right child. Returns the cells
// used, or 0 when the tree needs more room or a leaf fails.
template <class Bits, class LeafReader>
u32 PlimReadPreorder(Bits& bits, u32* cells, u32 room, LeafReader&& readLeaf) {
  // Inner nodes whose right child is not placed yet form a stack linked through their own
  // cells, above a root mark and an end mark.
  const u32 kEnd = 0xFFFFFFFFu, kRoot = 0xFFFFFFFEu;
  u32 top = kRoot, next = 0;
  for (;;) {
    const u32 bit = bits.Bit();
    if (!bit && top == kEnd) return next;
    if (next >= room) return 0;
    if (bit) {
      cells[next] = top;
      top = next++;
      continue;
    }
    if (!readLeaf(cells + next)) return 0;
    next++;
    if (top == kRoot) {
      top = kEnd;
    } else {
      const u32 pending = top;
      top = cells[pending];
      cells[pending] = next - pending;
    }
  }
}

template <class Bits>
bool PlimReadByteTree(Bits& bits, u32* cells) {
  return PlimReadPreorder(bits, cells, kPlimByteTreeCells, [&bits](u32* cell) {
           *cell = kPlimByteLeaf | bits.Get(8);
           return true;
         }) != 0;
}

#endif
