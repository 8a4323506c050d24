#include "decoder/video_rows.h"

#include "decoder/video_decoder.h"
#include "decoder/video_kernels.h"

// The bundle positions the Skip runs and motion copies take, and the plane's sizes, are kept in
// locals: the pixel stores could otherwise alias the bundles and the geometry, sending the
// positions to memory and reloading the sizes after every block.
// Only the other blocks read bits and can run the stream out, so the check follows them alone.
bool VideoDecRow(PlaneState& st, const PlaneGeometry& g, u32 y, u32* counter) {
  const RowMap map = VideoDecRowMapOf(g, y / 8);
  Bundle& types = st.Bundles[kBundleBlockTypes];
  Bundle& motionX = st.Bundles[kBundleMotionX];
  Bundle& motionY = st.Bundles[kBundleMotionY];
  const u8* const typeValues = types.Bytes;
  const u8* const xValues = motionX.Bytes;
  const u8* const yValues = motionY.Bytes;
  u32 typePos = types.Pos, xPos = motionX.Pos, yPos = motionY.Pos;
  const u32 typeEnd = types.End, xEnd = motionX.End, yEnd = motionY.End;
  // With one plane for both frames a motion source may overlap its block: it is copied through
  // a scratch block then.
  const bool separate = g.Ref != g.Dst;
  const ptrdiff_t pitch = g.Pitch;
  const u32 width = g.Width;
  u8* const dstRow = g.Dst + ptrdiff_t(y) * pitch;
  const u8* const refRow = g.Ref + ptrdiff_t(y) * pitch;
  const u8* const ref = g.Ref;
  const s32 maxX = s32(width) - 8, maxY = s32(g.Height) - 8;
  bool more = true;
  for (u32 x = 0; x < width;) {
    const u32 type = typePos < typeEnd ? typeValues[typePos] : u32(kBlockSkip);
    // Motion copies are tested for first: they are most of the blocks of a moving picture,
    // where Skip blocks come as runs and take one pass of the loop each.
    if (type == kBlockMotionCopy && separate) {
      ++typePos;
      const s32 sx = s32(x) + (xPos < xEnd ? s8(xValues[xPos++]) : 0);
      const s32 sy = s32(y) + (yPos < yEnd ? s8(yValues[yPos++]) : 0);
      VideoDecCopyBlock(VideoDecMotionSource(ref, pitch, maxX, maxY, sx, sy), pitch, dstRow + x, pitch);
      VideoDecMarkBlock(map, x / 8);
      x += 8;
      continue;
    }
    if (type == kBlockSkip) {
      // The run of Skip blocks from here; a type bundle that has run out gives Skip blocks.
      const u32 most = (width - x) / 8;
      u32 n = most;
      if (typePos < typeEnd) {
        n = VideoDecSkipRunLength(typeValues, typePos, typeEnd, most);
        typePos += n;
        if (typePos >= typeEnd) n = most;
      }
      if (separate) VideoDecCopyBlocks(refRow + x, dstRow + x, pitch, n);
      *counter += VideoDecUnchangedBlocks(map, x / 8, n);
      x += 8 * n;
      continue;
    }
    // The draws of the other blocks take their values from the bundles themselves.
    types.Pos = typePos + 1;
    motionX.Pos = xPos;
    motionY.Pos = yPos;
    const u32 bx = x / 8;
    u8* const dst = dstRow + x;
    u32 advance = 8;
    bool drawn = true;
    switch (type) {
      case kBlockScaled:
        // A 16x16 area: both halves are marked, in both of its block rows, and the area is
        // drawn by the block of the first.
        if (x + 8 < width) VideoDecMarkBlock(map, bx + 1);
        if (((y / 8) & 1) == 0) VideoDecDrawScaled(st, g, x, y);
        advance = 16;
        break;
      case kBlockMotionCopy: VideoDecDrawMotionCopy(st, g, x, y, dst); break;
      case kBlockRunFill: VideoDecDrawRunFill(st, dst, pitch); break;
      case kBlockMotionResidue: VideoDecDrawMotionResidue(st, g, x, y, dst); break;
      case kBlockIntraDct: VideoDecDrawIntraDct(st, dst, pitch); break;
      case kBlockFill: VideoDecDrawFill(st, dst, pitch); break;
      case kBlockInterDct: VideoDecDrawInterDct(st, g, x, y, dst); break;
      case kBlockPattern: VideoDecDrawPattern(st, dst, pitch); break;
      case kBlockRaw: VideoDecDrawRaw(st, dst, pitch); break;
      default: drawn = false;  // 10 to 15 keep what the plane held
    }
    if (drawn) VideoDecMarkBlock(map, bx);
    x += advance;
    typePos = types.Pos;
    xPos = motionX.Pos;
    yPos = motionY.Pos;
    if (BitsOverrun(&st.Reader)) {
      more = false;
      break;
    }
  }
  types.Pos = typePos;
  motionX.Pos = xPos;
  motionY.Pos = yPos;
  return more;
}
