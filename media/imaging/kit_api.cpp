// The kit's calls by file name: each reads its file once and hands the bytes to its format.
#include <string.h>
#include <zlib.h>

#include "media/imaging/formats.h"
#include "media/imaging/kit_file.h"
#include "media/imaging/kit_picture.h"

namespace {

// The result is zeroed before the file is opened, so after a failed read the caller finds zeros
// rather than stale values. The view handed to the format points into file, whose block is freed
// on return.
s32 InfoOf(const KitFormat& format, const char* name, KitInfo* info) {
  if (!info) return KIT_ERR_IMAGE;
  memset(info, 0, sizeof(*info));
  KitFileBytes file;
  s32 r = KitReadFile(name, &file);
  return r != KIT_OK ? r : format.info(file.view, info);
}

// A null alpha means that the caller wants no alpha plane. Only image is checked here; alpha goes
// to the format as it came. The bytes last just for this call, since file frees them on every way
// out.
s32 LoadOf(const KitFormat& format, const char* name, KitImage* image, KitImage* alpha) {
  // The image is checked before the file is read: a bad call costs no reading.
  s32 r = KitCheckImage(image);
  if (r != KIT_OK) return r;
  KitFileBytes file;
  r = KitReadFile(name, &file);
  return r != KIT_OK ? r : format.load(file.view, image, alpha);
}

// The format builds the complete file in memory before the disk is touched, so a failed encoding
// leaves an existing file of that name as it was.
s32 SaveOf(const KitFormat& format, const char* name, const KitImage* image, s32 option) {
  OutBuffer out;
  s32 r = format.save(image, option, &out);
  if (r != KIT_OK) return r;
  // OutBuffer drops appends silently once it has failed to grow, so a format can report KIT_OK
  // over incomplete output. This test keeps such a buffer from being written.
  if (out.Failed()) return KIT_ERR_MEMORY;
  return KitWriteFile(name, out.Data(), out.Size());
}

}  // namespace

extern "C" {

// The info calls differ only in the format they bind. A null info gives KIT_ERR_IMAGE before the
// name is looked at.
s32 QORAPI bmpinfo(const char* name, KitInfo* info) { return InfoOf(kKitBmp, name, info); }
s32 QORAPI pcxinfo(const char* name, KitInfo* info) { return InfoOf(kKitPcx, name, info); }
s32 QORAPI tgainfo(const char* name, KitInfo* info) { return InfoOf(kKitTga, name, info); }
s32 QORAPI gifinfo(const char* name, KitInfo* info) { return InfoOf(kKitGif, name, info); }
s32 QORAPI tiffinfo(const char* name, KitInfo* info) { return InfoOf(kKitTiff, name, info); }
s32 QORAPI pnginfo(const char* name, KitInfo* info) { return InfoOf(kKitPng, name, info); }
s32 QORAPI jpeginfo(const char* name, KitInfo* info) { return InfoOf(kKitJpeg, name, info); }

// These loaders pass a null alpha, so a caller of loadtga or loadtif gets the picture alone.
s32 QORAPI loadbmp(const char* name, KitImage* image) { return LoadOf(kKitBmp, name, image, nullptr); }
s32 QORAPI loadpcx(const char* name, KitImage* image) { return LoadOf(kKitPcx, name, image, nullptr); }
s32 QORAPI loadtga(const char* name, KitImage* image) { return LoadOf(kKitTga, name, image, nullptr); }
s32 QORAPI loadgif(const char* name, KitImage* image) { return LoadOf(kKitGif, name, image, nullptr); }
s32 QORAPI loadtif(const char* name, KitImage* image) { return LoadOf(kKitTiff, name, image, nullptr); }
s32 QORAPI loadpng(const char* name, KitImage* image) { return LoadOf(kKitPng, name, image, nullptr); }
s32 QORAPI loadjpg(const char* name, KitImage* image) { return LoadOf(kKitJpeg, name, image, nullptr); }

s32 QORAPI loadtgawithalpha(const char* name, KitImage* image, KitImage* alpha) {
  // Further down a null alpha means "not wanted", so it is refused here; otherwise the call would
  // quietly act like loadtga.
  if (!alpha) return KIT_ERR_IMAGE;
  return LoadOf(kKitTga, name, image, alpha);
}
s32 QORAPI loadtifwithalpha(const char* name, KitImage* image, KitImage* alpha) {
  if (!alpha) return KIT_ERR_IMAGE;
  return LoadOf(kKitTiff, name, image, alpha);
}

// The option goes to the format's save unexamined, so its valid values are a matter for each
// format.
s32 savebmp(const char* name, const KitImage* image, s32 option) { return SaveOf(kKitBmp, name, image, option); }
s32 savepcx(const char* name, const KitImage* image, s32 option) { return SaveOf(kKitPcx, name, image, option); }
s32 savetga(const char* name, const KitImage* image, s32 option) { return SaveOf(kKitTga, name, image, option); }
s32 savegif(const char* name, const KitImage* image, s32 option) { return SaveOf(kKitGif, name, image, option); }
s32 savetif(const char* name, const KitImage* image, s32 option) { return SaveOf(kKitTiff, name, image, option); }
s32 savepng(const char* name, const KitImage* image, s32 option) { return SaveOf(kKitPng, name, image, option); }
// The quality travels in the same argument that carries the option for the other formats.
s32 savejpg(const char* name, const KitImage* image, s32 quality) { return SaveOf(kKitJpeg, name, image, quality); }

// Returns 1 for a usable library and 0 for a mismatch, the reverse of the calls that return KIT_OK
// on success. Only the first character of the two version strings is compared, so minor
// differences pass.
s32 kitinit(void) {
  // PNG and TIFF lean on zlib: a library of another major version would misread streams.
  return zlibVersion()[0] == ZLIB_VERSION[0] ? 1 : 0;
}

// The texts are string literals: the caller must not free them, and a code without a case still
// gets a text rather than null.
const char* KitErrorText(s32 code) {
  switch (code) {
    case KIT_OK: return "ok";
    case KIT_ERR_OPEN: return "the file cannot be opened or read";
    case KIT_ERR_MEMORY: return "out of memory";
    case KIT_ERR_NOT_FORMAT: return "not a file of this format";
    case KIT_ERR_TRUNCATED: return "the file is cut short";
    case KIT_ERR_CORRUPT: return "the file's headers are damaged";
    case KIT_ERR_UNSUPPORTED: return "a kind of file the imaging kit does not read";
    case KIT_ERR_SIZE: return "the picture's size is zero or too large";
    case KIT_ERR_PALETTE: return "the palette has more than 256 colours";
    case KIT_ERR_DEPTH: return "the image's depth does not suit the file";
    case KIT_ERR_IMAGE: return "the image is not allocated";
    case KIT_ERR_OPTION: return "unknown save option";
    case KIT_ERR_WRITE: return "the file cannot be written";
    case KIT_ERR_CODING: return "the compressed picture data is damaged";
    default: return "unknown error";
  }
}

}  // extern "C"
