// Decodes the first frame of a Vexa file and copies it as the player does (MovieCopyFrame, 32-bit
// blue-green-red) into a PPM picture, for comparing with a screenshot of the player's window.
// usage: vxaframe IN.vxa OUT.ppm
#include <stdio.h>

#include <vector>

#include "decoder/movie.h"
#include "decoder/playback.h"
#include "presentation/copy_movie.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: vxaframe IN.vxa OUT.ppm\n");
    return 2;
  }
  Movie* m = MovieOpen(argv[1], kOpenNoIoThread);
  if (!m) {
    fprintf(stderr, "%s\n", MovieLastError());
    return 1;
  }
  MovieDecodeFrame(m);
  const u32 w = m->Width, h = m->Height;
  std::vector<u8> pixels(size_t(w) * h * 4);
  const u32 kBgr0 = 3, kNeverSkip = 0x80000, kCopyAll = 0x80000000u;
  MovieCopyFrame(m, pixels.data(), s32(w * 4), h, 0, 0, 0, 0, w, h, kBgr0 | kNeverSkip | kCopyAll);
  MovieClose(m);
  FILE* f = fopen(argv[2], "wb");
  if (!f) return 1;
  fprintf(f, "P6\n%u %u\n255\n", unsigned(w), unsigned(h));
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    const u8 rgb[3] = {pixels[4 * i + 2], pixels[4 * i + 1], pixels[4 * i]};
    fwrite(rgb, 1, 3, f);
  }
  return fclose(f) == 0 ? 0 : 1;
}
