// kitload FILE OUTPREFIX: loads a still picture at its own depth (8 bits for palettes and gray
// of 8 bits or less, else 24) and writes OUTPREFIX.pix (rows top-down without padding: indices,
// or red, green, blue), OUTPREFIX.pal (768 bytes red, green, blue; 8-bit pictures) and, when the
// file has alpha and the format an alpha loader, OUTPREFIX.alpha; prints width, height, bits and
// the MD5 of each file written. On failure "error: " and the kit's text, exit 1.
#include <stdio.h>

#include <string>
#include <vector>

#include "tests/support/md5.h"
#include "tests/tools/kittool.h"

namespace {

struct Owned {
  KitImage k = {};
  ~Owned() { freeimage(&k); }
};

bool Write(const std::string& name, const std::vector<u8>& bytes, const char* label) {
  FILE* f = fopen(name.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (fclose(f) != 0 || !ok) return false;
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  printf("%s md5: %s\n", label, md5.Hex().c_str());
  return true;
}

int Fail(s32 r) {
  printf("error: %s\n", KitErrorText(r));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: kitload FILE OUTPREFIX\n");
    return 2;
  }
  const KitToolFormat* f = KitToolFormatOf(argv[1]);
  if (!f) {
    printf("error: unknown extension\n");
    return 1;
  }
  KitInfo info;
  s32 r = f->info(argv[1], &info);
  if (r != KIT_OK) return Fail(r);
  const s32 bits = info.Bits <= 8 ? 8 : 24;
  const bool alpha = f->loadWithAlpha && info.AlphaBits > 0;
  Owned image, alphaImage;
  r = allocimage(&image.k, static_cast<s32>(info.Width), static_cast<s32>(info.Height), bits);
  if (r == KIT_OK && alpha) r = allocimage(&alphaImage.k, static_cast<s32>(info.Width), static_cast<s32>(info.Height), 8);
  if (r != KIT_OK) return Fail(r);
  r = alpha ? f->loadWithAlpha(argv[1], &image.k, &alphaImage.k) : f->load(argv[1], &image.k);
  if (r != KIT_OK) return Fail(r);
  printf("width: %u\nheight: %u\nbits: %d\n", info.Width, info.Height, bits);
  const u32 w = image.k.Width, h = image.k.Height;
  std::vector<u8> pix, pal, a;
  for (u32 y = 0; y < h; y++) {
    const u8* row = image.k.Pixels + static_cast<size_t>(h - 1 - y) * image.k.Pitch;
    for (u32 x = 0; x < w; x++) {
      if (bits == 8) {
        pix.push_back(row[x]);
      } else {
        pix.push_back(row[3 * x + 2]);
        pix.push_back(row[3 * x + 1]);
        pix.push_back(row[3 * x]);
      }
    }
    if (alpha) {
      const u8* arow = alphaImage.k.Pixels + static_cast<size_t>(h - 1 - y) * alphaImage.k.Pitch;
      a.insert(a.end(), arow, arow + w);
    }
  }
  const std::string prefix = argv[2];
  if (!Write(prefix + ".pix", pix, "pix")) return Fail(KIT_ERR_WRITE);
  if (bits == 8) {
    for (const KitRgbQuad& q : image.k.Palette) {
      pal.push_back(q.Red);
      pal.push_back(q.Green);
      pal.push_back(q.Blue);
    }
    if (!Write(prefix + ".pal", pal, "pal")) return Fail(KIT_ERR_WRITE);
  }
  if (alpha && !Write(prefix + ".alpha", a, "alpha")) return Fail(KIT_ERR_WRITE);
  return 0;
}
