// The one translation unit that compiles stb's JPEG decoder and encoder. It is third-party
// code: the build silences its warnings for this file only.
#include "media/imaging/kit_stb.h"

#include "media/imaging/imaging.h"

// stb's internal consistency checks stop the process on some damaged files. Release builds
// compile them out; so does every build here, so that a damaged file fails or decodes to wrong
// pixels in every build alike (the sanitizer build still watches its memory).
#define STBI_ASSERT(x) ((void)0)
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_NO_FAILURE_STRINGS
#define STBI_MAX_DIMENSIONS KIT_MAX_SIDE
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

u8* KitStbDecodeJpeg(const u8* data, u64 size, u32 components, u32* width, u32* height) {
  if (size > 0x7FFFFFFFu) return nullptr;
  int w = 0, h = 0, inFile = 0;
  stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &inFile, static_cast<int>(components));
  if (!pixels) return nullptr;
  *width = static_cast<u32>(w);
  *height = static_cast<u32>(h);
  return pixels;
}

void KitStbFree(u8* pixels) { stbi_image_free(pixels); }

namespace {
void AppendToOut(void* context, void* data, int size) {
  static_cast<OutBuffer*>(context)->Put(data, static_cast<size_t>(size));
}
}  // namespace

bool KitStbEncodeJpeg(const u8* rgb, u32 width, u32 height, u32 quality, OutBuffer* out) {
  const int ok = stbi_write_jpg_to_func(AppendToOut, out, static_cast<int>(width), static_cast<int>(height), 3, rgb,
                                        static_cast<int>(quality));
  return ok != 0 && !out->Failed();
}
