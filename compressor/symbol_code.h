// Choice of the symbol code table of a bundle: the code shape and symbol order that make the
// counted symbols cheapest, written in the decoder's table syntax.
#ifndef COMPRESSOR_SYMBOL_CODE_H
#define COMPRESSOR_SYMBOL_CODE_H

#include "compressor/bit_ports.h"
#include "qor_types.h"

// Code of each symbol 0-15 for the emission: Length[v] bits with value Code[v] (first bit least
// significant).
struct SymbolCode {
  u8 Length[16];
  u16 Code[16];
};

// Cheapest description of `histogram` (16 counts): shape, permutation form and order.
struct SymbolCodeChoice {
  u32 Shape;
  u32 Listed;      // 1: listed symbols form, 0: merged form
  u32 ListCount;   // listed form: symbols listed (1..8)
  u32 MergeLevel;  // merged form: e (0..3)
  u8 Order[16];    // symbol of each code index
  u8 PassBits[64];  // merged form: the bits of the merge passes, in order (at most 49)
  u32 PassBitCount;
  u64 Cost;        // bits of the table (past the shape and form fields) and of the symbols
};

void ChooseSymbolCodeTable(const u32 histogram[16], SymbolCodeChoice* choice);

// Chooses, writes the table, and fills the code of every symbol.
void ChooseSymbolCode(BitWriter* w, const u32 histogram[16], SymbolCode* code);

#endif
