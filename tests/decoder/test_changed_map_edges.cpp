// The changed-block map and the count of unchanged areas at the right edge of a plane: planes
// written by the compressor's plane writer, decoded one after the other into one map (as the
// planes of a frame are), against the entries and counts the block rules give, entry by entry.
// The map is a block of exactly its size, so that a look past its last row reads past the block.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "compressor/encoder_records.h"
#include "compressor/plane_writer.h"
#include "decoder/video_decoder.h"
#include "tests/support/bundle_buffers.h"
#include "tests/support/exact_buffer.h"

namespace {

// One plane of a case: its kind and its block rows, a letter a block: S Skip, M MotionCopy,
// F Fill, and "Cc" for the two blocks of a Scaled area (a Scaled Fill; the row below repeats
// "Cc" where the area's second row lies).
struct PlaneRows {
  u32 Kind;
  std::vector<std::string> Rows;
};

struct EdgeCase {
  const char* Name;
  u32 Entries, EntryRows;         // of the map
  std::vector<u32> Marked;        // entries set before the first plane
  std::vector<PlaneRows> Planes;  // decoded in order into the one map
};

// The map entry a block marks and looks at: Y and alpha planes share an entry between 2 x 2
// blocks, chroma planes have one a block.
u32 EntryOf(u32 kind, u32 entries, u32 bx, u32 by) {
  return kind == kPlaneKindLuma ? (by / 2) * entries + bx / 2 : by * entries + bx;
}

// What the rules make of a plane: a Skip block adds 1 to the count when its entry is still 0
// and sets nothing; a Scaled area sets the entries of both its halves in both of its rows;
// every other block sets its own entry. Returns the plane's count.
u32 RuleMap(const PlaneRows& p, u32 entries, std::vector<u8>& map) {
  u32 count = 0;
  for (u32 by = 0; by < p.Rows.size(); ++by) {
    const std::string& row = p.Rows[by];
    for (u32 bx = 0; bx < row.size(); ++bx) {
      u8& entry = map[EntryOf(p.Kind, entries, bx, by)];
      switch (row[bx]) {
        case 'S': count += entry == 0; break;
        case 'C':
          entry = 1;
          map[EntryOf(p.Kind, entries, bx + 1, by)] = 1;
          ++bx;
          break;
        default: entry = 1; break;
      }
    }
  }
  return count;
}

// The plane's decisions, one per block in row order, as the bit allocation leaves them.
std::vector<BlockDecision> DecisionsOf(const PlaneRows& p) {
  const u32 perRow = u32(p.Rows[0].size());
  std::vector<BlockDecision> d(perRow * p.Rows.size(), BlockDecision());
  for (u32 by = 0; by < p.Rows.size(); ++by) {
    for (u32 bx = 0; bx < perRow; ++bx) {
      BlockDecision& b = d[by * perRow + bx];
      switch (p.Rows[by][bx]) {
        case 'S': b.ChosenType = kBlockSkip; break;
        case 'M':
          b.ChosenType = kBlockMotionCopy;
          // A vector that stays inside the plane.
          b.MotionX = bx ? -3 : 2;
          b.MotionY = by ? -1 : p.Rows.size() > 1 ? 1 : 0;
          break;
        case 'F':
          b.ChosenType = kBlockFill;
          b.ChosenParameter = 40 + bx;
          break;
        case 'C':
          b.ChosenType = kBlockScaled;
          b.ChosenParameter = 90 + bx;
          break;
        case 'c': b.ChosenType = (by & 1) ? kBlockScaled : kBlockFill; break;  // the sub-type
        default: ADD_FAILURE() << "no block letter " << p.Rows[by][bx];
      }
    }
  }
  return d;
}

// Writes the plane, decodes it into `map` (BlocksPerRow `entries`) and returns the plane's count;
// the decoded plane must be what the writer reconstructed.
u32 WriteAndDecode(const PlaneRows& p, u32 entries, std::mt19937& rng, u8* map) {
  const u32 w = u32(p.Rows[0].size()) * 8, h = u32(p.Rows.size()) * 8;
  std::vector<u8> source(w * h), reference(w * h), written(w * h), decoded(w * h, 0x5A);
  for (u8& v : source) v = u8(rng());
  for (u8& v : reference) v = u8(rng());
  std::vector<BlockDecision> decisions = DecisionsOf(p);
  std::vector<u8> stream(PlaneWriteMaxBytes(w, h)), scratch(PlaneWriteScratchBytes(w, h));
  PlaneWriteJob job{};
  job.Out = stream.data();
  job.OutCapacity = u32(stream.size());
  job.Decisions = decisions.data();
  job.Source = source.data();
  job.Reference = reference.data();
  job.Output = written.data();
  job.Width = w;
  job.Height = h;
  job.Scratch = scratch.data();
  job.ScratchBytes = u32(scratch.size());
  const u32 bytes = PlaneWrite(&job);
  EXPECT_NE(bytes, 0u) << "the writer refused the plane";
  const ExactBuffer coded(stream, bytes);
  BundleBuffers bundles(w);
  const VideoPlaneJob decode = {coded.data(), coded.end(), decoded.data(), reference.data(), w, h, ptrdiff_t(w),
                                map, entries, p.Kind, bundles.Pointers, 0};
  u32 count = 0, overrun = 0;
  EXPECT_EQ(VideoDecPlane(decode, &count, &overrun), coded.end());
  EXPECT_EQ(overrun, 0u);
  EXPECT_TRUE(decoded == written) << "the decoded plane differs from the written one";
  return count;
}

const std::string kSkips20(20, 'S');

TEST(ChangedMapEdges, RightEdgeOfThePlane) {
  const EdgeCase cases[] = {
      // A Scaled area in the last 16 columns of a chroma plane marks the row's last entry in
      // both of its rows; the second chroma plane's Skip blocks count the entries left at 0.
      {"chroma Scaled in the last 16 columns, 6 entries a row",
       6, 2, {}, {{kPlaneKindChroma, {"FSFSCc", "SSSSCc"}}, {kPlaneKindChroma, {"SSSSSS", "SSSSSS"}}}},
      {"chroma Scaled in the last 16 columns, 10 entries a row",
       10, 2, {0, 7, 13},
       {{kPlaneKindChroma, {"SSSSSSSFCc", "SSSSSSSSCc"}}, {kPlaneKindChroma, {"SSSSSSSSSS", "SSSSSSSSSS"}}}},
      {"chroma Scaled in the last 16 columns after a Skip run, 9 entries a row",
       9, 2, {8}, {{kPlaneKindChroma, {"SSSSSSSCc", "SSSSSSSCc"}}, {kPlaneKindChroma, {"SSSSSSSSS", "SSSSSSSSS"}}}},
      // A motion copy as a row's last block beside a Skip block, in an entry of its own or
      // sharing one with the Skip block.
      {"luma MotionCopy last beside a Skip in one entry, 6 blocks",
       3, 1, {}, {{kPlaneKindLuma, {"FFFFSM", "SSSSSS"}}, {kPlaneKindChroma, {"SSS"}}}},
      {"luma Skip last beside a MotionCopy in one entry, 6 blocks",
       3, 1, {}, {{kPlaneKindLuma, {"FFFFMS", "SSSSSS"}}, {kPlaneKindChroma, {"SSS"}}}},
      {"luma MotionCopy last in an entry of its own, 5 blocks",
       3, 1, {}, {{kPlaneKindLuma, {"FFSSM", "SSSSS"}}, {kPlaneKindChroma, {"SSS"}}}},
      {"luma Skip last in an entry of its own, 5 blocks",
       3, 1, {1}, {{kPlaneKindLuma, {"FSSMS", "SSSSM"}}, {kPlaneKindChroma, {"SSS"}}}},
      {"luma MotionCopy last beside a Skip, 19 blocks",
       10, 1, {2},
       {{kPlaneKindLuma, {"FFFFFFFFFFFFFFFFFSM", "SSSSSSSSSSSSSSSSSSS"}}, {kPlaneKindChroma, {"SSSSSSSSSS"}}}},
      {"luma MotionCopy last beside a Skip run, 20 blocks",
       10, 1, {}, {{kPlaneKindLuma, {"SSSSSSSSSSSSSSSSSSSM", kSkips20}}, {kPlaneKindChroma, {"SSSSSSSSSM"}}}},
      {"chroma MotionCopy last beside a Skip, 10 entries a row",
       10, 2, {9},
       {{kPlaneKindChroma, {"SSSSSSSSSM", "FFFFFFFFMS"}}, {kPlaneKindChroma, {"SSSSSSSSSS", "SSSSSSSSSS"}}}},
      // The last row of the map, whose Skip runs are looked at through the map's last 8 bytes
      // (a run of 7 entries to its end starts one entry inside them).
      {"luma Skip runs to the end of the map's last row, 20 blocks",
       10, 2, {5, 19},
       {{kPlaneKindLuma, {"SSSSSSSSSSSSSSSSSSSM", kSkips20, "SSSSSSSSSSSSSSSSSMSS", "SSSSSSSSSSSSSSSSSSSM"}},
        {kPlaneKindChroma, {"SSSSSSSSSS", "SSSSSSSSSS"}}}},
      {"luma Skip run over the last 7 entries of the map, 20 blocks",
       10, 2, {16},
       {{kPlaneKindLuma, {kSkips20, kSkips20, "FFFFFFSSSSSSSSSSSSSS", "FFFFFFSSSSSSSSSSSSSS"}},
        {kPlaneKindChroma, {"SSSSSSSSSS", "FFFSSSSSSS"}}}},
  };
  std::mt19937 rng(44);
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<u8> expect(c.Entries * c.EntryRows, 0);
    for (u32 e : c.Marked) expect[e] = 1;
    ExactBuffer map(expect.data(), expect.size());
    for (size_t i = 0; i < c.Planes.size(); ++i) {
      const PlaneRows& p = c.Planes[i];
      SCOPED_TRACE(testing::Message() << "plane " << i << ", first row " << p.Rows[0]);
      const u32 expectCount = RuleMap(p, c.Entries, expect);
      const u32 count = WriteAndDecode(p, c.Entries, rng, map.data());
      EXPECT_EQ(count, expectCount);
      for (u32 e = 0; e < expect.size(); ++e)
        EXPECT_EQ(map.data()[e], expect[e]) << "entry " << e % c.Entries << " of map row " << e / c.Entries;
    }
  }
}

}  // namespace
