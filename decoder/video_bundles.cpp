// Bundle refills. The readers work on a local copy of the plane's reader (`BitReader br = *r`,
// stored back at the end): the bytes they write could otherwise alias the reader, which would
// send its cache to memory after every value. They take their codes in runs after a BitsFill
// where the values left allow, and one checked read at a time for the rest.
#include "decoder/video_bundles.h"

#include <string.h>

#include "decoder/open_flags.h"
#include "decoder/video_decoder.h"
#include "decoder/video_kernels.h"

namespace {

u32 RoundUp4(u32 v) { return (v + 3) & ~3u; }

inline u8 ColourOf(u32 oldColours, u32 h, u32 l) {
  if (!oldColours) return u8(16 * h + l);
  // Older files: the top bit of the high nibble is a sign, the rest a magnitude around 128.
  const u32 t = 16 * (h & 7) + l;
  return u8((h & 8) ? 128 - t : 128 + t);
}

// The values a block types' look may write: 32 copies of the last value (the bytes of a
// repeat, and room under the look's own 8 values).
const u32 kTypeLookRoom = 32;
static_assert(kLongestRepeat <= kTypeLookRoom, "a look's repeat lies within the copies it stores");
static_assert(kMultiSymbolBits <= kTypeLookRoom, "a look's values lie within the copies it stores");

// A repeat of the last value n times at out[i]: 32 copies where they fit (the values after the
// repeat overwrite the surplus), else exactly n.
inline u32 RepeatLast(u8* out, u32 i, u32 count, u32 n, u32 last) {
  if (count - i >= kTypeLookRoom) {
    VideoDecStoreCopies32(out + i, VideoDecEightCopies(last));
    return n;
  }
  if (n > count - i) n = count - i;
  memset(out + i, int(last), n);
  return n;
}

// Refills shorter than this read one code at a time until a longer one has built the table.
const u32 kMultiWorthwhile = 128;

}  // namespace

void VideoDecReadNibbles(BitReader* r, const SymbolTable& t, const TypeLookTable* looks, u8* out, u32 count) {
  BitReader br = *r;
  if (BitsGet1(&br)) {
    memset(out, int(BitsGet(&br, 4)), count);
    *r = br;
    return;
  }
  u32 last = 0;
  u32 i = 0;
  if (looks) {
    // While kTypeLookRoom values are left every look writes that many copies of the last value
    // and then its own 8 bytes over them (the same copies for a repeat), so that nothing
    // branches on whether a look held values or a repeat: streams mix the two without a
    // pattern a processor could learn. Every code lies inside a look, so each look's first code
    // is a value or a repeat and i moves on every look; a look takes at most its bits of the
    // fill.
    static_assert(kCodeShapeMaxLength <= kMultiSymbolBits, "a code longer than a look would stop i for good");
    static_assert(kLooksPerFill * kMultiSymbolBits <= kBitsAfterFill, "the looks of a fill lie within it");
    const auto roomLeft = [&] { return count - i >= kTypeLookRoom; };
    while (roomLeft()) {
      BitsFill(&br);
      for (u32 k = 0; k < kLooksPerFill && roomLeft(); ++k) {
        const u32 peek = u32(br.Cache) & ((1u << kMultiSymbolBits) - 1);
        const u32 meta = looks->Plain.Meta[peek], repeat = looks->Repeat[peek];
        const u64 copies = VideoDecEightCopies(last);
        VideoDecStoreCopies32(out + i, copies);
        const u64 isRepeat = 0 - u64(repeat != kNoRepeat);
        const u64 bytes = (copies & isRepeat) | (looks->Plain.Values[peek] & ~isRepeat);
        memcpy(out + i, &bytes, kLookBytes);
        // A repeat's look has no plain values and a plain look no repeat: one term is 0.
        i += LookCount(meta) + RepeatCount(repeat);
        last = (last & u32(isRepeat)) | (LookLast(meta) & ~u32(isRepeat));
        const u32 bits = TypeLookBits(meta, repeat);
        br.Cache >>= bits;
        br.Count -= bits;
      }
    }
  }
  // One symbol: a value, or a repeat of the last value.
  auto put = [&](u32 s) {
    if (s < kFirstRepeatSymbol) {
      out[i++] = u8(s);
      last = s;
    } else {
      i += RepeatLast(out, i, count, RepeatCountOf(s), last);
    }
  };
  if (looks) {
    // Fewer than kTypeLookRoom left: plain looks while a look's bytes are left, a repeat read on
    // its own (its code is no longer than a look, so it takes the look's share of the fill).
    const auto lookLeft = [&] { return count - i >= kLookBytes; };
    while (lookLeft()) {
      BitsFill(&br);
      for (u32 k = 0; k < kLooksPerFill && lookLeft(); ++k) {
        const u32 meta = VideoDecTakeSymbols(&br, looks->Plain, out + i);
        if (LookCount(meta) != 0) {
          i += LookCount(meta);
          last = LookLast(meta);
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

namespace {

inline u8 ReadColour(BitReader* r, const SymbolTable high[16], const SymbolTable& low, u32 oldColours,
                     u32* context) {
  const u32 h = VideoDecReadSymbol(r, high[*context]);
  const u32 l = VideoDecReadSymbol(r, low);
  *context = h;
  return ColourOf(oldColours, h, l);
}

}  // namespace

void VideoDecReadColours(BitReader* r, const SymbolTable high[16], const SymbolTable& low, u32 oldColours,
                         u32* contextInOut, u8* out, u32 count) {
  BitReader br = *r;
  u32 context = *contextInOut;
  if (BitsGet1(&br)) {
    memset(out, ReadColour(&br, high, low, oldColours, &context), count);
  } else {
    // Four colours (two codes each) to a fill.
    const u32 perFill = kSymbolsPerFill / 2;
    u32 i = 0;
    for (; count - i >= perFill; i += perFill) {
      BitsFill(&br);
      for (u32 k = 0; k < perFill; ++k) {
        const u32 h = VideoDecTakeSymbol(&br, high[context].Lookup);
        const u32 l = VideoDecTakeSymbol(&br, low.Lookup);
        context = h;
        out[i + k] = ColourOf(oldColours, h, l);
      }
    }
    for (; i < count; ++i) out[i] = ReadColour(&br, high, low, oldColours, &context);
  }
  *contextInOut = context;
  *r = br;
}

void VideoDecReadPatterns(BitReader* r, const SymbolTable& t, const PairSymbolTable* pairs, u8* out, u32 count) {
  BitReader br = *r;
  const u8* lookup = t.Lookup;
  u32 i = 0;
  if (pairs) {
    static_assert(2 * kCodeShapeMaxLength <= kBitsAfterFill, "a byte's two codes lie within a fill");
    while (i < count) {
      BitsFill(&br);
      // Each byte takes at most two codes' worth of the fill.
      while (br.Count >= 2 * kCodeShapeMaxLength && i < count) {
        const u32 e = pairs->Lookup[br.Cache & ((1u << kMultiSymbolBits) - 1)];
        if (e != kNoPair) {
          out[i++] = PairByte(e);
          br.Cache >>= PairBits(e);
          br.Count -= PairBits(e);
          continue;
        }
        const u32 low = VideoDecTakeSymbol(&br, lookup);
        const u32 high = VideoDecTakeSymbol(&br, lookup);
        out[i++] = u8(low | (high << 4));
      }
    }
  }
  const u32 perFill = kSymbolsPerFill / 2;
  for (; count - i >= perFill; i += perFill) {
    BitsFill(&br);
    for (u32 k = 0; k < perFill; ++k) {
      const u32 low = VideoDecTakeSymbol(&br, lookup);
      const u32 high = VideoDecTakeSymbol(&br, lookup);
      out[i + k] = u8(low | (high << 4));
    }
  }
  for (; i < count; ++i) {
    const u32 low = VideoDecReadSymbol(&br, t);
    const u32 high = VideoDecReadSymbol(&br, t);
    out[i] = u8(low | (high << 4));
  }
  *r = br;
}

void VideoDecReadMotion(BitReader* r, const SignedSymbolTable& t, const MultiSymbolTable* multi, u8* out,
                        u32 count) {
  BitReader br = *r;
  if (BitsGet1(&br)) {
    memset(out, int(u8(s8(BitsGetSigned(&br, 4)))), count);
  } else {
    u32 i = 0;
    if (multi) {
      // Every signed code lies inside a look, so each look gives at least one value.
      static_assert(kCodeShapeMaxLength + 1 <= kMultiSymbolBits, "a signed code longer than a look would stop i");
      const auto lookLeft = [&] { return count - i >= kLookBytes; };
      while (lookLeft()) {
        BitsFill(&br);
        for (u32 k = 0; k < kLooksPerFill && lookLeft(); ++k)
          i += LookCount(VideoDecTakeSymbols(&br, *multi, out + i));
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

void VideoDecReadDc(BitReader* r, bool intra, s16* out, u32 count) {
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

void VideoDecReadRuns(BitReader* r, const SymbolTable& t, u8* out, u32 count) {
  BitReader br = *r;
  if (BitsGet1(&br)) {
    memset(out, int(BitsGet(&br, 4)), count);
  } else {
    u32 i = 0;
    for (; count - i >= kSymbolsPerFill; i += kSymbolsPerFill) {
      BitsFill(&br);
      for (u32 k = 0; k < kSymbolsPerFill; ++k) out[i + k] = u8(VideoDecTakeSymbol(&br, t.Lookup));
    }
    for (; i < count; ++i) out[i] = u8(VideoDecReadSymbol(&br, t));
  }
  *r = br;
}

namespace {

// The look table of bundle k for a refill of `count` values: built by build(table) on the
// first refill that is long enough to repay the building, kept for the plane; null for
// shorter refills before it.
template <class Table, class Build>
const Table* KeptTable(PlaneState& st, u32 k, u32 count, Table* table, Build build) {
  const u32 bit = 1u << k;
  if (!(st.LooksBuilt & bit)) {
    if (count < kMultiWorthwhile) return nullptr;
    build(table);
    st.LooksBuilt |= bit;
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

// The colour tables: 16 for the high nibble (colour contexts 0 to 15), then the low nibble's.
void ReadColourCodes(PlaneState* st) {
  for (u32 c = 0; c < 16; ++c) VideoDecReadSymbolCode(&st->Reader, &st->HighNibble[c]);
  VideoDecReadSymbolCode(&st->Reader, &st->LowNibble);
  st->ColourContext = 0;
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

void VideoDecStartPlane(PlaneState* st, const u8* start, const u8* end, u8* const* buffers, u32 width,
                        u32 openFlags) {
  BitsInit(&st->Reader, start, end);
  st->OldColours = (openFlags & kOpenOldColours) ? 1 : 0;
  st->LooksBuilt = 0;
  st->ColourContext = 0;

  u32 sizes[kBundleKindCount];
  VideoDecPlanBundles(width, sizes);
  for (u32 k = 0; k < kBundleKindCount; ++k) {
    Bundle& b = st->Bundles[k];
    const bool words = k == kBundleIntraDc || k == kBundleInterDc;
    b.Bytes = buffers[k];
    b.Words = reinterpret_cast<s16*>(buffers[k]);
    b.Capacity = words ? sizes[k] / 2 : sizes[k];
    b.CountWidth = BundleCountWidth(k, width);
    b.Pos = b.End = 0;
    b.Exhausted = 0;
  }

  BitReader* r = &st->Reader;
  VideoDecReadSymbolCode(r, &st->BlockTypes);
  VideoDecReadSymbolCode(r, &st->SubBlockTypes);
  ReadColourCodes(st);
  VideoDecReadSymbolCode(r, &st->Patterns);
  VideoDecReadSymbolCode(r, &st->MotionX);
  VideoDecReadSymbolCode(r, &st->MotionY);
  VideoDecReadSymbolCode(r, &st->Runs);
  VideoDecBuildSignedSymbols(st->MotionX, &st->SignedMotionX);
  VideoDecBuildSignedSymbols(st->MotionY, &st->SignedMotionY);
}

void VideoDecRefillBundles(PlaneState* st) {
  BitReader* r = &st->Reader;
  for (u32 k = 0; k < kBundleKindCount; ++k) {
    Bundle& b = st->Bundles[k];
    if (b.Pos < b.End || b.Exhausted) continue;
    u32 count = BitsGet(r, b.CountWidth);
    if (count == 0) {
      b.Exhausted = 1;
      b.Pos = b.End = 0;
      continue;
    }
    if (count > b.Capacity) count = b.Capacity;
    switch (k) {
      case kBundleBlockTypes: VideoDecReadNibbles(r, st->BlockTypes, TypeLooks(*st, count), b.Bytes, count); break;
      case kBundleSubBlockTypes: VideoDecReadNibbles(r, st->SubBlockTypes, nullptr, b.Bytes, count); break;
      case kBundleColours:
        VideoDecReadColours(r, st->HighNibble, st->LowNibble, st->OldColours, &st->ColourContext, b.Bytes, count);
        break;
      case kBundlePatterns: VideoDecReadPatterns(r, st->Patterns, PairTable(*st, count), b.Bytes, count); break;
      case kBundleMotionX:
        VideoDecReadMotion(r, st->SignedMotionX, MultiTable(*st, k, count), b.Bytes, count);
        break;
      case kBundleMotionY:
        VideoDecReadMotion(r, st->SignedMotionY, MultiTable(*st, k, count), b.Bytes, count);
        break;
      case kBundleIntraDc: VideoDecReadDc(r, true, b.Words, count); break;
      case kBundleInterDc: VideoDecReadDc(r, false, b.Words, count); break;
      case kBundleRuns: VideoDecReadRuns(r, st->Runs, b.Bytes, count); break;
    }
    b.Pos = 0;
    b.End = count;
  }
}
