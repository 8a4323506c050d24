/*
 * Writes YUY2, UYVY and YV12 destinations, which keep the decoded luma and chroma samples instead
 * of converting them to RGB. The packed formats run through the shared driver: a table supplies
 * main routines that take two rows in groups of four pixels and edge routines for one or two rows,
 * and these move the CopyState pointers past what they consumed. The vector routines leave their
 * remainder to narrower ones, ending in PackRow. YV12 bypasses the driver and copies three planes
 * directly.
 */
#include "presentation/copy_yuv.h"

#include <emmintrin.h>
#include <immintrin.h>
#include <string.h>

#include "presentation/copy_kernels_avx2.h"

namespace {

// The midpoint of 8-bit chroma: with both samples at this value a pixel shows luma only.
const u8 kNeutralChroma = 0x80;

// Two luma samples share one chroma pair in 4 bytes; the two layouts differ only in whether luma
// or chroma takes the even bytes.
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
  // At normal width a step needs two pixels, so with end 5 it writes pixels 0-3 and drops pixel 4.
  // When wide, the added 1 turns the test into i < end: all five pixels are written, each as a
  // macropixel with its luma twice, and pixels 2 and 3 both use chroma sample 1.
  for (u32 i = begin; i + 1 < end + (Wide ? 1 : 0); i += Wide ? 1 : 2) {
    const u32 c = i >> 1;
    const u8 u = Gray ? kNeutralChroma : ca[c];
    const u8 v = Gray ? kNeutralChroma : cb[c];
    if (Wide) PutMacropixel(out + 4 * i, Uyvy, y[i], u, y[i], v);
    else PutMacropixel(out + 2 * i, Uyvy, y[i], u, y[i + 1], v);
  }
}

// Gray leaves the chroma pointers where they are, which is harmless because the gray routines do
// not read through them. For the others samples must be half of pixels, or later calls would pair
// luma with the wrong chroma.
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

// Both rows read the same chroma samples, as one chroma row covers two luma rows. Three groups are
// 12 pixels of each row and 6 samples of each chroma plane.
template <bool Uyvy, bool Gray, bool Wide>
void MainScalar(CopyState* s, u32 groups) {
  const u32 n = 4 * groups;
  PackRow<Uyvy, Gray, Wide>(s->LumaRow0, s->ChromaA, s->ChromaB, s->OutRow0, 0, n);
  PackRow<Uyvy, Gray, Wide>(s->LumaRow1, s->ChromaA, s->ChromaB, s->OutRow1, 0, n);
  AdvancePacked<Gray, Wide>(s, n, 2 * groups);
}

// uv holds u, v, u, v and so on, so one byte unpack against luma gives y0 u y1 v, or u y0 v y1
// with the operands exchanged. The low half covers the first 8 pixels and the high half the last
// 8.
template <bool Uyvy>
inline __m128i Interleave(__m128i y, __m128i uv, bool high) {
  if (Uyvy) return high ? _mm_unpackhi_epi8(uv, y) : _mm_unpacklo_epi8(uv, y);
  return high ? _mm_unpackhi_epi8(y, uv) : _mm_unpacklo_epi8(y, uv);
}

// Packs 16 pixels from 8 chroma pairs into 32 bytes, or 64 when wide.
template <bool Uyvy, bool Wide>
inline void PackBlock(const u8* y, __m128i uv, u8* out) {
  const __m128i yv = _mm_loadu_si128((const __m128i*)y);
  if (Wide) {
    // Luma doubles by bytes (y0 y0 y1 y1) but chroma by 16-bit pairs (u0 v0 u0 v0), so that each
    // doubled pixel becomes a whole macropixel: y0 u0 y0 v0, then y1 u0 y1 v0. This is the same
    // result as the wide form of PackRow.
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

// Pixels begin..n-1 of both rows (begin a multiple of 16): one row after the other, as the
// AVX2 form does, 32 pixels a step from 16 chroma pairs, then 16 at most, then the model.
// Pointers not advanced.
template <bool Uyvy, bool Gray, bool Wide>
void Sse2PackSpan(const CopyState* s, u32 begin, u32 n) {
  const u32 outBytes = Wide ? 4 : 2;
  const u8 *ca = s->ChromaA, *cb = s->ChromaB;
  const __m128i neutral = _mm_set1_epi8((char)kNeutralChroma);
  // Declared outside the row loop because the tail calls need the position where the vectors
  // stopped. Each row restarts at begin, so both stop at the same place. With begin 0 and n 60 the
  // vectors take pixels 0-31 and 32-47, and PackRow takes 48-59.
  u32 i = begin;
  for (int row = 0; row < 2; ++row) {
    const u8* y = row ? s->LumaRow1 : s->LumaRow0;
    u8* out = row ? s->OutRow1 : s->OutRow0;
    for (i = begin; i + 32 <= n; i += 32) {
      __m128i uv0 = neutral, uv1 = neutral;
      if (!Gray) {
        const __m128i u = _mm_loadu_si128((const __m128i*)(ca + i / 2));
        const __m128i v = _mm_loadu_si128((const __m128i*)(cb + i / 2));
        uv0 = _mm_unpacklo_epi8(u, v);
        uv1 = _mm_unpackhi_epi8(u, v);
      }
      PackBlock<Uyvy, Wide>(y + i, uv0, out + outBytes * i);
      PackBlock<Uyvy, Wide>(y + i + 16, uv1, out + outBytes * (i + 16));
    }
    if (i + 16 <= n) {
      __m128i uv = neutral;
      if (!Gray) {
        // These loads read 8 bytes from each plane, just the samples of 16 pixels, so nothing
        // beyond the span is touched.
        uv = _mm_unpacklo_epi8(_mm_loadl_epi64((const __m128i*)(ca + i / 2)),
                               _mm_loadl_epi64((const __m128i*)(cb + i / 2)));
      }
      PackBlock<Uyvy, Wide>(y + i, uv, out + outBytes * i);
      i += 16;
    }
  }
  PackRow<Uyvy, Gray, Wide>(s->LumaRow0, s->ChromaA, s->ChromaB, s->OutRow0, i, n);
  PackRow<Uyvy, Gray, Wide>(s->LumaRow1, s->ChromaA, s->ChromaB, s->OutRow1, i, n);
}

template <bool Uyvy, bool Gray, bool Wide>
void MainSse2(CopyState* s, u32 groups) {
  Sse2PackSpan<Uyvy, Gray, Wide>(s, 0, 4 * groups);
  AdvancePacked<Gray, Wide>(s, 4 * groups, 2 * groups);
}

// ---- AVX2: 32 pixels of a row a step. The byte unpacks work within 128-bit lanes, so the
// chroma pairs of pixels 0-15 sit in the lower lane and those of 16-31 in the upper, and the
// lanes of the results are put back in memory order at the stores.

template <bool Uyvy>
COPY_AVX2 inline __m256i Avx2Interleave(__m256i y, __m256i uv, bool high) {
  if (Uyvy) return high ? _mm256_unpackhi_epi8(uv, y) : _mm256_unpacklo_epi8(uv, y);
  return high ? _mm256_unpackhi_epi8(y, uv) : _mm256_unpacklo_epi8(y, uv);
}

// Stores two vectors whose lanes hold the output in the order a.lo, b.lo, a.hi, b.hi.
COPY_AVX2 inline void Avx2StoreLanes(u8* out, __m256i a, __m256i b) {
  // Selector 0x20 joins the lower lanes of a and b, and 0x31 joins their upper lanes. For 32
  // pixels that gives pixels 0-15 first and 16-31 second.
  _mm256_storeu_si256((__m256i*)out, _mm256_permute2x128_si256(a, b, 0x20));
  _mm256_storeu_si256((__m256i*)(out + 32), _mm256_permute2x128_si256(a, b, 0x31));
}

template <bool Uyvy, bool Wide>
COPY_AVX2 inline void Avx2PackBlock(const u8* y, __m256i uv, u8* out) {
  const __m256i yv = _mm256_loadu_si256((const __m256i*)y);
  if (!Wide) {
    Avx2StoreLanes(out, Avx2Interleave<Uyvy>(yv, uv, false), Avx2Interleave<Uyvy>(yv, uv, true));
    return;
  }
  // Lower unpacks: pixels 0-7 and 16-23; upper: 8-15 and 24-31. Each gives 16 output bytes
  // per lane, in memory order a.lo, b.lo, c.lo, d.lo, a.hi, b.hi, c.hi, d.hi.
  const __m256i yy0 = _mm256_unpacklo_epi8(yv, yv), yy1 = _mm256_unpackhi_epi8(yv, yv);
  const __m256i uv0 = _mm256_unpacklo_epi16(uv, uv), uv1 = _mm256_unpackhi_epi16(uv, uv);
  // By lane, a holds pixels 0-3 and 16-19, b 4-7 and 20-23, c 8-11 and 24-27, d 12-15 and 28-31.
  // The four stores therefore take the lower lanes of all four before any upper lane.
  const __m256i a = Avx2Interleave<Uyvy>(yy0, uv0, false), b = Avx2Interleave<Uyvy>(yy0, uv0, true);
  const __m256i c = Avx2Interleave<Uyvy>(yy1, uv1, false), d = Avx2Interleave<Uyvy>(yy1, uv1, true);
  _mm256_storeu_si256((__m256i*)out, _mm256_permute2x128_si256(a, b, 0x20));
  _mm256_storeu_si256((__m256i*)(out + 32), _mm256_permute2x128_si256(c, d, 0x20));
  _mm256_storeu_si256((__m256i*)(out + 64), _mm256_permute2x128_si256(a, b, 0x31));
  _mm256_storeu_si256((__m256i*)(out + 96), _mm256_permute2x128_si256(c, d, 0x31));
}

template <bool Uyvy, bool Gray, bool Wide>
COPY_AVX2 void MainAvx2(CopyState* s, u32 groups) {
  const u32 n = 4 * groups;
  const u32 outBytes = Wide ? 4 : 2;
  // One row after the other: fewer streams in flight than both rows a step, and the chroma
  // samples are still in the cache for the second row. The pointers sit in locals, since the
  // stores may alias the CopyState as far as the compiler knows.
  const u8 *ca = s->ChromaA, *cb = s->ChromaB;
  // Rounded down to a multiple of 32: for n 60 this is 32, and Sse2PackSpan then does one 16-pixel
  // block and leaves 12 pixels to PackRow.
  const u32 whole = n & ~31u;
  for (int row = 0; row < 2; ++row) {
    const u8* y = row ? s->LumaRow1 : s->LumaRow0;
    u8* out = row ? s->OutRow1 : s->OutRow0;
    for (u32 i = 0; i < whole; i += 32) {
      __m256i uv;
      if (Gray) {
        uv = _mm256_set1_epi8((char)kNeutralChroma);
      } else {
        const __m128i u = _mm_loadu_si128((const __m128i*)(ca + i / 2));
        const __m128i v = _mm_loadu_si128((const __m128i*)(cb + i / 2));
        // The pairs are interleaved at 128 bits and then placed, low half in the lower lane, to
        // line up with the luma bytes in the per-lane unpacks.
        uv = _mm256_set_m128i(_mm_unpackhi_epi8(u, v), _mm_unpacklo_epi8(u, v));
      }
      Avx2PackBlock<Uyvy, Wide>(y + i, uv, out + outBytes * i);
    }
  }
  // Must come before AdvancePacked, since its offsets count from the unmoved row pointers.
  Sse2PackSpan<Uyvy, Gray, Wide>(s, whole, n);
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
    // Line doubling writes the same source row again, RowStep bytes further on.
    if (Tall) PackRow<Uyvy, Gray, Wide>(y, s->ChromaA, s->ChromaB, out + s->RowStep, 0, 2 * pairs);
  }
  // Luma and output advance by the full count even when the odd last pixel was not written. A
  // count of 5 at normal width writes 4 pixels, then moves luma by 5, output by 10 bytes and
  // chroma by 2.
  const u32 outBytes = count * (Wide ? 4 : 2);
  s->LumaRow0 += count;
  s->OutRow0 += outBytes;
  // The one-row form leaves the second row's pointers alone, as it neither reads nor writes
  // through them.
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

// Takes count before x, the reverse of EdgeOneRow. Both are u32, so the compiler will not notice
// them exchanged. The result is the x position after the edge.
template <bool Uyvy, bool Gray, bool Wide, bool Tall>
u32 EdgeTwoRow(CopyState* s, u32 count, u32 x) {
  EdgePairs<Uyvy, Gray, Wide, Tall>(s, count, 2);
  return x + count;
}

// The six slots of each main list run plain, plain, gray, wide, wide, gray and wide; the main
// routines write two output rows and have no line-doubled form. The eight edge pairs are ordered
// as a bit index, with gray as 1, wide as 2 and tall as 4, so entry 5 is gray and tall. Keep both
// orders when adding a routine, because the template arguments are the only sign of what a slot
// does.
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
      // No SSSE3 forms: the packed layouts are byte and word interleaves, which the SSE2 forms
      // already write with one unpack per 16 output bytes.
      {{3, nullptr}, {3, nullptr}, {2, nullptr}, {3, nullptr}, {3, nullptr}, {2, nullptr}},
      {{3, MainAvx2<U, false, false>},
       {3, MainAvx2<U, false, false>},
       {2, MainAvx2<U, true, false>},
       {3, MainAvx2<U, false, true>},
       {3, MainAvx2<U, false, true>},
       {2, MainAvx2<U, true, true>}},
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

// Row 0 belongs to YUY2 and row 1 to UYVY.
TallStrategyState g_tall[2][kTallWords];
AlignStrategyState g_align[2][kAlignWords];

// Makes a position even together with the matching source position; false when nothing is
// left.
bool EvenStart(u32* dest, u32* src, u32* length) {
  // An odd destination gives up its first pixel, and an odd source moves along with it: dest 3,
  // src 5, length 10 become 4, 6, 8. An even source stays, so dest 3, src 4 become 4, 4 and the
  // picture lands one pixel later.
  if (*dest & 1) {
    if (*length == 0) return false;
    *dest += 1;
    *length -= 1;
    if (*src & 1) *src += 1;
  } else if (*src & 1) {
    // Here only the source moves: dest 4, src 5, length 10 become 4, 6, 8, and the picture lands
    // one pixel earlier.
    if (*length == 0) return false;
    *src += 1;
    *length -= 1;
  }
  *length &= ~1u;
  // Rounding down can empty the span: a length of 1 becomes 0 and there is nothing to copy.
  return *length != 0;
}

// A null src means a plane without picture data: it is filled with 128, the neutral chroma value,
// and srcPitch is ignored.
void CopyPlaneRows(u8* dest, ptrdiff_t destPitch, const u8* src, ptrdiff_t srcPitch, u32 bytes,
                   u32 rows) {
  // Rows that follow each other without a gap on both sides are one block: one copy.
  if (rows > 1 && destPitch == ptrdiff_t(bytes) && (!src || srcPitch == destPitch)) {
    // Widened before multiplying so that a large plane does not overflow 32 bits.
    if (src) memcpy(dest, src, size_t(bytes) * rows);
    else memset(dest, 128, size_t(bytes) * rows);
    return;
  }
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
  // Back to counting from dest. With shift 1, destX 1 counts as 2 and stays, while destX 0 counts
  // as 1, moves to 2 and comes back as 1, losing one pixel of width.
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
  // The rectangle goes to the driver as given; the even start of CopyPackedYuvRect is applied to
  // whole rectangles only.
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

// Copies one to one: of copyFlags only the chroma swap and gray bits have an effect here.
void YUV_blit_YV12(u8* dest, u32 destX, u32 destY, s32 pitch, u32 destHeight, PlaneSet* planes,
                   u32 srcX, u32 srcY, u32 width, u32 height, u32 copyFlags) {
  if (!dest || !planes || pitch < 0) return;
  // Chroma is halved in both directions, so x and y must both start even and cover even lengths; a
  // rectangle one pixel wide or high copies nothing.
  if (!EvenStart(&destX, &srcX, &width) || !EvenStart(&destY, &srcY, &height)) return;
  const Plane& y = planes->Planes[kPlaneY];
  if (!y.Data) return;
  const ptrdiff_t p = pitch, half = pitch / 2;
  CopyPlaneRows(dest + (ptrdiff_t)destY * p + destX, p, y.Data + (ptrdiff_t)srcY * y.Pitch + srcX,
                y.Pitch, width, height);
  const bool swap = (copyFlags & kCopySwapChroma) != 0;
  const Plane& cr = planes->Planes[swap ? kPlaneChroma2 : kPlaneChroma1];
  const Plane& cb = planes->Planes[swap ? kPlaneChroma1 : kPlaneChroma2];
  // If either chroma plane lacks data, both are filled as neutral, since one alone would tint the
  // picture.
  const bool gray = (copyFlags & kCopyGray) || !cr.Data || !cb.Data;
  // V follows the luma and U follows V. With pitch 640 and destHeight 480, V starts at byte 307200
  // and U at 307200 + 320 * 240 = 384000. destHeight must therefore be the height of the whole
  // buffer, not of the rectangle.
  u8* vPlane = dest + p * destHeight;
  u8* uPlane = vPlane + half * (destHeight / 2);
  // One offset serves both chroma planes, as they have the same size and pitch; the halves are
  // exact because destX and destY are even by now.
  const ptrdiff_t destOffset = (ptrdiff_t)(destY / 2) * half + destX / 2;
  CopyPlaneRows(vPlane + destOffset, half,
                gray ? nullptr : cr.Data + (ptrdiff_t)(srcY / 2) * cr.Pitch + srcX / 2, cr.Pitch,
                width / 2, height / 2);
  CopyPlaneRows(uPlane + destOffset, half,
                gray ? nullptr : cb.Data + (ptrdiff_t)(srcY / 2) * cb.Pitch + srcX / 2, cb.Pitch,
                width / 2, height / 2);
}
