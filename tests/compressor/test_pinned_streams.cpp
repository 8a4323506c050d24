// The bytes the frame encoder writes for a fixed clip, pinned by their MD5: a key frame and inter
// frames of a panning texture with a moving box and a little noise, at budgets from a fraction of
// a byte per block (where most blocks stay at their cheapest point) to several bytes. Work the
// analyses leave out must never change a byte, at any budget or thread count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compressor/fanout.h"
#include "compressor/frame_encoder.h"
#include "tests/support/md5.h"

namespace {

// Integer arithmetic only, so that every build makes the same samples.
u8 ClipSample(u32 x, u32 y, u32 t, u32 plane, u32* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  const u32 u = x + 3 * t, v = y + t;
  // A smooth texture of two triangle waves, in squares of two brightnesses.
  const u32 a = (u * 5) % 256, b = (v * 3 + u) % 256;
  u32 s = (a < 128 ? a : 255 - a) + (b < 128 ? b : 255 - b);
  if (((u / 32) + (v / 32)) % 2) s = s * 3 / 4;
  s += plane * 20;
  const u32 bx = (t * 6) % 200, by = (t * 4) % 120;
  if (x >= bx && x < bx + 40 && y >= by && y < by + 32) s = 230 - plane * 60;
  const s32 noise = s32((*seed >> 24) % 7) - 3;
  const s32 value = s32(s) + noise;
  return u8(value < 0 ? 0 : value > 255 ? 255 : value);
}

std::string EncodeClipMd5(u32 w, u32 h, u32 frames, u64 budget, u32 threads) {
  FanOutSetThreads(threads);
  const u32 size[3][2] = {{w, h}, {w / 2, h / 2}, {w / 2, h / 2}};
  PlaneTuning tuning[3];
  std::vector<u8> source[3], reference[3], output[3], stream[3];
  for (u32 p = 0; p < 3; ++p) {
    PlaneTuningStart(&tuning[p], p);
    const size_t n = size_t(size[p][0]) * size[p][1];
    source[p].resize(n);
    reference[p].assign(n, 0);
    output[p].assign(n, 0);
    stream[p].assign(n * 2 + 4096, 0);
  }
  Md5 md5;
  FanOutPool* pool = FanOutPoolCreate();
  FrameScratch scratch{};
  for (u32 t = 0; t < frames; ++t) {
    u32 seed = 99 + t;
    FrameEncodeJob job{};
    for (u32 p = 0; p < 3; ++p) {
      const u32 pw = size[p][0], ph = size[p][1];
      for (u32 y = 0; y < ph; ++y)
        for (u32 x = 0; x < pw; ++x)
          source[p][size_t(y) * pw + x] = ClipSample(p ? 2 * x : x, p ? 2 * y : y, t, p, &seed);
      FrameEncodePlane& pl = job.Planes[p];
      pl.Source = source[p].data();
      pl.Reference = reference[p].data();
      pl.Output = output[p].data();
      pl.Bitstream = stream[p].data();
      pl.Capacity = u32(stream[p].size());
      pl.Width = pw;
      pl.Height = ph;
      pl.Tuning = &tuning[p];
      pl.Present = 1;
      PlaneTuningUpdate(&tuning[p]);
    }
    job.Key = t == 0 || t == 4;
    job.Budget = budget;
    job.Pool = pool;
    job.Scratch = &scratch;
    EXPECT_EQ(FrameEncode(&job), 1u);
    for (u32 p = 0; p < 3; ++p) {
      md5.Update(stream[p].data(), job.Sizes[p]);
      reference[p] = output[p];
    }
  }
  FanOutPoolDestroy(pool);
  FrameScratchFree(&scratch);
  return md5.Hex();
}

TEST(PinnedStreams, BytesOfAFixedClip) {
  struct Case {
    u32 W, H, Frames;
    u64 Budget;
    u32 Threads;
    const char* Md5;
  };
  const Case cases[] = {
      {640, 480, 5, 4000, 1, "c397e84f919bd892630c3fa98199bd44"},
      {320, 240, 6, 1000, 3, "4fc1ee570cdb8f6956f7f636d2c18e27"},
      {320, 240, 6, 4000, 1, "eb61ec614ad0dcf4886bf25bb85a3b29"},
      {320, 240, 6, 12000, 3, "a85f4a0be63d9e4cc746a65222e931a1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << "x" << c.H << " at " << c.Budget << " bytes, "
                                    << c.Threads << " threads");
    EXPECT_EQ(EncodeClipMd5(c.W, c.H, c.Frames, c.Budget, c.Threads), c.Md5);
  }
}

}  // namespace
