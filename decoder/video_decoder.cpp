#include "decoder/video_decoder.h"

namespace {

u32 RoundUp4(u32 v) { return (v + 3) & ~3u; }

}  // namespace

void VideoDecPlanBundles(u32 width, u32 sizes[kBundleKindCount]) {
  const u32 n = width / 8;
  sizes[kBundleBlockTypes] = RoundUp4(n + 512);
  sizes[kBundleSubBlockTypes] = RoundUp4(width / 16 + 512);
  sizes[kBundleColours] = RoundUp4(64 * n + 512);
  sizes[kBundlePatterns] = RoundUp4(8 * n + 512);
  sizes[kBundleMotionX] = RoundUp4(n + 512);
  sizes[kBundleMotionY] = RoundUp4(n + 512);
  sizes[kBundleIntraDc] = RoundUp4(2 * n + 1024);
  sizes[kBundleInterDc] = RoundUp4(2 * n + 1024);
  sizes[kBundleRuns] = RoundUp4(48 * n + 512);
}
