// The AVX2 forms of the 32- and 24-bit families' main routines, built for the AVX2 target function by
// function and chosen at run time only where the processor has it; their remainders go through
// the SSE2 forms (the SSSE3 ones for the 24-bit families).
//
// Included through copy_kernels.h by the family modules only.
#ifndef PRESENTATION_COPY_KERNELS_AVX2_H
#define PRESENTATION_COPY_KERNELS_AVX2_H

#include <immintrin.h>

#include "presentation/copy_driver.h"
#include "presentation/copy_kernels_sse2.h"
#include "presentation/copy_kernels_ssse3.h"
#include "qor_types.h"

namespace copyk {

// ---- AVX2 forms for the 32-bit families (1x) and the 24-bit families (1x and 2x wide), even
// and odd start, colour and gray: the same lanes, 32 pixels a step; the 24-bit pixels are laid
// out with byte shuffles instead of masks. Chosen at run time only on processors that have AVX2.

#define COPY_AVX2 __attribute__((target("avx2")))

COPY_AVX2 inline __m256i Avx2ScaledTerm(__m256i absD, __m256i sign, int shift, int mult) {
  __m256i m = _mm256_mulhi_epu16(_mm256_slli_epi16(absD, shift), _mm256_set1_epi16((short)mult));
  return _mm256_sub_epi16(_mm256_xor_si256(m, sign), sign);
}

// The terms of 16 samples, in sample order.
COPY_AVX2 inline void Avx2SampleTerms(const u8* cb, const u8* cr, __m256i* b, __m256i* g, __m256i* r) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bias = _mm256_set1_epi16(128);
  __m256i db = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)cb)), bias);
  __m256i dr = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128((const __m128i*)cr)), bias);
  __m256i sb = _mm256_srai_epi16(db, 15), sr = _mm256_srai_epi16(dr, 15);
  __m256i ab = _mm256_sub_epi16(_mm256_xor_si256(db, sb), sb);
  __m256i ar = _mm256_sub_epi16(_mm256_xor_si256(dr, sr), sr);
  *b = Avx2ScaledTerm(ab, sb, 2, 33060);
  *r = Avx2ScaledTerm(ar, sr, 1, 52291);
  *g = _mm256_sub_epi16(zero, _mm256_add_epi16(Avx2ScaledTerm(ab, sb, 1, 12827), Avx2ScaledTerm(ar, sr, 1, 26656)));
}

// The terms spread over 32 pixels, in the lane order of an 8-to-16-bit unpack of 32 luma
// bytes: [0] pixels 0-7 and 16-23, [1] pixels 8-15 and 24-31. From an even column pixel i
// takes sample i / 2, each term twice; from an odd column it takes sample (i + 1) / 2, which
// interleaves the terms of samples 0-15 with those of samples 1-16.
template <bool Odd>
COPY_AVX2 inline void Avx2Terms(const u8* cb, const u8* cr, __m256i b[2], __m256i g[2], __m256i r[2]) {
  __m256i tb, tg, tr;
  Avx2SampleTerms(cb, cr, &tb, &tg, &tr);
  __m256i nb = tb, ng = tg, nr = tr;
  if (Odd) Avx2SampleTerms(cb + 1, cr + 1, &nb, &ng, &nr);
  b[0] = _mm256_unpacklo_epi16(tb, nb);
  b[1] = _mm256_unpackhi_epi16(tb, nb);
  g[0] = _mm256_unpacklo_epi16(tg, ng);
  g[1] = _mm256_unpackhi_epi16(tg, ng);
  r[0] = _mm256_unpacklo_epi16(tr, nr);
  r[1] = _mm256_unpackhi_epi16(tr, nr);
}

// The biased clamp of the MMX-era code leaves 0..255 for every sum the terms can make
// (-276..534); the unsigned saturating pack that follows gives the same bytes on its own, so
// the AVX2 form leaves the clamp to the pack.
COPY_AVX2 inline __m256i Avx2Clamp8(__m256i v) { return v; }

// The 8-bit channels of 32 pixels of one row, in pixel order.
template <bool Gray>
COPY_AVX2 inline void Avx2Channels(const u8* y, const __m256i tb[2], const __m256i tg[2], const __m256i tr[2],
                                   __m256i* b, __m256i* g, __m256i* r) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i yv = _mm256_loadu_si256((const __m256i*)y);
  const __m256i sixteen = _mm256_set1_epi16(16), scale = _mm256_set1_epi16(0x4A85);
  const __m256i L0 = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_subs_epu16(_mm256_unpacklo_epi8(yv, zero), sixteen), 2), scale);
  const __m256i L1 = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_subs_epu16(_mm256_unpackhi_epi8(yv, zero), sixteen), 2), scale);
  if (Gray) {
    *b = *g = *r = _mm256_packus_epi16(Avx2Clamp8(L0), Avx2Clamp8(L1));
    return;
  }
  *b = _mm256_packus_epi16(Avx2Clamp8(_mm256_add_epi16(L0, tb[0])), Avx2Clamp8(_mm256_add_epi16(L1, tb[1])));
  *g = _mm256_packus_epi16(Avx2Clamp8(_mm256_add_epi16(L0, tg[0])), Avx2Clamp8(_mm256_add_epi16(L1, tg[1])));
  *r = _mm256_packus_epi16(Avx2Clamp8(_mm256_add_epi16(L0, tr[0])), Avx2Clamp8(_mm256_add_epi16(L1, tr[1])));
}

// 32 pixels of 4 bytes (the fourth byte from a).
COPY_AVX2 inline void Avx2Store32(u8* out, __m256i b, __m256i g, __m256i r, __m256i a) {
  const __m256i bg0 = _mm256_unpacklo_epi8(b, g), bg1 = _mm256_unpackhi_epi8(b, g);
  const __m256i ra0 = _mm256_unpacklo_epi8(r, a), ra1 = _mm256_unpackhi_epi8(r, a);
  const __m256i p00 = _mm256_unpacklo_epi16(bg0, ra0), p01 = _mm256_unpackhi_epi16(bg0, ra0);
  const __m256i p10 = _mm256_unpacklo_epi16(bg1, ra1), p11 = _mm256_unpackhi_epi16(bg1, ra1);
  _mm256_storeu_si256((__m256i*)out, _mm256_permute2x128_si256(p00, p01, 0x20));
  _mm256_storeu_si256((__m256i*)(out + 32), _mm256_permute2x128_si256(p10, p11, 0x20));
  _mm256_storeu_si256((__m256i*)(out + 64), _mm256_permute2x128_si256(p00, p01, 0x31));
  _mm256_storeu_si256((__m256i*)(out + 96), _mm256_permute2x128_si256(p10, p11, 0x31));
}

COPY_AVX2 inline __m256i Avx2Mask24(int chunk, int channel) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)kShuffle24.Mask[chunk][channel]));
}

// Each 128-bit lane of p, q, r holds 16 pixels' first, second and third bytes; the lower lane
// goes to outLow, the upper to outHigh, 48 bytes each.
COPY_AVX2 inline void Avx2Store24Lanes(u8* outLow, u8* outHigh, __m256i p, __m256i q, __m256i r) {
  for (int c = 0; c < 3; ++c) {
    const __m256i v = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(p, Avx2Mask24(c, 0)), _mm256_shuffle_epi8(q, Avx2Mask24(c, 1))),
        _mm256_shuffle_epi8(r, Avx2Mask24(c, 2)));
    _mm_storeu_si128((__m128i*)(outLow + 16 * c), _mm256_castsi256_si128(v));
    _mm_storeu_si128((__m128i*)(outHigh + 16 * c), _mm256_extracti128_si256(v, 1));
  }
}

// 32 pixels of 3 bytes, or each twice when Wide; exactly 96 (192) bytes.
template <bool Wide>
COPY_AVX2 inline void Avx2Store24(u8* out, __m256i b, __m256i g, __m256i r) {
  if (!Wide) {
    Avx2Store24Lanes(out, out + 48, b, g, r);
    return;
  }
  // In-lane doubling: the low unpack holds pixels 0-7 and 16-23, the high one 8-15 and 24-31.
  Avx2Store24Lanes(out, out + 96, _mm256_unpacklo_epi8(b, b), _mm256_unpacklo_epi8(g, g),
                   _mm256_unpacklo_epi8(r, r));
  Avx2Store24Lanes(out + 48, out + 144, _mm256_unpackhi_epi8(b, b), _mm256_unpackhi_epi8(g, g),
                   _mm256_unpackhi_epi8(r, r));
}

template <class F, bool Gray, bool Wide>
COPY_AVX2 inline void Avx2Row(const u8* y, const u8* a, u8* out, const __m256i tb[2],
                              const __m256i tg[2], const __m256i tr[2]) {
  __m256i b, g, r;
  Avx2Channels<Gray>(y, tb, tg, tr, &b, &g, &r);
  if (F::Reversed) {
    const __m256i t = b;
    b = r;
    r = t;
  }
  if (F::Bpp == 3) {
    Avx2Store24<Wide>(out, b, g, r);
  } else {
    Avx2Store32(out, b, g, r, F::HasAlpha ? _mm256_loadu_si256((const __m256i*)a) : _mm256_setzero_si256());
  }
}

// Both rows of the span, 32 pixels a step, the rest through the 128-bit forms.
template <class F, bool Gray, bool Wide, bool Odd>
COPY_AVX2 void MainAvx2(CopyState* s, u32 groups) {
  const u32 n = 4 * groups;
  const u32 step = F::Bpp * (Wide ? 2 : 1);
  // Locals, since the stores may alias the CopyState as far as the compiler knows.
  const u8 *y0 = s->LumaRow0, *y1 = s->LumaRow1, *a0 = s->AlphaRow0, *a1 = s->AlphaRow1;
  const u8 *ca = s->ChromaA, *cb = s->ChromaB;
  u8 *out0 = s->OutRow0, *out1 = s->OutRow1;
  __m256i tb[2], tg[2], tr[2];
  u32 i = 0;
  for (; i + 32 <= n; i += 32) {
    if (!Gray) Avx2Terms<Odd>(ca + i / 2, cb + i / 2, tb, tg, tr);
    Avx2Row<F, Gray, Wide>(y0 + i, F::HasAlpha ? a0 + i : nullptr, out0 + step * i, tb, tg, tr);
    Avx2Row<F, Gray, Wide>(y1 + i, F::HasAlpha ? a1 + i : nullptr, out1 + step * i, tb, tg, tr);
  }
  if constexpr (F::Bpp == 3) {
    Ssse3Span24<F, Gray, Wide, Odd>(s, i, n);
  } else {
    Sse2Span<F, Gray, Wide, Odd>(s, i, n);
  }
  AdvanceMain<F, Gray, Wide>(s, groups);
}

// The AVX2 routine of a slot, or null where a 128-bit form serves: the 32-bit families have the
// 1x forms, the 24-bit families also the 2x-wide ones.
template <class F, bool Gray, bool Wide, bool Odd>
constexpr CopyMainRoutine Avx2Main() {
  if constexpr (F::Bpp == 2 || (F::Bpp == 4 && Wide)) {
    return nullptr;
  } else {
    return MainAvx2<F, Gray, Wide, Odd>;
  }
}

}  // namespace copyk

#endif
