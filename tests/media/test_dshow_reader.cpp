// The DirectShow reader under wine's DirectShow (its GStreamer parsers), on uncompressed AVIs
// and WAVE files written here: the connection's format, frames 0, 1, 2 of a 25 frames a
// second file asked for at 0, 0.04 and 0.08 s, seeking back, the last frame kept after the
// end, PCM exact and then used up, rewinding, files that cannot be read, and an apartment that
// the caller already made single-threaded.
#include <gtest/gtest.h>
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/dshow_reader.h"
#include "tests/support/avi_writer.h"
#include "tests/support/session_rule.h"
#include "tests/support/vexa_writer.h"

namespace {

// Writes small AVI and WAVE files whose pixels and samples are known, opens them with the reader
// and compares what comes back with what went in. Each test gets a new DShowTest with a ten-frame
// movie on disk, deleted along with the fixture; further inputs live in a local TestFile. A record
// is opened, read and closed before its file is deleted. Where an open has to succeed, a null
// result goes to QOR_REQUIRE_SERVICE with this text.
const char kDirectShow[] = "wine's DirectShow with the GStreamer base and good plugins";

struct TestFile {
  std::string path;
  std::vector<u8> bytes;
  TestFile(const std::string& name, std::vector<u8> content)
      : path(TestTempPath(name)), bytes(std::move(content)) {
    // Writes from the member, because content has been moved out by now.
    EXPECT_TRUE(WriteTestFile(path, bytes));
  }
  ~TestFile() { DeleteFileA(path.c_str()); }
};

// Copies whole rows including any padding, 48 * 8 = 384 bytes for the fixture's movie. The record
// must hold a frame already.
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

// Expands to two statements, so it cannot be the body of an if without braces.
#define OPEN_OR_MISSING(var, expr) \
  var = (expr);                    \
  QOR_REQUIRE_SERVICE(var != nullptr, kDirectShow)

TEST_F(DShowTest, ConnectionFormatAndTheFirstFrames) {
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
  // DirectShow counts time in units of 100 ns: one frame at 25 a second is 10000000 / 25 = 400000.
  const s64 times[] = {0, 400000, 800000};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(DShowReaderReadFrame(v), 1u) << i;
    EXPECT_EQ(LastRequest(v), times[i]) << i;
    EXPECT_EQ(FrameBytes(v), video_.Frames[i]) << i;
  }
  EXPECT_EQ(v->NextFrame, 3u);
  DShowReaderCloseVideo(v);
}

TEST_F(DShowTest, SeeksBackAndKeepsTheLastFrameAfterTheEnd) {
  DShowVideo* v;
  OPEN_OR_MISSING(v, OpenVideo(movie_->path));
  for (u32 i = 0; i < 8; ++i) DShowReaderReadFrame(v);
  EXPECT_EQ(FrameBytes(v), video_.Frames[7]);
  // Setting NextFrame is the whole seek; the next read acts on it. From 8 the order goes back to
  // 3, on to 4, back to the start and then forward over a gap.
  for (u32 frame : {3u, 4u, 0u, 9u}) {
    v->NextFrame = frame;
    EXPECT_EQ(DShowReaderReadFrame(v), 1u) << frame;
    EXPECT_EQ(FrameBytes(v), video_.Frames[frame]) << frame;
  }
  // Frames count from 0, so 10 is the first one past the end. The return value of 0 tells a kept
  // picture from a new one.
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
    // Both cases use this name; the file is deleted at the end of each pass, after the record is
    // closed.
    TestFile file("dshow_depth.avi", BuildAviFile(&video, nullptr));
    DShowVideo* v;
    OPEN_OR_MISSING(v, OpenVideo(file.path));
    EXPECT_EQ(v->HasSound, 0u);
    EXPECT_EQ(v->Alpha, 0u) << "plain RGB has no alpha";
    EXPECT_EQ(v->Width, 8u);
    EXPECT_EQ(v->Height, 4u);
    EXPECT_EQ(v->FrameCount, 5u);
    // Two reads leave frame 1 in the record, the one compared below.
    DShowReaderReadFrame(v);
    DShowReaderReadFrame(v);
    const u32 stride = TestDibStride(8, c.bits);
    // A different depth or stride would make the row arithmetic below meaningless, so the test
    // stops here.
    ASSERT_EQ(v->Bits, c.bits) << "the connection keeps the file's depth";
    ASSERT_EQ(v->Stride, stride);
    // Bottom-up rows whatever the file's order.
    std::vector<u8> want = video.Frames[1];
    // Row y of the expected picture is row 3 - y of the source: row 0 takes bytes 72 to 95 at a
    // stride of 24. The rows come from the untouched source, since swapping in place would
    // overwrite rows still needed.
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
      // Eight one-byte pixels fill a row without padding, so the row step is 8 here and 32 in the
      // output.
      const u8 index = video.Frames[1][y * 8 + x];
      const u8* p = v->Frame + y * v->Stride + x * 4;
      // Palette entries are four bytes apart: index 5 would start at byte 20. The fourth byte of
      // the pixel is not compared.
      ASSERT_EQ(p[0], video.Palette[index * 4]) << x << "," << y;
      ASSERT_EQ(p[1], video.Palette[index * 4 + 1]) << x << "," << y;
      ASSERT_EQ(p[2], video.Palette[index * 4 + 2]) << x << "," << y;
    }
  DShowReaderCloseVideo(v);
}

// Collects sound until a read gives 0 bytes; a short read does not end the loop.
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
    // The total must be whole sample frames: 2 * 16 / 8 = 4 bytes in stereo, 2 in the mono movie.
    EXPECT_EQ(a->TotalBytes % (c.sound->Channels * c.sound->Bits / 8), 0u);
    // 777 is odd, so pieces end in the middle of a sample and must still join up exactly.
    EXPECT_EQ(ReadSound(a, 777), c.sound->Pcm) << *c.path;
    // The sound is used up here, so the rewind has to work from the end; the other piece size must
    // give the same bytes.
    DShowReaderRewindAudio(a);
    EXPECT_EQ(ReadSound(a, 4096), c.sound->Pcm) << *c.path << " after the rewind";
    DShowReaderCloseAudio(a);
  }
}

TEST_F(DShowTest, FilesItCannotReadAreRefused) {
  TestFile text("dshow_text.avi", std::vector<u8>(5000, 'x'));
  // Null is the expected answer in this test, so OPEN_OR_MISSING, which takes null for a missing
  // service, is not used.
  EXPECT_EQ(DShowReaderOpenVideo((movie_->path + ".missing").c_str()), nullptr);
  EXPECT_EQ(DShowReaderOpenVideo(text.path.c_str()), nullptr);
  EXPECT_EQ(DShowReaderOpenAudio(text.path.c_str()), nullptr);
  // A readable movie, but with no sound stream to open.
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
  // An apartment belongs to a thread, so a new thread gets the single-threaded one without
  // touching the test's own.
  std::thread caller([&] {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    v = OpenVideo(movie_->path);
    if (v) {
      DShowReaderReadFrame(v);
      EXPECT_EQ(FrameBytes(v), video_.Frames[0]);
      // The record is closed while COM is still initialized on this thread.
      DShowReaderCloseVideo(v);
    }
    CoUninitialize();
  });
  caller.join();
  // Checked after the join, on the test's own thread. The record is already closed, so v is only
  // compared with null.
  QOR_REQUIRE_SERVICE(v != nullptr, kDirectShow);
}

}  // namespace
