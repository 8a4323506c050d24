// The plane decoder's fast kernels: its SSE2 forms and the ones that work a word at a time
// (block copies, the doubled and the two-colour blocks, the 32-byte stores of the block types'
// looks, the scans of Skip runs and of the changed-block map). Each says the plain rule it
// keeps; tests/decoder/test_fast_paths.cpp runs every one against a plain model of that rule
// at the shapes where they could part. No other file of the plane decoder uses intrinsics.
#ifndef DECODER_VIDEO_KERNELS_H
#define DECODER_VIDEO_KERNELS_H

#include <emmintrin.h>
#include <string.h>

#include "decoder/bitreader.h"
#include "qor_types.h"

// The kernels are inlined where they are used: most cost less than a call would, and the
// callers' constant arguments (pitches of 8, whole areas) are what they are written for.
#if defined(__GNUC__) || defined(__clang__)
#define QOR_KERNEL inline __attribute__((always_inline))
#else
#define QOR_KERNEL inline
#endif

// ---- stores and copies ----

// out[0..32) = the 8 bytes of `eight` (little-endian) four times.
QOR_KERNEL void VideoDecStoreCopies32(u8* out, u64 eight) {
  const __m128i wide = _mm_set1_epi64x(s64(eight));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), wide);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), wide);
}

// `value` (below 256) in each of the 8 bytes of a word.
QOR_KERNEL u64 VideoDecEightCopies(u32 value) { return 0x0101010101010101ull * value; }

// Four rows of 8 bytes; the addresses are the row pointer plus 0, 1, 2 and 3 pitches, which
// the processor forms without extra steps.
QOR_KERNEL void VideoDecCopyRows4(const u8* src, ptrdiff_t srcPitch, ptrdiff_t srcPitch3, u8* dst,
                                  ptrdiff_t dstPitch, ptrdiff_t dstPitch3) {
  u64 r0, r1, r2, r3;
  memcpy(&r0, src, 8);
  memcpy(&r1, src + srcPitch, 8);
  memcpy(&r2, src + 2 * srcPitch, 8);
  memcpy(&r3, src + srcPitch3, 8);
  memcpy(dst, &r0, 8);
  memcpy(dst + dstPitch, &r1, 8);
  memcpy(dst + 2 * dstPitch, &r2, 8);
  memcpy(dst + dstPitch3, &r3, 8);
}

// An 8x8 block: dst row r, bytes 0 to 7 = src row r's.
QOR_KERNEL void VideoDecCopyBlock(const u8* src, ptrdiff_t srcPitch, u8* dst, ptrdiff_t dstPitch) {
  const ptrdiff_t srcPitch3 = 3 * srcPitch, dstPitch3 = 3 * dstPitch;
  VideoDecCopyRows4(src, srcPitch, srcPitch3, dst, dstPitch, dstPitch3);
  VideoDecCopyRows4(src + 4 * srcPitch, srcPitch, srcPitch3, dst + 4 * dstPitch, dstPitch, dstPitch3);
}

// The moves of a row of blocks in CopyBlocks: 16 bytes each, from both ends of the row.
const u32 kCopyMove = 16;
// Rows up to this many blocks go as moves; longer ones through memcpy, which repays its call.
const u32 kCopyMovesUpTo = 7;
static_assert(8 * kCopyMovesUpTo <= 4 * kCopyMove, "two moves from each end cover a row of moves");
static_assert(2 * 8 >= kCopyMove, "a row of two blocks holds a move from each end");

// Eight rows of n blocks side by side (n at least 1; source and destination in different
// planes): dst row r, bytes 0 to 8n - 1 = src row r's. Rows of two to four blocks go as a
// move from each end, five to seven as two from each end (they overlap where the row is
// shorter than the moves), longer ones through memcpy.
QOR_KERNEL void VideoDecCopyBlocks(const u8* src, u8* dst, ptrdiff_t pitch, u32 n) {
  if (n == 1) {
    VideoDecCopyBlock(src, pitch, dst, pitch);
    return;
  }
  const u32 bytes = 8 * n;
  if (n > kCopyMovesUpTo) {
    for (u32 r = 0; r < 8; ++r, src += pitch, dst += pitch) memcpy(dst, src, bytes);
  } else if (bytes <= 2 * kCopyMove) {
    for (u32 r = 0; r < 8; ++r, src += pitch, dst += pitch) {
      memcpy(dst, src, kCopyMove);
      memcpy(dst + bytes - kCopyMove, src + bytes - kCopyMove, kCopyMove);
    }
  } else {
    for (u32 r = 0; r < 8; ++r, src += pitch, dst += pitch) {
      memcpy(dst, src, kCopyMove);
      memcpy(dst + kCopyMove, src + kCopyMove, kCopyMove);
      memcpy(dst + bytes - 2 * kCopyMove, src + bytes - 2 * kCopyMove, kCopyMove);
      memcpy(dst + bytes - kCopyMove, src + bytes - kCopyMove, kCopyMove);
    }
  }
}

// ---- Scaled and Pattern blocks ----

// Writes an 8x8 block (pitch 8) with every pixel doubled into the part of a 16x16 area that
// lies within cols x rows pixels of the area's corner: pixel (x, y) of that part = src[(y / 2)
// * 8 + x / 2]. The scalar form is the rule, and the SSE2 form's for clipped areas.
QOR_KERNEL void VideoDecDoubleBlockScalar(const u8* src, u8* dst, ptrdiff_t pitch, u32 cols, u32 rows) {
  if (cols > 16) cols = 16;
  if (rows > 16) rows = 16;
  for (u32 y = 0; y < rows; ++y, dst += pitch) {
    const u8* s = src + (y / 2) * 8;
    for (u32 x = 0; x < cols; ++x) dst[x] = s[x / 2];
  }
}

QOR_KERNEL void VideoDecDoubleBlock(const u8* src, u8* dst, ptrdiff_t pitch, u32 cols, u32 rows) {
  if (cols < 16 || rows < 16) {
    VideoDecDoubleBlockScalar(src, dst, pitch, cols, rows);
    return;
  }
  // Each source row, its bytes paired with themselves, is two rows of the area.
  for (u32 y = 0; y < 8; ++y, dst += 2 * pitch) {
    const __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8 * y));
    const __m128i doubled = _mm_unpacklo_epi8(row, row);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), doubled);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + pitch), doubled);
  }
}

// A Pattern block: pixel x of row y is c1 where bit x of rows[y] is set, else c0.
QOR_KERNEL void VideoDecPatternBlockScalar(const u8 rows[8], u8 c0, u8 c1, u8* dst, ptrdiff_t pitch) {
  for (u32 y = 0; y < 8; ++y, dst += pitch)
    for (u32 x = 0; x < 8; ++x) dst[x] = (rows[y] >> x) & 1 ? c1 : c0;
}

QOR_KERNEL void VideoDecPatternBlock(const u8 rows[8], u8 c0, u8 c1, u8* dst, ptrdiff_t pitch) {
  // Each row byte spread over its row's 8 lanes, two rows to a register; a lane whose bit is
  // set becomes all ones and picks c1.
  const __m128i bits = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
  const __m128i low = _mm_set1_epi8(s8(c0));
  const __m128i diff = _mm_set1_epi8(s8(c0 ^ c1));
  const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows));
  const __m128i bytes2 = _mm_unpacklo_epi8(packed, packed);  // r0 r0 r1 r1 .. r7 r7
  const __m128i lo4 = _mm_unpacklo_epi16(bytes2, bytes2);    // rows 0-3, 4 lanes each
  const __m128i hi4 = _mm_unpackhi_epi16(bytes2, bytes2);    // rows 4-7
  const __m128i pairs[4] = {_mm_unpacklo_epi32(lo4, lo4), _mm_unpackhi_epi32(lo4, lo4),
                            _mm_unpacklo_epi32(hi4, hi4), _mm_unpackhi_epi32(hi4, hi4)};
  for (u32 i = 0; i < 4; ++i, dst += 2 * pitch) {
    const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(pairs[i], bits), bits);
    const __m128i px = _mm_xor_si128(low, _mm_and_si128(set, diff));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), px);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + pitch), _mm_srli_si128(px, 8));
  }
}

// ---- bytes that are 0, eight a look ----

// The bytes of v that are 0: a byte's top bit survives the mask exactly when the byte is 0,
// and the multiply sums the eight flags into the top byte.
QOR_KERNEL u32 VideoDecZeroBytes(u64 v) {
  const u64 low7 = 0x7F7F7F7F7F7F7F7Full, ones = 0x0101010101010101ull;
  const u64 zero = ~(((v & low7) + low7) | v | low7);
  return u32(((zero >> 7) * ones) >> 56);
}

// The zero bytes below the lowest byte of v that is not zero (v not 0).
QOR_KERNEL u32 VideoDecLowZeroBytes(u64 v) {
#if defined(__GNUC__) || defined(__clang__)
  return u32(__builtin_ctzll(v)) >> 3;
#else
  u32 n = 0;
  for (; (v & 0xFF) == 0; v >>= 8) ++n;
  return n;
#endif
}

// The 1 to 7 bytes row[from, from + n) as the low bytes of a word whose other bytes are 0xFF,
// loaded through 8 bytes of the row (`length` bytes long, at least 8) that hold them: the ends
// of runs looked at without a loop of single bytes, which would end at a guess.
QOR_KERNEL u64 VideoDecTailBytes(const u8* row, u32 length, u32 from, u32 n) {
  const u32 start = from < length - 8 ? from : length - 8;
  return (BitsLittleEndian64(row + start) >> (8 * (from - start))) | (~u64(0) << (8 * n));
}

// The entries of row[from, from + n) that are 0, the row being `length` entries long
// (from + n at most length): eight a look, and fewer at the end through TailBytes (when the
// row has 8).
QOR_KERNEL u32 VideoDecZeroEntries(const u8* row, u32 length, u32 from, u32 n) {
  u32 count = 0;
  for (; n >= 8; from += 8, n -= 8) count += VideoDecZeroBytes(BitsLittleEndian64(row + from));
  if (n == 0) return count;
  if (length < 8) {
    for (; n != 0; --n, ++from) count += row[from] == 0;
    return count;
  }
  return count + VideoDecZeroBytes(VideoDecTailBytes(row, length, from, n));
}

// ---- Skip runs ----

// How many of values[pos], values[pos + 1], ... are 0 (Skip) before the first that is not,
// counting at most `most` and none at or past `end` (pos at most end): eight a look while
// eight are left, and the rest through TailBytes (when there are 8 values).
QOR_KERNEL u32 VideoDecSkipRunLength(const u8* values, u32 pos, u32 end, u32 most) {
  const u32 limit = end - pos < most ? end - pos : most;
  u32 n = 0;
  for (; n + 8 <= limit; n += 8) {
    const u64 v = BitsLittleEndian64(values + pos + n);
    if (v != 0) return n + VideoDecLowZeroBytes(v);
  }
  const u32 left = limit - n;
  if (left == 0) return n;
  if (end < 8) {
    while (n < limit && values[pos + n] == 0) ++n;
    return n;
  }
  return n + VideoDecLowZeroBytes(VideoDecTailBytes(values, end, pos + n, left));
}

// ---- the changed-block map ----

// The changed-map entries of one block row: block bx has entry Entries[bx >> Shift] when
// bx < Markable; blocks past the map's row have none. Shift is 1 where an entry covers 2 x 2
// blocks (Y and alpha) and 0 where it covers one (chroma).
struct RowMap {
  u8* Entries;
  u32 Shift;
  u32 Markable;
};

// The map row of block row by, for a map of blocksPerRow entries a row.
QOR_KERNEL RowMap VideoDecRowMap(u8* map, u32 blocksPerRow, u32 shift, u32 by) {
  return {map + ptrdiff_t(by >> shift) * blocksPerRow, shift, blocksPerRow << shift};
}

QOR_KERNEL void VideoDecMarkBlock(const RowMap& map, u32 bx) {
  if (bx < map.Markable) map.Entries[bx >> map.Shift] = 1;
}

// The blocks bx to bx + n - 1 whose map entries are 0 (blocks without an entry count none).
// Where two blocks share an entry (Y and alpha), an entry counts twice unless the run starts in
// its second block or ends in its first.
QOR_KERNEL u32 VideoDecUnchangedBlocks(const RowMap& map, u32 bx, u32 n) {
  const u32 end = bx + n < map.Markable ? bx + n : map.Markable;
  if (end <= bx) return 0;
  const u32 length = map.Markable >> map.Shift;
  if (map.Shift == 0) return VideoDecZeroEntries(map.Entries, length, bx, end - bx);
  const u32 first = bx >> 1, last = (end + 1) >> 1;
  u32 count = 2 * VideoDecZeroEntries(map.Entries, length, first, last - first);
  count -= (bx & 1) & u32(map.Entries[first] == 0);
  count -= (end & 1) & u32(map.Entries[(end - 1) >> 1] == 0);
  return count;
}

#endif
