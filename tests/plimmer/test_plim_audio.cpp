// The DPCM audio decompressor: hand-made chunks, and random PCM through the compressed sound
// writer's coding and back, bit for bit.
#include <gtest/gtest.h>

#include <random>

#include "plimmer/plim_audio.h"
#include "tests/plimmer/plim_test_trees.h"
#include "tests/support/plimmer_writer.h"

namespace {

// Decodes into a buffer of exactly `ring` bytes filled with 0xEE, from offset `at`.
std::vector<u8> Decode(const std::vector<u8>& data, u32 decodedBytes, u32 ring, u32 at = 0, u32* written = nullptr) {
  std::vector<u8> exact(data);
  std::vector<u8> out(ring, 0xEE);
  const u32 n = PlimDecAudioChunk(exact.data(), exact.size(), decodedBytes, out.data(), out.data() + ring, out.data() + at);
  if (written) *written = n;
  return out;
}

TEST(PlimAudio, HandMadeChunks) {
  struct Case {
    const char* Name;
    std::vector<u8> Data;
    u32 Decoded, Ring, At;
    std::vector<u8> Out;
    u32 Written;
  };
  std::vector<Case> cases;
  {
    TestBitWriter w;
    w.PutCode("0 1 1");
    cases.push_back({"present bit 0", w.Bytes(), 4, 4, 0, {0xEE, 0xEE, 0xEE, 0xEE}, 0});
  }
  {
    // 8-bit mono: first sample 250, differences 10 ("0") and 246 ("1").
    TestBitWriter w;
    w.PutCode("1 0 0").PutBit(1);
    PutByteTree(w, "1LL", {10, 246});
    w.Put(250, 8).PutCode("0 1");
    cases.push_back({"8-bit mono wraps modulo 256", w.Bytes(), 3, 3, 0, {250, 4, 250}, 3});
  }
  {
    // One sample frame of 8-bit stereo: no trees, right then left.
    TestBitWriter w;
    w.PutCode("1 1 0 0 0").Put(0x22, 8).Put(0x11, 8);
    cases.push_back({"one sample frame", w.Bytes(), 2, 2, 0, {0x11, 0x22}, 2});
  }
  {
    // 16-bit mono 0x00FF plus a low-byte difference of 0xFF carries into the high byte.
    TestBitWriter w;
    w.PutCode("1 0 1").PutBit(1);
    PutByteTree(w, "L", {0xFF});
    w.PutBit(1);
    PutByteTree(w, "L", {0});
    w.Put(0x00, 8).Put(0xFF, 8);
    cases.push_back({"16-bit carry", w.Bytes(), 4, 4, 0, {0xFF, 0x00, 0xFE, 0x01}, 4});
    // The same decoded two bytes before the end of a ring of 8: it wraps to the start.
    cases.push_back({"ring wraps", w.Bytes(), 6, 8, 6, {0xFE, 0x01, 0xFD, 0x02, 0xEE, 0xEE, 0xFF, 0x00}, 6});
    // 7 bytes hold three whole frames: the seventh byte is not written.
    cases.push_back({"whole frames only", w.Bytes(), 7, 8, 0, {0xFF, 0x00, 0xFE, 0x01, 0xFD, 0x02, 0xEE, 0xEE}, 6});
  }
  {
    // 8-bit stereo without a right tree: the right channel keeps its first sample.
    TestBitWriter w;
    w.PutCode("1 1 0").PutBit(1);
    PutByteTree(w, "L", {3});
    w.PutBit(0);
    w.Put(0x40, 8).Put(0x10, 8);
    cases.push_back({"absent tree codes 0", w.Bytes(), 6, 6, 0, {0x10, 0x40, 0x13, 0x40, 0x16, 0x40}, 6});
  }
  for (u32 sixteen = 0; sixteen < 2; sixteen++) {
    // A tree of 257 leaves: the chunk is silence.
    TestBitWriter w;
    w.PutCode(sixteen ? "1 0 1" : "1 0 0").PutBit(1);
    std::string complete = "L";
    for (u32 d = 0; d < 8; d++) complete = "1" + complete + complete;
    PutByteTree(w, "1" + complete + "L", std::vector<u32>(257, 1));
    const u8 s = sixteen ? 0 : 0x80;
    cases.push_back({sixteen ? "oversized tree, 16-bit" : "oversized tree, 8-bit", w.Bytes(), 4, 4, 0, {s, s, s, s}, 4});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    u32 written = 0;
    EXPECT_EQ(Decode(c.Data, c.Decoded, c.Ring, c.At, &written), c.Out);
    EXPECT_EQ(written, c.Written);
  }
}

// Coded data that stops early: the missing bits are zeros; nothing is read outside the data.
TEST(PlimAudio, ShortDataReadsNothingBeyond) {
  std::vector<u8> pcm(400);
  std::mt19937 rng(5);
  for (u8& b : pcm) b = u8(rng());
  std::vector<u8> coded = PlimDpcmCode(pcm, true, true);
  coded.resize(coded.size() / 3);
  u32 written = 0;
  Decode(coded, 400, 400, 0, &written);
  EXPECT_EQ(written, 400u);
}

TEST(PlimAudio, RandomPcmRoundTrips) {
  struct Case {
    bool Stereo, Sixteen;
    u32 Frames;
    u32 Spread;  // how far one sample may move from the last (0: anywhere)
  } cases[] = {
      {false, false, 1, 0},   {false, false, 2, 0},    {false, false, 3000, 0}, {true, false, 1500, 6},
      {false, true, 1, 0},    {false, true, 1000, 300}, {true, true, 1200, 0},  {true, true, 2000, 40},
  };
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.Stereo ? "stereo " : "mono ") << (c.Sixteen ? 16 : 8) << "-bit, "
                                    << c.Frames << " frames");
    const u32 channels = c.Stereo ? 2 : 1, bytes = c.Sixteen ? 2 : 1;
    std::vector<u8> pcm;
    s32 last[2] = {0, 0};
    for (u32 f = 0; f < c.Frames; f++) {
      for (u32 ch = 0; ch < channels; ch++) {
        const s32 range = c.Sixteen ? 65536 : 256;
        s32 v = c.Spread ? last[ch] + s32(rng() % (2 * c.Spread + 1)) - s32(c.Spread) : s32(rng() % range);
        v &= range - 1;
        last[ch] = v;
        pcm.push_back(u8(v));
        if (bytes == 2) pcm.push_back(u8(v >> 8));
      }
    }
    const std::vector<u8> coded = PlimDpcmCode(pcm, c.Stereo, c.Sixteen);
    u32 written = 0;
    EXPECT_EQ(Decode(coded, u32(pcm.size()), u32(pcm.size()), 0, &written), pcm);
    EXPECT_EQ(written, pcm.size());
  }
}

}  // namespace
