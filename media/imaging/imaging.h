// The imaging kit: info, load and save of still pictures in BMP, PCX, TGA, GIF, TIFF, PNG and
// JPEG files, the image descriptor (KitImage) and the one-time initialisations. Graphics input,
// graphics output and sound input include this header alone.
//
// The record types, error codes, limits and the exported calls are declared in qorutil.h (they
// are part of the library's boundary); this header adds the savers and their option values.
// Every call reads its whole file into memory once and parses it from there; every size is
// checked against the file and the kit's limits before it is used.
#ifndef MEDIA_IMAGING_IMAGING_H
#define MEDIA_IMAGING_IMAGING_H

#include "qorutil.h"

#ifdef __cplusplus
extern "C" {
#endif

// Saver options.
enum {
  KIT_BMP_PLAIN = 0,       // savebmp: uncompressed rows (8 or 24 bits)
  KIT_TGA_PLAIN = 0,       // savetga: uncompressed true colour (type 2)
  KIT_TGA_RLE = 1,         // savetga: run-length coded true colour (type 10)
  KIT_TIF_PLAIN = 0,       // savetif: uncompressed strips
  KIT_TIF_LZW = 1,         // savetif: LZW strips
  KIT_TIF_PACKBITS = 2,    // savetif: PackBits strips
  KIT_PCX_RLE = 0,         // savepcx: the format's run-length coding (8 bits only)
  KIT_GIF_PLAIN = 0,       // savegif: one picture, rows in order (8 bits only)
  KIT_PNG_DEFAULT = 0      // savepng: filtered rows, default compression
};

// Savers: write the whole image to name (8 or 24 bits; PCX and GIF 8 bits only). TGA and JPEG
// write 24-bit files and expand an 8-bit image through its palette. The file appears complete
// or not at all: an existing file of that name stays as it was when the save fails.
s32 savebmp(const char* name, const KitImage* image, s32 option);
s32 savepcx(const char* name, const KitImage* image, s32 option);
s32 savetga(const char* name, const KitImage* image, s32 option);
s32 savegif(const char* name, const KitImage* image, s32 option);
s32 savetif(const char* name, const KitImage* image, s32 option);
s32 savepng(const char* name, const KitImage* image, s32 option);
// quality 1 (smallest) to 100 (best); values outside are taken as the nearest end.
s32 savejpg(const char* name, const KitImage* image, s32 quality);

// The kit's own initialisation (QORVICInit calls it once): 1 when the kit can work (the
// compression library it runs with is the one it was built for), 0 when not.
s32 kitinit(void);

// A short English text for a KIT_ERR_ code ("ok" for 0).
const char* KitErrorText(s32 code);

#ifdef __cplusplus
}
#endif

#endif
