// The movie-box reader on files of the test writer: every sample found where the writer put
// it in each table layout, sample times, what is refused, and inputs cut short or lying about
// their sizes.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "media/movies/mov_boxes.h"
#include "tests/media/movies/mov_edit_list.h"
#include "tests/support/mov_memory.h"
#include "tests/support/mov_writer.h"

namespace {

// The file in a heap block of exactly its size, read without a bounds check of its own: a read
// past the end is the reader's own, and the sanitizers see it.
class ExactFile {
 public:
  explicit ExactFile(const std::vector<u8>& file) : bytes_(new u8[file.size()]), size_(file.size()) {
    if (size_) memcpy(bytes_.get(), file.data(), size_);
  }
  MovSource Source() { return MovSource{this, Read, size_}; }

 private:
  static int Read(void* context, u64 offset, void* dst, u32 bytes) {
    memcpy(dst, static_cast<ExactFile*>(context)->bytes_.get() + offset, bytes);
    return 1;
  }
  std::unique_ptr<u8[]> bytes_;
  u64 size_;
};

struct Parsed {
  MovStatus status;
  MovMovie movie;
  explicit Parsed(const std::vector<u8>& file) {
    ExactFile exact(file);
    MovSource source = exact.Source();
    status = MovParse(&source, &movie);
  }
  ~Parsed() { MovFree(&movie); }
};

std::vector<u8> SampleBytes(const std::vector<u8>& file, const MovTrack& t, u32 sample) {
  u64 offset = 0;
  u32 bytes = 0;
  EXPECT_TRUE(MovSampleLocation(&t, sample, &offset, &bytes));
  EXPECT_LE(offset + bytes, file.size());
  return std::vector<u8>(file.begin() + ptrdiff_t(offset), file.begin() + ptrdiff_t(offset + bytes));
}

// The offset of a box's type field (the first one of that type).
size_t FindBox(const std::vector<u8>& file, const char* type) {
  for (size_t i = 4; i + 4 <= file.size(); ++i)
    if (memcmp(&file[i], type, 4) == 0) return i;
  ADD_FAILURE() << "no box " << type;
  return 0;
}

void PutBe32(std::vector<u8>* file, size_t at, u32 v) {
  (*file)[at] = u8(v >> 24), (*file)[at + 1] = u8(v >> 16), (*file)[at + 2] = u8(v >> 8);
  (*file)[at + 3] = u8(v);
}

TestMovMovie PictureAndSound() {
  TestMovMovie m;
  m.Tracks.push_back(TestPictureTrack(4, 3, 24, 5));
  m.Tracks[0].Durations = {10, 20, 30, 20, 20};
  m.Tracks.push_back(TestSoundTrack(TestFourCC("twos"), 2, 16, 8000, 1000));
  m.Tracks[1].FramesPerChunk = 300;
  return m;
}

struct Layout {
  const char* name;
  bool movieFirst, wide, sizeTable;
  u32 samplesPerChunk, headerVersion;
  bool soundSizeIsOne;
};

class MovLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(MovLayouts, FindsEverySampleWhereTheWriterPutIt) {
  const Layout& l = GetParam();
  TestMovMovie m = PictureAndSound();
  m.MovieFirst = l.movieFirst;
  m.HeaderVersion = l.headerVersion;
  for (auto& t : m.Tracks) {
    t.Wide = l.wide;
    t.SizeTable = l.sizeTable;
    t.SamplesPerChunk = l.samplesPerChunk;
    t.HeaderVersion = l.headerVersion;
    t.SoundSizeIsOne = l.soundSizeIsOne;
  }
  const std::vector<u8> file = BuildMovFile(m);
  Parsed p(file);
  ASSERT_EQ(p.status, MovOk);
  EXPECT_EQ(p.movie.TimeScale, 600u);
  EXPECT_EQ(p.movie.Duration, 100u);  // the pictures' 100 units; the sound lasts 75
  ASSERT_EQ(p.movie.TrackCount, 2u);

  const MovTrack& video = p.movie.Tracks[0];
  EXPECT_EQ(video.Handler, kMovVideoHandler);
  EXPECT_EQ(video.Id, 1u);
  EXPECT_EQ(video.HeaderFlags & 1, 1u);
  EXPECT_EQ(video.Format, kMovRawFormat);
  EXPECT_EQ(video.Width, 4u);
  EXPECT_EQ(video.Height, 3u);
  EXPECT_EQ(video.Depth, 24u);
  EXPECT_EQ(video.DisplayWidth, 4u);
  EXPECT_EQ(video.DisplayHeight, 3u);
  EXPECT_EQ(video.MediaTimeScale, 600u);
  EXPECT_EQ(video.MediaDuration, 100u);
  ASSERT_EQ(video.SampleCount, 5u);
  for (u32 s = 0; s < 5; ++s) EXPECT_EQ(SampleBytes(file, video, s), m.Tracks[0].Samples[s]) << s;
  u64 offset;
  u32 bytes;
  EXPECT_FALSE(MovSampleLocation(&video, 5, &offset, &bytes));

  const MovTrack& sound = p.movie.Tracks[1];
  EXPECT_EQ(sound.Handler, kMovSoundHandler);
  EXPECT_EQ(sound.Format, kMovBigEndianPcm);
  EXPECT_EQ(sound.Channels, 2u);
  EXPECT_EQ(sound.SampleBits, 16u);
  EXPECT_EQ(sound.SampleRate, 8000u);
  EXPECT_EQ(sound.BytesPerFrame, 4u);
  ASSERT_EQ(sound.SampleCount, 1000u);
  for (u32 f : {0u, 1u, 299u, 300u, 301u, 899u, 900u, 999u}) {
    const std::vector<u8> want(m.Tracks[1].Sound.begin() + f * 4, m.Tracks[1].Sound.begin() + f * 4 + 4);
    EXPECT_EQ(SampleBytes(file, sound, f), want) << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, MovLayouts,
    ::testing::Values(Layout{"movie_last", false, false, false, 1, 0, true},
                      Layout{"movie_first", true, false, false, 1, 0, true},
                      Layout{"wide_offsets", false, true, false, 1, 0, true},
                      Layout{"size_table_3_per_chunk", false, false, true, 3, 0, false},
                      Layout{"version_1_headers", true, true, true, 2, 1, false}),
    [](const ::testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

TEST(MovBoxes, TimesOfSamplesFollowTheirDurations) {
  TestMovMovie m;
  m.Tracks.push_back(TestPictureTrack(2, 2, 32, 5));
  m.Tracks[0].Durations = {10, 10, 30, 0, 20};  // starts 0, 10, 20, 50, 50; end 70
  const std::vector<u8> file = BuildMovFile(m);
  Parsed p(file);
  ASSERT_EQ(p.status, MovOk);
  const MovTrack& t = p.movie.Tracks[0];
  const u64 starts[] = {0, 10, 20, 50, 50, 70};
  for (u32 s = 0; s <= 5; ++s) EXPECT_EQ(MovSampleTime(&t, s), starts[s]) << s;
  EXPECT_EQ(MovTrackEndTime(&t), 70u);
  struct Case {
    u64 time;
    u32 at, after;
  } cases[] = {{0, 0, 1}, {9, 0, 1}, {10, 1, 2}, {19, 1, 2}, {20, 2, 3}, {49, 2, 3},
               {50, 4, 5}, {69, 4, 5}, {70, 4, 5}, {1000, 4, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ(MovSampleAtTime(&t, c.time), c.at) << c.time;
    EXPECT_EQ(MovSampleAfterTime(&t, c.time), c.after) << c.time;
  }
}

// Track setAside (-1: none) of a picture-and-sound movie is kept without tables; the other plays.
void CheckSetAside(const Parsed& p, const char* name, int setAside) {
  ASSERT_EQ(p.status, MovOk) << name;
  ASSERT_EQ(p.movie.TrackCount, 2u) << name;
  for (int t = 0; t < 2; ++t) {
    const MovTrack& track = p.movie.Tracks[t];
    if (t == setAside) {
      EXPECT_EQ(track.Status, MovUnsupported) << name;
      EXPECT_EQ(track.SampleCount, 0u) << name;
      EXPECT_EQ(track.Sizes, nullptr) << name;
      EXPECT_EQ(track.EditCount, 0u) << name;
      EXPECT_EQ(track.Handler, t == 0 ? kMovVideoHandler : kMovSoundHandler) << name;
    } else {
      EXPECT_EQ(track.Status, MovOk) << name << " track " << t;
      EXPECT_GT(track.SampleCount, 0u) << name << " track " << t;
    }
  }
}

// A video or sound track that the toolbox does not play is set aside, tables and all; the
// other track still reads.
TEST(MovBoxes, TracksItCannotPlayAreSetAsideAlone) {
  struct Case {
    const char* name;
    void (*change)(TestMovMovie*);
    int setAside;  // the track set aside, -1: none
  } cases[] = {
      {"h.264 pictures", [](TestMovMovie* m) { m->Tracks[0].Format = TestFourCC("avc1"); }, 0},
      {"16-bit pictures", [](TestMovMovie* m) { m->Tracks[0] = TestPictureTrack(4, 3, 16, 5); }, 0},
      {"compressed sound", [](TestMovMovie* m) { m->Tracks[1].Format = TestFourCC("ima4"); }, 1},
      {"16-bit offset sound", [](TestMovMovie* m) { m->Tracks[1].Format = TestFourCC("raw "); }, 1},
      {"32-bit sound", [](TestMovMovie* m) { m->Tracks[1] = TestSoundTrack(TestFourCC("sowt"), 1, 32, 8000, 100); }, 1},
      {"sound version 2", [](TestMovMovie* m) { m->Tracks[1].SoundVersion = 2; }, 1},
      {"external data", [](TestMovMovie* m) { m->Tracks[0].ExternalData = true; }, 0},
      {"edit before the media", [](TestMovMovie* m) { m->Tracks[0].ExtraTrackBoxes = EditList({{100, -2, 0x10000}}); }, 0},
      {"edit played backwards", [](TestMovMovie* m) { m->Tracks[1].ExtraTrackBoxes = EditList({{100, 0, -0x10000}}); }, 1},
      {"edits past 32 bits", [](TestMovMovie* m) {
         m->Tracks[0].ExtraTrackBoxes = EditList({{0xFFFFFFF0u, 0, 0x10000}, {0x20, 0, 0x10000}});
       }, 0},
      {"picture shown past the scaling limit", [](TestMovMovie* m) {
         m->Tracks[0].DisplayWidth = m->Tracks[0].DisplayHeight = 8192;
       }, 0},
      {"jpeg pictures", [](TestMovMovie* m) { m->Tracks[0].Format = TestFourCC("jpeg"); }, -1},
      {"png pictures", [](TestMovMovie* m) { m->Tracks[0].Format = TestFourCC("png "); }, -1},
      {"24-bit sound", [](TestMovMovie* m) { m->Tracks[1] = TestSoundTrack(TestFourCC("twos"), 2, 24, 8000, 100); }, -1},
      {"edit that skips media", [](TestMovMovie* m) { m->Tracks[0].ExtraTrackBoxes = EditList({{100, 20, 0x10000}}); }, -1},
      {"empty edit first", [](TestMovMovie* m) { m->Tracks[1].ExtraTrackBoxes = EditList({{50, -1, 0}, {75, 0, 0x10000}}); }, -1},
      {"edit at half rate", [](TestMovMovie* m) { m->Tracks[1].ExtraTrackBoxes = EditList({{100, 0, 0x8000}}); }, -1},
      {"edit that holds", [](TestMovMovie* m) { m->Tracks[0].ExtraTrackBoxes = EditList({{100, 30, 0}}); }, -1},
      {"sound version 1", [](TestMovMovie* m) { m->Tracks[1].SoundVersion = 1; }, -1},
      {"8-bit offset sound", [](TestMovMovie* m) { m->Tracks[1] = TestSoundTrack(TestFourCC("raw "), 1, 8, 8000, 100); }, -1},
  };
  for (const Case& c : cases) {
    TestMovMovie m = PictureAndSound();
    c.change(&m);
    CheckSetAside(Parsed(BuildMovFile(m)), c.name, c.setAside);
  }
  std::vector<u8> file = BuildMovFile(PictureAndSound());
  PutBe32(&file, FindBox(file, "stsc") + 20, 2);
  CheckSetAside(Parsed(file), "second sample description", 0);
}

// Edits of no duration are left out, the others start where the one before ends; one edit
// that plays the whole media as it is counts as none, to the rounding of the movie's scale.
TEST(MovBoxes, EditsAreReadWithTheirStarts) {
  struct Case {
    const char* name;
    std::vector<TestEdit> edits;
    u32 version;
    std::vector<MovEdit> want;
  } cases[] = {
      {"empty, skip, hold", {{30, -1, 0}, {0, 5, 0x10000}, {40, 20, 0x10000}, {10, 50, 0}}, 0,
       {{0, 30, -1, 0}, {30, 40, 20, 0x10000}, {70, 10, 50, 0}}},
      {"64-bit fields", {{30, -1, 0x10000}, {0x80000000u, 0x123456789, 0x18000}}, 1,
       {{0, 30, -1, 0}, {30, 0x80000000u, 0x123456789, 0x18000}}},
      // 5 samples of 20 at 600 a second: 100 units of the movie's 1000 are 166.7.
      {"whole media, rounded down", {{166, 0, 0x10000}}, 0, {}},
      {"whole media, rounded up", {{167, 0, 0x10000}}, 0, {}},
      {"whole media, one unit short", {{165, 0, 0x10000}}, 0, {{0, 165, 0, 0x10000}}},
      {"whole media at another rate", {{167, 0, 0x20000}}, 0, {{0, 167, 0, 0x20000}}},
      {"no edits", {}, 0, {}},
  };
  for (const Case& c : cases) {
    TestMovMovie m;
    m.TimeScale = 1000;
    m.Tracks.push_back(TestPictureTrack(4, 3, 24, 5));
    m.Tracks[0].ExtraTrackBoxes = EditList(c.edits, c.version);
    Parsed p(BuildMovFile(m));
    ASSERT_EQ(p.status, MovOk) << c.name;
    const MovTrack& t = p.movie.Tracks[0];
    ASSERT_EQ(t.Status, MovOk) << c.name;
    EXPECT_EQ(t.MovieTimeScale, 1000u) << c.name;
    ASSERT_EQ(t.EditCount, c.want.size()) << c.name;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(t.Edits[i].Start, c.want[i].Start) << c.name << " " << i;
      EXPECT_EQ(t.Edits[i].Duration, c.want[i].Duration) << c.name << " " << i;
      EXPECT_EQ(t.Edits[i].MediaTime, c.want[i].MediaTime) << c.name << " " << i;
      EXPECT_EQ(t.Edits[i].Rate, c.want[i].Rate) << c.name << " " << i;
    }
  }
}

TEST(MovBoxes, TracksOfOtherMediaAreKeptWithoutTables) {
  TestMovMovie m = PictureAndSound();
  TestMovTrack text;
  text.Handler = TestFourCC("text");
  text.Format = TestFourCC("text");
  text.Samples = {{1, 2, 3}};
  m.Tracks.insert(m.Tracks.begin(), text);
  Parsed p(BuildMovFile(m));
  ASSERT_EQ(p.status, MovOk);
  ASSERT_EQ(p.movie.TrackCount, 3u);
  EXPECT_EQ(p.movie.Tracks[0].Handler, TestFourCC("text"));
  EXPECT_EQ(p.movie.Tracks[0].SampleCount, 0u);
  EXPECT_EQ(p.movie.Tracks[1].SampleCount, 5u);
}

// Every cut of a file whose movie box comes last loses the movie box; with the movie box
// first, every cut into the data leaves samples outside the file. Neither may be read.
TEST(MovBoxes, EveryCutOfTheFileIsRefused) {
  for (bool movieFirst : {false, true}) {
    TestMovMovie m = PictureAndSound();
    m.MovieFirst = movieFirst;
    const std::vector<u8> file = BuildMovFile(m);
    for (size_t n = 0; n < file.size(); ++n) {
      const std::vector<u8> cut(file.begin(), file.begin() + ptrdiff_t(n));
      Parsed p(cut);
      EXPECT_NE(p.status, MovOk) << "movie first " << movieFirst << ", " << n << " bytes";
    }
  }
}

TEST(MovBoxes, SizesAndCountsThatDoNotFitAreRefused) {
  struct Case {
    const char* name;
    void (*change)(std::vector<u8>*);
    MovStatus want;
  } cases[] = {
      {"movie box past the end", [](std::vector<u8>* f) { PutBe32(f, FindBox(*f, "moov") - 4, u32(f->size())); }, MovBadBox},
      {"child smaller than its header", [](std::vector<u8>* f) { PutBe32(f, FindBox(*f, "mvhd") - 4, 7); }, MovBadBox},
      {"child past its parent", [](std::vector<u8>* f) { PutBe32(f, FindBox(*f, "tkhd") - 4, 0x7FFFFFF0); }, MovBadBox},
      {"64-bit size past the end", [](std::vector<u8>* f) {
         const size_t at = FindBox(*f, "mdat") - 4;
         PutBe32(f, at, 1);
         PutBe32(f, at + 8, 0x80000000u);  // a size of 2^63 where the payload begins
       }, MovBadBox},
      {"size table longer than its box", [](std::vector<u8>* f) {
         PutBe32(f, FindBox(*f, "stsz") + 8, 0);
         PutBe32(f, FindBox(*f, "stsz") + 12, 0x40000000);
       }, MovBadBox},
      {"time table longer than its box", [](std::vector<u8>* f) { PutBe32(f, FindBox(*f, "stts") + 8, 0x20000000); }, MovBadBox},
      {"times for more samples", [](std::vector<u8>* f) { PutBe32(f, FindBox(*f, "stts") + 12, 6); }, MovInconsistent},
      {"first chunk run not at 1", [](std::vector<u8>* f) { PutBe32(f, FindBox(*f, "stsc") + 12, 2); }, MovInconsistent},
      {"too few chunks for the samples", [](std::vector<u8>* f) { PutBe32(f, FindBox(*f, "stsc") + 16, 0); }, MovInconsistent},
      {"edit list longer than its box", [](std::vector<u8>* f) { PutBe32(f, FindBox(*f, "elst") + 8, 2); }, MovBadBox},
      {"chunk outside the file", [](std::vector<u8>* f) { PutBe32(f, FindBox(*f, "stco") + 12, u32(f->size()) - 2); }, MovBadBox},
      {"pictures smaller than their rows", [](std::vector<u8>* f) { PutBe32(f, FindBox(*f, "stsz") + 8, 35); }, MovInconsistent},
      {"no movie box", [](std::vector<u8>* f) { memcpy(&(*f)[FindBox(*f, "moov")], "free", 4); }, MovNoMovie},
      {"movie header version 2", [](std::vector<u8>* f) { (*f)[FindBox(*f, "mvhd") + 4] = 2; }, MovUnsupported},
  };
  TestMovMovie m;
  m.Tracks.push_back(TestPictureTrack(4, 3, 24, 5));
  m.Tracks[0].ExtraTrackBoxes = EditList({{100, 0, 0x10000}});
  const std::vector<u8> good = BuildMovFile(m);
  {
    Parsed p(good);
    ASSERT_EQ(p.status, MovOk);
  }
  for (const Case& c : cases) {
    std::vector<u8> file = good;
    c.change(&file);
    Parsed p(file);
    EXPECT_EQ(p.status, c.want) << c.name;
  }
}

// The file with bytes added at the end of its movie box, the last box of the file.
std::vector<u8> WithMovieBoxEnding(std::vector<u8> file, const std::vector<u8>& more) {
  const size_t at = FindBox(file, "moov") - 4;
  const u32 size = u32(file[at]) << 24 | u32(file[at + 1]) << 16 | u32(file[at + 2]) << 8 | file[at + 3];
  EXPECT_EQ(at + size, file.size()) << "the movie box is last";
  PutBe32(&file, at, size + u32(more.size()));
  file.insert(file.end(), more.begin(), more.end());
  return file;
}

std::vector<u8> WithPrefix(const std::vector<u8>& file, const std::vector<u8>& prefix) {
  std::vector<u8> out = prefix;
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

// A box header: a 32-bit size, the type, and the 64-bit size when the first is 1 (only its
// first `wideBytes` bytes).
std::vector<u8> BoxHeader(u32 size, const char* type, u64 wide = 0, size_t wideBytes = 8) {
  std::vector<u8> h = {u8(size >> 24), u8(size >> 16), u8(size >> 8), u8(size),
                       u8(type[0]),       u8(type[1]),       u8(type[2]),      u8(type[3])};
  for (size_t i = 0; i < wideBytes && size == 1; ++i) h.push_back(u8(wide >> (56 - 8 * i)));
  return h;
}

// The sound track's (the movie's last) chunk runs with the second run's first chunk changed.
std::vector<u8> WithSecondChunkRunAt(std::vector<u8> file, u32 firstChunk) {
  size_t at = 0;
  for (size_t i = 4; i + 4 <= file.size(); ++i)
    if (memcmp(&file[i], "stsc", 4) == 0) at = i;
  EXPECT_EQ(file[at + 11], 2) << "two chunk runs";
  PutBe32(&file, at + 24, firstChunk);
  return file;
}

// Each bound of the box walk, at the top level and inside the movie box, and of the chunk runs,
// just inside and just outside; the bytes read lie at the very end of the heap block that holds
// them (the file, or the reader's copy of the movie box), and the chunk runs' table is exactly
// as long as the chunks.
TEST(MovBoxes, EachBoundReadsJustInsideAndRefusesJustOutside) {
  const std::vector<u8> file = BuildMovFile(PictureAndSound());  // sound: 4 chunks of 300, 300, 300, 100
  {
    Parsed p(file);
    ASSERT_EQ(p.status, MovOk);
    ASSERT_EQ(p.movie.Tracks[1].ChunkCount, 4u);
  }
  // A 32-bit size of 7 whose misreading as 8 would find a box at byte 7 and the movie after it.
  const std::vector<u8> sevenThenABox = {0, 0, 0, 7, 'j', 'u', 'n', 0, 0, 0, 8, 'f', 'r', 'e', 'e'};
  struct Case {
    const char* what;
    std::vector<u8> file;
    MovStatus want;
  } cases[] = {
      {"top: a box of its header's 8 bytes", WithPrefix(file, BoxHeader(8, "junk")), MovOk},
      {"top: a box of 7 bytes", WithPrefix(file, sevenThenABox), MovBadBox},
      {"top: a 64-bit size of its header's 16 bytes", WithPrefix(file, BoxHeader(1, "junk", 16)), MovOk},
      {"top: a 64-bit size of 15", WithPrefix(file, BoxHeader(1, "junk", 15)), MovBadBox},
      {"top: a 64-bit size with its 16 bytes, the file's last", BoxHeader(1, "free", 16), MovNoMovie},
      {"top: a 64-bit size one byte short", BoxHeader(1, "free", 16, 7), MovBadBox},
      {"movie box: a last child of 8 bytes", WithMovieBoxEnding(file, BoxHeader(8, "free")), MovOk},
      {"movie box: a last child of 7 bytes", WithMovieBoxEnding(file, BoxHeader(7, "free")), MovBadBox},
      {"movie box: a 64-bit size of 16, its last bytes", WithMovieBoxEnding(file, BoxHeader(1, "free", 16)), MovOk},
      {"movie box: a 64-bit size of 15", WithMovieBoxEnding(file, BoxHeader(1, "free", 15)), MovBadBox},
      {"movie box: a 64-bit size one byte short", WithMovieBoxEnding(file, BoxHeader(1, "free", 16, 7)), MovBadBox},
      {"chunk runs: the last run starts past the last chunk", WithSecondChunkRunAt(file, 5), MovOk},
      {"chunk runs: a run ends a chunk past the last", WithSecondChunkRunAt(file, 6), MovInconsistent},
  };
  for (const Case& c : cases) {
    Parsed p(c.file);
    EXPECT_EQ(p.status, c.want) << c.what;
  }
}

// A source that claims a huge movie box: refused before anything is taken or read.
TEST(MovBoxes, HugeMovieBoxIsNotReadIntoMemory) {
  std::vector<u8> head = TestBox("moov", {});
  PutBe32(&head, 0, kMovMaxHeaderBytes + 9);
  MovSource source = TestMemorySource(head);
  source.Size = u64(kMovMaxHeaderBytes) + 100;
  MovMovie movie;
  EXPECT_EQ(MovParse(&source, &movie), MovTooLarge);
}

}  // namespace
