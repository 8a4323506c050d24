// TIFF: the first image of little- or big-endian files, in strips of contiguous samples,
// uncompressed, LZW (with the horizontal predictor), PackBits or Deflate; white-is-zero and
// black-is-zero gray, RGB and palette pictures, with extra (alpha) samples. Saves 8 bits with
// a colour map and 24-bit RGB, uncompressed, LZW or PackBits.
#include <string.h>

#include "media/imaging/formats.h"
#include "media/imaging/kit_inflate.h"
#include "media/imaging/kit_lzw.h"
#include "media/imaging/kit_picture.h"

namespace {

// The two resolution tags and the resolution unit are written by TiffSave but not looked up by
// ParseTiff.
enum : u32 {
  kTagWidth = 256,
  kTagHeight = 257,
  kTagBitsPerSample = 258,
  kTagCompression = 259,
  kTagPhotometric = 262,
  kTagFillOrder = 266,
  kTagStripOffsets = 273,
  kTagSamplesPerPixel = 277,
  kTagRowsPerStrip = 278,
  kTagStripByteCounts = 279,
  kTagXResolution = 282,
  kTagYResolution = 283,
  kTagPlanarConfig = 284,
  kTagResolutionUnit = 296,
  kTagPredictor = 317,
  kTagColorMap = 320,
  kTagTileWidth = 322,
  kTagTileOffsets = 324,
  kTagExtraSamples = 338,
  kTagSampleFormat = 339,
};
// Both Deflate codes are decoded the same way, by the default branch in TiffLoad.
enum : u32 { kNone = 1, kLzw = 5, kDeflate = 8, kPackBits = 32773, kOldDeflate = 32946 };
enum : u32 { kWhiteIsZero = 0, kBlackIsZero = 1, kRgb = 2, kPalette = 3 };
enum : u32 { kTypeByte = 1, kTypeShort = 3, kTypeLong = 4, kTypeRational = 5 };

// Bytes per value of a field type; 0 marks an unknown type, which ReadEntries rejects for the tags
// it was asked for.
u32 TypeBytes(u32 type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

class TiffReader {
 public:
  explicit TiffReader(ByteView f) : f_(f) {}
  ByteView file() const { return f_; }
  // ParseTiff sets this from the first two bytes; it must be right before any U16 or U32 call,
  // since both choose their byte order by it.
  bool bigEndian = false;
  u32 U16(u64 at) const { return bigEndian ? f_.Be16(at) : f_.Le16(at); }
  u32 U32(u64 at) const { return bigEndian ? f_.Be32(at) : f_.Le32(at); }

 private:
  ByteView f_;
};

// One directory entry: where its values are and how to read them.
struct Entry {
  u32 type = 0;
  u32 count = 0;
  // Points into the directory entry itself when the values fit there, otherwise to where the
  // entry's offset leads.
  u64 at = 0;  // the first value
  bool present = false;
};

struct TiffLayout {
  u32 width = 0, height = 0;
  u32 bits = 1;  // per sample
  u32 samples = 1;
  u32 photometric = kBlackIsZero;
  u32 compression = kNone;
  u32 predictor = 1;
  u32 rowsPerStrip = 0;
  u32 strips = 0;
  u32 colourSamples = 1;
  // These keep places in the file, not values, so they have to be read through the same TiffReader
  // that ParseTiff used.
  Entry offsets, counts, colourMap;
};

// Value i of an integer entry (BYTE, SHORT or LONG); the caller has checked that it exists.
u32 Value(const TiffReader& t, const Entry& e, u32 i) {
  // A type other than BYTE or SHORT is read as LONG, so callers need to have settled the type
  // before.
  switch (e.type) {
    case kTypeByte: return t.file().U8(e.at + i);
    case kTypeShort: return t.U16(e.at + 2ull * i);
    default: return t.U32(e.at + 4ull * i);
  }
}

bool IsInteger(const Entry& e) { return e.type == kTypeByte || e.type == kTypeShort || e.type == kTypeLong; }

// Fills entries[j] for tags[j] in one pass over the directory. Tags not asked for are skipped
// unchecked, a missing tag leaves present false, and the last of several entries with one tag
// wins.
s32 ReadEntries(const TiffReader& t, u64 ifd, Entry* entries, const u32* tags, u32 tagCount) {
  ByteView f = t.file();
  if (!f.Has(ifd, 2)) return KIT_ERR_TRUNCATED;
  const u32 n = t.U16(ifd);
  // A directory is a 2-byte count and 12 bytes per entry: tag at 0, type at 2, count at 4, value
  // or offset at 8.
  if (!f.Has(ifd + 2, 12ull * n)) return KIT_ERR_TRUNCATED;
  for (u32 k = 0; k < n; k++) {
    const u64 e = ifd + 2 + 12ull * k;
    const u32 tag = t.U16(e);
    for (u32 j = 0; j < tagCount; j++) {
      if (tags[j] != tag) continue;
      Entry& out = entries[j];
      out.type = t.U16(e + 2);
      out.count = t.U32(e + 4);
      const u32 size = TypeBytes(out.type);
      if (size == 0 || out.count == 0) return KIT_ERR_CORRUPT;
      // In 64 bits, because 8 bytes times a 32-bit count can pass 4 GB and would wrap to a small
      // size that slips through the range check.
      const u64 bytes = static_cast<u64>(size) * out.count;
      // Two SHORTs take 4 bytes and sit in the entry at e + 8; three take 6, so those 4 bytes hold
      // their offset instead.
      out.at = bytes <= 4 ? e + 8 : t.U32(e + 8);
      // Covers the whole array, which is why Value can read any index below count without a test
      // of its own.
      if (!f.Has(out.at, bytes)) return KIT_ERR_TRUNCATED;
      out.present = true;
    }
  }
  return KIT_OK;
}

s32 ParseTiff(ByteView f, TiffReader* t, TiffLayout* L) {
  if (f.size < 4) return KIT_ERR_NOT_FORMAT;
  if (f.U8(0) == 'I' && f.U8(1) == 'I' && f.Le16(2) == 42) {
    t->bigEndian = false;
  } else if (f.U8(0) == 'M' && f.U8(1) == 'M' && f.Be16(2) == 42) {
    t->bigEndian = true;
  } else {
    return KIT_ERR_NOT_FORMAT;
  }
  if (!f.Has(0, 8)) return KIT_ERR_TRUNCATED;
  const u32 tags[] = {kTagWidth,       kTagHeight,       kTagBitsPerSample,   kTagCompression,  kTagPhotometric,
                      kTagFillOrder,   kTagStripOffsets, kTagSamplesPerPixel, kTagRowsPerStrip, kTagStripByteCounts,
                      kTagPlanarConfig, kTagPredictor,   kTagColorMap,        kTagTileWidth,    kTagTileOffsets,
                      kTagExtraSamples, kTagSampleFormat};
  // The names index e and must stay in the same order as tags above; kTags, being last, is their
  // number.
  enum { W, H, BPS, COMP, PHOTO, FILL, OFFS, SPP, RPS, COUNTS, PLANAR, PRED, CMAP, TILE, TILEOFFS, EXTRA, FORMAT,
         kTags };
  Entry e[kTags];
  s32 r = ReadEntries(*t, t->U32(4), e, tags, kTags);
  if (r != KIT_OK) return r;
  const int integers[] = {W, H, BPS, COMP, PHOTO, FILL, OFFS, SPP, RPS, COUNTS, PLANAR, PRED};
  for (int i : integers)
    if (e[i].present && !IsInteger(e[i])) return KIT_ERR_CORRUPT;
  // The first value of a tag, or the default when it is absent. ReadEntries refuses empty entries,
  // so a present one has a value 0.
  auto one = [&](int i, u32 def) { return e[i].present ? Value(*t, e[i], 0) : def; };
  L->compression = one(COMP, kNone);
  L->predictor = one(PRED, 1);
  // The forms this reader does not take are told apart before the fields they do without
  // (tiles have no strips, old JPEG data no strip offsets) are missed as damage.
  if (e[TILE].present || e[TILEOFFS].present || one(PLANAR, 1) != 1 || one(FILL, 1) != 1)
    return KIT_ERR_UNSUPPORTED;
  if (e[FORMAT].present && Value(*t, e[FORMAT], 0) != 1) return KIT_ERR_UNSUPPORTED;
  if (L->compression != kNone && L->compression != kLzw && L->compression != kDeflate &&
      L->compression != kOldDeflate && L->compression != kPackBits)
    return KIT_ERR_UNSUPPORTED;
  if (L->predictor != 1 && L->predictor != 2) return KIT_ERR_UNSUPPORTED;
  if (!e[W].present || !e[H].present || !e[OFFS].present) return KIT_ERR_CORRUPT;
  L->width = one(W, 0);
  L->height = one(H, 0);
  r = KitCheckSize(L->width, L->height);
  if (r != KIT_OK) return r;
  L->samples = one(SPP, 1);
  L->bits = one(BPS, 1);
  if (e[BPS].present) {
    // A single value stands for all samples; otherwise there must be at least one for each, as the
    // loop below reads them.
    if (e[BPS].count != 1 && e[BPS].count < L->samples) return KIT_ERR_CORRUPT;
    for (u32 i = 1; i < e[BPS].count && i < L->samples; i++)
      if (Value(*t, e[BPS], i) != L->bits) return KIT_ERR_UNSUPPORTED;
  }
  L->photometric = one(PHOTO, e[CMAP].present ? kPalette : kBlackIsZero);
  const u32 bits = L->bits;
  switch (L->photometric) {
    case kWhiteIsZero:
    case kBlackIsZero:
      L->colourSamples = 1;
      if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return KIT_ERR_UNSUPPORTED;
      // Below 8 bits Convert unpacks a row as bare indices, with no room for a second sample
      // between them.
      if (L->samples > 1 && bits < 8) return KIT_ERR_UNSUPPORTED;
      break;
    case kRgb:
      L->colourSamples = 3;
      if (bits != 8 && bits != 16) return KIT_ERR_UNSUPPORTED;
      break;
    case kPalette:
      L->colourSamples = 1;
      if ((bits != 1 && bits != 2 && bits != 4 && bits != 8) || L->samples != 1) return KIT_ERR_UNSUPPORTED;
      // The map holds the reds, then the greens, then the blues, so 4-bit pictures need 3 << 4 =
      // 48 values. TiffLoad relies on this when it reads them.
      if (!e[CMAP].present || e[CMAP].type != kTypeShort || e[CMAP].count < 3u << bits) return KIT_ERR_CORRUPT;
      L->colourMap = e[CMAP];
      break;
    default: return KIT_ERR_UNSUPPORTED;
  }
  if (L->samples < L->colourSamples || L->samples > 8) return KIT_ERR_CORRUPT;
  // UndoPredictor adds whole bytes or 16-bit values and has no form for packed samples.
  if (L->predictor == 2 && bits != 8 && bits != 16) return KIT_ERR_UNSUPPORTED;
  L->rowsPerStrip = one(RPS, L->height);
  // Zero or more rows than the picture has means one strip. This also keeps the next line from
  // dividing by zero.
  if (L->rowsPerStrip == 0 || L->rowsPerStrip > L->height) L->rowsPerStrip = L->height;
  // Rounds up: 100 rows at 30 per strip give 129 / 30 = 4 strips, the last with 10 rows.
  L->strips = (L->height + L->rowsPerStrip - 1) / L->rowsPerStrip;
  L->offsets = e[OFFS];
  if (L->offsets.count < L->strips) return KIT_ERR_CORRUPT;
  if (e[COUNTS].present) {
    L->counts = e[COUNTS];
    if (L->counts.count < L->strips) return KIT_ERR_CORRUPT;
  } else if (L->compression != kNone || L->strips != 1) {
    // Without byte counts a strip's size can be worked out only when the data is uncompressed, and
    // TiffLoad does so just for a single strip.
    return KIT_ERR_CORRUPT;
  }
  return KIT_OK;
}

// Rows are padded to a whole byte: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes.
u64 RowBytes(const TiffLayout& L) { return (static_cast<u64>(L.width) * L.samples * L.bits + 7) / 8; }

// Colour bits as stored; a gray picture with an extra sample counts as 24 bits, since it
// loads as colours with alpha on top like every picture with alpha. Gray of 16-bit samples
// loads as 8-bit levels, and counts 8: 16 would read as a 16-bit colour picture.
u32 InfoBits(const TiffLayout& L) {
  if (L.photometric == kRgb) return 3 * L.bits;
  if (L.samples > 1) return 24;
  return L.bits > 8 ? 8 : L.bits;
}

s32 TiffInfo(ByteView f, KitInfo* info) {
  memset(info, 0, sizeof(*info));
  TiffReader t(f);
  TiffLayout L;
  s32 r = ParseTiff(f, &t, &L);
  if (r != KIT_OK) return r;
  info->Width = L.width;
  info->Height = L.height;
  info->Bits = InfoBits(L);
  info->AlphaBits = L.samples > L.colourSamples ? L.bits : 0;
  info->Colours = L.photometric == kPalette ? 1u << L.bits : 0;
  info->Frames = 1;
  info->BitsPerSample = L.bits;
  info->SamplesPerPixel = L.samples;
  info->Photometric = L.photometric;
  return KIT_OK;
}

// Collects decoded strip bytes into rows and converts each full row.
struct RowAssembler {
  // The pointers are borrowed: TiffLoad owns the layout, the reader, the writer and the four
  // buffers, and keeps them alive while decoding runs.
  const TiffLayout* L;
  const TiffReader* t;
  PictureWriter* w;
  u8* row;        // RowBytes
  u8* indices;    // width
  u8* bgr;        // width * 3
  u8* alpha;      // width
  u64 rowBytes;
  // Bytes of the current row received so far; decoders may hand over pieces that end in the middle
  // of a row.
  u64 filled = 0;
  u32 y = 0;      // the next picture row
  u32 stripEnd = 0;  // rows of the strips begun so far

  // The top byte of sample k of pixel x (8- and 16-bit samples).
  u8 Sample(u32 x, u32 k) const {
    const u64 i = static_cast<u64>(x) * L->samples + k;
    if (L->bits == 8) return row[i];
    return t->bigEndian ? row[2 * i] : row[2 * i + 1];
  }

  void UndoPredictor() {
    // Each sample was stored as the difference from the same sample one pixel to the left, n
    // places back. Going left to right matters, since the neighbour must already be restored: 10
    // 20 30, 1 2 3 becomes 10 20 30, 11 22 33. Sums wrap at 256.
    const u32 n = L->samples;
    if (L->bits == 8) {
      for (u64 i = n; i < static_cast<u64>(L->width) * n; i++) row[i] = static_cast<u8>(row[i] + row[i - n]);
      return;
    }
    // 16-bit sums need the carry between bytes (0x00FF + 1 = 0x0100). The result goes back in the
    // file's byte order because Sample expects it so.
    const u32 hi = t->bigEndian ? 0 : 1, lo = 1 - hi;
    for (u64 i = n; i < static_cast<u64>(L->width) * n; i++) {
      const u32 prev = (row[2 * (i - n) + hi] << 8) | row[2 * (i - n) + lo];
      const u32 v = ((row[2 * i + hi] << 8) | row[2 * i + lo]) + prev;
      row[2 * i + hi] = static_cast<u8>(v >> 8);
      row[2 * i + lo] = static_cast<u8>(v);
    }
  }

  void Convert() {
    // Has to come first: up to here the row holds differences, not samples.
    if (L->predictor == 2) UndoPredictor();
    const u32 width = L->width;
    if (L->photometric == kRgb) {
      for (u32 x = 0; x < width; x++) {
        bgr[3 * x] = Sample(x, 2);
        bgr[3 * x + 1] = Sample(x, 1);
        bgr[3 * x + 2] = Sample(x, 0);
        alpha[x] = L->samples > 3 ? Sample(x, 3) : 255;
      }
      w->BgrRow(y, bgr);
      w->AlphaRow(y, alpha);
      return;
    }
    if (L->bits < 8) {
      // alpha stays unset on this path, which is fine because ParseTiff allows packed samples only
      // with one sample per pixel.
      KitUnpackIndices(row, L->bits, width, indices);
    } else {
      for (u32 x = 0; x < width; x++) {
        indices[x] = Sample(x, 0);
        alpha[x] = L->samples > 1 ? Sample(x, 1) : 255;
      }
    }
    w->IndexRow(y, indices);
    if (L->samples > 1) w->AlphaRow(y, alpha);
  }

  // The sink the decoders write to, in pieces of any length. It returns false once the strip's
  // last row is complete, which tells the decoder to stop; bytes beyond that row are dropped.
  static bool Put(void* context, const u8* bytes, u32 count) {
    RowAssembler* a = static_cast<RowAssembler*>(context);
    while (count > 0 && a->y < a->stripEnd) {
      u64 n = a->rowBytes - a->filled;
      if (n > count) n = count;
      memcpy(a->row + a->filled, bytes, static_cast<size_t>(n));
      a->filled += n;
      bytes += n;
      count -= static_cast<u32>(n);
      if (a->filled == a->rowBytes) {
        a->Convert();
        a->filled = 0;
        a->y++;
      }
    }
    return a->y < a->stripEnd;
  }
};

s32 DecodePackBits(ByteView data, KitSink sink) {
  u64 at = 0;
  u8 run[128];
  while (at < data.size) {
    // Read as signed: 0 to 127 copies n + 1 bytes, -1 to -127 repeats the next byte 1 - n times,
    // and -128 is skipped. So 0xFE is -2 and gives 3 copies.
    const s32 n = static_cast<s8>(data.U8(at++));
    if (n >= 0) {
      // Data that ends early is not reported here; TiffLoad sees the missing rows when y falls
      // short of stripEnd.
      if (!data.Has(at, n + 1)) return KIT_OK;
      if (!sink.put(sink.context, data.data + at, n + 1)) return KIT_OK;
      at += n + 1;
    } else if (n != -128) {
      if (at >= data.size) return KIT_OK;
      memset(run, data.U8(at++), 1 - n);
      if (!sink.put(sink.context, run, 1 - n)) return KIT_OK;
    }
  }
  return KIT_OK;
}

s32 TiffLoad(ByteView f, KitImage* image, KitImage* alpha) {
  TiffReader t(f);
  TiffLayout L;
  s32 r = ParseTiff(f, &t, &L);
  if (r != KIT_OK) return r;
  PictureWriter w;
  r = w.Begin(image, alpha, L.width, L.height, L.photometric != kRgb);
  if (r != KIT_OK) return r;
  if (L.photometric == kPalette) {
    KitRgbQuad pal[256] = {};
    const u32 colours = 1u << L.bits;
    for (u32 i = 0; i < colours; i++) {
      // Map values have 16 bits and the palette 8, so the top byte is kept.
      pal[i].Red = static_cast<u8>(Value(t, L.colourMap, i) >> 8);
      pal[i].Green = static_cast<u8>(Value(t, L.colourMap, colours + i) >> 8);
      pal[i].Blue = static_cast<u8>(Value(t, L.colourMap, 2 * colours + i) >> 8);
    }
    w.SetPalette(pal, colours);
  } else if (L.photometric != kRgb) {
    // 16-bit gray uses the 8-bit ramp as well, since Sample has already cut it to the top byte.
    w.SetGrayRamp(L.bits < 8 ? L.bits : 8, L.photometric == kWhiteIsZero);
  }
  KitBlock<u8> row, indices, bgr, alphaRow;
  const u64 rowBytes = RowBytes(L);
  if (!row.Take(rowBytes) || !indices.Take(L.width) || !bgr.Take(static_cast<u64>(L.width) * 3) ||
      !alphaRow.Take(L.width))
    return KIT_ERR_MEMORY;
  // The values follow the order of the fields; filled, y and stripEnd start at 0 by their
  // defaults.
  RowAssembler a{&L, &t, &w, row.p, indices.p, bgr.p, alphaRow.p, rowBytes};
  for (u32 s = 0; s < L.strips; s++) {
    const u64 at = Value(t, L.offsets, s);
    // The last strip may be shorter: with 100 rows at 30 per strip, strip 3 has 100 - 90 = 10.
    const u32 rows = L.height - s * L.rowsPerStrip < L.rowsPerStrip ? L.height - s * L.rowsPerStrip : L.rowsPerStrip;
    const u64 needed = rowBytes * rows;
    const u64 bytes = L.counts.present ? Value(t, L.counts, s) : needed;
    if (!f.Has(at, bytes)) return KIT_ERR_TRUNCATED;
    ByteView strip = f.Sub(at, bytes);
    a.filled = 0;
    // y is already the first row of this strip, because the check at the end of the loop ended the
    // load if the strip before fell short.
    a.stripEnd = a.y + rows;
    const KitSink sink{&a, RowAssembler::Put};
    switch (L.compression) {
      case kNone:
        if (bytes < needed) return KIT_ERR_TRUNCATED;
        // Passes needed rather than bytes, so surplus bytes at the end of a strip are ignored.
        RowAssembler::Put(&a, strip.data, static_cast<u32>(needed));
        break;
      case kLzw: r = LzwDecode(strip, 8, LzwFlavour::kTiff, sink); break;
      case kPackBits: r = DecodePackBits(strip, sink); break;
      default: r = KitInflate(strip, sink); break;
    }
    if (r != KIT_OK) return r;
    // The decoders can return KIT_OK on short data, so this is where an incomplete strip is
    // caught.
    if (a.y != a.stripEnd) return L.compression == kNone ? KIT_ERR_TRUNCATED : KIT_ERR_CODING;
  }
  return w.Finish();
}

// ---- Saving

void PackBitsRow(const u8* src, u32 count, OutBuffer* out) {
  for (u32 i = 0; i < count;) {
    u32 n = 1;
    while (i + n < count && n < 128 && src[i + n] == src[i]) n++;
    if (n > 1) {
      // The signed form of 1 - n: 3 equal bytes give 254, which is -2. With n from 2 to 128 the
      // byte runs from 255 down to 129, so the skipped value 128 is not produced.
      out->Put8(static_cast<u32>(257 - n) & 0xFF);
      out->Put8(src[i]);
      i += n;
      continue;
    }
    // Ends the literal group just before two equal bytes, leaving them to start a run.
    n = 1;
    while (i + n < count && n < 128 && !(i + n + 1 < count && src[i + n] == src[i + n + 1])) n++;
    out->Put8(n - 1);
    out->Put(src + i, n);
    i += n;
  }
}

struct OutEntry {
  u32 tag, type, count, value;  // value: the value itself or the offset of the values
};

s32 TiffSave(const KitImage* image, s32 option, OutBuffer* out) {
  s32 r = KitCheckImage(image);
  if (r != KIT_OK) return r;
  if (option != KIT_TIF_PLAIN && option != KIT_TIF_LZW && option != KIT_TIF_PACKBITS) return KIT_ERR_OPTION;
  const bool rgb = image->Bits == 24;
  const u32 samples = rgb ? 3 : 1;
  const u32 rowBytes = image->Width * samples;
  // Aims at strips of up to 8192 bytes: a 640-pixel RGB row has 1920, giving 4 rows per strip.
  // Wider rows get a strip each.
  const u32 rowsPerStrip = rowBytes >= 8192 ? 1 : 8192 / rowBytes;
  const u32 strips = (image->Height + rowsPerStrip - 1) / rowsPerStrip;
  KitBlock<u32> stripAt, stripBytes;
  KitBlock<u8> stripData;
  if (!stripAt.Take(strips) || !stripBytes.Take(strips) ||
      !stripData.Take(static_cast<u64>(rowBytes) * rowsPerStrip))
    return KIT_ERR_MEMORY;

  out->Put("II*\0", 4);
  out->PutLe32(0);  // the directory's offset, set at the end
  for (u32 s = 0; s < strips; s++) {
    const u32 first = s * rowsPerStrip;
    const u32 rows = image->Height - first < rowsPerStrip ? image->Height - first : rowsPerStrip;
    for (u32 k = 0; k < rows; k++) {
      u8* dst = stripData.p + static_cast<size_t>(k) * rowBytes;
      const u8* src = KitImageRow(image, first + k);
      if (!rgb) {
        memcpy(dst, src, rowBytes);
        continue;
      }
      // The image keeps blue first, while TIFF stores red first.
      for (u32 x = 0; x < image->Width; x++) {
        dst[3 * x] = src[3 * x + 2];
        dst[3 * x + 1] = src[3 * x + 1];
        dst[3 * x + 2] = src[3 * x];
      }
    }
    const size_t start = out->Size();
    stripAt.p[s] = static_cast<u32>(start);
    const u64 bytes = static_cast<u64>(rowBytes) * rows;
    if (option == KIT_TIF_LZW) {
      LzwEncode(stripData.p, bytes, 8, LzwFlavour::kTiff, out);
    } else if (option == KIT_TIF_PACKBITS) {
      // Packed row by row, so no packet crosses from one row into the next.
      for (u32 k = 0; k < rows; k++) PackBitsRow(stripData.p + static_cast<size_t>(k) * rowBytes, rowBytes, out);
    } else {
      out->Put(stripData.p, static_cast<size_t>(bytes));
    }
    // Taken before the padding byte below, which is not part of the strip's data.
    stripBytes.p[s] = static_cast<u32>(out->Size() - start);
    if (out->Size() & 1) out->Put8(0);  // values start on word boundaries
  }
  // Values too large for their entries.
  auto place = [&](const void* src, size_t n) {
    // Returns where the values begin. They are written as they lie in memory, so the machine must
    // be little-endian to agree with the II header.
    const u32 at = static_cast<u32>(out->Size());
    out->Put(src, n);
    if (out->Size() & 1) out->Put8(0);
    return at;
  };
  // A single LONG fits in the entry, so one strip stores its own offset there; several need an
  // array, and the entry gets the array's offset.
  const u32 offsetsAt = strips > 1 ? place(stripAt.p, 4ull * strips) : stripAt.p[0];
  const u32 countsAt = strips > 1 ? place(stripBytes.p, 4ull * strips) : stripBytes.p[0];
  const u32 resolution[2] = {72, 1};
  const u32 resolutionAt = place(resolution, sizeof(resolution));
  const u16 bitsPerSample[3] = {8, 8, 8};
  // Three SHORTs take 6 bytes and need a place of their own; the single 8 goes into the entry.
  const u32 bitsAt = rgb ? place(bitsPerSample, sizeof(bitsPerSample)) : 8;
  u32 mapAt = 0;
  if (!rgb) {
    u16 map[768];
    for (u32 i = 0; i < 256; i++) {
      // Times 257 repeats the byte in both halves: 0x80 becomes 0x8080 and 255 becomes 65535.
      // Taking the top byte in TiffLoad gives the old value back.
      map[i] = static_cast<u16>(image->Palette[i].Red * 257);
      map[256 + i] = static_cast<u16>(image->Palette[i].Green * 257);
      map[512 + i] = static_cast<u16>(image->Palette[i].Blue * 257);
    }
    mapAt = place(map, sizeof(map));
  }
  const u32 compression = option == KIT_TIF_LZW ? kLzw : option == KIT_TIF_PACKBITS ? kPackBits : kNone;
  // TIFF wants entries in ascending tag order. The colour map has the highest tag here and comes
  // last, so an RGB file can leave it out by writing 12 entries instead of 13.
  const OutEntry entries[] = {
      {kTagWidth, kTypeLong, 1, image->Width},
      {kTagHeight, kTypeLong, 1, image->Height},
      {kTagBitsPerSample, kTypeShort, samples, bitsAt},
      {kTagCompression, kTypeShort, 1, compression},
      {kTagPhotometric, kTypeShort, 1, rgb ? kRgb : kPalette},
      {kTagStripOffsets, kTypeLong, strips, offsetsAt},
      {kTagSamplesPerPixel, kTypeShort, 1, samples},
      {kTagRowsPerStrip, kTypeLong, 1, rowsPerStrip},
      {kTagStripByteCounts, kTypeLong, strips, countsAt},
      {kTagXResolution, kTypeRational, 1, resolutionAt},
      {kTagYResolution, kTypeRational, 1, resolutionAt},
      {kTagResolutionUnit, kTypeShort, 1, 2},
      {kTagColorMap, kTypeShort, 768, mapAt},
  };
  const u32 count = rgb ? 12 : 13;
  // Fills in the offset left at 0 in the header. The strips and placed values were padded, so the
  // directory starts at an even offset.
  out->SetLe32(4, static_cast<u32>(out->Size()));
  out->PutLe16(count);
  for (u32 i = 0; i < count; i++) {
    out->PutLe16(entries[i].tag);
    out->PutLe16(entries[i].type);
    out->PutLe32(entries[i].count);
    out->PutLe32(entries[i].value);  // a SHORT that fits is stored in the low half (little-endian)
  }
  // A next-directory offset of 0 ends the chain: the file holds one image.
  out->PutLe32(0);
  return out->Failed() ? KIT_ERR_MEMORY : KIT_OK;
}

}  // namespace

const KitFormat kKitTiff = {"TIFF", TiffInfo, TiffLoad, TiffSave};
