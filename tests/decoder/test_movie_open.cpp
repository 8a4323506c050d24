#include "decoder/movie.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/file_access.h"
#include "decoder/frame_load.h"
#include "decoder/playback.h"
#include "decoder/sound_output.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/fake_sound.h"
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

// A table case's test name: its description with every other character than a letter or a
// digit made '_'.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& i) {
  std::string n = i.param.what;
  for (char& c : n) if (!isalnum(u8(c))) c = '_';
  return n;
}

class MovieOpenBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(MovieOpenBad, FailsWithItsMessageFromEverySource) {
  std::vector<u8> file = BuildVexaFile(Frames(3));
  GetParam().mutate(file);
  std::string path = SaveTemp(file, "bad.vxa");
  EXPECT_EQ(MovieOpen(path.c_str(), kQuiet), nullptr);
  EXPECT_STREQ(MovieLastError(), GetParam().message);
  ExactBuffer image(file);
  EXPECT_EQ(MovieOpenImage(image.data(), image.size(), kQuiet), nullptr);
  EXPECT_STREQ(MovieLastError(), GetParam().message);
  remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, MovieOpenBad, ::testing::ValuesIn(kBadCases),
                         CaseName<BadCase>);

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
  ExactBuffer image(file, file.size() - 1);
  EXPECT_EQ(MovieOpenImage(image.data(), image.size(), kQuiet), nullptr);
  EXPECT_STREQ(MovieLastError(), "Error reading Vexa header.");
}

// ---- The open's checks at their bounds ----

// Frames(3) as built: header 44 bytes, no tracks, the index of 4 entries ends the tables at
// 60; packets of 100, 136 and 172 bytes at 60, 160 and 296; the file ends at 468.
const u32 kBoundTablesEnd = 60, kBoundFileEnd = 468, kBoundLargest = 172;

// Index entry k's offset, keeping its key-frame bit.
void SetIndexOffset(std::vector<u8>& f, u32 k, u32 offset) {
  const size_t at = kVexaHeaderBytes + 4 * k;
  SetWord(f, at, offset | (ReadLe32(f.data() + at) & kIndexKeyFrame));
}

// One check of the open: step 0 puts the file at the bound, step 1 one step past it (offsets
// step by 2, as bit 0 of an index entry is the key-frame flag).
struct BoundCase {
  const char* what;
  void (*atStep)(std::vector<u8>& file, u32 step);
  const char* atBound;  // the open's message at the bound; "" when the file opens
  const char* past;     // its message one step past the bound
};

const char kNotVexa[] = "Not a Vexa file.";
const char kNoFrames[] = "The file doesn't contain any compressed frames yet.";
const char kBadHeader[] = "Error reading Vexa header.";

const BoundCase kBoundCases[] = {
    {"header", [](std::vector<u8>& f, u32 step) { f.resize(kVexaHeaderBytes - step); }, kBadHeader, kNotVexa},
    {"data ends with the last packet", [](std::vector<u8>& f, u32 step) { f.resize(kBoundFileEnd - step); }, "",
     kBadHeader},
    // The largest packet named far above any real one, so that only the file's end decides.
    {"last packet inside the declared file",
     [](std::vector<u8>& f, u32 step) {
       SetWord(f, 12, 1000);
       SetIndexOffset(f, 3, kBoundFileEnd + 2 * step);
     },
     "", kBadHeader},
    {"packet up to the largest", [](std::vector<u8>& f, u32 step) { SetWord(f, 12, kBoundLargest - step); }, "",
     kBadHeader},
    // With the largest packet at its top a packet size that wraps is not too large: only the
    // order of the entries refuses it. Step 0 is an empty packet.
    {"entries in order",
     [](std::vector<u8>& f, u32 step) {
       SetWord(f, 12, 0xFFFFFFFF);
       SetIndexOffset(f, 2, TestIndexOffset(f, 0, 1) - 2 * step);
     },
     "", kBadHeader},
    {"first packet after the tables", [](std::vector<u8>& f, u32 step) { SetIndexOffset(f, 0, kBoundTablesEnd - 2 * step); },
     "", kBadHeader},
    {"frame count", [](std::vector<u8>& f, u32 step) { SetWord(f, 8, 1 - step); }, "", kNoFrames},
    {"index as long as the frames", [](std::vector<u8>& f, u32 step) { SetWord(f, 16, 3 - step); }, "", kBadHeader},
    {"first version letter", [](std::vector<u8>& f, u32 step) { f[3] = char('f' - step); }, "", kNotVexa},
    {"last version letter", [](std::vector<u8>& f, u32 step) { f[3] = char('i' + step); }, "", kNotVexa},
    {"widest frame", [](std::vector<u8>& f, u32 step) { SetWord(f, 20, 32768 + step); }, "", kBadHeader},
    {"tallest frame", [](std::vector<u8>& f, u32 step) { SetWord(f, 24, 32768 + step); }, "", kBadHeader},
    {"fastest rate", [](std::vector<u8>& f, u32 step) { SetWord(f, 28, 10000 + step); }, "", kBadHeader},
};

// Opens `file` as the case expects; an opened movie's packets all load and match the file.
void ExpectOpenAs(Movie* m, const char* message, const std::vector<u8>& file, const std::string& label) {
  if (!message[0]) {
    ASSERT_NE(m, nullptr) << label << ": " << MovieLastError();
    for (u32 n = 1; n <= m->FrameCount; n++) {
      MovieLoadFrame(m, n);
      const u32 from = IndexOffset(m->FrameIndex[n - 1]), to = IndexOffset(m->FrameIndex[n]);
      ASSERT_LE(to, file.size()) << label;
      EXPECT_EQ(0, memcmp(m->FrameData, file.data() + from, to - from)) << label << " frame " << n;
    }
  } else {
    EXPECT_EQ(m, nullptr) << label;
    EXPECT_STREQ(MovieLastError(), message) << label;
  }
  MovieClose(m);
}

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.what; }

class MovieOpenBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(MovieOpenBound, OpensAtTheBoundAndRefusesOneStepPast) {
  const BoundCase& c = GetParam();
  const std::vector<u8> built = BuildVexaFile(Frames(3));
  ASSERT_EQ(built.size(), kBoundFileEnd);
  ASSERT_EQ(TestIndexOffset(built, 0, 0), kBoundTablesEnd);
  ASSERT_EQ(ReadLe32(built.data() + 12), kBoundLargest);
  for (u32 step : {0u, 1u}) {
    std::vector<u8> file = built;
    c.atStep(file, step);
    const char* message = step ? c.past : c.atBound;
    const std::string label = std::string(c.what) + (step ? ", one step past" : ", at the bound");
    std::string path = SaveTemp(file, "bound.vxa");
    ExpectOpenAs(MovieOpen(path.c_str(), kQuiet), message, file, label + " by name");
    ExactBuffer image(file);
    ExpectOpenAs(MovieOpenImage(image.data(), image.size(), kQuiet), message, file, label + " as an image");
    remove(path.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MovieOpenBound, ::testing::ValuesIn(kBoundCases),
                         CaseName<BoundCase>);

// Every frame's packet as a movie delivers it.
std::vector<std::vector<u8>> AllPackets(Movie* m) {
  std::vector<std::vector<u8>> out;
  for (u32 n = 1; n <= m->FrameCount; n++) {
    MovieLoadFrame(m, n);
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
  std::vector<u8> wrapped(1000 + file.size(), 0xAA);
  std::copy(file.begin(), file.end(), wrapped.begin() + 1000);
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
    MovieLoadFrame(a, n);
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

namespace {

// ---- One-shot presets ----

void StoreEveryPreset() {
  g_movieSettings.RateNum = 5;
  g_movieSettings.RateDen = 1;
  g_movieSettings.ReadBufferSize = 16384;
  g_movieSettings.ReadSpeed = 4000000;
  g_movieSettings.TrackCount = 2;
  g_movieSettings.TrackIds[0] = 7;
  g_movieSettings.TrackIds[1] = 8;
}

void ExpectNoPresets(const char* after) {
  EXPECT_EQ(g_movieSettings.RateNum, 0xFFFFFFFFu) << after;
  EXPECT_EQ(g_movieSettings.ReadBufferSize, 0xFFFFFFFFu) << after;
  EXPECT_EQ(g_movieSettings.ReadSpeed, 0xFFFFFFFFu) << after;
  EXPECT_EQ(g_movieSettings.TrackCount, 1u) << after;
  EXPECT_EQ(g_movieSettings.TrackIds[0], 0u) << after;
}

const u32 kEveryPresetFlag = kOpenPresetRate | kOpenPresetBuffer | kOpenPresetSpeed | kOpenPresetTracks;

TEST(MovieOpen, EveryOpenResetsThePresetsUsedOrNot) {
  std::vector<u8> file = BuildVexaFile(Frames(40));
  std::string path = SaveTemp(file, "presets.vxa");
  std::vector<u8> text(200, 'x');
  std::string textPath = SaveTemp(text, "presets_text.vxa");

  StoreEveryPreset();  // stored, not asked for: not used, and gone after the open
  Movie* m = MovieOpen(path.c_str(), kQuiet);
  ASSERT_NE(m, nullptr) << MovieLastError();
  EXPECT_EQ(m->RateNum, 10u);
  EXPECT_EQ(m->Reader.SimulatedSpeed, 0u);
  ExpectNoPresets("an open without their flags");
  MovieClose(m);

  for (const std::string& failing : {TestTempPath("presets_missing.vxa"), textPath}) {
    StoreEveryPreset();
    EXPECT_EQ(MovieOpen(failing.c_str(), kQuiet | kEveryPresetFlag), nullptr);
    ExpectNoPresets(MovieLastError());
  }

  // A later open that asks for them finds none of the earlier values.
  m = MovieOpen(path.c_str(), kQuiet | kEveryPresetFlag);
  ASSERT_NE(m, nullptr) << MovieLastError();
  EXPECT_EQ(m->RateNum, 10u);
  EXPECT_EQ(m->Reader.SimulatedSpeed, 0u);
  MovieClose(m);

  StoreEveryPreset();  // asked for: used once
  m = MovieOpen(path.c_str(), kQuiet | kOpenPresetRate | kOpenPresetBuffer | kOpenPresetSpeed);
  ASSERT_NE(m, nullptr) << MovieLastError();
  EXPECT_EQ(m->RateNum, 5u);
  EXPECT_EQ(m->ReadBufferSize, 16384u);
  EXPECT_EQ(m->Reader.SimulatedSpeed, 4000000u);
  ExpectNoPresets("an open that used them");
  MovieClose(m);
  remove(path.c_str());
  remove(textPath.c_str());
}

// ---- The index against the file's real size ----

std::vector<std::vector<u8>> PacketsFrom(Movie* m, u32 frames) {
  std::vector<std::vector<u8>> out;
  for (u32 n = 1; n <= frames; n++) {
    MovieLoadFrame(m, n);
    u32 bytes = IndexOffset(m->FrameIndex[n]) - IndexOffset(m->FrameIndex[n - 1]);
    out.emplace_back(m->FrameData, m->FrameData + bytes);
  }
  return out;
}

// A file cut after its tables, or inside or just short of its last packet: the index points
// past the data there is, so the open refuses the file instead of playing memory it never
// read. Small files are preloaded, large ones read ahead; by name and by handle alike.
TEST(MovieOpen, AFileCutShortOfItsIndexIsRefused) {
  for (u32 frames : {3u, 200u}) {
    std::vector<u8> file = BuildVexaFile(Frames(frames));
    const size_t cuts[] = {TestIndexOffset(file, 0, 0), TestIndexOffset(file, 0, frames - 1) + 10,
                           file.size() - 2};
    for (size_t cut : cuts) {
      std::string path = SaveTemp(std::vector<u8>(file.begin(), file.begin() + cut), "cut.vxa");
      EXPECT_EQ(MovieOpen(path.c_str(), kQuiet), nullptr) << frames << " frames cut at " << cut;
      EXPECT_STREQ(MovieLastError(), "Error reading Vexa header.");
      void* handle = FileOpenForReading(path.c_str());
      ASSERT_NE(handle, nullptr);
      EXPECT_EQ(MovieOpen(handle, kQuiet | kOpenFileHandle), nullptr) << frames << " frames cut at " << cut;
      EXPECT_STREQ(MovieLastError(), "Error reading Vexa header.");
      FileCloseHandle(handle);
      remove(path.c_str());
    }
  }
}

// The header of a file still being written covers the frames written so far; the packets
// after them are not counted yet, whether they are there or not.
TEST(MovieOpen, AFileStillBeingWrittenPlaysTheFramesItsHeaderCovers) {
  TestMovie spec = Frames(10);
  std::vector<u8> file = BuildVexaFile(spec);
  const u32 covered = 4;
  const u32 end = TestIndexOffset(file, 0, covered);
  WriteLe32(file.data() + 8, covered);
  WriteLe32(file.data() + 4, end - 8);
  for (size_t size : {file.size(), size_t(end)}) {
    std::string path = SaveTemp(std::vector<u8>(file.begin(), file.begin() + size), "writing.vxa");
    Movie* m = MovieOpen(path.c_str(), kQuiet);
    ASSERT_NE(m, nullptr) << MovieLastError();
    EXPECT_EQ(m->FrameCount, covered);
    std::vector<std::vector<u8>> packets = PacketsFrom(m, covered);
    for (u32 k = 0; k < covered; k++) EXPECT_EQ(packets[k], spec.Frames[k].Video) << k;
    EXPECT_EQ(m->Reader.ReadError, 0u);
    MovieClose(m);
    remove(path.c_str());
  }
}

// Opens with a 16 KB read-ahead ring, so that frames go through the ring and the file.
Movie* OpenReadingAhead(const void* source, u32 flags = 0) {
  g_movieSettings.ReadBufferSize = 16384;
  Movie* m = MovieOpen(source, kQuiet | kOpenPresetBuffer | flags);
  EXPECT_NE(m, nullptr) << MovieLastError();
  if (m) {
    EXPECT_EQ(m->PreloadImage, nullptr);
  }
  return m;
}

// The planes of the current set, to see whether a decode touched them.
std::vector<u8> CurrentLuma(const Movie* m) {
  const PlaneBuffers* p = m->Planes;
  const Plane& y = p->Sets[p->CurrentSet].Planes[kPlaneY];
  return std::vector<u8>(y.Data, y.Data + size_t(y.Pitch) * p->LumaHeight);
}

// Plays until a decode reports the failed read; returns the frame it stopped at.
u32 PlayUntilReadFails(Movie* m, std::vector<u8>* lastPicture) {
  for (u32 played = 0; played < 2 * m->FrameCount; played++) {
    if (MovieDecodeFrame(m)) return m->CurrentFrame;
    *lastPicture = CurrentLuma(m);
    MovieAdvanceFrame(m);
  }
  return 0;
}

void ExpectStoppedByTheReadError(Movie* m, const std::vector<u8>& lastPicture) {
  EXPECT_EQ(m->ReadFailed, 1u);
  EXPECT_STREQ(MovieLastError(), kMovieReadError);
  EXPECT_EQ(CurrentLuma(m), lastPicture);  // nothing decoded from the unread bytes
  EXPECT_EQ(MovieDecodeFrame(m), 1);
  EXPECT_EQ(MovieShouldWait(m), 0);
}

// The file is cut inside frame 100 while the movie plays: a read comes back short, the
// decode of that frame (or, when the read-ahead meets the cut first, of one a few before it)
// reports the failed read, and nothing is decoded from the bytes that were not read.
TEST(MovieOpen, AFileCutWhilePlayingStopsWithTheReadError) {
  const u32 cutFrame = 100;
  std::vector<u8> file = BuildVexaFile(Frames(200));
  std::string path = SaveTemp(file, "cut_while_playing.vxa");
  void* handle = OpenTestFileShared(path);
  ASSERT_NE(handle, nullptr);
  Movie* m = OpenReadingAhead(handle, kOpenFileHandle);
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(CutTestFile(path, TestIndexOffset(file, 0, cutFrame - 1) + 10));
  std::vector<u8> last;
  const u32 stopped = PlayUntilReadFails(m, &last);
  EXPECT_LE(stopped, cutFrame);
  EXPECT_GT(stopped, cutFrame - 8);  // the ring holds 16 KB, about four of these frames
  ExpectStoppedByTheReadError(m, last);
  MovieClose(m);
  FileCloseHandle(handle);
  remove(path.c_str());
}

// A reader back end that delivers one byte short of frame 5's packet without flagging it.
ReaderReadFrameFunc g_realReadFrame;
u32 ShortAtFrameFive(ReaderBackEnd* r, u32 frame, u32 offset, void* dest, u32 bytes) {
  const u32 got = g_realReadFrame(r, frame, offset, dest, bytes);
  return frame == 4 && got > 0 ? got - 1 : got;
}

TEST(MovieOpen, AShortCountFromTheReaderIsAReadFailure) {
  std::vector<u8> file = BuildVexaFile(Frames(40));
  std::string path = SaveTemp(file, "short_count.vxa");
  Movie* m = OpenReadingAhead(path.c_str());
  ASSERT_NE(m, nullptr);
  g_realReadFrame = m->Reader.ReadFrame;
  m->Reader.ReadFrame = ShortAtFrameFive;
  std::vector<u8> last;
  EXPECT_EQ(PlayUntilReadFails(m, &last), 5u);
  ExpectStoppedByTheReadError(m, last);
  EXPECT_EQ(m->Reader.ReadError, 0u);  // the reader itself saw nothing wrong
  MovieClose(m);
  remove(path.c_str());
}

// A seek that fails (here to a position no file can have) sets the reader's read error, and
// the movie reports it.
TEST(MovieOpen, AFailedSeekIsAReadFailure) {
  std::vector<u8> file = BuildVexaFile(Frames(40));
  std::string path = SaveTemp(file, "failed_seek.vxa");
  Movie* m = OpenReadingAhead(path.c_str());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(MovieDecodeFrame(m), 0);
  std::vector<u8> last = CurrentLuma(m);
  m->Reader.BaseOffset = u64(1) << 63;
  MovieLoadFrame(m, 30);  // far past the ring: a seek
  EXPECT_EQ(m->Reader.ReadError, 1u);
  EXPECT_EQ(MovieDecodeFrame(m), 1);
  ExpectStoppedByTheReadError(m, last);
  MovieClose(m);
  remove(path.c_str());
}

// ---- Sizes beyond 32 bits ----

// FileSizeMinus8 of 0xFFFFFFF8 names a 4 GB file; its 4-byte sum wraps to 0. The real file is
// small and its index lies inside it: it plays, read ahead or preloaded, as far as it goes.
TEST(MovieOpen, AFourGigabyteHeaderSizeDoesNotWrap) {
  TestMovie spec = Frames(40);
  std::vector<u8> file = BuildVexaFile(spec);
  WriteLe32(file.data() + 4, 0xFFFFFFF8u);
  std::string path = SaveTemp(file, "four_gigabytes.vxa");
  for (u32 buffer : {16384u, 0xF0000000u}) {
    g_movieSettings.ReadBufferSize = buffer;
    Movie* m = MovieOpen(path.c_str(), kQuiet | kOpenPresetBuffer);
    ASSERT_NE(m, nullptr) << MovieLastError() << " buffer " << buffer;
    if (buffer == 16384) {
      EXPECT_EQ(m->PreloadImage, nullptr);
      EXPECT_EQ(ReaderFilled(&m->Reader), 16384);  // the open filled the ring
    } else {
      EXPECT_NE(m->PreloadImage, nullptr);
    }
    std::vector<std::vector<u8>> packets = PacketsFrom(m, 40);
    for (u32 k = 0; k < 40; k++) EXPECT_EQ(packets[k], spec.Frames[k].Video) << k;
    EXPECT_EQ(m->Reader.ReadError, 0u);
    EXPECT_EQ(MovieDecodeFrame(m), 0);
    MovieClose(m);
  }
  remove(path.c_str());
}

// A header naming a packet far larger than the file sizes the frame buffer by the file: the
// open takes memory for what is there, and every packet still reads whole.
TEST(MovieOpen, AHugeLargestFrameSizeTakesOnlyTheFilesRoom) {
  TestMovie spec = Frames(200);
  std::vector<u8> file = BuildVexaFile(spec);
  WriteLe32(file.data() + 12, 0xF0000000u);
  std::string path = SaveTemp(file, "huge_largest.vxa");
  for (u32 buffer : {16384u, 64u}) {
    g_movieSettings.ReadBufferSize = buffer;
    Movie* m = MovieOpen(path.c_str(), kQuiet | kOpenPresetBuffer);
    ASSERT_NE(m, nullptr) << MovieLastError() << " buffer " << buffer;
    EXPECT_EQ(m->PreloadImage, nullptr);
    EXPECT_LT(m->TotalMemory, 1u << 20) << "buffer " << buffer;
    std::vector<std::vector<u8>> packets = PacketsFrom(m, 200);
    for (u32 k = 0; k < 200; k++) EXPECT_EQ(packets[k], spec.Frames[k].Video) << k;
    EXPECT_EQ(m->Reader.ReadError, 0u);
    MovieClose(m);
  }
  remove(path.c_str());
}

// A movie inside a larger file, starting past 4 GB (the file is sparse where the file system
// allows): every seek is the handle's start plus the offset, in 64 bits.
TEST(MovieOpen, AMovieStartingPastFourGigabytesInItsFile) {
  TestMovie spec = Frames(40);
  std::vector<u8> file = BuildVexaFile(spec);
  const u64 start = (u64(1) << 32) + 0x1000;
  std::string path = TestTempPath("past_four_gigabytes.bin");
  ASSERT_TRUE(WriteTestFileAt(path, start, file));
  void* handle = FileOpenForReading(path.c_str());
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(FileSeekTo(handle, start), 1);
  Movie* m = OpenReadingAhead(handle, kOpenFileHandle);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Reader.BaseOffset, start);
  std::vector<std::vector<u8>> packets = PacketsFrom(m, 40);
  for (u32 k = 0; k < 40; k++) EXPECT_EQ(packets[k], spec.Frames[k].Video) << k;
  packets = PacketsFrom(m, 3);  // back to the start: a seek backwards
  EXPECT_EQ(packets[0], spec.Frames[0].Video);
  EXPECT_EQ(m->Reader.ReadError, 0u);
  MovieClose(m);
  FileCloseHandle(handle);
  remove(path.c_str());
}

// ---- Sound tracks ----

// MaxDecodedBytes is bounded by what one frame's packet of the track can decode to: a frame
// time of its sound, a second of lead and two blocks. A track that is never played is not
// checked.
TEST(MovieOpen, TrackTablesNamingMoreSoundThanAPacketHoldsAreRefused) {
  const u32 mono = kTrackDct | kTrack16Bit | 22050;             // 4410 a frame at 10 fps
  const u32 stereo = kTrackFft | kTrack16Bit | kTrackStereo | 44100;  // 17640 a frame
  struct Case {
    u32 Format, MaxDecoded;
    bool Opens;
  };
  const Case cases[] = {
      {mono, 4410 + 44100 + 2 * 2048, true},      {mono, 4410 + 44100 + 2 * 2048 + 1, false},
      {mono, 0x7FFFFFFF, false},                  {mono, 0xFFFFFF01, false},
      {stereo, 17640 + 176400 + 2 * 8192, true},  {stereo, 17640 + 176400 + 2 * 8192 + 1, false},
      {kTrack16Bit | 22050, 0xFFFFFFFF, true},
  };
  for (const Case& c : cases) {
    TestMovie spec = Frames(3);
    spec.Tracks = {{c.MaxDecoded, c.Format, 0}};
    std::vector<u8> file = BuildVexaFile(spec);
    std::string path = SaveTemp(file, "track_table.vxa");
    Movie* byName = MovieOpen(path.c_str(), kQuiet);
    EXPECT_EQ(byName != nullptr, c.Opens) << std::hex << c.Format << " " << c.MaxDecoded;
    if (!c.Opens) {
      EXPECT_STREQ(MovieLastError(), "Error reading Vexa header.");
    }
    ExactBuffer image(file);
    Movie* byImage = MovieOpenImage(image.data(), image.size(), kQuiet);
    EXPECT_EQ(byImage != nullptr, c.Opens) << std::hex << c.Format << " " << c.MaxDecoded;
    MovieClose(byName);
    MovieClose(byImage);
    remove(path.c_str());
  }
}

// A back end whose open fills the record as a real one would, with the latency and alignment
// the case asks for.
struct TrackBackEnd {
  FakeSound Fake;
  u32 LatencyMs = 0;
  u32 AlignMask = 0;
} g_backEnd;

s32 ScriptedTrackOpen(SoundBackEnd* s, u32 rate, u32 bits, u32 channels, u32, Movie*) {
  FakeSoundAttach(s, &g_backEnd.Fake, rate, bits, channels);
  s->LatencyMs = g_backEnd.LatencyMs;
  s->AlignMask = g_backEnd.AlignMask;
  return 1;
}
SoundTrackOpenFunc ScriptedEntry(void*) { return ScriptedTrackOpen; }

struct TrackCase {
  const char* Name;
  u32 Format, MaxDecoded, Frames, RateNum, PlayRateNum;  // PlayRateNum 0: the file's rate
  u32 LatencyMs, AlignMask;
  u32 DeviceRate, Bits, Channels, WantAlign, RingSize, FillTarget;
  s32 TailFrame;
};

class MovieTrackFields : public ::testing::TestWithParam<TrackCase> {};

// What the open sets in each played track's record: the ring from MaxDecodedBytes rounded up
// to 256, the fill target from the device rate and the back end's latency (at most the ring),
// the last 0.75 s of frames (which may be before the first), and an alignment of all ones when
// the back end leaves it 0.
TEST_P(MovieTrackFields, OpenSetsTheCoresFieldsOfEachTrack) {
  const TrackCase& c = GetParam();
  TestMovie spec = Frames(c.Frames, c.RateNum, 1);
  spec.Tracks = {{c.MaxDecoded, c.Format, 0}};
  std::vector<u8> file = BuildVexaFile(spec);
  SoundOutResetForTest();
  ASSERT_EQ(SoundOutSelect(ScriptedEntry, nullptr), 1);
  g_backEnd.Fake.Opens = g_backEnd.Fake.Closes = 0;
  g_backEnd.LatencyMs = c.LatencyMs;
  g_backEnd.AlignMask = c.AlignMask;
  u32 flags = kQuiet;
  if (c.PlayRateNum) {
    g_movieSettings.RateNum = c.PlayRateNum;
    g_movieSettings.RateDen = 1;
    flags |= kOpenPresetRate;
  }
  Movie* m = MovieOpenImage(file.data(), file.size(), flags);
  ASSERT_NE(m, nullptr) << MovieLastError();
  ASSERT_EQ(m->PlayingTrackCount, 1u);
  EXPECT_EQ(m->SoundOn, 1u);
  const SoundBackEnd& s = m->SoundTracks[0];
  EXPECT_EQ(g_backEnd.Fake.OpenRate, c.DeviceRate);
  EXPECT_EQ(g_backEnd.Fake.OpenBits, c.Bits);
  EXPECT_EQ(g_backEnd.Fake.OpenChannels, c.Channels);
  EXPECT_EQ(s.AlignMask, c.WantAlign);
  EXPECT_EQ(s.RingSize, c.RingSize);
  EXPECT_EQ(s.RingEnd - s.RingStart, ptrdiff_t(c.RingSize));
  EXPECT_EQ(s.WritePos, s.RingStart);
  EXPECT_EQ(s.ReadPos, s.RingStart);
  EXPECT_EQ(s.BufferedBytes, 0u);
  EXPECT_EQ(s.DeviceIs8Bit, c.Bits == 8 ? 1u : 0u);
  EXPECT_EQ(s.FillTarget, c.FillTarget);
  EXPECT_EQ(s.TailFrame, c.TailFrame);
  EXPECT_EQ(s.ClockScale, 0x10000u);
  ASSERT_NE(s.Decoder, nullptr);
  EXPECT_EQ(s.Decoder->SampleRate, c.Format & kTrackRateMask);  // the file's rate, not the device's
  EXPECT_EQ(s.Decoder->Channels, c.Channels);
  MovieClose(m);
  EXPECT_EQ(g_backEnd.Fake.Closes, 1u);
  SoundOutResetForTest();
}

const TrackCase kTrackCases[] = {
    // 2 x 1 x 22050 x (750 - 250) / 1000 = 22050, down to a multiple of 4; 40 - 30 / 4 = 33.
    {"mono_cosine", kTrackDct | kTrack16Bit | 22050, 30000, 40, 10, 0, 250, 0,
     22050, 16, 1, 0xFFFFFFFFu, 30208, 22048, 33},
    // The fill target 2 x 2 x 44100 x 650 / 1000 is above the ring: the ring's size; three
    // frames at 25 per second all lie in the last 0.75 s.
    {"stereo_fourier_8bit", kTrackFft | kTrackStereo | 44100, 5000, 3, 25, 0, 100, 0xFFFFFFFCu,
     44100, 8, 2, 0xFFFFFFFCu, 5120, 5120, 3 - 18},
    // Played at twice the file's rate the device runs at twice the sample rate; the tail is
    // counted in the file's frames.
    {"double_rate", kTrackDct | kTrack16Bit | 22050, 52606, 40, 10, 20, 700, 0,
     44100, 16, 1, 0xFFFFFFFFu, 52736, 4408, 33},
};

INSTANTIATE_TEST_SUITE_P(Table, MovieTrackFields, ::testing::ValuesIn(kTrackCases),
                         [](const ::testing::TestParamInfo<TrackCase>& i) { return std::string(i.param.Name); });

u32 g_refusedRing = 0;
int RefuseTheRing(u32 bytes) { return bytes == g_refusedRing ? 1 : 0; }

// The first of two played tracks cannot get its ring: it is closed and dropped, and the movie
// plays the other.
TEST(MovieOpen, ATrackWhoseRingCannotBeTakenIsDropped) {
  TestMovie spec = Frames(40);
  const u32 format = kTrackDct | kTrack16Bit | 22050;
  spec.Tracks = {{30000, format, 0}, {20000, format, 1}};
  std::vector<u8> file = BuildVexaFile(spec);
  SoundOutResetForTest();
  ASSERT_EQ(SoundOutSelect(ScriptedEntry, nullptr), 1);
  g_backEnd.Fake.Opens = g_backEnd.Fake.Closes = 0;
  g_backEnd.LatencyMs = 0;
  g_backEnd.AlignMask = 0;
  g_movieSettings.TrackCount = 2;
  g_movieSettings.TrackIds[0] = 0;
  g_movieSettings.TrackIds[1] = 1;
  g_refusedRing = 30208;
  MemSetRefuse(RefuseTheRing);
  Movie* m = MovieOpenImage(file.data(), file.size(), kQuiet | kOpenPresetTracks);
  MemSetRefuse(nullptr);
  ASSERT_NE(m, nullptr) << MovieLastError();
  EXPECT_EQ(g_backEnd.Fake.Opens, 2u);
  EXPECT_EQ(g_backEnd.Fake.Closes, 1u);
  ASSERT_EQ(m->PlayingTrackCount, 1u);
  EXPECT_EQ(m->PlayingTracks[0], 1u);
  EXPECT_EQ(m->SoundTracks[0].RingSize, 20224u);
  EXPECT_NE(m->SoundTracks[0].RingStart, nullptr);
  EXPECT_EQ(g_backEnd.Fake.OpenRate, 22050u);
  EXPECT_EQ(m->SoundOn, 1u);
  MovieClose(m);
  EXPECT_EQ(g_backEnd.Fake.Closes, 2u);
  SoundOutResetForTest();
}

}  // namespace
