// Ordered dither. A pixel is dithered only where its 3 x 3 neighbourhood is neither dark
// (every channel below 32), nearly flat (the three channel ranges add up to 4 or less) nor an
// edge (16 or more): there quantising either shows or would only add noise. The position
// counter steps down its row part before each inner row and its column part before each inner
// pixel, so the pattern moves on across rows.
#include "media/ordered_dither.h"

const u8 kDitherMatrix[64] = {
    0, 11, 3, 14, 1, 12, 3, 15, 8, 4, 11, 7, 8, 5, 11, 7,   //
    2, 13, 1, 12, 2, 14, 2, 13, 9, 6, 8, 5, 10, 6, 9, 5,    //
    0, 12, 3, 15, 0, 12, 3, 14, 8, 4, 11, 7, 8, 4, 11, 7,   //
    2, 14, 1, 13, 2, 14, 1, 13, 10, 6, 9, 5, 10, 6, 9, 5,   //
};

namespace {

const u32 kChunk = 256;
const u32 kCounterStart = 56;
const u32 kRowBits = 7, kColumnStep = 8, kCounterMask = 63;
const u32 kDarkBelow = 32, kFlatAtMost = 4, kEdgeFrom = 16;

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

bool Dithers(const u32* rows[3], u32 i) {
  u32 rangeSum = 0;
  bool dark = true;
  for (u32 k = 0; k < 3; ++k) {
    u32 hi = 0, lo = 255;
    for (u32 d = 0; d < 3; ++d)
      for (u32 dx = 0; dx < 3; ++dx) {
        const u32 v = ArgbChannel(rows[d][i + dx], k);
        if (v > hi) hi = v;
        if (v < lo) lo = v;
      }
    if (hi >= kDarkBelow) dark = false;
    rangeSum += hi - lo;
  }
  return !dark && rangeSum > kFlatAtMost && rangeSum < kEdgeFrom;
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
  u32 buffers[3][kChunk + 2];
  const u32* rows[3] = {buffers[0], buffers[1], buffers[2]};
  u32 counter = kCounterStart;
  for (u32 y = 1; y + 1 < height; ++y) {
    u8* out = dst + y * pitch;
    counter = (counter & ~kRowBits) | ((counter - 1) & kRowBits);
    for (u32 x0 = 1; x0 + 1 < width; x0 += kChunk) {
      const u32 n = width - 1 - x0 < kChunk ? width - 1 - x0 : kChunk;
      for (u32 d = 0; d < 3; ++d) FrameReadRow(source, y - 1 + d, x0 - 1, n + 2, buffers[d]);
      if (x0 == 1) Put(out, buffers[1][0]);
      if (x0 + n + 1 == width) Put(out + 3 * size_t(width - 1), buffers[1][n + 1]);
      for (u32 i = 0; i < n; ++i) {
        counter = (counter - kColumnStep) & kCounterMask;
        const u32 p = buffers[1][i + 1];
        Put(out + 3 * size_t(x0 + i), Dithers(rows, i) ? Quantised(p, kDitherMatrix[counter]) : p);
      }
    }
  }
}
