// The Plimmer reader at its exact limits: a frame that ends in an audio chunk of exactly its
// header, frames without video bits, a tree block of exactly the largest size; and every walk
// over a movie in windows or blocks at its last window: the heaviest second of frame sizes, the
// ring's reads of whole blocks up to the end of the file, a seek to the end of what the ring
// holds, read ahead at open to the ring's last free block, and the changed-block map's groups
// of 16 blocks at the end of the grid.
#include <gtest/gtest.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "plimmer/plim_reader.h"
#include "tests/plimmer/plim_test_trees.h"
#include "tests/support/exact_buffer.h"
#include "tests/support/plim_reference.h"

namespace {

struct MovieDeleter {
  void operator()(PlimMovie* m) const { PlimClose(m); }
};
using MoviePtr = std::unique_ptr<PlimMovie, MovieDeleter>;

const u32 kPlain8Mono = kPlimTrackPresent | 8000;
const u32 kDpcm8Mono = kPlimTrackCompressed | kPlimTrackPresent | 11025;
const u32 kCosine16Stereo =
    kPlimTrackCompressed | kPlimTrackCosine | kPlimTrackPresent | kPlimTrack16Bit | kPlimTrackStereo | 22050;

PlimTestRun Solid(u32 index, u32 colour) {
  PlimTestRun r;
  r.Type = kPlimBlockSolid;
  r.RunIndex = index;
  r.Colour = colour;
  return r;
}

PlimTestRun Void(u32 index) {
  PlimTestRun r;
  r.Type = kPlimBlockVoid;
  r.RunIndex = index;
  return r;
}

void SetLe32(std::vector<u8>& bytes, size_t at, u32 v) {
  for (int i = 0; i < 4; i++) bytes[at + i] = u8(v >> (8 * i));
}
u32 Le32At(const std::vector<u8>& bytes, size_t at) {
  return u32(bytes[at]) | u32(bytes[at + 1]) << 8 | u32(bytes[at + 2]) << 16 | u32(bytes[at + 3]) << 24;
}

// A movie of frames of raw video bytes of the given sizes (multiples of 4), frame f's bytes all
// f + 1; 10 frames a second.
PlimTestMovie RawFrames(const std::vector<u32>& sizes) {
  PlimTestMovie movie;
  movie.FrameTime = -10000;
  for (size_t f = 0; f < sizes.size(); f++) {
    PlimTestFrame frame;
    frame.RawVideo = true;
    frame.VideoBytes.assign(sizes[f], u8(f + 1));
    movie.Frames.push_back(frame);
  }
  return movie;
}

// Opens the file in place, or through the file layer with a ring of `ring` bytes (0: in place).
MoviePtr Open(const ExactBuffer& file, PlimMemoryFile* memory, s32 ring) {
  if (!ring) return MoviePtr(PlimOpenImage(file.data(), file.size(), 0));
  return MoviePtr(PlimOpenFile(PlimFileOfMemory(memory, file.data(), file.size()), false, 0, ring));
}

// ---- A frame that ends in an audio chunk of exactly its header.

// The last frame of the file holds nothing but one chunk of track 0, as long as the chunk's head
// (the size word, and the decoded size of a compressed track): no PCM, no video.
TEST(PlimBounds, FrameEndingInAnAudioChunkOfExactlyItsHeader) {
  struct Case {
    const char* Name;
    u32 Format;
    std::vector<u8> Chunk;
    u32 Bytes;  // PlimTrackAudioBytes
  } cases[] = {
      {"uncompressed: the size word alone", kPlain8Mono, {4, 0, 0, 0}, 0},
      {"DPCM: the size word and a decoded size", kDpcm8Mono, {8, 0, 0, 0, 100, 0, 0, 0}, 100},
      {"DPCM: the size word without the decoded size", kDpcm8Mono, {4, 0, 0, 0}, 0},
      {"transform: the size word and a decoded size", kCosine16Stereo, {8, 0, 0, 0, 64, 0, 0, 0}, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PlimTestMovie movie;
    movie.Width = 8;
    movie.Height = 4;
    movie.TrackFormats[0] = c.Format;
    movie.Frames.resize(2);
    // Two type words: the Type tree's codes take a bit at least.
    movie.Frames[0].Runs = {Solid(0, 7), Solid(0, 9)};
    movie.Frames[1].RawVideo = true;
    movie.Frames[1].RawChunks = {c.Chunk};
    const ExactBuffer file(BuildPlimFile(movie));
    for (s32 ring : {0, 8192}) {
      SCOPED_TRACE(ring ? "through the ring" : "in place");
      PlimMemoryFile memory;
      MoviePtr m = Open(file, &memory, ring);
      ASSERT_TRUE(m);
      std::vector<u8> picture(8 * 4, 0xEE);
      ASSERT_EQ(PlimSetOutputBuffer(m.get(), 0, 0, 8, 4, picture.data(), 0), 1u);
      PlimDecodeFrame(m.get());
      ASSERT_EQ(picture[0], 7);
      ASSERT_EQ(picture[4], 9);
      PlimAdvanceFrame(m.get());
      ASSERT_EQ(m->CurrentFrame, 1u);
      EXPECT_EQ(m->ReadError, 0u);
      EXPECT_EQ(m->AudioChunkSizes[0], u32(c.Chunk.size()));
      EXPECT_EQ(m->VideoLength, 0u);
      // No video bits: the frame draws nothing (not the run that zero bits would code).
      std::fill(picture.begin(), picture.end(), 0xEE);
      PlimDecodeFrame(m.get());
      EXPECT_EQ(picture, std::vector<u8>(8 * 4, 0xEE));
      EXPECT_EQ(PlimTrackAudioBytes(kPlimOpenTrack0, m.get()), c.Bytes);
      std::vector<u8> audio(256, 0xEE);
      EXPECT_EQ(PlimReadTrackAudio(kPlimOpenTrack0, m.get(), audio.data(), u32(audio.size())), 0u);
      EXPECT_EQ(audio, std::vector<u8>(256, 0xEE));
    }
  }
}

// A Type tree of one leaf codes its type word in no bits at all: a frame of no video bits is then
// a whole frame of that run. With two leaves it needs a bit, and the frame draws nothing.
TEST(PlimBounds, FrameWithoutVideoBits) {
  struct Case {
    const char* Name;
    std::vector<PlimTestRun> Frame0;
    u8 Shows;
  } cases[] = {
      {"a Type tree of one leaf", {Solid(1, 7)}, 7},
      {"a Type tree of two leaves", {Solid(0, 7), Solid(0, 9)}, 0xEE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PlimTestMovie movie;
    movie.Width = 8;
    movie.Height = 4;
    movie.Frames.resize(2);
    movie.Frames[0].Runs = c.Frame0;
    movie.Frames[1].RawVideo = true;
    const ExactBuffer file(BuildPlimFile(movie));
    MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
    ASSERT_TRUE(m);
    PlimAdvanceFrame(m.get());
    ASSERT_EQ(m->VideoLength, 0u);
    for (u32 wide = 0; wide < 2; wide++) {
      SCOPED_TRACE(wide ? "64-bit window" : "32-bit buffer");
      PlimDecSetMmx(wide);
      std::vector<u8> picture(8 * 4, 0xEE);
      ASSERT_EQ(PlimSetOutputBuffer(m.get(), 0, 0, 8, 4, picture.data(), 0), 1u);
      PlimDecodeFrame(m.get());
      EXPECT_EQ(picture, std::vector<u8>(8 * 4, c.Shows));
      EXPECT_EQ(m->Output->ChangeMap[0], c.Shows == 0xEE ? 0 : 1);
    }
  }
  PlimDecSetMmx(1);
}

// ---- A tree block of exactly the largest size.

// The header's first tree size grown until the tree block is exactly as large as cell positions
// of 24 bits reach (the Type tree, whose area comes last, then ends at the block's end): the
// movie opens and decodes; one byte more and it is refused.
TEST(PlimBounds, TreeBlockOfExactlyTheLargestSize) {
  PlimTestMovie movie;
  movie.Width = 32;
  movie.Height = 4;
  PlimTestFrame frame;
  for (u32 b = 0; b < 8; b++) frame.Runs.push_back(Solid(0, 10 + b));
  movie.Frames = {frame};
  const std::vector<u8> file = BuildPlimFile(movie);
  const size_t sizesAt = offsetof(PlimFileHeader, TreeSizes);
  u64 block = PlimDecTreeHeaderSize();
  for (u32 t = 0; t < kPlimTreeCount; t++) block += Le32At(file, sizesAt + 4 * t);
  ASSERT_GT(Le32At(file, sizesAt + 4 * kPlimTreeType), 0u);
  for (u32 extra : {0u, 1u}) {
    SCOPED_TRACE(extra ? "one byte past the largest block" : "the largest block");
    std::vector<u8> grown = file;
    SetLe32(grown, sizesAt, u32(Le32At(file, sizesAt) + kPlimMaxTreeBlockBytes - block + extra));
    const ExactBuffer image(grown);
    MoviePtr m(PlimOpenImage(image.data(), image.size(), 0));
    if (extra) {
      EXPECT_FALSE(m);
      continue;
    }
    ASSERT_TRUE(m) << PlimOpenError();
    std::vector<u8> picture(32 * 4, 0xEE);
    ASSERT_EQ(PlimSetOutputBuffer(m.get(), 0, 0, 32, 4, picture.data(), 0), 1u);
    PlimDecodeFrame(m.get());
    for (u32 x = 0; x < 32; x++) ASSERT_EQ(picture[x], 10 + x / 4) << x;
  }
}

// ---- The heaviest second of frame sizes: windows of frames-per-second entries that start at
// frame 1 or later, the last one ending at the last entry; with no more entries than frames a
// second, the total from frame 0.
TEST(PlimBounds, HeaviestSecondOverTheLastWindow) {
  struct Case {
    const char* Name;
    std::vector<u32> Sizes;
    u32 FileFlags;
    u32 Largest, Start;  // the sum and its first frame plus 1
  } cases[] = {
      {"as many frames as frames a second", std::vector<u32>(10, 400), 0, 4000, 1},
      {"one frame more: one window from frame 1", {4000, 400, 400, 400, 400, 400, 400, 400, 400, 400, 800}, 0, 4400, 2},
      {"the last window the heaviest", {400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 2000}, 0, 5600, 4},
      {"the window before the last the heaviest", {400, 400, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 400},
       0, 8000, 3},
      // The table's last entry is the ring frame, in the last window.
      {"the ring frame in the last window", {400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 400, 2000},
       kPlimFileRingFrame, 5600, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    PlimTestMovie movie = RawFrames(c.Sizes);
    movie.FileFlags = c.FileFlags;
    const ExactBuffer file(BuildPlimFile(movie));
    MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->LargestSecond, c.Largest);
    EXPECT_EQ(m->LargestSecondStart, c.Start);
    EXPECT_EQ(m->LargestFrame, *std::max_element(c.Sizes.begin(), c.Sizes.end()));
  }
}

// The automatic ring takes the heaviest second (at most a quarter of all frame data, at least
// 12288 bytes) in whole blocks: a heavy last frame makes the last window decide it.
TEST(PlimBounds, AutomaticRingFromTheLastWindow) {
  std::vector<u32> sizes(100, 600);
  sizes.back() = 8000;  // the last window: 9 x 600 + 8000 = 13400 bytes; any other 6000
  const ExactBuffer file(BuildPlimFile(RawFrames(sizes)));
  PlimMemoryFile memory;
  MoviePtr m(PlimOpenFile(PlimFileOfMemory(&memory, file.data(), file.size()), false, 0, -1));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->LargestSecond, 13400u);
  EXPECT_FALSE(m->Flags & kPlimOpenWholeFile);
  EXPECT_EQ(m->Ring.Size, 16384u);
}

// ---- The ring's reads up to the end of the file.

// A file of the file layer over memory that counts its seeks.
struct SeekCountingFile {
  PlimMemoryFile Memory;
  PlimFile Inner;
  u32 Seeks = 0;
  static SeekCountingFile* Of(void* f) { return static_cast<SeekCountingFile*>(f); }
  static u32 Read(void* f, void* d, u32 n) { return Of(f)->Inner.Ops->Read(Of(f)->Inner.File, d, n); }
  static int SeekTo(void* f, u64 p) {
    Of(f)->Seeks++;
    return Of(f)->Inner.Ops->SeekTo(Of(f)->Inner.File, p);
  }
  static int Position(void* f, u64* p) { return Of(f)->Inner.Ops->Position(Of(f)->Inner.File, p); }
  static int Size(void* f, u64* b) { return Of(f)->Inner.Ops->Size(Of(f)->Inner.File, b); }
  static void Close(void*) {}
  PlimFileOps Ops = {Read, SeekTo, Position, Size, Close};
  // The movie begins `start` bytes into the data.
  SeekCountingFile(const u8* data, size_t size, u64 start) {
    Inner = PlimFileOfMemory(&Memory, data, size);
    Memory.At = start;
  }
  PlimFile File() { return PlimFile{&Ops, this}; }
};

// The movie of raw frames of these sizes behind filler that puts frame 0 `firstAt` bytes into a
// 4096-byte block of the file, in a block of exactly its size, less `cut` bytes at its end.
struct PlacedMovie {
  ExactBuffer File;
  u64 Start;  // the filler's length
  u64 End;    // the whole movie's end in the file
};
PlacedMovie PlaceFrames(const std::vector<u32>& sizes, u32 firstAt, size_t cut) {
  const std::vector<u8> movie = BuildPlimFile(RawFrames(sizes));
  u64 data = 0;
  for (u32 s : sizes) data += s;
  const u64 prefix = movie.size() - data;  // header, tables and tree bits
  const u64 start = (4096 + firstAt - prefix % 4096) % 4096;
  std::vector<u8> bytes(start, 0x5A);
  bytes.insert(bytes.end(), movie.begin(), movie.end() - ptrdiff_t(cut));
  return PlacedMovie{ExactBuffer(bytes), start, start + movie.size()};
}

// Opens a placed movie through the file layer with a ring of `ring` bytes.
MoviePtr OpenPlaced(SeekCountingFile& file, u32 flags, s32 ring) {
  MoviePtr m(PlimOpenFile(file.File(), false, flags, ring));
  if (m) {
    EXPECT_FALSE(m->Flags & kPlimOpenWholeFile);
  }
  return m;
}

// Reads `count` frames from the current one on (advancing between them); each frame's bytes
// must be its own. Returns how many came before the read error (count when none did).
u32 ReadFrames(PlimMovie* m, u32 count) {
  for (u32 i = 0; i < count; i++) {
    if (i) PlimAdvanceFrame(m);
    if (m->ReadError) return i;
    const u32 f = m->CurrentFrame;
    const std::vector<u8> bytes(m->FrameData, m->FrameData + m->CurrentFrameSize);
    EXPECT_EQ(bytes, std::vector<u8>(m->CurrentFrameSize, u8(f + 1))) << "frame " << f;
  }
  return count;
}

// Frame data that ends exactly at a multiple of 4096 bytes of the file: the last block read
// ends with the file. The frames' sizes make each kind of read: the bytes up to the first block
// boundary, whole blocks straight into the frame (at most 16384 a read), the last block or less
// through the ring. Cut by a byte, the last frame sets the read error.
TEST(PlimBounds, RingReadsToTheEndOfTheFile) {
  struct Case {
    const char* Name;
    u32 FirstAt;  // file offset of frame 0 within its block
    std::vector<u32> Sizes;
  } cases[] = {
      {"the last frame out of the ring's last block", 100, {3996, 20480, 4096, 4100, 4092}},
      {"the last frame in whole blocks straight from the file", 0, {1000, 3096, 20480, 8192}},
      {"the last frame one block through the ring", 2048, {2048, 16384, 4096}},
      {"the last frame three blocks past a direct read", 0, {4096, 28672}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const u32 frames = u32(c.Sizes.size());
    for (size_t cut : {size_t(0), size_t(1)}) {
      SCOPED_TRACE(cut ? "one byte short" : "whole");
      const PlacedMovie placed = PlaceFrames(c.Sizes, c.FirstAt, cut);
      ASSERT_EQ(placed.End % 4096, 0u) << "the frame data must end on a block boundary";
      SeekCountingFile counting(placed.File.data(), placed.File.size(), placed.Start);
      MoviePtr m = OpenPlaced(counting, 0, 8192);
      ASSERT_TRUE(m);
      EXPECT_EQ(ReadFrames(m.get(), frames), cut ? frames - 1 : frames);
      if (cut) continue;
      // The end wraps to frame 0; the second pass reads the same bytes.
      PlimAdvanceFrame(m.get());
      EXPECT_EQ(m->CurrentFrame, 0u);
      EXPECT_EQ(ReadFrames(m.get(), frames), frames);
    }
  }
}

// A seek to a frame that starts where the bytes the ring holds end reads it from the file; one
// that starts 4 bytes before skips through the ring.
TEST(PlimBounds, SeekToTheEndOfWhatTheRingHolds) {
  struct Case {
    const char* Name;
    u32 Frame1;  // frame 1's size: frame 0 takes 1000 bytes of the first 4096-byte block
    u32 Seeks;
  } cases[] = {
      {"frame 2 where the ring's bytes end", 3096, 1},
      {"frame 2 four bytes before they end", 3092, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const PlacedMovie placed = PlaceFrames({1000, c.Frame1, 12000, 12000}, 0, 0);
    SeekCountingFile counting(placed.File.data(), placed.File.size(), placed.Start);
    MoviePtr m = OpenPlaced(counting, 0, 8192);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->Ring.Held, 4096u - 1000u);
    m->CurrentFrame = 2;
    counting.Seeks = 0;
    PlimSeekCurrentFrame(m.get());
    PlimUnpackFrame(m.get());
    EXPECT_EQ(counting.Seeks, c.Seeks);
    // Frames 2 and 3, then 0 and 1 after the wrap.
    EXPECT_EQ(ReadFrames(m.get(), 4), 4u);
  }
}

// Read ahead at open fills the ring while a whole block of it is free: with frame 0 ending on a
// block boundary the 8192-byte ring is empty after it and takes two blocks, its whole size; with
// 3096 bytes left in it, one block. The frames then read back from the ring and the file.
TEST(PlimBounds, ReadAheadAtOpenToTheRingsLastFreeBlock) {
  struct Case {
    const char* Name;
    u32 Frame0;  // frame 0 starts at a block boundary
    u32 Held;
  } cases[] = {
      {"the ring empty after frame 0", 4096, 8192},
      {"3096 bytes in the ring after frame 0", 1000, 7192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const PlacedMovie placed = PlaceFrames({c.Frame0, 4096, 4096, 4096, 4096}, 0, 0);
    SeekCountingFile counting(placed.File.data(), placed.File.size(), placed.Start);
    MoviePtr m = OpenPlaced(counting, kPlimOpenFillRing, 8192);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Ring.Held, c.Held);
    EXPECT_EQ(ReadFrames(m.get(), 5), 5u);
  }
}

// ---- The changed-block map's groups of 16 blocks at the end of the grid.

// Grids of 40 blocks (the last group holds 8) and of 64 (four whole groups), with runs that end
// at a group's bound, one block short of it or one block past it, start at the last group, draw
// only the last block or reach past it (by one block or many). Every group's byte is what the
// rules give (1 when the frame drew one of its blocks); the byte after the last group may be
// cleared; nothing further is written.
TEST(PlimBounds, ChangeMapGroupsAtTheEndOfTheGrid) {
  struct Case {
    const char* Name;
    u32 Width;  // 4 block rows
    std::vector<PlimTestRun> Runs;
  } cases[] = {
      {"40 blocks: the last one alone drawn", 40, {Void(38), Solid(0, 5)}},
      {"40 blocks: drawn to a group's bound, then void", 40, {Solid(31, 5), Void(7)}},
      {"40 blocks: drawn one block past a group's bound", 40, {Solid(16, 5), Void(22)}},
      {"40 blocks: drawn from the last group's first block", 40, {Void(31), Solid(7, 5)}},
      {"40 blocks: void to one block short of a group's bound, then drawn", 40, {Void(30), Solid(8, 5)}},
      {"40 blocks: a drawn run past the last block", 40, {Void(35), Solid(63, 5)}},
      {"40 blocks: all void", 40, {Void(39)}},
      {"64 blocks: the last one alone drawn", 64, {Void(62), Solid(0, 5)}},
      {"64 blocks: drawn to the last group's bound, void before", 64, {Void(47), Solid(15, 5)}},
      {"64 blocks: void over the last group", 64, {Solid(47, 5), Void(15)}},
      {"64 blocks: a void run past the last block", 64, {Solid(0, 5), Void(59)}},
      {"64 blocks: a drawn run one block past the last", 64, {Void(58), Solid(5, 5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const u32 w = c.Width, h = 16, blocks = (w / 4) * (h / 4);
    PlimTestMovie movie;
    movie.Width = w;
    movie.Height = h;
    movie.Frames.resize(1);
    movie.Frames[0].Runs = c.Runs;
    const ExactBuffer file(BuildPlimFile(movie));
    MoviePtr m(PlimOpenImage(file.data(), file.size(), 0));
    ASSERT_TRUE(m);
    std::vector<u8> picture(size_t(w) * h, 0xEE);
    ASSERT_EQ(PlimSetOutputBuffer(m.get(), 0, 0, s32(w), h, picture.data(), 0), 1u);
    u8* map = m->Output->ChangeMap;
    const u32 mapBytes = m->Output->ChangeMapBytes;
    memset(map, 0xEE, mapBytes);
    PlimDecodeFrame(m.get());
    const std::vector<u8> groups = RefChangeMap(c.Runs, blocks);
    ASSERT_LT(groups.size(), mapBytes);
    EXPECT_EQ(std::vector<u8>(map, map + groups.size()), groups);
    EXPECT_TRUE(map[groups.size()] == 0 || map[groups.size()] == 0xEE) << int(map[groups.size()]);
    for (u32 i = u32(groups.size()) + 1; i < mapBytes; i++) ASSERT_EQ(map[i], 0xEE) << "map byte " << i;
  }
}

}  // namespace
