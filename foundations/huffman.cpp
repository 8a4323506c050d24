// The Huffman encoder. Tree nodes while a tree is built: a leaf is named by its value (0-65535),
// an inner node by kFirstNode plus its number in order of creation. The ordered list of the
// nodes still to combine is kept in descending weight; with the insertion rule below the tree,
// and so every code, follows from the counts alone, so that two runs over the same counts
// write the same bits.
#include "foundations/huffman.h"

#include <assert.h>
#include <string.h>

#include "decoder/allocator.h"

namespace {

const u32 kByteValues = 256;
const u32 kWordValues = 65536;
const u32 kFirstNode = 65536;  // name of inner node 0
const u32 kMaxCodeStack = kHuffMaxCodeBits + 2;

// Process-wide scratch of inner nodes, shared by every encoder: one tree is built at a time.
struct NodeTables {
  u32 Weight[kWordValues];
  u32 Left[kWordValues];
  u32 Right[kWordValues];
};
NodeTables* g_nodes = nullptr;

bool IsWordEncoder(const HuffEncoder* e) { return e->LowTree != nullptr; }
u32 ValueCount(const HuffEncoder* e) { return IsWordEncoder(e) ? kWordValues : kByteValues; }
u32 ValueMask(const HuffEncoder* e) { return ValueCount(e) - 1; }

void PutBits(HuffEncoder* e, u32 value, u32 count) {
  if (count) QORFilePutBits(e->Output, value, count);
}

// The list of one HuffStartEncode, in descending order of weight.
struct NodeList {
  const u32* Counts;  // weights of the leaves
  u32* Entries;
  u32 Size;
};

u32 WeightOf(const NodeList& l, u32 node) {
  return node < kFirstNode ? l.Counts[node] : g_nodes->Weight[node - kFirstNode];
}

// A new node goes behind every node at least as heavy. When the node standing there weighs as
// much as the last one, the whole rest of the list is one run of that weight: that node moves to
// the end instead of shifting the run.
void Insert(NodeList& l, u32 node) {
  const u32 w = WeightOf(l, node);
  u32 lo = 0, hi = l.Size;
  while (lo < hi) {
    const u32 mid = lo + (hi - lo) / 2;
    if (WeightOf(l, l.Entries[mid]) >= w) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const u32 at = lo;
  if (at < l.Size && WeightOf(l, l.Entries[at]) == WeightOf(l, l.Entries[l.Size - 1])) {
    l.Entries[l.Size] = l.Entries[at];
  } else {
    memmove(l.Entries + at + 1, l.Entries + at, (l.Size - at) * sizeof(u32));
  }
  l.Entries[at] = node;
  l.Size++;
}

// Combines the two lightest nodes until one is left; returns the number of inner nodes.
u32 BuildTree(NodeList& l) {
  u32 made = 0;
  while (l.Size >= 2) {
    const u32 right = l.Entries[l.Size - 1];
    const u32 left = l.Entries[l.Size - 2];
    l.Size -= 2;
    g_nodes->Weight[made] = WeightOf(l, left) + WeightOf(l, right);
    g_nodes->Left[made] = left;
    g_nodes->Right[made] = right;
    Insert(l, kFirstNode + made);
    made++;
  }
  return made;
}

// Codes from the root down. A child's code is its parent's with the branch bit added above the
// parent's bits, so the branch taken at the root ends up least significant, as the bit stream
// wants it. Inner nodes are numbered after their children, so walking them from the root (the
// last) down sees every parent before its children. depth holds one entry per inner node.
void AssignCodes(HuffEncoder* e, u32 innerNodes, u32* depth) {
  u32* code = g_nodes->Weight;  // the weights are no longer needed
  depth[innerNodes - 1] = 0;
  code[innerNodes - 1] = 0;
  for (u32 k = innerNodes; k-- > 0;) {
    const u32 d = depth[k] + 1;
    if (d > kHuffMaxCodeBits) e->TooDeep = 1;
    const u32 children[2] = {g_nodes->Left[k], g_nodes->Right[k]};
    for (u32 bit = 0; bit < 2; bit++) {
      const u32 c = (d <= 32 && bit) ? code[k] | (1u << (d - 1)) : code[k];
      const u32 child = children[bit];
      if (child >= kFirstNode) {
        depth[child - kFirstNode] = d;
        code[child - kFirstNode] = c;
      } else {
        e->Codes[child] = c;
        e->Lengths[child] = u8(d <= kHuffMaxCodeBits ? d : 0);
      }
    }
  }
}

// A value as it stands in the tree: 8 bits, or the codes of its two bytes.
void PutTreeValue(HuffEncoder* e, u32 value) {
  if (!IsWordEncoder(e)) {
    PutBits(e, value, 8);
    return;
  }
  const u32 lo = value & 0xFF, hi = value >> 8;
  PutBits(e, e->LowTree->Codes[lo], e->LowTree->Lengths[lo]);
  PutBits(e, e->HighTree->Codes[hi], e->HighTree->Lengths[hi]);
}

// The walk below the root: for an inner node its left, then its right child; 1 and the
// children for an inner node, 0 and the value for a leaf. Codes are at most 30 bits deep, so
// the stack stays small.
void PutTreeWalk(HuffEncoder* e, u32 root) {
  u32 stack[2 * kMaxCodeStack];
  u32 top = 0;
  stack[top++] = g_nodes->Right[root - kFirstNode];
  stack[top++] = g_nodes->Left[root - kFirstNode];
  while (top) {
    const u32 node = stack[--top];
    if (node >= kFirstNode) {
      PutBits(e, 1, 1);
      e->OutputBits += kHuffFigurePerNode;
      stack[top++] = g_nodes->Right[node - kFirstNode];
      stack[top++] = g_nodes->Left[node - kFirstNode];
    } else {
      PutBits(e, 0, 1);
      PutTreeValue(e, node);
    }
  }
}

void PutEscapes(HuffEncoder* e) {
  for (u32 i = 0; i < kHuffEscapeCount; i++) PutBits(e, e->Escapes[i], 16);
}

u32 UnusedValues(const HuffEncoder* e) {
  u32 unused = 0;
  for (u32 v = 0; v < kWordValues; v++) unused += e->Codes[v] == 0;
  return unused;
}

// The escape values are the first three values nobody used; an escape takes the hits of its
// recent slot as its count once they are enough to pay for a code.
void ChooseEscapes(HuffEncoder* e) {
  u32 at = 0;
  for (u32 i = 0; i < kHuffEscapeCount; i++) {
    while (at < kWordValues - 1 && e->Codes[at] != 0) at++;
    const u32 hits = e->Escapes[i];
    if (hits < kHuffEscapeMinHits) {
      e->Lengths[at] = kHuffNoCode;
    } else {
      e->Codes[at] = hits;
    }
    e->Escapes[i] = at;
    at++;
  }
}

void ShiftRecent(HuffEncoder* e, u32 value) {
  e->Recent[2] = e->Recent[1];
  e->Recent[1] = e->Recent[0];
  e->Recent[0] = value;
}

// Owner of the process-wide node tables for the call that made them.
struct NodeTablesOwner {
  bool Owns = false;
  bool Acquire() {
    if (g_nodes) return true;
    g_nodes = static_cast<NodeTables*>(MemAlloc(sizeof(NodeTables)));
    Owns = g_nodes != nullptr;
    return Owns;
  }
  ~NodeTablesOwner() {
    if (Owns) {
      MemFree(g_nodes);
      g_nodes = nullptr;
    }
  }
};

struct BlockOwner {
  void* Block;
  ~BlockOwner() { MemFree(Block); }
};

s32 StartEncode(HuffEncoder* e) {
  memset(e->Recent, 0, sizeof e->Recent);
  if (!e->StatsPresent) {
    PutBits(e, 0, 1);
    return kHuffFigureEmpty;
  }
  const bool word = IsWordEncoder(e);
  // The three escapes are values no leaf carries: with fewer free values an escape would fall on
  // a value of the tree, whose leaf the reader would take for the escape. The reader's inner-node
  // marker needs no value of its own: an escape leaf counts there as 0, not as its escape value,
  // so the escape values stay free for it.
  if (word && UnusedValues(e) < kHuffEscapeCount) return kHuffFailed;
  // Everything is allocated before the first bit, so that a failure leaves the stream alone.
  NodeTablesOwner tables;
  if (!tables.Acquire()) return kHuffFailed;
  u32 byteList[kByteValues];
  BlockOwner wordList{word ? MemAlloc(kWordValues * sizeof(u32)) : nullptr};
  if (word && !wordList.Block) return kHuffFailed;
  NodeList list{e->Codes, word ? static_cast<u32*>(wordList.Block) : byteList, 0};

  PutBits(e, 1, 1);
  if (word) {
    HuffInitStats(e->LowTree);
    HuffInitStats(e->HighTree);
    ChooseEscapes(e);
  }
  const u32 values = ValueCount(e);
  for (u32 v = 0; v < values; v++) {
    if (e->Codes[v] == 0) continue;
    if (word) {
      HuffAddStat(e->LowTree, v & 0xFF);
      HuffAddStat(e->HighTree, v >> 8);
    }
    Insert(list, v);
  }
  if (word) {
    StartEncode(e->LowTree);
    StartEncode(e->HighTree);
  }
  if (list.Size == 1) {
    const u32 only = list.Entries[0];
    e->Codes[only] = 0;
    e->Lengths[only] = 0;
    if (word) PutEscapes(e);
    PutBits(e, 0, 1);
    PutTreeValue(e, only);
    PutBits(e, 0, 1);
    return kHuffFigureOneValue;
  }
  const u32 inner = BuildTree(list);
  AssignCodes(e, inner, list.Entries);
  if (e->TooDeep) return kHuffFailed;
  if (word) PutEscapes(e);
  PutBits(e, 1, 1);
  e->OutputBits = kHuffFigurePerNode;  // the root
  PutTreeWalk(e, kFirstNode + inner - 1);
  PutBits(e, 0, 1);
  const s32 figure = s32(e->OutputBits) + kHuffFigureBase;
  e->InputBytes = 0;
  e->OutputBits = 0;
  return figure;
}

}  // namespace

u32 HuffLeavesOfFigure(s32 figure) {
  if (figure == kHuffFigureOneValue) return 1;
  if (figure < kHuffFigureBase + kHuffFigurePerNode) return 0;
  return u32(figure - kHuffFigureBase) / kHuffFigurePerNode + 1;
}

#if defined(_WIN32) && defined(__i386__)
// Other programs read the record: its 32-bit layout stays as it is.
static_assert(offsetof(HuffEncoder, Output) == 8, "HuffEncoder layout");
static_assert(offsetof(HuffEncoder, Recent) == 20, "HuffEncoder layout");
static_assert(offsetof(HuffEncoder, Escapes) == 32, "HuffEncoder layout");
static_assert(offsetof(HuffEncoder, Codes) == 44, "HuffEncoder layout");
static_assert(offsetof(HuffEncoder, StatsPresent) == 52, "HuffEncoder layout");
static_assert(offsetof(HuffEncoder, TooDeep) == 53, "HuffEncoder layout");
static_assert(sizeof(HuffEncoder) == 56, "HuffEncoder layout");
#endif

extern "C" {

HuffEncoder* QORAPI HuffOpen(u8 eightBit) {
  HuffEncoder* e = static_cast<HuffEncoder*>(MemAlloc(sizeof(HuffEncoder)));
  if (!e) return nullptr;
  memset(e, 0, sizeof *e);
  const u32 values = eightBit ? kByteValues : kWordValues;
  // One block: the lengths, then the codes.
  e->Lengths = static_cast<u8*>(MemAlloc(values * (1 + sizeof(u32))));
  if (!e->Lengths) {
    HuffClose(e);
    return nullptr;
  }
  e->Codes = reinterpret_cast<u32*>(e->Lengths + values);
  if (!eightBit) {
    e->LowTree = HuffOpen(1);
    e->HighTree = HuffOpen(1);
    if (!e->LowTree || !e->HighTree) {
      HuffClose(e);
      return nullptr;
    }
  }
  HuffInitStats(e);
  return e;
}

void QORAPI HuffSetOutput(HuffEncoder* e, QORFileHandle* output) {
  if (!e) return;
  e->Output = output;
  if (e->LowTree) HuffSetOutput(e->LowTree, output);
  if (e->HighTree) HuffSetOutput(e->HighTree, output);
}

void QORAPI HuffClose(HuffEncoder* e) {
  if (!e) return;
  HuffClose(e->LowTree);
  HuffClose(e->HighTree);
  MemFree(e->Lengths);
  MemFree(e);
}

// Every code goes too: a value not counted for the next tree has none.
void QORAPI HuffInitStats(HuffEncoder* e) {
  const u32 values = ValueCount(e);
  memset(e->Codes, 0, values * sizeof(u32));
  memset(e->Lengths, kHuffNoCode, values);
  e->StatsPresent = 0;
  memset(e->Recent, 0, sizeof e->Recent);
  memset(e->Escapes, 0, sizeof e->Escapes);
}

void QORAPI HuffInitLasts(HuffEncoder* e) { memset(e->Recent, 0, sizeof e->Recent); }

// A 16-bit value that repeats a recent one counts as a hit of its slot (and once for itself, so
// that it has a code of its own when the escape gets none).
void QORAPI HuffAddStat(HuffEncoder* e, u32 value) {
  e->StatsPresent = 1;
  value &= ValueMask(e);
  if (!IsWordEncoder(e)) {
    e->Codes[value]++;
    return;
  }
  for (u32 i = 0; i < kHuffEscapeCount; i++) {
    if (e->Recent[i] != value) continue;
    if (e->Codes[value] == 0) e->Codes[value] = 1;
    e->Escapes[i]++;
    if (i != 0) ShiftRecent(e, value);
    return;
  }
  e->Codes[value]++;
  ShiftRecent(e, value);
}

s32 QORAPI HuffStartEncode(HuffEncoder* e) { return StartEncode(e); }

void QORAPI HuffEncode(HuffEncoder* e, u32 value) {
  value &= ValueMask(e);
  u32 coded = value;
  if (IsWordEncoder(e)) {
    for (u32 i = 0; i < kHuffEscapeCount; i++) {
      if (e->Recent[i] == value && e->Lengths[e->Escapes[i]] < e->Lengths[value]) {
        coded = e->Escapes[i];
        break;
      }
    }
    if (value != e->Recent[0]) ShiftRecent(e, value);
  }
  const u32 length = e->Lengths[coded];
  assert(length != kHuffNoCode && "HuffEncode of a value that was not counted");
  if (length == kHuffNoCode) return;
  PutBits(e, e->Codes[coded], length);
  e->InputBytes += IsWordEncoder(e) ? 2 : 1;
  e->OutputBits += length;
}

}  // extern "C"
