// Writes the Plimmer movie of sfile_fixture_sound.h into the folder given.
// usage: make_sfile_fixtures FOLDER
#include <stdio.h>

#include <string>

#include "plimmer/plim_format.h"
#include "tests/media/sfile_fixture_sound.h"
#include "tests/support/plimmer_writer.h"

// Splits the fixture sound evenly over the movie's frames, builds the file in memory and writes it
// to the given folder. The sound goes on the first track only. The exit code is 2 for wrong usage
// and 1 when the file cannot be written in full.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_sfile_fixtures FOLDER\n");
    return 2;
  }
  const std::vector<u8> pcm = SFileFixtureSound();
  PlimTestMovie movie;
  movie.FrameTime = -s32(kSFileFixtureFrameTime);
  movie.TrackFormats[0] = kPlimTrackPresent | kPlimTrack16Bit | kPlimTrackStereo | kSFileFixtureRate;
  // Whole division: bytes left over after the last full piece are not written.
  const size_t piece = pcm.size() / kSFileFixtureFrames;
  for (u32 k = 0; k < kSFileFixtureFrames; ++k) {
    PlimTestFrame frame;
    frame.Pcm.resize(kPlimTrackCount);
    frame.Pcm[0].assign(pcm.begin() + k * piece, pcm.begin() + (k + 1) * piece);
    movie.Frames.push_back(frame);
  }
  const std::vector<u8> bytes = BuildPlimFile(movie);
  const std::string path = std::string(argv[1]) + "/" + kSFileFixturePlimmer;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  // fclose writes out what is still buffered, so a full disk may show only here.
  return fclose(f) == 0 ? 0 : 1;
}
