// The Plimmer movie that make_sfile_fixtures writes for the Windows build's sound input tests
// (whose programs cannot link the Plimmer test writer), and the sound it holds.
#ifndef TESTS_MEDIA_SOUND_INPUT_SFILE_FIXTURE_SOUND_H
#define TESTS_MEDIA_SOUND_INPUT_SFILE_FIXTURE_SOUND_H

#include <vector>

#include "qor_types.h"

const char kSFileFixturePlimmer[] = "sfile_fixture.plm";
const u32 kSFileFixtureFrames = 8;
const u32 kSFileFixtureFrameTime = 5000;  // 1/100000 s: 20 frames a second
const u32 kSFileFixtureRate = 8000;       // 16-bit stereo, stored raw

// 8000 x 4 / 20 bytes a frame; the values tell frame and place.
inline std::vector<u8> SFileFixtureSound() {
  const u32 bytes = kSFileFixtureRate * 4 * kSFileFixtureFrames * kSFileFixtureFrameTime / 100000;
  std::vector<u8> pcm(bytes);
  for (u32 k = 0; k < bytes; ++k) pcm[k] = u8(k * 13 + k / 997);
  return pcm;
}

#endif
