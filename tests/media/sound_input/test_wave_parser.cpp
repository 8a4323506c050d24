/*
 * Runs WaveParse over small WAVE files built in memory and checks its result code and, on success,
 * the format, the range of the sound data and the position the file is left at. Each row of the
 * table holds a function that builds the bytes and the values expected from them. The helpers
 * spoil otherwise regular files by declaring a wrong size, adding an unknown chunk or cutting the
 * end off. The single test body opens the bytes as a media file, parses them and compares.
 */
#include "media/sound_input/wave_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "media/common/media_file.h"
#include "tests/support/wave_builder.h"

namespace {

// The values run 1, 8, 15 and so on, modulo 256. The first is not 0, so a sample that was read
// differs from a zeroed variable.
std::vector<u8> Ramp(size_t n) {
  std::vector<u8> v(n);
  for (size_t i = 0; i < n; i++) v[i] = u8(i * 7 + 1);
  return v;
}

// Changes only the size written in the chunk's head. The content stays as it is, so the two can
// disagree.
WaveTestChunk Sized(WaveTestChunk c, u64 size) {
  c.Size = size;
  return c;
}

// An odd count is followed by a pad byte: Junk(3) takes 8 + 3 + 1 = 12 bytes and moves the data
// from 44 to 56.
WaveTestChunk Junk(u32 bytes) {
  WaveTestChunk c;
  c.Id = "junk";
  c.Content.assign(bytes, 0xEE);
  return c;
}

// The sizes in the heads keep their old values. A cut at 30 leaves 10 of the 16 "fmt " bytes,
// which begin at 20, and one at 40 leaves half of the data chunk's head, which begins at 36.
std::vector<u8> Cut(std::vector<u8> v, size_t bytes) {
  v.resize(bytes);
  return v;
}

struct Case {
  const char* Name;
  std::function<std::vector<u8>()> File;
  WaveResult Result;
  // With kWaveOk:
  u32 Rate = 0, Bits = 0, Channels = 0;
  u64 DataStart = 0, DataBytes = 0;
};

// In a plain file the data starts at 44: 12 bytes of RIFF head, 8 + 16 of "fmt " and 8 of the data
// chunk's head.
const Case kCases[] = {
    {"plain_8bit_mono", [] { return BuildPcmWave(1, 11025, 8, Ramp(10)); }, kWaveOk, 11025, 8, 1, 44, 10},
    {"stereo_16bit_with_a_longer_fmt",
     [] { return BuildWave({WaveFormatChunk(1, 2, 44100, 16, 18), WaveDataChunk(Ramp(16))}); }, kWaveOk,
     44100, 16, 2, 46, 16},
    // An 11-byte LIST chunk skips 12 bytes of content: "fmt " at 32, "data" content at 64.
    {"odd_list_chunk_before_fmt",
     [] { return BuildWave({WaveListChunk(11), WaveFormatChunk(1, 1, 8000, 8), WaveDataChunk(Ramp(5))}); },
     kWaveOk, 8000, 8, 1, 64, 5},
    {"odd_chunk_between_fmt_and_data",
     [] { return BuildWave({WaveFormatChunk(1, 1, 22050, 16), Junk(3), WaveDataChunk(Ramp(8))}); }, kWaveOk,
     22050, 16, 1, 56, 8},
    {"empty_data", [] { return BuildPcmWave(2, 11025, 8, {}); }, kWaveOk, 11025, 8, 2, 44, 0},
    // A data size past the end of the file: the sound the file holds, in whole frames.
    {"data_size_past_the_end",
     [] { return BuildWave({WaveFormatChunk(1, 1, 11025, 8), Sized(WaveDataChunk(Ramp(10)), 1000)}); }, kWaveOk,
     11025, 8, 1, 44, 10},
    {"data_size_all_ones_16bit",
     [] {
       WaveTestChunk data = Sized(WaveDataChunk(Ramp(11)), 0xFFFFFFFFu);
       // With a pad byte the file would hold 12 bytes, or six whole samples. Without it the 11
       // bytes give five samples, hence the 10 expected.
       data.Pad = false;
       return BuildWave({WaveFormatChunk(1, 1, 11025, 16), data});
     },
     kWaveOk, 11025, 16, 1, 44, 10},
    {"empty_file", [] { return std::vector<u8>(); }, kWaveNotRiff},
    {"cut_inside_the_riff_head", [] { return Cut(BuildPcmWave(1, 11025, 8, Ramp(4)), 11); }, kWaveNotRiff},
    {"not_wave",
     [] {
       std::vector<u8> v = BuildPcmWave(1, 11025, 8, Ramp(4));
       v[8] = 'A', v[9] = 'V', v[10] = 'I', v[11] = ' ';
       return v;
     },
     kWaveNotRiff},
    {"no_fmt", [] { return BuildWave({WaveListChunk(4), WaveDataChunk(Ramp(4))}); }, kWaveNoFormat},
    {"chunk_before_fmt_runs_past_the_end",
     [] { return BuildWave({Sized(WaveListChunk(4), 100), WaveFormatChunk(1, 1, 11025, 8), WaveDataChunk(Ramp(4))}); },
     kWaveNoFormat},
    {"chunk_size_all_ones_before_fmt",
     [] {
       // Rounded up to even, this size is 2^32, which is 0 in 32 bits. A sum kept in 32 bits would
       // stay at the chunk's content instead of passing the end of the file.
       return BuildWave({Sized(WaveListChunk(4), 0xFFFFFFFFu), WaveFormatChunk(1, 1, 11025, 8), WaveDataChunk(Ramp(4))});
     },
     kWaveNoFormat},
    {"fmt_cut_short_by_the_end", [] { return Cut(BuildPcmWave(1, 11025, 8, Ramp(4)), 30); }, kWaveNoFormat},
    {"fmt_under_16_bytes",
     [] { return BuildWave({WaveFormatChunk(1, 1, 11025, 8, 14), WaveDataChunk(Ramp(4))}); }, kWaveShortFormat},
    {"float_samples",
     [] { return BuildWave({WaveFormatChunk(3, 1, 11025, 32), WaveDataChunk(Ramp(8))}); }, kWaveNotPcm},
    {"extensible_tag",
     [] { return BuildWave({WaveFormatChunk(0xFFFE, 2, 44100, 16, 40), WaveDataChunk(Ramp(8))}); }, kWaveNotPcm},
    {"rate_0", [] { return BuildPcmWave(1, 0, 8, Ramp(4)); }, kWaveBadFormat},
    {"bits_24", [] { return BuildPcmWave(1, 11025, 24, Ramp(6)); }, kWaveBadFormat},
    {"bits_12", [] { return BuildPcmWave(1, 11025, 12, Ramp(6)); }, kWaveBadFormat},
    {"channels_0", [] { return BuildPcmWave(0, 11025, 8, Ramp(6)); }, kWaveBadFormat},
    {"channels_3", [] { return BuildPcmWave(3, 11025, 8, Ramp(6)); }, kWaveBadFormat},
    {"no_data", [] { return BuildWave({WaveFormatChunk(1, 1, 11025, 8), WaveListChunk(6)}); }, kWaveNoData},
    // The data chunk is looked for behind "fmt " only.
    {"data_before_fmt", [] { return BuildWave({WaveDataChunk(Ramp(4)), WaveFormatChunk(1, 1, 11025, 8)}); },
     kWaveNoData},
    {"cut_inside_the_data_head", [] { return Cut(BuildPcmWave(1, 11025, 8, Ramp(4)), 40); }, kWaveNoData},
    {"chunk_between_runs_past_the_end",
     [] { return BuildWave({WaveFormatChunk(1, 1, 11025, 8), Sized(Junk(4), 50), WaveDataChunk(Ramp(4))}); },
     kWaveNoData},
};

class WaveParserCases : public ::testing::TestWithParam<Case> {};

TEST_P(WaveParserCases, ResultAndFormat) {
  const Case& c = GetParam();
  // Kept in a variable until the file is closed, because the opener is given only a pointer and a
  // length.
  const std::vector<u8> bytes = c.File();
  MediaFile* f = MediaFileOpenMemory(bytes.data(), bytes.size(), "case.wav");
  ASSERT_NE(f, nullptr);
  WaveInfo w{};
  EXPECT_EQ(WaveParse(f, &w), c.Result);
  // Rows that expect a failure leave the format fields at 0, and these are not compared.
  if (c.Result == kWaveOk) {
    EXPECT_EQ(w.Rate, c.Rate);
    EXPECT_EQ(w.Bits, c.Bits);
    EXPECT_EQ(w.Channels, c.Channels);
    EXPECT_EQ(w.FrameBytes, c.Channels * c.Bits / 8);
    EXPECT_EQ(w.DataStart, c.DataStart);
    EXPECT_EQ(w.DataBytes, c.DataBytes);
    // The file stands at the first sample.
    u8 first = 0;
    // With empty data the file ends at DataStart, so there is no byte to read.
    if (c.DataBytes) {
      ASSERT_EQ(MediaFileRead(f, &first, 1), 1u);
      EXPECT_EQ(first, Ramp(1)[0]);
    }
  }
  MediaFileClose(f);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique,
// so the Name of a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(Files, WaveParserCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.Name); });

}  // namespace
