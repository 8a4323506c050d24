// The code tables of a plane: read from the stream at the plane's start, and the look tables
// built from them for the long refills.
#include "decoder/video_symbols.h"

#include <string.h>

void VideoDecMergeStep(BitReader* r, const u8* a, u32 na, const u8* b, u32 nb, u8* out) {
  u32 i = 0, j = 0;
  while (i < na && j < nb) *out++ = BitsGet1(r) ? b[j++] : a[i++];
  while (i < na) *out++ = a[i++];
  while (j < nb) *out++ = b[j++];
}

namespace {

void BuildLookup(u32 shape, const u8 perm[16], SymbolTable* t) {
  const CodeShape* s = CodeShapeGet(shape);
  t->Shape = shape;
  memcpy(t->Perm, perm, 16);
  t->Longest = s->Longest;
  const u32 size = 1u << s->Longest;
  for (u32 v = 0; v < size; ++v) {
    const u8 e = s->Lookup[v];
    t->Lookup[v] = MakeCodeEntry(CodeEntryBits(e), perm[CodeEntrySymbol(e)]);
  }
  for (u32 v = size; v < sizeof t->Lookup; v += size) memcpy(t->Lookup + v, t->Lookup, size);
}

}  // namespace

void VideoDecReadSymbolCode(BitReader* r, SymbolTable* t) {
  u8 perm[16];
  for (u32 i = 0; i < 16; ++i) perm[i] = u8(i);
  const u32 shape = BitsGet(r, 4);
  if (shape != 0) {
    if (BitsGet1(r)) {
      // Listed symbols first, then the others in ascending order.
      const u32 listed = BitsGet(r, 3) + 1;
      u32 used = 0, n = 0;
      for (u32 i = 0; i < listed; ++i) {
        const u32 s = BitsGet(r, 4);
        if (n < 16) perm[n++] = u8(s);
        used |= 1u << s;
      }
      for (u32 s = 0; s < 16 && n < 16; ++s)
        if (!(used & (1u << s))) perm[n++] = u8(s);
    } else {
      const u32 merges = BitsGet(r, 2);
      for (u32 i = 0; i < 16; i += 2) {
        if (BitsGet1(r)) {
          perm[i] = u8(i + 1);
          perm[i + 1] = u8(i);
        }
      }
      for (u32 run = 2, level = 0; level < merges; ++level, run *= 2) {
        u8 merged[16];
        for (u32 i = 0; i < 16; i += 2 * run) VideoDecMergeStep(r, perm + i, run, perm + i + run, run, merged + i);
        memcpy(perm, merged, 16);
      }
    }
  }
  BuildLookup(shape, perm, t);
}

void VideoDecBuildSignedSymbols(const SymbolTable& t, SignedSymbolTable* out) {
  out->Longest = t.Longest + 1;
  const u32 symbolMask = (1u << t.Longest) - 1;
  for (u32 v = 0; v < (1u << out->Longest); ++v) {
    const u32 e = t.Lookup[v & symbolMask];
    const u32 length = CodeEntryBits(e), symbol = CodeEntrySymbol(e);
    if (symbol == 0) {
      out->Lookup[v] = MakeSignedEntry(length, 0);
      continue;
    }
    const s32 value = (v >> length) & 1 ? -s32(symbol) : s32(symbol);
    out->Lookup[v] = MakeSignedEntry(length + 1, value);
  }
  const u32 size = 1u << out->Longest, all = sizeof out->Lookup / sizeof out->Lookup[0];
  for (u32 v = size; v < all; v += size) memcpy(out->Lookup + v, out->Lookup, size * sizeof out->Lookup[0]);
}

namespace {

// A look's code ends within the bits after its first code, which takes at least one.
const u32 kEndsAfterFirst = kMultiSymbolBits - 1;

// For each set of code ends within kEndsAfterFirst bits (bit e - 1 for a code that ends after
// e bits): the number of codes (low nibble) and the bits they take (high nibble).
struct CodeEndsTable {
  u8 Entries[1 << kEndsAfterFirst];
  constexpr CodeEndsTable() : Entries() {
    for (u32 ends = 1; ends < (1u << kEndsAfterFirst); ++ends) {
      u32 codes = 0, bits = 0;
      for (u32 e = 0; e < kEndsAfterFirst; ++e)
        if (ends & (1u << e)) ++codes, bits = e + 1;
      Entries[ends] = u8(codes | (bits << 4));
    }
  }
};
constexpr CodeEndsTable kCodeEnds;

inline u32 EndsCount(u32 entry) { return entry & 15; }
inline u32 EndsBits(u32 entry) { return entry >> 4; }

// The multi-code table, one peek u after another upwards: u's first code (when it qualifies)
// followed by the codes of the entry of v = u >> length that end within the bits left, v being
// below u and built already. `ends` keeps each entry's code ends (bit e - 1 set for a code
// that ends after e bits), which tells how many of them fit. Peek 0 is its own v and is read
// code by code. `first(u, &length, &value)` tells whether u's first code qualifies.
template <class First>
void BuildMulti(First first, MultiSymbolTable* out) {
  u8 ends[1 << kMultiSymbolBits];
  for (u32 u = 0; u < (1u << kMultiSymbolBits); ++u) {
    u32 length = 0, value = 0;
    out->Values[u] = 0;
    out->Meta[u] = 0;
    ends[u] = 0;
    if (!first(u, &length, &value) || length > kMultiSymbolBits) continue;
    const u32 left = kMultiSymbolBits - length;
    u64 values = value;
    u32 n = 1, bits = length, last = value & 15, end = 1u << (length - 1);
    if (u == 0) {
      // Only zero bits: the same code again while it fits.
      for (; bits + length <= kMultiSymbolBits; ++n, bits += length) {
        values |= u64(value) << (8 * n);
        end |= 1u << (bits + length - 1);
      }
    } else {
      const u32 v = u >> length;
      const u32 fit = ends[v] & ((1u << left) - 1);
      const u32 kept = EndsCount(kCodeEnds.Entries[fit]);
      if (kept != 0) {
        values |= (out->Values[v] & ((u64(1) << (8 * kept)) - 1)) << 8;
        n += kept;
        bits += EndsBits(kCodeEnds.Entries[fit]);
        last = u32(out->Values[v] >> (8 * (kept - 1))) & 15;
        end |= fit << length;
      }
    }
    out->Values[u] = values;
    out->Meta[u] = MakeLookMeta(bits, n, last);
    ends[u] = u8(end);
  }
}

}  // namespace

void VideoDecBuildMultiSymbols(const SymbolTable& t, u32 limit, MultiSymbolTable* out) {
  BuildMulti(
      [&](u32 u, u32* length, u32* value) {
        const u32 e = t.Lookup[u & ((1u << kCodeShapeMaxLength) - 1)];
        *length = CodeEntryBits(e);
        *value = CodeEntrySymbol(e);
        return *value < limit;
      },
      out);
}

void VideoDecBuildTypeLooks(const SymbolTable& t, TypeLookTable* out) {
  VideoDecBuildMultiSymbols(t, kFirstRepeatSymbol, &out->Plain);
  for (u32 u = 0; u < (1u << kMultiSymbolBits); ++u) {
    const u32 e = t.Lookup[u & ((1u << kCodeShapeMaxLength) - 1)];
    const u32 symbol = CodeEntrySymbol(e);
    out->Repeat[u] =
        symbol >= kFirstRepeatSymbol ? MakeRepeat(RepeatCountOf(symbol), CodeEntryBits(e)) : kNoRepeat;
  }
}

void VideoDecBuildMultiSignedSymbols(const SignedSymbolTable& t, MultiSymbolTable* out) {
  BuildMulti(
      [&](u32 u, u32* length, u32* value) {
        const u32 e = t.Lookup[u];
        *length = SignedEntryBits(e);
        *value = SignedEntryByte(e);
        return true;
      },
      out);
}

void VideoDecBuildPairSymbols(const SymbolTable& t, PairSymbolTable* out) {
  const u32 mask = (1u << kCodeShapeMaxLength) - 1;
  for (u32 u = 0; u < (1u << kMultiSymbolBits); ++u) {
    const u32 low = t.Lookup[u & mask];
    const u32 high = t.Lookup[(u >> CodeEntryBits(low)) & mask];
    const u32 bits = CodeEntryBits(low) + CodeEntryBits(high);
    out->Lookup[u] =
        bits <= kMultiSymbolBits ? MakePair(bits, CodeEntrySymbol(low) | (CodeEntrySymbol(high) << 4)) : kNoPair;
  }
}
