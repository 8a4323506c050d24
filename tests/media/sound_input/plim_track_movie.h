// A Plimmer movie for the test writer whose one sound track carries given PCM: the sound input's
// tests and the fixture tool that writes the Windows build's movie.
#ifndef TESTS_MEDIA_SOUND_INPUT_PLIM_TRACK_MOVIE_H
#define TESTS_MEDIA_SOUND_INPUT_PLIM_TRACK_MOVIE_H

#include <vector>

#include "plimmer/plim_format.h"
#include "tests/support/plimmer_writer.h"

// `frames` frames of frameTime 1/100000 s; the first track, of the given format, carries pcm cut
// into equal pieces per frame.
inline PlimTestMovie PlimMovieWithTrack(u32 format, const std::vector<u8>& pcm, u32 frames, u32 frameTime) {
  PlimTestMovie movie;
  movie.FrameTime = -s32(frameTime);
  movie.TrackFormats[0] = format;
  const size_t piece = pcm.size() / frames;
  for (u32 k = 0; k < frames; ++k) {
    PlimTestFrame frame;
    frame.Pcm.resize(kPlimTrackCount);
    frame.Pcm[0].assign(pcm.begin() + k * piece, pcm.begin() + (k + 1) * piece);
    movie.Frames.push_back(frame);
  }
  return movie;
}

#endif
