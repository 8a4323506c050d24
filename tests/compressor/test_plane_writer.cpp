#include <gtest/gtest.h>
#include <string.h>

#include "compressor/plane_writer.h"
#include "compressor/symbol_code.h"
#include "tests/support/plane_roundtrip.h"

namespace {

// One Fill block of colour 0x5A: every code table is shape 0 except none, the BlockTypes chunk
// is a literal 6, the Colours chunk a fill of one colour, the other bundles empty.
TEST(PlaneWriter, SingleFillBlockIsTheHandWorkedStream) {
  RoundTripPlane p;
  p.Width = p.Height = 8;
  p.Source.assign(64, 0x5A);
  p.Decisions.assign(1, BlockDecision());
  SetChoice(p.Decisions[0], kBlockFill, 0x5A);
  RoundTripResult r = RoundTrip(p, true);
  const std::vector<u8> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x00, 0x03, 0x10,
                                    0xc0, 0x52, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(expected.size(), r.Bytes);
  EXPECT_EQ(expected, std::vector<u8>(r.Stream.begin(), r.Stream.begin() + r.Bytes));
  EXPECT_TRUE(r.SameEnd);
  EXPECT_TRUE(r.SamePlane);
  EXPECT_EQ(std::vector<u8>(64, 0x5A), r.Written);
}

// Every block type with random parameters, over key and inter frames, at narrow and wide
// planes: the decoder must rebuild the writer's own reconstruction and stop exactly at the end.
TEST(PlaneWriter, RandomDecisionsRoundTripThroughTheDecoder) {
  const u32 widths[] = {8, 16, 24, 72, 648, 4032};
  u32 seen[10] = {}, seenSub[10] = {};
  for (u32 width : widths) {
    const u32 rounds = width >= 648 ? 6 : 60;
    for (u32 round = 0; round < rounds; ++round) {
      ChoiceSource c{nullptr, 0, 0, u64(width) * 1000 + round};
      RoundTripPlane p;
      p.Width = width;
      p.Height = width >= 648 ? 8 * (2 + c.Next(3)) : 8 * (1 + c.Next(6));
      const bool key = round % 4 == 0;
      FillPlaneSamples(c, p.Source, p.Width, p.Height);
      FillPlaneSamples(c, p.Reference, p.Width, p.Height);
      RandomDecisions(c, p, key);
      for (size_t k = 0; k < p.Decisions.size(); ++k) {
        ++seen[p.Decisions[k].ChosenType];
        if (p.Decisions[k].ChosenType == kBlockScaled && p.Decisions[k].ChosenParameter < 0x10000 &&
            k + 1 < p.Decisions.size())
          ++seenSub[p.Decisions[k + 1].ChosenType];
      }
      RoundTripResult r = RoundTrip(p, key);
      ASSERT_NE(0u, r.Bytes) << width << " " << round;
      EXPECT_EQ(0u, r.Bytes % 4);
      EXPECT_FALSE(r.Overrun) << width << " " << round;
      EXPECT_TRUE(r.SameEnd) << width << " " << round;
      ASSERT_TRUE(r.SamePlane) << width << " " << round;
      if (round == 1 && r.Bytes > 64) {
        // The check has teeth: a flipped bit in the middle changes what the decoder builds.
        r.Stream[r.Bytes / 2] ^= 0x10;
        std::vector<u8> decoded;
        u32 overrun = 0;
        DecodePlane(p, key, r.Stream.data(), r.Bytes, decoded, &overrun);
        EXPECT_NE(r.Written, decoded) << width;
      }
    }
  }
  for (u32 t = 0; t < 10; ++t) EXPECT_GT(seen[t], 0u) << t;
  for (u32 t : {3u, 5u, 6u, 8u, 9u}) EXPECT_GT(seenSub[t], 0u) << t;
}

// Long runs of one type cross the repeat symbols and many chunks (rows of 4032 / 8 blocks).
TEST(PlaneWriter, UniformPlanesRoundTrip) {
  for (u32 type : {0u, 6u, 9u, 3u}) {
    RoundTripPlane p;
    p.Width = 4032;
    p.Height = 24;
    ChoiceSource c{nullptr, 0, 0, type};
    FillPlaneSamples(c, p.Source, p.Width, p.Height);
    FillPlaneSamples(c, p.Reference, p.Width, p.Height);
    p.Decisions.assign(size_t(p.Width / 8) * (p.Height / 8), BlockDecision());
    for (BlockDecision& d : p.Decisions) SetChoice(d, type, type == 6 ? 77 : 3);
    RoundTripResult r = RoundTrip(p, type != 0);
    ASSERT_NE(0u, r.Bytes) << type;
    EXPECT_TRUE(r.SameEnd) << type;
    EXPECT_TRUE(r.SamePlane) << type;
  }
}

// The worst-case sizes hold for the dearest codings of noise and of hard black-white edges.
TEST(PlaneWriter, WorstCaseSizesHoldForTheDearestCodings) {
  for (u32 type : {3u, 4u, 5u, 7u, 9u, 1u}) {
    for (u32 style = 0; style < 2; ++style) {
      RoundTripPlane p;
      p.Width = 72;
      p.Height = 32;
      ChoiceSource c{nullptr, 0, 0, type * 2 + style};
      p.Source.resize(72 * 32);
      p.Reference.resize(72 * 32);
      for (size_t i = 0; i < p.Source.size(); ++i) {
        p.Source[i] = style ? ((i + i / 72) & 1 ? 255 : 0) : u8(c.Next(256));
        p.Reference[i] = style ? u8(~p.Source[i]) : u8(c.Next(256));
      }
      p.Decisions.assign(9 * 4, BlockDecision());
      for (BlockDecision& d : p.Decisions) SetChoice(d, type == 1 ? 5 : type, type == 4 ? 127 : 0);
      if (type == 1)  // Scaled IntraDct areas over all but the last column
        for (u32 r = 0; r < 4; r += 2)
          for (u32 x = 0; x + 1 < 9; x += 2) {
            SetChoice(p.Decisions[r * 9 + x], 1, 0);
            SetChoice(p.Decisions[r * 9 + x + 1], 5, 0);
            SetChoice(p.Decisions[r * 9 + 9 + x], 1, 0);
            SetChoice(p.Decisions[r * 9 + 9 + x + 1], 1, 0);
          }
      RoundTripResult r = RoundTrip(p, false);
      ASSERT_NE(0u, r.Bytes) << type << " " << style;
      EXPECT_TRUE(r.SamePlane) << type << " " << style;
      EXPECT_LE(r.Bytes, PlaneWriteMaxBytes(72, 32) / 2) << type << " " << style;  // ample margin
    }
  }
}

TEST(PlaneWriter, TooSmallBuffersFailWithoutWritingPast) {
  RoundTripPlane p;
  p.Width = 64;
  p.Height = 16;
  ChoiceSource c{nullptr, 0, 0, 5};
  FillPlaneSamples(c, p.Source, p.Width, p.Height);
  p.Decisions.assign(16, BlockDecision());
  for (BlockDecision& d : p.Decisions) SetChoice(d, kBlockRaw, 0);
  std::vector<u8> out(64 * 16 + 64, 0xEE), scratch(PlaneWriteScratchBytes(64, 16)), plane(64 * 16);
  PlaneWriteJob job{};
  job.Out = out.data();
  job.OutCapacity = 256;  // far less than 16 raw blocks need
  job.Decisions = p.Decisions.data();
  job.Source = p.Source.data();
  job.Output = plane.data();
  job.Width = 64;
  job.Height = 16;
  job.Scratch = scratch.data();
  job.ScratchBytes = u32(scratch.size());
  EXPECT_EQ(0u, PlaneWrite(&job));
  for (size_t i = 256; i < out.size(); ++i) ASSERT_EQ(0xEE, out[i]);
  job.OutCapacity = u32(out.size());
  job.ScratchBytes = 100;  // not even the bundle arrays
  EXPECT_EQ(0u, PlaneWrite(&job));
  job.ScratchBytes = u32(scratch.size());
  EXPECT_NE(0u, PlaneWrite(&job));
  // A motion vector leaving the plane is refused rather than clamped differently.
  p.Decisions[0].ChosenType = kBlockMotionCopy;
  p.Decisions[0].MotionX = -1;
  job.Reference = p.Source.data();
  EXPECT_EQ(0u, PlaneWrite(&job));
}

// Planes written together over the threads, their rows shared out in bands, are written exactly
// as each alone: bitstreams, reconstructions, tuning samples and RunFill words; a plane that
// does not fit fails alone.
TEST(PlaneWriter, PlanesWrittenTogetherAreEachWrittenAlone) {
  struct Size {
    u32 Width, Height;
  };
  // 34 rows of blocks (eight bands), 17 (an odd last band), 2 (one band), 1.
  const Size sizes[4] = {{200, 272}, {104, 136}, {200, 16}, {24, 8}};
  const u32 before = FanOutThreads();
  FanOutPool* pool = FanOutPoolCreate();
  for (u32 round = 0; round < 4; ++round) {
    const bool key = round == 0;
    RoundTripPlane planes[4];
    std::vector<u8> alone[4], together[4], outAlone[4], outTogether[4], scratch[4];
    std::vector<BlockDecision> decisionsAlone[4];
    PlaneTuning tuningAlone[4], tuningTogether[4];
    PlaneWriteJob jobs[4];
    u32 want[4];
    for (u32 i = 0; i < 4; ++i) {
      ChoiceSource c{nullptr, 0, 0, u64(round) * 10 + i};
      RoundTripPlane& p = planes[i];
      p.Width = sizes[i].Width;
      p.Height = sizes[i].Height;
      FillPlaneSamples(c, p.Source, p.Width, p.Height);
      FillPlaneSamples(c, p.Reference, p.Width, p.Height);
      RandomDecisions(c, p, key);
      const size_t n = size_t(p.Width) * p.Height;
      alone[i].assign(PlaneWriteMaxBytes(p.Width, p.Height), 0);
      outAlone[i].assign(n, 0);
      scratch[i].assign(PlaneWriteScratchBytes(p.Width, p.Height), 0);
      memset(&tuningAlone[i], 0, sizeof(PlaneTuning));
      decisionsAlone[i] = p.Decisions;
      PlaneWriteJob job{alone[i].data(), u32(alone[i].size()), decisionsAlone[i].data(),
                        p.Source.data(), key ? nullptr : p.Reference.data(), outAlone[i].data(),
                        p.Width, p.Height, &tuningAlone[i], scratch[i].data(), u32(scratch[i].size())};
      if (i == 3 && round == 3) job.OutCapacity = 8;  // too small
      want[i] = PlaneWrite(&job);
      if (i != 3 || round != 3) {
        ASSERT_NE(0u, want[i]) << round << " " << i;
      }
    }
    EXPECT_EQ(0u, want[3] * (round == 3));
    for (const u32 threads : {1u, 3u, 8u}) {
      FanOutSetThreads(threads);
      std::vector<BlockDecision> decisions[4];
      for (u32 i = 0; i < 4; ++i) {
        RoundTripPlane& p = planes[i];
        together[i].assign(alone[i].size(), 0);
        outTogether[i].assign(outAlone[i].size(), 0);
        memset(&tuningTogether[i], 0, sizeof(PlaneTuning));
        decisions[i] = p.Decisions;
        jobs[i] = PlaneWriteJob{together[i].data(), u32(together[i].size()), decisions[i].data(),
                                p.Source.data(), key ? nullptr : p.Reference.data(),
                                outTogether[i].data(), p.Width, p.Height, &tuningTogether[i],
                                scratch[i].data(), u32(scratch[i].size())};
        if (i == 3 && round == 3) jobs[i].OutCapacity = 8;
      }
      u32 got[4];
      PlaneWriteAll(jobs, 4, got, pool);
      for (u32 i = 0; i < 4; ++i) {
        ASSERT_EQ(want[i], got[i]) << round << " " << i << " threads " << threads;
        EXPECT_EQ(alone[i], together[i]) << round << " " << i << " threads " << threads;
        if (!want[i]) continue;
        EXPECT_EQ(outAlone[i], outTogether[i]) << round << " " << i;
        EXPECT_EQ(0, memcmp(&tuningAlone[i], &tuningTogether[i], sizeof(PlaneTuning)));
        for (size_t k = 0; k < decisions[i].size(); ++k)
          ASSERT_EQ(decisionsAlone[i][k].RunFillResult, decisions[i][k].RunFillResult) << k;
      }
    }
  }
  FanOutPoolDestroy(pool);
  FanOutSetThreads(before);
}

TEST(PlaneWriter, RepeatSymbolsAreGreedy) {
  const struct {
    u32 repeats;
    std::vector<u8> symbols;
  } cases[] = {
      {0, {}},          {3, {5, 5, 5}},   {6, {12, 5, 5}},      {12, {14}},
      {20, {14, 13}},   {32, {14, 14, 13}}, {33, {15, 5}},     {65, {15, 15, 5}},
      {31, {14, 14, 12, 5, 5, 5}},
  };
  for (const auto& c : cases) {
    u8 out[16];
    const u32 n = PlaneRepeatSymbols(c.repeats, 5, out);
    EXPECT_EQ(c.symbols, std::vector<u8>(out, out + n)) << c.repeats;
  }
}

// The writer leaves the bits and value counts it measured in the newest tuning samples, for
// bundles with enough values only.
TEST(PlaneWriter, MeasuresBundlesIntoTheTuningRecord) {
  RoundTripPlane p;
  p.Width = 648;
  p.Height = 16;
  ChoiceSource c{nullptr, 0, 0, 9};
  FillPlaneSamples(c, p.Source, p.Width, p.Height);
  p.Decisions.assign(162, BlockDecision());
  for (BlockDecision& d : p.Decisions) SetChoice(d, kBlockFill, 0x40 + (&d - p.Decisions.data()) % 7);
  std::vector<u8> out(PlaneWriteMaxBytes(648, 16)), scratch(PlaneWriteScratchBytes(648, 16)), plane(648 * 16);
  PlaneTuning t{};
  t.Runs.Bits[0] = 1234;
  PlaneWriteJob job{out.data(), u32(out.size()), p.Decisions.data(), p.Source.data(), nullptr,
                    plane.data(), 648, 16, &t, scratch.data(), u32(scratch.size())};
  ASSERT_NE(0u, PlaneWrite(&job));
  EXPECT_EQ(163u, t.BlockTypes.Counts[0]);
  EXPECT_GT(t.BlockTypes.Bits[0], 0u);
  EXPECT_EQ(163u, t.Colours.MeasurementCount);
  EXPECT_GT(t.Colours.Measurement, 162u);  // at least a bit per colour
  EXPECT_EQ(1234u, t.Runs.Bits[0]);        // no run values: the old sample stays
  EXPECT_EQ(0u, t.Motion.Counts[0]);
}

TEST(SymbolCode, ChoosesShapesByCost) {
  u32 empty[16] = {};
  SymbolCodeChoice c;
  ChooseSymbolCodeTable(empty, &c);
  EXPECT_EQ(0u, c.Shape);  // nothing to code: the plain 4-bit shape costs nothing
  u32 one[16] = {};
  one[9] = 1000;
  ChooseSymbolCodeTable(one, &c);
  EXPECT_NE(0u, c.Shape);
  EXPECT_EQ(9, c.Order[0]);  // the frequent symbol gets the shortest code
  u32 flat[16];
  for (u32& v : flat) v = 100;
  ChooseSymbolCodeTable(flat, &c);
  EXPECT_EQ(0u, c.Shape);
  // Equal counts keep ascending symbol order among the ranks.
  u32 two[16] = {};
  two[3] = two[12] = 500;
  ChooseSymbolCodeTable(two, &c);
  EXPECT_EQ(3, c.Order[0]);
  EXPECT_EQ(12, c.Order[1]);
}

}  // namespace
