// Writes the built-in sample Vexa file: a short container with two audio tracks, used by the
// README's first command until real clips are compressed.
#include <stdio.h>

#include "decoder/vexa_format.h"
#include "tests/support/vexa_writer.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: vxasample OUT.vxa\n");
    return 2;
  }
  TestMovie m;
  m.Width = 224;
  m.Height = 252;
  m.RateNum = 10;
  m.RateDen = 1;
  m.Tracks = {{4412, kTrackDct | kTrack16Bit | 22050, 0}, {17640, kTrackFft | kTrackStereo | kTrack16Bit | 44100, 1}};
  for (int k = 0; k < 12; k++) {
    TestFrame f;
    f.Key = k % 5 == 0;
    f.Video = ComposeVideoPacket('i', {}, std::vector<u8>(800 + 40 * k, u8(k)), std::vector<u8>(200, 0x80),
                                 std::vector<u8>(200, 0x80));
    m.Frames.push_back(f);
  }
  if (!WriteTestFile(argv[1], BuildVexaFile(m))) {
    fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
