// Writes the Plimmer movie of sfile_fixture_sound.h into the folder given.
// usage: make_sfile_fixtures FOLDER
#include <stdio.h>

#include <string>

#include "tests/media/sound_input/plim_track_movie.h"
#include "tests/media/sound_input/sfile_fixture_sound.h"

// Builds a sound in memory, wraps it as the first track of a small movie and writes that into the
// named folder, exiting with 2 for wrong arguments and 1 for a failed write.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_sfile_fixtures FOLDER\n");
    return 2;
  }
  const std::vector<u8> pcm = SFileFixtureSound();
  const std::vector<u8> bytes = BuildPlimFile(PlimMovieWithTrack(
      kPlimTrackPresent | kPlimTrack16Bit | kPlimTrackStereo | kSFileFixtureRate, pcm, kSFileFixtureFrames,
      kSFileFixtureFrameTime));
  const std::string path = std::string(argv[1]) + "/" + kSFileFixturePlimmer;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    return 1;
  }
  // Buffered bytes may reach the disk only at this point, so a failing close counts as a failed
  // write.
  return fclose(f) == 0 ? 0 : 1;
}
