// Block reconstruction: how each block type is drawn from its bundle values and its own bits.
// The row scan (decoder/video_rows.h) takes each block's type, draws Skip runs and the motion
// copies between different planes itself, calls the draw of every other type here and marks
// the changed-block map. The draws that are a few moves and calls are inline, so that the row
// scan draws them without a call of its own; RunFill, IntraDct and Scaled blocks, which loop or
// transform, are drawn in video_blocks.cpp.
#ifndef DECODER_VIDEO_BLOCKS_H
#define DECODER_VIDEO_BLOCKS_H

#include <string.h>

#include "decoder/bitreader.h"
#include "decoder/idct.h"
#include "decoder/residue.h"
#include "decoder/video_bundles.h"
#include "decoder/video_decoder.h"
#include "decoder/video_kernels.h"
#include "qor_types.h"

// The plane a decode draws: its pixels, the previous frame's (may be the same plane), and the
// changed-block map it marks.
struct PlaneGeometry {
  u8* Dst;
  const u8* Ref;
  u32 Width, Height;  // multiples of 8
  ptrdiff_t Pitch;
  u8* Map;
  u32 BlocksPerRow;  // of Map
  u32 MapShift;      // RowMap's Shift for this plane
};

// RowMap's Shift for a plane kind: a Y or alpha entry covers 2 x 2 blocks, a chroma entry one.
inline u32 VideoDecMapShift(u32 planeKind) { return planeKind == kPlaneKindChroma ? 0 : 1; }

inline RowMap VideoDecRowMapOf(const PlaneGeometry& g, u32 by) {
  return VideoDecRowMap(g.Map, g.BlocksPerRow, g.MapShift, by);
}

// Where the previous plane's block at (sx, sy) starts, kept inside the plane: maxX and maxY
// are its width and height less 8.
QOR_KERNEL const u8* VideoDecMotionSource(const u8* ref, ptrdiff_t pitch, s32 maxX, s32 maxY, s32 sx, s32 sy) {
  sx = sx < 0 ? 0 : sx > maxX ? maxX : sx;
  sy = sy < 0 ? 0 : sy > maxY ? maxY : sy;
  return ref + sy * pitch + sx;
}

// The previous plane's block at (x, y) displaced by the next motion vector, as an 8x8 block of
// pitch 8 (so that it may overlap the block it goes to).
QOR_KERNEL void VideoDecMotionBlock(PlaneState& st, const PlaneGeometry& g, u32 x, u32 y, u8 out[64]) {
  const s32 sx = s32(x) + s8(TakeByte(st.Bundles[kBundleMotionX]));
  const s32 sy = s32(y) + s8(TakeByte(st.Bundles[kBundleMotionY]));
  const u8* src = VideoDecMotionSource(g.Ref, g.Pitch, s32(g.Width) - 8, s32(g.Height) - 8, sx, sy);
  VideoDecCopyBlock(src, g.Pitch, out, 8);
}

// The draws of the block at (x, y), whose top left pixel is dst.

// A motion copy through a scratch block (one plane for both frames).
QOR_KERNEL void VideoDecDrawMotionCopy(PlaneState& st, const PlaneGeometry& g, u32 x, u32 y, u8* dst) {
  u8 block[64];
  VideoDecMotionBlock(st, g, x, y, block);
  VideoDecCopyBlock(block, 8, dst, g.Pitch);
}

QOR_KERNEL void VideoDecDrawMotionResidue(PlaneState& st, const PlaneGeometry& g, u32 x, u32 y, u8* dst) {
  u8 block[64];
  VideoDecMotionBlock(st, g, x, y, block);
  const u32 limit = BitsGet(&st.Reader, 7);
  VideoDecAddResidue(dst, block, g.Pitch, &st.Reader, limit);
}

QOR_KERNEL void VideoDecDrawInterDct(PlaneState& st, const PlaneGeometry& g, u32 x, u32 y, u8* dst) {
  u8 block[64];
  VideoDecMotionBlock(st, g, x, y, block);
  s16 coeffs[64];
  coeffs[0] = s16(TakeWord(st.Bundles[kBundleInterDc]));
  VideoDecReadDctCoeffs(coeffs, &st.Reader);
  VideoDecIdctAdd(coeffs, BitsGet(&st.Reader, 4), dst, g.Pitch, block);
}

QOR_KERNEL void VideoDecDrawFill(PlaneState& st, u8* dst, ptrdiff_t pitch) {
  const u8 c = TakeColour(st);
  for (u32 r = 0; r < 8; ++r) memset(dst + ptrdiff_t(r) * pitch, c, 8);
}

// Two colours from the Colours bundle, then eight row bytes from the Patterns bundle.
QOR_KERNEL void VideoDecDrawPattern(PlaneState& st, u8* dst, ptrdiff_t pitch) {
  const u8 c0 = TakeColour(st);
  const u8 c1 = TakeColour(st);
  u8 spare[8];
  VideoDecPatternBlock(TakeBytes(st.Bundles[kBundlePatterns], spare, 8), c0, c1, dst, pitch);
}

// 64 colours, row by row.
QOR_KERNEL void VideoDecDrawRaw(PlaneState& st, u8* dst, ptrdiff_t pitch) {
  u8 spare[64];
  VideoDecCopyBlock(TakeBytes(st.Bundles[kBundleColours], spare, 64), 8, dst, pitch);
}

void VideoDecDrawRunFill(PlaneState& st, u8* dst, ptrdiff_t pitch);

void VideoDecDrawIntraDct(PlaneState& st, u8* dst, ptrdiff_t pitch);

// A Scaled block in an even block row: the next SubBlockTypes value's block doubled into the
// 16x16 area at (x, y), clipped at the plane's edges (other sub-types draw nothing).
void VideoDecDrawScaled(PlaneState& st, const PlaneGeometry& g, u32 x, u32 y);

#endif
