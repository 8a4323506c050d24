// The sound input's conversion and trimming arithmetic against values worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "media/sound_input/sfile_convert.h"
#include "media/sound_input/sfile_trim.h"

namespace {

// Stands in for a file: raw frames in memory, with At as the byte offset of the next one.
struct MemorySource {
  std::vector<u8> Bytes;
  u32 Bits, Channels;
  size_t At = 0;
};

bool NextFrame(void* context, SFileStereo* frame) {
  MemorySource* m = static_cast<MemorySource*>(context);
  const u32 size = SFileFrameBytes(m->Bits, m->Channels);
  // A partial frame at the end counts as the end and leaves At where it is.
  if (m->At + size > m->Bytes.size()) return false;
  *frame = SFileDecodeFrame(m->Bytes.data() + m->At, m->Bits, m->Channels);
  m->At += size;
  return true;
}

// Pulls the sound through the converter in small chunks, 7 frames by default, so that whatever it
// carries from one call to the next is tested too.
std::vector<u8> Convert(const std::vector<u8>& bytes, u32 rate, u32 bits, u32 channels, u32 outRate,
                        u32 outBits, u32 outChannels, u32 chunkFrames = 7) {
  MemorySource source{bytes, bits, channels};
  SFileConverter c;
  SFileConverterStart(&c, rate, outRate, outBits, outChannels);
  std::vector<u8> out;
  // 4 bytes are the largest frame, 16-bit stereo, so the piece is big enough for any output
  // format.
  std::vector<u8> piece(chunkFrames * 4);
  for (;;) {
    const u32 n = SFileConvert(&c, NextFrame, &source, piece.data(), chunkFrames);
    out.insert(out.end(), piece.begin(), piece.begin() + n * SFileFrameBytes(outBits, outChannels));
    // Fewer frames than asked for means the end. If the length is an exact multiple of
    // chunkFrames, one more call returning 0 is needed to get here.
    if (n < chunkFrames) break;
  }
  EXPECT_EQ(c.Ended, 1u);
  return out;
}

std::vector<u8> Le16(const std::vector<s32>& values) {
  std::vector<u8> b;
  for (s32 v : values) {
    b.push_back(u8(v));
    b.push_back(u8(u32(v) >> 8));
  }
  return b;
}

// Undoes Le16. The cast to s16 restores the sign: bytes F9 FF make 0xFFF9, which is -7. A single
// byte left over at the end is ignored.
std::vector<s32> Values16(const std::vector<u8>& b) {
  std::vector<s32> v;
  for (size_t k = 0; k + 1 < b.size(); k += 2) v.push_back(s16(u16(b[k] | b[k + 1] << 8)));
  return v;
}

struct ExactCase {
  const char* Name;
  u32 Rate, Bits, Channels;
  std::vector<u8> In;
  u32 OutRate, OutBits, OutChannels;
  std::vector<u8> Out;
};

// Going from 8 to 16 bits is (value - 128) x 256, so 0xFF becomes 127 x 256 = 32512. In the last
// case the left samples average to 5120 and the right ones to 7680; their mix is 6400, and 6400 /
// 256 = 25 above the middle value 128.
TEST(SFileConvert, ExactConversions) {
  const ExactCase cases[] = {
      {"equal_16_stereo", 22050, 16, 2, Le16({1, -2, 300, -400}), 22050, 16, 2, Le16({1, -2, 300, -400})},
      {"8_to_16", 8000, 8, 1, {0x00, 0x80, 0xFF, 0x7F}, 8000, 16, 1, Le16({-32768, 0, 32512, -256})},
      // value / 256 toward zero, + 128.
      {"16_to_8", 8000, 16, 1, Le16({-32768, 32767, -1, -257, 255, 256}), 8000, 8, 1, {0, 255, 128, 127, 128, 129}},
      {"mono_to_stereo", 8000, 16, 1, Le16({5, -6}), 8000, 16, 2, Le16({5, 5, -6, -6})},
      // (left + right) / 2 toward zero.
      {"stereo_to_mono", 8000, 16, 2, Le16({3, -4, -3, -4, 1000, 2001}), 8000, 16, 1, Le16({0, -3, 1500})},
      // Two source frames per output frame, averaged toward zero; a last odd frame stands alone.
      {"down_2_to_1", 16000, 16, 1, Le16({1, 2, -1, -2, 100, 300, 7}), 8000, 16, 1, Le16({1, -1, 200, 7})},
      // 16-bit stereo 22050 Hz as 8-bit mono 11025 Hz: the two frames' channels averaged, then
      // the mono mix, / 256 + 128.
      {"22k16s_to_11k8m", 22050, 16, 2, Le16({2560, 5120, 7680, 10240}), 11025, 8, 1, {128 + 25}},
  };
  for (const ExactCase& c : cases) {
    EXPECT_EQ(Convert(c.In, c.Rate, c.Bits, c.Channels, c.OutRate, c.OutBits, c.OutChannels), c.Out) << c.Name;
  }
}

// Up-sampling as the converter writes it down: the first source frame repeats until the output
// frames reach 1 x output rate / source rate, then each run walks to its target in equal
// steps of 1/1024, landing on it (within the steps' truncation).
TEST(SFileConvert, UpSamplingSteps) {
  // With 1000 to 2500 Hz the limit is 2.5, so the first value appears twice; the next run reaches
  // to frame 5 and covers 300 in three steps of 100. From 0 to -7 in two steps the middle is -3.5,
  // cut toward zero to -3.
  struct Case {
    u32 Rate, OutRate;
    std::vector<s32> In, Out;
  } cases[] = {
      {1000, 2000, {0, 100, 200}, {0, 0, 50, 100, 150, 200}},
      {1000, 2500, {0, 300}, {0, 0, 100, 200, 300}},
      {1000, 3000, {-90, 0}, {-90, -90, -90, -60, -30, 0}},
      {1000, 2000, {0, -7}, {0, 0, -3, -7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Values16(Convert(Le16(c.In), c.Rate, 16, 1, c.OutRate, 16, 1)), c.Out) << c.OutRate;
  }
}

TEST(SFileConvert, UpSampledRampStaysOnTheRamp) {
  // The ramp runs from -16000 to 15984 and so stays within 16 bits. 2000 frames become 2000 x
  // 44100 / 8000 = 11025.
  const u32 rate = 8000, outRate = 44100, frames = 2000;
  const s32 slope = 16;
  std::vector<s32> ramp;
  for (u32 k = 0; k < frames; ++k) ramp.push_back(s32(k) * slope - 16000);
  const std::vector<s32> out = Values16(Convert(Le16(ramp), rate, 16, 1, outRate, 16, 1, 333));
  ASSERT_EQ(out.size(), size_t(u64(frames) * outRate / rate));
  for (size_t j = 0; j < out.size(); ++j) {
    // Output frame j stands (j + 1) x rate / outRate - 1 source frames in (no earlier than 0).
    double at = double(j + 1) * rate / outRate - 1;
    // Negative for j from 0 to 4, where the output still holds the first source value. For j = 10
    // it is 11 x 8000 / 44100 - 1, about 0.995, so about -15984 is expected.
    if (at < 0) at = 0;
    const double expected = at * slope - 16000;
    // The tolerance is one source step plus 1 for truncation.
    ASSERT_NEAR(out[j], expected, slope + 1) << j;
  }
}

TEST(SFileConvert, ConvertedFramesMatchWhatIsWritten) {
  const struct {
    u32 Frames, Rate, OutRate;
  } cases[] = {{0, 8000, 16000}, {1, 8000, 16000}, {1, 44100, 8000}, {7, 16000, 8000}, {1000, 44100, 22050},
               {999, 44100, 11025}, {1000, 8000, 44100}, {1234, 22050, 32000}, {500, 11025, 11025}};
  for (const auto& c : cases) {
    // In 8-bit mono a frame is one byte, so the sizes of in and out are frame counts. 7 frames at
    // half the rate give 4, because the odd one at the end is written too.
    std::vector<u8> in(c.Frames, 0x80);
    const std::vector<u8> out = Convert(in, c.Rate, 8, 1, c.OutRate, 8, 1);
    EXPECT_EQ(u64(out.size()), SFileConvertedFrames(c.Frames, c.Rate, c.OutRate))
        << c.Frames << " " << c.Rate << " -> " << c.OutRate;
  }
}

// At 25 frames a second a frame lasts 40 ms. A start frame n begins after n - 1 frames, so -2
// gives 40, while an end frame is included, so -3 gives 120. With a rate of 0 there are no frames
// to count and the number is taken as milliseconds without its sign.
TEST(SFileTrim, FrameNumbersAsMilliseconds) {
  const SFileFrameRate pal{25, 1}, none{0, 1}, plim{100000, 6667};
  EXPECT_EQ(SFileStartMs(-1, pal), 0u);  // frame 1 starts at the start
  EXPECT_EQ(SFileStartMs(-2, pal), 40u);
  EXPECT_EQ(SFileEndMs(-3, pal), 120u);
  EXPECT_EQ(SFileStartMs(250, pal), 250u);
  EXPECT_EQ(SFileStartMs(-7, none), 7u);
  EXPECT_EQ(SFileEndMs(-7, none), 7u);
  EXPECT_EQ(SFileStartMs(-16, plim), 1000u);  // 15 x 66.67 ms
  // The lowest s32 cannot be negated in 32 bits, and 2147483648 x 40 needs 64. It is written as a
  // difference because 2147483648 alone does not fit an int.
  EXPECT_EQ(SFileEndMs(-2147483647 - 1, pal), 85899345920u);
}

// An end of 0, or one before the start, keeps everything after the start. Byte positions fall on
// whole frames: 1 ms at 44100 bytes a second is 44.1, so 44 are skipped.
TEST(SFileTrim, BytesAndSamples) {
  struct Case {
    const char* Name;
    bool Samples;
    u32 Rate, FrameBytes;
    u64 Total, StartMs, EndMs, Skip, Kept;
  } cases[] = {
      {"none", false, 44100, 4, 400000, 0, 0, 0, 400000},
      {"start_only", false, 44100, 4, 400000, 500, 0, 88200, 400000 - 88200},
      {"end_only", false, 44100, 4, 400000, 0, 1000, 0, 176400},
      {"start_and_end", false, 11025, 1, 100000, 1000, 3000, 11025, 22050},
      {"rounded_to_frames", false, 11025, 4, 100000, 1, 0, 44, 100000 - 44},
      {"end_below_start", false, 8000, 1, 100000, 2000, 1000, 16000, 84000},
      {"end_past_total", false, 8000, 1, 10000, 500, 5000, 4000, 6000},
      {"start_past_total", false, 8000, 2, 10000, 5000, 0, 10000, 0},
      // 48000 x 4 x 2^31 ms does not fit 32 bits, nor does the total.
      {"wide", false, 48000, 4, 1ull << 40, 1ull << 31, 0, 412316860416ull, (1ull << 40) - 412316860416ull},
      {"samples", true, 44100, 4, 400000, 500, 0, 22048, 400000 - 22048 * 4},
      {"samples_end", true, 44100, 4, 400000, 500, 1500, 22048, 176400},
      {"samples_past_total", true, 8000, 2, 1000, 1000, 0, 500, 0},
  };
  for (const Case& c : cases) {
    // The sample variant gives Skip in samples but Total still in bytes: 500 ms at 44100 Hz skips
    // 22048 samples, leaving 400000 - 22048 x 4 bytes. Past the end, Skip stops at the 500 samples
    // that 1000 bytes hold.
    const SFileTrim t = c.Samples ? SFileTrimSamples(c.Rate, c.FrameBytes, c.Total, c.StartMs, c.EndMs)
                                  : SFileTrimBytes(c.Rate, c.FrameBytes, c.Total, c.StartMs, c.EndMs);
    EXPECT_EQ(t.Skip, c.Skip) << c.Name;
    EXPECT_EQ(t.Total, c.Kept) << c.Name;
  }
}

}  // namespace
