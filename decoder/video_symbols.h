// Symbol code tables of the plane bitstream: how the 4-bit symbols of one bundle are coded,
// as one of the 16 code shapes and a permutation of the code indices. Internal to the plane
// decoder; declared here for its tests.
#ifndef DECODER_VIDEO_SYMBOLS_H
#define DECODER_VIDEO_SYMBOLS_H

#include "decoder/bitreader.h"
#include "decoder/codec_tables.h"
#include "qor_types.h"

struct SymbolTable {
  u32 Shape;
  u8 Perm[16];  // code index -> symbol
  u32 Longest;
  u8 Lookup[1 << kCodeShapeMaxLength];  // peek of Longest bits -> (length << 4) | symbol
};

// Reads a SymbolCodeTable: a 4-bit shape, then (shape not 0) a listed or a merged permutation.
void VideoDecReadSymbolCode(BitReader* r, SymbolTable* t);

// One merge of the permutation syntax: runs a and b into out, one bit per step while both
// have entries (0 takes from a, 1 from b).
void VideoDecMergeStep(BitReader* r, const u8* a, u32 na, const u8* b, u32 nb, u8* out);

QOR_BITS_INLINE u32 VideoDecReadSymbol(BitReader* r, const SymbolTable& t) {
  const u32 e = t.Lookup[BitsPeek(r, t.Longest)];
  BitsSkip(r, e >> 4);
  return e & 15;
}

// A code of symbols followed, when the symbol is not 0, by a sign bit (1 = negative), as the
// motion bundles use it: one lookup of Longest bits gives the signed value and the bits taken.
struct SignedSymbolTable {
  u32 Longest;  // the symbol code's longest code and the sign bit
  u16 Lookup[1 << (kCodeShapeMaxLength + 1)];  // (bits taken << 8) | value as a byte
};

void VideoDecBuildSignedSymbols(const SymbolTable& t, SignedSymbolTable* out);

QOR_BITS_INLINE s32 VideoDecReadSignedSymbol(BitReader* r, const SignedSymbolTable& t) {
  const u32 e = t.Lookup[BitsPeek(r, t.Longest)];
  BitsSkip(r, e >> 8);
  return s8(u8(e));
}

#endif
