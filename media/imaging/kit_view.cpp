// Drawing a KitImage on a device context (Win32 only). The image's layout is already that of a
// device-independent bitmap, so it goes out in one call with its palette as the colour table.
#include <windows.h>
#include <string.h>

#include "media/imaging/kit_picture.h"

extern "C" s32 QORAPI viewimage(void* dc, const KitImage* image, s32 x, s32 y) {
  s32 r = KitCheckImage(image);
  if (r != KIT_OK) return r;
  if (!dc) return KIT_ERR_WRITE;
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info;
  memset(&info, 0, sizeof(info));
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = static_cast<LONG>(image->Width);
  info.header.biHeight = static_cast<LONG>(image->Height);
  info.header.biPlanes = 1;
  info.header.biBitCount = static_cast<WORD>(image->Bits);
  info.header.biCompression = BI_RGB;
  if (image->Bits == 8) {
    info.header.biClrUsed = 256;
    for (u32 i = 0; i < 256; i++) {
      info.colours[i].rgbBlue = image->Palette[i].Blue;
      info.colours[i].rgbGreen = image->Palette[i].Green;
      info.colours[i].rgbRed = image->Palette[i].Red;
    }
  }
  const int lines = SetDIBitsToDevice(static_cast<HDC>(dc), x, y, image->Width, image->Height, 0, 0, 0, image->Height,
                                      image->Pixels, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  return lines == static_cast<int>(image->Height) ? KIT_OK : KIT_ERR_WRITE;
}
