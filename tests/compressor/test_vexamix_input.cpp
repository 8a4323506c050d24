// The mixer's checks of its input, the split of a frame packet, the slot plan and the leading
// silence, without files.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "compressor/vexamix_input.h"
#include "decoder/vexa_format.h"

namespace {

// Runs the mixer's input functions over tables of cases: which slot each track or description
// gets, how much silence leads a track, where a frame packet's audio ends, and whether a header
// and index fit the data. Each test loops over its own table under SCOPED_TRACE, so a failure
// shows which row it came from. The header and index tests share one small valid header whose
// tables end at byte 88, and the offsets in their cases are chosen around that number. No test
// leaves state for another.
MixDescription Desc(u32 id, bool callback) { return MixDescription{id, callback ? 1u : 0u}; }

// The test's own form of a plan entry, with the equality that EXPECT_EQ needs to compare whole
// vectors.
struct Slot {
  u32 Kind, Input, Description;
  bool operator==(const Slot& o) const {
    return Kind == o.Kind && Input == o.Input && Description == o.Description;
  }
};

// gtest finds this operator through the namespace of Slot; without it a failed comparison would
// print raw bytes instead of the three numbers.
std::ostream& operator<<(std::ostream& os, const Slot& s) {
  return os << "{" << s.Kind << "," << s.Input << "," << s.Description << "}";
}

const u32 N = kMixNone;

// The plan has one slot for each input track, in track order, then one for each description that
// no track took, in description order. Slots left over are kMixIgnored with neither a track nor a
// description. The return value counts the kept, replaced and added slots.
TEST(MixPlanSlots, EachDescriptionDecidesOneSlot) {
  struct Case {
    const char* Name;
    std::vector<u32> Inputs;
    std::vector<MixDescription> Descriptions;
    std::vector<Slot> Slots;
    u32 Output;
  };
  // In "added after removals, in order", track 0 (ID 3) takes description 2 and track 1 (ID 4)
  // takes description 1, both without a callback, so both are removed. Descriptions 0 and 3 match
  // nothing and are added in that order. That fills 4 of the 2 + 4 slots, and the output is 2.
  const Case cases[] = {
      {"replace", {0, 1}, {Desc(1, true)}, {{kMixKept, 0, N}, {kMixReplaced, 1, 0}, {kMixIgnored, N, N}}, 2},
      {"remove", {0, 1}, {Desc(0, false)}, {{kMixRemoved, 0, 0}, {kMixKept, 1, N}, {kMixIgnored, N, N}}, 1},
      {"add", {0}, {Desc(7, true)}, {{kMixKept, 0, N}, {kMixAdded, N, 0}}, 2},
      {"ignored", {0}, {Desc(7, false)}, {{kMixKept, 0, N}, {kMixIgnored, N, 0}}, 1},
      {"added after removals, in order",
       {3, 4},
       {Desc(9, true), Desc(4, false), Desc(3, false), Desc(8, true)},
       {{kMixRemoved, 0, 2}, {kMixRemoved, 1, 1}, {kMixAdded, N, 0}, {kMixAdded, N, 3}, {kMixIgnored, N, N},
        {kMixIgnored, N, N}},
       2},
      {"the first description of an ID decides, the second adds",
       {5},
       {Desc(5, false), Desc(5, true)},
       {{kMixRemoved, 0, 0}, {kMixAdded, N, 1}, {kMixIgnored, N, N}},
       1},
      {"two input tracks with one ID take one description each",
       {2, 2},
       {Desc(2, true), Desc(2, false)},
       {{kMixReplaced, 0, 0}, {kMixRemoved, 1, 1}, {kMixIgnored, N, N}, {kMixIgnored, N, N}},
       1},
      {"no input tracks", {}, {Desc(0, true), Desc(1, false)}, {{kMixAdded, N, 0}, {kMixIgnored, N, 1}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The plan needs room for the case where nothing matches, so its size is the sum of both
    // counts. The 99s make a slot that was not written fail the comparison.
    std::vector<MixSlotPlan> plans(c.Inputs.size() + c.Descriptions.size(), MixSlotPlan{99, 99, 99});
    const u32 output = MixPlanSlots(c.Inputs.data(), u32(c.Inputs.size()), c.Descriptions.data(),
                                    u32(c.Descriptions.size()), plans.data());
    EXPECT_EQ(output, c.Output);
    std::vector<Slot> got;
    for (const MixSlotPlan& p : plans) got.push_back({p.Kind, p.InputTrack, p.Description});
    EXPECT_EQ(got, c.Slots);
  }
}

// A start of n >= 2 gives the length of n - 1 frames, 0 and 1 give none, and a negative start
// counts milliseconds. The result is cut down to a multiple of 4.
TEST(MixLeadingSilence, FramesAndMilliseconds) {
  struct Case {
    s32 Start;
    u32 BytesPerSecond, Num, Den, Bytes;
  };
  // Results too large for 32 bits stop at 0xFFFFFFFC, the largest multiple of 4 there. The most
  // negative start, 0x80000000, has no positive counterpart in s32, so its row also covers the
  // change of sign.
  const Case cases[] = {
      {0, 176400, 10, 1, 0},
      {1, 176400, 10, 1, 0},
      {2, 176400, 10, 1, 17640},
      {2, 22050, 10, 1, 2204},           // 2205 down to a multiple of 4
      {31, 176400, 30000, 1001, 176576},  // 30 x 176400 x 1001 / 30000 = 176576.4
      {-500, 176400, 10, 1, 88200},
      {-1, 16000, 10, 1, 16},
      {-3, 22050, 10, 1, 64},             // 66.15 down to 64
      {0x7FFFFFFF, 176400, 1, 1000, 0xFFFFFFFCu},
      {0x7FFFFFFF, 176400, 1, 1, 0xFFFFFFFCu},
      {s32(0x80000000), 176400, 10, 1, 0xFFFFFFFCu},
      {5, 176400, 0, 1, 0},  // no rate: no silence rather than a division by zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Start);
    EXPECT_EQ(MixLeadingSilence(c.Start, c.BytesPerSecond, c.Num, c.Den), c.Bytes);
  }
}

// Lays the words out as little-endian bytes, whatever the byte order of the machine running the
// test.
std::vector<u8> Words(std::vector<u32> w) {
  std::vector<u8> b(4 * w.size());
  for (size_t i = 0; i < w.size(); ++i) WriteLe32(&b[4 * i], w[i]);
  return b;
}

// Each track's part is a size word followed by that many bytes, and the reported length includes
// the word itself. For {8, 100, 7, 0, 1, 2, 3}, the first part takes 4 + 8 = 12 bytes, the second,
// of size 0, takes 4, and video starts at 16.
TEST(MixSplitPacket, AudioPacketsMustEndInsideTheFrame) {
  struct Case {
    const char* Name;
    std::vector<u32> Packet;
    u32 Tracks;
    bool Ok;
    std::vector<u32> Audio;
    u32 Video;
  };
  // In the wrapping row, 0xFFFFFFFC + 4 is 0 in 32 bits, so a check on the plain sum would accept
  // it.
  const Case cases[] = {
      {"two tracks and video", {8, 100, 7, 0, 1, 2, 3}, 2, true, {12, 4}, 16},
      {"no tracks", {1, 2}, 0, true, {}, 0},
      {"audio only, no video", {0, 4, 9}, 2, true, {4, 8}, 12},
      {"size word missing", {0}, 2, false, {}, 0},
      {"size past the frame", {5, 9}, 1, false, {}, 0},
      {"size just inside", {4, 9}, 1, true, {8}, 8},
      {"wrapping size", {0xFFFFFFFCu, 0, 0}, 1, false, {}, 0},
      {"empty frame with a track", {}, 1, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<u8> bytes = Words(c.Packet);
    // The extra element keeps the array from being empty when there are no tracks; it is dropped
    // before the comparison.
    std::vector<u32> audio(c.Tracks + 1, 0xDDDDDDDD);
    u32 video = 0xDDDDDDDD;
    const bool ok = MixSplitPacket(bytes.data(), u32(bytes.size()), c.Tracks, audio.data(), &video);
    EXPECT_EQ(ok, c.Ok);
    // The lengths and the video offset are compared only after success; the test sets no rule for
    // them after a refusal.
    if (!ok || !c.Ok) continue;
    audio.resize(c.Tracks);
    EXPECT_EQ(audio, c.Audio);
    EXPECT_EQ(video, c.Video);
  }
}

// The smallest header the cases need: 3 frames in an index with room for 4, so that FrameCount and
// IndexFrameCount cannot be mixed up unnoticed.
VexaFileHeader Header() {
  VexaFileHeader h{};
  memcpy(h.Magic, "VXAi", 4);
  h.FrameCount = 3;
  h.IndexFrameCount = 4;
  h.FrameRateNum = 10;
  h.FrameRateDen = 1;
  h.AudioTrackCount = 2;
  return h;
}

TEST(MixCheckHeader, SizesTheCopyRelyOn) {
  const u64 tablesEnd = VexaTablesEnd(Header());  // 44 + 24 + 20 = 88
  ASSERT_EQ(tablesEnd, 88u);
  struct Case {
    const char* Name;
    void (*Change)(VexaFileHeader&);
    u32 NewNum, NewDen;
    u64 DataBytes;
    bool Ok;
  };
  // Rows with ~0ull bytes of data leave the size check nothing to refuse, so the count itself must
  // be the cause. An IndexFrameCount of 0xFFFFFFFF plus the index's one extra entry would wrap to
  // 0 in 32 bits.
  const Case cases[] = {
      {"good", [](VexaFileHeader&) {}, 0, 0, 88, true},
      {"tables one byte past the data", [](VexaFileHeader&) {}, 0, 0, 87, false},
      {"version f", [](VexaFileHeader& h) { h.Magic[3] = 'f'; }, 0, 0, 88, true},
      {"version e", [](VexaFileHeader& h) { h.Magic[3] = 'e'; }, 0, 0, 88, false},
      {"frame count above the index", [](VexaFileHeader& h) { h.FrameCount = 5; }, 0, 0, 1000, false},
      {"no frames yet", [](VexaFileHeader& h) { h.FrameCount = 0; }, 0, 0, 88, true},
      {"index count that wraps", [](VexaFileHeader& h) { h.IndexFrameCount = 0xFFFFFFFFu; }, 0, 0, ~0ull, false},
      {"too many tracks", [](VexaFileHeader& h) { h.AudioTrackCount = kVexaMaxTracks + 1; }, 0, 0, ~0ull, false},
      {"no rate", [](VexaFileHeader& h) { h.FrameRateDen = 0; }, 0, 0, 88, false},
      {"no rate, a new one given", [](VexaFileHeader& h) { h.FrameRateNum = 0; }, 25, 1, 88, true},
      {"half a new rate is none", [](VexaFileHeader& h) { h.FrameRateNum = 0; }, 25, 0, 88, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh header for each row, so one row's change does not reach the next.
    VexaFileHeader h = Header();
    c.Change(h);
    EXPECT_EQ(MixCheckHeader(h, c.NewNum, c.NewDen, c.DataBytes), c.Ok);
  }
}

// With FrameCount 3, four entries are read: three frame starts and the end of the last frame. The
// first may not lie before byte 88, none may be below the one before it, and the last may equal
// the data size but not pass it.
TEST(MixCheckIndex, EntriesIncreaseInsideTheFile) {
  struct Case {
    const char* Name;
    std::vector<u32> Index;
    u64 DataBytes;
    bool Ok;
    u32 Largest;
  };
  // Bit 0 of an entry is a flag, not part of the offset. In the first row the offsets are 88, 100,
  // 130 and 140, so the frames take 12, 30 and 10 bytes and the largest is 30; with the bit left
  // in, 131 - 100 would give 31.
  const Case cases[] = {
      {"good, key bits ignored", {89, 100, 131, 140, 0}, 140, true, 30},
      {"equal entries", {88, 88, 100, 100, 0}, 100, true, 12},
      {"entries past FrameCount are not read", {88, 90, 92, 94, 3}, 94, true, 2},
      {"first inside the index", {84, 100, 120, 140, 0}, 140, false, 0},
      {"decreasing", {88, 120, 100, 140, 0}, 140, false, 0},
      {"last past the data", {88, 100, 120, 142, 0}, 140, false, 0},
      {"first past the data", {200, 201, 202, 203, 0}, 140, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    u32 largest = 0;
    EXPECT_EQ(MixCheckIndex(Header(), c.Index.data(), c.DataBytes, &largest), c.Ok);
    if (c.Ok) {
      EXPECT_EQ(largest, c.Largest);
    }
  }
}

}  // namespace
