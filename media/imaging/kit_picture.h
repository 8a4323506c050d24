// Decoded pictures into KitImages: placement in the top-left corner (rows given from the top,
// stored bottom-up), clipping to the image, and conversion to the image's depth.
#ifndef MEDIA_IMAGING_KIT_PICTURE_H
#define MEDIA_IMAGING_KIT_PICTURE_H

#include "media/imaging/imaging.h"

// Bytes of one row of width pixels at bits per pixel, padded to 4 bytes (as a KitImage row).
u32 KitPitch(u32 width, u32 bits);
// 0 when image is an allocated 8- or 24-bit image with a consistent pitch, else KIT_ERR_IMAGE.
s32 KitCheckImage(const KitImage* image);
// 0 when width and height are within the kit's limits, else KIT_ERR_SIZE.
s32 KitCheckSize(u64 width, u64 height);
// v of 0..max scaled to 0..255, rounded.
inline u8 KitScaleToByte(u32 v, u32 max) {
  return static_cast<u8>((static_cast<u64>(v) * 255u + max / 2) / max);
}
// count pixels of bits (1, 2, 4 or 8) each, packed from the most significant bit, into bytes.
void KitUnpackIndices(const u8* src, u32 bits, u32 count, u8* dst);

class PictureWriter {
 public:
  // Checks image (and alpha, which may be null; it must be 8-bit) against a picture of
  // width x height whose pixels are palette indices or gray levels (indexed) or colours.
  // Colours need a 24-bit image. The alpha image's picture area starts opaque (255).
  s32 Begin(KitImage* image, KitImage* alpha, u32 width, u32 height, bool indexed);

  // The file's palette; entries past count are black. Set before the first row.
  void SetPalette(const KitRgbQuad* entries, u32 count);
  // 2^bits gray levels from black to white, or from white to black when inverted.
  void SetGrayRamp(u32 bits, bool inverted);
  KitRgbQuad* Palette() { return palette_; }

  // Row y (0 = top) of the picture: width indices, width blue-green-red triples, width alpha.
  void IndexRow(u32 y, const u8* indices);
  void BgrRow(u32 y, const u8* bgr);
  void AlphaRow(u32 y, const u8* alpha);
  // Single pixels, for decoders that skip about (runs with jumps, interlaced or offset frames).
  void PutIndex(u32 x, u32 y, u8 index);
  void PutBgr(u32 x, u32 y, const u8* bgr);  // 24-bit images only
  // Every pixel of the picture area set to one index.
  void FillIndex(u8 index);
  bool HasAlpha() const { return alpha_ != nullptr; }
  u32 Width() const { return width_; }
  u32 Height() const { return height_; }

  // Hands the palette to an 8-bit image; returns 0.
  s32 Finish();

 private:
  static u8* Row(KitImage* img, u32 y);  // null when y lies below the image
  u32 Columns(const KitImage* img) const { return img->Width < width_ ? img->Width : width_; }

  KitImage* image_ = nullptr;
  KitImage* alpha_ = nullptr;
  u32 width_ = 0;
  u32 height_ = 0;
  u32 colours_ = 0;
  KitRgbQuad palette_[256] = {};
};

#endif
