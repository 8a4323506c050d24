#include "presentation/copy_yuv.h"

#include <emmintrin.h>
#include <string.h>

namespace {

const u8 kNeutralChroma = 0x80;

inline void PutMacropixel(u8* out, bool uyvy, u8 y0, u8 u, u8 y1, u8 v) {
  if (uyvy) {
    out[0] = u;
    out[1] = y0;
    out[2] = v;
    out[3] = y1;
  } else {
    out[0] = y0;
    out[1] = u;
    out[2] = y1;
    out[3] = v;
  }
}

// Pixels begin..end-1 (begin even) of one row; macropixel bytes per source pixel: 2, or 4
// when 2x wide.
template <bool Uyvy, bool Gray, bool Wide>
inline void PackRow(const u8* y, const u8* ca, const u8* cb, u8* out, u32 begin, u32 end) {
  for (u32 i = begin; i + 1 < end + (Wide ? 1 : 0); i += Wide ? 1 : 2) {
    const u32 c = i >> 1;
    const u8 u = Gray ? kNeutralChroma : ca[c];
    const u8 v = Gray ? kNeutralChroma : cb[c];
    if (Wide) PutMacropixel(out + 4 * i, Uyvy, y[i], u, y[i], v);
    else PutMacropixel(out + 2 * i, Uyvy, y[i], u, y[i + 1], v);
  }
}

template <bool Gray, bool Wide>
inline void AdvancePacked(CopyState* s, u32 pixels, u32 samples) {
  s->LumaRow0 += pixels;
  s->LumaRow1 += pixels;
  s->OutRow0 += pixels * (Wide ? 4 : 2);
  s->OutRow1 += pixels * (Wide ? 4 : 2);
  if (!Gray) {
    s->ChromaA += samples;
    s->ChromaB += samples;
  }
}

template <bool Uyvy, bool Gray, bool Wide>
void MainScalar(CopyState* s, u32 groups) {
  const u32 n = 4 * groups;
  PackRow<Uyvy, Gray, Wide>(s->LumaRow0, s->ChromaA, s->ChromaB, s->OutRow0, 0, n);
  PackRow<Uyvy, Gray, Wide>(s->LumaRow1, s->ChromaA, s->ChromaB, s->OutRow1, 0, n);
  AdvancePacked<Gray, Wide>(s, n, 2 * groups);
}

template <bool Uyvy>
inline __m128i Interleave(__m128i y, __m128i uv, bool high) {
  if (Uyvy) return high ? _mm_unpackhi_epi8(uv, y) : _mm_unpacklo_epi8(uv, y);
  return high ? _mm_unpackhi_epi8(y, uv) : _mm_unpacklo_epi8(y, uv);
}

template <bool Uyvy, bool Wide>
inline void PackBlock(const u8* y, __m128i uv, u8* out) {
  const __m128i yv = _mm_loadu_si128((const __m128i*)y);
  if (Wide) {
    const __m128i yy[2] = {_mm_unpacklo_epi8(yv, yv), _mm_unpackhi_epi8(yv, yv)};
    const __m128i uvd[2] = {_mm_unpacklo_epi16(uv, uv), _mm_unpackhi_epi16(uv, uv)};
    for (int h = 0; h < 2; ++h) {
      _mm_storeu_si128((__m128i*)(out + 32 * h), Interleave<Uyvy>(yy[h], uvd[h], false));
      _mm_storeu_si128((__m128i*)(out + 32 * h + 16), Interleave<Uyvy>(yy[h], uvd[h], true));
    }
  } else {
    _mm_storeu_si128((__m128i*)out, Interleave<Uyvy>(yv, uv, false));
    _mm_storeu_si128((__m128i*)(out + 16), Interleave<Uyvy>(yv, uv, true));
  }
}

// 16 pixels of both rows a step, the chroma pairs interleaved once for both.
template <bool Uyvy, bool Gray, bool Wide>
void MainSse2(CopyState* s, u32 groups) {
  const u32 n = 4 * groups;
  const u32 blocks = n / 16;
  const u32 outStep = Wide ? 64 : 32;
  for (u32 k = 0; k < blocks; ++k) {
    __m128i uv;
    if (Gray) {
      uv = _mm_set1_epi8((char)kNeutralChroma);
    } else {
      uv = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(s->ChromaA + 8 * k)),
                             _mm_loadl_epi64((const __m128i*)(s->ChromaB + 8 * k)));
    }
    PackBlock<Uyvy, Wide>(s->LumaRow0 + 16 * k, uv, s->OutRow0 + outStep * k);
    PackBlock<Uyvy, Wide>(s->LumaRow1 + 16 * k, uv, s->OutRow1 + outStep * k);
  }
  const u32 done = blocks * 16;
  PackRow<Uyvy, Gray, Wide>(s->LumaRow0, s->ChromaA, s->ChromaB, s->OutRow0, done, n);
  PackRow<Uyvy, Gray, Wide>(s->LumaRow1, s->ChromaA, s->ChromaB, s->OutRow1, done, n);
  AdvancePacked<Gray, Wide>(s, n, 2 * groups);
}

// Edge routines work in pixel pairs; an odd last pixel is left alone so that nothing is
// written past the rectangle.
template <bool Uyvy, bool Gray, bool Wide, bool Tall>
inline void EdgePairs(CopyState* s, u32 count, int rows) {
  const u32 pairs = count / 2;
  for (int row = 0; row < rows; ++row) {
    const u8* y = row ? s->LumaRow1 : s->LumaRow0;
    u8* out = row ? s->OutRow1 : s->OutRow0;
    PackRow<Uyvy, Gray, Wide>(y, s->ChromaA, s->ChromaB, out, 0, 2 * pairs);
    if (Tall) PackRow<Uyvy, Gray, Wide>(y, s->ChromaA, s->ChromaB, out + s->RowStep, 0, 2 * pairs);
  }
  const u32 outBytes = count * (Wide ? 4 : 2);
  s->LumaRow0 += count;
  s->OutRow0 += outBytes;
  if (rows == 2) {
    s->LumaRow1 += count;
    s->OutRow1 += outBytes;
  }
  if (!Gray) {
    s->ChromaA += pairs;
    s->ChromaB += pairs;
  }
}

template <bool Uyvy, bool Gray, bool Wide, bool Tall>
void EdgeOneRow(CopyState* s, u32 x, u32 count) {
  EdgePairs<Uyvy, Gray, Wide, Tall>(s, count, 1);
}

template <bool Uyvy, bool Gray, bool Wide, bool Tall>
u32 EdgeTwoRow(CopyState* s, u32 count, u32 x) {
  EdgePairs<Uyvy, Gray, Wide, Tall>(s, count, 2);
  return x + count;
}

template <bool U>
constexpr CopyRoutineTable MakePackedTable(TallStrategyState* tall, AlignStrategyState* align) {
  return CopyRoutineTable{
      2,
      0,
      nullptr,
      0,
      {{2, MainScalar<U, false, false>},
       {2, MainScalar<U, false, false>},
       {2, MainScalar<U, true, false>},
       {2, MainScalar<U, false, true>},
       {2, MainScalar<U, false, true>},
       {2, MainScalar<U, true, true>}},
      {{3, MainSse2<U, false, false>},
       {3, MainSse2<U, false, false>},
       {2, MainSse2<U, true, false>},
       {3, MainSse2<U, false, true>},
       {3, MainSse2<U, false, true>},
       {2, MainSse2<U, true, true>}},
      {{3, MainScalar<U, false, false>},
       {3, MainScalar<U, false, false>},
       {2, MainScalar<U, true, false>},
       {3, MainScalar<U, false, true>},
       {3, MainScalar<U, false, true>},
       {2, MainScalar<U, true, true>}},
      {},
      tall,
      align,
      {{EdgeOneRow<U, false, false, false>, EdgeTwoRow<U, false, false, false>},
       {EdgeOneRow<U, true, false, false>, EdgeTwoRow<U, true, false, false>},
       {EdgeOneRow<U, false, true, false>, EdgeTwoRow<U, false, true, false>},
       {EdgeOneRow<U, true, true, false>, EdgeTwoRow<U, true, true, false>},
       {EdgeOneRow<U, false, false, true>, EdgeTwoRow<U, false, false, true>},
       {EdgeOneRow<U, true, false, true>, EdgeTwoRow<U, true, false, true>},
       {EdgeOneRow<U, false, true, true>, EdgeTwoRow<U, false, true, true>},
       {EdgeOneRow<U, true, true, true>, EdgeTwoRow<U, true, true, true>}},
  };
}

TallStrategyState g_tall[2][kTallWords];
AlignStrategyState g_align[2][kAlignWords];

// Makes a position even together with the matching source position; false when nothing is
// left.
bool EvenStart(u32* dest, u32* src, u32* length) {
  if (*dest & 1) {
    if (*length == 0) return false;
    *dest += 1;
    *length -= 1;
    if (*src & 1) *src += 1;
  } else if (*src & 1) {
    if (*length == 0) return false;
    *src += 1;
    *length -= 1;
  }
  *length &= ~1u;
  return *length != 0;
}

void CopyPlaneRows(u8* dest, ptrdiff_t destPitch, const u8* src, ptrdiff_t srcPitch, u32 bytes,
                   u32 rows) {
  for (u32 r = 0; r < rows; ++r) {
    if (src) memcpy(dest + (ptrdiff_t)r * destPitch, src + (ptrdiff_t)r * srcPitch, bytes);
    else memset(dest + (ptrdiff_t)r * destPitch, 128, bytes);
  }
}

}  // namespace

constexpr CopyRoutineTable g_copyYuy2 = MakePackedTable<false>(g_tall[0], g_align[0]);
constexpr CopyRoutineTable g_copyUyvy = MakePackedTable<true>(g_tall[1], g_align[1]);

void CopyPackedYuvRect(const CopyJob& job) {
  if (!job.Dest || job.Width == 0) return;
  CopyJob even = job;
  // destX counted from the 4-byte boundary at or below dest.
  const u32 shift = ((uintptr_t)job.Dest & 3) == 2 ? 1 : 0;
  u32 alignedX = job.DestX + shift;
  if (!EvenStart(&alignedX, &even.SrcX, &even.Width)) return;
  even.DestX = alignedX - shift;
  ConvBlitRect(even);
}

void YUV_blit_YUY2(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                   u32 srcY, u32 width, u32 height, u32 copyFlags) {
  CopyPackedYuvRect({&g_copyYuy2, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                     nullptr});
}

void YUV_blit_UYVY(u8* dest, u32 destX, u32 destY, s32 pitch, PlaneSet* planes, u32 srcX,
                   u32 srcY, u32 width, u32 height, u32 copyFlags) {
  CopyPackedYuvRect({&g_copyUyvy, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                     nullptr});
}

void YUV_blit_YUY2_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* map, u32 blocksPerRow,
                           PlaneSet* planes, u32 srcX, u32 srcY, u32 width, u32 height,
                           u32 copyFlags) {
  ConvBlitChanged({&g_copyYuy2, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                   nullptr},
                  map, blocksPerRow);
}

void YUV_blit_UYVY_changed(u8* dest, u32 destX, u32 destY, s32 pitch, u8* map, u32 blocksPerRow,
                           PlaneSet* planes, u32 srcX, u32 srcY, u32 width, u32 height,
                           u32 copyFlags) {
  ConvBlitChanged({&g_copyUyvy, dest, destX, destY, pitch, planes, srcX, srcY, width, height, copyFlags,
                   nullptr},
                  map, blocksPerRow);
}

void YUV_blit_YV12(u8* dest, u32 destX, u32 destY, s32 pitch, u32 destHeight, PlaneSet* planes,
                   u32 srcX, u32 srcY, u32 width, u32 height, u32 copyFlags) {
  if (!dest || !planes || pitch < 0) return;
  if (!EvenStart(&destX, &srcX, &width) || !EvenStart(&destY, &srcY, &height)) return;
  const Plane& y = planes->Planes[kPlaneY];
  if (!y.Data) return;
  const ptrdiff_t p = pitch, half = pitch / 2;
  CopyPlaneRows(dest + (ptrdiff_t)destY * p + destX, p, y.Data + (ptrdiff_t)srcY * y.Pitch + srcX,
                y.Pitch, width, height);
  const bool swap = (copyFlags & kCopySwapChroma) != 0;
  const Plane& cr = planes->Planes[swap ? kPlaneChroma2 : kPlaneChroma1];
  const Plane& cb = planes->Planes[swap ? kPlaneChroma1 : kPlaneChroma2];
  const bool gray = (copyFlags & kCopyGray) || !cr.Data || !cb.Data;
  u8* vPlane = dest + p * destHeight;
  u8* uPlane = vPlane + half * (destHeight / 2);
  const ptrdiff_t destOffset = (ptrdiff_t)(destY / 2) * half + destX / 2;
  CopyPlaneRows(vPlane + destOffset, half,
                gray ? nullptr : cr.Data + (ptrdiff_t)(srcY / 2) * cr.Pitch + srcX / 2, cr.Pitch,
                width / 2, height / 2);
  CopyPlaneRows(uPlane + destOffset, half,
                gray ? nullptr : cb.Data + (ptrdiff_t)(srcY / 2) * cb.Pitch + srcX / 2, cb.Pitch,
                width / 2, height / 2);
}
