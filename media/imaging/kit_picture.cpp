/*
 * Allocates, checks and frees images, and copies decoded rows or single pixels into them. A
 * decoder calls Begin, which keeps the image pointers and picture size, then sets a palette, sends
 * its pixels and ends with Finish. An 8-bit image receives raw indices and gets the palette in
 * Finish, while a 24-bit one has each index turned into its colour on writing. Row does the
 * vertical flip and clipping for the pixel writers.
 */
#include "media/imaging/kit_picture.h"

#include <string.h>

#include "decoder/allocator.h"

// Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) /
// 32 = 4 words, 16 bytes.
u32 KitPitch(u32 width, u32 bits) { return static_cast<u32>((static_cast<u64>(width) * bits + 31) / 32 * 4); }

s32 KitCheckSize(u64 width, u64 height) {
  if (width == 0 || height == 0 || width > KIT_MAX_SIDE || height > KIT_MAX_SIDE) return KIT_ERR_SIZE;
  // The sides are bounded first, so two huge 64-bit values are never multiplied here.
  if (width * height > static_cast<u64>(KIT_MAX_PIXELS)) return KIT_ERR_SIZE;
  return KIT_OK;
}

s32 KitCheckImage(const KitImage* image) {
  if (!image || !image->Pixels || (image->Bits != 8 && image->Bits != 24)) return KIT_ERR_IMAGE;
  if (KitCheckSize(image->Width, image->Height) != KIT_OK) return KIT_ERR_IMAGE;
  // Row finds its addresses through Pitch, so a value that disagrees with the width is refused.
  if (image->Pitch != KitPitch(image->Width, image->Bits)) return KIT_ERR_IMAGE;
  if (image->Bits == 8 && (image->Colours == 0 || image->Colours > 256)) return KIT_ERR_IMAGE;
  return KIT_OK;
}

void KitUnpackIndices(const u8* src, u32 bits, u32 count, u8* dst) {
  if (bits == 8) {
    memcpy(dst, src, count);
    return;
  }
  const u32 perByte = 8 / bits;
  const u32 mask = (1u << bits) - 1;
  for (u32 i = 0; i < count; i++) {
    // The leftmost pixel sits in the highest bits. With 2 bits, pixel 1 has shift 8 - 2 * 2 = 4,
    // so byte 0xB4 gives (0xB4 >> 4) & 3 = 3.
    u32 shift = 8 - bits * (i % perByte + 1);
    dst[i] = static_cast<u8>((src[i / perByte] >> shift) & mask);
  }
}

extern "C" s32 QORAPI allocimage(KitImage* image, s32 width, s32 height, s32 bits) {
  if (!image) return KIT_ERR_IMAGE;
  // Cleared before the other checks, so a failed call leaves Pixels null. A pointer already held
  // is overwritten, not freed.
  memset(image, 0, sizeof(*image));
  if (bits != 8 && bits != 24) return KIT_ERR_DEPTH;
  if (width <= 0 || height <= 0) return KIT_ERR_SIZE;
  s32 r = KitCheckSize(static_cast<u64>(width), static_cast<u64>(height));
  if (r != KIT_OK) return r;
  const u32 pitch = KitPitch(static_cast<u32>(width), static_cast<u32>(bits));
  const u64 bytes = static_cast<u64>(pitch) * static_cast<u32>(height);
  u8* pixels = static_cast<u8*>(MemAlloc(static_cast<u32>(bytes)));
  if (!pixels) return KIT_ERR_MEMORY;
  memset(pixels, 0, static_cast<size_t>(bytes));
  image->Pixels = pixels;
  image->Width = static_cast<u32>(width);
  image->Height = static_cast<u32>(height);
  image->Bits = static_cast<u32>(bits);
  image->Pitch = pitch;
  if (bits == 8) {
    image->Colours = 256;
    for (u32 i = 0; i < 256; i++) {
      KitRgbQuad& q = image->Palette[i];
      q.Blue = q.Green = q.Red = static_cast<u8>(i);
    }
  }
  return KIT_OK;
}

extern "C" void QORAPI freeimage(KitImage* image) {
  if (!image) return;
  MemFree(image->Pixels);
  // With Pixels null again, KitCheckImage rejects the image from here on.
  memset(image, 0, sizeof(*image));
}

// ---- PictureWriter

s32 PictureWriter::Begin(KitImage* image, KitImage* alpha, u32 width, u32 height, bool indexed) {
  s32 r = KitCheckImage(image);
  if (r != KIT_OK) return r;
  if (alpha && (KitCheckImage(alpha) != KIT_OK || alpha->Bits != 8)) return KIT_ERR_IMAGE;
  // Indexed pictures fit either depth, since the palette can expand them.
  if (!indexed && image->Bits != 24) return KIT_ERR_DEPTH;
  image_ = image;
  alpha_ = alpha;
  width_ = width;
  height_ = height;
  colours_ = 0;
  memset(palette_, 0, sizeof(palette_));
  // Columns reads width_, so this must follow the assignments above. Alpha outside the picture
  // area keeps its values.
  if (alpha_) {
    u32 cols = Columns(alpha_);
    for (u32 y = 0; y < height_; y++) {
      u8* row = Row(alpha_, y);
      if (row) memset(row, 255, cols);
    }
  }
  return KIT_OK;
}

void PictureWriter::SetPalette(const KitRgbQuad* entries, u32 count) {
  if (count > 256) count = 256;
  memset(palette_, 0, sizeof(palette_));
  memcpy(palette_, entries, count * sizeof(KitRgbQuad));
  colours_ = count;
}

// bits must be 1 to 8: 0 makes the scale's divisor zero, and more than 8 overruns palette_. For 2
// bits the levels are 0, 85, 170 and 255.
void PictureWriter::SetGrayRamp(u32 bits, bool inverted) {
  const u32 levels = 1u << bits;
  memset(palette_, 0, sizeof(palette_));
  for (u32 i = 0; i < levels; i++) {
    u8 v = KitScaleToByte(inverted ? levels - 1 - i : i, levels - 1);
    palette_[i].Blue = palette_[i].Green = palette_[i].Red = v;
  }
  colours_ = levels;
}

u8* PictureWriter::Row(KitImage* img, u32 y) {
  if (y >= img->Height) return nullptr;
  // In an image 10 rows high, y = 0 lands in stored row 9 and y = 9 in row 0.
  return img->Pixels + static_cast<size_t>(img->Height - 1 - y) * img->Pitch;
}

void PictureWriter::IndexRow(u32 y, const u8* indices) {
  u8* row = Row(image_, y);
  if (!row) return;
  const u32 cols = Columns(image_);
  if (image_->Bits == 8) {
    memcpy(row, indices, cols);
    return;
  }
  for (u32 x = 0; x < cols; x++, row += 3) {
    const KitRgbQuad& q = palette_[indices[x]];
    row[0] = q.Blue;
    row[1] = q.Green;
    row[2] = q.Red;
  }
}

void PictureWriter::BgrRow(u32 y, const u8* bgr) {
  u8* row = Row(image_, y);
  // Depth is not tested here; the caller relies on Begin having required 24 bits for colours.
  if (row) memcpy(row, bgr, static_cast<size_t>(Columns(image_)) * 3);
}

void PictureWriter::AlphaRow(u32 y, const u8* alpha) {
  if (!alpha_) return;
  u8* row = Row(alpha_, y);
  if (row) memcpy(row, alpha, Columns(alpha_));
}

void PictureWriter::PutIndex(u32 x, u32 y, u8 index) {
  if (x >= width_ || x >= image_->Width) return;
  u8* row = Row(image_, y);
  if (!row) return;
  if (image_->Bits == 8) {
    row[x] = index;
    return;
  }
  const KitRgbQuad& q = palette_[index];
  row += static_cast<size_t>(x) * 3;
  row[0] = q.Blue;
  row[1] = q.Green;
  row[2] = q.Red;
}

void PictureWriter::PutBgr(u32 x, u32 y, const u8* bgr) {
  if (x >= width_ || x >= image_->Width || image_->Bits != 24) return;
  u8* row = Row(image_, y);
  if (row) memcpy(row + static_cast<size_t>(x) * 3, bgr, 3);
}

void PictureWriter::FillIndex(u8 index) {
  for (u32 y = 0; y < height_ && y < image_->Height; y++)
    for (u32 x = 0; x < width_ && x < image_->Width; x++) PutIndex(x, y, index);
}

s32 PictureWriter::Finish() {
  if (image_->Bits == 8) {
    memcpy(image_->Palette, palette_, sizeof(palette_));
    // KitCheckImage refuses an 8-bit image with 0 colours, so one is the least stored.
    image_->Colours = colours_ ? colours_ : 1;
  }
  if (alpha_) {
    // An identity gray ramp makes each alpha value its own gray level.
    for (u32 i = 0; i < 256; i++) {
      KitRgbQuad& q = alpha_->Palette[i];
      q.Blue = q.Green = q.Red = static_cast<u8>(i);
      q.Reserved = 0;
    }
    alpha_->Colours = 256;
  }
  return KIT_OK;
}
