// Movies made by GStreamer's qtmux (tests/media/graphics_input/qtmux-movies makes them and runs
// this program): uncompressed, JPEG and PNG pictures with PCM sound of 8, 16 and 24 bits, read
// frame by frame and byte by byte through QTFile and QTSFile, also after their edit lists are
// rewritten with an empty first edit, a media-time offset, a rate, or edits of the sound alone.
// Natively the movie toolbox reads them from memory; under wine qorutil's own platform record
// reads the files, and a JPEG movie with PCM sound is also read through GFile and SFile.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "media/movies/mov_toolbox.h"
#include "media/movies/qt_platform.h"
#include "media/movies/qt_reader.h"
#include "qorutil.h"
#include "tests/media/movies/mov_edit_list.h"
#include "tests/support/mov_memory.h"

#if defined(_WIN32)
#include "media/graphics_input/gfile.h"
#include "media/sound_input/sfile_source.h"
#include "tests/media/graphics_input/gfile_fixtures.h"
#endif

namespace {

const u32 kWidth = 24, kHeight = 16, kFrames = 5, kRate = 8000, kSoundFrames = 8000;
// The movies' scales as qtmux chose them: movie time, the pictures' (100 a frame), the sound's.
const u32 kMovieScale = 2000, kPictureScale = 500, kPictureDuration = 100;
// JPEG decoders round their transforms and colours differently: each channel of each pixel
// within this of GStreamer's own decoder.
const int kJpegTolerance = 2;

std::string Folder() {
  const char* dir = getenv("QOR_QTMUX_DIR");
  return dir ? dir : "";
}

std::string PathOf(const std::string& leaf) {
#if defined(_WIN32)
  return Folder() + "\\" + leaf;
#else
  return Folder() + "/" + leaf;
#endif
}

std::vector<u8> ReadWhole(const std::string& path) {
  std::vector<u8> bytes;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return bytes;
  u8 buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

#if !defined(_WIN32)
void NoPath(char*) {}
void* NoWindow() { return nullptr; }
void NoDestroy(void*) {}
void NoMessages() {}
#endif

// The readers over this build's platform: natively the toolbox over files in memory.
class QtmuxMovies : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Folder().empty())
        << "QOR_QTMUX_DIR is not set: run through tests/media/graphics_input/qtmux-movies";
#if defined(_WIN32)
    previous_ = QtPlatformUse(nullptr);
#else
    MovToolboxFill(&platform_, TestMemoryFiles::System());
    platform_.ExpandPath = NoPath;
    platform_.CreateIdleWindow = NoWindow;
    platform_.DestroyIdleWindow = NoDestroy;
    platform_.DispatchWaitingMessages = NoMessages;
    previous_ = QtPlatformUse(&platform_);
#endif
    QORQTShutdown();
  }
  void TearDown() override {
    QORQTShutdown();
    QtPlatformUse(previous_);
    for (const std::string& name : written_) remove(name.c_str());
#if !defined(_WIN32)
    TestMemoryFiles::Files().clear();
#endif
  }
  // The name under which the readers find these bytes.
  std::string Install(const std::string& leaf, const std::vector<u8>& bytes) {
#if defined(_WIN32)
    const std::string path = PathOf(leaf);
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
    written_.push_back(path);
    return path;
#else
    TestMemoryFiles::Files()[leaf] = bytes;
    return leaf;
#endif
  }
  // The name under which the readers find one of qtmux's movies.
  std::string Movie(const std::string& name) {
#if defined(_WIN32)
    return PathOf(name + ".mov");
#else
    const std::vector<u8> bytes = ReadWhole(PathOf(name + ".mov"));
    EXPECT_FALSE(bytes.empty()) << name;
    return Install(name + ".mov", bytes);
#endif
  }

  const QtPlatform* previous_ = nullptr;
  QtPlatform platform_ = {};
  std::vector<std::string> written_;
};

// ---- What went into qtmux

// Frame f of a reference file of RGB rows as 0xAARRGGBB with alpha 255.
std::vector<u32> ReferenceFrame(const std::vector<u8>& rgb, u32 f) {
  std::vector<u32> frame;
  const size_t at = size_t(f) * kWidth * kHeight * 3;
  for (size_t i = 0; i < size_t(kWidth) * kHeight && at + 3 * i + 2 < rgb.size(); ++i) {
    const u8* p = &rgb[at + 3 * i];
    frame.push_back(0xFF000000u | u32(p[0]) << 16 | u32(p[1]) << 8 | p[2]);
  }
  return frame;
}

std::vector<u32> Picture(const QTFile* q) {
  std::vector<u32> all;
  for (u32 y = 0; y < q->Height; ++y) {
    const u8* p = q->Pixels + y * q->Pitch;
    for (u32 x = 0; x < q->Width; ++x, p += 4)
      all.push_back(u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24);
  }
  return all;
}

// The largest difference of one channel between two pictures (256 when they differ in size).
int LargestDifference(const std::vector<u32>& a, const std::vector<u32>& b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 32; k += 8) {
      const int d = abs(int((a[i] >> k) & 0xFF) - int((b[i] >> k) & 0xFF));
      largest = d > largest ? d : largest;
    }
  return largest;
}

struct MovieKind {
  const char* name;
  const char* pictures;  // "raw", "jpeg", "png"
  const char* sound;     // GStreamer's sample format; null: none
  u32 channels;
};

const MovieKind kMovies[] = {
    {"raw", "raw", nullptr, 0},         {"raw_s16be", "raw", "S16BE", 2},
    {"jpeg_s16le", "jpeg", "S16LE", 2}, {"jpeg_s24be", "jpeg", "S24BE", 2},
    {"jpeg_u8", "jpeg", "U8", 1},       {"png_s8", "png", "S8", 2},
    {"png_s24le", "png", "S24LE", 1},
};

// The reference a picture of the movie must match, and how closely.
struct FrameReference {
  std::vector<u8> rgb;
  int tolerance;
};

FrameReference ReferenceOf(const MovieKind& m) {
  const bool jpeg = strcmp(m.pictures, "jpeg") == 0;
  return FrameReference{ReadWhole(PathOf(std::string(m.name) + (jpeg ? ".dec.rgb" : ".rgb"))),
                        jpeg ? kJpegTolerance : 0};
}

// The sound as the reader hands it out (16-bit little-endian signed, or 8-bit unsigned) from
// what went into qtmux.
std::vector<u8> DeliveredPcm(const MovieKind& m) {
  const std::vector<u8> in = ReadWhole(PathOf(std::string(m.name) + ".pcm"));
  const std::string f = m.sound;
  std::vector<u8> out;
  if (f == "U8") return in;
  if (f == "S8") {
    for (u8 b : in) out.push_back(u8(b ^ 0x80));
  } else if (f == "S16LE") {
    out = in;
  } else if (f == "S16BE") {
    for (size_t i = 0; i + 1 < in.size(); i += 2) out.push_back(in[i + 1]), out.push_back(in[i]);
  } else if (f == "S24LE") {
    for (size_t i = 0; i + 2 < in.size(); i += 3) out.push_back(in[i + 1]), out.push_back(in[i + 2]);
  } else if (f == "S24BE") {
    for (size_t i = 0; i + 2 < in.size(); i += 3) out.push_back(in[i + 1]), out.push_back(in[i]);
  }
  return out;
}

u32 DeliveredBytesPerFrame(const MovieKind& m) {
  const std::string f = m.sound;
  return m.channels * (f == "U8" || f == "S8" ? 1 : 2);
}

std::vector<u8> ReadSound(QTSFile* s, size_t bytes) {
  std::vector<u8> all(bytes);
  size_t got = 0;
  while (got < bytes) {
    const u32 n = QTSFileGet(s, all.data() + got, u32(bytes - got < 1000 ? bytes - got : 1000));
    if (n == 0) break;
    got += n;
  }
  all.resize(got);
  return all;
}

const MovieKind& Kind(const char* name) {
  for (const MovieKind& m : kMovies)
    if (strcmp(m.name, name) == 0) return m;
  return kMovies[0];
}

TEST_F(QtmuxMovies, EveryFrameOfEachMovie) {
  for (const MovieKind& m : kMovies) {
    const FrameReference ref = ReferenceOf(m);
    ASSERT_EQ(ref.rgb.size(), size_t(kWidth) * kHeight * 3 * kFrames) << m.name;
    QTFile* q = QTFileOpen(Movie(m.name).c_str(), 0, 0, nullptr);
    ASSERT_NE(q, nullptr) << m.name;
    EXPECT_EQ(q->Width, kWidth) << m.name;
    EXPECT_EQ(q->Height, kHeight) << m.name;
    EXPECT_EQ(q->FrameCount, kFrames) << m.name;
    EXPECT_EQ(u64(q->Rate.Num), 5 * u64(q->Rate.Den)) << m.name << ": 5 frames a second";
    EXPECT_EQ(q->HasSound, m.sound ? 1u : 0u) << m.name;
    EXPECT_EQ(q->HasAlpha, 0u) << m.name;
    for (u32 f = 0; f < kFrames; ++f) {
      QTFileGet(q);
      EXPECT_LE(LargestDifference(Picture(q), ReferenceFrame(ref.rgb, f)), ref.tolerance)
          << m.name << " frame " << f;
    }
    QTFileGoto(q, 2);
    QTFileGet(q);
    EXPECT_LE(LargestDifference(Picture(q), ReferenceFrame(ref.rgb, 2)), ref.tolerance)
        << m.name << " frame 2 again";
    QTFileClose(q);
  }
}

TEST_F(QtmuxMovies, AllTheSoundOfEachMovie) {
  for (const MovieKind& m : kMovies) {
    if (!m.sound) continue;
    const std::vector<u8> want = DeliveredPcm(m);
    ASSERT_EQ(want.size(), size_t(kSoundFrames) * DeliveredBytesPerFrame(m)) << m.name;
    QTSFile* s = QTSFileOpen(Movie(m.name).c_str(), 0, nullptr);
    ASSERT_NE(s, nullptr) << m.name;
    EXPECT_EQ(s->SampleRate, kRate) << m.name;
    EXPECT_EQ(s->Channels, m.channels) << m.name;
    EXPECT_EQ(s->BitsPerSample, DeliveredBytesPerFrame(m) / m.channels * 8) << m.name;
    EXPECT_EQ(s->TotalBytes, want.size()) << m.name;
    EXPECT_EQ(ReadSound(s, want.size()), want) << m.name;
    // Half a second in.
    QTSFileGoto(s, 500);
    const std::vector<u8> half(want.begin() + ptrdiff_t(want.size() / 2), want.end());
    EXPECT_EQ(ReadSound(s, half.size()), half) << m.name << " from 500 ms";
    QTSFileClose(s);
  }
}

// ---- Edited variants: the edit lists rewritten, the rest as qtmux made it.

// Which picture (or -1: nothing) edits show at a movie time, worked from their definition:
// media time = edit's media time + (time into the edit) x rate, in the media's scale; past the
// last edit, what its end shows.
int PictureShown(const std::vector<TestEdit>& edits, u64 t) {
  u64 total = 0;
  for (const TestEdit& e : edits) total += e.duration;
  if (t >= total) t = total - 1;
  u64 start = 0;
  for (const TestEdit& e : edits) {
    if (t < start + e.duration) {
      if (e.mediaTime < 0) return -1;
      const u64 media = u64(e.mediaTime) + (t - start) * kPictureScale * u64(e.rate) / (u64(kMovieScale) << 16);
      const u64 sample = media / kPictureDuration;
      return int(sample < kFrames ? sample : kFrames - 1);
    }
    start += e.duration;
  }
  return -1;
}

struct PictureEdits {
  const char* name;
  std::vector<TestEdit> edits;
  u32 movieDuration;  // the longest track's
};

TEST_F(QtmuxMovies, PicturesFollowRewrittenEdits) {
  const PictureEdits cases[] = {
      // 0.4 s of nothing, then the five pictures.
      {"empty first edit", {{800, -1, 0}, {2000, 0, 0x10000}}, 2800},
      // From the third picture on (media time 0.4 s) for 0.6 s.
      {"media-time offset", {{1200, 200, 0x10000}}, 2000},
      // All five pictures in half a second, then the last held while the sound plays.
      {"twice the rate", {{1000, 0, 0x20000}}, 2000},
      // The start for 0.3 s, then from the fourth picture on at half the rate, then nothing.
      {"offset at half the rate", {{600, 0, 0x10000}, {1000, 300, 0x8000}, {400, -1, 0}}, 2000},
  };
  const MovieKind& kind = Kind("png_s8");
  const std::vector<u8> original = ReadWhole(PathOf("png_s8.mov"));
  const FrameReference ref = ReferenceOf(kind);
  const std::vector<u32> black(size_t(kWidth) * kHeight, 0);
  for (const PictureEdits& c : cases) {
    const std::vector<u8> edited = TestWithEditList(original, 0, EditList(c.edits));
    ASSERT_FALSE(edited.empty()) << c.name;
    const std::string name = Install("edited.mov", edited);
    QTFile* q = QTFileOpen(name.c_str(), 0, 0, nullptr);
    ASSERT_NE(q, nullptr) << c.name;
    ASSERT_EQ(q->Duration, c.movieDuration) << c.name;
    ASSERT_EQ(q->FrameCount, kFrames) << c.name;
    for (u32 i = 0; i < kFrames; ++i) {
      QTFileGet(q);
      const int shown = PictureShown(c.edits, u64(i) * c.movieDuration / kFrames);
      const std::vector<u32> want = shown < 0 ? black : ReferenceFrame(ref.rgb, u32(shown));
      EXPECT_EQ(Picture(q), want) << c.name << ": frame " << i << " should show " << shown;
    }
    QTFileClose(q);
    // The sound track keeps its own timeline.
    QTSFile* s = QTSFileOpen(name.c_str(), 0, nullptr);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_EQ(ReadSound(s, s->TotalBytes), DeliveredPcm(kind)) << c.name;
    QTSFileClose(s);
  }
}

// The sound frame (or -1: silence) edits play at output frame k: one frame per unit of the
// sound's scale, the sound's rate.
int SoundFramePlayed(const std::vector<TestEdit>& edits, u64 k) {
  const u64 perMovieUnit = kRate / kMovieScale;
  u64 start = 0;
  for (const TestEdit& e : edits) {
    const u64 end = start + e.duration * perMovieUnit;
    if (k < end) {
      if (e.mediaTime < 0) return -1;
      const u64 media = u64(e.mediaTime) + (k - start) * u64(e.rate) / 0x10000;
      return media < kSoundFrames ? int(media) : -1;
    }
    start = end;
  }
  return -1;
}

TEST_F(QtmuxMovies, SoundFollowsEditsOfItsOwn) {
  const struct {
    const char* name;
    std::vector<TestEdit> edits;
  } cases[] = {
      // 0.25 s of silence, 0.5 s from 0.5 s into the sound, 0.25 s of its start at half the rate.
      {"empty, offset, half rate", {{500, -1, 0}, {1000, 4000, 0x10000}, {500, 0, 0x8000}}},
      // 0.2 s of silence, then all of it.
      {"empty first edit", {{400, -1, 0}, {2000, 0, 0x10000}}},
      // From 0.75 s on, at one and a half times the rate: past the end for its last part.
      {"offset at a faster rate", {{500, 6000, 0x18000}}},
  };
  for (const char* movie : {"jpeg_s16le", "png_s24le", "jpeg_u8"}) {
    const MovieKind& kind = Kind(movie);
    const std::vector<u8> original = ReadWhole(PathOf(std::string(movie) + ".mov"));
    const std::vector<u8> stored = DeliveredPcm(kind);
    const FrameReference ref = ReferenceOf(kind);
    const u32 bpf = DeliveredBytesPerFrame(kind);
    for (const auto& c : cases) {
      const std::vector<u8> edited = TestWithEditList(original, 1, EditList(c.edits));
      ASSERT_FALSE(edited.empty()) << c.name;
      const std::string name = Install("edited.mov", edited);
      u64 frames = 0;
      for (const TestEdit& e : c.edits) frames += e.duration * (kRate / kMovieScale);
      std::vector<u8> want;
      for (u64 k = 0; k < frames; ++k) {
        const int from = SoundFramePlayed(c.edits, k);
        for (u32 b = 0; b < bpf; ++b)
          want.push_back(from < 0 ? u8(bpf == kind.channels ? 0x80 : 0) : stored[size_t(from) * bpf + b]);
      }
      QTSFile* s = QTSFileOpen(name.c_str(), 0, nullptr);
      ASSERT_NE(s, nullptr) << movie << " " << c.name;
      EXPECT_EQ(s->TotalBytes, want.size()) << movie << " " << c.name;
      EXPECT_EQ(ReadSound(s, want.size()), want) << movie << " " << c.name;
      QTSFileClose(s);
      // The pictures keep theirs.
      QTFile* q = QTFileOpen(name.c_str(), 0, 0, nullptr);
      ASSERT_NE(q, nullptr) << c.name;
      for (u32 f = 0; f < kFrames; ++f) {
        QTFileGet(q);
        EXPECT_LE(LargestDifference(Picture(q), ReferenceFrame(ref.rgb, f)), ref.tolerance)
            << movie << " " << c.name << " frame " << f;
      }
      QTFileClose(q);
    }
  }
}

#if defined(_WIN32)
// ---- Through the graphics and sound input

// Switches the graphics input's DirectShow probe off while alive: wine's DirectShow reads
// movies through GStreamer itself, and here the movie layer is under test.
struct NoDirectShow {
  NoDirectShow() { Set(false); }
  ~NoDirectShow() { Set(true); }
  static void Set(bool on) {
    u32 n;
    GFileProbe* t = GFileProbeTable(&n);
    for (u32 i = 0; i < n; ++i)
      if (t[i].Step == 'k') t[i].Enabled = on;
  }
};

TEST_F(QtmuxMovies, AJpegMovieWithPcmReadsAsGraphicsAndAsSound) {
  const MovieKind& kind = Kind("jpeg_s16le");
  const std::string name = PathOf("jpeg_s16le.mov");
  const FrameReference ref = ReferenceOf(kind);
  {
    NoDirectShow off;
    GFileArgs a;
    a.Name = name;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Kind, u32(GFILE_QUICKTIME));
    EXPECT_STREQ(g->FormatName, "QuickTime");
    EXPECT_EQ(g->HasSound, 1u);
    EXPECT_EQ(g->OutputFrameCount, kFrames);
    EXPECT_EQ(g->SourceRate.Num, 5);
    EXPECT_EQ(g->SourceRate.Den, 1u);
    for (u32 f = 0; f < kFrames; ++f) {
      ASSERT_EQ(GFileGetPlain(g), 1) << f;
      std::vector<u32> frame;
      for (u32 y = 0; y < kHeight; ++y)
        for (u32 x = 0; x < kWidth; ++x) frame.push_back(GFilePixel32(g, x, y) | 0xFF000000u);
      EXPECT_LE(LargestDifference(frame, ReferenceFrame(ref.rgb, f)), kJpegTolerance) << "frame " << f;
    }
    GFileClose(g);
  }
  const std::vector<u8> pcm = DeliveredPcm(kind);
  // The sound input's QuickTime kind alone, then its whole probe chain.
  u32 count = 0;
  const SFileProbe* probes = SFilePlatformProbes(&count);
  ASSERT_EQ(count, 3u);
  SFileRequest r{};
  r.Name = name.c_str();
  SFileSource source{};
  bool failed = false;
  ASSERT_TRUE(probes[2](r, &source, &failed));
  EXPECT_STREQ(source.FormatName, "QuickTime");
  EXPECT_EQ(source.Rate, kRate);
  EXPECT_EQ(source.Bits, 16u);
  EXPECT_EQ(source.Channels, 2u);
  EXPECT_EQ(source.Total, pcm.size());
  std::vector<u8> got, buffer(3000);
  while (got.size() < source.Total) {
    const u32 n = source.Reader.Read(source.Reader.State, buffer.data(), u32(buffer.size()));
    if (n == 0) break;
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
  }
  got.resize(size_t(source.Total));
  EXPECT_EQ(got, pcm) << "through the QuickTime kind";
  source.Reader.Close(source.Reader.State);

  // Under wine the chain's DirectShow kind comes first and reads movies through GStreamer.
  got.clear();
  SFile* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(s, nullptr);
  for (u32 n; (n = SFileGet(s, buffer.data(), u32(buffer.size()))) > 0;)
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
  EXPECT_EQ(got, pcm) << "read as " << s->FormatName;
  SFileClose(s);
}
#endif

}  // namespace
