// Symbol code tables of the plane bitstream: how the 4-bit symbols of one bundle are coded,
// as one of the 16 code shapes and a permutation of the code indices. Internal to the plane
// decoder; declared here for its tests.
#ifndef DECODER_VIDEO_SYMBOLS_H
#define DECODER_VIDEO_SYMBOLS_H

#include <string.h>

#include "decoder/bitreader.h"
#include "decoder/codec_tables.h"
#include "qor_types.h"

struct SymbolTable {
  u32 Shape;
  u8 Perm[16];  // code index -> symbol
  u32 Longest;
  // Peek of Longest bits -> (length << 4) | symbol; the entries repeat above 2^Longest, so a
  // peek of the most bits any shape needs finds the same entry.
  u8 Lookup[1 << kCodeShapeMaxLength];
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

// Reads that follow a BitsFill take their bits without a check: 56 bits hold eight codes of
// any shape (or seven signed ones).
const u32 kSymbolsPerFill = 56 / kCodeShapeMaxLength;
const u32 kSignedSymbolsPerFill = 56 / (kCodeShapeMaxLength + 1);

QOR_BITS_INLINE u32 VideoDecTakeSymbol(BitReader* r, const u8* lookup) {
  const u32 e = lookup[r->Cache & ((1u << kCodeShapeMaxLength) - 1)];
  r->Cache >>= e >> 4;
  r->Count -= e >> 4;
  return e & 15;
}

// A code of symbols followed, when the symbol is not 0, by a sign bit (1 = negative), as the
// motion bundles use it: one lookup of Longest bits gives the signed value and the bits taken.
struct SignedSymbolTable {
  u32 Longest;  // the symbol code's longest code and the sign bit
  // (bits taken << 8) | value as a byte; repeated above 2^Longest like SymbolTable's.
  u16 Lookup[1 << (kCodeShapeMaxLength + 1)];
};

void VideoDecBuildSignedSymbols(const SymbolTable& t, SignedSymbolTable* out);

QOR_BITS_INLINE s32 VideoDecReadSignedSymbol(BitReader* r, const SignedSymbolTable& t) {
  const u32 e = t.Lookup[BitsPeek(r, t.Longest)];
  BitsSkip(r, e >> 8);
  return s8(u8(e));
}

// The value as a byte, after a BitsFill (see VideoDecTakeSymbol).
QOR_BITS_INLINE u32 VideoDecTakeSignedSymbol(BitReader* r, const SignedSymbolTable& t) {
  const u32 e = t.Lookup[r->Cache & ((1u << (kCodeShapeMaxLength + 1)) - 1)];
  r->Cache >>= e >> 8;
  r->Count -= e >> 8;
  return u8(e);
}

// Several codes in one look: for every peek of kMultiSymbolBits bits, the values of the codes
// that lie wholly inside it, first code in the low byte. Meta holds the bits they take (bits
// 0-3), their number (bits 8-11; 0 when the first code does not qualify) and the last value
// (bits 12-15). Values and Meta are used together through VideoDecTakeSymbols.
const u32 kMultiSymbolBits = 8;

struct MultiSymbolTable {
  u64 Values[1 << kMultiSymbolBits];
  u16 Meta[1 << kMultiSymbolBits];
};

// From a symbol code: runs of symbols below `limit` (a symbol at or above it ends a run and is
// left to the single reads).
void VideoDecBuildMultiSymbols(const SymbolTable& t, u32 limit, MultiSymbolTable* out);

// The block types' looks: the MultiSymbolTable of the values below 12, and for a peek whose
// first code is a repeat (12 to 15) that code alone, as (repeat count << 4) | its bits in
// Repeat (0 for the other peeks, whose Plain entries are not empty).
struct TypeLookTable {
  MultiSymbolTable Plain;
  u16 Repeat[1 << kMultiSymbolBits];
};

void VideoDecBuildTypeLooks(const SymbolTable& t, TypeLookTable* out);

// From a signed code (every value qualifies), values as bytes.
void VideoDecBuildMultiSignedSymbols(const SignedSymbolTable& t, MultiSymbolTable* out);

// Both codes of a pattern byte in one look: for every 8-bit peek, (bits << 8) | byte when the
// low nibble's code and the high nibble's after it lie inside the peek, else 0.
struct PairSymbolTable {
  u16 Lookup[1 << kMultiSymbolBits];
};

void VideoDecBuildPairSymbols(const SymbolTable& t, PairSymbolTable* out);

// After a BitsFill: writes the values of one look to out[0..7] (those past the returned meta's
// number are scratch) and takes their bits. Returns the meta.
QOR_BITS_INLINE u32 VideoDecTakeSymbols(BitReader* r, const MultiSymbolTable& t, u8* out) {
  const u32 peek = u32(r->Cache) & ((1u << kMultiSymbolBits) - 1);
  const u32 meta = t.Meta[peek];
  memcpy(out, &t.Values[peek], 8);
  r->Cache >>= meta & 15;
  r->Count -= meta & 15;
  return meta;
}

#endif
