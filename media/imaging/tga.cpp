// TGA: colour-mapped (types 1 and 9), true colour (2 and 10) and gray (3 and 11) pictures,
// plain or run-length coded; 8-bit indices into colour maps of 15, 16, 24 or 32 bits; 15/16,
// 24 and 32-bit pixels; alpha bits; either origin. Saves 24 bits, plain or run-length coded.
#include <string.h>

#include "media/imaging/formats.h"
#include "media/imaging/kit_picture.h"

namespace {

const u32 kHeaderBytes = 18;
// kRle is a bit added to the other values, so stored types 9, 10 and 11 are 1, 2 and 3 with 8 set.
enum : u32 { kMapped = 1, kTrueColour = 2, kGray = 3, kRle = 8 };
const u8 kTopOrigin = 0x20;
const u8 kRightOrigin = 0x10;

struct TgaLayout {
  u32 type = 0;  // without the run-length bit
  bool rle = false;
  u32 width = 0;
  u32 height = 0;
  u32 depth = 0;  // bits per stored pixel
  u32 alphaBits = 0;
  bool topDown = false;
  bool rightToLeft = false;
  u32 mapFirst = 0;
  u32 mapLength = 0;
  u32 mapEntryBits = 0;
  u64 mapAt = 0;
  u64 pixelsAt = 0;
};

bool ValidEntryBits(u32 bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

// TGA has no signature: the header must make sense as a whole.
s32 ParseTga(ByteView f, TgaLayout* t) {
  // Fewer than 3 bytes do not even reach the type byte, so the file is not taken for a TGA; 3 to
  // 17 bytes count as a cut header.
  if (!f.Has(0, kHeaderBytes)) return f.size < 3 ? KIT_ERR_NOT_FORMAT : KIT_ERR_TRUNCATED;
  const u32 idLength = f.U8(0);
  const u32 mapType = f.U8(1);
  const u32 type = f.U8(2);
  if (mapType > 1) return KIT_ERR_NOT_FORMAT;
  t->type = type & ~kRle;
  t->rle = (type & kRle) != 0;
  // The mask lets through bits 0, 1 and 3: 10 (0x0A) gives type 2 with runs, 12 (0x0C) fails on
  // bit 2, and 0 and 8 fail because no type is left.
  if (type & ~0x0Bu || t->type < kMapped || t->type > kGray) return KIT_ERR_NOT_FORMAT;
  t->mapFirst = f.Le16(3);
  t->mapLength = f.Le16(5);
  t->mapEntryBits = f.U8(7);
  t->width = f.Le16(12);
  t->height = f.Le16(14);
  t->depth = f.U8(16);
  const u32 descriptor = f.U8(17);
  t->alphaBits = descriptor & 15;
  t->topDown = (descriptor & kTopOrigin) != 0;
  t->rightToLeft = (descriptor & kRightOrigin) != 0;
  if (descriptor & 0xC0) return KIT_ERR_NOT_FORMAT;  // interleaving is long gone
  if (t->type == kMapped) {
    if (mapType != 1 || t->depth != 8) return t->depth == 16 ? KIT_ERR_UNSUPPORTED : KIT_ERR_NOT_FORMAT;
    if (!ValidEntryBits(t->mapEntryBits)) return KIT_ERR_NOT_FORMAT;
    // TgaLoad writes entry i to slot mapFirst + i of a 256-entry palette, so first 16 with length
    // 240 just fits and 241 does not.
    if (t->mapFirst + t->mapLength > 256) return KIT_ERR_PALETTE;
  } else if (t->type == kTrueColour) {
    if (t->depth != 15 && t->depth != 16 && t->depth != 24 && t->depth != 32) return KIT_ERR_NOT_FORMAT;
  } else if (t->depth != 8) {
    return KIT_ERR_UNSUPPORTED;
  }
  // Keeps depth - alphaBits in ColourBits from wrapping below zero.
  if (t->alphaBits > t->depth) return KIT_ERR_CORRUPT;
  s32 r = KitCheckSize(t->width, t->height);
  if (r != KIT_OK) return r;
  t->mapAt = kHeaderBytes + idLength;
  u64 mapBytes = 0;
  // A true colour or gray file may carry a map as well; its bytes must be counted, or the pixels
  // would be read from the wrong place.
  if (mapType == 1) {
    if (!ValidEntryBits(t->mapEntryBits)) return KIT_ERR_NOT_FORMAT;
    mapBytes = static_cast<u64>(t->mapLength) * ((t->mapEntryBits + 7) / 8);
  }
  // After this check TgaLoad reads map entries without further tests, and f.size - pixelsAt cannot
  // wrap. Missing pixels show up later, in TgaPixels.
  if (!f.Has(t->mapAt, mapBytes)) return KIT_ERR_TRUNCATED;
  t->pixelsAt = t->mapAt + mapBytes;
  return KIT_OK;
}

// Colour bits as stored, without alpha: a 32-bit pixel with 8 alpha bits is 24.
u32 ColourBits(const TgaLayout& t) {
  return t.type == kTrueColour ? t.depth - t.alphaBits : 8;
}

s32 TgaInfo(ByteView f, KitInfo* info) {
  memset(info, 0, sizeof(*info));
  TgaLayout t;
  s32 r = ParseTga(f, &t);
  if (r != KIT_OK) return r;
  info->Width = t.width;
  info->Height = t.height;
  info->Bits = ColourBits(t);
  info->AlphaBits = t.type == kTrueColour ? t.alphaBits : 0;
  // Slots below mapFirst count too, to agree with the palette size TgaLoad sets: first 16 and
  // length 16 give 32.
  info->Colours = t.type == kMapped ? t.mapFirst + t.mapLength : 0;
  info->Frames = 1;
  return KIT_OK;
}

// One stored pixel or map entry of bytes 2 to 4 into blue, green, red and alpha.
void DecodeColour(const u8* p, u32 bits, u32 alphaBits, u8* bgra) {
  if (bits == 15 || bits == 16) {
    // Little-endian, blue in the low five bits: 0x7C00 has red 31 and green and blue 0, which is
    // full red.
    const u32 v = p[0] | (p[1] << 8);
    bgra[0] = KitScaleToByte(v & 31, 31);
    bgra[1] = KitScaleToByte((v >> 5) & 31, 31);
    bgra[2] = KitScaleToByte((v >> 10) & 31, 31);
    bgra[3] = alphaBits ? ((v & 0x8000) ? 255 : 0) : 255;
    return;
  }
  bgra[0] = p[0];
  bgra[1] = p[1];
  bgra[2] = p[2];
  // The test of bits comes first because a 24-bit pixel has no p[3]: that byte belongs to the next
  // pixel or lies past the data.
  bgra[3] = bits == 32 && alphaBits ? p[3] : 255;
}

// Pixels one after another in file order, plain or as packets (a count byte with the top bit
// for a run); packets may cross scan lines.
class TgaPixels {
 public:
  TgaPixels(ByteView data, u32 bytes, bool rle) : data_(data), bytes_(bytes), rle_(rle) {}
  const u8* Next() {
    if (!rle_) return Take();
    if (left_ == 0) {
      if (pos_ >= data_.size) return nullptr;
      const u32 packet = data_.U8(pos_++);
      // 0x83 is a run of 4 pixels and 0x03 announces 4 separate ones; a count of zero cannot
      // occur.
      left_ = (packet & 0x7F) + 1;
      run_ = (packet & 0x80) != 0;
      // The pixel of a run is stored once, so it is read here and handed out again until left_
      // reaches zero.
      if (run_ && !(repeat_ = Take())) return nullptr;
    }
    left_--;
    return run_ ? repeat_ : Take();
  }

 private:
  const u8* Take() {
    if (!data_.Has(pos_, bytes_)) return nullptr;
    const u8* p = data_.data + pos_;
    pos_ += bytes_;
    return p;
  }
  ByteView data_;
  u32 bytes_;
  bool rle_;
  u64 pos_ = 0;
  // Pixels of the current packet still to hand out; it outlives the row, which is how a packet
  // carries on into the next one.
  u32 left_ = 0;
  bool run_ = false;
  const u8* repeat_ = nullptr;
};

s32 TgaLoad(ByteView f, KitImage* image, KitImage* alpha) {
  TgaLayout t;
  s32 r = ParseTga(f, &t);
  if (r != KIT_OK) return r;
  const bool indexed = t.type != kTrueColour;
  PictureWriter w;
  r = w.Begin(image, alpha, t.width, t.height, indexed);
  if (r != KIT_OK) return r;
  if (t.type == kGray) w.SetGrayRamp(8, false);
  if (t.type == kMapped) {
    // Zeroed because slots below mapFirst have no entry in the file and stay black.
    KitRgbQuad pal[256] = {};
    const u32 entryBytes = (t.mapEntryBits + 7) / 8;
    for (u32 i = 0; i < t.mapLength; i++) {
      u8 bgra[4];
      DecodeColour(f.data + t.mapAt + static_cast<u64>(i) * entryBytes, t.mapEntryBits, 0, bgra);
      KitRgbQuad& q = pal[t.mapFirst + i];
      q.Blue = bgra[0];
      q.Green = bgra[1];
      q.Red = bgra[2];
    }
    w.SetPalette(pal, t.mapFirst + t.mapLength);
  }
  const u32 bytes = (t.depth + 7) / 8;
  // One reader serves the whole picture; a new one for each row would lose the rest of a packet
  // that crosses rows.
  TgaPixels pixels(f.Sub(t.pixelsAt, f.size - t.pixelsAt), bytes, t.rle);
  KitBlock<u8> row, alphaRow;
  if (!row.Take(static_cast<u64>(t.width) * 3) || !alphaRow.Take(t.width)) return KIT_ERR_MEMORY;
  for (u32 r0 = 0; r0 < t.height; r0++) {
    for (u32 i = 0; i < t.width; i++) {
      const u8* p = pixels.Next();
      if (!p) return KIT_ERR_TRUNCATED;
      const u32 x = t.rightToLeft ? t.width - 1 - i : i;
      if (indexed) {
        row.p[x] = p[0];
        continue;
      }
      u8 bgra[4];
      DecodeColour(p, t.depth, t.alphaBits, bgra);
      memcpy(row.p + 3 * x, bgra, 3);
      alphaRow.p[x] = bgra[3];
    }
    // Rows count from the top here, so a bottom-up picture of 10 rows fills row 9 first.
    const u32 y = t.topDown ? r0 : t.height - 1 - r0;
    if (indexed) {
      w.IndexRow(y, row.p);
    } else {
      w.BgrRow(y, row.p);
      w.AlphaRow(y, alphaRow.p);
    }
  }
  return w.Finish();
}

// Packets within each scan line: runs of 2 to 128 equal pixels, literal groups of up to 128.
void EncodeRleLine(const u8* bgr, u32 width, OutBuffer* out) {
  auto same = [&](u32 a, u32 b) { return memcmp(bgr + 3 * a, bgr + 3 * b, 3) == 0; };
  for (u32 i = 0; i < width;) {
    u32 n = 1;
    while (i + n < width && n < 128 && same(i, i + n)) n++;
    if (n > 1) {
      out->Put8(0x80 | (n - 1));
      out->Put(bgr + 3 * i, 3);
      i += n;
      continue;
    }
    // The group stops before a pair of equal pixels so that the pair can start a run: A B C C
    // gives a group of two, then a run of two.
    n = 1;
    while (i + n < width && n < 128 && !(i + n + 1 < width && same(i + n, i + n + 1))) n++;
    out->Put8(n - 1);
    out->Put(bgr + 3 * i, 3 * n);
    i += n;
  }
}

s32 TgaSave(const KitImage* image, s32 option, OutBuffer* out) {
  s32 r = KitCheckImage(image);
  if (r != KIT_OK) return r;
  if (option != KIT_TGA_PLAIN && option != KIT_TGA_RLE) return KIT_ERR_OPTION;
  u8* h = out->Grow(kHeaderBytes);
  if (!h) return KIT_ERR_MEMORY;
  memset(h, 0, kHeaderBytes);
  h[2] = static_cast<u8>(option == KIT_TGA_RLE ? kTrueColour | kRle : kTrueColour);
  h[12] = static_cast<u8>(image->Width);
  h[13] = static_cast<u8>(image->Width >> 8);
  h[14] = static_cast<u8>(image->Height);
  h[15] = static_cast<u8>(image->Height >> 8);
  h[16] = 24;
  h[17] = 0;  // bottom-left origin: rows in the image's own order
  KitBlock<u8> row;
  if (!row.Take(static_cast<u64>(image->Width) * 3)) return KIT_ERR_MEMORY;
  for (u32 k = 0; k < image->Height; k++) {
    KitImageBgrRow(image, image->Height - 1 - k, row.p);
    if (option == KIT_TGA_RLE)
      EncodeRleLine(row.p, image->Width, out);
    else
      out->Put(row.p, static_cast<size_t>(image->Width) * 3);
  }
  // Writes in the loop are not tested one by one; the buffer is asked once here whether any of
  // them failed.
  return out->Failed() ? KIT_ERR_MEMORY : KIT_OK;
}

}  // namespace

const KitFormat kKitTga = {"TGA", TgaInfo, TgaLoad, TgaSave};
