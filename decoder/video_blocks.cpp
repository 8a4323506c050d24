#include "decoder/video_blocks.h"

#include <string.h>

#include "decoder/codec_tables.h"

namespace {

// The RunFill block as an 8x8 block of pitch 8: 4 bits of scan order, then runs of the Runs
// bundle, each a run flag and the run's length less one, of one colour or a colour each.
void RunFillBlock(PlaneState& st, u8 out[64]) {
  const u8* order = kRunScanOrders[BitsGet(&st.Reader, 4)];
  Bundle& runs = st.Bundles[kBundleRuns];
  u32 i = 0;
  while (i < 63) {
    const u32 same = BitsGet1(&st.Reader);
    u32 n = TakeByte(runs) + 1;
    if (n > 64 - i) n = 64 - i;
    if (same) {
      const u8 c = TakeColour(st);
      for (; n != 0; --n) out[order[i++]] = c;
    } else {
      for (; n != 0; --n) out[order[i++]] = TakeColour(st);
    }
  }
  if (i == 63) out[order[63]] = TakeColour(st);
}

// The Scaled block's 8x8 picture; false when its sub-type draws nothing.
bool ScaledSource(PlaneState& st, u32 subType, u8 out[64]) {
  switch (subType) {
    case kBlockRunFill: RunFillBlock(st, out); return true;
    case kBlockIntraDct: VideoDecDrawIntraDct(st, out, 8); return true;
    case kBlockFill: memset(out, TakeColour(st), 64); return true;
    case kBlockPattern: VideoDecDrawPattern(st, out, 8); return true;
    case kBlockRaw: VideoDecDrawRaw(st, out, 8); return true;
    default: return false;
  }
}

}  // namespace

void VideoDecDrawRunFill(PlaneState& st, u8* dst, ptrdiff_t pitch) {
  u8 block[64];
  RunFillBlock(st, block);
  VideoDecCopyBlock(block, 8, dst, pitch);
}

void VideoDecDrawIntraDct(PlaneState& st, u8* dst, ptrdiff_t pitch) {
  s16 coeffs[64];
  coeffs[0] = s16(TakeWord(st.Bundles[kBundleIntraDc]));
  VideoDecReadDctCoeffs(coeffs, &st.Reader);
  VideoDecIdctPut(coeffs, DequantIntra(BitsGet(&st.Reader, 4)), dst, pitch);
}

void VideoDecDrawScaled(PlaneState& st, const PlaneGeometry& g, u32 x, u32 y) {
  u8 block[64];
  if (ScaledSource(st, TakeByte(st.Bundles[kBundleSubBlockTypes]), block))
    VideoDecDoubleBlock(block, g.Dst + ptrdiff_t(y) * g.Pitch + x, g.Pitch, g.Width - x, g.Height - y);
}
