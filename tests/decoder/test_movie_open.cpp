#include "decoder/movie.h"

#include <gtest/gtest.h>

#include <string.h>

#include "decoder/file_access.h"
#include "presentation/sound_backend.h"
#include "tests/support/vexa_writer.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// The one-frame example file: 224 x 252 at 10/1, a key frame at 52 ending at 14848.
TestMovie OneFrameExample() {
  TestMovie m;
  m.Width = 224;
  m.Height = 252;
  m.RateNum = 10;
  m.RateDen = 1;
  std::vector<u8> y(11240, 0x11), c1(1776, 0x22), c2(1776, 0x33);
  TestFrame f;
  f.Video = ComposeVideoPacket('i', {}, y, c1, c2);
  m.Frames.push_back(f);
  return m;
}

TestMovie Frames(u32 count, u32 rateNum = 10, u32 rateDen = 1) {
  TestMovie m;
  m.Width = 40;
  m.Height = 24;
  m.RateNum = rateNum;
  m.RateDen = rateDen;
  for (u32 k = 0; k < count; k++) {
    TestFrame f;
    f.Key = k % 3 == 0;
    f.Video.assign(100 + 36 * k, u8(k + 1));
    m.Frames.push_back(f);
  }
  return m;
}

std::string SaveTemp(const std::vector<u8>& bytes, const char* name) {
  std::string path = TestTempPath(name);
  EXPECT_TRUE(WriteTestFile(path, bytes));
  return path;
}

const u32 kQuiet = kOpenNoIoThread;

TEST(MovieOpen, OneFrameExampleOpensExactly) {
  std::vector<u8> file = BuildVexaFile(OneFrameExample());
  ASSERT_EQ(file.size(), 14848u);
  EXPECT_EQ(ReadLe32(file.data() + 4), 14840u);
  EXPECT_EQ(ReadLe32(file.data() + 12), 14796u);
  EXPECT_EQ(ReadLe32(file.data() + 44), 53u);
  EXPECT_EQ(ReadLe32(file.data() + 48), 14848u);
  EXPECT_EQ(ReadLe32(file.data() + 52), 11244u);
  std::string path = SaveTemp(file, "one_frame.vxa");
  Movie* m = MovieOpen(path.c_str(), kQuiet);
  ASSERT_NE(m, nullptr) << MovieLastError();
  EXPECT_STREQ(MovieLastError(), "");
  EXPECT_EQ(m->Width, 224u);
  EXPECT_EQ(m->Height, 252u);
  EXPECT_EQ(m->FramesPerSecond, 10u);
  EXPECT_EQ(m->PlayingTrackCount, 0u);
  EXPECT_EQ(m->AllKeyFrames, 1u);
  ASSERT_NE(m->Planes, nullptr);
  EXPECT_EQ(m->Planes->SetCount, 1u);
  EXPECT_EQ(m->Planes->LumaWidth, 224u);
  EXPECT_EQ(m->Planes->LumaHeight, 256u);
  EXPECT_EQ(m->Planes->ChromaWidth, 112u);
  EXPECT_EQ(m->Planes->ChromaHeight, 128u);
  EXPECT_EQ(m->CurrentFrame, 1u);
  EXPECT_EQ(m->BlocksPerRow, 14u);
  EXPECT_EQ(m->BlockCount, 14u * 16u);
  EXPECT_EQ(m->LateLimit, 200u);
  EXPECT_EQ(0, memcmp(m->FrameData, file.data() + 52, 14796));
  // A whole file smaller than its peak second is preloaded and the reader closed.
  EXPECT_NE(m->OpenFlags & kOpenPreload, 0u);
  EXPECT_NE(m->PreloadImage, nullptr);
  EXPECT_EQ(m->IoClient.Mutex, nullptr);
  for (u32 p = 0; p < 3; p++) EXPECT_EQ(m->Planes->Sets[0].Planes[p].Data[0], 0);
  MovieClose(m);
  remove(path.c_str());
}

struct BadCase {
  const char* what;
  void (*mutate)(std::vector<u8>& file);
  const char* message;
};

void SetWord(std::vector<u8>& f, size_t at, u32 v) { WriteLe32(f.data() + at, v); }

const BadCase kBadCases[] = {
    {"version e", [](std::vector<u8>& f) { f[3] = 'e'; }, "Not a Vexa file."},
    {"short file", [](std::vector<u8>& f) { f.resize(30); }, "Not a Vexa file."},
    {"no frames yet", [](std::vector<u8>& f) { SetWord(f, 8, 0); }, "The file doesn't contain any compressed frames yet."},
    {"index shorter than frames", [](std::vector<u8>& f) { SetWord(f, 16, 2); }, "Error reading Vexa header."},
    {"index count wraps", [](std::vector<u8>& f) { SetWord(f, 16, 0xFFFFFFFF); }, "Error reading Vexa header."},
    {"zero width", [](std::vector<u8>& f) { SetWord(f, 20, 0); }, "Error reading Vexa header."},
    {"absurd height", [](std::vector<u8>& f) { SetWord(f, 24, 100000); }, "Error reading Vexa header."},
    {"absurd area", [](std::vector<u8>& f) { SetWord(f, 20, 30000); SetWord(f, 24, 30000); }, "Error reading Vexa header."},
    {"zero rate", [](std::vector<u8>& f) { SetWord(f, 28, 0); }, "Error reading Vexa header."},
    {"absurd rate", [](std::vector<u8>& f) { SetWord(f, 28, 0x0900000A); }, "Error reading Vexa header."},
    {"zero rate denominator", [](std::vector<u8>& f) { SetWord(f, 32, 0); }, "Error reading Vexa header."},
    {"tables past the file", [](std::vector<u8>& f) { SetWord(f, 40, 200); }, "Error reading Vexa header."},
    {"decreasing index", [](std::vector<u8>& f) { SetWord(f, 48, 60); }, "Error reading Vexa header."},
    {"index past the file", [](std::vector<u8>& f) { SetWord(f, 56, 0x7FFFFFF0); }, "Error reading Vexa header."},
    {"packet above largest", [](std::vector<u8>& f) { SetWord(f, 12, 100); }, "Error reading Vexa header."},
    {"first packet inside the tables", [](std::vector<u8>& f) { SetWord(f, 44, 49); }, "Error reading Vexa header."},
};

class MovieOpenBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(MovieOpenBad, FailsWithItsMessageFromEverySource) {
  std::vector<u8> file = BuildVexaFile(Frames(3));
  GetParam().mutate(file);
  std::string path = SaveTemp(file, "bad.vxa");
  EXPECT_EQ(MovieOpen(path.c_str(), kQuiet), nullptr);
  EXPECT_STREQ(MovieLastError(), GetParam().message);
  EXPECT_EQ(MovieOpenImage(file.data(), file.size(), kQuiet), nullptr);
  EXPECT_STREQ(MovieLastError(), GetParam().message);
  remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, MovieOpenBad, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& i) {
                           std::string n = i.param.what;
                           for (char& c : n) if (!isalnum(u8(c))) c = '_';
                           return n;
                         });

TEST(MovieOpen, MissingFileSaysSo) {
  EXPECT_EQ(MovieOpen(TestTempPath("missing.vxa").c_str(), kQuiet), nullptr);
  EXPECT_STREQ(MovieLastError(), "Error opening file.");
}

TEST(MovieOpen, ImageOfUnknownLengthIsTrusted) {
  std::vector<u8> file = BuildVexaFile(Frames(4));
  Movie* m = MovieOpen(file.data(), kQuiet | kOpenImage);
  ASSERT_NE(m, nullptr) << MovieLastError();
  EXPECT_EQ(m->FrameData, file.data() + TestIndexOffset(file, 0, 0));
  MovieClose(m);
}

TEST(MovieOpen, ImageShorterThanItsHeaderSaysFails) {
  std::vector<u8> file = BuildVexaFile(Frames(4));
  EXPECT_EQ(MovieOpenImage(file.data(), file.size() - 1, kQuiet), nullptr);
  EXPECT_STREQ(MovieLastError(), "Error reading Vexa header.");
}

// Every frame's packet as a movie delivers it.
std::vector<std::vector<u8>> AllPackets(Movie* m) {
  std::vector<std::vector<u8>> out;
  for (u32 n = 1; n <= m->FrameCount; n++) {
    MovieLoadFrame(n, m);
    u32 bytes = IndexOffset(m->FrameIndex[n]) - IndexOffset(m->FrameIndex[n - 1]);
    out.emplace_back(m->FrameData, m->FrameData + bytes);
  }
  return out;
}

TEST(MovieOpen, NameHandleAndImageGiveTheSameMovie) {
  TestMovie spec = Frames(40);
  std::vector<u8> file = BuildVexaFile(spec);
  // A tiny read buffer keeps the file from being preloaded: frames go through the ring.
  std::string path = SaveTemp(file, "three_sources.vxa");
  g_movieSettings.ReadBufferSize = 16384;
  Movie* byName = MovieOpen(path.c_str(), kQuiet | kOpenPresetBuffer);
  ASSERT_NE(byName, nullptr) << MovieLastError();
  EXPECT_EQ(byName->PreloadImage, nullptr);
  EXPECT_EQ(byName->ReadBufferSize, 16384u);
  Movie* byImage = MovieOpenImage(file.data(), file.size(), kQuiet);
  ASSERT_NE(byImage, nullptr) << MovieLastError();

  // The handle form: the Vexa data starts 1000 bytes into the operating-system file.
  std::vector<u8> wrapped(1000, 0xAA);
  wrapped.insert(wrapped.end(), file.begin(), file.end());
  std::string wrappedPath = SaveTemp(wrapped, "three_sources_wrapped.bin");
  void* handle = FileOpenForReading(wrappedPath.c_str());
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(FileSeekTo(handle, 1000), 1);
  Movie* byHandle = MovieOpen(handle, kQuiet | kOpenFileHandle);
  ASSERT_NE(byHandle, nullptr) << MovieLastError();
  EXPECT_EQ(byHandle->Reader.BaseOffset, 1000u);

  for (Movie* m : {byName, byHandle, byImage}) {
    EXPECT_EQ(m->FrameCount, 40u);
    EXPECT_EQ(m->AllKeyFrames, 0u);
    EXPECT_EQ(m->Planes->SetCount, 2u);
    EXPECT_EQ(m->PeakSecondBytes, byImage->PeakSecondBytes);
    EXPECT_EQ(m->PeakSecondFirstFrame, byImage->PeakSecondFirstFrame);
  }
  auto expected = AllPackets(byImage);
  EXPECT_EQ(AllPackets(byName), expected);
  EXPECT_EQ(AllPackets(byHandle), expected);
  EXPECT_EQ(expected[39], spec.Frames[39].Video);
  EXPECT_EQ(byName->Reader.ReadError, 0u);
  MovieClose(byName);
  MovieClose(byHandle);
  MovieClose(byImage);
  FileCloseHandle(handle);  // a given handle stays the caller's
  remove(path.c_str());
  remove(wrappedPath.c_str());
}

struct FlagCase {
  char version;
  u32 fileScale;
  u32 callerScale;
  u32 addedFlags;
  u32 width, height;
};

TEST(MovieOpen, VersionFlagsAndScaleModes) {
  const FlagCase cases[] = {
      {'f', 0, 0, 0x18000, 40, 24}, {'g', 0, 0, 0x18000, 40, 24}, {'h', 0, 0, 0x8000, 40, 24},
      {'i', 0, 0, 0, 40, 24},       {'i', 4, 7, 0, 40, 24},       {'i', 4, 0, 0, 80, 48},
      {'i', 0, 1, 0, 40, 48},       {'i', 0, 3, 0, 80, 24},       {'i', 2, 5, 0, 80, 48},
  };
  for (const FlagCase& c : cases) {
    TestMovie spec = Frames(2);
    spec.Version = c.version;
    spec.VideoFlags = c.fileScale << kVideoScaleShift;
    std::vector<u8> file = BuildVexaFile(spec);
    Movie* m = MovieOpenImage(file.data(), file.size(), kQuiet | (c.callerScale << kOpenScaleShift));
    ASSERT_NE(m, nullptr) << MovieLastError();
    u32 mode = c.callerScale == 7 ? 0 : (c.callerScale ? c.callerScale : c.fileScale);
    EXPECT_EQ(m->OpenFlags & 0x18000, c.addedFlags) << c.version;
    EXPECT_EQ((m->OpenFlags & kOpenScaleMask) >> kOpenScaleShift, mode);
    EXPECT_EQ(m->Width, c.width) << c.version << c.callerScale;
    EXPECT_EQ(m->Height, c.height) << c.version << c.callerScale;
    EXPECT_EQ(m->FileWidth, 40u);
    MovieClose(m);
  }
}

TEST(MovieOpen, GrayAndAlphaFlagsFollowTheFile) {
  TestMovie spec = Frames(2);
  spec.VideoFlags = kVideoGray;
  std::vector<u8> file = BuildVexaFile(spec);
  Movie* m = MovieOpenImage(file.data(), file.size(), kQuiet | kOpenAlpha);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->OpenFlags & kOpenGray, 0u);
  EXPECT_EQ(m->OpenFlags & kOpenAlpha, 0u);  // the file has no alpha plane
  EXPECT_EQ(m->Planes->Sets[0].Planes[kPlaneAlpha].Present, 0u);
  EXPECT_EQ(m->Planes->Sets[0].Planes[kPlaneChroma1].Present, 1u);
  MovieClose(m);
  spec.VideoFlags = kVideoAlpha;
  file = BuildVexaFile(spec);
  m = MovieOpenImage(file.data(), file.size(), kQuiet | kOpenAlpha);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Planes->Sets[1].Planes[kPlaneAlpha].Present, 1u);
  MovieClose(m);
}

TEST(MovieOpen, RatesAndLateLimit) {
  std::vector<u8> two = BuildVexaFile(Frames(3, 2, 1));
  Movie* m = MovieOpenImage(two.data(), two.size(), kQuiet);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->LateLimit, 1000u);
  EXPECT_EQ(m->FramesPerSecond, 2u);
  MovieClose(m);
  std::vector<u8> ntsc = BuildVexaFile(Frames(3, 2997, 100));
  m = MovieOpenImage(ntsc.data(), ntsc.size(), kQuiet);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FramesPerSecond, 30u);
  MovieClose(m);
  g_movieSettings.RateNum = 5;
  g_movieSettings.RateDen = 1;
  m = MovieOpenImage(ntsc.data(), ntsc.size(), kQuiet | kOpenPresetRate);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->RateNum, 5u);
  EXPECT_EQ(m->FileRateNum, 2997u);
  EXPECT_EQ(g_movieSettings.RateNum, 0xFFFFFFFFu);  // one-shot
  MovieClose(m);
}

TEST(MovieOpen, PeakSecondWindow) {
  // Frames of 10, 10, 500, 10, 10 bytes at 2 fps: the largest pair starts at frame 2 or 3.
  const u32 sizes[] = {10, 10, 500, 10, 10};
  u32 index[6];
  index[0] = 100 | 1;
  for (int i = 0; i < 5; i++) index[i + 1] = (index[i] & ~1u) + sizes[i];
  u32 first = 0, allKey = 0;
  EXPECT_EQ(MovieMaxWindowBytes(index, 5, 2, &first, &allKey), 510u);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(allKey, 0u);
  // Fewer frames than the window: the average scaled to the window.
  EXPECT_EQ(MovieMaxWindowBytes(index, 5, 10, &first, &allKey), 540u * 10 / 5);
}

TEST(MovieOpen, TracksWithoutSoundOutputStaySilent) {
  TestMovie spec = Frames(3);
  spec.Tracks = {{4000, kTrackDct | kTrack16Bit | 22050, 0}, {4000, kTrackFft | kTrack16Bit | 44100, 1}};
  std::vector<u8> file = BuildVexaFile(spec);
  Movie* m = MovieOpenImage(file.data(), file.size(), kQuiet);
  ASSERT_NE(m, nullptr) << MovieLastError();
  EXPECT_EQ(m->AudioTrackCount, 2u);
  EXPECT_EQ(m->PlayingTrackCount, 0u);  // no back end selected
  EXPECT_EQ(m->SoundOn, 0u);
  EXPECT_EQ(m->SoundTracks[0].ClockScale, 0x10000u);
  EXPECT_EQ(m->TrackIds[1], 1u);
  std::vector<std::vector<u8>> packets = AllPackets(m);
  EXPECT_EQ(packets[2].size(), 8 + spec.Frames[2].Video.size());
  MovieClose(m);
}

TEST(MovieOpen, ErrorTextIsBounded) {
  std::string longText(400, 'x');
  MovieSetError(longText.c_str());
  EXPECT_EQ(strlen(MovieLastError()), 255u);
}

}  // namespace

namespace {

TEST(MovieOpen, IoThreadServesMoviesAndEndsWithTheLast) {
  std::vector<u8> file = BuildVexaFile(Frames(200));
  std::string path = SaveTemp(file, "io_thread.vxa");
  g_movieSettings.ReadBufferSize = 16384;
  Movie* a = MovieOpen(path.c_str(), kOpenPresetBuffer);
  ASSERT_NE(a, nullptr) << MovieLastError();
  ASSERT_NE(g_ioThread, nullptr);
  ServiceThread* thread = g_ioThread;
  g_movieSettings.ReadBufferSize = 16384;
  Movie* b = MovieOpen(path.c_str(), kOpenPresetBuffer);
  ASSERT_NE(b, nullptr) << MovieLastError();
  EXPECT_EQ(g_ioThread, thread);
  EXPECT_EQ(thread->ClientCount, 2u);
  // The open filled the ring as far as whole blocks go.
  EXPECT_EQ(ReaderFilled(&a->Reader), 16384);
  std::vector<std::vector<u8>> viaRing;
  for (u32 n = 1; n <= a->FrameCount; n++) {
    MovieLoadFrame(n, a);
    u32 bytes = IndexOffset(a->FrameIndex[n]) - IndexOffset(a->FrameIndex[n - 1]);
    EXPECT_EQ(0, memcmp(a->FrameData, file.data() + IndexOffset(a->FrameIndex[n - 1]), bytes)) << n;
  }
  MovieClose(a);
  EXPECT_EQ(g_ioThread, thread);
  EXPECT_EQ(thread->ClientCount, 1u);
  MovieClose(b);
  EXPECT_EQ(g_ioThread, nullptr);
  remove(path.c_str());
}

}  // namespace
