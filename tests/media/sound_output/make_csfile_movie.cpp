// make_csfile_movie OUT.plm EXPECTED: writes the Plimmer movie of the compressed sound writer's
// test tracks and, into EXPECTED, the "track" lines plmdecode must print for it: "track", the
// track, rate, channels, bits, bytes and, for the tracks coded without loss, the MD5 of the
// sound put together by hand (for the others the line stops at the bytes).
#include <stdio.h>

#include "plimmer/plim_format.h"
#include "tests/media/sound_output/csfile_movie.h"
#include "tests/support/md5.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_csfile_movie OUT.plm EXPECTED\n");
    return 2;
  }
  const CSFileTestMovie movie = BuildCSFileMovie(CSFileTestTracks(), kCSFileTestFrames);
  FILE* plm = fopen(argv[1], "wb");
  FILE* expected = fopen(argv[2], "wb");
  if (!plm || !expected || fwrite(movie.File.data(), 1, movie.File.size(), plm) != movie.File.size()) {
    fprintf(stderr, "make_csfile_movie: cannot write %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  for (u32 k = 0; k < movie.Formats.size(); k++) {
    const u32 f = movie.Formats[k];
    const std::vector<u8>& sound = movie.Expected[k];
    fprintf(expected, "track %u %u %u %u %llu", k, f & kPlimTrackRateMask, (f & kPlimTrackStereo) ? 2u : 1u,
            (f & kPlimTrack16Bit) ? 16u : 8u, (unsigned long long)sound.size());
    if (k != kCSFileTestLossyTrack && k < kCSFileTestFirstTransformTrack) {
      Md5 sum;
      sum.Update(sound.data(), sound.size());
      fprintf(expected, " %s", sum.Hex().c_str());
    }
    fprintf(expected, "\n");
  }
  const bool ok = fclose(plm) == 0;
  return fclose(expected) == 0 && ok ? 0 : 2;
}
