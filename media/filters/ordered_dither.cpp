// Ordered dither. A pixel is dithered only where its 3 x 3 neighbourhood is neither dark
// (every channel below 32), nearly flat (the three channel ranges add up to 4 or less) nor an
// edge (16 or more): there quantising either shows or would only add noise. The position
// counter steps down its row part before each inner row and its column part before each inner
// pixel, so the pattern moves on across rows.
#include "media/filters/ordered_dither.h"

#include <emmintrin.h>
#include <string.h>

const u8 kDitherMatrix[64] = {
    0, 11, 3, 14, 1, 12, 3, 15, 8, 4, 11, 7, 8, 5, 11, 7,   //
    2, 13, 1, 12, 2, 14, 2, 13, 9, 6, 8, 5, 10, 6, 9, 5,    //
    0, 12, 3, 15, 0, 12, 3, 14, 8, 4, 11, 7, 8, 4, 11, 7,   //
    2, 14, 1, 13, 2, 14, 1, 13, 10, 6, 9, 5, 10, 6, 9, 5,   //
};

namespace {

const u32 kChunk = 256;
// Rows of a chunk with room for the last group of four to run past the columns read.
const u32 kChunkRoom = kChunk + 8;
const u32 kCounterStart = 56;
const u32 kRowBits = 7, kColumnStep = 8, kCounterMask = 63;
const u32 kFlatAtMost = 4, kEdgeFrom = 16;
// The bits of 32 and above in blue, green and red: clear when every maximum is below 32.
const u32 kDarkBits = 0x00E0E0E0u;

void Put(u8* out, u32 pixel) {
  out[0] = u8(pixel);
  out[1] = u8(pixel >> 8);
  out[2] = u8(pixel >> 16);
}

void CopyRow(const FrameRows* source, u32 y, u32 width, u8* out) {
  u32 px[kChunk];
  for (u32 x0 = 0; x0 < width; x0 += kChunk) {
    const u32 n = width - x0 < kChunk ? width - x0 : kChunk;
    FrameReadRow(source, y, x0, n, px);
    for (u32 i = 0; i < n; ++i) Put(out + 3 * size_t(x0 + i), px[i]);
  }
}

// Whether the pixel with this neighbourhood maximum and range (per channel, top byte left
// out) is dithered.
bool Dithers(u32 maximum, u32 range) {
  const bool dark = (maximum & kDarkBits) == 0;
  const u32 rangeSum = ArgbChannel(range, 0) + ArgbChannel(range, 1) + ArgbChannel(range, 2);
  return !dark && rangeSum > kFlatAtMost && rangeSum < kEdgeFrom;
}

__m128i Load4(const u32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void Store4(u32* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Per byte maxima and ranges of the 3 x 3 neighbourhoods of the n inner pixels of three rows
// (n + 2 columns), four pixels at a time: each column's extremes first, then three columns'.
void Neighbourhoods(const u32 rows[3][kChunkRoom], u32 n, u32* maxima, u32* ranges) {
  u32 colMax[kChunkRoom], colMin[kChunkRoom];
  for (u32 c = 0; c < n + 2; c += 4) {
    const __m128i a = Load4(rows[0] + c), b = Load4(rows[1] + c), e = Load4(rows[2] + c);
    Store4(colMax + c, _mm_max_epu8(_mm_max_epu8(a, b), e));
    Store4(colMin + c, _mm_min_epu8(_mm_min_epu8(a, b), e));
  }
  for (u32 i = 0; i < n; i += 4) {
    const __m128i hi = _mm_max_epu8(_mm_max_epu8(Load4(colMax + i), Load4(colMax + i + 1)),
                                    Load4(colMax + i + 2));
    const __m128i lo = _mm_min_epu8(_mm_min_epu8(Load4(colMin + i), Load4(colMin + i + 1)),
                                    Load4(colMin + i + 2));
    Store4(maxima + i, hi);
    Store4(ranges + i, _mm_sub_epi8(hi, lo));
  }
}

u32 Quantised(u32 pixel, u32 threshold) {
  u32 v = 0;
  for (u32 k = 0; k < 3; ++k) {
    const u32 c = ArgbChannel(pixel, k);
    u32 q = (c >> 4) + ((c & 15) > threshold ? 1 : 0);
    q *= 16;
    v |= (q > 255 ? 255 : q) << (8 * k);
  }
  return v;
}

}  // namespace

void OrderedDither(const FrameRows* source, u8* dst, u32 width, u32 height) {
  const size_t pitch = 3 * size_t(width);
  if (width < 3 || height < 3) {
    for (u32 y = 0; y < height; ++y) CopyRow(source, y, width, dst + y * pitch);
    return;
  }
  CopyRow(source, 0, width, dst);
  CopyRow(source, height - 1, width, dst + (height - 1) * pitch);
  u32 rows[3][kChunkRoom], maxima[kChunkRoom], ranges[kChunkRoom];
  memset(rows, 0, sizeof rows);
  u32 counter = kCounterStart;
  for (u32 y = 1; y + 1 < height; ++y) {
    u8* out = dst + y * pitch;
    counter = (counter & ~kRowBits) | ((counter - 1) & kRowBits);
    for (u32 x0 = 1; x0 + 1 < width; x0 += kChunk) {
      const u32 n = width - 1 - x0 < kChunk ? width - 1 - x0 : kChunk;
      for (u32 d = 0; d < 3; ++d) FrameReadRow(source, y - 1 + d, x0 - 1, n + 2, rows[d]);
      if (x0 == 1) Put(out, rows[1][0]);
      if (x0 + n + 1 == width) Put(out + 3 * size_t(width - 1), rows[1][n + 1]);
      Neighbourhoods(rows, n, maxima, ranges);
      for (u32 i = 0; i < n; ++i) {
        counter = (counter - kColumnStep) & kCounterMask;
        const u32 p = rows[1][i + 1];
        Put(out + 3 * size_t(x0 + i),
            Dithers(maxima[i], ranges[i]) ? Quantised(p, kDitherMatrix[counter]) : p);
      }
    }
  }
}
