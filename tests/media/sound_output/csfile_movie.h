// A Plimmer movie whose audio tracks are written by the compressed sound writer (one chunk per
// frame, from sound in memory), for the tests that read such files back through the Plimmer
// reader and the plmdecode tool.
#ifndef TESTS_MEDIA_SOUND_OUTPUT_CSFILE_MOVIE_H
#define TESTS_MEDIA_SOUND_OUTPUT_CSFILE_MOVIE_H

#include <vector>

#include "qor_types.h"

struct CSFileTestTrack {
  u32 Quality;
  u32 Rate, Bits, Channels;
  bool Raw;  // the input is a raw file: raw chunks
  u32 LeadInMs, LengthMs;
  std::vector<u8> Pcm;
};

struct CSFileTestMovie {
  std::vector<u8> File;
  std::vector<u32> Formats;  // each track's PlimTrackFormat
  // Each track's sound as put together by hand: the lead-in's silence, then the input, cut or
  // filled with silence to the length.
  std::vector<std::vector<u8>> Expected;
};

const s32 kCSFileTestFrameTime = -6667;  // 15 frames a second
const u32 kCSFileTestFramesPerSecond = 15;

// A 16 x 16 movie of `frames` frames of one colour, tracks 0, 1, ... as given.
CSFileTestMovie BuildCSFileMovie(const std::vector<CSFileTestTrack>& tracks, u32 frames);

// The tracks both tests use: lossless DPCM at 8 and 16 bits, lossy DPCM, raw chunks and both
// transform variants; sounds that end before the movie does, with lead-ins.
std::vector<CSFileTestTrack> CSFileTestTracks();
const u32 kCSFileTestFrames = 24;
// The lossy DPCM track and the transform tracks.
const u32 kCSFileTestLossyTrack = 2;
const u32 kCSFileTestFirstTransformTrack = 4;

#endif
