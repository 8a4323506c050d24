// kitconvert IN OUT: loads IN at its own depth and saves it as OUT in the format OUT's
// extension names (with the options graphics output uses); formats that take 8 bits only get
// the picture reduced to 256 colours. On failure "error: " and the kit's text, exit 1.
#include <stdio.h>

#include "tests/tools/kittool.h"

namespace {
struct Owned {
  KitImage k = {};
  ~Owned() { freeimage(&k); }
};
int Fail(s32 r) {
  printf("error: %s\n", KitErrorText(r));
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: kitconvert IN OUT\n");
    return 2;
  }
  const KitToolFormat* in = KitToolFormatOf(argv[1]);
  const KitToolFormat* out = KitToolFormatOf(argv[2]);
  if (!in || !out) {
    printf("error: unknown extension\n");
    return 1;
  }
  KitInfo info;
  s32 r = in->info(argv[1], &info);
  if (r != KIT_OK) return Fail(r);
  Owned image;
  r = allocimage(&image.k, static_cast<s32>(info.Width), static_cast<s32>(info.Height), info.Bits <= 8 ? 8 : 24);
  if (r == KIT_OK) r = in->load(argv[1], &image.k);
  if (r != KIT_OK) return Fail(r);
  const KitImage* saved = &image.k;
  Owned reduced;
  if ((out->save == savepcx || out->save == savegif) && image.k.Bits == 24) {
    r = allocimage(&reduced.k, static_cast<s32>(info.Width), static_cast<s32>(info.Height), 8);
    if (r == KIT_OK) r = convertrgbtopal(256, &image.k, &reduced.k);
    if (r != KIT_OK) return Fail(r);
    saved = &reduced.k;
  }
  r = out->save(argv[2], saved, out->saveOption);
  if (r != KIT_OK) return Fail(r);
  printf("%s: %u x %u, %u bits\n", argv[2], saved->Width, saved->Height, saved->Bits);
  return 0;
}
