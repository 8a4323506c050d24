/*
 * Picks how to code 16 symbols from their counts, writes that choice to a bit stream and fills in
 * each symbol's length and code. A code shape gives lengths and codes by position, so the work is
 * finding an order of the symbols to lay over it. Symbols are ranked by count, then each shape
 * after the first is tried with two ways of sending the order: a list of leading symbols, or the
 * decisions of a bottom-up merge. The choice with the lowest cost, description plus coded symbols,
 * is the one written.
 */
#include "compressor/symbol_code.h"

#include "decoder/codec_tables.h"

namespace {

// Symbols by descending count, equal counts by ascending symbol.
void RankSymbols(const u32 histogram[16], u8 order[16]) {
  for (u32 i = 0; i < 16; ++i) order[i] = u8(i);
  for (u32 i = 1; i < 16; ++i) {
    u8 v = order[i];
    u32 j = i;
    // The strict comparison stops at an equal count, which leaves equally frequent symbols in
    // ascending order.
    for (; j > 0 && histogram[order[j - 1]] < histogram[v]; --j) order[j] = order[j - 1];
    order[j] = v;
  }
}

u64 SymbolBits(const CodeShape* shape, const u8 order[16], const u32 histogram[16]) {
  u64 bits = 0;
  for (u32 j = 0; j < 16; ++j) bits += u64(shape->Length[j]) * histogram[order[j]];
  return bits;
}

// Listed form with k symbols: S[0..k-1], then the others ascending.
void ListedOrder(const u8 ranked[16], u32 k, u8 order[16]) {
  bool listed[16] = {};
  for (u32 j = 0; j < k; ++j) {
    order[j] = ranked[j];
    listed[ranked[j]] = true;
  }
  u32 n = k;
  for (u32 v = 0; v < 16; ++v)
    if (!listed[v]) order[n++] = u8(v);
}

// Bottom-up merge passes over the symbols by target length; after pass p (0-based) `orders[p]`
// holds the order and `bitsAfter[p]` the number of pass bits so far.
void MergeOrders(const u8 target[16], u8 orders[4][16], u32 passBits[15 * 8], u32 bitsAfter[4]) {
  u8 cur[16];
  u32 nbits = 0;
  for (u32 v = 0; v < 16; ++v) cur[v] = u8(v);
  for (u32 i = 0; i < 16; i += 2) {
    // An equal pair stays put but still gets its bit, so this first pass takes 8 bits whatever the
    // targets are.
    const u32 swap = target[cur[i]] > target[cur[i + 1]];
    passBits[nbits++] = swap;
    if (swap) {
      u8 t = cur[i];
      cur[i] = cur[i + 1];
      cur[i + 1] = t;
    }
  }
  memcpy(orders[0], cur, 16);
  bitsAfter[0] = nbits;
  for (u32 pass = 1, run = 2; pass < 4; ++pass, run *= 2) {
    u8 next[16];
    u32 out = 0;
    for (u32 start = 0; start < 16; start += 2 * run) {
      u32 a = start, aEnd = start + run, b = aEnd, bEnd = aEnd + run;
      while (a < aEnd && b < bEnd) {
        const u8 ta = target[cur[a]], tb = target[cur[b]];
        // On equal targets the side with fewer symbols left goes first, because a merge needs no
        // more bits once one side is empty. With two left in a, one in b and all targets equal,
        // taking b costs one bit; taking a first would cost two.
        const bool takeB = ta > tb || (ta == tb && (bEnd - b) < (aEnd - a));
        passBits[nbits++] = takeB;
        next[out++] = takeB ? cur[b++] : cur[a++];
      }
      while (a < aEnd) next[out++] = cur[a++];
      while (b < bEnd) next[out++] = cur[b++];
    }
    memcpy(cur, next, 16);
    // Each pass's order is kept because the description may end after any of them; the first
    // bitsAfter[pass] bits are then all it needs.
    memcpy(orders[pass], cur, 16);
    bitsAfter[pass] = nbits;
  }
}

}  // namespace

void ChooseSymbolCodeTable(const u32 histogram[16], SymbolCodeChoice* choice) {
  u8 ranked[16];
  RankSymbols(histogram, ranked);
  u64 total = 0;
  for (u32 v = 0; v < 16; ++v) total += histogram[v];

  *choice = SymbolCodeChoice();
  choice->Shape = 0;
  for (u32 v = 0; v < 16; ++v) choice->Order[v] = u8(v);
  // The starting choice prices every symbol at 4 bits in natural order. With an empty histogram
  // its cost is 0, which no other shape can undercut, so it stands.
  choice->Cost = 4 * total;

  for (u32 s = 1; s < kCodeShapeCount; ++s) {
    const CodeShape* shape = CodeShapeGet(s);
    u64 listedCost = ~u64(0);
    u32 listedK = 0;
    u8 listedOrder[16] = {};
    for (u32 k = 1; k <= 8; ++k) {
      u8 order[16];
      ListedOrder(ranked, k, order);
      // 3 bits for k - 1, 4 for each listed symbol, then the coded symbols: listing 5 takes 3 + 20
      // = 23 bits before any data.
      const u64 cost = 3 + 4 * k + SymbolBits(shape, order, histogram);
      if (cost < listedCost) {
        listedCost = cost;
        listedK = k;
        memcpy(listedOrder, order, 16);
      }
    }
    u8 target[16];
    // The symbol of rank j wants the length at position j; merging by these targets moves symbols
    // with short lengths towards the front.
    for (u32 j = 0; j < 16; ++j) target[ranked[j]] = shape->Length[j];
    u8 orders[4][16];
    u32 passBits[15 * 8];
    u32 bitsAfter[4];
    MergeOrders(target, orders, passBits, bitsAfter);
    u64 mergedCost = ~u64(0);
    u32 mergedE = 0;
    for (u32 e = 0; e < 4; ++e) {
      const u64 cost = 2 + bitsAfter[e] + SymbolBits(shape, orders[e], histogram);
      if (cost < mergedCost) {
        mergedCost = cost;
        mergedE = e;
      }
    }
    // A tie between the two forms goes to the merge, while a tie between shapes keeps the earlier
    // one.
    const bool merged = mergedCost <= listedCost;
    const u64 cost = merged ? mergedCost : listedCost;
    if (cost >= choice->Cost) continue;
    choice->Shape = s;
    choice->Cost = cost;
    // Fields of the other form may still hold values from an earlier shape, so Listed must be
    // consulted before reading any of them.
    choice->Listed = !merged;
    if (merged) {
      choice->MergeLevel = mergedE;
      memcpy(choice->Order, orders[mergedE], 16);
      choice->PassBitCount = bitsAfter[mergedE];
      for (u32 i = 0; i < bitsAfter[mergedE]; ++i) choice->PassBits[i] = u8(passBits[i]);
    } else {
      choice->ListCount = listedK;
      memcpy(choice->Order, listedOrder, 16);
    }
  }
}

void ChooseSymbolCode(BitWriter* w, const u32 histogram[16], SymbolCode* code) {
  SymbolCodeChoice c;
  ChooseSymbolCodeTable(histogram, &c);
  BitsPut(w, c.Shape, 4);
  if (c.Shape) {
    BitsPut(w, c.Listed, 1);
    if (c.Listed) {
      BitsPut(w, c.ListCount - 1, 3);
      // The symbols not listed need no bits: they follow in ascending order, as ListedOrder placed
      // them.
      for (u32 j = 0; j < c.ListCount; ++j) BitsPut(w, c.Order[j], 4);
    } else {
      BitsPut(w, c.MergeLevel, 2);
      for (u32 i = 0; i < c.PassBitCount; ++i) BitsPut(w, c.PassBits[i], 1);
    }
  }
  const CodeShape* shape = CodeShapeGet(c.Shape);
  for (u32 j = 0; j < 16; ++j) {
    // Turns position order into lookup by symbol: if Order[0] is 5, symbol 5 gets the shape's
    // first length and code. Order holds each symbol once, so all 16 entries are set.
    code->Length[c.Order[j]] = shape->Length[j];
    code->Code[c.Order[j]] = shape->Code[j];
  }
}
