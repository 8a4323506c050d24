// The SSE2 forms of the RGB families' MMX-era main routines; a span shorter than a block goes
// through the scalar model, which gives the same bytes.
//
// Included through copy_kernels.h by the family modules only.
#ifndef PRESENTATION_COPY_KERNELS_SSE2_H
#define PRESENTATION_COPY_KERNELS_SSE2_H

#include <emmintrin.h>

#include "presentation/copy_driver.h"
#include "presentation/copy_kernels_scalar.h"
#include "qor_types.h"

namespace copyk {

// ---- SSE2 forms of the MMX-era main routines: 16 pixels of both rows per step, the
// chroma terms computed once for both rows; the last block of a span whose length is no
// multiple of 16 overlaps the one before it, and a span shorter than 16 pixels goes through the
// scalar model, which gives the same lanes.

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

// The 8-bit channels of 16 pixels of one row of an RGB family (y16: the luma widened to 16 bits).
// The biased clamp of the MMX-era code leaves 0..255 for every sum the terms can make
// (-276..534), and the unsigned saturating pack gives the same bytes on its own, so the clamp is
// left to the pack.
template <bool Gray>
inline void RgbChannels(const __m128i y16[2], const Terms& t, const LaneConsts& c, __m128i* b, __m128i* g,
                        __m128i* r) {
  const __m128i L0 = LumaTerm(y16[0], c), L1 = LumaTerm(y16[1], c);
  if (Gray) {
    *b = *g = *r = _mm_packus_epi16(L0, L1);
    return;
  }
  *b = _mm_packus_epi16(_mm_add_epi16(L0, t.B[0]), _mm_add_epi16(L1, t.B[1]));
  *g = _mm_packus_epi16(_mm_add_epi16(L0, t.G[0]), _mm_add_epi16(L1, t.G[1]));
  *r = _mm_packus_epi16(_mm_add_epi16(L0, t.R[0]), _mm_add_epi16(L1, t.R[1]));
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
  __m128i b, g, r;
  RgbChannels<Gray>(y16, t, c, &b, &g, &r);
  StoreRgbBlock<F, Wide>(out, b, g, r, av);
}

// Where the 16-pixel block at i of a span of n (>= 16) pixels goes: at i, or, for a last block
// that would run past the end, at n - 16, where it writes some pixels of the span again with
// the bytes they already have (n - 16 is even, so the chroma pairs stay as they are).
inline u32 LastBlockAt(u32 i, u32 n) { return i + 16 <= n ? i : n - 16; }

// Pixels begin..n-1 of both rows (begin a multiple of 16; the pixels before it already
// converted), 16 a step; a span shorter than 16 pixels through the model. Pointers not advanced.
template <class F, bool Gray, bool Wide, bool Odd>
void Sse2Span(const CopyState* s, u32 begin, u32 n) {
  if (n < 16) {
    SpanScalar<F, kModel, Gray, Wide, Odd>(s, begin, n);
    return;
  }
  const LaneConsts c = MakeLaneConsts(s->Layout);
  const u32 step = F::Bpp * (Wide ? 2 : 1);
  Terms t;
  for (u32 i = begin; i < n; i += 16) {
    const u32 at = LastBlockAt(i, n);
    if (!Gray) BlockTerms<Odd>(s, at / 2, &t);
    RowBlock<F, Gray, Wide>(s->LumaRow0 + at, F::HasAlpha ? s->AlphaRow0 + at : nullptr, s->OutRow0 + at * step, t, c);
    RowBlock<F, Gray, Wide>(s->LumaRow1 + at, F::HasAlpha ? s->AlphaRow1 + at : nullptr, s->OutRow1 + at * step, t, c);
  }
}

template <class F, bool Gray, bool Wide, bool Odd>
void MainSse2(CopyState* s, u32 groups) {
  Sse2Span<F, Gray, Wide, Odd>(s, 0, 4 * groups);
  AdvanceMain<F, Gray, Wide>(s, groups);
}

}  // namespace copyk

#endif
