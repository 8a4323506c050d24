// Symbol code tables of the plane bitstream: how the 4-bit symbols of one bundle are coded,
// as one of the 16 code shapes and a permutation of the code indices, and the look tables
// built from them each plane, which read several codes (or a code and its sign) in one look.
// Every packed table entry is read through the accessors beside its table.
#ifndef DECODER_VIDEO_SYMBOLS_H
#define DECODER_VIDEO_SYMBOLS_H

#include <string.h>

#include "decoder/bitreader.h"
#include "decoder/codec_tables.h"
#include "qor_types.h"

// The BlockTypes and SubBlockTypes symbols from 12 up repeat the refill's last value: 12, 13,
// 14 and 15 repeat it 4, 8, 12 and 32 times.
const u32 kFirstRepeatSymbol = 12;
const u32 kLongestRepeat = 32;
inline u32 RepeatCountOf(u32 symbol) {
  static const u8 kCounts[4] = {4, 8, 12, kLongestRepeat};
  return kCounts[symbol - kFirstRepeatSymbol];
}

// A SymbolTable or CodeShape lookup entry: the code's length and the symbol (or code index).
constexpr u32 CodeEntryBits(u32 entry) { return entry >> 4; }
constexpr u32 CodeEntrySymbol(u32 entry) { return entry & 15; }
constexpr u8 MakeCodeEntry(u32 bits, u32 symbol) { return u8((bits << 4) | symbol); }

struct SymbolTable {
  u32 Shape;
  u8 Perm[16];  // code index -> symbol
  u32 Longest;
  // Peek of Longest bits -> MakeCodeEntry(length, symbol); the entries repeat above
  // 2^Longest, so a peek of the most bits any shape needs finds the same entry.
  u8 Lookup[1 << kCodeShapeMaxLength];
};

// Reads a SymbolCodeTable: a 4-bit shape, then (shape not 0) a listed or a merged permutation.
void VideoDecReadSymbolCode(BitReader* r, SymbolTable* t);

// One merge of the permutation syntax: runs a and b into out, one bit per step while both
// have entries (0 takes from a, 1 from b).
void VideoDecMergeStep(BitReader* r, const u8* a, u32 na, const u8* b, u32 nb, u8* out);

QOR_BITS_INLINE u32 VideoDecReadSymbol(BitReader* r, const SymbolTable& t) {
  const u32 e = t.Lookup[BitsPeek(r, t.Longest)];
  BitsSkip(r, CodeEntryBits(e));
  return CodeEntrySymbol(e);
}

// Reads that follow a BitsFill take their bits without a check: a fill holds eight codes of
// any shape (or seven signed ones).
const u32 kSymbolsPerFill = kBitsAfterFill / kCodeShapeMaxLength;
const u32 kSignedSymbolsPerFill = kBitsAfterFill / (kCodeShapeMaxLength + 1);

QOR_BITS_INLINE u32 VideoDecTakeSymbol(BitReader* r, const u8* lookup) {
  const u32 e = lookup[r->Cache & ((1u << kCodeShapeMaxLength) - 1)];
  r->Cache >>= CodeEntryBits(e);
  r->Count -= CodeEntryBits(e);
  return CodeEntrySymbol(e);
}

// A SignedSymbolTable entry: the bits of the code and its sign, and the value as a byte.
constexpr u32 SignedEntryBits(u32 entry) { return entry >> 8; }
constexpr u32 SignedEntryByte(u32 entry) { return entry & 0xFF; }
constexpr u16 MakeSignedEntry(u32 bits, s32 value) { return u16((bits << 8) | u8(s8(value))); }

// A code of symbols followed, when the symbol is not 0, by a sign bit (1 = negative), as the
// motion bundles use it: one lookup of Longest bits gives the signed value and the bits taken.
struct SignedSymbolTable {
  u32 Longest;  // the symbol code's longest code and the sign bit
  // MakeSignedEntry(bits, value); repeated above 2^Longest like SymbolTable's.
  u16 Lookup[1 << (kCodeShapeMaxLength + 1)];
};

void VideoDecBuildSignedSymbols(const SymbolTable& t, SignedSymbolTable* out);

QOR_BITS_INLINE s32 VideoDecReadSignedSymbol(BitReader* r, const SignedSymbolTable& t) {
  const u32 e = t.Lookup[BitsPeek(r, t.Longest)];
  BitsSkip(r, SignedEntryBits(e));
  return s8(u8(SignedEntryByte(e)));
}

// The value as a byte, after a BitsFill (see VideoDecTakeSymbol).
QOR_BITS_INLINE u32 VideoDecTakeSignedSymbol(BitReader* r, const SignedSymbolTable& t) {
  const u32 e = t.Lookup[r->Cache & ((1u << (kCodeShapeMaxLength + 1)) - 1)];
  r->Cache >>= SignedEntryBits(e);
  r->Count -= SignedEntryBits(e);
  return SignedEntryByte(e);
}

// Several codes in one look: for every peek of kMultiSymbolBits bits, the values of the codes
// that lie wholly inside it, first code in the low byte, and a meta entry with the bits they
// take, their number (0 when the first code does not qualify) and the last value.
const u32 kMultiSymbolBits = 8;
const u32 kLooksPerFill = kBitsAfterFill / kMultiSymbolBits;
// A code takes at least a bit, so a look holds at most kMultiSymbolBits values: they fit the
// 8 bytes of a Values entry, and a look's bits and number fit a meta entry's 4-bit fields.
static_assert(kMultiSymbolBits <= 8, "a look's values fill one u64 and its number one nibble");

constexpr u32 LookBits(u32 meta) { return meta & 15; }
constexpr u32 LookCount(u32 meta) { return (meta >> 8) & 15; }
constexpr u32 LookLast(u32 meta) { return meta >> 12; }
constexpr u16 MakeLookMeta(u32 bits, u32 count, u32 last) { return u16(bits | (count << 8) | (last << 12)); }

struct MultiSymbolTable {
  u64 Values[1 << kMultiSymbolBits];
  u16 Meta[1 << kMultiSymbolBits];  // MakeLookMeta(bits, count, last value & 15)
};

// From a symbol code: runs of symbols below `limit` (a symbol at or above it ends a run and is
// left to the single reads).
void VideoDecBuildMultiSymbols(const SymbolTable& t, u32 limit, MultiSymbolTable* out);

// A TypeLookTable repeat entry: the repeat's count and the bits of its code, or kNoRepeat.
const u16 kNoRepeat = 0;
constexpr u32 RepeatBits(u32 repeat) { return repeat & 15; }
constexpr u32 RepeatCount(u32 repeat) { return repeat >> 4; }
constexpr u16 MakeRepeat(u32 count, u32 bits) { return u16((count << 4) | bits); }

// The bits of a block types' look: a plain look (repeat kNoRepeat) or a repeat (meta 0, the
// first code not being a value) keeps them in the low nibble of the entry that is not 0.
inline u32 TypeLookBits(u32 meta, u32 repeat) { return LookBits(meta | repeat); }
static_assert(LookBits(0xF) == 0xF && RepeatBits(0xF) == 0xF, "both entries keep a look's bits in the low nibble");

// The block types' looks: the MultiSymbolTable of the values below kFirstRepeatSymbol, and for
// a peek whose first code is a repeat that code alone in Repeat (kNoRepeat for the other
// peeks, whose Plain entries are not empty).
struct TypeLookTable {
  MultiSymbolTable Plain;
  u16 Repeat[1 << kMultiSymbolBits];
};

void VideoDecBuildTypeLooks(const SymbolTable& t, TypeLookTable* out);

// From a signed code (every value qualifies), values as bytes.
void VideoDecBuildMultiSignedSymbols(const SignedSymbolTable& t, MultiSymbolTable* out);

// A PairSymbolTable entry: the bits of both codes and the pattern byte, or kNoPair.
const u16 kNoPair = 0;
constexpr u32 PairBits(u32 entry) { return entry >> 8; }
constexpr u8 PairByte(u32 entry) { return u8(entry); }
constexpr u16 MakePair(u32 bits, u32 byte) { return u16((bits << 8) | byte); }

// Both codes of a pattern byte in one look: for every peek of kMultiSymbolBits bits, the byte
// when the low nibble's code and the high nibble's after it lie inside the peek.
struct PairSymbolTable {
  u16 Lookup[1 << kMultiSymbolBits];
};

void VideoDecBuildPairSymbols(const SymbolTable& t, PairSymbolTable* out);

// The bytes VideoDecTakeSymbols writes: a look's values and scratch after them.
const u32 kLookBytes = 8;
static_assert(kMultiSymbolBits <= kLookBytes, "a look's values lie within the bytes it writes");

// After a BitsFill: writes the values of one look to out[0, kLookBytes) (those past the returned
// meta's number are scratch) and takes their bits. Returns the meta.
QOR_BITS_INLINE u32 VideoDecTakeSymbols(BitReader* r, const MultiSymbolTable& t, u8* out) {
  const u32 peek = u32(r->Cache) & ((1u << kMultiSymbolBits) - 1);
  const u32 meta = t.Meta[peek];
  memcpy(out, &t.Values[peek], kLookBytes);
  r->Cache >>= LookBits(meta);
  r->Count -= LookBits(meta);
  return meta;
}

#endif
