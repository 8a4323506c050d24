// The scalar routines of the RGB families (24-, 32- and 16-bit): the pixel kinds and families,
// the integer main and edge routines, and the scalar model of the SIMD code, which does the
// same 16-bit lane operations one pixel at a time.
//
// Included through copy_kernels.h by the family modules only.
#ifndef PRESENTATION_COPY_KERNELS_SCALAR_H
#define PRESENTATION_COPY_KERNELS_SCALAR_H

#include <string.h>

#include "presentation/copy_driver.h"
#include "presentation/yuv_tables.h"
#include "qor_types.h"

namespace copyk {

// Converts luma, chroma shared by two rows, and optional alpha to packed RGB one pixel at a time,
// with the layout fixed at compile time by a Family. SpanScalar builds a pixel with ColourPixel or
// GrayPixel, merges AlphaBits and writes it through StorePixel, indexing from CopyState pointers
// that stay put until AdvanceMain moves them past the span. The edge routines take runs of any
// length from any column and move the pointers themselves. Both kinds leave the CopyState at the
// next unread pixel, so calls along a row can be chained.
enum PixelKind { kKind32, kKind32R, kKind24, kKind24R, kKind16 };
enum AlphaKind { kAlphaNone, kAlphaByte, kAlpha4444, kAlpha5551 };
// The SIMD spans hand runs under 16 pixels to kModel, so a short run gets the same bytes as a long
// one.
enum Path { kInteger, kModel };

template <int KindV, int AlphaV>
struct Family {
  static const int Kind = KindV;
  static const int Alpha = AlphaV;
  static const u32 Bpp = KindV == kKind16 ? 2 : ((KindV == kKind24 || KindV == kKind24R) ? 3 : 4);
  static const bool Reversed = KindV == kKind32R || KindV == kKind24R;
  static const bool HasAlpha = AlphaV != kAlphaNone;
};

// ---- The 16-bit lane operations of the MMX-era arithmetic, one lane at a time.

inline s16 AddsS16(s32 a, s32 b) {
  s32 v = (s32)(s16)a + (s32)(s16)b;
  return (s16)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
inline u16 SubsU16(u32 a, u32 b) {
  s32 v = (s32)(u16)a - (s32)(u16)b;
  return (u16)(v < 0 ? 0 : v);
}
// The shift rounds toward minus infinity, as the SIMD high-half multiply does: a product of -1
// gives -1, not 0.
inline s16 MulHiS16(s32 a, s32 b) { return (s16)(((s32)(s16)a * (s32)(s16)b) >> 16); }
// One factor is widened to u32 because two u16 values would promote to int, and 65535 * 65535
// overflows it.
inline u16 MulLo16(u32 a, u32 b) { return (u16)((u16)a * (u32)(u16)b); }

// Luma term: high half of (max(y - 16, 0) * 4) * 19077.
inline s16 MmxLuma(u32 y) { return MulHiS16((s16)(u16)(SubsU16(y, 16) << 2), 19077); }
// Clamp to 0..255 by a signed saturating add and an unsigned saturating subtract.
inline u16 MmxClamp(s32 v) { return SubsU16((u16)AddsS16(v, 0x7F00), 0x7F00); }
// Only the low 16 bits of a table entry count, read as signed: 0xFFFFFFFE becomes -2.
inline s16 Term(u32 twin) { return (s16)(u16)twin; }

// ---- One pixel.

template <class F>
inline u32 PackRgb(u32 b, u32 g, u32 r) {
  // The low byte lands first in memory, so blue leads unless the family is Reversed.
  return F::Reversed ? (r | g << 8 | b << 16) : (b | g << 8 | r << 16);
}

template <class F>
inline u32 Pack16(const Layout16* l, u32 b, u32 g, u32 r) {
  // Each channel loses its low bits, then moves to its field: with a drop of 3 and a position of
  // 11, 255 becomes 31 and then 0xF800.
  return (u16)(((b >> l->BlueDrop) << l->BluePos) | ((g >> l->GreenDrop) << l->GreenPos) |
               ((r >> l->RedDrop) << l->RedPos));
}

template <class F, int P>
inline u32 ColourPixel(const CopyState* s, u32 y, u32 cb, u32 cr) {
  const YuvTables* t = s->Tables;
  if (P == kInteger) {
    // The terms are signed offsets added to a luma index. The sum goes into the clamping tables
    // with no range check here, so those tables must cover every sum the terms can make.
    const s32 rt = t->RFromCr[cr], gt = t->GFromCb[cb] + t->GFromCr[cr], bt = t->BFromCb[cb];
    if (F::Kind == kKind16) {
      const Layout16* l = s->Layout;
      const s32 L = t->LumaIndex16[y];
      return l->Channel16[kChannelBlue][L + bt] | l->Channel16[kChannelGreen][L + gt] |
             l->Channel16[kChannelRed][L + rt];
    }
    const s32 L = t->LumaIndex32[y];
    return PackRgb<F>(t->Saturate[L + bt], t->Saturate[L + gt], t->Saturate[L + rt]);
  }
  const s16 L = MmxLuma(y);
  // paddw: the sums stay within 16 bits.
  const u32 b = MmxClamp((s16)(L + Term(t->BFromCbMmx[cb])));
  const u32 g = MmxClamp((s16)(L + Term(t->GFromCbMmx[cb]) + Term(t->GFromCrMmx[cr])));
  const u32 r = MmxClamp((s16)(L + Term(t->RFromCrMmx[cr])));
  if (F::Kind == kKind16) return Pack16<F>(s->Layout, b, g, r);
  return PackRgb<F>(b, g, r);
}

template <class F, int P>
inline u32 GrayPixel(const CopyState* s, u32 y) {
  if (P == kInteger) return F::Kind == kKind16 ? s->Layout->Gray16[y] : s->Tables->Gray32[y];
  if (F::Kind == kKind16) {
    const Layout16* l = s->Layout;
    // Unlike MmxLuma there is no shift by 2 before the multiply; the layout's scale takes the luma
    // straight to field range.
    u16 level = (u16)MulHiS16((s16)SubsU16(y, 16), (s16)l->GrayScale16);
    // Adding and subtracting the bias caps the level at 32767 minus the bias: a bias of 0x7FE0
    // would cap it at 31. The multiply below then copies the level into the fields, as 3 * 0x0421
    // gives 0x0C63.
    level = SubsU16((u16)AddsS16((s16)level, (s16)l->GrayClamp16), l->GrayClamp16);
    return MulLo16(level, l->GrayReplicate16);
  }
  const u32 level = MmxClamp(MmxLuma(y));
  return level | level << 8 | level << 16;
}

template <class F>
inline u32 AlphaBits(const CopyState* s, u32 a) {
  switch (F::Alpha) {
    case kAlphaByte: return a << 24;
    case kAlpha4444: return s->Tables->Alpha4444[a];
    // Bit 7 moves to bit 15, so alpha 128 and up sets the bit and 127 and below leaves it clear.
    case kAlpha5551: return (a & 0x80) << 8;
    default: return 0;
  }
}

template <class F>
inline void StorePixel(u8* out, u32 px) {
  if (F::Bpp == 4) {
    // memcpy allows an unaligned destination.
    memcpy(out, &px, 4);
  } else if (F::Bpp == 3) {
    // Three single bytes, since a 4-byte store would spill into the next pixel or past the end of
    // the row.
    out[0] = (u8)px;
    out[1] = (u8)(px >> 8);
    out[2] = (u8)(px >> 16);
  } else {
    const u16 v = (u16)px;
    memcpy(out, &v, 2);
  }
}

// ---- Main routines, scalar.

// Pixels begin..end-1 of both rows of the span at the CopyState's pointers (not advanced).
template <class F, int P, bool Gray, bool Wide, bool Odd>
inline void SpanScalar(const CopyState* s, u32 begin, u32 end) {
  const u32 step = F::Bpp * (Wide ? 2 : 1);
  for (int row = 0; row < 2; ++row) {
    const u8* y = row ? s->LumaRow1 : s->LumaRow0;
    const u8* a = row ? s->AlphaRow1 : s->AlphaRow0;
    u8* out = row ? s->OutRow1 : s->OutRow0;
    for (u32 i = begin; i < end; ++i) {
      // From an odd column, pixels 0 to 3 take samples 0, 1, 1, 2. A span of n pixels thus reads
      // sample n / 2, one beyond the n / 2 that AdvanceMain steps over, and that sample becomes
      // sample 0 of the next span.
      const u32 c = Odd ? (i + 1) >> 1 : i >> 1;
      u32 px = Gray ? GrayPixel<F, P>(s, y[i]) : ColourPixel<F, P>(s, y[i], s->ChromaA[c], s->ChromaB[c]);
      if (F::HasAlpha) px |= AlphaBits<F>(s, a[i]);
      StorePixel<F>(out + i * step, px);
      if (Wide) StorePixel<F>(out + i * step + F::Bpp, px);
    }
  }
}

// Shared by the scalar and SIMD main routines, and called after both rows are written because the
// spans index from the unmoved pointers. Gray leaves the chroma pointers alone, and a family
// without alpha leaves the alpha pointers alone.
template <class F, bool Gray, bool Wide>
inline void AdvanceMain(CopyState* s, u32 groups) {
  const u32 n = 4 * groups;
  s->LumaRow0 += n;
  s->LumaRow1 += n;
  if (F::HasAlpha) {
    s->AlphaRow0 += n;
    s->AlphaRow1 += n;
  }
  s->OutRow0 += n * F::Bpp * (Wide ? 2 : 1);
  s->OutRow1 += n * F::Bpp * (Wide ? 2 : 1);
  if (!Gray) {
    s->ChromaA += 2 * groups;
    s->ChromaB += 2 * groups;
  }
}

template <class F, int P, bool Gray, bool Wide, bool Odd>
void MainScalar(CopyState* s, u32 groups) {
  SpanScalar<F, P, Gray, Wide, Odd>(s, 0, 4 * groups);
  AdvanceMain<F, Gray, Wide>(s, groups);
}

// The integer routines writing 16-bit pixels twice take the doubled field from the pair
// tables: one 32-bit store per source pixel.
template <class F, bool Gray, bool Odd>
void MainWide16Integer(CopyState* s, u32 groups) {
  const YuvTables* t = s->Tables;
  const Layout16* l = s->Layout;
  const u32 n = 4 * groups;
  for (int row = 0; row < 2; ++row) {
    const u8* y = row ? s->LumaRow1 : s->LumaRow0;
    const u8* a = row ? s->AlphaRow1 : s->AlphaRow0;
    u8* out = row ? s->OutRow1 : s->OutRow0;
    for (u32 i = 0; i < n; ++i) {
      u32 px;
      if (Gray) {
        px = l->Gray16Pair[y[i]];
      } else {
        const u32 c = Odd ? (i + 1) >> 1 : i >> 1;
        const u32 cb = s->ChromaA[c], cr = s->ChromaB[c];
        const s32 L = t->LumaIndex16[y[i]];
        px = l->Channel16Pair[kChannelBlue][L + t->BFromCb[cb]] |
             l->Channel16Pair[kChannelGreen][L + t->GFromCb[cb] + t->GFromCr[cr]] |
             l->Channel16Pair[kChannelRed][L + t->RFromCr[cr]];
      }
      // The multiply repeats the 16-bit alpha field in both halves: 0x8000 becomes 0x80008000.
      if (F::HasAlpha) px |= AlphaBits<F>(s, a[i]) * 0x10001u;
      memcpy(out + 4 * i, &px, 4);
    }
  }
  AdvanceMain<F, Gray, true>(s, groups);
}

// ---- Edge routines, integer arithmetic whichever set is in use.

template <class F, bool Gray, bool Wide, bool Tall>
inline void EdgeRows(CopyState* s, u32 x, u32 count, int rows) {
  const u32 step = F::Bpp * (Wide ? 2 : 1);
  u32 c = 0;
  for (u32 j = 0; j < count; ++j) {
    for (int row = 0; row < rows; ++row) {
      const u8* y = row ? s->LumaRow1 : s->LumaRow0;
      u8* out = (row ? s->OutRow1 : s->OutRow0) + j * step;
      u32 px = Gray ? GrayPixel<F, kInteger>(s, y[j])
                    : ColourPixel<F, kInteger>(s, y[j], s->ChromaA[c], s->ChromaB[c]);
      if (F::HasAlpha) px |= AlphaBits<F>(s, (row ? s->AlphaRow1 : s->AlphaRow0)[j]);
      StorePixel<F>(out, px);
      if (Wide) StorePixel<F>(out + F::Bpp, px);
      if (Tall) {
        StorePixel<F>(out + s->RowStep, px);
        if (Wide) StorePixel<F>(out + s->RowStep + F::Bpp, px);
      }
    }
    // A sample is used up after its odd column. With x = 1 and count = 3, the pixels take samples
    // 0, 1, 1 and c ends at 2; a run ending on an even column keeps its sample for the next call.
    if ((x + j) & 1) ++c;
  }
  s->LumaRow0 += count;
  s->OutRow0 += count * step;
  if (F::HasAlpha) s->AlphaRow0 += count;
  // With one row the second row's pointers are neither read nor moved.
  if (rows == 2) {
    s->LumaRow1 += count;
    s->OutRow1 += count * step;
    if (F::HasAlpha) s->AlphaRow1 += count;
  }
  if (!Gray) {
    s->ChromaA += c;
    s->ChromaB += c;
  }
}

template <class F, bool Gray, bool Wide, bool Tall>
void EdgeOneRow(CopyState* s, u32 x, u32 count) {
  EdgeRows<F, Gray, Wide, Tall>(s, x, count, 1);
}

// Takes count before x, the reverse of EdgeOneRow, and returns the column after the run.
template <class F, bool Gray, bool Wide, bool Tall>
u32 EdgeTwoRow(CopyState* s, u32 count, u32 x) {
  EdgeRows<F, Gray, Wide, Tall>(s, x, count, 2);
  return x + count;
}

}  // namespace copyk

#endif
