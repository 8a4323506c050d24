// The Plimmer reader at its exact limits: a frame that ends in an audio chunk of exactly its
// header, and frames without video bits.
#include <gtest/gtest.h>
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

}  // namespace
