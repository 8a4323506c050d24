// Code tables and codes for the plane decoder's tests: a table written and read through the
// decoder's own syntax, and the code of a symbol in it.
#ifndef TESTS_DECODER_SYMBOL_CODES_H
#define TESTS_DECODER_SYMBOL_CODES_H

#include <vector>

#include "decoder/bitreader.h"
#include "decoder/codec_tables.h"
#include "decoder/video_symbols.h"
#include "qor_types.h"
#include "tests/support/bit_writer.h"

// The code table a stream starts with; *bits (when given) = the bits it took.
inline SymbolTable TableRead(const TestBitWriter& w, u64* bits = nullptr) {
  const std::vector<u8> bytes = w.Bytes();
  BitReader r;
  BitsInit(&r, bytes.data(), bytes.data() + bytes.size());
  SymbolTable t;
  VideoDecReadSymbolCode(&r, &t);
  if (bits) *bits = BitsConsumed(&r);
  return t;
}

// A code table of `shape` whose permutation lists `listed` (1 to 8 symbols) ahead of the other
// symbols.
inline SymbolTable TableListing(u32 shape, const std::vector<u32>& listed) {
  TestBitWriter w;
  w.Put(shape, 4);
  if (shape != 0) {
    w.Put(1, 1).Put(u32(listed.size()) - 1, 3);
    for (u32 symbol : listed) w.Put(symbol, 4);
  }
  w.Put(0, 32);
  return TableRead(w);
}

// Writes the code of `symbol` in table t.
inline void PutCode(TestBitWriter& b, const SymbolTable& t, u32 symbol) {
  const CodeShape* shape = CodeShapeGet(t.Shape);
  for (u32 k = 0; k < 16; ++k)
    if (t.Perm[k] == symbol) {
      b.Put(shape->Code[k], shape->Length[k]);
      return;
    }
}

#endif
