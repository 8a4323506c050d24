// The routine templates of the RGB families (24-, 32- and 16-bit): integer main and edge
// routines, the MMX-era routines as SSE2 code, and a scalar model of the SSE2 code that does
// the same 16-bit lane operations one pixel at a time.
//
// Included by the family modules only; each instantiates the templates for its families.
#ifndef PRESENTATION_COPY_KERNELS_H
#define PRESENTATION_COPY_KERNELS_H

#include <emmintrin.h>
#include <immintrin.h>
#include <string.h>

#include "presentation/copy_driver.h"
#include "presentation/yuv_tables.h"
#include "qor_types.h"

namespace copyk {

enum PixelKind { kKind32, kKind32R, kKind24, kKind24R, kKind16 };
enum AlphaKind { kAlphaNone, kAlphaByte, kAlpha4444, kAlpha5551 };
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
inline s16 MulHiS16(s32 a, s32 b) { return (s16)(((s32)(s16)a * (s32)(s16)b) >> 16); }
inline u16 MulLo16(u32 a, u32 b) { return (u16)((u16)a * (u32)(u16)b); }

// Luma term: high half of (max(y - 16, 0) * 4) * 19077.
inline s16 MmxLuma(u32 y) { return MulHiS16((s16)(u16)(SubsU16(y, 16) << 2), 19077); }
// Clamp to 0..255 by a signed saturating add and an unsigned saturating subtract.
inline u16 MmxClamp(s32 v) { return SubsU16((u16)AddsS16(v, 0x7F00), 0x7F00); }
inline s16 Term(u32 twin) { return (s16)(u16)twin; }

// ---- One pixel.

template <class F>
inline u32 PackRgb(u32 b, u32 g, u32 r) {
  return F::Reversed ? (r | g << 8 | b << 16) : (b | g << 8 | r << 16);
}

template <class F>
inline u32 Pack16(const Layout16* l, u32 b, u32 g, u32 r) {
  return (u16)(((b >> l->BlueDrop) << l->BluePos) | ((g >> l->GreenDrop) << l->GreenPos) |
               ((r >> l->RedDrop) << l->RedPos));
}

template <class F, int P>
inline u32 ColourPixel(const CopyState* s, u32 y, u32 cb, u32 cr) {
  const YuvTables* t = s->Tables;
  if (P == kInteger) {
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
    u16 level = (u16)MulHiS16((s16)SubsU16(y, 16), (s16)l->GrayScale16);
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
    case kAlpha5551: return (a & 0x80) << 8;
    default: return 0;
  }
}

template <class F>
inline void StorePixel(u8* out, u32 px) {
  if (F::Bpp == 4) {
    memcpy(out, &px, 4);
  } else if (F::Bpp == 3) {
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
      const u32 c = Odd ? (i + 1) >> 1 : i >> 1;
      u32 px = Gray ? GrayPixel<F, P>(s, y[i]) : ColourPixel<F, P>(s, y[i], s->ChromaA[c], s->ChromaB[c]);
      if (F::HasAlpha) px |= AlphaBits<F>(s, a[i]);
      StorePixel<F>(out + i * step, px);
      if (Wide) StorePixel<F>(out + i * step + F::Bpp, px);
    }
  }
}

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
    if ((x + j) & 1) ++c;
  }
  s->LumaRow0 += count;
  s->OutRow0 += count * step;
  if (F::HasAlpha) s->AlphaRow0 += count;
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

template <class F, bool Gray, bool Wide, bool Tall>
u32 EdgeTwoRow(CopyState* s, u32 count, u32 x) {
  EdgeRows<F, Gray, Wide, Tall>(s, x, count, 2);
  return x + count;
}

// ---- SSE2 forms of the MMX-era main routines: 16 pixels of both rows per step, the
// chroma terms computed once for both rows; a remainder of fewer than 16 pixels goes through
// the scalar model, which gives the same lanes.

struct Terms {
  __m128i B[2], G[2], R[2];  // per pixel, pixels 0-7 and 8-15
};

// sign(d) * floor(|d| * k / 32768) as one unsigned high-half product.
inline __m128i ScaledTerm(__m128i absD, __m128i sign, int shift, int mult) {
  __m128i m = _mm_mulhi_epu16(_mm_slli_epi16(absD, shift), _mm_set1_epi16((short)mult));
  return _mm_sub_epi16(_mm_xor_si128(m, sign), sign);
}

// The chroma terms of eight samples: values equal to the term tables.
inline void SampleTerms(const u8* cb, const u8* cr, __m128i* b, __m128i* g, __m128i* r) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi16(128);
  __m128i db = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)cb), zero), bias);
  __m128i dr = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)cr), zero), bias);
  __m128i sb = _mm_srai_epi16(db, 15), sr = _mm_srai_epi16(dr, 15);
  __m128i ab = _mm_sub_epi16(_mm_xor_si128(db, sb), sb);
  __m128i ar = _mm_sub_epi16(_mm_xor_si128(dr, sr), sr);
  *b = ScaledTerm(ab, sb, 2, 33060);  // 66120 / 2
  *r = ScaledTerm(ar, sr, 1, 52291);
  __m128i gb = ScaledTerm(ab, sb, 1, 12827);
  __m128i gr = ScaledTerm(ar, sr, 1, 26656);
  *g = _mm_sub_epi16(zero, _mm_add_epi16(gb, gr));
}

// Spreads sample terms over pixels: pixel i takes sample i / 2 (even start) or (i + 1) / 2
// (odd start, which needs the ninth sample's term).
template <bool Odd>
inline void SpreadTerms(__m128i t, s32 ninth, __m128i out[2]) {
  __m128i lo = _mm_unpacklo_epi16(t, t), hi = _mm_unpackhi_epi16(t, t);
  if (Odd) {
    out[0] = _mm_or_si128(_mm_srli_si128(lo, 2), _mm_slli_si128(hi, 14));
    out[1] = _mm_insert_epi16(_mm_srli_si128(hi, 2), ninth, 7);
  } else {
    out[0] = lo;
    out[1] = hi;
  }
}

template <bool Odd>
inline void BlockTerms(const CopyState* s, u32 sample, Terms* t) {
  __m128i b, g, r;
  SampleTerms(s->ChromaA + sample, s->ChromaB + sample, &b, &g, &r);
  s32 nb = 0, ng = 0, nr = 0;
  if (Odd) {
    const YuvTables* tab = s->Tables;
    const u32 cb = s->ChromaA[sample + 8], cr = s->ChromaB[sample + 8];
    nb = tab->BFromCb[cb];
    ng = tab->GFromCb[cb] + tab->GFromCr[cr];
    nr = tab->RFromCr[cr];
  }
  SpreadTerms<Odd>(b, nb, t->B);
  SpreadTerms<Odd>(g, ng, t->G);
  SpreadTerms<Odd>(r, nr, t->R);
}

struct LaneConsts {
  __m128i Zero, Sixteen, LumaScale, ClampBias;
  __m128i BlueDrop, BluePos, GreenDrop, GreenPos, RedDrop, RedPos;  // shift counts
  __m128i GrayScale, GrayClamp, GrayReplicate;
};

inline LaneConsts MakeLaneConsts(const Layout16* l) {
  LaneConsts c;
  c.Zero = _mm_setzero_si128();
  c.Sixteen = _mm_set1_epi16(16);
  c.LumaScale = _mm_set1_epi16(0x4A85);
  c.ClampBias = _mm_set1_epi16(0x7F00);
  c.BlueDrop = _mm_cvtsi32_si128((int)l->BlueDrop);
  c.BluePos = _mm_cvtsi32_si128((int)l->BluePos);
  c.GreenDrop = _mm_cvtsi32_si128((int)l->GreenDrop);
  c.GreenPos = _mm_cvtsi32_si128((int)l->GreenPos);
  c.RedDrop = _mm_cvtsi32_si128((int)l->RedDrop);
  c.RedPos = _mm_cvtsi32_si128((int)l->RedPos);
  c.GrayScale = _mm_set1_epi16((short)l->GrayScale16);
  c.GrayClamp = _mm_set1_epi16((short)l->GrayClamp16);
  c.GrayReplicate = _mm_set1_epi16((short)l->GrayReplicate16);
  return c;
}

inline __m128i LumaTerm(__m128i y16, const LaneConsts& c) {
  return _mm_mulhi_epi16(_mm_slli_epi16(_mm_subs_epu16(y16, c.Sixteen), 2), c.LumaScale);
}

inline __m128i Clamp8(__m128i v, const LaneConsts& c) {
  return _mm_subs_epu16(_mm_adds_epi16(v, c.ClampBias), c.ClampBias);
}

inline void Store12(u8* out, __m128i v, bool last) {
  if (last) {
    _mm_storel_epi64((__m128i*)out, v);
    const u32 w = (u32)_mm_cvtsi128_si32(_mm_srli_si128(v, 8));
    memcpy(out + 8, &w, 4);
  } else {
    _mm_storeu_si128((__m128i*)out, v);  // bytes 12-15 are rewritten by the next store
  }
}

// Four 32-bit pixels (byte 3 zero) to twelve bytes.
inline __m128i Compact24(__m128i v) {
  const __m128i low = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i high = _mm_set_epi32(0x0000FFFF, (int)0xFF000000, 0x0000FFFF, (int)0xFF000000);
  __m128i q = _mm_or_si128(_mm_and_si128(v, low), _mm_and_si128(_mm_srli_epi64(v, 8), high));
  const __m128i first = _mm_set_epi32(0, 0, 0x0000FFFF, -1);
  const __m128i second = _mm_set_epi32(0, -1, (int)0xFFFF0000, 0);
  return _mm_or_si128(_mm_and_si128(q, first), _mm_and_si128(_mm_srli_si128(q, 2), second));
}

// Writes 16 pixels given as 8-bit channel vectors.
template <class F, bool Wide>
inline void StoreRgbBlock(u8* out, __m128i b, __m128i g, __m128i r, __m128i a) {
  if (F::Reversed) {
    __m128i t = b;
    b = r;
    r = t;
  }
  const __m128i bg0 = _mm_unpacklo_epi8(b, g), bg1 = _mm_unpackhi_epi8(b, g);
  const __m128i ra0 = _mm_unpacklo_epi8(r, a), ra1 = _mm_unpackhi_epi8(r, a);
  __m128i px[4] = {_mm_unpacklo_epi16(bg0, ra0), _mm_unpackhi_epi16(bg0, ra0),
                   _mm_unpacklo_epi16(bg1, ra1), _mm_unpackhi_epi16(bg1, ra1)};
  if (F::Bpp == 4) {
    for (int i = 0; i < 4; ++i) {
      if (Wide) {
        _mm_storeu_si128((__m128i*)(out + 32 * i), _mm_unpacklo_epi32(px[i], px[i]));
        _mm_storeu_si128((__m128i*)(out + 32 * i + 16), _mm_unpackhi_epi32(px[i], px[i]));
      } else {
        _mm_storeu_si128((__m128i*)(out + 16 * i), px[i]);
      }
    }
  } else {
    for (int i = 0; i < 4; ++i) {
      if (Wide) {
        Store12(out + 24 * i, Compact24(_mm_unpacklo_epi32(px[i], px[i])), false);
        Store12(out + 24 * i + 12, Compact24(_mm_unpackhi_epi32(px[i], px[i])), i == 3);
      } else {
        Store12(out + 12 * i, Compact24(px[i]), i == 3);
      }
    }
  }
}

template <class F, bool Wide>
inline void Store16Block(u8* out, __m128i p0, __m128i p1) {
  if (Wide) {
    _mm_storeu_si128((__m128i*)out, _mm_unpacklo_epi16(p0, p0));
    _mm_storeu_si128((__m128i*)(out + 16), _mm_unpackhi_epi16(p0, p0));
    _mm_storeu_si128((__m128i*)(out + 32), _mm_unpacklo_epi16(p1, p1));
    _mm_storeu_si128((__m128i*)(out + 48), _mm_unpackhi_epi16(p1, p1));
  } else {
    _mm_storeu_si128((__m128i*)out, p0);
    _mm_storeu_si128((__m128i*)(out + 16), p1);
  }
}

template <class F>
inline __m128i Alpha16(__m128i a16, const LaneConsts& c) {
  if (F::Alpha == kAlpha4444) return _mm_slli_epi16(_mm_srli_epi16(a16, 4), 12);
  if (F::Alpha == kAlpha5551) return _mm_slli_epi16(_mm_and_si128(a16, _mm_set1_epi16(0x80)), 8);
  return c.Zero;
}

template <class F>
inline __m128i Fields16(__m128i b, __m128i g, __m128i r, const LaneConsts& c) {
  __m128i v = _mm_sll_epi16(_mm_srl_epi16(b, c.BlueDrop), c.BluePos);
  v = _mm_or_si128(v, _mm_sll_epi16(_mm_srl_epi16(g, c.GreenDrop), c.GreenPos));
  return _mm_or_si128(v, _mm_sll_epi16(_mm_srl_epi16(r, c.RedDrop), c.RedPos));
}

// One row of 16 pixels.
template <class F, bool Gray, bool Wide>
inline void RowBlock(const u8* y, const u8* a, u8* out, const Terms& t, const LaneConsts& c) {
  const __m128i yv = _mm_loadu_si128((const __m128i*)y);
  const __m128i y16[2] = {_mm_unpacklo_epi8(yv, c.Zero), _mm_unpackhi_epi8(yv, c.Zero)};
  __m128i av = c.Zero;
  if (F::HasAlpha) av = _mm_loadu_si128((const __m128i*)a);
  if (F::Kind == kKind16) {
    const __m128i a16[2] = {_mm_unpacklo_epi8(av, c.Zero), _mm_unpackhi_epi8(av, c.Zero)};
    __m128i px[2];
    for (int h = 0; h < 2; ++h) {
      if (Gray) {
        __m128i level = _mm_mulhi_epi16(_mm_subs_epu16(y16[h], c.Sixteen), c.GrayScale);
        level = _mm_subs_epu16(_mm_adds_epi16(level, c.GrayClamp), c.GrayClamp);
        px[h] = _mm_mullo_epi16(level, c.GrayReplicate);
      } else {
        const __m128i L = LumaTerm(y16[h], c);
        px[h] = Fields16<F>(Clamp8(_mm_add_epi16(L, t.B[h]), c), Clamp8(_mm_add_epi16(L, t.G[h]), c),
                            Clamp8(_mm_add_epi16(L, t.R[h]), c), c);
      }
      if (F::HasAlpha) px[h] = _mm_or_si128(px[h], Alpha16<F>(a16[h], c));
    }
    Store16Block<F, Wide>(out, px[0], px[1]);
    return;
  }
  const __m128i L0 = LumaTerm(y16[0], c), L1 = LumaTerm(y16[1], c);
  if (Gray) {
    const __m128i level = _mm_packus_epi16(Clamp8(L0, c), Clamp8(L1, c));
    StoreRgbBlock<F, Wide>(out, level, level, level, av);
    return;
  }
  const __m128i b = _mm_packus_epi16(Clamp8(_mm_add_epi16(L0, t.B[0]), c), Clamp8(_mm_add_epi16(L1, t.B[1]), c));
  const __m128i g = _mm_packus_epi16(Clamp8(_mm_add_epi16(L0, t.G[0]), c), Clamp8(_mm_add_epi16(L1, t.G[1]), c));
  const __m128i r = _mm_packus_epi16(Clamp8(_mm_add_epi16(L0, t.R[0]), c), Clamp8(_mm_add_epi16(L1, t.R[1]), c));
  StoreRgbBlock<F, Wide>(out, b, g, r, av);
}

// Pixels begin..n-1 of both rows (begin a multiple of 16), pointers not advanced.
template <class F, bool Gray, bool Wide, bool Odd>
void Sse2Span(const CopyState* s, u32 begin, u32 n) {
  const LaneConsts c = MakeLaneConsts(s->Layout);
  const u32 step = F::Bpp * (Wide ? 2 : 1);
  Terms t;
  u32 i = begin;
  for (; i + 16 <= n; i += 16) {
    if (!Gray) BlockTerms<Odd>(s, i / 2, &t);
    RowBlock<F, Gray, Wide>(s->LumaRow0 + i, F::HasAlpha ? s->AlphaRow0 + i : nullptr, s->OutRow0 + i * step, t, c);
    RowBlock<F, Gray, Wide>(s->LumaRow1 + i, F::HasAlpha ? s->AlphaRow1 + i : nullptr, s->OutRow1 + i * step, t, c);
  }
  SpanScalar<F, kModel, Gray, Wide, Odd>(s, i, n);
}

template <class F, bool Gray, bool Wide, bool Odd>
void MainSse2(CopyState* s, u32 groups) {
  Sse2Span<F, Gray, Wide, Odd>(s, 0, 4 * groups);
  AdvanceMain<F, Gray, Wide>(s, groups);
}

// ---- AVX2 forms for the 32-bit families (1x, even start, colour and gray): the same lanes,
// 32 pixels a step. Chosen at run time only on processors that have AVX2.

#define COPY_AVX2 __attribute__((target("avx2")))

COPY_AVX2 inline __m256i Avx2ScaledTerm(__m256i absD, __m256i sign, int shift, int mult) {
  __m256i m = _mm256_mulhi_epu16(_mm256_slli_epi16(absD, shift), _mm256_set1_epi16((short)mult));
  return _mm256_sub_epi16(_mm256_xor_si256(m, sign), sign);
}

// The terms of 16 samples spread over 32 pixels, in the lane order of an 8-to-16-bit unpack of
// 32 luma bytes: [0] pixels 0-7 and 16-23, [1] pixels 8-15 and 24-31.
COPY_AVX2 inline void Avx2Terms(const u8* cb, const u8* cr, __m256i b[2], __m256i g[2], __m256i r[2]) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bias = _mm256_set1_epi16(128);
  __m256i db = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)cb)), bias);
  __m256i dr = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)cr)), bias);
  __m256i sb = _mm256_srai_epi16(db, 15), sr = _mm256_srai_epi16(dr, 15);
  __m256i ab = _mm256_sub_epi16(_mm256_xor_si256(db, sb), sb);
  __m256i ar = _mm256_sub_epi16(_mm256_xor_si256(dr, sr), sr);
  __m256i tb = Avx2ScaledTerm(ab, sb, 2, 33060);
  __m256i tr = Avx2ScaledTerm(ar, sr, 1, 52291);
  __m256i tg = _mm256_sub_epi16(zero, _mm256_add_epi16(Avx2ScaledTerm(ab, sb, 1, 12827),
                                                       Avx2ScaledTerm(ar, sr, 1, 26656)));
  b[0] = _mm256_unpacklo_epi16(tb, tb);
  b[1] = _mm256_unpackhi_epi16(tb, tb);
  g[0] = _mm256_unpacklo_epi16(tg, tg);
  g[1] = _mm256_unpackhi_epi16(tg, tg);
  r[0] = _mm256_unpacklo_epi16(tr, tr);
  r[1] = _mm256_unpackhi_epi16(tr, tr);
}

// The biased clamp of the MMX-era code leaves 0..255 for every sum the terms can make
// (-276..534); the unsigned saturating pack that follows gives the same bytes on its own, so
// the AVX2 form leaves the clamp to the pack.
COPY_AVX2 inline __m256i Avx2Clamp8(__m256i v) { return v; }

template <class F, bool Gray>
COPY_AVX2 inline void Avx2Row(const u8* y, const u8* a, u8* out, const __m256i tb[2],
                              const __m256i tg[2], const __m256i tr[2]) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i yv = _mm256_loadu_si256((const __m256i*)y);
  const __m256i sixteen = _mm256_set1_epi16(16), scale = _mm256_set1_epi16(0x4A85);
  const __m256i L0 = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_subs_epu16(_mm256_unpacklo_epi8(yv, zero), sixteen), 2), scale);
  const __m256i L1 = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_subs_epu16(_mm256_unpackhi_epi8(yv, zero), sixteen), 2), scale);
  __m256i b, g, r;
  if (Gray) {
    b = g = r = _mm256_packus_epi16(Avx2Clamp8(L0), Avx2Clamp8(L1));
  } else {
    b = _mm256_packus_epi16(Avx2Clamp8(_mm256_add_epi16(L0, tb[0])), Avx2Clamp8(_mm256_add_epi16(L1, tb[1])));
    g = _mm256_packus_epi16(Avx2Clamp8(_mm256_add_epi16(L0, tg[0])), Avx2Clamp8(_mm256_add_epi16(L1, tg[1])));
    r = _mm256_packus_epi16(Avx2Clamp8(_mm256_add_epi16(L0, tr[0])), Avx2Clamp8(_mm256_add_epi16(L1, tr[1])));
  }
  if (F::Reversed) {
    const __m256i t = b;
    b = r;
    r = t;
  }
  const __m256i av = F::HasAlpha ? _mm256_loadu_si256((const __m256i*)a) : zero;
  const __m256i bg0 = _mm256_unpacklo_epi8(b, g), bg1 = _mm256_unpackhi_epi8(b, g);
  const __m256i ra0 = _mm256_unpacklo_epi8(r, av), ra1 = _mm256_unpackhi_epi8(r, av);
  const __m256i p00 = _mm256_unpacklo_epi16(bg0, ra0), p01 = _mm256_unpackhi_epi16(bg0, ra0);
  const __m256i p10 = _mm256_unpacklo_epi16(bg1, ra1), p11 = _mm256_unpackhi_epi16(bg1, ra1);
  _mm256_storeu_si256((__m256i*)out, _mm256_permute2x128_si256(p00, p01, 0x20));
  _mm256_storeu_si256((__m256i*)(out + 32), _mm256_permute2x128_si256(p10, p11, 0x20));
  _mm256_storeu_si256((__m256i*)(out + 64), _mm256_permute2x128_si256(p00, p01, 0x31));
  _mm256_storeu_si256((__m256i*)(out + 96), _mm256_permute2x128_si256(p10, p11, 0x31));
}

template <class F, bool Gray>
COPY_AVX2 void MainAvx2(CopyState* s, u32 groups) {
  const u32 n = 4 * groups;
  __m256i tb[2], tg[2], tr[2];
  u32 i = 0;
  for (; i + 32 <= n; i += 32) {
    if (!Gray) Avx2Terms(s->ChromaA + i / 2, s->ChromaB + i / 2, tb, tg, tr);
    Avx2Row<F, Gray>(s->LumaRow0 + i, F::HasAlpha ? s->AlphaRow0 + i : nullptr, s->OutRow0 + 4 * i, tb, tg, tr);
    Avx2Row<F, Gray>(s->LumaRow1 + i, F::HasAlpha ? s->AlphaRow1 + i : nullptr, s->OutRow1 + 4 * i, tb, tg, tr);
  }
  Sse2Span<F, Gray, false, false>(s, i, n);
  AdvanceMain<F, Gray, false>(s, groups);
}

template <class F, bool Gray>
constexpr CopyMainRoutine Avx2Main() {
  if constexpr (F::Bpp == 4) {
    return MainAvx2<F, Gray>;
  } else {
    return nullptr;
  }
}

// ---- A family's routine table.

template <class F>
constexpr CopyRoutineTable MakeTable(TallStrategyState* tall, AlignStrategyState* align,
                                     const CopyRoutineTable* withoutAlpha, u32 layoutFormat) {
  const bool w16 = F::Kind == kKind16;
  return CopyRoutineTable{
      F::Bpp,
      F::HasAlpha ? 1u : 0u,
      withoutAlpha,
      layoutFormat,
      {{2, MainScalar<F, kInteger, false, false, false>},
       {2, MainScalar<F, kInteger, false, false, true>},
       {2, MainScalar<F, kInteger, true, false, false>},
       {2, w16 ? MainWide16Integer<F, false, false> : MainScalar<F, kInteger, false, true, false>},
       {2, w16 ? MainWide16Integer<F, false, true> : MainScalar<F, kInteger, false, true, true>},
       {2, w16 ? MainWide16Integer<F, true, false> : MainScalar<F, kInteger, true, true, false>}},
      {{2, MainSse2<F, false, false, false>},
       {2, MainSse2<F, false, false, true>},
       {3, MainSse2<F, true, false, false>},
       {2, MainSse2<F, false, true, false>},
       {2, MainSse2<F, false, true, true>},
       {3, MainSse2<F, true, true, false>}},
      {{2, MainScalar<F, kModel, false, false, false>},
       {2, MainScalar<F, kModel, false, false, true>},
       {3, MainScalar<F, kModel, true, false, false>},
       {2, MainScalar<F, kModel, false, true, false>},
       {2, MainScalar<F, kModel, false, true, true>},
       {3, MainScalar<F, kModel, true, true, false>}},
      {{2, Avx2Main<F, false>()}, {2, nullptr}, {3, Avx2Main<F, true>()}, {2, nullptr}, {2, nullptr}, {3, nullptr}},
      tall,
      align,
      {{EdgeOneRow<F, false, false, false>, EdgeTwoRow<F, false, false, false>},
       {EdgeOneRow<F, true, false, false>, EdgeTwoRow<F, true, false, false>},
       {EdgeOneRow<F, false, true, false>, EdgeTwoRow<F, false, true, false>},
       {EdgeOneRow<F, true, true, false>, EdgeTwoRow<F, true, true, false>},
       {EdgeOneRow<F, false, false, true>, EdgeTwoRow<F, false, false, true>},
       {EdgeOneRow<F, true, false, true>, EdgeTwoRow<F, true, false, true>},
       {EdgeOneRow<F, false, true, true>, EdgeTwoRow<F, false, true, true>},
       {EdgeOneRow<F, true, true, true>, EdgeTwoRow<F, true, true, true>}},
  };
}

}  // namespace copyk

#endif
