#include "decoder/video_decoder.h"

#include <emmintrin.h>
#include <string.h>

#include "decoder/bitreader.h"
#include "decoder/codec_tables.h"
#include "decoder/idct.h"
#include "decoder/mmx_check.h"
#include "decoder/open_flags.h"
#include "decoder/residue.h"
#include "decoder/vexa_format.h"
#include "decoder/video_symbols.h"

namespace {

u32 RoundUp4(u32 v) { return (v + 3) & ~3u; }

inline u32 ReadSymbol(BitReader* r, const SymbolTable& t) { return VideoDecReadSymbol(r, t); }

// One value stream of a plane. Values are bytes, or s16 for the two DC bundles.
struct Bundle {
  u8* Bytes;
  s16* Words;
  u32 Pos, End;   // next value to take, end of the values of the last refill
  u32 Capacity;   // values the buffer holds
  u32 CountWidth;
  u32 Exhausted;  // a count of 0 was read: no more refills in this plane
};

struct PlaneState {
  BitReader Reader;
  Bundle Bundles[kBundleKindCount];
  SymbolTable BlockTypes, SubBlockTypes, HighNibble[16], LowNibble, Patterns, MotionX, MotionY,
      Runs;
  SignedSymbolTable SignedMotionX, SignedMotionY;
  // Built at the first refill of the bundle that is long enough to repay the building.
  TypeLookTable TypeLooks;
  MultiSymbolTable MultiMotionX, MultiMotionY;
  PairSymbolTable PairPatterns;
  u32 MultiBuilt;  // bit k: the table of bundle k
  u32 ColourContext;
  u32 OldColours;
};

inline u32 TakeByte(Bundle& b) { return b.Pos < b.End ? b.Bytes[b.Pos++] : 0; }
inline s32 TakeWord(Bundle& b) { return b.Pos < b.End ? b.Words[b.Pos++] : 0; }

}  // namespace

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
    t->Lookup[v] = u8((e & 0xF0) | perm[e & 15]);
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
        for (u32 i = 0; i < 16; i += 2 * run)
          VideoDecMergeStep(r, perm + i, run, perm + i + run, run, merged + i);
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
    const u32 length = e >> 4, symbol = e & 15;
    if (symbol == 0) {
      out->Lookup[v] = u16(length << 8);
      continue;
    }
    const s32 value = (v >> length) & 1 ? -s32(symbol) : s32(symbol);
    out->Lookup[v] = u16(((length + 1) << 8) | u8(s8(value)));
  }
  const u32 size = 1u << out->Longest, all = sizeof out->Lookup / sizeof out->Lookup[0];
  for (u32 v = size; v < all; v += size) memcpy(out->Lookup + v, out->Lookup, size * sizeof out->Lookup[0]);
}

namespace {

// For each set of code ends within 7 bits (bit e - 1 for a code that ends after e bits): the
// number of codes (low nibble) and the bits they take (high nibble).
struct CodeEndsTable {
  u8 Entries[128];
  constexpr CodeEndsTable() : Entries() {
    for (u32 ends = 1; ends < 128; ++ends) {
      u32 codes = 0, bits = 0;
      for (u32 e = 0; e < 7; ++e)
        if (ends & (1u << e)) ++codes, bits = e + 1;
      Entries[ends] = u8(codes | (bits << 4));
    }
  }
};
constexpr CodeEndsTable kCodeEnds;

// The multi-code table, one peek u after another upwards: u's first code (when it qualifies)
// followed by the codes of the entry of v = u >> length that end within the 8 - length bits
// left, v being below u and built already. `ends` keeps each entry's code ends (bit e - 1 set
// for a code that ends after e bits), which tells how many of them fit. Peek 0 is its own v
// and is read code by code. `first(u, &length, &value)` tells whether u's first code
// qualifies.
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
      const u32 kept = kCodeEnds.Entries[fit] & 15;
      if (kept != 0) {
        values |= (out->Values[v] & ((u64(1) << (8 * kept)) - 1)) << 8;
        n += kept;
        bits += kCodeEnds.Entries[fit] >> 4;
        last = u32(out->Values[v] >> (8 * (kept - 1))) & 15;
        end |= fit << length;
      }
    }
    out->Values[u] = values;
    out->Meta[u] = u16(bits | (n << 8) | (last << 12));
    ends[u] = u8(end);
  }
}

}  // namespace

void VideoDecBuildMultiSymbols(const SymbolTable& t, u32 limit, MultiSymbolTable* out) {
  BuildMulti(
      [&](u32 u, u32* length, u32* value) {
        const u32 e = t.Lookup[u & ((1u << kCodeShapeMaxLength) - 1)];
        *length = e >> 4;
        *value = e & 15;
        return *value < limit;
      },
      out);
}

namespace {
// The counts of the repeat symbols 12 to 15.
const u8 kRepeats[4] = {4, 8, 12, 32};
}  // namespace

void VideoDecBuildTypeLooks(const SymbolTable& t, TypeLookTable* out) {
  VideoDecBuildMultiSymbols(t, 12, &out->Plain);
  for (u32 u = 0; u < (1u << kMultiSymbolBits); ++u) {
    const u32 e = t.Lookup[u & ((1u << kCodeShapeMaxLength) - 1)];
    const u32 symbol = e & 15;
    out->Repeat[u] = symbol >= 12 ? u16((kRepeats[symbol - 12] << 4) | (e >> 4)) : 0;
  }
}

void VideoDecBuildMultiSignedSymbols(const SignedSymbolTable& t, MultiSymbolTable* out) {
  BuildMulti(
      [&](u32 u, u32* length, u32* value) {
        const u32 e = t.Lookup[u];
        *length = e >> 8;
        *value = e & 0xFF;
        return true;
      },
      out);
}

void VideoDecBuildPairSymbols(const SymbolTable& t, PairSymbolTable* out) {
  const u32 mask = (1u << kCodeShapeMaxLength) - 1;
  for (u32 u = 0; u < (1u << kMultiSymbolBits); ++u) {
    const u32 low = t.Lookup[u & mask];
    const u32 high = t.Lookup[(u >> (low >> 4)) & mask];
    const u32 bits = (low >> 4) + (high >> 4);
    out->Lookup[u] = bits <= kMultiSymbolBits ? u16((bits << 8) | (low & 15) | ((high & 15) << 4)) : 0;
  }
}

namespace {

void ReadColourCodes(PlaneState& st) {
  for (u32 c = 0; c < 16; ++c) VideoDecReadSymbolCode(&st.Reader, &st.HighNibble[c]);
  VideoDecReadSymbolCode(&st.Reader, &st.LowNibble);
  st.ColourContext = 0;
}

// The bundle readers below work on a local copy of the plane's reader (`BitReader br = *r`,
// stored back at the end): the bytes they write could otherwise alias the reader, which would
// send its cache to memory after every value. They take their codes in runs after a BitsFill
// where the values left allow, and one checked read at a time for the rest.
inline u8 ColourOf(const PlaneState& st, u32 h, u32 l) {
  if (!st.OldColours) return u8(16 * h + l);
  // Older files: the top bit of the high nibble is a sign, the rest a magnitude around 128.
  const u32 t = 16 * (h & 7) + l;
  return u8((h & 8) ? 128 - t : 128 + t);
}

inline u8 ReadColour(BitReader* r, PlaneState& st, u32* context) {
  const u32 h = ReadSymbol(r, st.HighNibble[*context]);
  const u32 l = ReadSymbol(r, st.LowNibble);
  *context = h;
  return ColourOf(st, h, l);
}

// A repeat of the last value n times at out[i]: 32 copies where they fit (the values after the
// repeat overwrite the surplus), else exactly n.
inline u32 RepeatLast(u8* out, u32 i, u32 count, u32 n, u32 last) {
  if (count - i >= 32) {
    const __m128i v = _mm_set1_epi8(s8(last));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), v);
    return n;
  }
  if (n > count - i) n = count - i;
  memset(out + i, int(last), n);
  return n;
}

// Refills shorter than this read one code at a time until a longer one has built the table.
const u32 kMultiWorthwhile = 128;

// BlockTypes and SubBlockTypes; `looks` (when given) takes several plain values or a repeat
// a look.
void ReadNibbles(BitReader* r, const SymbolTable& t, const TypeLookTable* looks, u8* out, u32 count) {
  BitReader br = *r;
  if (BitsGet1(&br)) {
    memset(out, int(BitsGet(&br, 4)), count);
    *r = br;
    return;
  }
  u32 last = 0;
  u32 i = 0;
  if (looks) {
    // While 32 values are left every look writes 32 copies of the last value and then its own
    // 8 bytes over them (the same copies for a repeat), so that nothing branches on whether a
    // look held values or a repeat: streams mix the two without a pattern a processor could
    // learn. A look takes at most 8 bits.
    while (count - i >= 32) {
      BitsFill(&br);
      for (u32 k = 0; k < 56 / kMultiSymbolBits && count - i >= 32; ++k) {
        const u32 peek = u32(br.Cache) & ((1u << kMultiSymbolBits) - 1);
        const u32 meta = looks->Plain.Meta[peek], repeat = looks->Repeat[peek];
        const u64 copies = 0x0101010101010101ull * last;
        const __m128i wide = _mm_set1_epi64x(s64(copies));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), wide);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), wide);
        const u64 isRepeat = 0 - u64(repeat != 0);
        const u64 bytes = (copies & isRepeat) | (looks->Plain.Values[peek] & ~isRepeat);
        memcpy(out + i, &bytes, 8);
        i += ((meta >> 8) & 15) + (repeat >> 4);
        last = (last & u32(isRepeat)) | ((meta >> 12) & ~u32(isRepeat));
        const u32 bits = (meta | repeat) & 15;
        br.Cache >>= bits;
        br.Count -= bits;
      }
    }
  }
  // One symbol: a value, or a repeat of the last value.
  auto put = [&](u32 s) {
    if (s < 12) {
      out[i++] = u8(s);
      last = s;
    } else {
      i += RepeatLast(out, i, count, kRepeats[s - 12], last);
    }
  };
  if (looks) {
    // Fewer than 32 left: plain looks while 8 are left, a repeat read on its own (its code is
    // no longer than a look, so it takes the look's share of the fill).
    while (count - i >= 8) {
      BitsFill(&br);
      for (u32 k = 0; k < 56 / kMultiSymbolBits && count - i >= 8; ++k) {
        const u32 meta = VideoDecTakeSymbols(&br, looks->Plain, out + i);
        if (meta & 0xF00) {
          i += (meta >> 8) & 15;
          last = meta >> 12;
          continue;
        }
        put(VideoDecTakeSymbol(&br, t.Lookup));
      }
    }
  }
  while (i < count) {
    BitsFill(&br);
    for (u32 k = 0; k < kSymbolsPerFill && i < count; ++k) put(VideoDecTakeSymbol(&br, t.Lookup));
  }
  *r = br;
}

void ReadColours(PlaneState& st, u8* out, u32 count) {
  BitReader br = st.Reader;
  u32 context = st.ColourContext;
  if (BitsGet1(&br)) {
    memset(out, ReadColour(&br, st, &context), count);
  } else {
    // Four colours (two codes each) to a fill.
    u32 i = 0;
    for (; count - i >= kSymbolsPerFill / 2; i += kSymbolsPerFill / 2) {
      BitsFill(&br);
      for (u32 k = 0; k < kSymbolsPerFill / 2; ++k) {
        const u32 h = VideoDecTakeSymbol(&br, st.HighNibble[context].Lookup);
        const u32 l = VideoDecTakeSymbol(&br, st.LowNibble.Lookup);
        context = h;
        out[i + k] = ColourOf(st, h, l);
      }
    }
    for (; i < count; ++i) out[i] = ReadColour(&br, st, &context);
  }
  st.ColourContext = context;
  st.Reader = br;
}

// Pattern bytes, low nibble first; `pairs` (when given) takes both codes of a byte in one look.
void ReadPatterns(PlaneState& st, const PairSymbolTable* pairs, u8* out, u32 count) {
  BitReader br = st.Reader;
  const u8* lookup = st.Patterns.Lookup;
  u32 i = 0;
  if (pairs) {
    while (i < count) {
      BitsFill(&br);
      // Each byte takes at most two codes' worth of the fill.
      while (br.Count >= 2 * kCodeShapeMaxLength && i < count) {
        const u32 e = pairs->Lookup[br.Cache & ((1u << kMultiSymbolBits) - 1)];
        if (e != 0) {
          out[i++] = u8(e);
          br.Cache >>= e >> 8;
          br.Count -= e >> 8;
          continue;
        }
        const u32 low = VideoDecTakeSymbol(&br, lookup);
        const u32 high = VideoDecTakeSymbol(&br, lookup);
        out[i++] = u8(low | (high << 4));
      }
    }
  }
  for (; count - i >= kSymbolsPerFill / 2; i += kSymbolsPerFill / 2) {
    BitsFill(&br);
    for (u32 k = 0; k < kSymbolsPerFill / 2; ++k) {
      const u32 low = VideoDecTakeSymbol(&br, lookup);
      const u32 high = VideoDecTakeSymbol(&br, lookup);
      out[i + k] = u8(low | (high << 4));
    }
  }
  for (; i < count; ++i) {
    const u32 low = ReadSymbol(&br, st.Patterns);
    const u32 high = ReadSymbol(&br, st.Patterns);
    out[i] = u8(low | (high << 4));
  }
  st.Reader = br;
}

void ReadMotion(BitReader* r, const SignedSymbolTable& t, const MultiSymbolTable* multi, u8* out, u32 count) {
  BitReader br = *r;
  if (BitsGet1(&br)) {
    memset(out, int(u8(s8(BitsGetSigned(&br, 4)))), count);
  } else {
    u32 i = 0;
    if (multi) {
      // Every signed code fits in a look, so each look gives at least one value.
      while (count - i >= 8) {
        BitsFill(&br);
        for (u32 k = 0; k < 56 / kMultiSymbolBits && count - i >= 8; ++k)
          i += (VideoDecTakeSymbols(&br, *multi, out + i) >> 8) & 15;
      }
    }
    for (; count - i >= kSignedSymbolsPerFill; i += kSignedSymbolsPerFill) {
      BitsFill(&br);
      for (u32 k = 0; k < kSignedSymbolsPerFill; ++k) out[i + k] = u8(VideoDecTakeSignedSymbol(&br, t));
    }
    for (; i < count; ++i) out[i] = u8(s8(VideoDecReadSignedSymbol(&br, t)));
  }
  *r = br;
}

void ReadDc(BitReader* r, bool intra, s16* out, u32 count) {
  BitReader br = *r;
  s32 v = intra ? s32(BitsGet(&br, 11)) : BitsGetSigned(&br, 10);
  out[0] = s16(v);
  for (u32 i = 1; i < count;) {
    const u32 width = BitsGet(&br, 4);
    const u32 group = count - i < 8 ? count - i : 8;
    for (u32 g = 0; g < group; ++g, ++i) {
      if (width != 0) v = s16(v + BitsGetSigned(&br, width));
      out[i] = s16(v);
    }
  }
  *r = br;
}

void ReadRuns(BitReader* r, const SymbolTable& t, u8* out, u32 count) {
  BitReader br = *r;
  if (BitsGet1(&br)) {
    memset(out, int(BitsGet(&br, 4)), count);
  } else {
    u32 i = 0;
    for (; count - i >= kSymbolsPerFill; i += kSymbolsPerFill) {
      BitsFill(&br);
      for (u32 k = 0; k < kSymbolsPerFill; ++k) out[i + k] = u8(VideoDecTakeSymbol(&br, t.Lookup));
    }
    for (; i < count; ++i) out[i] = u8(ReadSymbol(&br, t));
  }
  *r = br;
}

// The look table of bundle k for a refill of `count` values: built by build(table) on the
// first refill that is long enough to repay the building, kept for the plane; null for
// shorter refills before it.
template <class Table, class Build>
const Table* KeptTable(PlaneState& st, u32 k, u32 count, Table* table, Build build) {
  const u32 bit = 1u << k;
  if (!(st.MultiBuilt & bit)) {
    if (count < kMultiWorthwhile) return nullptr;
    build(table);
    st.MultiBuilt |= bit;
  }
  return table;
}

// The multi-code tables of the motion bundles.
const MultiSymbolTable* MultiTable(PlaneState& st, u32 k, u32 count) {
  const bool x = k == kBundleMotionX;
  return KeptTable(st, k, count, x ? &st.MultiMotionX : &st.MultiMotionY, [&](MultiSymbolTable* t) {
    VideoDecBuildMultiSignedSymbols(x ? st.SignedMotionX : st.SignedMotionY, t);
  });
}

const TypeLookTable* TypeLooks(PlaneState& st, u32 count) {
  return KeptTable(st, kBundleBlockTypes, count, &st.TypeLooks,
                   [&](TypeLookTable* t) { VideoDecBuildTypeLooks(st.BlockTypes, t); });
}

const PairSymbolTable* PairTable(PlaneState& st, u32 count) {
  return KeptTable(st, kBundlePatterns, count, &st.PairPatterns,
                   [&](PairSymbolTable* t) { VideoDecBuildPairSymbols(st.Patterns, t); });
}

void RefillBundles(PlaneState& st) {
  BitReader* r = &st.Reader;
  for (u32 k = 0; k < kBundleKindCount; ++k) {
    Bundle& b = st.Bundles[k];
    if (b.Pos < b.End || b.Exhausted) continue;
    u32 count = BitsGet(r, b.CountWidth);
    if (count == 0) {
      b.Exhausted = 1;
      b.Pos = b.End = 0;
      continue;
    }
    if (count > b.Capacity) count = b.Capacity;
    switch (k) {
      case kBundleBlockTypes: ReadNibbles(r, st.BlockTypes, TypeLooks(st, count), b.Bytes, count); break;
      case kBundleSubBlockTypes: ReadNibbles(r, st.SubBlockTypes, nullptr, b.Bytes, count); break;
      case kBundleColours: ReadColours(st, b.Bytes, count); break;
      case kBundlePatterns: ReadPatterns(st, PairTable(st, count), b.Bytes, count); break;
      case kBundleMotionX: ReadMotion(r, st.SignedMotionX, MultiTable(st, k, count), b.Bytes, count); break;
      case kBundleMotionY: ReadMotion(r, st.SignedMotionY, MultiTable(st, k, count), b.Bytes, count); break;
      case kBundleIntraDc: ReadDc(r, true, b.Words, count); break;
      case kBundleInterDc: ReadDc(r, false, b.Words, count); break;
      case kBundleRuns: ReadRuns(r, st.Runs, b.Bytes, count); break;
    }
    b.Pos = 0;
    b.End = count;
  }
}

// Four rows of 8 bytes; the addresses are the row pointer plus 0, 1, 2 and 3 pitches, which
// the processor forms without extra steps.
inline void CopyRows4(const u8* src, ptrdiff_t srcPitch, ptrdiff_t srcPitch3, u8* dst, ptrdiff_t dstPitch,
                      ptrdiff_t dstPitch3) {
  u64 r0, r1, r2, r3;
  memcpy(&r0, src, 8);
  memcpy(&r1, src + srcPitch, 8);
  memcpy(&r2, src + 2 * srcPitch, 8);
  memcpy(&r3, src + srcPitch3, 8);
  memcpy(dst, &r0, 8);
  memcpy(dst + dstPitch, &r1, 8);
  memcpy(dst + 2 * dstPitch, &r2, 8);
  memcpy(dst + dstPitch3, &r3, 8);
}

inline void CopyBlock(const u8* src, ptrdiff_t srcPitch, u8* dst, ptrdiff_t dstPitch) {
  const ptrdiff_t srcPitch3 = 3 * srcPitch, dstPitch3 = 3 * dstPitch;
  CopyRows4(src, srcPitch, srcPitch3, dst, dstPitch, dstPitch3);
  CopyRows4(src + 4 * srcPitch, srcPitch, srcPitch3, dst + 4 * dstPitch, dstPitch, dstPitch3);
}

}  // namespace

void VideoDecDoubleBlockScalar(const u8* src, u8* dst, ptrdiff_t pitch, u32 cols, u32 rows) {
  if (cols > 16) cols = 16;
  if (rows > 16) rows = 16;
  for (u32 y = 0; y < rows; ++y, dst += pitch) {
    const u8* s = src + (y / 2) * 8;
    for (u32 x = 0; x < cols; ++x) dst[x] = s[x / 2];
  }
}

void VideoDecDoubleBlock(const u8* src, u8* dst, ptrdiff_t pitch, u32 cols, u32 rows) {
  if (cols < 16 || rows < 16) {
    VideoDecDoubleBlockScalar(src, dst, pitch, cols, rows);
    return;
  }
  // Each source row, its bytes paired with themselves, is two rows of the area.
  for (u32 y = 0; y < 8; ++y, dst += 2 * pitch) {
    const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8 * y));
    const __m128i doubled = _mm_unpacklo_epi8(row, row);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), doubled);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + pitch), doubled);
  }
}

void VideoDecPatternBlockScalar(const u8 rows[8], u8 c0, u8 c1, u8* dst, ptrdiff_t pitch) {
  for (u32 y = 0; y < 8; ++y, dst += pitch)
    for (u32 x = 0; x < 8; ++x) dst[x] = (rows[y] >> x) & 1 ? c1 : c0;
}

void VideoDecPatternBlock(const u8 rows[8], u8 c0, u8 c1, u8* dst, ptrdiff_t pitch) {
  // Each row byte spread over its row's 8 lanes, two rows to a register; a lane whose bit is
  // set becomes all ones and picks c1.
  const __m128i bits = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  const __m128i low = _mm_set1_epi8(s8(c0));
  const __m128i diff = _mm_set1_epi8(s8(c0 ^ c1));
  const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows));
  const __m128i bytes2 = _mm_unpacklo_epi8(packed, packed);    // r0 r0 r1 r1 .. r7 r7
  const __m128i lo4 = _mm_unpacklo_epi16(bytes2, bytes2);      // rows 0-3, 4 lanes each
  const __m128i hi4 = _mm_unpackhi_epi16(bytes2, bytes2);      // rows 4-7
  const __m128i pairs[4] = {_mm_unpacklo_epi32(lo4, lo4), _mm_unpackhi_epi32(lo4, lo4),
                            _mm_unpacklo_epi32(hi4, hi4), _mm_unpackhi_epi32(hi4, hi4)};
  for (u32 i = 0; i < 4; ++i, dst += 2 * pitch) {
    const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(pairs[i], bits), bits);
    const __m128i px = _mm_xor_si128(low, _mm_and_si128(set, diff));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), px);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + pitch), _mm_srli_si128(px, 8));
  }
}

namespace {

struct PlaneGeometry {
  u8* Dst;
  const u8* Ref;
  u32 Width, Height;
  ptrdiff_t Pitch;
  u8* Map;
  u32 BlocksPerRow;
  u32 Kind;
};

inline u8* MapEntry(const PlaneGeometry& g, u32 bx, u32 by) {
  if (g.Kind == kPlaneKindChroma) return bx < g.BlocksPerRow ? g.Map + by * g.BlocksPerRow + bx : nullptr;
  return (bx >> 1) < g.BlocksPerRow ? g.Map + (by >> 1) * g.BlocksPerRow + (bx >> 1) : nullptr;
}

inline void Mark(const PlaneGeometry& g, u32 bx, u32 by) {
  if (u8* e = MapEntry(g, bx, by)) *e = 1;
}

// Where the previous plane's block displaced by the next motion vector starts, kept inside the
// plane.
const u8* MotionSource(PlaneState& st, const PlaneGeometry& g, u32 x, u32 y) {
  s32 sx = s32(x) + s8(TakeByte(st.Bundles[kBundleMotionX]));
  s32 sy = s32(y) + s8(TakeByte(st.Bundles[kBundleMotionY]));
  const s32 maxX = s32(g.Width) - 8, maxY = s32(g.Height) - 8;
  sx = sx < 0 ? 0 : sx > maxX ? maxX : sx;
  sy = sy < 0 ? 0 : sy > maxY ? maxY : sy;
  return g.Ref + sy * g.Pitch + sx;
}

// The displaced block as an 8x8 block of pitch 8.
void MotionBlock(PlaneState& st, const PlaneGeometry& g, u32 x, u32 y, u8 out[64]) {
  CopyBlock(MotionSource(st, g, x, y), g.Pitch, out, 8);
}

inline u8 TakeColour(PlaneState& st) { return u8(TakeByte(st.Bundles[kBundleColours])); }

void DrawRunFill(PlaneState& st, u8 out[64]) {
  const u8* order = kRunScanOrders[BitsGet(&st.Reader, 4)];
  Bundle& runs = st.Bundles[kBundleRuns];
  u32 i = 0;
  while (i < 63) {
    const u32 same = BitsGet1(&st.Reader);
    u32 n = TakeByte(runs) + 1;
    if (n > 64 - i) n = 64 - i;
    if (same) {
      const u8 c = TakeColour(st);
      for (; n != 0; --n) out[order[i++]] = c;
    } else {
      for (; n != 0; --n) out[order[i++]] = TakeColour(st);
    }
  }
  if (i == 63) out[order[63]] = TakeColour(st);
}

// The Pattern block's colours and row bytes, straight from the bundles when they hold them.
struct PatternSource {
  u8 C0, C1;
  u8 Rows[8];
};

void TakePattern(PlaneState& st, PatternSource* p) {
  p->C0 = TakeColour(st);
  p->C1 = TakeColour(st);
  Bundle& patterns = st.Bundles[kBundlePatterns];
  if (patterns.Pos < patterns.End && patterns.End - patterns.Pos >= 8) {
    memcpy(p->Rows, patterns.Bytes + patterns.Pos, 8);
    patterns.Pos += 8;
    return;
  }
  for (u32 y = 0; y < 8; ++y) p->Rows[y] = u8(TakeByte(patterns));
}

void DrawPattern(PlaneState& st, u8 out[64]) {
  PatternSource p;
  TakePattern(st, &p);
  VideoDecPatternBlock(p.Rows, p.C0, p.C1, out, 8);
}

void DrawRaw(PlaneState& st, u8 out[64]) {
  Bundle& colours = st.Bundles[kBundleColours];
  if (colours.End - colours.Pos >= 64 && colours.Pos <= colours.End) {
    memcpy(out, colours.Bytes + colours.Pos, 64);
    colours.Pos += 64;
    return;
  }
  for (u32 i = 0; i < 64; ++i) out[i] = TakeColour(st);
}

void DrawIntraDct(PlaneState& st, u8* dst, ptrdiff_t pitch) {
  s16 coeffs[64];
  coeffs[0] = s16(TakeWord(st.Bundles[kBundleIntraDc]));
  VideoDecReadDctCoeffs(coeffs, &st.Reader);
  VideoDecIdctPut(coeffs, DequantIntra(BitsGet(&st.Reader, 4)), dst, pitch);
}

// The Scaled block's 8x8 picture; false when its sub-type draws nothing.
bool DrawScaledSource(PlaneState& st, u32 subType, u8 out[64]) {
  switch (subType) {
    case kBlockRunFill: DrawRunFill(st, out); return true;
    case kBlockIntraDct: DrawIntraDct(st, out, 8); return true;
    case kBlockFill: memset(out, TakeColour(st), 64); return true;
    case kBlockPattern: DrawPattern(st, out); return true;
    case kBlockRaw: DrawRaw(st, out); return true;
    default: return false;
  }
}

// Eight rows of n blocks side by side (different planes). Rows of two to seven blocks go as
// two or four 16-byte moves from both ends (they overlap where the row is shorter than the
// moves), longer ones through memcpy, which repays its call there.
inline void CopyBlocks(const u8* src, u8* dst, ptrdiff_t pitch, u32 n) {
  if (n == 1) {
    CopyBlock(src, pitch, dst, pitch);
    return;
  }
  const u32 bytes = 8 * n;
  if (n >= 8) {
    for (u32 r = 0; r < 8; ++r, src += pitch, dst += pitch) memcpy(dst, src, bytes);
  } else if (n <= 4) {
    for (u32 r = 0; r < 8; ++r, src += pitch, dst += pitch) {
      memcpy(dst, src, 16);
      memcpy(dst + bytes - 16, src + bytes - 16, 16);
    }
  } else {
    for (u32 r = 0; r < 8; ++r, src += pitch, dst += pitch) {
      memcpy(dst, src, 16);
      memcpy(dst + 16, src + 16, 16);
      memcpy(dst + bytes - 32, src + bytes - 32, 16);
      memcpy(dst + bytes - 16, src + bytes - 16, 16);
    }
  }
}

// Returns the number of pixels the block advances (8, or 16 for Scaled). Skip blocks are
// taken as runs before this.
u32 DecodeBlock(PlaneState& st, const PlaneGeometry& g, u32 x, u32 y, u32* counter) {
  const u32 bx = x / 8, by = y / 8;
  u8* dst = g.Dst + ptrdiff_t(y) * g.Pitch + x;
  u8 block[64];
  const u32 type = TakeByte(st.Bundles[kBundleBlockTypes]);
  switch (type) {
    case kBlockScaled: {
      Mark(g, bx, by);
      if (x + 8 < g.Width) Mark(g, bx + 1, by);
      // The second block row of a 16-pixel row is covered by the block above.
      if (by & 1) return 16;
      if (DrawScaledSource(st, TakeByte(st.Bundles[kBundleSubBlockTypes]), block))
        VideoDecDoubleBlock(block, dst, g.Pitch, g.Width - x, g.Height - y);
      return 16;
    }
    case kBlockMotionCopy:
      if (g.Ref != g.Dst) {
        CopyBlock(MotionSource(st, g, x, y), g.Pitch, dst, g.Pitch);
      } else {
        // One plane for both frames: the source may overlap the block it is copied to.
        MotionBlock(st, g, x, y, block);
        CopyBlock(block, 8, dst, g.Pitch);
      }
      break;
    case kBlockRunFill:
      DrawRunFill(st, block);
      CopyBlock(block, 8, dst, g.Pitch);
      break;
    case kBlockMotionResidue: {
      MotionBlock(st, g, x, y, block);
      const u32 limit = BitsGet(&st.Reader, 7);
      VideoDecAddResidue(dst, block, g.Pitch, &st.Reader, limit);
      break;
    }
    case kBlockIntraDct:
      DrawIntraDct(st, dst, g.Pitch);
      break;
    case kBlockFill: {
      const u8 c = TakeColour(st);
      for (u32 r = 0; r < 8; ++r) memset(dst + ptrdiff_t(r) * g.Pitch, c, 8);
      break;
    }
    case kBlockInterDct: {
      MotionBlock(st, g, x, y, block);
      s16 coeffs[64];
      coeffs[0] = s16(TakeWord(st.Bundles[kBundleInterDc]));
      VideoDecReadDctCoeffs(coeffs, &st.Reader);
      VideoDecIdctAdd(coeffs, BitsGet(&st.Reader, 4), dst, g.Pitch, block);
      break;
    }
    case kBlockPattern: {
      PatternSource p;
      TakePattern(st, &p);
      VideoDecPatternBlock(p.Rows, p.C0, p.C1, dst, g.Pitch);
      break;
    }
    case kBlockRaw:
      DrawRaw(st, block);
      CopyBlock(block, 8, dst, g.Pitch);
      break;
    default:
      return 8;  // 10 to 15 keep what the plane held
  }
  Mark(g, bx, by);
  return 8;
}

// The changed-map entries of one block row: block bx marks Entries[bx >> Shift] when
// bx < Markable (entries past the map's row are not marked).
struct RowMap {
  u8* Entries;
  u32 Shift;
  u32 Markable;
};

inline RowMap RowMapOf(const PlaneGeometry& g, u32 by) {
  const u32 shift = g.Kind == kPlaneKindChroma ? 0 : 1;
  return {g.Map + ptrdiff_t(by >> shift) * g.BlocksPerRow, shift, g.BlocksPerRow << shift};
}

// The bytes of v that are 0: a byte's top bit survives the mask exactly when the byte is 0,
// and the multiply sums the eight flags into the top byte.
inline u32 ZeroBytes(u64 v) {
  const u64 low7 = 0x7F7F7F7F7F7F7F7Full, ones = 0x0101010101010101ull;
  const u64 zero = ~(((v & low7) + low7) | v | low7);
  return u32(((zero >> 7) * ones) >> 56);
}

// The 1 to 7 bytes row[from, from + n) as the low bytes of a word whose other bytes are 0xFF,
// loaded through 8 bytes of the row (`length` bytes long, at least 8) that hold them: the ends
// of runs looked at without a loop of single bytes, which would end at a guess.
inline u64 TailBytes(const u8* row, u32 length, u32 from, u32 n) {
  const u32 start = from < length - 8 ? from : length - 8;
  return (BitsLittleEndian64(row + start) >> (8 * (from - start))) | (~u64(0) << (8 * n));
}

// The entries of row[from, from + n) that are 0, the row being `length` entries long: eight a
// look, and fewer at the end through TailBytes (when the row has 8).
inline u32 ZeroEntries(const u8* row, u32 length, u32 from, u32 n) {
  u32 count = 0;
  for (; n >= 8; from += 8, n -= 8) count += ZeroBytes(BitsLittleEndian64(row + from));
  if (n == 0) return count;
  if (length < 8) {
    for (; n != 0; --n, ++from) count += row[from] == 0;
    return count;
  }
  return count + ZeroBytes(TailBytes(row, length, from, n));
}

// The blocks bx to bx + n - 1 whose map entries are still 0 (entries past the map's row count
// none). Where two blocks share an entry (Y and alpha), an entry counts twice unless the run
// starts in its second block or ends in its first.
inline u32 UnchangedBlocks(const RowMap& map, u32 bx, u32 n) {
  const u32 end = bx + n < map.Markable ? bx + n : map.Markable;
  if (end <= bx) return 0;
  const u32 length = map.Markable >> map.Shift;
  if (map.Shift == 0) return ZeroEntries(map.Entries, length, bx, end - bx);
  const u32 first = bx >> 1, last = (end + 1) >> 1;
  u32 count = 2 * ZeroEntries(map.Entries, length, first, last - first);
  count -= (bx & 1) & u32(map.Entries[first] == 0);
  count -= (end & 1) & u32(map.Entries[(end - 1) >> 1] == 0);
  return count;
}

// The zero bytes below the lowest byte of v that is not zero (v not 0).
inline u32 LowZeroBytes(u64 v) {
#if defined(__GNUC__) || defined(__clang__)
  return u32(__builtin_ctzll(v)) >> 3;
#else
  u32 n = 0;
  for (; (v & 0xFF) == 0; v >>= 8) ++n;
  return n;
#endif
}

// How many of the values from `pos` (at most `most`, none at or past `end`) are Skip (0):
// eight a look while eight are left, and the rest through TailBytes (when there are 8 values).
inline u32 SkipRunLength(const u8* values, u32 pos, u32 end, u32 most) {
  const u32 limit = end - pos < most ? end - pos : most;
  u32 n = 0;
  for (; n + 8 <= limit; n += 8) {
    const u64 v = BitsLittleEndian64(values + pos + n);
    if (v != 0) return n + LowZeroBytes(v);
  }
  const u32 left = limit - n;
  if (left == 0) return n;
  if (end < 8) {
    while (n < limit && values[pos + n] == kBlockSkip) ++n;
    return n;
  }
  return n + LowZeroBytes(TailBytes(values, end, pos + n, left));
}

// Decodes the blocks of the row at y; false when the stream ran out and decoding stops. Skip
// runs and motion copies (the bulk of most planes) are handled here, with the bundle
// positions they take kept in locals: the pixel stores could otherwise alias the bundles and
// send the positions to memory after every block. Only blocks that read bits can run the
// stream out, so the check follows them alone.
bool DecodeRow(PlaneState& st, const PlaneGeometry& g, u32 y, u32* counter) {
  const RowMap map = RowMapOf(g, y / 8);
  Bundle& types = st.Bundles[kBundleBlockTypes];
  Bundle& motionX = st.Bundles[kBundleMotionX];
  Bundle& motionY = st.Bundles[kBundleMotionY];
  const u8* const typeValues = types.Bytes;
  const u8* const xValues = motionX.Bytes;
  const u8* const yValues = motionY.Bytes;
  u32 typePos = types.Pos, xPos = motionX.Pos, yPos = motionY.Pos;
  const u32 typeEnd = types.End, xEnd = motionX.End, yEnd = motionY.End;
  // With one plane for both frames a motion source may overlap its block: DecodeBlock copies
  // through a scratch block then.
  const bool separate = g.Ref != g.Dst;
  const ptrdiff_t pitch = g.Pitch;
  u8* const dstRow = g.Dst + ptrdiff_t(y) * pitch;
  const s32 maxX = s32(g.Width) - 8, maxY = s32(g.Height) - 8;
  bool more = true;
  for (u32 x = 0; x < g.Width;) {
    const u32 type = typePos < typeEnd ? typeValues[typePos] : u32(kBlockSkip);
    if (type == kBlockSkip) {
      // The run of Skip blocks from here; a type bundle that has run out gives Skip blocks.
      const u32 most = (g.Width - x) / 8;
      u32 n = most;
      if (typePos < typeEnd) {
        n = SkipRunLength(typeValues, typePos, typeEnd, most);
        typePos += n;
        if (typePos >= typeEnd) n = most;
      }
      if (separate) CopyBlocks(g.Ref + (dstRow - g.Dst) + x, dstRow + x, pitch, n);
      *counter += UnchangedBlocks(map, x / 8, n);
      x += 8 * n;
      continue;
    }
    if (type == kBlockMotionCopy && separate) {
      ++typePos;
      s32 sx = s32(x) + (xPos < xEnd ? s8(xValues[xPos++]) : 0);
      s32 sy = s32(y) + (yPos < yEnd ? s8(yValues[yPos++]) : 0);
      sx = sx < 0 ? 0 : sx > maxX ? maxX : sx;
      sy = sy < 0 ? 0 : sy > maxY ? maxY : sy;
      CopyBlock(g.Ref + sy * pitch + sx, pitch, dstRow + x, pitch);
      const u32 bx = x / 8;
      if (bx < map.Markable) map.Entries[bx >> map.Shift] = 1;
      x += 8;
      continue;
    }
    types.Pos = typePos;
    motionX.Pos = xPos;
    motionY.Pos = yPos;
    x += DecodeBlock(st, g, x, y, counter);
    typePos = types.Pos;
    xPos = motionX.Pos;
    yPos = motionY.Pos;
    if (BitsOverrun(&st.Reader)) {
      more = false;
      break;
    }
  }
  types.Pos = typePos;
  motionX.Pos = xPos;
  motionY.Pos = yPos;
  return more;
}

}  // namespace

void VideoDecPlanBundles(u32 width, u32 sizes[kBundleKindCount]) {
  const u32 n = width / 8;
  sizes[kBundleBlockTypes] = RoundUp4(n + 512);
  sizes[kBundleSubBlockTypes] = RoundUp4(width / 16 + 512);
  sizes[kBundleColours] = RoundUp4(64 * n + 512);
  sizes[kBundlePatterns] = RoundUp4(8 * n + 512);
  sizes[kBundleMotionX] = RoundUp4(n + 512);
  sizes[kBundleMotionY] = RoundUp4(n + 512);
  sizes[kBundleIntraDc] = RoundUp4(2 * n + 1024);
  sizes[kBundleInterDc] = RoundUp4(2 * n + 1024);
  sizes[kBundleRuns] = RoundUp4(48 * n + 512);
}

const u8* VideoDecPlane(const VideoPlaneJob& job, u32* counter, u32* overrun) {
  const u8* start = job.Start;
  const u8* end = job.End;
  u8* const* bundles = job.Bundles;
  const u32 width = job.Width & ~7u;
  const u32 height = job.Height & ~7u;
  PlaneState st;
  BitsInit(&st.Reader, start, end);
  st.OldColours = (job.OpenFlags & kOpenOldColours) ? 1 : 0;
  st.MultiBuilt = 0;
  st.ColourContext = 0;

  u32 sizes[kBundleKindCount];
  VideoDecPlanBundles(width, sizes);
  for (u32 k = 0; k < kBundleKindCount; ++k) {
    Bundle& b = st.Bundles[k];
    const bool words = k == kBundleIntraDc || k == kBundleInterDc;
    b.Bytes = bundles[k];
    b.Words = reinterpret_cast<s16*>(bundles[k]);
    b.Capacity = words ? sizes[k] / 2 : sizes[k];
    b.CountWidth = BundleCountWidth(k, width);
    b.Pos = b.End = 0;
    b.Exhausted = 0;
  }

  BitReader* r = &st.Reader;
  VideoDecReadSymbolCode(r, &st.BlockTypes);
  VideoDecReadSymbolCode(r, &st.SubBlockTypes);
  ReadColourCodes(st);
  VideoDecReadSymbolCode(r, &st.Patterns);
  VideoDecReadSymbolCode(r, &st.MotionX);
  VideoDecReadSymbolCode(r, &st.MotionY);
  VideoDecReadSymbolCode(r, &st.Runs);
  VideoDecBuildSignedSymbols(st.MotionX, &st.SignedMotionX);
  VideoDecBuildSignedSymbols(st.MotionY, &st.SignedMotionY);

  PlaneGeometry g{job.Dst,        job.Ref ? job.Ref : job.Dst, width,        height, job.Pitch,
                  job.ChangedMap, job.BlocksPerRow,             job.PlaneKind};
  u32 stopped = 0;
  u32 unused = 0;
  if (!counter) counter = &unused;
  for (u32 y = 0; y < height && !stopped; y += 8) {
    RefillBundles(st);
    stopped = BitsOverrun(r) || !DecodeRow(st, g, y, counter);
  }
  if (BitsOverrun(r)) stopped = 1;
  if (overrun) *overrun = stopped;
  const size_t length = end > start ? size_t(end - start) : 0;
  const size_t next = BitsWordEnd(r);
  return start + (next < length ? next : length);
}

u32 VideoDecFrame(PlaneBuffers* planes, u32 openFlags, u8* changedMap, u32 blocksPerRow,
                  const u8* packet, size_t packetBytes,
                  u8* const bundles[kBundleKindCount], u32 videoFlags) {
  const PlaneSet* ref = &planes->Sets[planes->CurrentSet & 1];
  if (planes->SetCount == 2) planes->CurrentSet = (planes->CurrentSet & 1) ^ 1;
  PlaneSet* cur = &planes->Sets[planes->CurrentSet & 1];
  const u32 useMmx = MmxCheck(openFlags);

  // Positions are offsets into the packet, never past its end.
  const size_t size = packet ? packetBytes : 0;
  const u8* end = packet + size;
  // A length word at `word`: where its plane ends.
  auto after = [&](size_t word) -> size_t {
    if (size - word < 4) return size;
    const u8* w = packet + word;
    const u32 length = u32(w[0]) | (u32(w[1]) << 8) | (u32(w[2]) << 16) | (u32(w[3]) << 24);
    return length <= size - word ? word + length : size;
  };
  auto skipWord = [&](size_t at) -> size_t { return size - at >= 4 ? at + 4 : size; };
  auto decode = [&](u32 index, u32 kind, size_t from, u32* counter) -> size_t {
    Plane& dst = cur->Planes[index];
    const Plane& prev = ref->Planes[index];
    if (!dst.Present || !dst.Data) return from;
    const bool luma = kind == kPlaneKindLuma;
    VideoPlaneJob job;
    job.Start = packet + from;
    job.End = end;
    job.Dst = dst.Data;
    job.Ref = prev.Data ? prev.Data : dst.Data;
    job.Width = luma ? planes->LumaWidth : planes->ChromaWidth;
    job.Height = luma ? planes->LumaHeight : planes->ChromaHeight;
    job.Pitch = dst.Pitch;
    job.ChangedMap = changedMap;
    job.BlocksPerRow = blocksPerRow;
    job.PlaneKind = kind;
    job.Bundles = bundles;
    job.OpenFlags = openFlags;
    const u8* next = VideoDecPlane(job, counter);
    return size_t(next - packet);
  };

  size_t at = 0;
  u32 counter = 0;
  if (videoFlags & kVideoAlpha) {
    if (openFlags & kOpenAlpha) decode(kPlaneAlpha, kPlaneKindLuma, skipWord(at), &counter);
    at = after(at);
  }
  const bool hasLumaLength = !(openFlags & kOpenOldColours);
  const size_t lumaWord = at;
  if (hasLumaLength) at = skipWord(at);
  counter = 0;
  at = decode(kPlaneY, kPlaneKindLuma, at, &counter);
  const u32 lumaCounter = counter;
  if (hasLumaLength) at = after(lumaWord);
  if (openFlags & kOpenGray) {
    MmxLeaveState(useMmx);
    return lumaCounter / 4;
  }
  at = decode(kPlaneChroma1, kPlaneKindChroma, at, &counter);
  counter = 0;
  decode(kPlaneChroma2, kPlaneKindChroma, at, &counter);
  MmxLeaveState(useMmx);
  return counter;
}
