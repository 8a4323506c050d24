// The sound input in the Windows build, under wine: AVI sound through both of its readers
// (DirectShow and Video for Windows), QuickTime movies, a Plimmer movie and a Vexa movie inside
// a player program, WAVE files through QORFile, and rewinding every kind.
#include <gtest/gtest.h>
#include <process.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/sound_input/sfile_source.h"
#include "qorutil.h"
#include "tests/media/movies/mov_edit_list.h"
#include "tests/media/sound_input/sfile_files.h"
#include "tests/media/sound_input/sfile_fixture_sound.h"
#include "tests/media/sound_input/sfile_movies.h"
#include "tests/support/avi_writer.h"
#include "tests/support/mov_writer.h"
#include "tests/support/session_rule.h"
#include "tests/support/wave_builder.h"

namespace {

const char kDirectShow[] = "wine's DirectShow with the GStreamer base and good plugins";
// These values index the array that SFilePlatformProbes returns, so their order has to match the
// order of the probes there.
enum { kProbeDirectShow, kProbeAvi, kProbeQuickTime };

// The result keeps its trailing separator, so callers append a leaf name directly: "C:\t\x.exe"
// gives "C:\t\". With no separator, find_last_of gives npos, npos + 1 is 0, and the result is
// empty.
std::string BinFolder() {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/") + 1);
}

// Opens the name through one platform kind alone; null when it refuses.
struct KindOpen {
  SFileSource Source{};
  bool Opened = false;
  // Calls one probe directly instead of going through SFileOpen, so no other kind can take the
  // file in its place. The request is zero except for Name and Start. Nothing here calls Position,
  // so even with a start the reader is handed over as the probe left it.
  KindOpen(int probe, const std::string& name, s32 start = 0) {
    u32 count = 0;
    const SFileProbe* probes = SFilePlatformProbes(&count);
    SFileRequest r{};
    r.Name = name.c_str();
    r.Start = start;
    bool failed = false;
    // A probe that sets no name leaves an empty string here instead of null.
    Source.FormatName = "";
    // The range check comes first, so a probe number the build does not have counts as a refusal
    // and never reads past the array.
    Opened = probe < int(count) && probes[probe](r, &Source, &failed);
  }
  // State is there to close only after a probe succeeded. Keep one object for each open: a copy
  // would close the same State again.
  ~KindOpen() {
    if (Opened) Source.Reader.Close(Source.Reader.State);
  }
  // Reads on from where the reader stands, and counts up to Source.Total from zero at each call. A
  // second call therefore needs a Rewind first, and after a Position either Total is lowered or
  // the reader's 0 ends the loop.
  std::vector<u8> ReadAllOf(u32 piece) {
    std::vector<u8> all, buffer(piece);
    while (all.size() < Source.Total) {
      const u32 n = Source.Reader.Read(Source.Reader.State, buffer.data(), piece);
      if (n == 0) break;
      all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    }
    // Each read asks for a whole piece, so the last one may run past Total: 6400 bytes in pieces
    // of 1000 take seven reads that ask for 7000.
    if (all.size() > Source.Total) all.resize(size_t(Source.Total));
    return all;
  }
};

// The tests' byte offsets follow from this AVI: at 25 frames a second and 8000 Hz, a frame lasts
// 320 samples, or 640 bytes of 16-bit mono.
class SFileWin : public testing::Test {
 protected:
  void SetUp() override {
    video_ = TestAviFrames(16, 8, 24, 10);
    sound_ = TestAviSound(8000, 1, 16, 3200);  // 0.4 s with the 10 frames at 25 a second
    avi_ = SFileTestPath("movie.avi");
    WriteSFileTestFile(avi_, BuildAviFile(&video_, &sound_));
  }
  TestAviVideo video_;
  TestAviAudio sound_;
  std::string avi_;
};

TEST_F(SFileWin, AviSoundThroughBothReaders) {
  for (int probe : {kProbeDirectShow, kProbeAvi}) {
    KindOpen k(probe, avi_);
    // Only the DirectShow probe may be excused by a missing service. A refusal by the AVI reader
    // fails at the next line.
    QOR_REQUIRE_SERVICE(k.Opened || probe != kProbeDirectShow, kDirectShow);
    ASSERT_TRUE(k.Opened) << probe;
    EXPECT_STREQ(k.Source.FormatName, probe == kProbeAvi ? "AVI" : "DirectShow");
    EXPECT_EQ(k.Source.Rate, 8000u);
    EXPECT_EQ(k.Source.Bits, 16u);
    EXPECT_EQ(k.Source.Channels, 1u);
    EXPECT_EQ(k.Source.Total, sound_.Pcm.size()) << probe;
    EXPECT_EQ(k.ReadAllOf(1000), sound_.Pcm) << probe;
    ASSERT_TRUE(k.Source.Reader.Rewind(k.Source.Reader.State));
    EXPECT_EQ(k.ReadAllOf(4096), sound_.Pcm) << probe << " after the rewind";
  }
}

TEST_F(SFileWin, AviReaderStartsAtAFrameOfTheVideo) {
  KindOpen k(kProbeAvi, avi_);
  ASSERT_TRUE(k.Opened);
  EXPECT_EQ(k.Source.FrameRate.Num, 25u);
  EXPECT_EQ(k.Source.FrameRate.Den, 1u);
  EXPECT_EQ(k.Source.TrimStyle, kSFileTrimSamples);
  // Frame 3 starts 80 ms in: 640 samples.
  ASSERT_TRUE(k.Source.Reader.Position(k.Source.Reader.State, 640, 80));
  // 640 samples of 2 bytes are byte 1280. Total still says 6400, so the loop ends on the read that
  // returns 0, after 5120 bytes.
  EXPECT_EQ(k.ReadAllOf(999), std::vector<u8>(sound_.Pcm.begin() + 1280, sound_.Pcm.end()));
}

TEST_F(SFileWin, AviThroughTheWholeChainTrimmedAndConverted) {
  // The first kind that takes the file reads it; both give the same bytes.
  SFile* f = SFileOpen(avi_.c_str(), 8000, 8, 1, -3, -5, 0, 0, 0, nullptr);
  QOR_REQUIRE_SERVICE(f != nullptr, kDirectShow);
  // Pins the order of the kinds: DirectShow has to be asked before the AVI reader, which would
  // also take this file.
  EXPECT_STREQ(f->FormatName, "DirectShow");
  // Two input bytes make one output byte, so 1920 bytes become 960. Rounding toward zero matters
  // for negative values: -300 / 256 is -1 and gives 127, where a shift would give -2 and 126.
  std::vector<u8> expected;
  // Frames 3 to 5 at 25 a second: 80 to 200 ms, each 16-bit value / 256 toward zero, + 128.
  for (size_t k = 1280; k < 3200; k += 2) expected.push_back(u8(s16(u16(sound_.Pcm[k] | sound_.Pcm[k + 1] << 8)) / 256 + 128));
  const std::vector<u8> got = ReadAll(f, 100);
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_EQ(got, expected);
  SFileClose(f);
}

TEST(SFileWinQuickTime, MovieSound) {
  TestMovMovie m;
  m.Tracks.push_back(TestPictureTrack(4, 4, 24, 30));  // a second, as long as the sound
  m.Tracks.push_back(TestSoundTrack(TestFourCC("raw "), 1, 8, 8000, 8000));
  const std::string name = SFileTestPath("movie.mov");
  WriteSFileTestFile(name, BuildMovFile(m));
  // The start of -2 asks for a frame, yet Total and the first read below still cover the whole
  // sound: the probe reports, and trimming is left to its caller.
  KindOpen k(kProbeQuickTime, name, -2);
  ASSERT_TRUE(k.Opened);
  EXPECT_STREQ(k.Source.FormatName, "QuickTime");
  // Frame numbers count in the picture track's rate: 20 units of 600 a frame.
  ASSERT_NE(k.Source.FrameRate.Num, 0u);
  // Compared as a product, so the rate need not be in lowest terms: 600 / 20 and 30 / 1 both pass.
  EXPECT_EQ(k.Source.FrameRate.Num * 20, k.Source.FrameRate.Den * 600);
  EXPECT_EQ(k.Source.Rate, 8000u);
  EXPECT_EQ(k.Source.Bits, 8u);
  EXPECT_EQ(k.Source.Total, 8000u);
  EXPECT_EQ(k.ReadAllOf(1000), m.Tracks[1].Sound);
  // Half a second in.
  ASSERT_TRUE(k.Source.Reader.Position(k.Source.Reader.State, 4000, 500));
  // Half of the 8000 one-byte samples remain after the Position, so Total is lowered by hand to
  // match.
  k.Source.Total = 4000;
  EXPECT_EQ(k.ReadAllOf(512), std::vector<u8>(m.Tracks[1].Sound.begin() + 4000, m.Tracks[1].Sound.end()));
}

// A sound track whose edit says it plays for 2^32 - 1 units of the movie's 600 a second (its
// total as large as it may be) in a movie of one second: what follows the movie's second is
// silence, and it comes a whole buffer a read, as fast as memory takes it.
TEST(SFileWinQuickTime, SilenceAfterTheMoviesEndComesWholeBuffersAtATime) {
  TestMovMovie m;
  m.Tracks.push_back(TestPictureTrack(4, 4, 24, 30));
  m.Tracks.push_back(TestSoundTrack(TestFourCC("raw "), 1, 8, 8000, 8000));
  m.Tracks[1].ExtraTrackBoxes = EditList({{0xFFFFFFFFu, 0, 0x10000}});
  const std::string name = SFileTestPath("declared.mov");
  WriteSFileTestFile(name, BuildMovFile(m));
  KindOpen k(kProbeQuickTime, name);
  ASSERT_TRUE(k.Opened);
  EXPECT_GT(k.Source.Total, u64(1) << 31);
  // ReadAllOf would try to collect the whole declared total, so this loop stops at 4 MiB. That is
  // 256 full reads, and the limit of 258 makes a reader that returns small pieces fail the size
  // check.
  const u32 piece = 16384, wanted = 4u << 20;
  std::vector<u8> all, buffer(piece);
  for (u32 reads = 0; all.size() < wanted && reads < wanted / piece + 2; ++reads) {
    const u32 n = k.Source.Reader.Read(k.Source.Reader.State, buffer.data(), piece);
    ASSERT_GT(n, 0u);
    all.insert(all.end(), buffer.begin(), buffer.begin() + n);
  }
  ASSERT_GE(all.size(), wanted) << "a read after the end gives a whole buffer";
  EXPECT_TRUE(std::equal(m.Tracks[1].Sound.begin(), m.Tracks[1].Sound.end(), all.begin()));
  // 0x80 is the middle level of unsigned 8-bit sound. Every byte after the movie's own 8000 has to
  // be that.
  EXPECT_EQ(std::count(all.begin() + 8000, all.end(), 0x80), ptrdiff_t(all.size()) - 8000);
}

// A copy of the player with a movie appended and its offset in the embedded command line.
std::string PlayerWith(const std::vector<u8>& movie, const std::string& leaf) {
  std::vector<u8> exe = ReadSFileTestFile(BinFolder() + "vexaplay.exe");
  EXPECT_FALSE(exe.empty());
  // Looks for 512 two-byte '~' characters in a row, at even offsets. run counts bytes and falls to
  // 0 at any other pair. The 1024th byte ends at i + 2, so the run began 1024 before that: a run
  // from 4096 is completed at i = 5118.
  size_t run = 0, at = std::string::npos;
  for (size_t i = 0; i + 1 < exe.size() && at == std::string::npos; i += 2) {
    run = (exe[i] == '~' && exe[i + 1] == 0) ? run + 2 : 0;
    if (run == 1024) at = i + 2 - 1024;
  }
  EXPECT_NE(at, std::string::npos) << "the player's embedded command line";
  // EXPECT does not leave the function, and ASSERT cannot be used in one that returns a value, so
  // the failure returns here before anything is written at npos.
  if (at == std::string::npos) return "";
  // Taken before the movie is appended, so the size of the player is the offset of the movie: a
  // player of 50000 bytes gets ":50000".
  const std::string text = ":" + std::to_string(exe.size());
  for (size_t k = 0; k < text.size(); ++k) {
    exe[at + 2 * k] = u8(text[k]);
    exe[at + 2 * k + 1] = 0;
  }
  exe.insert(exe.end(), movie.begin(), movie.end());
  const std::string name = SFileTestPath(leaf);
  WriteSFileTestFile(name, exe);
  return name;
}

class SFileWinMovies : public testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = SFileTestPath("fixtures");
    // The result is not checked because the folder may remain from an earlier test.
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string tool = BinFolder() + "make_sfile_fixtures.exe";
    // _P_WAIT makes the call return the tool's exit code, so the fixtures are finished before a
    // test reads them. The path is passed twice, once as the program and once as its argv[0].
    ASSERT_EQ(_spawnl(_P_WAIT, tool.c_str(), tool.c_str(), folder.c_str(), nullptr), 0);
    plimmer_ = folder + "\\" + kSFileFixturePlimmer;
    spec_.FrameSound = 1920;
    vexa_ = SFileTestPath("tone.vxa");
    WriteSFileTestFile(vexa_, BuildSFileTestVexa(spec_));
    vexaSound_ = ExtractedVexaSound(vexa_.c_str());
    ASSERT_EQ(vexaSound_.size(), size_t(spec_.Frames) * spec_.FrameSound);
  }
  std::string plimmer_, vexa_;
  SFileTestVexa spec_;
  std::vector<u8> vexaSound_;
};

TEST_F(SFileWinMovies, PlimmerAndVexaAloneAndInsideAPlayer) {
  const std::vector<u8> plimSound = SFileFixtureSound();
  const std::string plimPlayer = PlayerWith(ReadSFileTestFile(plimmer_), "plim_player.exe");
  const std::string vexaPlayer = PlayerWith(ReadSFileTestFile(vexa_), "vexa_player.SCR");
  // The rows hold references, so the names and sounds must be variables that outlive the loop, not
  // temporaries. This is why plimSound is a local of its own.
  struct Case {
    const std::string& Name;
    const char* Format;
    const std::vector<u8>& Sound;
  } cases[] = {{plimmer_, "Plimmer", plimSound}, {plimPlayer, "Plimmer", plimSound}, {vexa_, "", vexaSound_},
               {vexaPlayer, "", vexaSound_}};
  for (const Case& c : cases) {
    SFile* f = SFileOpen(c.Name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(f, nullptr) << c.Name;
    EXPECT_STREQ(f->FormatName, c.Format) << c.Name;
    const std::vector<u8> got = ReadAll(f, 1500);
    EXPECT_EQ(got.size(), c.Sound.size()) << c.Name;
    EXPECT_EQ(got, c.Sound) << c.Name;
    SFileClose(f);
  }
}

TEST_F(SFileWinMovies, ResetRepeatsTheBytesOfEveryKind) {
  const std::string avi = SFileTestPath("again.avi"), wave = SFileTestPath("again.wav"),
                    raw = SFileTestPath("again.raw"), list = SFileTestPath("again.lst"),
                    mov = SFileTestPath("again.mov");
  const TestAviVideo video = TestAviFrames(16, 8, 24, 10);
  const TestAviAudio sound = TestAviSound(11025, 2, 16, 4410);
  WriteSFileTestFile(avi, BuildAviFile(&video, &sound));
  WriteSFileTestFile(wave, BuildPcmWave(2, 11025, 16, sound.Pcm));
  WriteSFileTestFile(raw, sound.Pcm);
  // The second entry starts at a frame and plays twice, so the reset has to undo both a change of
  // entry and a repeat.
  const std::string lines = wave + "\n" + plimmer_ + " /S2 /L2\n";
  WriteSFileTestFile(list, std::vector<u8>(lines.begin(), lines.end()));
  TestMovMovie m;
  m.Tracks.push_back(TestSoundTrack(TestFourCC("raw "), 2, 8, 11025, 6000));
  WriteSFileTestFile(mov, BuildMovFile(m));
  // Positive starts are milliseconds and negative ones are frame numbers. Only the headerless file
  // passes a Raw value.
  struct Case {
    const std::string& Name;
    u32 Raw;
    s32 Start;
  } cases[] = {{wave, 0, 30}, {raw, 11025 * 8 + 3, 0}, {plimmer_, 0, -3}, {vexa_, 0, -2}, {list, 0, 70},
               {avi, 0, -2}, {mov, 0, 100}};
  for (const Case& c : cases) {
    SFile* f = SFileOpen(c.Name.c_str(), 22050, 8, 1, c.Start, 0, 0, c.Raw, 0, nullptr);
    QOR_REQUIRE_SERVICE(f != nullptr || c.Name != avi, kDirectShow);
    ASSERT_NE(f, nullptr) << c.Name;
    const std::vector<u8> first = ReadAll(f, 777);
    // Without a minimum length, two empty results would compare equal and pass.
    EXPECT_GT(first.size(), 1000u) << c.Name;
    SFileReset(f);
    // Read in another piece size than before, so the bytes must not depend on how the reads are
    // divided.
    EXPECT_EQ(ReadAll(f, 2048), first) << c.Name;
    SFileClose(f);
  }
}

}  // namespace
