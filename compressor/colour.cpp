/*
 * Turns BGRA pixels into studio-range luma, quarter-size chroma and a full-size alpha plane using
 * integer arithmetic alone. Work goes in pairs of rows: each 2x2 square gives one Cr and one Cb
 * from its channel sums, and up to four luma and alpha samples. A band fills its own right
 * padding, and the bottom padding is copied afterwards from finished rows. No state is kept
 * between calls, so bands write separate rows of the caller's planes.
 */
#include "compressor/colour.h"

#include <string.h>

PlaneSizes PlaneSizesOf(u32 width, u32 height) {
  PlaneSizes s;
  s.LumaWidth = (width + 7) & ~7u;
  s.LumaHeight = (height + 7) & ~7u;
  // Halving comes before rounding to 8, so chroma is not always half the padded luma: width 17
  // gives 24 and 16.
  s.ChromaWidth = (((width + 1) >> 1) + 7) & ~7u;
  s.ChromaHeight = (((height + 1) >> 1) + 7) & ~7u;
  return s;
}

// All terms are non-negative for luma, so the division truncates as a shift would; the chroma
// numerators can be negative, where C++ division truncates toward zero as wanted.
u8 LumaOf(u32 r, u32 g, u32 b) {
  // White gives 16 + 57552226 / 262144 = 235, black 16.
  return u8(16 + (s64(67371) * r + s64(132120) * g + s64(25690) * b + 131071) / 262144);
}

// The weights add up to 1, so any grey gives 128. Sums reach 1020: pure red gives 240, and cyan
// 17, since -111.4 truncates to -111.
u8 CrOf(u32 rs, u32 gs, u32 bs) {
  return u8(128 + (s64(115081) * rs - s64(96468) * gs - s64(18612) * bs + 524287) / 1048576);
}

u8 CbOf(u32 rs, u32 gs, u32 bs) {
  return u8(128 + (s64(115081) * bs - s64(38797) * rs - s64(76283) * gs + 524287) / 1048576);
}

namespace {

void PadRight(u8* plane, u32 width, u32 paddedWidth, u32 first, u32 end) {
  for (u32 row = first; row < end; ++row) {
    u8* p = plane + size_t(row) * paddedWidth;
    memset(p + width, p[width - 1], paddedWidth - width);
  }
}

// Each row copies the one above, so the last real row must already be padded on the right.
void PadBelow(u8* plane, u32 height, u32 paddedWidth, u32 paddedHeight) {
  for (u32 row = height; row < paddedHeight; ++row)
    memcpy(plane + size_t(row) * paddedWidth, plane + size_t(row - 1) * paddedWidth, paddedWidth);
}

}  // namespace

void ConvertFrameBand(const u8* pixels, ptrdiff_t pitch, u32 width, u32 height, u8* y, u8* cr,
                      u8* cb, u8* alpha, u32 first, u32 rows) {
  const PlaneSizes s = PlaneSizesOf(width, height);
  const u32 end = first + rows < height ? first + rows : height;
  // A band that ends above the bottom needs an even row count, because the pair's second row is
  // checked against height, not end.
  for (u32 row = first; row < end; row += 2) {
    const u8* top = pixels + ptrdiff_t(row) * pitch;
    const u8* bottom = row + 1 < height ? top + pitch : top;
    const size_t lumaAt = size_t(row) * s.LumaWidth;
    u8* yTop = y + lumaAt;
    u8* aTop = alpha + lumaAt;
    const bool twoRows = row + 1 < height;
    for (u32 col = 0; col < width; col += 2) {
      // At an odd edge the sample is repeated, keeping four terms in the sums that CrOf and CbOf
      // scale for.
      const u32 next = col + 1 < width ? col + 1 : col;
      const u8* q[4] = {top + 4 * col, top + 4 * next, bottom + 4 * col, bottom + 4 * next};
      u32 rs = 0, gs = 0, bs = 0;
      for (const u8* p : q) {
        bs += p[0];
        gs += p[1];
        rs += p[2];
      }
      const u32 c = (row / 2) * s.ChromaWidth + col / 2;
      cr[c] = CrOf(rs, gs, bs);
      cb[c] = CbOf(rs, gs, bs);
      for (u32 k = 0; k < 4; ++k) {
        if ((k & 1) && next == col) continue;
        if ((k & 2) && !twoRows) continue;
        const size_t at = (k & 2 ? s.LumaWidth : 0) + col + (k & 1);
        yTop[at] = LumaOf(q[k][2], q[k][1], q[k][0]);
        aTop[at] = q[k][3];
      }
    }
  }
  if (first >= end) return;
  const u32 chromaWidth = (width + 1) / 2;
  PadRight(y, width, s.LumaWidth, first, end);
  PadRight(alpha, width, s.LumaWidth, first, end);
  PadRight(cr, chromaWidth, s.ChromaWidth, first / 2, (end + 1) / 2);
  PadRight(cb, chromaWidth, s.ChromaWidth, first / 2, (end + 1) / 2);
}

void ConvertFramePadBelow(u32 width, u32 height, u8* y, u8* cr, u8* cb, u8* alpha) {
  const PlaneSizes s = PlaneSizesOf(width, height);
  const u32 chromaHeight = (height + 1) / 2;
  PadBelow(y, height, s.LumaWidth, s.LumaHeight);
  PadBelow(alpha, height, s.LumaWidth, s.LumaHeight);
  PadBelow(cr, chromaHeight, s.ChromaWidth, s.ChromaHeight);
  PadBelow(cb, chromaHeight, s.ChromaWidth, s.ChromaHeight);
}

void ConvertFrame(const u8* pixels, ptrdiff_t pitch, u32 width, u32 height, u8* y, u8* cr,
                  u8* cb, u8* alpha) {
  ConvertFrameBand(pixels, pitch, width, height, y, cr, cb, alpha, 0, height);
  ConvertFramePadBelow(width, height, y, cr, cb, alpha);
}
