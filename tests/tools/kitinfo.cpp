// kitinfo FILE: the imaging kit's info of a still picture (format by extension), one
// "name: value" a line; on failure "error: " and the kit's text, exit 1.
#include <stdio.h>

#include "tests/tools/kittool.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kitinfo FILE\n");
    return 2;
  }
  const KitToolFormat* f = KitToolFormatOf(argv[1]);
  if (!f) {
    printf("error: unknown extension\n");
    return 1;
  }
  KitInfo info;
  const s32 r = f->info(argv[1], &info);
  if (r != KIT_OK) {
    printf("error: %s\n", KitErrorText(r));
    return 1;
  }
  static const char* const kJpegTypes[] = {"unknown", "baseline", "extended", "progressive"};
  printf("format: %s\n", f->name);
  printf("width: %u\nheight: %u\nbits: %u\nalphabits: %u\ncolours: %u\nframes: %u\n", info.Width, info.Height,
         info.Bits, info.AlphaBits, info.Colours, info.Frames);
  printf("bitspersample: %u\nsamplesperpixel: %u\nphotometric: %u\n", info.BitsPerSample, info.SamplesPerPixel,
         info.Photometric);
  printf("jpegtype: %s\n", info.JpegType < 4 ? kJpegTypes[info.JpegType] : "?");
  return 0;
}
