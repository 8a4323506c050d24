// Blocks per second of each stage of the block analysis at 640x480, for 1, 2, 4 and 8 threads:
// the motion search, the 8x8 candidate lists (inter and key frames), the whole 8x8 and 16x16
// analyses, and the plane writer (single-threaded) on the cheapest and the dearest points.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <random>
#include <vector>

#include "compressor/analysis16.h"
#include "compressor/analysis8.h"
#include "compressor/fanout.h"
#include "compressor/plane_writer.h"
#include "tests/support/typical_tuning.h"

namespace {

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Both dimensions are multiples of 16, so the plane divides into whole blocks with no partial ones
// at the edges: 80 x 60 = 4800 blocks of 8x8 and 40 x 30 = 1200 areas of 16x16.
const u32 kWidth = 640, kHeight = 480;

// A moving picture: smooth gradients, hard edges, textured and flat regions, light noise.
std::vector<u8> Picture(u32 frame) {
  std::mt19937 rng(frame);
  std::vector<u8> p(size_t(kWidth) * kHeight);
  for (u32 y = 0; y < kHeight; ++y)
    for (u32 x = 0; x < kWidth; ++x) {
      // The pattern slides with the frame number: frame 1 at (x, y) shows what frame 0 shows at (x
      // + 3, y + 1). This gives the motion search a real displacement to find, disturbed by the
      // noise and by the textured corner, whose borders stay in place.
      const u32 sx = x + frame * 3, sy = y + frame;
      u32 v = (sx + 2 * sy) / 3 & 255;
      if ((sx / 40 + sy / 32) % 4 == 0) v = 30;
      if (sx % 97 < 3) v = 240;
      if (x > 400 && y > 240) v = (v + rng() % 64) & 255;
      p[size_t(y) * kWidth + x] = u8(v + rng() % 3);
    }
  return p;
}

struct CandidateJob {
  const u8* Ref;
  const u8* Src;
  u32 Key;
  BlockDecision* Decisions;
};

// Work item k handles one 8x8 block, numbered row by row: with 80 blocks per row, k = 81 gives x =
// 8, y = 8. The shared job is only read and the results stay on the stack, so items need no
// locking against each other.
void CandidateWork(void* context, u32 k) {
  const CandidateJob* job = static_cast<const CandidateJob*>(context);
  const PlaneTuning t = TypicalTuning();
  const u32 perRow = kWidth / 8, x = (k % perRow) * 8, y = (k / perRow) * 8;
  BlockInputs in;
  for (u32 r = 0; r < 8; ++r) memcpy(in.Source + 8 * r, job->Src + (y + r) * kWidth + x, 8);
  in.Inter = !job->Key;
  if (in.Inter) {
    // The motion vectors must already be in Decisions, so a motion search has to run before the
    // inter stage. The copies below do no bounds check and rely on vectors that keep the displaced
    // block inside the reference plane.
    const BlockDecision& d = job->Decisions[k];
    for (u32 r = 0; r < 8; ++r) {
      memcpy(in.Same + 8 * r, job->Ref + (y + r) * kWidth + x, 8);
      // The position is made signed before the vector is added, since vectors can be negative. For
      // the block at (8, 8), row 0, with motion (-3, -1), the offset is 7 * 640 + 5 = 4485.
      memcpy(in.Displaced + 8 * r, job->Ref + (s32(y + r) + d.MotionY) * kWidth + s32(x) + d.MotionX, 8);
    }
    // The difference is kept modulo 256: source 200 minus displaced 50 is 150, stored as -106, and
    // adding that to 50 in 8 bits gives 200 again.
    for (int i = 0; i < 64; ++i) in.Residue[i] = s8(u8(in.Source[i] - in.Displaced[i]));
  }
  OperatingPoint points[kMaxCandidates];
  // Storing the count in a volatile keeps the result from counting as unused work.
  volatile u32 n = BlockCandidates8(&in, &t, points);
  (void)n;
}

template <class F>
double Time(F f, u32 repeats) {
  // This first call is left out of the timing, so cold caches and first-use setup don't weigh on
  // the mean.
  f();  // warm
  const double start = Seconds();
  for (u32 i = 0; i < repeats; ++i) f();
  return (Seconds() - start) / repeats;
}

}  // namespace

int main() {
  const auto ref = Picture(0), src = Picture(1);
  const PlaneTuning t = TypicalTuning();
  const u32 blocks = (kWidth / 8) * (kHeight / 8), areas = (kWidth / 16) * (kHeight / 16);
  std::vector<BlockDecision> d8(blocks), d16(areas);
  printf("block analysis at %ux%u (%u blocks, %u areas), blocks per second\n", kWidth, kHeight,
         blocks, areas);
  printf("%-28s %12s %12s %12s %12s\n", "stage", "1 thread", "2 threads", "4 threads", "8 threads");
  struct Stage {
    const char* Name;
    u32 Items;
    int Kind;
  } stages[] = {{"motion search", blocks, 0},       {"8x8 candidates, inter", blocks, 1},
                {"8x8 candidates, key", blocks, 2}, {"whole 8x8 analysis, inter", blocks, 3},
                {"whole 16x16 analysis, inter", areas, 4}, {"whole 16x16 analysis, key", areas, 5}};
  const AnalysisPlane inter8{{src.data(), ref.data(), kWidth, kHeight, &t}, d8.data()};
  const AnalysisPlane inter16{{src.data(), ref.data(), kWidth, kHeight, &t}, d16.data()};
  const AnalysisPlane key16{{src.data(), nullptr, kWidth, kHeight, &t}, d16.data()};
  // Fills the vectors in d8 that the inter candidate stage reads. The 16x16 stages write to d16,
  // so they leave these alone.
  MotionSearch(inter8, 15);
  for (const Stage& s : stages) {
    printf("%-28s", s.Name);
    for (u32 threads : {1u, 2u, 4u, 8u}) {
      // The whole-plane calls take no thread count, so it is set here; FanOutRun also gets it as
      // an argument.
      FanOutSetThreads(threads);
      double sec = 0;
      switch (s.Kind) {
        case 0:
          sec = Time([&] { MotionSearch(inter8, 15); }, 3);
          break;
        case 1:
        case 2: {
          CandidateJob job{ref.data(), src.data(), u32(s.Kind == 2), d8.data()};
          sec = Time([&] { FanOutRun(threads, blocks, CandidateWork, &job); }, 2);
          break;
        }
        case 3:
          sec = Time([&] { AnalysePlane8(inter8); }, 2);
          break;
        case 4:
        case 5:
          sec = Time([&] { AnalysePlane16(s.Kind == 5 ? key16 : inter16); }, 3);
          break;
      }
      // Items is the count for the stage's own block size, so a 16x16 rate covers four times as
      // many pixels per block as an 8x8 rate.
      printf(" %12.0f", s.Items / sec);
    }
    printf("\n");
  }

  // The writer on the analysis' cheapest and dearest points.
  AnalysePlane8(inter8);
  std::vector<u8> out(PlaneWriteMaxBytes(kWidth, kHeight)), scratch(PlaneWriteScratchBytes(kWidth, kHeight)),
      recon(src.size());
  for (int last = 0; last < 2; ++last) {
    for (BlockDecision& b : d8) {
      // The labels rely on the points being stored from cheapest to dearest. Count must be at
      // least 1, as the last index is Count - 1.
      const u32 p = last ? b.Count - 1u : 0;
      b.ChosenType = b.Type[p];
      b.ChosenParameter = b.Parameter[p];
    }
    PlaneWriteJob job{out.data(), u32(out.size()), d8.data(), src.data(), ref.data(), recon.data(),
                      kWidth, kHeight, nullptr, scratch.data(), u32(scratch.size())};
    u32 bytes = 0;
    const double sec = Time([&] { bytes = PlaneWrite(&job); }, 5);
    printf("plane writer, %s points: %.0f blocks per second (%u bytes)\n", last ? "dearest" : "cheapest",
           blocks / sec, bytes);
  }
  return 0;
}
