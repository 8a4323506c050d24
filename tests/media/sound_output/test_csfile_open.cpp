// CSFileOpen over WAVE and raw files on disk, read through the sound input, and the writer's
// switches. In the Windows build the chunks go through QORFile into a file; natively through the
// stand-in into memory.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "decoder/allocator.h"
#include "media/sound_output/csfile.h"
#include "plimmer/plim_format.h"
#include "tests/media/sound_input/sfile_files.h"
#include "tests/media/sound_output/csfile_sound.h"
#include "tests/support/wave_builder.h"

#if !defined(_WIN32)
#include "tests/support/memory_qorfile.h"
#endif

namespace {

// Where the chunks go: a file through QORFile, or memory.
class ChunkOutput {
 public:
  ChunkOutput() {
#if defined(_WIN32)
    name_ = SFileTestPath("chunks.bin");
    handle_ = QORFileCreate(65536, name_.c_str());
#else
    handle_ = MemoryQorFileCreate();
#endif
  }
  QORFileHandle* Handle() { return handle_; }
  // Closes the output; its bytes.
  std::vector<u8> Finish() {
#if defined(_WIN32)
    EXPECT_EQ(QORFileClose(handle_), 1u);
    handle_ = nullptr;
    std::vector<u8> bytes = ReadSFileTestFile(name_);
    remove(name_.c_str());
    return bytes;
#else
    std::vector<u8> bytes = MemoryQorFileTake(handle_);
    MemoryQorFileClose(handle_);
    handle_ = nullptr;
    return bytes;
#endif
  }

 private:
  std::string name_;
  QORFileHandle* handle_ = nullptr;
};

std::vector<std::string> g_messages;
s32 QORAPI Record(const char* text, s32 level) {
  g_messages.push_back(std::to_string(level) + " " + text);
  return 0;
}

struct Result {
  u32 Format = 0;
  std::vector<u8> Sound;  // the chunks decoded
  u32 Chunks = 0;
};

// Chunks of `perChunk` bytes until one comes short, written back to back, then split again by
// their size words and decoded.
Result WriteAndDecode(CSFile* f, u32 perChunk) {
  Result r;
  r.Format = CSFileTrackFormat(f);
  ChunkOutput out;
  CSFileSetOutput(f, out.Handle());
  do {
    CSFilePut(f, perChunk);
  } while (f->ChunkDecodedBytes >= perChunk && ++r.Chunks < 10000);
  CSFileClose(f);
  const std::vector<u8> bytes = out.Finish();
  AudioDecoder* decoder = nullptr;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const u32 size = Le32(bytes.data() + at);
    if (size < 4 || size > bytes.size() - at) {
      ADD_FAILURE() << "a chunk size past the end at " << at;
      break;
    }
    const std::vector<u8> pcm = DecodeChunk(std::vector<u8>(bytes.begin() + at, bytes.begin() + at + size), r.Format, &decoder);
    r.Sound.insert(r.Sound.end(), pcm.begin(), pcm.end());
    at += size;
  }
  MemFree(decoder);
  return r;
}

CSFile* Open(const std::string& name, u32 quality, u32 rawFormat = 0, u32 skip = 0, u32 rate = 0) {
  return CSFileOpen(name.c_str(), quality, 0, 0, 0, 0, rate, 0, 0, 0, 0, 0, rawFormat, skip, Record);
}

TEST(CSFileOpenFiles, WaveFileLosslessAndTransformed) {
  const std::vector<u8> pcm = SinePcm(22050, 22050, 16, 2, 700, 0.6);
  const std::string name = SFileTestPath("tone.wav");
  WriteSFileTestFile(name, BuildPcmWave(2, 22050, 16, pcm));
  CSFile* lossless = Open(name, 0);
  ASSERT_NE(lossless, nullptr);
  const Result exact = WriteAndDecode(lossless, 1470 * 4);
  EXPECT_EQ(exact.Format, kPlimTrackCompressed | kPlimTrackStereo | kPlimTrack16Bit | 22050);
  EXPECT_TRUE(exact.Sound == pcm);
  EXPECT_EQ(exact.Chunks, 15u);
  CSFile* transformed = Open(name, 104);
  ASSERT_NE(transformed, nullptr);
  const Result coded = WriteAndDecode(transformed, 1470 * 4);
  EXPECT_EQ(coded.Format, kPlimTrackCompressed | kPlimTrackCosine | kPlimTrackStereo | kPlimTrack16Bit | 22050);
  EXPECT_EQ(coded.Sound.size(), pcm.size());
  remove(name.c_str());
}

TEST(CSFileOpenFiles, NameWithoutExtensionIsTriedAsWave) {
  const std::vector<u8> pcm = RandomPcm(3000, 8, 1, 5);
  const std::string name = SFileTestPath("voice");
  WriteSFileTestFile(name + ".wav", BuildPcmWave(1, 11025, 8, pcm));
  CSFile* f = Open(name, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(WriteAndDecode(f, 735).Sound == pcm);
  remove((name + ".wav").c_str());
}

// A raw file's chunks hold its bytes from the skip on, at the format's rate, whatever the
// quality.
TEST(CSFileOpenFiles, RawFileStaysRaw) {
  const std::vector<u8> bytes = RandomPcm(2000, 16, 2, 6);
  const std::string name = SFileTestPath("sound.raw");
  WriteSFileTestFile(name, bytes);
  const u32 raw = 22050 * 8 + 3;  // 22050 Hz, 16-bit, stereo
  CSFile* f = Open(name, 104, raw, 8, 44100);
  ASSERT_NE(f, nullptr);
  const Result r = WriteAndDecode(f, 1470 * 4);
  EXPECT_EQ(r.Format, kPlimTrackPresent | kPlimTrackStereo | kPlimTrack16Bit | 22050);
  EXPECT_TRUE(r.Sound == std::vector<u8>(bytes.begin() + 8, bytes.end()));
  // A skip past the end starts at the last byte: less than a frame, so no sound.
  CSFile* past = Open(name, 0, raw, 100000);
  ASSERT_NE(past, nullptr);
  EXPECT_TRUE(WriteAndDecode(past, 1470 * 4).Sound.empty());
  remove(name.c_str());
}

// The input is read through the sound input, which converts the rate: 100 samples at 11025 Hz
// asked for at 22050 Hz come out as 200, the first sample twice and then each sample after the
// midpoint between it and the one before. An even ramp has exact midpoints.
TEST(CSFileOpenFiles, OtherRateIsConverted) {
  std::vector<u8> ramp(100);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = u8(2 * i);
  const std::string name = SFileTestPath("ramp.wav");
  WriteSFileTestFile(name, BuildPcmWave(1, 11025, 8, ramp));
  g_messages.clear();
  CSFile* f = Open(name, 0, 0, 0, 22050);
  ASSERT_NE(f, nullptr);
  const Result r = WriteAndDecode(f, 64);
  EXPECT_EQ(r.Format, kPlimTrackCompressed | 22050);
  std::vector<u8> expected{0};
  for (u32 v = 0; v <= 198; ++v) expected.push_back(u8(v));
  EXPECT_EQ(r.Sound.size(), 200u);
  EXPECT_EQ(r.Sound, expected);
  ASSERT_FALSE(g_messages.empty());
  EXPECT_EQ(g_messages.front(), "1 Processing sound data (0%)...") << "progress of the sound input";
  remove(name.c_str());
}

// A WAVE file whose coding no reader knows (not PCM, and no decoder of the platform's readers
// takes it either) and a missing file.
TEST(CSFileOpenFiles, InputsThatDoNotOpenAreReported) {
  const std::string unknown = SFileTestPath("unknown.wav");
  WriteSFileTestFile(unknown, BuildWave({WaveFormatChunk(0x5A5A, 1, 11025, 8), WaveDataChunk(RandomPcm(16, 8, 1, 1))}));
  for (const std::string& name : {SFileTestPath("missing.wav"), unknown}) {
    g_messages.clear();
    CSFile* f = Open(name, 0);
    EXPECT_EQ(f, nullptr) << name;
    if (f) CSFileClose(f);
    EXPECT_EQ(g_messages, std::vector<std::string>{"2 Error opening the audio input file."}) << name;
  }
  remove(unknown.c_str());
}

// ---- Switches.
struct SwitchCase {
  const char* Line;
  bool WithRaw;
  u32 Level, Flag, Rate, Bits, Channels;
  s32 Start, End;
  u32 Track, Raw, Skip;
  const char* Left;  // what stays on the line, trimmed
};
const SwitchCase kSwitchCases[] = {
    {"", true, 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, ""},
    {"in.wav /L55 /P /R22050 /C1 /B8 /S100 /E-30 /T2 /Y4 /D22050 /K44", true, 55, 1, 22050, 8, 1, 100, -30, 2,
     176403, 44, "in.wav"},
    {"/Y3", true, 104, 0, 0, 0, 0, 0, 0, 0, 2 + 8 * 11025, 0, ""},
    {"/Y7 /K12", true, 104, 0, 0, 0, 0, 0, 0, 0, 7, 0, "/K12"},
    {"/Y2 /D8000", false, 104, 0, 0, 0, 0, 0, 0, 0, 0, 0, "/Y2 /D8000"},
    {"/Px /L7", true, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, "/Px"},
};

TEST(CSFileCommandline, SwitchesReadAndRemoved) {
  for (const SwitchCase& c : kSwitchCases) {
    char line[256];
    snprintf(line, sizeof line, "%s", c.Line);
    u32 level = 1, flag = 9, rate = 9, bits = 9, channels = 9, track = 9, raw = 0, skip = 0;
    s32 start = 9, end = 9;
    CSFileCommandline(line, &level, &flag, &rate, &bits, &channels, &start, &end, &track, c.WithRaw ? &raw : nullptr,
                      &skip);
    Trim(line);
    EXPECT_EQ(level, c.Level) << c.Line;
    EXPECT_EQ(flag, c.Flag) << c.Line;
    EXPECT_EQ(rate, c.Rate) << c.Line;
    EXPECT_EQ(bits, c.Bits) << c.Line;
    EXPECT_EQ(channels, c.Channels) << c.Line;
    EXPECT_EQ(start, c.Start) << c.Line;
    EXPECT_EQ(end, c.End) << c.Line;
    EXPECT_EQ(track, c.Track) << c.Line;
    EXPECT_EQ(raw, c.Raw) << c.Line;
    EXPECT_EQ(skip, c.Skip) << c.Line;
    EXPECT_STREQ(line, c.Left) << c.Line;
  }
  // Every pointer may be null.
  char line[] = "/L5 /P /R1 /Y1";
  CSFileCommandline(line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  Trim(line);
  EXPECT_STREQ(line, "/Y1");
}

}  // namespace
