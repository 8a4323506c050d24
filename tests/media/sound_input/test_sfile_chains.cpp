// The sound input over Vexa tracks and over list files and sequences that chain inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/sound_input/sfile.h"
#include "plimmer/plim_format.h"
#include "qorutil.h"
#include "tests/media/sound_input/sfile_files.h"
#include "media/sound_input/sound_source.h"
#include "tests/media/sound_input/sfile_movies.h"
#include "tests/support/plimmer_writer.h"
#include "tests/support/wave_builder.h"

namespace {

const u32 kBlockSound = 960;  // 16-bit bytes one block of the encoder accounts for at 8000 Hz mono

std::vector<u8> Bytes(size_t n, u32 seed) {
  std::vector<u8> b(n);
  for (size_t k = 0; k < n; ++k) b[k] = u8(k * 3 + seed * 50 + 1);
  return b;
}

std::vector<u8> Joined(const std::vector<std::vector<u8>>& parts) {
  std::vector<u8> all;
  for (const std::vector<u8>& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<u8> Slice(const std::vector<u8>& b, size_t from, size_t n) {
  return std::vector<u8>(b.begin() + from, b.begin() + from + n);
}

void WriteText(const std::string& path, const std::string& text) {
  WriteSFileTestFile(path, std::vector<u8>(text.begin(), text.end()));
}

std::vector<u8> ReadWhole(const std::string& name, s32 start = 0, s32 end = 0, u32 track = 0) {
  SFile* f = SFileOpen(name.c_str(), 0, 0, 0, start, end, track, 0, 0, nullptr);
  EXPECT_NE(f, nullptr) << name;
  if (!f) return {};
  std::vector<u8> all = ReadAll(f, 1000);
  SFileClose(f);
  return all;
}

class SFileVexa : public testing::Test {
 protected:
  void SetUp() override {
    spec_.FrameSound = 2 * kBlockSound;
    name_ = SFileTestPath("tone");
    WriteSFileTestFile(name_ + ".vxa", BuildSFileTestVexa(spec_));
    extracted_ = ExtractedVexaSound((name_ + ".vxa").c_str());
    ASSERT_EQ(extracted_.size(), size_t(spec_.Frames) * spec_.FrameSound);
  }
  SFileTestVexa spec_;
  std::string name_;
  std::vector<u8> extracted_;
};

TEST_F(SFileVexa, GivesTheTracksSound) {
  SFile* f = SFileOpen(name_.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->Name, (name_ + ".vxa").c_str());
  EXPECT_STREQ(f->FormatName, "");
  EXPECT_EQ(f->SourceRate, 8000u);
  EXPECT_EQ(f->SourceBits, 16u);
  // Reads smaller than a frame's sound, and track 1 is the first track.
  EXPECT_EQ(ReadAll(f, 700), extracted_);
  SFileClose(f);
  EXPECT_EQ(ReadWhole(name_, 0, 0, 1), extracted_);
}

TEST_F(SFileVexa, TrimsByFramesAndRewinds) {
  EXPECT_EQ(ReadWhole(name_, -2, -4), Slice(extracted_, spec_.FrameSound, 3 * spec_.FrameSound));
  SFile* f = SFileOpen(name_.c_str(), 8000, 8, 2, -3, 0, 0, 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  const std::vector<u8> first = ReadAll(f, 512);
  EXPECT_EQ(first.size(), size_t(4 * spec_.FrameSound));  // 16-bit mono into 8-bit stereo
  SFileReset(f);
  EXPECT_EQ(ReadAll(f, 333), first);
  SFileClose(f);
}

TEST_F(SFileVexa, MissingTrackIsReported) {
  MessageLog log;
  EXPECT_EQ(SFileOpen(name_.c_str(), 0, 0, 0, 0, 0, 2, 0, 0, log.Callback()), nullptr);
  EXPECT_EQ(log.Messages, std::vector<Message>{Message("No sound found in the Vexa file.", 2)});
}

class SFileList : public testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < 3; ++k) {
      parts_.push_back(Bytes(4000, k));  // half a second each at 8000 Hz, 8-bit mono
      WriteSFileTestFile(Path("part" + std::to_string(k + 1) + ".wav"), BuildPcmWave(1, 8000, 8, parts_[k]));
    }
  }
  std::string Path(const std::string& leaf) { return SFileTestPath(leaf); }
  std::vector<std::vector<u8>> parts_;
};

TEST_F(SFileList, EntriesRepeatAndCommentsAndBlankLinesAreSkipped) {
  const std::string list = Path("repeats.lst");
  WriteText(list, "# three times the first\r\n" + Path("part1.wav") + " /L3\r\n\r\n" + Path("missing.wav") +
                      "\n" + Path("part2") + "\n");
  SFile* f = SFileOpen(list.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->FormatName, "List");
  EXPECT_STREQ(f->Name, list.c_str());
  EXPECT_EQ(ReadAll(f, 999), Joined({parts_[0], parts_[0], parts_[0], parts_[1]}));
  SFileReset(f);
  EXPECT_EQ(ReadAll(f, 4096), Joined({parts_[0], parts_[0], parts_[0], parts_[1]}));
  SFileClose(f);
}

TEST_F(SFileList, EntriesTakeTheFirstEntrysFormat) {
  std::vector<u8> wide;  // 16-bit stereo at 16000 Hz: each value 0x4000 on the left, 0 on the right
  for (int k = 0; k < 200; ++k) wide.insert(wide.end(), {0x00, 0x40, 0x00, 0x00});
  WriteSFileTestFile(Path("wide.wav"), BuildPcmWave(2, 16000, 16, wide));
  const std::string list = Path("mixed.lst");
  WriteText(list, Path("part1.wav") + "\n" + Path("wide.wav") + "\n");
  SFile* f = SFileOpen(list.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Rate, 8000u);
  EXPECT_EQ(f->Bits, 8u);
  EXPECT_EQ(f->Channels, 1u);
  // The wide entry halved in rate, mixed to mono (0x2000) and cut to 8 bits: 0x20 + 128.
  EXPECT_EQ(ReadAll(f, 512), Joined({parts_[0], std::vector<u8>(100, 0xA0)}));
  SFileClose(f);
}

TEST_F(SFileList, SequencesAndTheListsOwnStartAndEnd) {
  // part1 to part3 as a sequence, with part2 missing from a second one.
  EXPECT_EQ(ReadWhole(Path("part?.wav*1-3")), Joined(parts_));
  EXPECT_EQ(ReadWhole(Path("part?.wav*3-1")), Joined({parts_[2], parts_[1], parts_[0]}));
  const std::string list = Path("three.lst");
  WriteText(list, Path("part?.wav*1-3") + "\n");
  // 700 ms in: the first entry passed over whole, 1600 bytes of the second dropped.
  EXPECT_EQ(ReadWhole(list, 700, 1100), Slice(Joined(parts_), 5600, 3200));
  EXPECT_EQ(ReadWhole(list, -700, 0), Slice(Joined(parts_), 5600, 6400));
}

// A sequence ends at its first number that does not open, as the graphics input's walk of it
// does: ranges of billions of numbers (ten digits, or running down from 4294967295) cost one
// failed open instead of billions.
TEST_F(SFileList, ASequenceEndsAtItsFirstMissingNumber) {
  EXPECT_EQ(ReadWhole(Path("part?.wav*1-4294967295")), Joined(parts_));
  EXPECT_EQ(ReadWhole(Path("part?.wav*1")), Joined(parts_));
  for (const char* name : {"none?.wav*4294967295-0", "none?.wav*9999999999-1", "none??????????.wav*0-4294967295",
                           "part??????????.wav"}) {
    MessageLog log;
    EXPECT_EQ(SFileOpen(Path(name).c_str(), 0, 0, 0, 0, 0, 0, 0, 0, log.Callback()), nullptr) << name;
    EXPECT_EQ(log.Messages, std::vector<Message>{Message("No files in the list file.", 2)}) << name;
  }
  // In a list, the lines after a sequence still come.
  const std::string list = Path("after.lst");
  WriteText(list, Path("part?.wav*2-4294967295") + "\n" + Path("part1.wav") + "\n");
  EXPECT_EQ(ReadWhole(list), Joined({parts_[1], parts_[2], parts_[0]}));
}

// A name whose "?" comes only after its "*" is no sequence (every number would give the same
// name): it is opened as the plain name it is, not walked as a list of itself.
TEST_F(SFileList, AMarkAfterTheStarIsNoSequence) {
  MessageLog log;
  EXPECT_EQ(SFileOpen(Path("part1.wav*x ?.wav").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, log.Callback()), nullptr);
  EXPECT_EQ(log.Messages, std::vector<Message>{Message("Error opening the audio input file.", 2)});
}

// A line's repeats are counted at the open without opening the entry again for each, and a
// line that does not open takes its repeats with it.
TEST_F(SFileList, HugeRepeatCountsAreCountedNotWalked) {
  const std::string list = Path("many.lst");
  WriteText(list, Path("missing.wav") + " /L2147483647\n" + Path("part1.wav") + " /L2147483647\n");
  SFile* f = SFileOpen(list.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SFileSourceBytes(f), u64(2147483647) * 4000);
  std::vector<u8> some(12000);
  EXPECT_EQ(SFileGet(f, some.data(), 12000), 12000u);
  EXPECT_EQ(some, Joined({parts_[0], parts_[0], parts_[0]}));
  SFileClose(f);
  // A start far in passes whole repeats at once: 2000000 s are four million of them, and 125 ms
  // more are 1000 bytes.
  f = SFileOpen(list.c_str(), 0, 0, 0, 2000000125, 0, 0, 0, 0, nullptr);
  ASSERT_NE(f, nullptr);
  std::vector<u8> tail(3000);
  EXPECT_EQ(SFileGet(f, tail.data(), 3000), 3000u);
  EXPECT_EQ(tail, Slice(parts_[0], 1000, 3000));
  SFileClose(f);
}

TEST_F(SFileList, EntriesKeepTheirOwnFrameRange) {
  const std::vector<u8> pcm = Bytes(8000, 7);
  WriteSFileTestFile(Path("movie.plm"), BuildPlimFile(PlimMovieWithTrack(kPlimTrackPresent | 8000, pcm, 10, 10000)));
  const std::string list = Path("frames.lst");
  WriteText(list, Path("movie.plm") + " /S3 /E4 /L2\n" + Path("part3.wav") + "\n");
  EXPECT_EQ(ReadWhole(list), Joined({Slice(pcm, 1600, 1600), Slice(pcm, 1600, 1600), parts_[2]}));
}

TEST_F(SFileList, ListsThatNameThemselvesStop) {
  const std::string loop = Path("loop.lst"), a = Path("a.lst"), b = Path("b.lst");
  WriteText(loop, loop + "\n" + Path("part1.wav") + "\n");
  WriteText(a, b + "\n" + Path("part2.wav") + "\n");
  WriteText(b, a + "\n");
  MessageLog log;
  SFile* f = SFileOpen(loop.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, log.Callback());
  ASSERT_NE(f, nullptr);
  // Eight lists deep, each adds part1 once.
  EXPECT_EQ(ReadAll(f, 4000), Joined(std::vector<std::vector<u8>>(8, parts_[0])));
  SFileClose(f);
  // The cut is reported once, before the progress of the reads.
  ASSERT_FALSE(log.Messages.empty());
  EXPECT_EQ(log.Messages[0], Message("Lists within lists go too deep: " + loop + " is skipped.", 2));
  for (size_t k = 1; k < log.Messages.size(); ++k) EXPECT_NE(log.Messages[k].second, 2) << k;
  const std::vector<u8> cycle = ReadWhole(a);
  EXPECT_EQ(cycle, Joined(std::vector<std::vector<u8>>(4, parts_[1])));
}

TEST_F(SFileList, ListWithoutSoundFails) {
  const std::string list = Path("none.lst");
  WriteText(list, "# nothing\n" + Path("missing.wav") + "\n");
  MessageLog log;
  EXPECT_EQ(SFileOpen(list.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, log.Callback()), nullptr);
  EXPECT_EQ(log.Messages, std::vector<Message>{Message("No files in the list file.", 2)});
}

}  // namespace

namespace {

// The compressed sound writer's source over the sound input: any kind, converted.
TEST(SFileSoundSource, ConvertsForTheCompressedSoundWriter) {
  const std::vector<u8> pcm = Bytes(8000, 3);
  const std::string movie = SFileTestPath("for_csfile.plm");
  WriteSFileTestFile(movie, BuildPlimFile(PlimMovieWithTrack(kPlimTrackPresent | 8000, pcm, 10, 10000)));
  SoundSourceRequest r{movie.c_str(), 16000, 16, 2, -2, 0, 0, 0, 0, nullptr};
  SoundSource s;
  ASSERT_TRUE(SoundSourceOpen(r, &s));
  EXPECT_EQ(s.Rate, 16000u);
  EXPECT_EQ(s.Bits, 16u);
  EXPECT_EQ(s.Channels, 2u);
  EXPECT_EQ(s.SourceRate, 8000u);
  EXPECT_EQ(s.SourceFrameBytes, 1u);
  EXPECT_EQ(s.SourceBytes, 7200u);  // from frame 2 on
  std::vector<u8> all, piece(1000);
  for (u32 n; (n = s.Get(s.Handle, piece.data(), 1000)) > 0;) all.insert(all.end(), piece.begin(), piece.begin() + n);
  EXPECT_EQ(all.size(), 7200u * 2 * 4);
  s.Reset(s.Handle);
  std::vector<u8> again;
  for (u32 n; (n = s.Get(s.Handle, piece.data(), 1000)) > 0;) again.insert(again.end(), piece.begin(), piece.begin() + n);
  EXPECT_EQ(again, all);
  s.Close(s.Handle);
}

}  // namespace
