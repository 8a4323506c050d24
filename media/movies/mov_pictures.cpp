// JPEG and PNG samples are parsed from memory by the kit's format records into a 24-bit
// KitImage of the picture's own size (kept for the next sample of that size), then widened to
// 32 bits. Scaling reads the 32-bit picture through the resampler's own row fetch.
#include "media/movies/mov_pictures.h"

#include <string.h>

#include "media/filters/pixel_fetch.h"
#include "media/imaging/formats.h"

namespace {

u32* Pixels(MovBuffer* buffer) { return reinterpret_cast<u32*>(buffer->Data); }

// Room for width x height pixels.
bool ReservePixels(MovBuffer* buffer, u32 width, u32 height) {
  // The cap of 0x7FFFFFFF bytes keeps the size inside the 32-bit capacity of a MovBuffer; 1920 x
  // 1080 pixels ask for 8294400 bytes.
  const u64 bytes = u64(width) * height * 4;
  return bytes <= 0x7FFFFFFF && MovBufferReserve(buffer, u32(bytes));
}

bool DecodeRaw(MovPictures* p, const MovTrack* track, const u8* data, u32 bytes) {
  const u32 pixelBytes = track->Depth / 8, width = track->Width, height = track->Height;
  // The stride comes from the sample's own size, so padding at row ends is skipped: 10 x 4 pixels
  // of 24 bits in 128 bytes give 32 bytes a row, 30 used. Rounding down keeps every row inside the
  // data.
  const u32 rowBytes = bytes / height;
  if (rowBytes < width * pixelBytes || !ReservePixels(&p->Decoded, width, height)) return false;
  u32* d = Pixels(&p->Decoded);
  for (u32 y = 0; y < height; ++y) {
    const u8* s = data + ptrdiff_t(y) * rowBytes;
    for (u32 x = 0; x < width; ++x, s += pixelBytes) {
      *d++ = pixelBytes == 4 ? u32(s[0]) << 24 | u32(s[1]) << 16 | u32(s[2]) << 8 | s[3]
                             : 0xFF000000u | u32(s[0]) << 16 | u32(s[1]) << 8 | s[2];
    }
  }
  p->Width = width;
  p->Height = height;
  return true;
}

bool DecodeCompressed(MovPictures* p, const MovTrack* track, const u8* data, u32 bytes) {
  const KitFormat& kit = track->Format == kMovJpegFormat ? kKitJpeg : kKitPng;
  ByteView view;
  view.data = data;
  view.size = bytes;
  KitInfo info;
  // The picture's own size is needed before loading, to tell whether the kept image fits. It may
  // differ from the track's size; MovPicturesShown scales the difference away.
  if (kit.info(view, &info) != KIT_OK) return false;
  KitImage* image = &p->Image;
  if (!image->Pixels || image->Width != info.Width || image->Height != info.Height) {
    freeimage(image);
    if (allocimage(image, s32(info.Width), s32(info.Height), 24) != KIT_OK) return false;
  }
  if (kit.load(view, image, nullptr) != KIT_OK ||
      !ReservePixels(&p->Decoded, image->Width, image->Height))
    return false;
  u32* d = Pixels(&p->Decoded);
  for (u32 y = 0; y < image->Height; ++y) {
    const u8* s = KitImageRow(image, y);
    for (u32 x = 0; x < image->Width; ++x, s += 3)
      *d++ = 0xFF000000u | u32(s[2]) << 16 | u32(s[1]) << 8 | s[0];
  }
  p->Width = image->Width;
  p->Height = image->Height;
  return true;
}

}  // namespace

bool MovPicturesDecode(MovPictures* p, const MovTrack* track, u32 sample, const u8* data,
                       u32 bytes) {
  // Both marks go before Decoded is overwritten: a failure halfway then holds nothing, and a
  // scaled copy of the old pixels is not reused even when the same sample number is decoded again.
  p->Sample = p->ScaledSample = kMovNoSample;
  const bool decoded = MovCompressedPictures(track) ? DecodeCompressed(p, track, data, bytes)
                                                    : DecodeRaw(p, track, data, bytes);
  if (decoded) p->Sample = sample;
  return decoded;
}

const u32* MovPicturesShown(MovPictures* p, u32 width, u32 height) {
  if (p->Sample == kMovNoSample) return nullptr;
  // The result points into the record's own buffer, so it holds only until the next decode or
  // free.
  if (width == p->Width && height == p->Height) return Pixels(&p->Decoded);
  Resampler* r = p->Scaler;
  if (p->ScaledSample == p->Sample && r && r->Width == width && r->Height == height)
    return Pixels(&p->Scaled);
  if (u64(width) * height > kMovMaxShownPixels || !ReservePixels(&p->Scaled, width, height))
    return nullptr;
  // The scaler depends on sizes alone and outlives a change of sample; it is rebuilt when either
  // its source or its target size differs.
  if (!r || r->SourceWidth != p->Width || r->SourceHeight != p->Height || r->Width != width ||
      r->Height != height) {
    ResamplerFree(r);
    // Scaler takes the result even when it is null, so the freed one is not used or freed again.
    p->Scaler = r = ResamplerCreate(kResampleCubic, p->Width, p->Height, width, height);
    if (!r) return nullptr;
  }
  const FrameRows source = FrameRowsArgb(Pixels(&p->Decoded), ptrdiff_t(p->Width) * 4);
  Resample(r, Pixels(&p->Scaled), ptrdiff_t(width) * 4, &source);
  p->ScaledSample = p->Sample;
  return Pixels(&p->Scaled);
}

void MovPicturesFree(MovPictures* p) {
  MovBufferFree(&p->Decoded);
  MovBufferFree(&p->Scaled);
  freeimage(&p->Image);
  ResamplerFree(p->Scaler);
  p->Scaler = nullptr;
  p->Sample = p->ScaledSample = kMovNoSample;
}
