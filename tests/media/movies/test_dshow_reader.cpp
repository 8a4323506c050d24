// The DirectShow reader under wine's DirectShow (its GStreamer parsers), on uncompressed AVIs
// and WAVE files written here and on files GStreamer made (tests/media/movies/make-gst-media):
// the connection's format, frames 0, 1, 2 of a 25 frames a second file asked for at 0, 0.04 and
// 0.08 s, seeking back, the last frame kept after the end, PCM exact and then used up,
// rewinding, the frame counts at 15 and 29.97 frames a second with the last frame within reach,
// files that cannot be read (a stream that delivers no sample among them), FLIC and still files
// left to the project's own readers, an open that hangs given up while its thread cleans up
// after it, and an apartment that the caller already made single-threaded. Opens that never
// come back run in a process of their own.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/movies/dshow_reader.h"
#include "media/movies/dshow_timed_open.h"
#include "tests/support/avi_writer.h"
#include "tests/support/session_rule.h"
#include "tests/support/vexa_writer.h"

namespace {

const char kDirectShow[] = "wine's DirectShow with the GStreamer base and good plugins";

struct TestFile {
  std::string path;
  std::vector<u8> bytes;
  TestFile(const std::string& name, std::vector<u8> content)
      : path(TestTempPath(name)), bytes(std::move(content)) {
    EXPECT_TRUE(WriteTestFile(path, bytes));
  }
  ~TestFile() { DeleteFileA(path.c_str()); }
};

std::vector<u8> FrameBytes(const DShowVideo* v) {
  return std::vector<u8>(v->Frame, v->Frame + size_t(v->Stride) * v->Height);
}

s64 LastRequest(const DShowVideo* v) {
  DShowReaderProbe probe;
  EXPECT_TRUE(DShowReaderInspect(v, &probe));
  return probe.LastRequest;
}

class DShowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    video_ = TestAviFrames(16, 8, 24, 10);
    sound_ = TestAviSound(8000, 1, 16, 3200);  // 0.4 s with the 10 frames
    movie_.reset(new TestFile("dshow_movie.avi", BuildAviFile(&video_, &sound_)));
  }
  DShowVideo* OpenVideo(const std::string& path) {
    DShowVideo* v = DShowReaderOpenVideo(path.c_str());
    return v;
  }
  TestAviVideo video_;
  TestAviAudio sound_;
  std::unique_ptr<TestFile> movie_;
};

// What the process writes to its standard error through the C runtime while this lives (the
// reader's own threads included).
class StandardErrorCapture {
 public:
  StandardErrorCapture() : path_(TestTempPath("dshow_stderr.txt")) {
    fflush(stderr);
    saved_ = _dup(2);
    const int file = _open(path_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    EXPECT_GE(file, 0);
    if (file >= 0) {
      _dup2(file, 2);
      _close(file);
    }
  }
  ~StandardErrorCapture() {
    Restore();
    DeleteFileA(path_.c_str());
  }
  std::string Text() {
    Restore();
    std::string text;
    if (FILE* f = fopen(path_.c_str(), "rb")) {
      for (int c; (c = fgetc(f)) != EOF;) text += char(c);
      fclose(f);
    }
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    fflush(stderr);
    _dup2(saved_, 2);
    _close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

#define OPEN_OR_MISSING(var, expr) \
  var = (expr);                    \
  QOR_REQUIRE_SERVICE(var != nullptr, kDirectShow)

TEST_F(DShowTest, ConnectionFormatAndTheFirstFrames) {
  StandardErrorCapture standardError;
  DShowVideo* v;
  OPEN_OR_MISSING(v, OpenVideo(movie_->path));
  EXPECT_EQ(v->Width, 16u);
  EXPECT_EQ(v->Height, 8u);
  EXPECT_EQ(v->Bits, 24u);
  EXPECT_EQ(v->Stride, 48u);
  EXPECT_EQ(v->Alpha, 0u);
  EXPECT_EQ(v->FrameCount, 10u);
  EXPECT_EQ(v->Rate.Num, 25);
  EXPECT_EQ(v->Rate.Den, 1u);
  EXPECT_EQ(v->FileSize, movie_->bytes.size());
  EXPECT_EQ(v->HasSound, 1u);
  const s64 times[] = {0, 400000, 800000};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(DShowReaderReadFrame(v), 1u) << i;
    EXPECT_EQ(LastRequest(v), times[i]) << i;
    EXPECT_EQ(FrameBytes(v), video_.Frames[i]) << i;
  }
  EXPECT_EQ(v->NextFrame, 3u);
  DShowReaderCloseVideo(v);
  EXPECT_EQ(standardError.Text(), "") << "the reader prints nothing";
}

TEST_F(DShowTest, SeeksBackAndKeepsTheLastFrameAfterTheEnd) {
  DShowVideo* v;
  OPEN_OR_MISSING(v, OpenVideo(movie_->path));
  for (u32 i = 0; i < 8; ++i) DShowReaderReadFrame(v);
  EXPECT_EQ(FrameBytes(v), video_.Frames[7]);
  for (u32 frame : {3u, 4u, 0u, 9u}) {
    v->NextFrame = frame;
    EXPECT_EQ(DShowReaderReadFrame(v), 1u) << frame;
    EXPECT_EQ(FrameBytes(v), video_.Frames[frame]) << frame;
  }
  for (u32 past : {10u, 11u, 30u}) {
    v->NextFrame = past;
    EXPECT_EQ(DShowReaderReadFrame(v), 0u) << past;
    EXPECT_EQ(FrameBytes(v), video_.Frames[9]) << past;
  }
  // Back to the start after the end: the stream runs again.
  v->NextFrame = 1;
  EXPECT_EQ(DShowReaderReadFrame(v), 1u);
  EXPECT_EQ(FrameBytes(v), video_.Frames[1]);
  DShowReaderCloseVideo(v);
}

TEST_F(DShowTest, OtherDepthsAndAFileWithoutSound) {
  struct Case {
    u32 bits;
    bool topDown;
  } cases[] = {{32, false}, {24, true}};
  for (const Case& c : cases) {
    TestAviVideo video = TestAviFrames(8, 4, c.bits, 5);
    video.TopDown = c.topDown;
    TestFile file("dshow_depth.avi", BuildAviFile(&video, nullptr));
    DShowVideo* v;
    OPEN_OR_MISSING(v, OpenVideo(file.path));
    EXPECT_EQ(v->HasSound, 0u);
    EXPECT_EQ(v->Alpha, 0u) << "plain RGB has no alpha";
    EXPECT_EQ(v->Width, 8u);
    EXPECT_EQ(v->Height, 4u);
    EXPECT_EQ(v->FrameCount, 5u);
    DShowReaderReadFrame(v);
    DShowReaderReadFrame(v);
    const u32 stride = TestDibStride(8, c.bits);
    ASSERT_EQ(v->Bits, c.bits) << "the connection keeps the file's depth";
    ASSERT_EQ(v->Stride, stride);
    // Bottom-up rows whatever the file's order.
    std::vector<u8> want = video.Frames[1];
    if (c.topDown)
      for (u32 y = 0; y < 4; ++y)
        std::copy(video.Frames[1].begin() + (3 - y) * stride, video.Frames[1].begin() + (4 - y) * stride,
                  want.begin() + y * stride);
    EXPECT_EQ(FrameBytes(v), want) << c.bits << (c.topDown ? " top-down" : "");
    DShowReaderCloseVideo(v);
  }
}

// Measured: wine's parser hands a palettized file on as 32-bit pixels through its palette.
TEST_F(DShowTest, PalettizedFramesArriveThroughTheirPalette) {
  TestAviVideo video = TestAviFrames(8, 4, 8, 3);
  TestFile file("dshow_palette.avi", BuildAviFile(&video, nullptr));
  DShowVideo* v;
  OPEN_OR_MISSING(v, OpenVideo(file.path));
  DShowReaderReadFrame(v);
  DShowReaderReadFrame(v);
  ASSERT_EQ(v->Bits, 32u);
  ASSERT_EQ(v->Stride, 32u);
  for (u32 y = 0; y < 4; ++y)
    for (u32 x = 0; x < 8; ++x) {
      const u8 index = video.Frames[1][y * 8 + x];
      const u8* p = v->Frame + y * v->Stride + x * 4;
      ASSERT_EQ(p[0], video.Palette[index * 4]) << x << "," << y;
      ASSERT_EQ(p[1], video.Palette[index * 4 + 1]) << x << "," << y;
      ASSERT_EQ(p[2], video.Palette[index * 4 + 2]) << x << "," << y;
    }
  DShowReaderCloseVideo(v);
}

std::vector<u8> ReadSound(DShowAudio* a, u32 piece) {
  std::vector<u8> got, buf(piece);
  for (;;) {
    const u32 n = DShowReaderReadAudio(a, buf.data(), piece);
    if (n == 0) break;
    got.insert(got.end(), buf.begin(), buf.begin() + n);
  }
  return got;
}

TEST_F(DShowTest, SoundIsExactAndRewinds) {
  const TestAviAudio stereo = TestAviSound(11025, 2, 16, 5512);
  TestFile wave("dshow_sound.wav", BuildWaveFile(stereo));
  struct Case {
    const std::string* path;
    const TestAviAudio* sound;
  } cases[] = {{&wave.path, &stereo}, {&movie_->path, &sound_}};
  for (const Case& c : cases) {
    DShowAudio* a;
    OPEN_OR_MISSING(a, DShowReaderOpenAudio(c.path->c_str()));
    EXPECT_EQ(a->SamplesPerSecond, c.sound->Rate);
    EXPECT_EQ(a->BitsPerSample, c.sound->Bits);
    EXPECT_EQ(a->Channels, c.sound->Channels);
    EXPECT_EQ(a->TotalBytes, c.sound->Pcm.size()) << *c.path;
    EXPECT_EQ(a->TotalBytes % (c.sound->Channels * c.sound->Bits / 8), 0u);
    EXPECT_EQ(ReadSound(a, 777), c.sound->Pcm) << *c.path;
    DShowReaderRewindAudio(a);
    EXPECT_EQ(ReadSound(a, 4096), c.sound->Pcm) << *c.path << " after the rewind";
    DShowReaderCloseAudio(a);
  }
}

TEST_F(DShowTest, FilesItCannotReadAreRefused) {
  TestFile text("dshow_text.avi", std::vector<u8>(5000, 'x'));
  EXPECT_EQ(DShowReaderOpenVideo((movie_->path + ".missing").c_str()), nullptr);
  EXPECT_EQ(DShowReaderOpenVideo(text.path.c_str()), nullptr);
  EXPECT_EQ(DShowReaderOpenAudio(text.path.c_str()), nullptr);
  TestFile silent("dshow_silent.avi", BuildAviFile(&video_, nullptr));
  EXPECT_EQ(DShowReaderOpenAudio(silent.path.c_str()), nullptr);
  // Null records are ignored.
  EXPECT_EQ(DShowReaderReadFrame(nullptr), 0u);
  EXPECT_EQ(DShowReaderReadAudio(nullptr, nullptr, 10), 0u);
  DShowReaderRewindAudio(nullptr);
  DShowReaderCloseVideo(nullptr);
  DShowReaderCloseAudio(nullptr);
}

// A caller whose thread is already in a single-threaded apartment (run as a process of its
// own, so that the reader's first open happens there).
TEST_F(DShowTest, ApartmentAlreadyMadeSingleThreaded) {
  DShowVideo* v = nullptr;
  std::thread caller([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    v = OpenVideo(movie_->path);
    if (v) {
      DShowReaderReadFrame(v);
      EXPECT_EQ(FrameBytes(v), video_.Frames[0]);
      DShowReaderCloseVideo(v);
    }
    CoUninitialize();
  });
  caller.join();
  QOR_REQUIRE_SERVICE(v != nullptr, kDirectShow);
}

// ---- Files GStreamer made

const char kGstMedia[] =
    "the files GStreamer made (tests/media/movies/make-gst-media, run by ctest)";

// A file of the folder make-gst-media filled, by its Windows name; empty when it is not there.
std::string GstMedia(const std::string& leaf) {
  const char* dir = getenv("QOR_GST_MEDIA");
  if (!dir || !*dir) return "";
  std::string name = std::string("Z:") + dir + "/" + leaf;
  std::replace(name.begin(), name.end(), '/', '\\');
  return GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES ? "" : name;
}

std::vector<u8> ReadWholeFile(const std::string& name) {
  std::vector<u8> bytes;
  FILE* f = fopen(name.c_str(), "rb");
  if (!f) return bytes;
  u8 piece[4096];
  for (size_t n; (n = fread(piece, 1, sizeof piece, f)) > 0;) bytes.insert(bytes.end(), piece, piece + n);
  fclose(f);
  return bytes;
}

// The last uncompressed frame chunk ("00db") of an AVI whose frames are `bytes` long.
std::vector<u8> LastAviFrame(const std::vector<u8>& avi, u32 bytes) {
  const u8 tag[8] = {'0', '0', 'd', 'b', u8(bytes), u8(bytes >> 8), u8(bytes >> 16), u8(bytes >> 24)};
  auto at = std::find_end(avi.begin(), avi.end(), tag, tag + 8);
  if (at == avi.end() || avi.end() - at < ptrdiff_t(8 + bytes)) return {};
  return std::vector<u8>(at + 8, at + 8 + bytes);
}

bool VideoOpens(const std::string& name) {
  DShowVideo* v = DShowReaderOpenVideo(name.c_str());
  DShowReaderCloseVideo(v);
  return v != nullptr;
}

// The files are there and the platform reads GStreamer's clip.
#define REQUIRE_GST_CLIP()                                         \
  QOR_REQUIRE_SERVICE(!GstMedia("clip15.avi").empty(), kGstMedia); \
  QOR_REQUIRE_SERVICE(VideoOpens(GstMedia("clip15.avi")), kDirectShow)

// Raw video at 15 and 29.97 frames a second, in AVI and QuickTime: every frame counted and the
// last one reachable (the count once came out one short at both rates).
TEST(DShowGstMedia, FrameCountsAtFifteenAndTwentyNineNinetySeven) {
  struct Case {
    const char* leaf;
    u32 frames;
  } cases[] = {{"clip15.avi", 15}, {"clip2997.avi", 10}, {"clip15.mov", 15}, {"clip2997.mov", 10}};
  for (const Case& c : cases) {
    const std::string name = GstMedia(c.leaf);
    QOR_REQUIRE_SERVICE(!name.empty(), kGstMedia);
    DShowVideo* v;
    OPEN_OR_MISSING(v, DShowReaderOpenVideo(name.c_str()));
    EXPECT_EQ(v->FrameCount, c.frames) << c.leaf;
    EXPECT_EQ(v->Width, 16u);
    std::vector<u8> before;
    for (u32 i = 0; i < c.frames; ++i) {
      EXPECT_EQ(DShowReaderReadFrame(v), 1u) << c.leaf << " frame " << i;
      if (i + 2 == c.frames) before = FrameBytes(v);
    }
    EXPECT_NE(FrameBytes(v), before) << c.leaf << ": the last frame is one of its own";
    if (std::string(c.leaf).find(".avi") != std::string::npos) {
      ASSERT_EQ(v->Bits, 24u);
      EXPECT_EQ(FrameBytes(v), LastAviFrame(ReadWholeFile(name), 16 * 16 * 3)) << c.leaf;
    }
    EXPECT_EQ(DShowReaderReadFrame(v), 0u) << c.leaf << ": nothing after the last";
    DShowReaderCloseVideo(v);
  }
}

// A stream that the platform connects but that delivers no sample is refused: GStreamer's PNG
// and JPEG stills, asked of the platform all the same (they once opened as frames of zeros).
TEST(DShowGstMedia, AStreamWithoutSamplesIsRefused) {
  REQUIRE_GST_CLIP();
  DShowReaderAskPlatformForAll(true);
  for (const char* leaf : {"still.png", "still.jpg"}) {
    const std::string name = GstMedia(leaf);
    ASSERT_FALSE(name.empty()) << leaf;
    EXPECT_EQ(DShowReaderOpenVideo(name.c_str()), nullptr) << leaf;
  }
  DShowReaderAskPlatformForAll(false);
}

// FLIC animations and PNG and JPEG stills never reach the platform, which delivers nothing for
// the stills and whose graph building does not come back on FLIC files and on damaged stills:
// they are refused at once, and no open is left running.
TEST(DShowGstMedia, FlicAndStillsAreLeftToTheOwnReaders) {
  REQUIRE_GST_CLIP();
  const std::vector<u8> png = ReadWholeFile(GstMedia("still.png"));
  ASSERT_FALSE(png.empty());
  TestFile cut("dshow_cut.png", std::vector<u8>(png.begin(), png.begin() + png.size() / 2));
  std::vector<u8> flic(128 + 16, 0);
  flic[0] = 144, flic[4] = 0x12, flic[5] = 0xAF, flic[6] = 1, flic[8] = 4, flic[10] = 4, flic[12] = 8;
  TestFile animation("dshow_anim.flc", flic);
  for (int i = 0; i < 1200 && DShowReaderOpensLeftRunning() != 0; ++i) Sleep(50);
  for (const std::string& name : {GstMedia("still.png"), GstMedia("still.jpg"), cut.path, animation.path}) {
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(DShowReaderOpenVideo(name.c_str()), nullptr) << name;
    EXPECT_EQ(DShowReaderOpenAudio(name.c_str()), nullptr) << name;
  }
  EXPECT_EQ(DShowReaderOpensLeftRunning(), 0u);
}

// ---- Opens that take too long

HANDLE g_gate;
std::atomic<int> g_hookCalls{0};

// Stands in for a graph that hangs in the platform: the open's thread waits at the gate.
void WaitAtTheGate() {
  ++g_hookCalls;
  WaitForSingleObject(g_gate, INFINITE);
}

void UntilNoOpenIsLeft() {
  for (int i = 0; i < 1200 && DShowReaderOpensLeftRunning() != 0; ++i) Sleep(50);
}

TEST_F(DShowTest, AnOpenThatHangsIsGivenUpAndItsThreadClosesWhatItBuilt) {
  DShowVideo* control;
  OPEN_OR_MISSING(control, OpenVideo(movie_->path));
  DShowReaderCloseVideo(control);
  g_gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  UntilNoOpenIsLeft();  // slow refusals of the cases before
  DShowReaderSetOpenHook(WaitAtTheGate);
  const u32 limit = DShowReaderSetOpenLimit(200);
  EXPECT_EQ(OpenVideo(movie_->path), nullptr);
  EXPECT_EQ(DShowReaderOpenAudio(movie_->path.c_str()), nullptr);
  EXPECT_EQ(DShowReaderOpensLeftRunning(), 2u);
  DShowReaderSetOpenHook(nullptr);
  DShowReaderSetOpenLimit(limit);
  // Let go, the threads build their graphs, find the opens given up and close them again.
  SetEvent(g_gate);
  UntilNoOpenIsLeft();
  EXPECT_EQ(DShowReaderOpensLeftRunning(), 0u);
  CloseHandle(g_gate);
  // Nothing holds the file any more.
  const std::string moved = movie_->path + ".moved";
  EXPECT_TRUE(MoveFileA(movie_->path.c_str(), moved.c_str()));
  MoveFileA(moved.c_str(), movie_->path.c_str());
  DShowVideo* v;
  OPEN_OR_MISSING(v, OpenVideo(movie_->path));
  DShowReaderReadFrame(v);
  EXPECT_EQ(FrameBytes(v), video_.Frames[0]);
  DShowReaderCloseVideo(v);
}

// Run as a process of its own: opens that never come back keep their threads, at most
// kTimedOpenMostLeft of them; further opens are refused at once, and the process still ends.
TEST_F(DShowTest, StuckOpensAreBoundedAndTheProcessStillEnds) {
  g_gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);  // never set
  DShowReaderSetOpenHook(WaitAtTheGate);
  DShowReaderSetOpenLimit(100);
  for (u32 k = 0; k < kTimedOpenMostLeft; ++k) EXPECT_EQ(OpenVideo(movie_->path), nullptr) << k;
  for (int i = 0; i < 1200 && g_hookCalls < int(kTimedOpenMostLeft); ++i) Sleep(10);
  EXPECT_EQ(g_hookCalls, int(kTimedOpenMostLeft));
  EXPECT_EQ(DShowReaderOpensLeftRunning(), kTimedOpenMostLeft);
  EXPECT_EQ(OpenVideo(movie_->path), nullptr);
  EXPECT_EQ(DShowReaderOpenAudio(movie_->path.c_str()), nullptr);
  Sleep(200);
  EXPECT_EQ(g_hookCalls, int(kTimedOpenMostLeft)) << "no thread was started for them";
}

}  // namespace
