// PCX: run-length coded scan lines of one to four bit planes. Reads 1-, 2-, 4- and 8-bit
// single planes, up to four 1-bit planes (16 colours from the header's palette), 8 bits with
// the 256-colour palette at the end of the file, and 24 bits as three 8-bit planes. Saves
// 8 bits.
#include <string.h>

#include "media/imaging/formats.h"
#include "media/imaging/kit_picture.h"

namespace {

const u32 kHeaderBytes = 128;
const u32 kTrailingPalette = 769;  // 0x0C and 256 RGB triples
const u8 kPaletteMark = 0x0C;

struct PcxLayout {
  u32 width = 0;
  u32 height = 0;
  u32 bits = 0;       // per pixel and plane
  u32 planes = 0;
  u32 lineBytes = 0;  // per plane, as the header gives it
  bool encoded = true;
  bool rgb = false;   // three 8-bit planes
  bool trailingPalette = false;
};

s32 ParsePcx(ByteView f, PcxLayout* p) {
  if (f.size < 1 || f.U8(0) != 0x0A) return KIT_ERR_NOT_FORMAT;
  if (!f.Has(0, kHeaderBytes)) return KIT_ERR_TRUNCATED;
  const u32 version = f.U8(1);
  const u32 encoding = f.U8(2);
  if (version > 5 || version == 1 || encoding > 1) return KIT_ERR_NOT_FORMAT;
  p->encoded = encoding == 1;
  p->bits = f.U8(3);
  const u32 xmin = f.Le16(4), ymin = f.Le16(6), xmax = f.Le16(8), ymax = f.Le16(10);
  p->planes = f.U8(65);
  p->lineBytes = f.Le16(66);
  if (xmax < xmin || ymax < ymin) return KIT_ERR_SIZE;
  p->width = xmax - xmin + 1;
  p->height = ymax - ymin + 1;
  s32 r = KitCheckSize(p->width, p->height);
  if (r != KIT_OK) return r;
  const u32 bits = p->bits, planes = p->planes;
  const bool indexed = (bits == 1 && planes >= 1 && planes <= 4) ||
                       ((bits == 2 || bits == 4 || bits == 8) && planes == 1);
  p->rgb = bits == 8 && planes == 3;
  if (!indexed && !p->rgb) return KIT_ERR_UNSUPPORTED;
  if (static_cast<u64>(p->lineBytes) * 8 < static_cast<u64>(p->width) * bits) return KIT_ERR_CORRUPT;
  p->trailingPalette = bits == 8 && planes == 1 && f.size >= kHeaderBytes + kTrailingPalette &&
                       f.U8(f.size - kTrailingPalette) == kPaletteMark;
  // Version 5 puts the palette of an 8-bit picture at the end: without it the file was cut.
  if (bits == 8 && planes == 1 && version == 5 && !p->trailingPalette) return KIT_ERR_TRUNCATED;
  return KIT_OK;
}

u32 BitsPerPixel(const PcxLayout& p) { return p.bits * p.planes; }

s32 PcxInfo(ByteView f, KitInfo* info) {
  memset(info, 0, sizeof(*info));
  PcxLayout p;
  s32 r = ParsePcx(f, &p);
  if (r != KIT_OK) return r;
  info->Width = p.width;
  info->Height = p.height;
  info->Bits = BitsPerPixel(p);
  info->Colours = p.rgb ? 0 : 1u << info->Bits;
  info->Frames = 1;
  return KIT_OK;
}

void SetPcxPalette(ByteView f, const PcxLayout& p, PictureWriter* w) {
  KitRgbQuad pal[256] = {};
  const u32 bits = BitsPerPixel(p);
  if (bits == 1) {
    // Monochrome files are black and white whatever the header's palette says.
    pal[1].Blue = pal[1].Green = pal[1].Red = 255;
    w->SetPalette(pal, 2);
    return;
  }
  if (bits == 8 && !p.trailingPalette) {
    w->SetGrayRamp(8, false);
    return;
  }
  const u64 at = bits == 8 ? f.size - kTrailingPalette + 1 : 16;
  const u32 colours = 1u << bits;
  for (u32 i = 0; i < colours; i++) {
    pal[i].Red = f.U8(at + 3 * i);
    pal[i].Green = f.U8(at + 3 * i + 1);
    pal[i].Blue = f.U8(at + 3 * i + 2);
  }
  w->SetPalette(pal, colours);
}

// The coded stream as one run of bytes: a byte of 0xC0 or more repeats the next one its low
// six bits' times. Runs may cross scan lines.
class PcxDecoder {
 public:
  PcxDecoder(ByteView data, bool encoded) : data_(data), encoded_(encoded) {}
  bool Fill(u8* dst, u32 count) {
    for (u32 i = 0; i < count; i++) {
      if (run_ == 0) {
        if (pos_ >= data_.size) return false;
        u8 b = data_.U8(pos_++);
        if (encoded_ && b >= 0xC0) {
          run_ = b & 0x3F;
          if (pos_ >= data_.size) return false;
          value_ = data_.U8(pos_++);
          if (run_ == 0) {
            i--;
            continue;
          }
        } else {
          run_ = 1;
          value_ = b;
        }
      }
      dst[i] = value_;
      run_--;
    }
    return true;
  }

 private:
  ByteView data_;
  bool encoded_;
  u64 pos_ = 0;
  u32 run_ = 0;
  u8 value_ = 0;
};

s32 PcxLoad(ByteView f, KitImage* image, KitImage* alpha) {
  PcxLayout p;
  s32 r = ParsePcx(f, &p);
  if (r != KIT_OK) return r;
  PictureWriter w;
  r = w.Begin(image, nullptr, p.width, p.height, !p.rgb);
  if (r != KIT_OK) return r;
  if (!p.rgb) SetPcxPalette(f, p, &w);
  const u64 end = p.trailingPalette ? f.size - kTrailingPalette : f.size;
  PcxDecoder decoder(f.Sub(kHeaderBytes, end - kHeaderBytes), p.encoded);
  const u32 lineBytes = p.lineBytes * p.planes;
  KitBlock<u8> line, row, plane;
  if (!line.Take(lineBytes) || !row.Take(static_cast<u64>(p.width) * 3) || !plane.Take(p.width)) return KIT_ERR_MEMORY;
  for (u32 y = 0; y < p.height; y++) {
    if (!decoder.Fill(line.p, lineBytes)) return KIT_ERR_TRUNCATED;
    if (p.rgb) {
      for (u32 x = 0; x < p.width; x++) {
        row.p[3 * x + 2] = line.p[x];
        row.p[3 * x + 1] = line.p[p.lineBytes + x];
        row.p[3 * x] = line.p[2 * p.lineBytes + x];
      }
      w.BgrRow(y, row.p);
      continue;
    }
    // Planes give successive bits of each index, plane 0 the lowest.
    memset(row.p, 0, p.width);
    for (u32 k = 0; k < p.planes; k++) {
      KitUnpackIndices(line.p + static_cast<size_t>(k) * p.lineBytes, p.bits, p.width, plane.p);
      for (u32 x = 0; x < p.width; x++) row.p[x] = static_cast<u8>(row.p[x] | (plane.p[x] << (k * p.bits)));
    }
    w.IndexRow(y, row.p);
  }
  return w.Finish();
}

// Runs of up to 63 equal bytes within each scan line; a single byte of 0xC0 or more is written
// as a run of one so that it is not read as a count.
void EncodeLine(const u8* src, u32 count, OutBuffer* out) {
  for (u32 i = 0; i < count;) {
    u32 n = 1;
    while (i + n < count && n < 63 && src[i + n] == src[i]) n++;
    if (n > 1 || src[i] >= 0xC0) out->Put8(0xC0 | n);
    out->Put8(src[i]);
    i += n;
  }
}

s32 PcxSave(const KitImage* image, s32 option, OutBuffer* out) {
  s32 r = KitCheckImage(image);
  if (r != KIT_OK) return r;
  if (option != KIT_PCX_RLE) return KIT_ERR_OPTION;
  if (image->Bits != 8) return KIT_ERR_DEPTH;
  const u32 lineBytes = (image->Width + 1) & ~1u;
  u8* h = out->Grow(kHeaderBytes);
  if (!h) return KIT_ERR_MEMORY;
  memset(h, 0, kHeaderBytes);
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = 1;
  h[3] = 8;
  const u32 fields[] = {0, 0, image->Width - 1, image->Height - 1, 72, 72};
  for (u32 i = 0; i < 6; i++) {
    h[4 + 2 * i] = static_cast<u8>(fields[i]);
    h[5 + 2 * i] = static_cast<u8>(fields[i] >> 8);
  }
  h[65] = 1;
  h[66] = static_cast<u8>(lineBytes);
  h[67] = static_cast<u8>(lineBytes >> 8);
  h[68] = 1;  // colour palette
  KitBlock<u8> line;
  if (!line.Take(lineBytes)) return KIT_ERR_MEMORY;
  for (u32 y = 0; y < image->Height; y++) {
    memcpy(line.p, KitImageRow(image, y), image->Width);
    EncodeLine(line.p, lineBytes, out);
  }
  out->Put8(kPaletteMark);
  for (u32 i = 0; i < 256; i++) {
    const KitRgbQuad& q = image->Palette[i];
    out->Put8(q.Red);
    out->Put8(q.Green);
    out->Put8(q.Blue);
  }
  return out->Failed() ? KIT_ERR_MEMORY : KIT_OK;
}

}  // namespace

const KitFormat kKitPcx = {"PCX", PcxInfo, PcxLoad, PcxSave};
