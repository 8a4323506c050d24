// Deinterlace, colour filters and median. Rows are fetched in chunks of columns into small
// buffers on the stack, so no pass allocates.
#include "media/filters/frame_filters.h"

#include <emmintrin.h>
#include <math.h>
#include <string.h>

namespace {

const u32 kChunk = 256;

u32* RowOf(u32* dst, u32 width, u32 y) { return dst + size_t(y) * width; }

void CopyRows(const FrameRows* source, u32* dst, u32 width, u32 y0, u32 y1) {
  for (u32 y = y0; y < y1; ++y) FrameReadRow(source, y, 0, width, RowOf(dst, width, y));
}

// ---- Deinterlace

u32 Average(u32 a, u32 b) {
  // Per byte (a + b) / 2 without carries between the bytes.
  return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

u32 Blend(u32 kept, u32 other) {
  u32 v = 0;
  for (u32 k = 0; k < 4; ++k) {
    const u32 s = 3 * ArgbChannel(kept, k) + ArgbChannel(other, k);
    v |= (s >> 2) << (8 * k);
  }
  return v;
}

u32 PartnerRow(u32 row, bool oddField, u32 height) {
  if (oddField) return row - 1;
  return row + 1 < height ? row + 1 : row - 1;
}

// Kept row `row` (blended when asked) into out.
void KeptRow(const FrameRows* source, u32 row, bool oddField, bool blend, u32 width, u32 height,
             u32* out) {
  FrameReadRow(source, row, 0, width, out);
  if (!blend) return;
  const u32 partner = PartnerRow(row, oddField, height);
  u32 other[kChunk];
  for (u32 x0 = 0; x0 < width; x0 += kChunk) {
    const u32 n = width - x0 < kChunk ? width - x0 : kChunk;
    FrameReadRow(source, partner, x0, n, other);
    for (u32 i = 0; i < n; ++i) out[x0 + i] = Blend(out[x0 + i], other[i]);
  }
}

// ---- Colour filters

void ApplyTable(const FrameRows* source, u32* dst, u32 width, u32 height, const u8* table) {
  for (u32 y = 0; y < height; ++y) {
    u32* row = RowOf(dst, width, y);
    FrameReadRow(source, y, 0, width, row);
    for (u32 x = 0; x < width; ++x) {
      const u32 p = row[x];
      row[x] = (p & 0xFF000000u) | u32(table[ArgbChannel(p, 2)]) << 16 |
               u32(table[ArgbChannel(p, 1)]) << 8 | table[ArgbChannel(p, 0)];
    }
  }
}

// ---- Median, four pixels at a time: every byte of an SSE2 register is one channel of one
// pixel, and byte-wise minimum and maximum sort them all at once.

void SortThree(__m128i& a, __m128i& b, __m128i& c) {
  __m128i t = _mm_min_epu8(a, b);
  b = _mm_max_epu8(a, b);
  a = t;
  t = _mm_min_epu8(b, c);
  c = _mm_max_epu8(b, c);
  b = t;
  t = _mm_min_epu8(a, b);
  b = _mm_max_epu8(a, b);
  a = t;
}

__m128i MedianOfThree(__m128i a, __m128i b, __m128i c) {
  return _mm_max_epu8(_mm_min_epu8(a, b), _mm_min_epu8(_mm_max_epu8(a, b), c));
}

__m128i Load4(const u32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store4(u32* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Rows of a chunk with room for the last group of four to run past the columns read.
const u32 kChunkRoom = kChunk + 8;

}  // namespace

void Deinterlace(const FrameRows* source, u32 mode, u32* dst, u32 width, u32 height) {
  if (height < 2) {
    CopyRows(source, dst, width, 0, height);
    return;
  }
  const bool oddField = (mode & kDeinterlaceFieldMask) == kDeinterlaceOdd;
  const bool blend = (mode & kDeinterlaceBlend) != 0;
  u32 out = 0;
  for (u32 row = oddField ? 1 : 0; row < height; row += 2, out += 2) {
    KeptRow(source, row, oddField, blend, width, height, RowOf(dst, width, out));
    if (out == 0) continue;
    const u32* a = RowOf(dst, width, out - 2);
    const u32* b = RowOf(dst, width, out);
    u32* between = RowOf(dst, width, out - 1);
    for (u32 x = 0; x < width; ++x) between[x] = Average(a[x], b[x]);
  }
  const u32* last = RowOf(dst, width, out - 2);
  for (u32 y = out - 1; y < height; ++y) memcpy(RowOf(dst, width, y), last, 4 * size_t(width));
}

void FilterGamma(const FrameRows* source, u32* dst, u32 width, u32 height, float gamma) {
  static const float kByteScale = 0.003921569f;
  u8 table[256];
  for (u32 c = 0; c < 256; ++c) {
    const double v = pow(c * double(kByteScale), double(gamma)) * 255;
    table[c] = !(v > 0) ? 0 : v >= 255 ? 255 : u8(lrint(v));
  }
  ApplyTable(source, dst, width, height, table);
}

void FilterThreshold(const FrameRows* source, u32* dst, u32 width, u32 height, u32 level) {
  for (u32 y = 0; y < height; ++y) {
    u32* row = RowOf(dst, width, y);
    FrameReadRow(source, y, 0, width, row);
    for (u32 x = 0; x < width; ++x) {
      const u32 p = row[x];
      if (ArgbChannel(p, 0) <= level && ArgbChannel(p, 1) <= level && ArgbChannel(p, 2) <= level)
        row[x] = p & 0xFF000000u;
    }
  }
}

void FilterContrastClip(const FrameRows* source, u32* dst, u32 width, u32 height, u32 clip) {
  const s32 b = clip > 128 ? 128 : s32(clip);
  u8 table[256];
  for (s32 c = 0; c < 256; ++c)
    table[c] = c >= 255 - b ? 255 : c > b ? u8((c - b) * 255 / (255 - 2 * b)) : 0;
  ApplyTable(source, dst, width, height, table);
}

void FilterBrightness(const FrameRows* source, u32* dst, u32 width, u32 height, u32 percent) {
  u8 table[256];
  for (u32 c = 0; c < 256; ++c) {
    const u64 v = u64(c) * percent / 100;
    table[c] = v > 255 ? 255 : u8(v);
  }
  ApplyTable(source, dst, width, height, table);
}

void Median3x3(const FrameRows* source, u32* dst, u32 width, u32 height) {
  if (width < 3 || height < 3) {
    CopyRows(source, dst, width, 0, height);
    return;
  }
  CopyRows(source, dst, width, 0, 1);
  CopyRows(source, dst, width, height - 1, height);
  // The fifth smallest of nine values: with each of the three columns sorted, it is the median
  // of the largest low, the median of the middles and the smallest high. Each column is sorted
  // once and serves the three pixels beside it.
  u32 rows[3][kChunkRoom], low[kChunkRoom], middle[kChunkRoom], high[kChunkRoom],
      medians[kChunkRoom];
  memset(rows, 0, sizeof rows);
  memset(low, 0, sizeof low);
  memset(middle, 0, sizeof middle);
  memset(high, 0, sizeof high);
  for (u32 y = 1; y + 1 < height; ++y) {
    u32* out = RowOf(dst, width, y);
    // Inner columns 1 .. width - 2 in chunks, each read with one column either side.
    for (u32 x0 = 1; x0 + 1 < width; x0 += kChunk) {
      const u32 n = width - 1 - x0 < kChunk ? width - 1 - x0 : kChunk;
      for (u32 d = 0; d < 3; ++d) FrameReadRow(source, y - 1 + d, x0 - 1, n + 2, rows[d]);
      if (x0 == 1) out[0] = rows[1][0];
      if (x0 + n + 1 == width) out[width - 1] = rows[1][n + 1];
      for (u32 c = 0; c < n + 2; c += 4) {
        __m128i a = Load4(rows[0] + c), b = Load4(rows[1] + c), e = Load4(rows[2] + c);
        SortThree(a, b, e);
        Store4(low + c, a);
        Store4(middle + c, b);
        Store4(high + c, e);
      }
      for (u32 i = 0; i < n; i += 4) {
        const __m128i lowMax =
            _mm_max_epu8(_mm_max_epu8(Load4(low + i), Load4(low + i + 1)), Load4(low + i + 2));
        const __m128i highMin = _mm_min_epu8(_mm_min_epu8(Load4(high + i), Load4(high + i + 1)),
                                             Load4(high + i + 2));
        const __m128i mid =
            MedianOfThree(Load4(middle + i), Load4(middle + i + 1), Load4(middle + i + 2));
        Store4(medians + i, MedianOfThree(lowMax, mid, highMin));
      }
      memcpy(out + x0, medians, 4 * size_t(n));
    }
  }
}
