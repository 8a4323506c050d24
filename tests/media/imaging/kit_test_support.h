// Helpers of the imaging kit's tests: byte builders for hand-made files and owned images.
#ifndef TESTS_MEDIA_IMAGING_KIT_TEST_SUPPORT_H
#define TESTS_MEDIA_IMAGING_KIT_TEST_SUPPORT_H

#include <string.h>
#include <zlib.h>

#include <initializer_list>
#include <vector>

#include "media/imaging/formats.h"

struct Bytes {
  std::vector<u8> v;
  Bytes& b(std::initializer_list<int> list) {
    for (int x : list) v.push_back(static_cast<u8>(x));
    return *this;
  }
  Bytes& le16(u32 x) { return b({int(x & 0xFF), int((x >> 8) & 0xFF)}); }
  Bytes& le32(u32 x) { return le16(x & 0xFFFF).le16(x >> 16); }
  Bytes& be16(u32 x) { return b({int((x >> 8) & 0xFF), int(x & 0xFF)}); }
  Bytes& be32(u32 x) { return be16(x >> 16).be16(x & 0xFFFF); }
  Bytes& str(const char* s) {
    v.insert(v.end(), s, s + strlen(s));
    return *this;
  }
  Bytes& raw(const std::vector<u8>& more) {
    v.insert(v.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& zeros(size_t n) {
    v.insert(v.end(), n, 0);
    return *this;
  }
  size_t size() const { return v.size(); }
  ByteView view() const {
    ByteView bv;
    bv.data = v.data();
    bv.size = v.size();
    return bv;
  }
};

// One PNG chunk: length, type, data and its CRC.
inline Bytes PngChunk(const char* type, const std::vector<u8>& data) {
  Bytes c;
  c.be32(static_cast<u32>(data.size())).str(type).raw(data);
  c.be32(static_cast<u32>(crc32(0, c.v.data() + 4, static_cast<uInt>(data.size() + 4))));
  return c;
}

// The PNG signature and header chunk.
inline Bytes PngStart(u32 w, u32 h, u32 depth, u32 type, u32 interlace) {
  Bytes f;
  f.b({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  Bytes ihdr;
  ihdr.be32(w).be32(h).b({int(depth), int(type), 0, 0, int(interlace)});
  f.raw(PngChunk("IHDR", ihdr.v).v);
  return f;
}

// Bytes compressed into one zlib stream.
inline std::vector<u8> Zlib(const std::vector<u8>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<u8> z(size);
  compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  z.resize(size);
  return z;
}

inline ByteView ViewOf(const std::vector<u8>& v, size_t size) {
  ByteView bv;
  bv.data = v.data();
  bv.size = size;
  return bv;
}

// An allocated image, freed with its owner.
struct OwnedImage {
  KitImage k;
  OwnedImage(s32 width, s32 height, s32 bits) { init = allocimage(&k, width, height, bits); }
  ~OwnedImage() { freeimage(&k); }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
  s32 init;
  // Pixel (x, y), y = 0 at the top: the index of an 8-bit image.
  u8 At(u32 x, u32 y) const { return KitImageRow(&k, y)[x]; }
  // Blue, green, red of a 24-bit image as 0xRRGGBB.
  u32 Rgb(u32 x, u32 y) const {
    const u8* p = KitImageRow(&k, y) + 3 * x;
    return (p[2] << 16) | (p[1] << 8) | p[0];
  }
  u32 PaletteRgb(u32 i) const { return (k.Palette[i].Red << 16) | (k.Palette[i].Green << 8) | k.Palette[i].Blue; }
  void Set(u32 x, u32 y, u8 index) { const_cast<u8*>(KitImageRow(&k, y))[x] = index; }
  void SetRgb(u32 x, u32 y, u32 rgb) {
    u8* p = const_cast<u8*>(KitImageRow(&k, y)) + 3 * x;
    p[0] = static_cast<u8>(rgb);
    p[1] = static_cast<u8>(rgb >> 8);
    p[2] = static_cast<u8>(rgb >> 16);
  }
};

// A picture that exercises every byte value, runs and edges: index or colour of (x, y).
inline u8 PatternIndex(u32 x, u32 y) { return static_cast<u8>(x / 3 == y / 2 ? 7 : (x * 7 + y * 13) ^ (x >> 2)); }
inline u32 PatternRgb(u32 x, u32 y) {
  if ((x / 4 + y / 4) % 3 == 0) return 0x204060;  // flat patches for run-length coders
  return ((x * 37 + y * 11) & 0xFF) << 16 | ((x * 5 + y * 71) & 0xFF) << 8 | ((x * y + 3) & 0xFF);
}
inline void FillPattern(OwnedImage* img, u32 colours) {
  for (u32 y = 0; y < img->k.Height; y++)
    for (u32 x = 0; x < img->k.Width; x++) {
      if (img->k.Bits == 8)
        img->Set(x, y, static_cast<u8>(PatternIndex(x, y) % colours));
      else
        img->SetRgb(x, y, PatternRgb(x, y));
    }
  if (img->k.Bits == 8) {
    img->k.Colours = colours;
    for (u32 i = 0; i < 256; i++) {
      KitRgbQuad& q = img->k.Palette[i];
      q.Red = static_cast<u8>(i < colours ? i * 3 + 1 : 0);
      q.Green = static_cast<u8>(i < colours ? 255 - i : 0);
      q.Blue = static_cast<u8>(i < colours ? i * 11 : 0);
      q.Reserved = 0;
    }
  }
}

#endif
