// PNG: every colour type at every depth it allows (1 to 16 bits), plain or Adam7 interlaced;
// palette pictures load as their indices, gray ones of any depth as 8-bit levels with a gray
// ramp, 16-bit samples by their top byte; alpha is not loaded. Saves 8 bits with a palette and
// 24-bit RGB.
#include <string.h>
#include <zlib.h>

#include "media/imaging/formats.h"
#include "media/imaging/kit_inflate.h"
#include "media/imaging/kit_picture.h"

namespace {

const u8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
enum : u32 { kGray = 0, kRgb = 2, kPalette = 3, kGrayAlpha = 4, kRgba = 6 };

u32 ChunkType(const char* name) {
  return (static_cast<u32>(name[0]) << 24) | (name[1] << 16) | (name[2] << 8) | name[3];
}

struct PngLayout {
  u32 width = 0, height = 0;
  u32 depth = 0;
  u32 colourType = 0;
  bool interlaced = false;
  u32 colours = 0;  // PLTE entries
  u64 paletteAt = 0;
  u64 dataBytes = 0;  // all IDAT chunks together
  u64 firstData = 0;  // offset of the first IDAT chunk
};

u32 Channels(u32 colourType) {
  switch (colourType) {
    case kRgb: return 3;
    case kGrayAlpha: return 2;
    case kRgba: return 4;
    default: return 1;
  }
}

bool ValidDepth(u32 type, u32 depth) {
  switch (type) {
    case kGray: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kPalette: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kRgb:
    case kGrayAlpha:
    case kRgba: return depth == 8 || depth == 16;
    default: return false;
  }
}

// Walks the chunks up to the end of the picture data, checking each chunk's length and CRC.
s32 ParsePng(ByteView f, PngLayout* p) {
  if (!f.Has(0, 8) || memcmp(f.data, kSignature, 8) != 0) return KIT_ERR_NOT_FORMAT;
  u64 at = 8;
  bool header = false, dataSeen = false, dataDone = false;
  for (;;) {
    if (!f.Has(at, 12)) {
      // The picture is complete once its data has been seen; a missing end chunk is no loss.
      if (dataSeen && at == f.size) break;
      return KIT_ERR_TRUNCATED;
    }
    const u32 length = f.Be32(at);
    const u32 type = f.Be32(at + 4);
    if (length > 0x7FFFFFFFu) return KIT_ERR_CORRUPT;
    if (!f.Has(at + 8, static_cast<u64>(length) + 4)) return KIT_ERR_TRUNCATED;
    const u64 data = at + 8;
    const u32 crc = static_cast<u32>(crc32(crc32(0, nullptr, 0), f.data + at + 4, length + 4));
    if (crc != f.Be32(data + length)) return KIT_ERR_CORRUPT;
    if (!header && type != ChunkType("IHDR")) return KIT_ERR_CORRUPT;
    if (type == ChunkType("IHDR")) {
      if (header || length != 13) return KIT_ERR_CORRUPT;
      header = true;
      p->width = f.Be32(data);
      p->height = f.Be32(data + 4);
      p->depth = f.U8(data + 8);
      p->colourType = f.U8(data + 9);
      if (f.U8(data + 10) != 0 || f.U8(data + 11) != 0 || f.U8(data + 12) > 1) return KIT_ERR_CORRUPT;
      p->interlaced = f.U8(data + 12) == 1;
      if (!ValidDepth(p->colourType, p->depth)) return KIT_ERR_CORRUPT;
      s32 r = KitCheckSize(p->width, p->height);
      if (r != KIT_OK) return r;
    } else if (type == ChunkType("PLTE")) {
      if (length % 3 != 0 || length == 0) return KIT_ERR_CORRUPT;
      if (length / 3 > 256) return KIT_ERR_PALETTE;
      p->colours = length / 3;
      p->paletteAt = data;
    } else if (type == ChunkType("IDAT")) {
      if (dataDone) return KIT_ERR_CORRUPT;  // picture data must be one run of chunks
      if (!dataSeen) p->firstData = at;
      dataSeen = true;
      p->dataBytes += length;
    } else if (type == ChunkType("IEND")) {
      break;
    } else if (!(f.U8(at + 4) & 0x20)) {
      return KIT_ERR_UNSUPPORTED;  // a critical chunk this reader does not know
    }
    if (dataSeen && type != ChunkType("IDAT")) dataDone = true;
    at = data + length + 4;
  }
  if (!dataSeen) return KIT_ERR_CORRUPT;
  if (p->colourType == kPalette) {
    if (!p->colours) return KIT_ERR_CORRUPT;
    if (p->colours > (1u << p->depth)) return KIT_ERR_PALETTE;
  }
  return KIT_OK;
}

s32 PngInfo(ByteView f, KitInfo* info) {
  memset(info, 0, sizeof(*info));
  PngLayout p;
  s32 r = ParsePng(f, &p);
  if (r != KIT_OK) return r;
  info->Width = p.width;
  info->Height = p.height;
  const bool colour = p.colourType == kRgb || p.colourType == kRgba;
  // Gray pictures load as 8-bit gray levels (16-bit samples by their top byte): a depth of 16
  // would read as a 16-bit colour picture.
  const bool gray = p.colourType == kGray || p.colourType == kGrayAlpha;
  info->Bits = colour ? 3 * p.depth : gray && p.depth > 8 ? 8 : p.depth;
  info->AlphaBits = p.colourType == kGrayAlpha || p.colourType == kRgba ? p.depth : 0;
  info->Colours = p.colourType == kPalette ? p.colours : 0;
  info->Frames = 1;
  info->BitsPerSample = p.depth;
  info->SamplesPerPixel = Channels(p.colourType);
  return KIT_OK;
}

struct Pass {
  u32 x0, y0, dx, dy;
};
const Pass kWhole[1] = {{0, 0, 1, 1}};
const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

u8 Paeth(u8 a, u8 b, u8 c) {
  const int p = a + b - c;
  const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Rows of the inflated stream: filter byte, filtered bytes; undone against the previous row of
// the same pass, then placed pixel by pixel (every pass but a whole picture's skips columns).
struct RowDecoder {
  const PngLayout* p;
  PictureWriter* w;
  const Pass* passes;
  u32 passCount;
  u32 bpp;     // bytes per complete pixel, at least 1
  u8* rows;    // two rows of the widest pass, each with its filter byte
  u8* samples; // the picture's width in indices or blue-green-red triples
  u32 pass = 0, passWidth = 0, passHeight = 0, passRow = 0;
  u64 rowBytes = 0, filled = 0;
  bool done = false;
  bool bad = false;
  u8* current() { return rows + (passRow & 1) * (rowBytes + 1); }
  u8* previous() { return rows + ((passRow + 1) & 1) * (rowBytes + 1); }

  void StartPass() {
    while (pass < passCount) {
      const Pass& q = passes[pass];
      passWidth = p->width > q.x0 ? (p->width - q.x0 + q.dx - 1) / q.dx : 0;
      passHeight = p->height > q.y0 ? (p->height - q.y0 + q.dy - 1) / q.dy : 0;
      if (passWidth && passHeight) break;
      pass++;
    }
    if (pass == passCount) {
      done = true;
      return;
    }
    rowBytes = (static_cast<u64>(passWidth) * Channels(p->colourType) * p->depth + 7) / 8;
    passRow = 0;
    filled = 0;
    memset(rows, 0, static_cast<size_t>(2 * (rowBytes + 1)));
  }

  bool Unfilter(u8* row, const u8* prev) {
    const u32 filter = row[0];
    u8* x = row + 1;
    const u8* up = prev + 1;
    for (u64 i = 0; i < rowBytes; i++) {
      const u8 a = i >= bpp ? x[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
      switch (filter) {
        case 0: break;
        case 1: x[i] = static_cast<u8>(x[i] + a); break;
        case 2: x[i] = static_cast<u8>(x[i] + b); break;
        case 3: x[i] = static_cast<u8>(x[i] + ((a + b) >> 1)); break;
        case 4: x[i] = static_cast<u8>(x[i] + Paeth(a, b, c)); break;
        default: return false;
      }
    }
    return true;
  }

  void Place(const u8* x) {
    const Pass& q = passes[pass];
    const u32 y = q.y0 + passRow * q.dy;
    const u32 type = p->colourType, depth = p->depth, channels = Channels(type);
    const bool colour = type == kRgb || type == kRgba;
    for (u32 i = 0; i < passWidth; i++) {
      if (depth < 8) {
        const u32 perByte = 8 / depth;
        samples[i] = static_cast<u8>((x[i / perByte] >> (8 - depth * (i % perByte + 1))) & ((1u << depth) - 1));
        continue;
      }
      const u32 step = depth / 8;  // the top byte of each sample comes first
      const u8* px = x + static_cast<size_t>(i) * channels * step;
      if (colour) {
        samples[3 * i] = px[2 * step];
        samples[3 * i + 1] = px[step];
        samples[3 * i + 2] = px[0];
      } else {
        samples[i] = px[0];
      }
    }
    if (passes == kWhole) {
      if (colour)
        w->BgrRow(y, samples);
      else
        w->IndexRow(y, samples);
      return;
    }
    // Interlaced passes land pixel by pixel; colours need a 24-bit image, which PictureWriter
    // only takes by rows, so they are written straight into it.
    for (u32 i = 0; i < passWidth; i++) {
      const u32 xPos = q.x0 + i * q.dx;
      if (!colour) {
        w->PutIndex(xPos, y, samples[i]);
        continue;
      }
      w->PutBgr(xPos, y, samples + 3 * i);
    }
  }

  static bool Put(void* context, const u8* bytes, u32 count) {
    RowDecoder* d = static_cast<RowDecoder*>(context);
    while (count > 0 && !d->done) {
      u8* row = d->current();
      u64 n = d->rowBytes + 1 - d->filled;
      if (n > count) n = count;
      memcpy(row + d->filled, bytes, static_cast<size_t>(n));
      d->filled += n;
      bytes += n;
      count -= static_cast<u32>(n);
      if (d->filled < d->rowBytes + 1) continue;
      if (!d->Unfilter(row, d->previous())) {
        d->bad = true;
        return false;
      }
      d->Place(row + 1);
      d->filled = 0;
      if (++d->passRow == d->passHeight) {
        d->pass++;
        d->StartPass();
      }
    }
    return !d->done;
  }
};

s32 PngLoad(ByteView f, KitImage* image, KitImage* alpha) {
  PngLayout p;
  s32 r = ParsePng(f, &p);
  if (r != KIT_OK) return r;
  const bool colour = p.colourType == kRgb || p.colourType == kRgba;
  PictureWriter w;
  r = w.Begin(image, nullptr, p.width, p.height, !colour);
  if (r != KIT_OK) return r;
  if (p.colourType == kPalette) {
    KitRgbQuad pal[256] = {};
    for (u32 i = 0; i < p.colours; i++) {
      pal[i].Red = f.U8(p.paletteAt + 3 * i);
      pal[i].Green = f.U8(p.paletteAt + 3 * i + 1);
      pal[i].Blue = f.U8(p.paletteAt + 3 * i + 2);
    }
    w.SetPalette(pal, p.colours);
  } else if (!colour) {
    w.SetGrayRamp(p.depth < 8 ? p.depth : 8, false);
  }
  // The picture data joined into one block (no larger than the file).
  KitBlock<u8> joined;
  if (!joined.Take(p.dataBytes ? p.dataBytes : 1)) return KIT_ERR_MEMORY;
  u64 n = 0;
  for (u64 at = p.firstData; n < p.dataBytes; at += 12 + f.Be32(at)) {
    const u32 length = f.Be32(at);
    memcpy(joined.p + n, f.data + at + 8, length);
    n += length;
  }
  const u64 widest = (static_cast<u64>(p.width) * Channels(p.colourType) * p.depth + 7) / 8 + 1;
  KitBlock<u8> rows, samples;
  if (!rows.Take(2 * widest) || !samples.Take(static_cast<u64>(p.width) * 3)) return KIT_ERR_MEMORY;
  RowDecoder d{&p, &w, p.interlaced ? kAdam7 : kWhole, p.interlaced ? 7u : 1u,
               (Channels(p.colourType) * p.depth + 7) / 8, rows.p, samples.p};
  d.StartPass();
  ByteView data;
  data.data = joined.p;
  data.size = p.dataBytes;
  r = KitInflate(data, KitSink{&d, RowDecoder::Put});
  if (r != KIT_OK) return r;
  if (d.bad || !d.done) return KIT_ERR_CODING;
  return w.Finish();
}

// ---- Saving

void PutChunk(OutBuffer* out, const char* name, const u8* data, u32 length) {
  out->PutBe32(length);
  const size_t start = out->Size();
  out->Put(name, 4);
  out->Put(data, length);
  if (out->Failed()) return;
  out->PutBe32(static_cast<u32>(crc32(crc32(0, nullptr, 0), out->Data() + start, length + 4)));
}

// Each row gets the filter whose output has the smallest sum of magnitudes (as signed bytes).
void FilterRow(const u8* x, const u8* up, u32 bytes, u32 bpp, u8* best, u8* trial) {
  u64 bestCost = ~0ull;
  for (u32 filter = 0; filter < 5; filter++) {
    trial[0] = static_cast<u8>(filter);
    u64 cost = 0;
    for (u32 i = 0; i < bytes; i++) {
      const u8 a = i >= bpp ? x[i - bpp] : 0, b = up ? up[i] : 0, c = i >= bpp && up ? up[i - bpp] : 0;
      u8 v = x[i];
      switch (filter) {
        case 1: v = static_cast<u8>(v - a); break;
        case 2: v = static_cast<u8>(v - b); break;
        case 3: v = static_cast<u8>(v - ((a + b) >> 1)); break;
        case 4: v = static_cast<u8>(v - Paeth(a, b, c)); break;
        default: break;
      }
      trial[1 + i] = v;
      cost += v < 128 ? v : 256 - v;
    }
    if (cost < bestCost) {
      bestCost = cost;
      memcpy(best, trial, bytes + 1);
    }
  }
}

s32 PngSave(const KitImage* image, s32 option, OutBuffer* out) {
  s32 r = KitCheckImage(image);
  if (r != KIT_OK) return r;
  if (option != KIT_PNG_DEFAULT) return KIT_ERR_OPTION;
  const bool rgb = image->Bits == 24;
  const u32 bpp = rgb ? 3 : 1;
  const u32 bytes = image->Width * bpp;
  out->Put(kSignature, 8);
  u8 header[13];
  const u32 fields[2] = {image->Width, image->Height};
  for (int i = 0; i < 2; i++)
    for (int k = 0; k < 4; k++) header[4 * i + k] = static_cast<u8>(fields[i] >> (24 - 8 * k));
  header[8] = 8;
  header[9] = static_cast<u8>(rgb ? kRgb : kPalette);
  header[10] = header[11] = header[12] = 0;
  PutChunk(out, "IHDR", header, 13);
  if (!rgb) {
    u8 pal[768];
    for (u32 i = 0; i < image->Colours; i++) {
      pal[3 * i] = image->Palette[i].Red;
      pal[3 * i + 1] = image->Palette[i].Green;
      pal[3 * i + 2] = image->Palette[i].Blue;
    }
    PutChunk(out, "PLTE", pal, 3 * image->Colours);
  }
  const u64 filteredBytes = static_cast<u64>(bytes + 1) * image->Height;
  KitBlock<u8> filtered, lines, trial;
  if (!filtered.Take(filteredBytes) || !lines.Take(2ull * bytes) || !trial.Take(bytes + 1ull)) return KIT_ERR_MEMORY;
  for (u32 y = 0; y < image->Height; y++) {
    u8* line = lines.p + (y & 1) * static_cast<size_t>(bytes);
    const u8* up = y ? lines.p + ((y + 1) & 1) * static_cast<size_t>(bytes) : nullptr;
    const u8* src = KitImageRow(image, y);
    if (rgb) {
      for (u32 x = 0; x < image->Width; x++) {
        line[3 * x] = src[3 * x + 2];
        line[3 * x + 1] = src[3 * x + 1];
        line[3 * x + 2] = src[3 * x];
      }
    } else {
      memcpy(line, src, bytes);
    }
    FilterRow(line, up, bytes, bpp, filtered.p + static_cast<size_t>(y) * (bytes + 1), trial.p);
  }
  OutBuffer z;
  r = KitDeflate(filtered.p, filteredBytes, &z);
  if (r != KIT_OK || z.Failed()) return KIT_ERR_MEMORY;
  // IDAT chunks of at most 1 MB keep every chunk length far from the format's limit.
  const size_t kChunk = 1u << 20;
  for (size_t at = 0; at < z.Size(); at += kChunk) {
    const size_t n = z.Size() - at < kChunk ? z.Size() - at : kChunk;
    PutChunk(out, "IDAT", z.Data() + at, static_cast<u32>(n));
  }
  PutChunk(out, "IEND", nullptr, 0);
  return out->Failed() ? KIT_ERR_MEMORY : KIT_OK;
}

}  // namespace

const KitFormat kKitPng = {"PNG", PngInfo, PngLoad, PngSave};
