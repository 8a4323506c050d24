// The SSSE3 forms of the 24-bit families' main routines: the lanes of the SSE2 forms, with the
// three-byte pixels laid out by byte shuffles instead of masks and shifts. Built for the SSSE3
// target function by function and chosen at run time only where the processor has it.
//
// Included through copy_kernels.h by the family modules only.
#ifndef PRESENTATION_COPY_KERNELS_SSSE3_H
#define PRESENTATION_COPY_KERNELS_SSSE3_H

#include <tmmintrin.h>

#include "presentation/copy_driver.h"
#include "presentation/copy_kernels_scalar.h"
#include "presentation/copy_kernels_sse2.h"
#include "qor_types.h"

namespace copyk {

#define COPY_SSSE3 __attribute__((target("ssse3")))

// Byte k of chunk c of a 48-byte run of 16 three-byte pixels comes from channel (16c + k) % 3
// of pixel (16c + k) / 3; the masks pick it from each channel vector (-128 leaves a zero).
struct Shuffle24 {
  s8 Mask[3][3][16];  // [chunk][channel: first, second, third in memory][byte]
};

constexpr Shuffle24 MakeShuffle24() {
  Shuffle24 m{};
  for (int c = 0; c < 3; ++c)
    for (int ch = 0; ch < 3; ++ch)
      for (int k = 0; k < 16; ++k) {
        const int at = 16 * c + k;
        m.Mask[c][ch][k] = at % 3 == ch ? (s8)(at / 3) : (s8)-128;
      }
  return m;
}

inline constexpr Shuffle24 kShuffle24 = MakeShuffle24();

COPY_SSSE3 inline __m128i Mask24(int chunk, int channel) {
  return _mm_loadu_si128((const __m128i*)kShuffle24.Mask[chunk][channel]);
}

// 16 pixels whose first, second and third bytes are the bytes of p, q and r: exactly 48 bytes.
COPY_SSSE3 inline void Ssse3Store24(u8* out, __m128i p, __m128i q, __m128i r) {
  for (int c = 0; c < 3; ++c) {
    const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(p, Mask24(c, 0)), _mm_shuffle_epi8(q, Mask24(c, 1))),
                                   _mm_shuffle_epi8(r, Mask24(c, 2)));
    _mm_storeu_si128((__m128i*)(out + 16 * c), v);
  }
}

// One row of 16 pixels of a 24-bit family, each twice when Wide: 48 (96) bytes.
template <class F, bool Gray, bool Wide>
COPY_SSSE3 inline void Ssse3Row24(const u8* y, u8* out, const Terms& t, const LaneConsts& c) {
  const __m128i yv = _mm_loadu_si128((const __m128i*)y);
  const __m128i y16[2] = {_mm_unpacklo_epi8(yv, c.Zero), _mm_unpackhi_epi8(yv, c.Zero)};
  __m128i b, g, r;
  RgbChannels<Gray>(y16, t, c, &b, &g, &r);
  if (F::Reversed) {
    const __m128i x = b;
    b = r;
    r = x;
  }
  if (!Wide) {
    Ssse3Store24(out, b, g, r);
    return;
  }
  Ssse3Store24(out, _mm_unpacklo_epi8(b, b), _mm_unpacklo_epi8(g, g), _mm_unpacklo_epi8(r, r));
  Ssse3Store24(out + 48, _mm_unpackhi_epi8(b, b), _mm_unpackhi_epi8(g, g), _mm_unpackhi_epi8(r, r));
}

// Pixels begin..n-1 of both rows as Sse2Span converts them, pointers not advanced.
template <class F, bool Gray, bool Wide, bool Odd>
COPY_SSSE3 void Ssse3Span24(const CopyState* s, u32 begin, u32 n) {
  if (n < 16) {
    SpanScalar<F, kModel, Gray, Wide, Odd>(s, begin, n);
    return;
  }
  const LaneConsts c = MakeLaneConsts(s->Layout);
  const u32 step = F::Bpp * (Wide ? 2 : 1);
  const u8 *y0 = s->LumaRow0, *y1 = s->LumaRow1;
  u8 *out0 = s->OutRow0, *out1 = s->OutRow1;
  Terms t;
  for (u32 i = begin; i < n; i += 16) {
    const u32 at = LastBlockAt(i, n);
    if (!Gray) BlockTerms<Odd>(s, at / 2, &t);
    Ssse3Row24<F, Gray, Wide>(y0 + at, out0 + at * step, t, c);
    Ssse3Row24<F, Gray, Wide>(y1 + at, out1 + at * step, t, c);
  }
}

template <class F, bool Gray, bool Wide, bool Odd>
COPY_SSSE3 void MainSsse3(CopyState* s, u32 groups) {
  Ssse3Span24<F, Gray, Wide, Odd>(s, 0, 4 * groups);
  AdvanceMain<F, Gray, Wide>(s, groups);
}

// The SSSE3 routine of a slot, or null where the SSE2 form serves: only the 24-bit families
// gain from the shuffles (the other layouts are byte and word interleaves SSE2 already has).
template <class F, bool Gray, bool Wide, bool Odd>
constexpr CopyMainRoutine Ssse3Main() {
  if constexpr (F::Bpp == 3) {
    return MainSsse3<F, Gray, Wide, Odd>;
  } else {
    return nullptr;
  }
}

}  // namespace copyk

#endif
