// Plimmer movies whose tracks the compressed sound writer wrote, read back frame by frame
// through the Plimmer reader.
#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <vector>

#include "media/sound_output/csfile.h"
#include "plimmer/plim_reader.h"
#include "tests/media/sound_output/csfile_movie.h"

namespace {

// Lets unique_ptr release the movie through PlimClose, also when a failed ASSERT leaves the test
// early.
struct MovieCloser {
  void operator()(PlimMovie* m) const { PlimClose(m); }
};

// The cast through s16 restores the sign: bytes 0xFF 0xFF give -1.
s32 Sample16(const std::vector<u8>& v, size_t i) { return s16(u16(v[2 * i] | (v[2 * i + 1] << 8))); }

TEST(CSFileMovie, TracksReadBackThroughThePlimmerReader) {
  const std::vector<CSFileTestTrack> tracks = CSFileTestTracks();
  const CSFileTestMovie movie = BuildCSFileMovie(tracks, kCSFileTestFrames);
  // The builder stops at a track the writer refuses, and the loops below index Formats and
  // Expected by track number.
  ASSERT_EQ(movie.Formats.size(), tracks.size());
  std::unique_ptr<PlimMovie, MovieCloser> m(PlimOpenImage(movie.File.data(), movie.File.size(), 0));
  ASSERT_NE(m, nullptr);
  for (size_t k = 0; k < tracks.size(); k++) EXPECT_EQ(m->Header.TrackFormats[k], movie.Formats[k]);

  std::vector<std::vector<u8>> sound(tracks.size());
  std::vector<u8> buffer(1 << 20);
  for (u32 n = 0; n < m->Header.FrameCount; n++) {
    for (u32 k = 0; k < tracks.size(); k++) {
      // Each track is selected by its own bit, and the frame's audio is taken before the movie
      // advances.
      const u32 got = PlimReadTrackAudio(kPlimOpenTrack0 << k, m.get(), buffer.data(), u32(buffer.size()));
      sound[k].insert(sound[k].end(), buffer.begin(), buffer.begin() + got);
    }
    PlimAdvanceFrame(m.get());
  }
  for (u32 k = 0; k < tracks.size(); k++) {
    const std::vector<u8>& expected = movie.Expected[k];
    ASSERT_EQ(sound[k].size(), expected.size()) << "track " << k;
    if (k == kCSFileTestLossyTrack) {
      // Quality 45 at 16 bits lies halfway between the thresholds 64 and 128, so a sample may be
      // off by up to 96.
      const u32 threshold = CSFileQualityOf(tracks[k].Quality, tracks[k].Bits).Threshold;
      for (size_t i = 0; i < expected.size() / 2; i++)
        ASSERT_LE(abs(Sample16(sound[k], i) - Sample16(expected, i)), s32(threshold)) << "sample " << i;
    } else if (k >= kCSFileTestFirstTransformTrack) {
      double signal = 0, noise = 0;
      for (size_t i = 0; i < expected.size() / 2; i++) {
        const double d = Sample16(expected, i) - Sample16(sound[k], i);
        signal += double(Sample16(expected, i)) * Sample16(expected, i);
        noise += d * d;
      }
      // Above 8 dB the noise holds less than about 16% of the signal's energy.
      EXPECT_GT(10 * log10(signal / noise), 8) << "track " << k;
    } else {
      // Lossless and raw tracks must match byte for byte; EXPECT_TRUE keeps a failure from
      // printing both long vectors.
      EXPECT_TRUE(sound[k] == expected) << "track " << k;
    }
  }
}

}  // namespace
