// Row fetches of the source forms.
#include "media/filters/pixel_fetch.h"

#include <string.h>

namespace {

void ReadIndexed(const RowFetch* f, const u8* row, u32 first, u32 count, u32* out) {
  const u8* p = row + first;
  for (u32 i = 0; i < count; ++i) {
    // An index byte can reach 255, so all 768 palette bytes must be readable; index 2 takes bytes
    // 6 to 8.
    const u8* c = f->Palette + 3 * u32(p[i]);
    out[i] = u32(c[0]) << 16 | u32(c[1]) << 8 | c[2];
  }
}

// Joining single bytes, low byte first, lets a row start at an odd address.
u32 Load16(const u8* p) { return u32(p[0]) | u32(p[1]) << 8; }

void Read555(const RowFetch*, const u8* row, u32 first, u32 count, u32* out) {
  const u8* p = row + 2 * size_t(first);
  for (u32 i = 0; i < count; ++i, p += 2) {
    const u32 v = Load16(p);
    // Each shift puts a field's top bit at bit 7 of its channel and leaves the low three bits 0,
    // so 0x7FFF becomes 0x00F8F8F8.
    out[i] = (v & 0x7C00) << 9 | (v & 0x03E0) << 6 | (v & 0x001F) << 3;
  }
}

void Read565(const RowFetch*, const u8* row, u32 first, u32 count, u32* out) {
  const u8* p = row + 2 * size_t(first);
  for (u32 i = 0; i < count; ++i, p += 2) {
    const u32 v = Load16(p);
    // Green has six bits here, so its 63 becomes 252 while red and blue stop at 248.
    out[i] = (v & 0xF800) << 8 | (v & 0x07E0) << 5 | (v & 0x001F) << 3;
  }
}

void ReadBgr(const RowFetch*, const u8* row, u32 first, u32 count, u32* out) {
  const u8* p = row + 3 * size_t(first);
  for (u32 i = 0; i < count; ++i, p += 3) out[i] = u32(p[2]) << 16 | u32(p[1]) << 8 | p[0];
}

void ReadArgb(const RowFetch*, const u8* row, u32 first, u32 count, u32* out) {
  // The words are copied as stored, alpha included.
  memcpy(out, row + 4 * size_t(first), 4 * size_t(count));
}

}  // namespace

// The palette pointer is kept, not copied, so it must outlive the fetch.
RowFetch RowFetchFor(PixelForm form, const u8* palette) {
  switch (form) {
    case kPixelIndexed8: return {ReadIndexed, palette};
    case kPixel555: return {Read555, nullptr};
    case kPixel565: return {Read565, nullptr};
    case kPixelBgr24: return {ReadBgr, nullptr};
    case kPixelArgb32: break;
  }
  return {ReadArgb, nullptr};
}

PixelForm PixelFormForBits(u32 bits, bool is555) {
  switch (bits) {
    case 8: return kPixelIndexed8;
    case 16: return is555 ? kPixel555 : kPixel565;
    case 24: return kPixelBgr24;
    // Any other depth is read at four bytes per pixel, so 1- and 4-bit rows must be widened
    // beforehand.
    default: return kPixelArgb32;
  }
}

FrameRows FrameRowsArgb(const u32* first, ptrdiff_t pitch) {
  return {reinterpret_cast<const u8*>(first), pitch, RowFetchFor(kPixelArgb32, nullptr)};
}
