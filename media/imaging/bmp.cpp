// BMP: core (OS/2 1.x), INFO, V4 and V5 headers; 1, 4, 8, 16, 24 and 32 bits; RLE4, RLE8 and
// bit fields; bottom-up and top-down rows. Saves 8 and 24 bits uncompressed.
#include <string.h>

#include "media/imaging/formats.h"
#include "media/imaging/kit_picture.h"

namespace {

// Parsing and pixel transfer are kept apart. ParseBmp turns the headers into a BmpLayout, checking
// the header and palette ranges against the file, and both BmpInfo and BmpLoad start from it.
// BmpLoad then opens a PictureWriter, sets the palette for indexed depths, and sends the pixels
// through LoadRle or LoadRows, which check their own pixel data. Finish comes last and is reached
// only when the rows succeeded. BmpSave goes the other way and appends headers, palette and rows
// in file order.
const u32 kFileHeaderBytes = 14;
const u32 kCoreHeaderBytes = 12;
const u32 kInfoHeaderBytes = 40;
enum : u32 { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// One colour field of a bit-fields pixel.
struct Field {
  u32 mask = 0;
  u32 shift = 0;
  u32 max = 0;  // 0: the field is absent
};

// Splits a mask into shift and largest value: 0x7C00 gives shift 10 and max 31. A zero mask is
// valid and means an absent field; it must return before the loop, which would find no set bit to
// stop at.
bool MakeField(u32 mask, Field* f) {
  f->mask = mask;
  f->shift = 0;
  f->max = 0;
  if (!mask) return true;
  while (!((mask >> f->shift) & 1)) f->shift++;
  const u32 v = mask >> f->shift;
  // Adding 1 to an unbroken run of ones clears them all: 31 & 32 is 0, while a mask with a gap
  // such as 5 gives 5 & 6 = 4 and is refused.
  if (v & (v + 1)) return false;  // the bits of a field must be contiguous
  f->max = v;
  return true;
}

u8 FieldValue(const Field& f, u32 pixel) { return f.max ? KitScaleToByte((pixel & f.mask) >> f.shift, f.max) : 0; }

u32 CountBits(u32 v) {
  u32 n = 0;
  // Each round clears the lowest set bit, so 0xFF000000 takes 8 rounds.
  for (; v; v &= v - 1) n++;
  return n;
}

struct BmpLayout {
  u32 width = 0;
  u32 height = 0;
  bool topDown = false;
  u32 bits = 0;
  u32 compression = kRgb;
  u64 paletteAt = 0;
  u32 paletteEntryBytes = 4;
  u32 colours = 0;
  Field fields[4];  // red, green, blue, alpha
  u64 pixelsAt = 0;
};

// The masks lie in the file in the order of BmpLayout's fields, so a count of 3 leaves alpha
// absent.
s32 ReadMasks(ByteView f, u64 at, u32 count, BmpLayout* b) {
  if (!f.Has(at, 4ull * count)) return KIT_ERR_TRUNCATED;
  for (u32 i = 0; i < count; i++)
    if (!MakeField(f.Le32(at + 4 * i), &b->fields[i])) return KIT_ERR_CORRUPT;
  return KIT_OK;
}

s32 ParseBmp(ByteView f, BmpLayout* b) {
  if (f.size < 2 || f.U8(0) != 'B' || f.U8(1) != 'M') return KIT_ERR_NOT_FORMAT;
  // 18 bytes: the file header and the size field that tells which header follows.
  if (!f.Has(0, kFileHeaderBytes + 4)) return KIT_ERR_TRUNCATED;
  const u32 headerBytes = f.Le32(kFileHeaderBytes);
  const bool core = headerBytes == kCoreHeaderBytes;
  const bool os2 = headerBytes == 64;
  if (!core && headerBytes != 40 && headerBytes != 52 && headerBytes != 56 && !os2 && headerBytes != 108 &&
      headerBytes != 124)
    return KIT_ERR_UNSUPPORTED;
  if (!f.Has(kFileHeaderBytes, headerBytes)) return KIT_ERR_TRUNCATED;
  const u64 h = kFileHeaderBytes;
  // 64 bits wide, so that negating a height of -2147483648 below cannot overflow.
  s64 width, height;
  if (core) {
    width = f.Le16(h + 4);
    height = f.Le16(h + 6);
    b->bits = f.Le16(h + 10);
    b->paletteEntryBytes = 3;
  } else {
    // The cast through s32 keeps the sign: a negative height marks top-down rows, a negative width
    // is refused.
    width = static_cast<s32>(f.Le32(h + 4));
    height = static_cast<s32>(f.Le32(h + 8));
    b->bits = f.Le16(h + 14);
    b->compression = f.Le32(h + 16);
  }
  if (height < 0) {
    b->topDown = true;
    height = -height;
  }
  if (width <= 0 || height <= 0) return KIT_ERR_SIZE;
  s32 r = KitCheckSize(static_cast<u64>(width), static_cast<u64>(height));
  if (r != KIT_OK) return r;
  b->width = static_cast<u32>(width);
  b->height = static_cast<u32>(height);

  const u32 bits = b->bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return KIT_ERR_UNSUPPORTED;
  switch (b->compression) {
    case kRgb: break;
    case kRle8:
      if (bits != 8) return KIT_ERR_CORRUPT;
      break;
    case kRle4:
      if (bits != 4) return KIT_ERR_CORRUPT;
      break;
    case kBitFields:
    case kAlphaBitFields:
      if (os2) return KIT_ERR_UNSUPPORTED;  // there, 3 names a fax coding
      if (bits != 16 && bits != 32) return KIT_ERR_CORRUPT;
      break;
    default: return KIT_ERR_UNSUPPORTED;
  }

  u64 afterHeader = h + headerBytes;
  const bool fields = b->compression == kBitFields || b->compression == kAlphaBitFields;
  if (fields) {
    // INFO headers keep the masks after the header; later headers inside it.
    const u32 count = b->compression == kAlphaBitFields ? 4 : headerBytes >= 56 ? 4 : 3;
    // Both cases give offset 54, but only after a 40-byte header do the masks take extra room.
    // Three of them move the palette and the default pixel start from 54 to 66.
    const u64 at = headerBytes == kInfoHeaderBytes ? afterHeader : h + kInfoHeaderBytes;
    r = ReadMasks(f, at, count, b);
    if (r != KIT_OK) return r;
    if (headerBytes == kInfoHeaderBytes) afterHeader += 4ull * count;
    // An alpha mask alone is not enough; at least one colour must be present.
    if (!b->fields[0].mask && !b->fields[1].mask && !b->fields[2].mask) return KIT_ERR_CORRUPT;
  } else if (bits == 16) {
    // Without masks, 16 bits mean five bits per colour with the top bit unused.
    MakeField(0x7C00, &b->fields[0]);
    MakeField(0x03E0, &b->fields[1]);
    MakeField(0x001F, &b->fields[2]);
  } else if (bits == 32) {
    // The fourth byte gets no field here, so LoadRows gives these pixels an alpha of 255.
    MakeField(0xFF0000, &b->fields[0]);
    MakeField(0x00FF00, &b->fields[1]);
    MakeField(0x0000FF, &b->fields[2]);
  }

  b->paletteAt = afterHeader;
  u64 pixelsAt = f.Le32(10);
  if (bits <= 8) {
    // A core header has no colour count, so its palette is always the full one for the depth.
    u32 used = core ? 0 : f.Le32(h + 32);
    if (used > 256) return KIT_ERR_PALETTE;
    // A count of 0 means the full palette, 16 entries for 4 bits. If the pixels start at 118 and
    // the palette at 54 with 4-byte entries, the 64 bytes between them cut it to 16.
    u32 colours = used ? used : 1u << bits;
    // Some writers leave out palette entries that the pixel offset has no room for.
    if (pixelsAt > b->paletteAt && pixelsAt < b->paletteAt + static_cast<u64>(colours) * b->paletteEntryBytes)
      colours = static_cast<u32>((pixelsAt - b->paletteAt) / b->paletteEntryBytes);
    if (!f.Has(b->paletteAt, static_cast<u64>(colours) * b->paletteEntryBytes)) return KIT_ERR_TRUNCATED;
    b->colours = colours;
  }
  // An offset of 0 means the pixels follow the palette directly: 54 + 256 x 4 = 1078 for a full
  // 8-bit palette.
  if (pixelsAt == 0) pixelsAt = b->paletteAt + static_cast<u64>(b->colours) * b->paletteEntryBytes;
  // Only the start is checked here; the loaders check the pixel data, so BmpInfo still answers for
  // a file cut short within its pixels.
  if (pixelsAt > f.size) return KIT_ERR_TRUNCATED;
  b->pixelsAt = pixelsAt;
  return KIT_OK;
}

s32 BmpInfo(ByteView f, KitInfo* info) {
  memset(info, 0, sizeof(*info));
  BmpLayout b;
  s32 r = ParseBmp(f, &b);
  if (r != KIT_OK) return r;
  info->Width = b.width;
  info->Height = b.height;
  info->Bits = b.bits;
  info->AlphaBits = CountBits(b.fields[3].mask);
  info->Colours = b.colours;
  info->Frames = 1;
  return KIT_OK;
}

// In a bottom-up file of 3 rows, file row 0 is picture row 2.
u32 PictureRow(const BmpLayout& b, u32 fileRow) { return b.topDown ? fileRow : b.height - 1 - fileRow; }

s32 LoadRows(ByteView f, const BmpLayout& b, PictureWriter* w) {
  const u64 stride = KitPitch(b.width, b.bits);
  // One check covers the whole pixel block; the loop below reads its rows without further checks.
  if (!f.Has(b.pixelsAt, stride * b.height)) return KIT_ERR_TRUNCATED;
  KitBlock<u8> row;
  // One buffer serves both uses: a row of indices, or 3 bytes of colour per pixel followed by a
  // plane of 1 alpha byte per pixel.
  if (!row.Take(static_cast<u64>(b.width) * 4)) return KIT_ERR_MEMORY;
  for (u32 r = 0; r < b.height; r++) {
    const u8* src = f.data + b.pixelsAt + r * stride;
    const u32 y = PictureRow(b, r);
    if (b.bits <= 8) {
      KitUnpackIndices(src, b.bits, b.width, row.p);
      w->IndexRow(y, row.p);
      continue;
    }
    if (b.bits == 24) {
      w->BgrRow(y, src);
      continue;
    }
    u8* bgr = row.p;
    u8* alpha = row.p + static_cast<size_t>(b.width) * 3;
    for (u32 x = 0; x < b.width; x++) {
      // The top byte is widened to u32 before its shift because a value of 128 or more would reach
      // the sign bit of an int.
      const u32 px = b.bits == 16 ? src[2 * x] | (src[2 * x + 1] << 8)
                                  : src[4 * x] | (src[4 * x + 1] << 8) | (src[4 * x + 2] << 16) |
                                        (static_cast<u32>(src[4 * x + 3]) << 24);
      // The fields are ordered red, green, blue and the row is blue first, hence the reversed
      // indices.
      bgr[3 * x] = FieldValue(b.fields[2], px);
      bgr[3 * x + 1] = FieldValue(b.fields[1], px);
      bgr[3 * x + 2] = FieldValue(b.fields[0], px);
      alpha[x] = b.fields[3].max ? FieldValue(b.fields[3], px) : 255;
    }
    w->BgrRow(y, bgr);
    w->AlphaRow(y, alpha);
  }
  return KIT_OK;
}

// RLE8 and RLE4: counted runs and escapes (end of line, end of picture, a jump, literal
// groups padded to 16 bits). Pixels nobody sets keep index 0.
s32 LoadRle(ByteView f, const BmpLayout& b, PictureWriter* w) {
  const bool four = b.compression == kRle4;
  w->FillIndex(0);
  u64 at = b.pixelsAt;
  u32 x = 0, y = 0;  // y counts rows in file order
  auto put = [&](u8 index) {
    if (y < b.height) w->PutIndex(x, PictureRow(b, y), index);
    x++;
  };
  // Ends at the end-of-picture escape or once y passes the last row. Data that runs out before
  // either is an error, even if every pixel has been set.
  while (y < b.height) {
    if (!f.Has(at, 2)) return KIT_ERR_TRUNCATED;
    const u32 count = f.U8(at);
    const u32 value = f.U8(at + 1);
    at += 2;
    if (count > 0) {
      // In RLE4 a run alternates the two halves of its byte, high half first: count 5 with value
      // 0x12 gives 1, 2, 1, 2, 1.
      for (u32 i = 0; i < count; i++) put(static_cast<u8>(four ? (i & 1 ? value & 15 : value >> 4) : value));
      continue;
    }
    if (value == 0) {
      // Only this escape and the jump change the row; a run that reaches the right edge does not
      // start a new one.
      x = 0;
      y++;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      if (!f.Has(at, 2)) return KIT_ERR_TRUNCATED;
      // A jump is relative to the current position, and its rows count in file order, which is
      // upwards in a bottom-up picture.
      x += f.U8(at);
      y += f.U8(at + 1);
      at += 2;
    } else {
      // Five literal RLE4 pixels take 3 bytes, and the padding below moves on by 4.
      const u32 bytes = four ? (value + 1) / 2 : value;
      if (!f.Has(at, bytes)) return KIT_ERR_TRUNCATED;
      for (u32 i = 0; i < value; i++) {
        const u32 v = four ? f.U8(at + i / 2) : f.U8(at + i);
        put(static_cast<u8>(four ? (i & 1 ? v & 15 : v >> 4) : v));
      }
      at += bytes + (bytes & 1);
    }
  }
  return KIT_OK;
}

s32 BmpLoad(ByteView f, KitImage* image, KitImage* alpha) {
  BmpLayout b;
  s32 r = ParseBmp(f, &b);
  if (r != KIT_OK) return r;
  PictureWriter w;
  r = w.Begin(image, alpha, b.width, b.height, b.bits <= 8);
  if (r != KIT_OK) return r;
  if (b.bits <= 8) {
    KitRgbQuad pal[256] = {};
    for (u32 i = 0; i < b.colours; i++) {
      // Entries are blue, green, red; the fourth byte of a 4-byte entry is skipped by the step
      // alone.
      const u64 at = b.paletteAt + static_cast<u64>(i) * b.paletteEntryBytes;
      pal[i].Blue = f.U8(at);
      pal[i].Green = f.U8(at + 1);
      pal[i].Red = f.U8(at + 2);
    }
    w.SetPalette(pal, b.colours);
  }
  r = b.compression == kRle8 || b.compression == kRle4 ? LoadRle(f, b, &w) : LoadRows(f, b, &w);
  if (r != KIT_OK) return r;
  return w.Finish();
}

s32 BmpSave(const KitImage* image, s32 option, OutBuffer* out) {
  s32 r = KitCheckImage(image);
  if (r != KIT_OK) return r;
  if (option != KIT_BMP_PLAIN) return KIT_ERR_OPTION;
  const u32 colours = image->Bits == 8 ? image->Colours : 0;
  // For 256 colours this is 14 + 40 + 1024 = 1078. The order of the writes below must match it.
  const u32 pixelsAt = kFileHeaderBytes + kInfoHeaderBytes + colours * 4;
  const u64 pixelBytes = static_cast<u64>(image->Pitch) * image->Height;
  out->Put8('B');
  out->Put8('M');
  out->PutLe32(static_cast<u32>(pixelsAt + pixelBytes));
  out->PutLe32(0);
  out->PutLe32(pixelsAt);
  out->PutLe32(kInfoHeaderBytes);
  out->PutLe32(image->Width);
  // A positive height declares bottom-up rows, which is how a KitImage stores them.
  out->PutLe32(image->Height);
  out->PutLe16(1);
  out->PutLe16(image->Bits);
  out->PutLe32(kRgb);
  out->PutLe32(static_cast<u32>(pixelBytes));
  // The field counts pixels per metre: 72 / 0.0254 is about 2835.
  out->PutLe32(2835);  // 72 dots per inch
  out->PutLe32(2835);
  out->PutLe32(colours);
  out->PutLe32(0);
  for (u32 i = 0; i < colours; i++) {
    const KitRgbQuad& q = image->Palette[i];
    out->Put8(q.Blue);
    out->Put8(q.Green);
    out->Put8(q.Red);
    out->Put8(0);
  }
  // A KitImage's rows are already the file's rows: bottom-up, padded to 4 bytes.
  out->Put(image->Pixels, static_cast<size_t>(pixelBytes));
  // The writes above are not checked one by one; the buffer is asked once, at the end.
  return out->Failed() ? KIT_ERR_MEMORY : KIT_OK;
}

}  // namespace

const KitFormat kKitBmp = {"BMP", BmpInfo, BmpLoad, BmpSave};
