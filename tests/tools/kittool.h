// The imaging kit's calls chosen by a file name's extension, for the kit's test tools.
#ifndef TESTS_TOOLS_KITTOOL_H
#define TESTS_TOOLS_KITTOOL_H

#include <string.h>
#include <strings.h>

#include "media/imaging/imaging.h"

// One row per format, binding its extensions to the kit's calls. An unused second extension is
// null, and loadWithAlpha has to be tested before it is called.
struct KitToolFormat {
  const char* extensions[2];
  const char* name;
  s32(QORAPI* info)(const char*, KitInfo*);
  s32(QORAPI* load)(const char*, KitImage*);
  s32(QORAPI* loadWithAlpha)(const char*, KitImage*, KitImage*);  // null: the format has none
  s32 (*save)(const char*, const KitImage*, s32);
  s32 saveOption;  // what graphics output passes
};

// Compares from the last dot on, ignoring case, so "a.b.PNG" finds PNG. Without a dot, or with an
// extension no row lists, the result is null.
inline const KitToolFormat* KitToolFormatOf(const char* fileName) {
  // Static because the function returns a pointer into the table: it stays valid for the whole
  // run, and callers must not free it.
  static const KitToolFormat kFormats[] = {
      {{".bmp", nullptr}, "BMP", bmpinfo, loadbmp, nullptr, savebmp, KIT_BMP_PLAIN},
      {{".pcx", nullptr}, "PCX", pcxinfo, loadpcx, nullptr, savepcx, KIT_PCX_RLE},
      {{".tga", nullptr}, "TGA", tgainfo, loadtga, loadtgawithalpha, savetga, KIT_TGA_RLE},
      {{".gif", nullptr}, "GIF", gifinfo, loadgif, nullptr, savegif, KIT_GIF_PLAIN},
      {{".tif", ".tiff"}, "TIFF", tiffinfo, loadtif, loadtifwithalpha, savetif, KIT_TIF_LZW},
      {{".png", nullptr}, "PNG", pnginfo, loadpng, nullptr, savepng, KIT_PNG_DEFAULT},
      {{".jpg", ".jpeg"}, "JPEG", jpeginfo, loadjpg, nullptr, savejpg, 100},
  };
  const char* dot = strrchr(fileName, '.');
  if (!dot) return nullptr;
  for (const KitToolFormat& f : kFormats)
    for (const char* e : f.extensions)
      if (e && strcasecmp(dot, e) == 0) return &f;
  return nullptr;
}

#endif
