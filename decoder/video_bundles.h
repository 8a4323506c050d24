// The bundles of a plane decode: the nine value streams that are refilled at the start of a
// block row when their values are used up, the code tables they are read with (and the look
// tables built from those for long refills), and the bit reader of the plane's stream, which
// the blocks read their own bits from between the refills.
#ifndef DECODER_VIDEO_BUNDLES_H
#define DECODER_VIDEO_BUNDLES_H

#include <string.h>

#include "decoder/bitreader.h"
#include "decoder/codec_tables.h"
#include "decoder/video_symbols.h"
#include "qor_types.h"

// One value stream of a plane. Values are bytes, or s16 for the two DC bundles. Pos never
// passes End.
struct Bundle {
  u8* Bytes;
  s16* Words;
  u32 Pos, End;  // next value to take, end of the values of the last refill
  u32 Capacity;  // values the buffer holds
  u32 CountWidth;
  u32 Exhausted;  // a count of 0 was read: no more refills in this plane
};

struct PlaneState {
  BitReader Reader;
  Bundle Bundles[kBundleKindCount];
  SymbolTable BlockTypes, SubBlockTypes, HighNibble[16], LowNibble, Patterns, MotionX, MotionY, Runs;
  SignedSymbolTable SignedMotionX, SignedMotionY;
  // Built at the first refill of the bundle that is long enough to repay the building.
  TypeLookTable TypeLooks;
  MultiSymbolTable MultiMotionX, MultiMotionY;
  PairSymbolTable PairPatterns;
  u32 LooksBuilt;  // bit k: the look table of bundle k
  u32 ColourContext;
  u32 OldColours;
};

// Starts the decode of a plane `width` pixels wide whose stream runs from start to end: every
// bundle empty over `buffers` (of the sizes VideoDecPlanBundles gives for the width), and the
// plane's code tables read.
void VideoDecStartPlane(PlaneState* st, const u8* start, const u8* end, u8* const* buffers, u32 width,
                        u32 openFlags);

// Refills, in BundleKind order, each bundle whose values are used up and that is not
// exhausted.
void VideoDecRefillBundles(PlaneState* st);

// The next value of a bundle; 0 once its values are used up.
inline u32 TakeByte(Bundle& b) { return b.Pos < b.End ? b.Bytes[b.Pos++] : 0; }
inline s32 TakeWord(Bundle& b) { return b.Pos < b.End ? b.Words[b.Pos++] : 0; }

// The next n values of a bundle: a pointer into its buffer when it holds them, else the values
// taken one at a time (0 past its end) into `spare` and a pointer to that. The caller reads
// them through the pointer, so the two ways do not meet in a copy of their own.
inline const u8* TakeBytes(Bundle& b, u8* spare, u32 n) {
  if (b.End - b.Pos >= n) {
    const u8* values = b.Bytes + b.Pos;
    b.Pos += n;
    return values;
  }
  for (u32 i = 0; i < n; ++i) spare[i] = u8(TakeByte(b));
  return spare;
}

inline u8 TakeColour(PlaneState& st) { return u8(TakeByte(st.Bundles[kBundleColours])); }

// The readers of one refill of `count` values into out (used by VideoDecRefillBundles; the
// tests run them against plain models). Each reads the refill's own flag and values.

// BlockTypes and SubBlockTypes; `looks` (when given) takes several values or a repeat a look.
void VideoDecReadNibbles(BitReader* r, const SymbolTable& t, const TypeLookTable* looks, u8* out, u32 count);

// Colours: the high nibble through high[context], the low one through `low`; *context is the
// colour context before and after. oldColours: the coding of versions f to h.
void VideoDecReadColours(BitReader* r, const SymbolTable high[16], const SymbolTable& low, u32 oldColours,
                         u32* context, u8* out, u32 count);

// Pattern bytes, low nibble first; `pairs` (when given) takes both codes of a byte in one look.
void VideoDecReadPatterns(BitReader* r, const SymbolTable& t, const PairSymbolTable* pairs, u8* out, u32 count);

// MotionX and MotionY, values as bytes; `multi` (when given) takes several values a look.
void VideoDecReadMotion(BitReader* r, const SignedSymbolTable& t, const MultiSymbolTable* multi, u8* out,
                        u32 count);

void VideoDecReadDc(BitReader* r, bool intra, s16* out, u32 count);

void VideoDecReadRuns(BitReader* r, const SymbolTable& t, u8* out, u32 count);

#endif
