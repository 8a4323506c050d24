// JPEG: the kit's own marker scan gives the info (size, components, coding process); pictures
// of the processes it knows decode through stb, gray ones as an 8-bit gray ramp. Saves
// baseline files at a quality of 1 to 100.
#include <string.h>

#include "media/imaging/formats.h"
#include "media/imaging/kit_picture.h"
#include "media/imaging/kit_stb.h"

namespace {

// Headers are read here and pictures are decoded by stb, with checks placed between the two.
// ScanMarkers walks the segments to the first frame header, which is all that JpegInfo needs.
// JpegLoad then refuses processes that TypeOf does not know, sizes too large for the file and
// scans with undefined Huffman tables, and only after that calls the decoder. The decoded rows go
// through a PictureWriter, colour ones with red and blue swapped; JpegSave makes the same swap
// before encoding.
enum : u32 { kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kTem = 0x01, kRst0 = 0xD0, kRst7 = 0xD7 };
enum : u32 { kSof0 = 0xC0, kSof15 = 0xCF, kDht = 0xC4, kJpg = 0xC8, kDac = 0xCC };
// The smallest coded block is about a bit: no real file packs more pixels than this per byte.
const u64 kMaxPixelsPerByte = 1024;

struct JpegFrame {
  u32 width = 0, height = 0;
  u32 precision = 0;
  u32 components = 0;
  u32 type = KIT_JPEG_UNKNOWN;
};

// Three codes inside the range are not frame headers: Huffman tables, a reserved code and
// arithmetic coding conditions.
bool IsFrameMarker(u32 m) { return m >= kSof0 && m <= kSof15 && m != kDht && m != kJpg && m != kDac; }

// An unknown type is no error for JpegInfo, which still reports the size; JpegLoad refuses it.
// Samples of 12 bits and four-component pictures end up here.
u32 TypeOf(u32 marker, u32 precision, u32 components) {
  if (precision != 8 || (components != 1 && components != 3)) return KIT_JPEG_UNKNOWN;
  switch (marker) {
    case 0xC0: return KIT_JPEG_BASELINE;
    case 0xC1: return KIT_JPEG_EXTENDED;
    case 0xC2: return KIT_JPEG_PROGRESSIVE;
    default: return KIT_JPEG_UNKNOWN;  // lossless, hierarchical or arithmetic coded
  }
}

s32 ScanMarkers(ByteView f, JpegFrame* fr) {
  if (f.size < 2 || f.U8(0) != 0xFF || f.U8(1) != kSoi) return KIT_ERR_NOT_FORMAT;
  u64 at = 2;
  for (;;) {
    if (!f.Has(at, 2)) return KIT_ERR_TRUNCATED;
    if (f.U8(at) != 0xFF) return KIT_ERR_CORRUPT;
    while (f.Has(at + 1, 1) && f.U8(at + 1) == 0xFF) at++;  // fill bytes
    if (!f.Has(at, 2)) return KIT_ERR_TRUNCATED;
    const u32 marker = f.U8(at + 1);
    at += 2;
    // These markers stand alone, with no length field to read.
    if (marker == kSoi || marker == kTem || (marker >= kRst0 && marker <= kRst7)) continue;
    if (marker == kEoi || marker == kSos || marker == 0) return KIT_ERR_CORRUPT;  // no frame header before
    if (!f.Has(at, 2)) return KIT_ERR_TRUNCATED;
    const u32 length = f.Be16(at);
    // The length counts its own two bytes, so a smaller value cannot be right.
    if (length < 2) return KIT_ERR_CORRUPT;
    if (!f.Has(at, length)) return KIT_ERR_TRUNCATED;
    if (IsFrameMarker(marker)) {
      // The fixed part is 8 bytes: length 2, precision 1, height 2, width 2, component count 1.
      // Each component adds 3, so a colour frame needs 17.
      if (length < 8) return KIT_ERR_CORRUPT;
      fr->precision = f.U8(at + 2);
      fr->height = f.Be16(at + 3);
      fr->width = f.Be16(at + 5);
      fr->components = f.U8(at + 7);
      if (fr->components == 0 || length < 8 + 3 * fr->components) return KIT_ERR_CORRUPT;
      fr->type = TypeOf(marker, fr->precision, fr->components);
      return KitCheckSize(fr->width, fr->height);
    }
    at += length;
  }
}

// A Huffman table definition holds a code that can exist: no length with more codes than
// that length leaves room for, no more than 256 codes in all.
bool ValidHuffmanCounts(const u8* counts) {
  // Room is the number of codes still free at the current length. Each code used takes one and
  // each remaining one splits in two at the next length: counts 0, 1, 5 leave 2, then 3 of 4, then
  // 1 of 6.
  u32 room = 2, total = 0;
  for (u32 length = 1; length <= 16; length++, room *= 2) {
    total += counts[length - 1];
    // Must come before the subtraction, which would wrap around in unsigned arithmetic.
    if (counts[length - 1] > room) return false;
    room -= counts[length - 1];
  }
  return total <= 256;
}

// stb decodes with whatever a scan names: a scan may only name Huffman tables that were
// defined (and properly) before it. The whole file is walked, entropy-coded data included.
s32 CheckHuffmanTables(ByteView f) {
  // Indexed by class (0 for DC, 1 for AC) and table number. Entries stay set for later scans.
  bool defined[2][4] = {};
  // Skips the two-byte start marker that ScanMarkers has already verified.
  u64 at = 2;
  while (at + 4 <= f.size) {
    if (f.U8(at) != 0xFF) {
      at++;  // entropy-coded data up to the next marker
      continue;
    }
    const u32 marker = f.U8(at + 1);
    if (marker == 0xFF || marker == 0 || marker == kSoi || marker == kTem || (marker >= kRst0 && marker <= kRst7)) {
      // After a doubled 0xFF only one byte is skipped, since the second may begin a marker. A 0xFF
      // followed by 0 is a data byte, and restart markers occur within the coded data.
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (marker == kEoi) break;
    const u32 length = f.Be16(at + 2);
    if (length < 2 || !f.Has(at + 2, length)) return KIT_ERR_TRUNCATED;
    const u64 body = at + 4, end = at + 2 + length;
    if (marker == kDht) {
      // One segment may define several tables, each with a class and number byte, 16 counts and
      // then one byte per code.
      for (u64 p = body; p < end;) {
        if (!f.Has(p, 17) || p + 17 > end) return KIT_ERR_CORRUPT;
        const u32 cls = f.U8(p) >> 4, id = f.U8(p) & 15;
        if (cls > 1 || id > 3 || !ValidHuffmanCounts(f.data + p + 1)) return KIT_ERR_CORRUPT;
        u32 n = 0;
        for (u32 i = 0; i < 16; i++) n += f.U8(p + 1 + i);
        if (p + 17 + n > end) return KIT_ERR_CORRUPT;
        defined[cls][id] = true;
        p += 17 + n;
      }
    } else if (marker == kSos) {
      if (length < 6) return KIT_ERR_CORRUPT;
      const u32 components = f.U8(body);
      // Three components need 12 bytes: length 2, count 1, two per component and three closing
      // bytes.
      if (length < 6 + 2 * components) return KIT_ERR_CORRUPT;
      const u32 spectralStart = f.U8(body + 1 + 2 * components);
      const u32 spectralEnd = f.U8(body + 2 + 2 * components);
      for (u32 i = 0; i < components; i++) {
        const u32 tables = f.U8(body + 2 + 2 * i);
        // The high half names the DC table and the low half the AC table. A baseline scan over 0
        // to 63 needs both, a progressive scan over 0 to 0 only the DC one.
        if (spectralStart == 0 && (tables >> 4 > 3 || !defined[0][tables >> 4])) return KIT_ERR_CORRUPT;
        if (spectralEnd > 0 && ((tables & 15) > 3 || !defined[1][tables & 15])) return KIT_ERR_CORRUPT;
      }
    }
    // After a scan header this lands in its coded data, which the loop crosses byte by byte.
    at = end;
  }
  return KIT_OK;
}

s32 JpegInfo(ByteView f, KitInfo* info) {
  memset(info, 0, sizeof(*info));
  JpegFrame fr;
  s32 r = ScanMarkers(f, &fr);
  if (r != KIT_OK) return r;
  info->Width = fr.width;
  info->Height = fr.height;
  info->Bits = 8 * fr.components;
  info->Frames = 1;
  info->BitsPerSample = fr.precision;
  info->SamplesPerPixel = fr.components;
  info->JpegType = fr.type;
  return KIT_OK;
}

// Owns the decoder's pixels, so each return of JpegLoad after the decode releases them.
struct StbPixels {
  u8* p = nullptr;
  ~StbPixels() { KitStbFree(p); }
};

s32 JpegLoad(ByteView f, KitImage* image, KitImage* alpha) {
  JpegFrame fr;
  s32 r = ScanMarkers(f, &fr);
  if (r != KIT_OK) return r;
  if (fr.type == KIT_JPEG_UNKNOWN) return KIT_ERR_UNSUPPORTED;
  // Done before any picture memory is taken: 8192 x 8192 pixels need a file of at least 65536
  // bytes.
  if (static_cast<u64>(fr.width) * fr.height > f.size * kMaxPixelsPerByte) return KIT_ERR_TRUNCATED;
  r = CheckHuffmanTables(f);
  if (r != KIT_OK) return r;
  const bool gray = fr.components == 1;
  PictureWriter w;
  r = w.Begin(image, nullptr, fr.width, fr.height, gray);
  if (r != KIT_OK) return r;
  const u32 components = gray ? 1 : 3;
  u32 width = 0, height = 0;
  StbPixels pixels;
  pixels.p = KitStbDecodeJpeg(f.data, f.size, components, &width, &height);
  if (!pixels.p) return KIT_ERR_CODING;
  // The writer was opened with the scanned size, so the decoder must have found the same one
  // before its rows are copied.
  if (width != fr.width || height != fr.height) return KIT_ERR_CORRUPT;
  if (gray) {
    // With a gray ramp as palette, the decoded brightness serves directly as the index.
    w.SetGrayRamp(8, false);
    for (u32 y = 0; y < height; y++) w.IndexRow(y, pixels.p + static_cast<size_t>(y) * width);
    return w.Finish();
  }
  KitBlock<u8> bgr;
  if (!bgr.Take(static_cast<u64>(width) * 3)) return KIT_ERR_MEMORY;
  for (u32 y = 0; y < height; y++) {
    const u8* src = pixels.p + static_cast<size_t>(y) * width * 3;
    for (u32 x = 0; x < width; x++) {
      bgr.p[3 * x] = src[3 * x + 2];
      bgr.p[3 * x + 1] = src[3 * x + 1];
      bgr.p[3 * x + 2] = src[3 * x];
    }
    w.BgrRow(y, bgr.p);
  }
  return w.Finish();
}

s32 JpegSave(const KitImage* image, s32 quality, OutBuffer* out) {
  s32 r = KitCheckImage(image);
  if (r != KIT_OK) return r;
  const u32 q = quality < 1 ? 1 : quality > 100 ? 100 : static_cast<u32>(quality);
  KitBlock<u8> rgb;
  const u64 rowBytes = static_cast<u64>(image->Width) * 3;
  if (!rgb.Take(rowBytes * image->Height)) return KIT_ERR_MEMORY;
  for (u32 y = 0; y < image->Height; y++) {
    u8* row = rgb.p + y * rowBytes;
    // Fills the row as blue, green, red, also from an 8-bit image; the loop then swaps it in place
    // to the encoder's order.
    KitImageBgrRow(image, y, row);
    for (u32 x = 0; x < image->Width; x++) {
      const u8 b = row[3 * x];
      row[3 * x] = row[3 * x + 2];
      row[3 * x + 2] = b;
    }
  }
  // Whatever makes the encoder fail is reported as lack of memory.
  return KitStbEncodeJpeg(rgb.p, image->Width, image->Height, q, out) ? KIT_OK : KIT_ERR_MEMORY;
}

}  // namespace

const KitFormat kKitJpeg = {"JPEG", JpegInfo, JpegLoad, JpegSave};
