// The Plimmer reader: whole movies written by the test writer read back frame by frame from
// every kind of source, the ring frame and rewinds, palette chunks, audio chunks, and inputs that
// lie about their sizes.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "plimmer/plim_reader.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/plim_reference.h"
#include "tests/support/vexa_writer.h"

namespace {

struct MovieDeleter {
  void operator()(PlimMovie* m) const { PlimClose(m); }
};
using MoviePtr = std::unique_ptr<PlimMovie, MovieDeleter>;

const u32 kDpcm8Mono = kPlimTrackCompressed | kPlimTrackPresent | 11025;
const u32 kDpcm16Stereo = kPlimTrackCompressed | kPlimTrackPresent | kPlimTrack16Bit | kPlimTrackStereo | 22050;
const u32 kPlain8Mono = kPlimTrackPresent | 8000;
const u32 kCosine16Stereo =
    kPlimTrackCompressed | kPlimTrackCosine | kPlimTrackPresent | kPlimTrack16Bit | kPlimTrackStereo | 22050;

PlimTestRun MakeRun(u32 type, u32 index, u32 colour = 0) {
  PlimTestRun r;
  r.Type = type;
  r.RunIndex = index;
  r.Colour = colour;
  return r;
}

// A frame of 8 x 4 pixels in one colour.
PlimTestRun MakeSolid(u32 colour) { return MakeRun(kPlimBlockSolid, 1, colour); }

// The file of a movie given its size and flags, with one frame drawn by one solid run (and the
// frame's sound, when given).
std::vector<u8> OneSolidFrame(PlimTestMovie movie, std::vector<std::vector<u8>> pcm = {}) {
  movie.Frames.resize(1);
  movie.Frames[0].Runs = {MakeRun(kPlimBlockSolid, kPlimRunIndexCount - 1, 1)};
  movie.Frames[0].Pcm = pcm;
  return BuildPlimFile(movie);
}

// ---- Movies of pictures: blocks change at random between frames; the writer codes each
// picture against the one before (unchanged blocks void).
struct TestClip {
  PlimTestMovie Movie;
  std::vector<std::vector<u8>> Pictures;  // per frame, width x height
  std::vector<std::vector<u8>> Palettes;  // per frame, 6-bit
  std::vector<u8> File;
};

void PaintBlock(std::mt19937& rng, std::vector<u8>& pic, u32 width, u32 bx, u32 by) {
  const u32 kind = rng() % 4;
  const u8 a = u8(rng()), b = u8(rng());
  for (u32 r = 0; r < 4; r++) {
    for (u32 x = 0; x < 4; x++) {
      u8 v = a;
      if (kind == 1) v = (rng() & 1) ? a : b;
      if (kind == 2) v = u8(rng());
      if (kind == 3) v = u8(a + (r / 2) * 2 + x / 2);  // fits the double form
      pic[size_t(by * 4 + r) * width + bx * 4 + x] = v;
    }
  }
}

TestClip MakeClip(u32 seed, u32 width, u32 height, u32 frames, bool version4, u32 fileFlags, bool sound) {
  std::mt19937 rng(seed);
  TestClip c;
  c.Movie.Version4 = version4;
  c.Movie.Width = width;
  c.Movie.Height = height;
  c.Movie.FileFlags = fileFlags;
  if (sound) {
    c.Movie.TrackFormats[0] = kDpcm8Mono;
    c.Movie.TrackFormats[1] = kDpcm16Stereo;
    c.Movie.TrackFormats[2] = kPlain8Mono;
    c.Movie.TrackFormats[4] = kCosine16Stereo;
  }
  std::vector<u8> pic(size_t(width) * height, 0), palette(768, 0), black(768, 0);
  double phase = 0;
  for (u32 f = 0; f < frames; f++) {
    std::vector<u8> previous = pic;
    // A ring frame leads back to frame 1: it shows frame 0's picture in frame 0's palette.
    const bool ring = (fileFlags & kPlimFileRingFrame) && f == frames - 1;
    for (u32 by = 0; by < height / 4; by++)
      for (u32 bx = 0; bx < width / 4; bx++)
        if (f == 0 || rng() % 3 == 0) PaintBlock(rng, pic, width, bx, by);
    if (ring) pic = c.Pictures[0];
    PlimTestFrame frame;
    frame.Runs = PlimRunsFromPicture(pic.data(), f ? previous.data() : nullptr, width, height, version4);
    if (f % 3 == 0 || ring) {
      std::vector<u8> next = palette;
      for (u32 i = 0; i < 40; i++) next[rng() % 768] = u8(rng() & 63);
      if (f == 0) next = RandomPalette6(rng);
      if (ring) next = c.Palettes[0];
      frame.PaletteChunk = PlimPaletteChunk(f == 0 ? black.data() : palette.data(), next.data());
      palette = next;
    }
    if (sound) {
      frame.Pcm.resize(kPlimTrackCount);
      for (u32 k : {0u, 1u, 2u, 4u}) {
        if (f == 2 && k == 1) continue;  // a frame without a chunk of this track
        const u32 fmt = c.Movie.TrackFormats[k];
        const u32 frameBytes = ((fmt & kPlimTrackStereo) ? 2 : 1) * ((fmt & kPlimTrack16Bit) ? 2 : 1);
        const u32 samples = 300 + rng() % 200;
        for (u32 s = 0; s < samples; s++) {
          for (u32 b = 0; b < frameBytes; b += (fmt & kPlimTrack16Bit) ? 2 : 1) {
            if (fmt & kPlimTrack16Bit) {
              const s16 v = s16(8000 * sin(phase + b) + s32(rng() % 64));
              frame.Pcm[k].push_back(u8(v));
              frame.Pcm[k].push_back(u8(u16(v) >> 8));
            } else {
              frame.Pcm[k].push_back(u8(128 + 60 * sin(phase) + rng() % 5));
            }
          }
          phase += 0.05;
        }
      }
    }
    c.Movie.Frames.push_back(frame);
    c.Pictures.push_back(pic);
    c.Palettes.push_back(palette);
  }
  c.File = BuildPlimFile(c.Movie);
  return c;
}

// What the reader gives, frame after frame.
struct ReadBack {
  std::vector<u32> Frames;
  std::vector<std::vector<u8>> Pictures, Palettes;
  std::vector<u32> NewPalette;
  std::vector<std::vector<u8>> Audio[kPlimTrackCount];
};

ReadBack ReadFrames(PlimMovie* m, u32 count) {
  ReadBack rb;
  const u32 w = m->Header.Width, h = m->Header.Height;
  std::vector<u8> buffer(size_t(w) * h, 0xEE);
  EXPECT_EQ(PlimSetOutputBuffer(m, 0, 0, s32(w), h, buffer.data(), 0), 1u);
  std::vector<u8> audio(1 << 20);
  for (u32 i = 0; i < count; i++) {
    rb.Frames.push_back(m->CurrentFrame);
    rb.NewPalette.push_back(m->NewPalette);
    PlimDecodeFrame(m);
    rb.Pictures.push_back(buffer);
    rb.Palettes.push_back(std::vector<u8>(m->Palette, m->Palette + 768));
    for (u32 k = 0; k < kPlimTrackCount; k++) {
      const u32 n = PlimReadTrackAudio(kPlimOpenTrack0 << k, m, audio.data(), u32(audio.size()));
      rb.Audio[k].push_back(std::vector<u8>(audio.begin(), audio.begin() + n));
    }
    PlimAdvanceFrame(m);
  }
  return rb;
}

std::vector<u8> Widened(const std::vector<u8>& palette6) {
  std::vector<u8> out(768);
  for (u32 i = 0; i < 768; i++) out[i] = Widen6(palette6[i]);
  return out;
}

// The clip's own pictures, palettes and sound against what the reader gave for frames 0 ...
void ExpectClip(const TestClip& c, const ReadBack& rb, u32 frames) {
  for (u32 f = 0; f < frames; f++) {
    SCOPED_TRACE(testing::Message() << "frame " << f);
    EXPECT_EQ(rb.Frames[f], f);
    EXPECT_EQ(rb.Pictures[f], c.Pictures[f]);
    EXPECT_EQ(rb.Palettes[f], Widened(c.Palettes[f]));
    EXPECT_EQ(rb.NewPalette[f], c.Movie.Frames[f].PaletteChunk.empty() ? 0u : 1u);
    const std::vector<std::vector<u8>>& pcm = c.Movie.Frames[f].Pcm;
    if (pcm.empty()) continue;
    EXPECT_EQ(rb.Audio[0][f], pcm[0]);
    EXPECT_EQ(rb.Audio[1][f], pcm[1]);
    std::vector<u8> plain = pcm[2];
    while (plain.size() % 4) plain.push_back(0);
    EXPECT_EQ(rb.Audio[2][f], plain);  // the chunk's padding comes along
    EXPECT_TRUE(rb.Audio[3][f].empty());
    EXPECT_GE(rb.Audio[4][f].size(), pcm[4].size());
  }
}

// A file of the file layer over memory that records where reads start and how long they are.
struct CountingFile {
  PlimMemoryFile Memory;
  PlimFile Inner;
  std::vector<std::pair<u64, u32>> Reads;
  static CountingFile* Of(void* f) { return static_cast<CountingFile*>(f); }
  static u32 Read(void* f, void* d, u32 n) {
    Of(f)->Reads.push_back({Of(f)->Memory.At, n});
    return Of(f)->Inner.Ops->Read(Of(f)->Inner.File, d, n);
  }
  static int SeekTo(void* f, u64 p) { return Of(f)->Inner.Ops->SeekTo(Of(f)->Inner.File, p); }
  static int Position(void* f, u64* p) { return Of(f)->Inner.Ops->Position(Of(f)->Inner.File, p); }
  static int Size(void* f, u64* b) { return Of(f)->Inner.Ops->Size(Of(f)->Inner.File, b); }
  static void Close(void*) {}
  PlimFileOps Ops = {Read, SeekTo, Position, Size, Close};
  CountingFile(const std::vector<u8>& bytes, u64 start) {
    Inner = PlimFileOfMemory(&Memory, bytes.data(), bytes.size());
    Memory.At = start;
  }
  PlimFile File() { return PlimFile{&Ops, this}; }
};

TEST(PlimReader, WholeMovieFromEverySource) {
  const TestClip c = MakeClip(3, 64, 48, 14, false, 0, true);
  ASSERT_GT(c.File.size(), 20000u);
  // Memory image: everything in memory.
  MoviePtr image(PlimOpenImage(c.File.data(), c.File.size(), 0));
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->Flags & kPlimOpenWholeFile);
  const ReadBack fromImage = ReadFrames(image.get(), 14);
  ExpectClip(c, fromImage, 14);

  // A file read through an 8192-byte ring, filled at open.
  CountingFile counting(c.File, 0);
  MoviePtr ring(PlimOpenFile(counting.File(), false, kPlimOpenFillRing, 8192));
  ASSERT_TRUE(ring);
  EXPECT_FALSE(ring->Flags & kPlimOpenWholeFile);
  EXPECT_EQ(ring->Ring.Size, 8192u);
  const ReadBack fromRing = ReadFrames(ring.get(), 14);
  ExpectClip(c, fromRing, 14);

  // By name, with the default ring.
  const std::string path = TestTempPath("whole_movie.plm");
  ASSERT_TRUE(WriteTestFile(path, c.File));
  MoviePtr named(PlimOpen(const_cast<char*>(path.c_str()), 0, 0));
  ASSERT_TRUE(named);
  ExpectClip(c, ReadFrames(named.get(), 14), 14);
  named.reset();
  remove(path.c_str());
}

// With a ring frame the movie plays 0 ... last, the ring frame, then 1, 2 ... again, pictures,
// palettes and sound as the first time.
TEST(PlimReader, RingFrameLeadsBackToFrameOne) {
  const u32 frames = 8;  // the last one is the ring frame
  const TestClip c = MakeClip(5, 48, 32, frames, true, kPlimFileRingFrame, true);
  for (int ring = 0; ring < 2; ring++) {
    SCOPED_TRACE(ring ? "ring" : "in memory");
    CountingFile counting(c.File, 0);
    MoviePtr m(ring ? PlimOpenFile(counting.File(), false, 0, 8192) : PlimOpenImage(c.File.data(), c.File.size(), 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Header.FrameCount, frames - 1);
    const ReadBack rb = ReadFrames(m.get(), frames + 3);
    ExpectClip(c, rb, frames);
    for (u32 i = frames; i < frames + 3; i++) {
      const u32 f = i - frames + 1;
      SCOPED_TRACE(testing::Message() << "frame " << f << " again");
      EXPECT_EQ(rb.Frames[i], f);
      EXPECT_EQ(rb.Pictures[i], c.Pictures[f]);
      EXPECT_EQ(rb.Palettes[i], Widened(c.Palettes[f]));
      EXPECT_EQ(rb.Audio[0][i], c.Movie.Frames[f].Pcm[0]);
      EXPECT_EQ(rb.Audio[1][i], c.Movie.Frames[f].Pcm[1]);
    }
  }
}

TEST(PlimReader, RingReadsStartOnBlockBoundariesOfTheFile) {
  const TestClip c = MakeClip(4, 64, 48, 12, false, 0, true);
  for (u64 start : {0ull, 5000ull, 8192ull}) {
    SCOPED_TRACE(start);
    std::vector<u8> bytes(start, 0x5A);
    bytes.insert(bytes.end(), c.File.begin(), c.File.end());
    CountingFile counting(bytes, start);
    MoviePtr m(PlimOpenFile(counting.File(), false, 0, 8192));
    ASSERT_TRUE(m);
    ASSERT_FALSE(m->Flags & kPlimOpenWholeFile);
    ExpectClip(c, ReadFrames(m.get(), 12), 12);
    // A rewind and once more.
    m->CurrentFrame = 0;
    PlimSeekCurrentFrame(m.get());
    PlimUnpackFrame(m.get());
    ExpectClip(c, ReadFrames(m.get(), 12), 12);
    // Frame data is read in whole blocks from multiples of 4096 of the file, but for the reads
    // that bring the position up to the next multiple.
    size_t frameReads = 0;
    for (const auto& r : counting.Reads) {
      if (r.first < m->FirstFrameOffset) continue;  // header, tables, tree bits
      frameReads++;
      const bool toBoundary = (r.first + r.second) % 4096 == 0 && r.second < 4096;
      EXPECT_TRUE((r.first % 4096 == 0 && r.second % 4096 == 0) || toBoundary) << r.first << " " << r.second;
    }
    EXPECT_GT(frameReads, 5u);
  }
}

TEST(PlimReader, EmbeddedMovieThroughAHandle) {
  const TestClip c = MakeClip(6, 32, 32, 5, true, 0, true);
  std::vector<u8> bytes(7000, 0x33);
  bytes.insert(bytes.end(), c.File.begin(), c.File.end());
  const std::string path = TestTempPath("embedded.plm");
  ASSERT_TRUE(WriteTestFile(path, bytes));
#if defined(_WIN32)
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  LARGE_INTEGER at;
  at.QuadPart = 7000;
  SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
  void* handle = h;
#else
  FILE* h = fopen(path.c_str(), "rb");
  ASSERT_TRUE(h);
  fseek(h, 7000, SEEK_SET);
  void* handle = h;
#endif
  {
    MoviePtr m(PlimOpen(handle, kPlimOpenHandle, 8192));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FirstFrameOffset, 7000 + kPlimHeaderBytes + 5 * 5 + m->Header.TreeBitsSize);
    ExpectClip(c, ReadFrames(m.get(), 5), 5);
  }
  // The caller's handle stays open; the caller's memory can hold the movie and the handle.
  std::vector<u8> memory(sizeof(PlimMovie));
#if defined(_WIN32)
  SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
#else
  fseek(h, 7000, SEEK_SET);
#endif
  memcpy(memory.data(), &handle, sizeof handle);
  PlimMovie* inPlace = PlimOpen(memory.data(), kPlimOpenHandle | kPlimOpenCallerMemory, 0);
  ASSERT_EQ(inPlace, reinterpret_cast<PlimMovie*>(memory.data()));
  ExpectClip(c, ReadFrames(inPlace, 5), 5);
  PlimClose(inPlace);
#if defined(_WIN32)
  CloseHandle(h);
#else
  fclose(h);
#endif
  // The caller's memory beginning with the name.
  std::vector<u8> named(sizeof(PlimMovie), 0);
  const std::string plain = TestTempPath("named.plm");
  ASSERT_TRUE(WriteTestFile(plain, c.File));
  memcpy(named.data(), plain.c_str(), plain.size() + 1);
  PlimMovie* byName = PlimOpen(named.data(), kPlimOpenCallerMemory, 0);
  ASSERT_TRUE(byName);
  ExpectClip(c, ReadFrames(byName, 5), 5);
  PlimClose(byName);
  remove(path.c_str());
  remove(plain.c_str());
}

TEST(PlimReader, RingFrameAndWrap) {
  for (bool ringFrame : {true, false}) {
    SCOPED_TRACE(ringFrame ? "ring frame" : "no ring frame");
    // Four frames (the fourth the ring frame when there is one); frame 0 sets colours 0-127 and
    // keeps the rest, frame 1 sets colour 200: after a wrap to frame 0 colour 200 is black again.
    PlimTestMovie movie;
    movie.Width = 8;
    movie.Height = 4;
    movie.FileFlags = ringFrame ? kPlimFileRingFrame : 0;
    std::vector<u8> frame0{0};
    for (u32 i = 0; i < 128; i++) frame0.insert(frame0.end(), {u8(i & 63), 1, 2});
    frame0.push_back(u8(kPlimPaletteKeep + 127));
    while (frame0.size() % 4) frame0.push_back(0);
    frame0[0] = u8(frame0.size() / 4);
    const std::vector<u8> frame1 = {2, 0xFF, 0xC7, 63, 63, 63, 0xB6, 0};  // keep 200, white, keep 55
    for (u32 f = 0; f < 4; f++) {
      PlimTestFrame frame;
      if (f == 0) frame.PaletteChunk = frame0;
      if (f == 1) frame.PaletteChunk = frame1;
      frame.Runs = {MakeSolid(f + 1)};
      movie.Frames.push_back(frame);
    }
    const std::vector<u8> file = BuildPlimFile(movie);
    MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Header.FrameCount, ringFrame ? 3u : 4u);
    ReadBack rb = ReadFrames(m.get(), 9);
    const std::vector<u32> order = ringFrame ? std::vector<u32>{0, 1, 2, 3, 1, 2, 3, 1, 2} : std::vector<u32>{0, 1, 2, 3, 0, 1, 2, 3, 0};
    EXPECT_EQ(rb.Frames, order);
    for (u32 i = 0; i < 9; i++) EXPECT_EQ(rb.Pictures[i][0], order[i] + 1) << i;
    EXPECT_EQ(rb.Palettes[1][3 * 200], 255);
    EXPECT_EQ(rb.Palettes[1][3 * 5], Widen6(5));
    if (ringFrame) {
      // Frame 1 again: colour 5 came from frame 0's chunk before the ring frame, and frame 1
      // keeps it: the palette was not cleared.
      EXPECT_EQ(rb.Palettes[4][3 * 5], Widen6(5));
    } else {
      EXPECT_EQ(rb.Palettes[4][3 * 200], 0);  // frame 0 again: black, then frame 0's chunk
      EXPECT_EQ(rb.Palettes[4][3 * 5], Widen6(5));
    }
  }
}


TEST(PlimReader, FrameDuration) {
  struct Case {
    s32 FrameTime;
    u32 Flags;
    u32 Duration;
  } cases[] = {{-6667, 0, 6667}, {66, 0, 6600}, {0, 0, 0}, {-6667, kPlimOpenPresetTime, 0}};
  for (const Case& c : cases) {
    PlimTestMovie movie;
    movie.FrameTime = c.FrameTime;
    const std::vector<u8> file = OneSolidFrame(movie);
    MoviePtr m(PlimOpenImage(file.data(), file.size(), c.Flags));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FrameDuration, c.Duration) << c.FrameTime;
  }
}

TEST(PlimReader, PaletteChunkForms) {
  std::mt19937 rng(9);
  const std::vector<u8> first = RandomPalette6(rng), black(768, 0);
  const std::vector<u8> prev = Widened(first);
  struct Case {
    const char* Name;
    std::vector<u8> Chunk;
    std::vector<std::pair<u32, std::vector<u8>>> Colours;  // colour, its red, green, blue
    u32 NewPalette;
  } cases[] = {
      {"two keeps of 128", {1, 0xFF, 0xFF, 0}, {{0, {prev[0], prev[1], prev[2]}}, {255, {prev[765], prev[766], prev[767]}}}, 1},
      {"set widens 63 to 255", {1, 63, 0, 32}, {{0, {255, 0, 130}}, {1, {prev[3], prev[4], prev[5]}}}, 1},
      {"copy", {1, 0x89, 0x42, 0},
       {{9, {prev[27], prev[28], prev[29]}}, {10, {prev[0], prev[1], prev[2]}}, {12, {prev[6], prev[7], prev[8]}},
        {13, {prev[39], prev[40], prev[41]}}},
       1},
      {"copy past colour 255 is cut", {2, 0xFF, 0xFD, 0x43, 253, 0, 0, 0},
       {{253, {prev[759], prev[760], prev[761]}}, {254, {prev[759], prev[760], prev[761]}}, {255, {prev[762], prev[763], prev[764]}}},
       1},
      {"copy from beyond colour 255 is cut", {1, 0x80, 0x49, 250},
       {{1, {prev[750], prev[751], prev[752]}}, {6, {prev[765], prev[766], prev[767]}}, {7, {prev[21], prev[22], prev[23]}}},
       1},
      {"first byte 0 is corrupt", {0, 63, 63, 63}, {{0, {prev[0], prev[1], prev[2]}}}, 0},
      {"no chunk", {}, {{0, {prev[0], prev[1], prev[2]}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PlimTestMovie movie;
    movie.Width = 4;
    movie.Height = 4;
    movie.Frames.resize(2);
    movie.Frames[0].PaletteChunk = PlimPaletteChunk(black.data(), first.data());
    movie.Frames[0].Runs = {MakeRun(kPlimBlockSolid, 0, 1)};
    movie.Frames[1].RawVideo = !c.Chunk.empty() && c.Chunk[0] == 0;
    if (movie.Frames[1].RawVideo) {
      movie.Frames[1].VideoBytes = c.Chunk;  // the "chunk" that claims no length
      movie.Frames[1].PaletteChunk.clear();
    } else {
      movie.Frames[1].PaletteChunk = c.Chunk;
    }
    movie.Frames[1].Runs = {MakeRun(kPlimBlockSolid, 0, 2)};
    std::vector<u8> file = BuildPlimFile(movie);
    if (movie.Frames[1].RawVideo) {
      // Mark the second frame as starting with a palette chunk.
      const size_t typeTable = kPlimHeaderBytes + 2 * 4;
      file[typeTable + 1] |= kPlimTypePalette;
    }
    MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
    ASSERT_TRUE(m);
    ReadBack rb = ReadFrames(m.get(), 2);
    EXPECT_EQ(rb.NewPalette[1], c.NewPalette);
    for (const auto& colour : c.Colours) {
      const std::vector<u8> got(rb.Palettes[1].begin() + 3 * colour.first, rb.Palettes[1].begin() + 3 * colour.first + 3);
      EXPECT_EQ(got, colour.second) << "colour " << colour.first;
    }
    if (movie.Frames[1].RawVideo) {
      EXPECT_EQ(rb.Pictures[1], rb.Pictures[0]);  // no video either
    }
  }
}

TEST(PlimReader, UncompressedChunkComesWithItsPadding) {
  PlimTestMovie movie;
  movie.TrackFormats[0] = kPlain8Mono;
  const std::vector<u8> file = OneSolidFrame(movie, {{1, 2, 3, 4, 5}});
  MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->AudioChunkSizes[0], 12u);
  ReadBack rb = ReadFrames(m.get(), 1);
  EXPECT_EQ(rb.Audio[0][0], std::vector<u8>({1, 2, 3, 4, 5, 0, 0, 0}));
}

// Frames of raw video bytes whose records add up to `total` bytes.
std::vector<u8> FileOfFrameData(u32 total, u32 frames) {
  PlimTestMovie movie;
  for (u32 f = 0; f < frames; f++) {
    PlimTestFrame frame;
    frame.RawVideo = true;
    frame.VideoBytes.assign(total / frames, 0);
    movie.Frames.push_back(frame);
  }
  return BuildPlimFile(movie);
}

TEST(PlimReader, SmallFilesAreReadWhole) {
  struct Case {
    u32 Total;
    s32 BufferSize;
    bool Whole;
    u32 Ring;
  } cases[] = {
      {10000, 0, true, 0},       // a ring of 8192 is at least four fifths of 10000
      {20000, 0, false, 8192},
      {20000, 30000, true, 0},
      {400000, -1, false, 102400},  // a quarter of the total, in whole blocks
      {20000, 9000, false, 12288},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Total << " bytes, buffer " << c.BufferSize);
    const std::vector<u8> file = FileOfFrameData(c.Total, 10);
    CountingFile counting(file, 0);
    MoviePtr m(PlimOpenFile(counting.File(), false, 0, c.BufferSize));
    ASSERT_TRUE(m);
    EXPECT_EQ((m->Flags & kPlimOpenWholeFile) != 0, c.Whole);
    if (!c.Whole) {
      EXPECT_EQ(m->Ring.Size, c.Ring);
    }
  }
}

TEST(PlimReader, OpenRefusesWhatIsNotAPlimmerFile) {
  const TestClip c = MakeClip(8, 16, 16, 3, false, 0, false);
  auto patched = [&](size_t at, u32 v) {
    std::vector<u8> f = c.File;
    for (int i = 0; i < 4; i++) f[at + i] = u8(v >> (8 * i));
    return f;
  };
  std::vector<u8> badTrees = c.File;
  const size_t treeBits = kPlimHeaderBytes + 3 * 5;
  for (size_t i = treeBits; i < treeBits + 8 && i < badTrees.size(); i++) badTrees[i] = 0xFF;
  struct Case {
    const char* Name;
    std::vector<u8> File;
  } cases[] = {
      {"magic", patched(0, 0x334D4C50)},
      {"width 16385", patched(4, 16385)},
      {"height 16385", patched(8, 16385)},
      {"no frames", patched(12, 0)},
      {"tables past the end", patched(12, 1000000)},
      {"ring frame past 32 bits", patched(20, kPlimFileRingFrame), },
      {"tree bits past the end", patched(52, 1u << 30)},
      {"tree block past 24-bit positions", patched(56, 1u << 24)},
      {"trees that break the limits", badTrees},
      {"cut inside the header", std::vector<u8>(c.File.begin(), c.File.begin() + 50)},
      {"cut inside the tree bits", std::vector<u8>(c.File.begin(), c.File.begin() + treeBits + 2)},
  };
  cases[5].File = patched(12, 0xFFFFFFFFu);
  cases[5].File[20] = kPlimFileRingFrame;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    EXPECT_FALSE(MoviePtr(PlimOpenImage(k.File.data(), k.File.size(), 0)));
    CountingFile counting(k.File, 0);
    EXPECT_FALSE(MoviePtr(PlimOpenFile(counting.File(), false, 0, 0)));
  }
  EXPECT_FALSE(MoviePtr(PlimOpen(const_cast<char*>(TestTempPath("no-such.plm").c_str()), 0, 0)));
  EXPECT_TRUE(MoviePtr(PlimOpenImage(c.File.data(), c.File.size(), 0)));
}

TEST(PlimReader, TruncatedFileSetsTheReadError) {
  const TestClip c = MakeClip(10, 64, 48, 8, false, 0, true);
  MoviePtr full(PlimOpenImage(c.File.data(), c.File.size(), 0));
  ASSERT_TRUE(full);
  u64 frame5 = full->FirstFrameOffset;
  for (u32 f = 0; f < 5; f++) frame5 += full->SizeTable[f] & kPlimFrameSizeMask;
  const std::vector<u8> cut(c.File.begin(), c.File.begin() + size_t(frame5) + 10);
  for (int ring = 0; ring < 2; ring++) {
    SCOPED_TRACE(ring ? "ring" : "in memory");
    CountingFile counting(cut, 0);
    MoviePtr m(ring ? PlimOpenFile(counting.File(), false, 0, 8192) : PlimOpenImage(cut.data(), cut.size(), 0));
    ASSERT_TRUE(m);
    ReadBack rb = ReadFrames(m.get(), 5);
    ExpectClip(c, rb, 5);
    EXPECT_EQ(m->ReadError, 1u);
    ReadBack after = ReadFrames(m.get(), 3);
    EXPECT_EQ(after.Frames, std::vector<u32>({5, 6, 7}));
    for (u32 i = 0; i < 3; i++) {
      EXPECT_EQ(after.Pictures[i], std::vector<u8>(64 * 48, 0xEE));  // nothing drawn
      for (u32 k = 0; k < kPlimTrackCount; k++) EXPECT_TRUE(after.Audio[k][i].empty());
    }
  }
}

// A movie of two frames of 4 x 4 pixels with an uncompressed track 0, frame 0 one solid block;
// the test gives frame 1.
PlimTestMovie TwoSmallFrames() {
  PlimTestMovie movie;
  movie.Width = 4;
  movie.Height = 4;
  movie.TrackFormats[0] = kPlain8Mono;
  movie.Frames.resize(2);
  movie.Frames[0].Runs = {MakeRun(kPlimBlockSolid, 0, 1)};
  return movie;
}

TEST(PlimReader, ChunksThatDoNotFitTheirFrame) {
  struct Case {
    const char* Name;
    std::vector<u8> Chunk;
  } cases[] = {
      {"chunk size past the frame", {0x00, 0x01, 0, 0, 1, 2, 3, 4}},
      {"chunk size below its own word", {2, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Name);
    PlimTestMovie movie = TwoSmallFrames();
    movie.Frames[0].Pcm = {{9, 9, 9, 9}};
    movie.Frames[1].Runs = {MakeRun(kPlimBlockSolid, 0, 2)};
    movie.Frames[1].RawChunks = {k.Chunk};
    const std::vector<u8> file = BuildPlimFile(movie);
    MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
    ASSERT_TRUE(m);
    ReadBack rb = ReadFrames(m.get(), 2);
    EXPECT_EQ(rb.Audio[0][0].size(), 4u);
    EXPECT_TRUE(rb.Audio[0][1].empty());
    EXPECT_EQ(rb.Pictures[1], rb.Pictures[0]);  // the video behind the chunk is not trusted either
  }
}

// The pieces of the last frame of a file, each at its bound: a palette chunk, a palette entry,
// an audio chunk as long as the bytes left for it and one step (4 bytes, or the entry's last
// byte) longer. The file is opened in place from a block of its exact size, so a piece read past
// the frame's end is a read past the block.
TEST(PlimReader, PiecesAtTheEndOfTheirFrame) {
  // Frame 0 sets colour i to the gray level of i & 63; G(i) is that colour as 0xRRGGBB.
  auto G = [](u32 i) { return u32(Widen6(i & 63)) * 0x010101u; };
  const u32 kPalette = kPlimTypePalette, kTrack0 = PlimTypeTrackBit(0), kTrack1 = PlimTypeTrackBit(1);
  struct Case {
    const char* Name;
    std::vector<u8> Frame;  // the last frame's bytes
    u32 Type;               // its type byte
    u32 NewPalette;
    std::vector<std::pair<u32, u32>> Colours;  // colour, 0xRRGGBB after the frame
    u32 Track;                                 // whose PCM is looked at
    std::vector<u8> Audio;
  } cases[] = {
      {"palette chunk as long as its frame", {1, 21, 42, 63}, kPalette, 1, {{0, 0x55AAFF}, {1, G(1)}}, 0, {}},
      {"palette chunk 4 bytes longer than its frame", {2, 21, 42, 63}, kPalette, 0, {{0, G(0)}}, 0, {}},
      {"set entry with its 3 bytes", {2, 0x83, 0x80, 0x80, 0x80, 21, 42, 63}, kPalette, 1,
       {{6, G(6)}, {7, 0x55AAFF}, {8, G(8)}}, 0, {}},
      {"set entry with 2 bytes left", {2, 0x83, 0x80, 0x80, 0x80, 0x80, 21, 42}, kPalette, 1,
       {{7, G(7)}, {8, G(8)}}, 0, {}},
      {"set entry with 1 byte left", {2, 0x83, 0x80, 0x80, 0x80, 0x80, 0x80, 21}, kPalette, 1,
       {{8, G(8)}, {9, G(9)}}, 0, {}},
      {"copy entry with its source", {2, 0x83, 0x80, 0x80, 0x80, 0x80, 0x40, 20}, kPalette, 1,
       {{7, G(7)}, {8, G(20)}, {9, G(9)}}, 0, {}},
      {"copy entry without its source", {2, 0x83, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40}, kPalette, 1,
       {{8, G(8)}, {9, G(9)}}, 0, {}},
      // A palette chunk of 4 bytes that keeps every colour (its padding ends it) before the sound.
      {"audio chunk as long as the bytes left", {1, 0x83, 0, 0, 8, 0, 0, 0, 5, 6, 7, 8}, kPalette | kTrack0, 1,
       {}, 0, {5, 6, 7, 8}},
      {"audio chunk 4 bytes longer than the bytes left", {1, 0x83, 0, 0, 12, 0, 0, 0, 5, 6, 7, 8},
       kPalette | kTrack0, 1, {}, 0, {}},
      {"no room for the chunk's size word", {1, 0x83, 0, 0}, kPalette | kTrack0, 1, {}, 0, {}},
      {"second chunk as long as the bytes left", {8, 0, 0, 0, 1, 2, 3, 4, 8, 0, 0, 0, 5, 6, 7, 8},
       kTrack0 | kTrack1, 0, {}, 1, {5, 6, 7, 8}},
      {"second chunk 4 bytes longer than the bytes left", {8, 0, 0, 0, 1, 2, 3, 4, 12, 0, 0, 0, 5, 6, 7, 8},
       kTrack0 | kTrack1, 0, {}, 1, {}},
      {"3 bytes left for the second chunk's size word", {5, 0, 0, 0, 1, 0, 0, 0}, kTrack0 | kTrack1, 0, {}, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(c.Frame.size() % 4, 0u);
    // The case's frame is the last bytes of the file.
    PlimTestMovie movie = TwoSmallFrames();
    movie.TrackFormats[1] = kPlain8Mono;
    movie.Frames[1].RawVideo = true;
    std::vector<u8> black(768, 0), gray(768);
    for (u32 i = 0; i < 768; i++) gray[i] = u8((i / 3) & 63);
    movie.Frames[0].PaletteChunk = PlimPaletteChunk(black.data(), gray.data());
    movie.Frames[1].VideoBytes = c.Frame;
    std::vector<u8> file = BuildPlimFile(movie);
    file[kPlimHeaderBytes + 2 * 4 + 1] = u8(c.Type);
    const ExactBuffer image(file);
    MoviePtr m(PlimOpenImage(image.data(), image.size(), 0));
    ASSERT_TRUE(m);
    const std::vector<u8> before(m->Palette, m->Palette + 768);
    PlimAdvanceFrame(m.get());
    ASSERT_EQ(m->CurrentFrame, 1u);
    ASSERT_EQ(m->ReadError, 0u);
    EXPECT_EQ(m->NewPalette, c.NewPalette);
    EXPECT_EQ(m->PaletteChunk != nullptr, c.NewPalette == 1);
    for (const auto& colour : c.Colours) {
      const u8* p = m->Palette + 3 * colour.first;
      EXPECT_EQ(u32(p[0] << 16 | p[1] << 8 | p[2]), colour.second) << "colour " << colour.first;
    }
    if (c.Colours.empty()) {
      EXPECT_EQ(std::vector<u8>(m->Palette, m->Palette + 768), before);
    }
    std::vector<u8> audio(64, 0xEE);
    const u32 got = PlimReadTrackAudio(kPlimOpenTrack0 << c.Track, m.get(), audio.data(), u32(audio.size()));
    EXPECT_EQ(std::vector<u8>(audio.begin(), audio.begin() + got), c.Audio);
  }
}

// A file whose last frame ends at the end of the file loads it; one byte less is a cut file.
TEST(PlimReader, LastFrameAtTheEndOfTheFile) {
  PlimTestMovie movie = TwoSmallFrames();
  movie.Frames[1].RawVideo = true;
  movie.Frames[1].Pcm = {{1, 2, 3, 4}};
  const std::vector<u8> file = BuildPlimFile(movie);
  for (size_t cut = 0; cut < 2; cut++) {
    SCOPED_TRACE(cut ? "one byte short" : "whole");
    const ExactBuffer image(std::vector<u8>(file.begin(), file.end() - ptrdiff_t(cut)));
    for (int ring = 0; ring < 2; ring++) {
      SCOPED_TRACE(ring ? "read through the file layer" : "in place");
      PlimMemoryFile memory;
      MoviePtr m(ring ? PlimOpenFile(PlimFileOfMemory(&memory, image.data(), image.size()), false, 0, 0)
                      : PlimOpenImage(image.data(), image.size(), 0));
      ASSERT_TRUE(m);
      PlimAdvanceFrame(m.get());
      EXPECT_EQ(m->ReadError, u32(cut));
      std::vector<u8> audio(16);
      EXPECT_EQ(PlimReadTrackAudio(kPlimOpenTrack0, m.get(), audio.data(), 16), cut ? 0u : 4u);
    }
  }
}

TEST(PlimReader, TrackAudioStaysWithinTheDestination) {
  PlimTestMovie movie;
  movie.Width = 4;
  movie.Height = 4;
  movie.TrackFormats[0] = kDpcm16Stereo;
  movie.TrackFormats[1] = kPlain8Mono;
  movie.TrackFormats[2] = kDpcm8Mono;
  movie.TrackFormats[3] = kDpcm8Mono;
  movie.TrackFormats[4] = kCosine16Stereo;
  movie.Frames.resize(1);
  movie.Frames[0].Runs = {MakeRun(kPlimBlockSolid, 0, 1)};
  std::vector<u8> pcm(4000);
  std::mt19937 rng(2);
  for (u8& b : pcm) b = u8(rng());
  movie.Frames[0].Pcm = {pcm, pcm, {}, {}, pcm};
  movie.Frames[0].RawChunks = {{}, {}, {12, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}, {12, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}};
  const std::vector<u8> file = BuildPlimFile(movie);
  MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
  ASSERT_TRUE(m);
  struct Case {
    const char* Name;
    u32 Bit, Capacity, Result;
  } cases[] = {
      {"DPCM cut to whole frames of the room", kPlimOpenTrack0 << 0, 1003, 1000},
      {"uncompressed cut to the room", kPlimOpenTrack0 << 1, 999, 999},
      {"decoded size of all ones", kPlimOpenTrack0 << 2, 5000, 0},
      {"decoded size of 0", kPlimOpenTrack0 << 3, 5000, 0},
      {"transform cut to the room", kPlimOpenTrack0 << 4, 1001, 1001},
      {"no chunk of the track", kPlimOpenTrack0 << 5, 5000, 0},
      {"a bit naming no track", kPlimOpenTrack0 << 7, 5000, 0},
      {"two tracks at once", (kPlimOpenTrack0 << 0) | (kPlimOpenTrack0 << 1), 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<u8> dest(c.Capacity + 64, 0xEE);
    EXPECT_EQ(PlimReadTrackAudio(c.Bit, m.get(), dest.data(), c.Capacity), c.Result);
    for (u32 i = c.Capacity; i < dest.size(); i++) ASSERT_EQ(dest[i], 0xEE) << i;
  }
  std::vector<u8> dest(8000);
  EXPECT_EQ(PlimReadTrackAudio(kPlimOpenTrack0, m.get(), dest.data(), 8000), 4000u);
  EXPECT_EQ(std::vector<u8>(dest.begin(), dest.begin() + 4000), pcm);
}

TEST(PlimReader, RewindRestartsTheSound) {
  const TestClip c = MakeClip(12, 32, 32, 9, false, 0, true);
  for (int ring = 0; ring < 2; ring++) {
    SCOPED_TRACE(ring ? "ring" : "in memory");
    CountingFile counting(c.File, 0);
    MoviePtr m(ring ? PlimOpenFile(counting.File(), false, 0, 8192) : PlimOpenImage(c.File.data(), c.File.size(), 0));
    ASSERT_TRUE(m);
    const ReadBack first = ReadFrames(m.get(), 6);
    m->CurrentFrame = 0;
    PlimSeekCurrentFrame(m.get());
    PlimUnpackFrame(m.get());
    const ReadBack again = ReadFrames(m.get(), 6);
    ExpectClip(c, again, 6);
    for (u32 k = 0; k < kPlimTrackCount; k++) EXPECT_EQ(again.Audio[k], first.Audio[k]) << "track " << k;
    double energy = 0;
    for (const auto& frame : first.Audio[4])
      for (size_t i = 0; i + 1 < frame.size(); i += 2) energy += std::abs(double(s16(frame[i] | (frame[i + 1] << 8))));
    EXPECT_GT(energy, 1000.0);
  }
}

TEST(PlimReader, OutputBufferMustHoldThePicture) {
  PlimTestMovie movie;
  movie.Width = 20;
  movie.Height = 8;
  const std::vector<u8> file = OneSolidFrame(movie);
  struct Case {
    const char* Name;
    u32 YMode, X, Y;
    s32 Pitch;
    u32 Rows, Flags, Result;
  } cases[] = {
      {"exactly", 0, 2, 3, 22, 11, 0, 1},
      {"a byte short of the row", 0, 2, 3, 21, 11, 0, 0},
      {"a row short", 0, 2, 3, 22, 10, 0, 0},
      {"16-bit exactly", 0, 1, 0, 42, 8, kPlimOutput16, 1},
      {"16-bit a byte short", 0, 1, 0, 41, 8, kPlimOutput16, 0},
      {"doubled needs twice the rows", kPlimOpenDoubled, 0, 0, 20, 15, 0, 0},
      {"interlaced exactly", kPlimOpenInterlaced, 0, 0, 20, 16, kPlimOutputBottomUp, 1},
      {"no pitch", 0, 0, 0, 0, 8, 0, 0},
      {"negative pitch", 0, 0, 0, -20, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MoviePtr m(PlimOpenImage(file.data(), file.size(), c.YMode));
    ASSERT_TRUE(m);
    std::vector<u8> buffer(size_t(c.Pitch > 0 ? c.Pitch : 1) * c.Rows, 0xEE);
    EXPECT_EQ(PlimSetOutputBuffer(m.get(), c.X, c.Y, c.Pitch, c.Rows, buffer.data(), c.Flags), c.Result);
    EXPECT_EQ(m->Output != nullptr, c.Result == 1);
    PlimDecodeFrame(m.get());
    if (c.Result) {
      EXPECT_NE(std::count(buffer.begin(), buffer.end(), 0xEE), ptrdiff_t(buffer.size()));
    }
    EXPECT_EQ(PlimSetOutputBuffer(m.get(), 0, 0, c.Pitch, c.Rows, nullptr, 0), 0u);
    EXPECT_EQ(m->Output, nullptr);
  }
}

TEST(PlimReader, YModeFromTheFileAndTheOverrides) {
  struct Case {
    u32 FileFlags, OpenFlags, Height, Mode;
  } cases[] = {
      {0, 0, 8, 0},
      {kPlimFileInterlaced, 0, 16, kPlimOpenInterlaced},
      {kPlimFileDoubled, 0, 16, kPlimOpenDoubled},
      {kPlimFileInterlaced | kPlimFileDoubled, 0, 8, 0},
      {0, kPlimOpenInterlaced, 16, kPlimOpenInterlaced},
      {kPlimFileInterlaced, kPlimOpenDoubled, 16, kPlimOpenDoubled},
      {kPlimFileDoubled, kPlimOpenNormalHeight, 8, 0},
  };
  for (const Case& c : cases) {
    PlimTestMovie movie;
    movie.Width = 8;
    movie.Height = 8;
    movie.FileFlags = c.FileFlags;
    const std::vector<u8> file = OneSolidFrame(movie);
    MoviePtr m(PlimOpenImage(file.data(), file.size(), c.OpenFlags));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Header.Height, c.Height);
    EXPECT_EQ(m->Flags & kPlimOpenYModeMask, c.Mode);
  }
}

// Video bits that stop early: the blocks not reached keep the previous frame.
TEST(PlimReader, ShortVideoLeavesTheRestAsItWas) {
  PlimTestMovie movie;
  movie.Width = 64;
  movie.Height = 16;
  movie.Frames.resize(2);
  for (u32 b = 0; b < 64; b++) {
    movie.Frames[0].Runs.push_back(MakeRun(kPlimBlockSolid, 0, b));
    movie.Frames[1].Runs.push_back(MakeRun(kPlimBlockSolid, 0, 255 - b));
  }
  std::vector<u8> file = BuildPlimFile(movie);
  MoviePtr whole(PlimOpenImage(file.data(), file.size(), 0));
  ASSERT_TRUE(whole);
  const u32 frame1 = whole->SizeTable[1] & kPlimFrameSizeMask;
  // Frame 1 keeps its first 8 bytes of video: the size entry shrinks, the bytes are dropped.
  const size_t frame1At = size_t(whole->FirstFrameOffset) + (whole->SizeTable[0] & kPlimFrameSizeMask);
  whole.reset();
  file.resize(frame1At + 8);
  const u32 cut = 8;
  for (int i = 0; i < 4; i++) file[kPlimHeaderBytes + 4 + i] = u8(cut >> (8 * i));
  ASSERT_GT(frame1, cut);
  MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
  ASSERT_TRUE(m);
  ReadBack rb = ReadFrames(m.get(), 2);
  EXPECT_EQ(m->ReadError, 0u);
  for (u32 y = 0; y < 16; y++) {
    for (u32 x = 0; x < 64; x++) {
      const u32 block = (y / 4) * 16 + x / 4;
      if (block >= 32) {
        EXPECT_EQ(rb.Pictures[1][y * 64 + x], block) << x << "," << y;
      } else if (block < 4) {
        EXPECT_EQ(rb.Pictures[1][y * 64 + x], 255 - block) << x << "," << y;
      }
    }
  }
}

// Recent values start afresh every frame: a frame decoded on its own is the frame decoded in turn.
TEST(PlimReader, FramesOutOfOrderDecodeTheSame) {
  std::mt19937 rng(21);
  PlimTestMovie movie;
  movie.Width = 48;
  movie.Height = 16;
  movie.Version4 = true;
  for (u32 f = 0; f < 5; f++) {
    PlimTestFrame frame;
    frame.Runs = RandomRuns(rng, 48, true, BlockMix{40, 40, 0});
    movie.Frames.push_back(frame);
  }
  const std::vector<u8> file = BuildPlimFile(movie);
  MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
  ASSERT_TRUE(m);
  const ReadBack inTurn = ReadFrames(m.get(), 5);
  for (u32 f : {3u, 1u, 4u}) {
    m->CurrentFrame = f;
    PlimSeekCurrentFrame(m.get());
    PlimUnpackFrame(m.get());
    EXPECT_EQ(ReadFrames(m.get(), 1).Pictures[0], inTurn.Pictures[f]) << f;
  }
}

// Frame 0 has no palette chunk (black), frame 1 sets every colour: after the wrap to frame 0 the
// 16-bit colours are black again.
TEST(PlimReader, SixteenBitColoursFollowTheRewindToBlack) {
  std::mt19937 rng(30);
  std::vector<u8> palette = RandomPalette6(rng), black(768, 0);
  for (u32 i = 0; i < 768; i++) palette[i] |= 1;  // no colour black
  PlimTestMovie movie;
  movie.Width = 8;
  movie.Height = 4;
  movie.Frames.resize(2);
  movie.Frames[0].Runs = {MakeRun(kPlimBlockSolid, 1, 7)};
  movie.Frames[1].PaletteChunk = PlimPaletteChunk(black.data(), palette.data());
  movie.Frames[1].Runs = {MakeRun(kPlimBlockSolid, 1, 7)};
  const std::vector<u8> file = BuildPlimFile(movie);
  MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
  ASSERT_TRUE(m);
  std::vector<u8> buffer(8 * 4 * 2);
  ASSERT_EQ(PlimSetOutputBuffer(m.get(), 0, 0, 16, 4, buffer.data(), kPlimOutput16), 1u);
  std::vector<u16> first;
  for (u32 f = 0; f < 3; f++) {
    PlimDecodeFrame(m.get());
    first.push_back(u16(buffer[0] | (buffer[1] << 8)));
    PlimAdvanceFrame(m.get());
  }
  EXPECT_EQ(first[0], 0);
  EXPECT_NE(first[1], 0);
  EXPECT_EQ(first[2], 0);
}


// Pictures narrower or lower than a block, down to a file of sound only (0 x 0): the movie opens,
// its frames draw nothing in any output mode, and every frame's sound comes as written.
TEST(PlimReader, PicturesWithoutBlocksOpenWithTheirSound) {
  const std::pair<u32, u32> sizes[] = {{3, 16}, {16, 3}, {2, 2}, {0, 0}, {0, 8}};
  for (const auto& size : sizes) {
    const u32 w = size.first, h = size.second;
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    PlimTestMovie movie;
    movie.Width = w;
    movie.Height = h;
    movie.TrackFormats[0] = kDpcm8Mono;
    movie.TrackFormats[1] = kPlain8Mono;
    for (u32 f = 0; f < 3; f++) {
      PlimTestFrame frame;
      // A writer that does not look at the size may still code a run.
      if (w) frame.Runs = {MakeRun(kPlimBlockSolid, 0, 5 + f)};
      frame.Pcm = {std::vector<u8>(100 + f, u8(3 * f + 1)), std::vector<u8>(40, u8(f + 9))};
      movie.Frames.push_back(frame);
    }
    const std::vector<u8> file = BuildPlimFile(movie);
    CountingFile counting(file, 0);
    for (int ring = 0; ring < 2; ring++) {
      MoviePtr m(ring ? PlimOpenFile(counting.File(), false, 0, 8192) : PlimOpenImage(file.data(), file.size(), 0));
      ASSERT_TRUE(m) << PlimOpenError();
      for (u32 formatFlags : {0u, kPlimOutput16 | kPlimOutputBottomUp}) {
        const u32 pixelBytes = formatFlags ? 2 : 1;
        const u32 pitch = (w ? w : 1) * pixelBytes, rows = h ? h : 1;
        std::vector<u8> buffer(size_t(pitch) * rows, 0xEE);
        EXPECT_EQ(PlimSetOutputBuffer(m.get(), 0, 0, s32(pitch), rows, buffer.data(), formatFlags), 1u);
        std::vector<u8> audio(4096);
        for (u32 f = 0; f < 3; f++) {
          PlimDecodeFrame(m.get());
          EXPECT_EQ(buffer, std::vector<u8>(buffer.size(), 0xEE)) << "frame " << f;
          for (u32 k = 0; k < 2; k++) {
            const u32 got = PlimReadTrackAudio(kPlimOpenTrack0 << k, m.get(), audio.data(), u32(audio.size()));
            EXPECT_EQ(std::vector<u8>(audio.begin(), audio.begin() + got), movie.Frames[f].Pcm[k])
                << "frame " << f << ", track " << k;
          }
          PlimAdvanceFrame(m.get());
        }
        m->CurrentFrame = 0;
        PlimSeekCurrentFrame(m.get());
        PlimUnpackFrame(m.get());
      }
    }
  }
}

// A chunk of a track whose format word is 0 names no track: nothing of it comes back, and the
// chunks and video behind it are read as usual.
TEST(PlimReader, ChunkOfATrackWithoutFormatGivesNothing) {
  PlimTestMovie movie;
  movie.Width = 4;
  movie.Height = 4;
  movie.TrackFormats[1] = kPlain8Mono;
  movie.Frames.resize(1);
  movie.Frames[0].Runs = {MakeRun(kPlimBlockSolid, 0, 6)};
  movie.Frames[0].Pcm = {{1, 2, 3, 4}, {5, 6, 7, 8}};  // track 0 has a chunk but no format
  const std::vector<u8> file = BuildPlimFile(movie);
  MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
  ASSERT_TRUE(m);
  ASSERT_NE(m->AudioChunks[0], nullptr);
  const ReadBack rb = ReadFrames(m.get(), 1);
  EXPECT_TRUE(rb.Audio[0][0].empty());
  EXPECT_EQ(PlimTrackAudioBytes(kPlimOpenTrack0, m.get()), 0u);
  EXPECT_EQ(rb.Audio[1][0], std::vector<u8>({5, 6, 7, 8}));
  EXPECT_EQ(rb.Pictures[0], std::vector<u8>(16, 6));
}

#if GTEST_HAS_DEATH_TEST
// Values the format cannot carry stop the test writer, in every build, rather than give a file
// with a tree it could not write (which the reader rightly refuses): a tree that leaves fewer
// than three values free, and trees that together carry every value (no marker for the reader).
TEST(PlimWriterDeathTest, StopsAtValuesTheFormatCannotCarry) {
  // One frame: runs of 2048 mono blocks whose maps count up from 0, then runs of 2048 full blocks
  // whose values count up from 0x8000.
  auto movieOf = [](u32 width, u32 height, u32 monoRuns, u32 fullRuns) {
    PlimTestMovie movie;
    movie.Width = width;
    movie.Height = height;
    movie.Frames.resize(1);
    u32 map = 0, full = 0x8000;
    for (u32 r = 0; r < monoRuns + fullRuns; r++) {
      PlimTestRun run = MakeRun(r < monoRuns ? kPlimBlockMono : kPlimBlockFull, kPlimRunIndexCount - 1);
      for (u32 b = 0; b < 2048; b++) {
        if (r < monoRuns) {
          run.Values.insert(run.Values.end(), {0x0102, u16(map++)});
        } else {
          for (u32 k = 0; k < 8; k++) run.Values.push_back(u16(full++));
        }
      }
      movie.Frames[0].Runs.push_back(run);
    }
    return movie;
  };
  // Every value a mono map: 65536 blocks.
  EXPECT_DEATH(BuildPlimFile(movieOf(1024, 1024, 32, 0)), "video tree 0 leaves fewer than three values free");
  // Maps 0 to 0x7FFF and full-block values 0x8000 to 0xFFFF.
  EXPECT_DEATH(BuildPlimFile(movieOf(1024, 576, 16, 2)), "the four video trees together carry every value");
}
#endif

// A movie of 1920 x 1080 whose blocks are mostly mono and full opens from memory and through the
// ring and decodes as the block rules draw it. Its trees hold tens of thousands of values each;
// the random values of the test's block lists leave the values free that the escapes and the
// reader's marker need.
TEST(PlimReader, FullHdMovieOfMonoAndFullBlocks) {
  const u32 w = 1920, h = 1080, frames = 6, blocks = (w / 4) * (h / 4);
  std::mt19937 rng(41);
  PlimTestMovie movie;
  movie.Width = w;
  movie.Height = h;
  movie.Version4 = true;
  std::vector<std::vector<u8>> expected;
  RefPicture pic(w, h, 0xEE);
  for (u32 f = 0; f < frames; f++) {
    PlimTestFrame frame;
    frame.Runs = RandomRuns(rng, blocks, true, BlockMix{45, 45, f ? 5u : 0u});
    RefRender(pic, frame.Runs, true);
    expected.push_back(pic.Pixels);
    movie.Frames.push_back(frame);
  }
  const std::vector<u8> file = BuildPlimFile(movie);
  CountingFile counting(file, 0);
  for (int ring = 0; ring < 2; ring++) {
    SCOPED_TRACE(ring ? "ring" : "in memory");
    MoviePtr m(ring ? PlimOpenFile(counting.File(), false, 0, 0) : PlimOpenImage(file.data(), file.size(), 0));
    ASSERT_TRUE(m) << PlimOpenError();
    EXPECT_EQ((m->Flags & kPlimOpenWholeFile) == 0, ring == 1);
    const ReadBack rb = ReadFrames(m.get(), frames);
    EXPECT_EQ(m->ReadError, 0u);
    for (u32 f = 0; f < frames; f++) EXPECT_TRUE(rb.Pictures[f] == expected[f]) << "frame " << f;
  }
}

}  // namespace
