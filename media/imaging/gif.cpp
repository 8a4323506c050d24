// GIF 87a and 89a: the first picture of the file (with its local or the global colour table,
// placed at its offset on the logical screen, interlaced or not), and the count of pictures.
// Saves one 8-bit picture with a global table.
#include <string.h>

#include "media/imaging/formats.h"
#include "media/imaging/kit_lzw.h"
#include "media/imaging/kit_picture.h"

namespace {

const u32 kScreenAt = 6;
const u8 kImage = 0x2C;
const u8 kExtension = 0x21;
const u8 kTrailer = 0x3B;
const u8 kTablePresent = 0x80;
const u8 kInterlaced = 0x40;

struct GifFrame {
  u32 left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  u64 tableAt = 0;  // 0: no local table
  u32 tableColours = 0;
  u32 minCodeSize = 0;
  u64 dataAt = 0;  // the first sub-block
};

struct GifLayout {
  u32 screenWidth = 0, screenHeight = 0;
  u64 globalAt = 0;  // 0: no global table
  u32 globalColours = 0;
  u32 background = 0;
  u32 frames = 0;
  GifFrame first;
};

// Skips a chain of sub-blocks (length byte, data; a zero length ends it); false when the file
// ends inside it.
bool SkipSubBlocks(ByteView f, u64* at) {
  for (;;) {
    if (!f.Has(*at, 1)) return false;
    const u32 n = f.U8(*at);
    *at += 1;
    if (n == 0) return true;
    if (!f.Has(*at, n)) return false;
    *at += n;
  }
}

s32 ParseGif(ByteView f, GifLayout* g) {
  if (!f.Has(0, 6) || memcmp(f.data, "GIF", 3) != 0) return f.size < 6 && f.size >= 3 && !memcmp(f.data, "GIF", 3)
                                                               ? KIT_ERR_TRUNCATED
                                                               : KIT_ERR_NOT_FORMAT;
  if (memcmp(f.data + 3, "87a", 3) != 0 && memcmp(f.data + 3, "89a", 3) != 0) return KIT_ERR_NOT_FORMAT;
  if (!f.Has(kScreenAt, 7)) return KIT_ERR_TRUNCATED;
  g->screenWidth = f.Le16(kScreenAt);
  g->screenHeight = f.Le16(kScreenAt + 2);
  const u32 flags = f.U8(kScreenAt + 4);
  g->background = f.U8(kScreenAt + 5);
  u64 at = kScreenAt + 7;
  if (flags & kTablePresent) {
    g->globalColours = 2u << (flags & 7);
    g->globalAt = at;
    at += 3ull * g->globalColours;
    if (!f.Has(g->globalAt, 3ull * g->globalColours)) return KIT_ERR_TRUNCATED;
  }
  for (;;) {
    // A file that ends between blocks has merely lost its trailer.
    if (at >= f.size) break;
    const u32 block = f.U8(at++);
    if (block == kTrailer) break;
    if (block == kExtension) {
      if (!f.Has(at, 1)) return KIT_ERR_TRUNCATED;
      at++;
      if (!SkipSubBlocks(f, &at)) return KIT_ERR_TRUNCATED;
      continue;
    }
    if (block != kImage) return KIT_ERR_CORRUPT;
    if (!f.Has(at, 9)) return KIT_ERR_TRUNCATED;
    GifFrame fr;
    fr.left = f.Le16(at);
    fr.top = f.Le16(at + 2);
    fr.width = f.Le16(at + 4);
    fr.height = f.Le16(at + 6);
    const u32 imageFlags = f.U8(at + 8);
    fr.interlaced = (imageFlags & kInterlaced) != 0;
    at += 9;
    if (imageFlags & kTablePresent) {
      fr.tableColours = 2u << (imageFlags & 7);
      fr.tableAt = at;
      at += 3ull * fr.tableColours;
      if (!f.Has(fr.tableAt, 3ull * fr.tableColours)) return KIT_ERR_TRUNCATED;
    }
    if (!f.Has(at, 1)) return KIT_ERR_TRUNCATED;
    fr.minCodeSize = f.U8(at++);
    fr.dataAt = at;
    if (!SkipSubBlocks(f, &at)) return KIT_ERR_TRUNCATED;
    if (g->frames == 0) g->first = fr;
    g->frames++;
  }
  if (g->frames == 0) return KIT_ERR_CORRUPT;
  if (g->first.width == 0 || g->first.height == 0) return KIT_ERR_SIZE;
  if (g->first.minCodeSize < 2 || g->first.minCodeSize > 8) return KIT_ERR_CORRUPT;
  // A screen too small for its first picture (some writers leave it 0) grows to hold it.
  const u64 right = static_cast<u64>(g->first.left) + g->first.width;
  const u64 bottom = static_cast<u64>(g->first.top) + g->first.height;
  if (g->screenWidth < right) g->screenWidth = static_cast<u32>(right);
  if (g->screenHeight < bottom) g->screenHeight = static_cast<u32>(bottom);
  return KitCheckSize(g->screenWidth, g->screenHeight);
}

s32 GifInfo(ByteView f, KitInfo* info) {
  memset(info, 0, sizeof(*info));
  GifLayout g;
  s32 r = ParseGif(f, &g);
  if (r != KIT_OK) return r;
  info->Width = g.screenWidth;
  info->Height = g.screenHeight;
  const u32 colours = g.first.tableAt ? g.first.tableColours : g.globalColours;
  u32 bits = 1;
  while ((1u << bits) < colours) bits++;
  info->Bits = colours ? bits : 8;
  info->Colours = colours;
  info->Frames = g.frames;
  return KIT_OK;
}

// Pixels of the first picture in coded order, placed row by row (in interlace order when the
// picture is interlaced); stops the decoder when the picture is full.
struct FrameSink {
  PictureWriter* writer;
  const GifFrame* frame;
  u32 x = 0;
  u32 row = 0;   // rows of the picture received so far, in coded order
  u32 pass = 0;  // interlace pass of the current row
  u32 y = 0;     // picture row of the current row
  bool full = false;

  void NextRow() {
    x = 0;
    row++;
    if (!frame->interlaced) {
      y = row;
    } else {
      static const u32 kStart[4] = {0, 4, 2, 1};
      static const u32 kStep[4] = {8, 8, 4, 2};
      y += kStep[pass];
      while (y >= frame->height && pass < 3) {
        pass++;
        y = kStart[pass];
      }
    }
    if (row >= frame->height) full = true;
  }

  static bool Put(void* context, const u8* bytes, u32 count) {
    FrameSink* s = static_cast<FrameSink*>(context);
    for (u32 i = 0; i < count && !s->full; i++) {
      s->writer->PutIndex(s->frame->left + s->x, s->frame->top + s->y, bytes[i]);
      if (++s->x == s->frame->width) s->NextRow();
    }
    return !s->full;
  }
};

// The sub-blocks of the first picture joined into one block (no larger than the file).
s32 JoinSubBlocks(ByteView f, u64 at, KitBlock<u8>* joined, u64* size) {
  u64 total = 0;
  for (u64 p = at; f.U8(p) != 0; p += 1 + f.U8(p)) total += f.U8(p);
  *size = total;
  if (total == 0) return KIT_ERR_TRUNCATED;
  if (!joined->Take(total)) return KIT_ERR_MEMORY;
  u64 n = 0;
  for (u64 p = at; f.U8(p) != 0; p += 1 + f.U8(p)) {
    memcpy(joined->p + n, f.data + p + 1, f.U8(p));
    n += f.U8(p);
  }
  return KIT_OK;
}

void SetTable(ByteView f, u64 at, u32 colours, PictureWriter* w) {
  KitRgbQuad pal[256] = {};
  for (u32 i = 0; i < colours; i++) {
    pal[i].Red = f.U8(at + 3 * i);
    pal[i].Green = f.U8(at + 3 * i + 1);
    pal[i].Blue = f.U8(at + 3 * i + 2);
  }
  w->SetPalette(pal, colours);
}

s32 GifLoad(ByteView f, KitImage* image, KitImage* alpha) {
  GifLayout g;
  s32 r = ParseGif(f, &g);
  if (r != KIT_OK) return r;
  PictureWriter w;
  r = w.Begin(image, nullptr, g.screenWidth, g.screenHeight, true);
  if (r != KIT_OK) return r;
  if (g.first.tableAt)
    SetTable(f, g.first.tableAt, g.first.tableColours, &w);
  else if (g.globalAt)
    SetTable(f, g.globalAt, g.globalColours, &w);
  else
    w.SetGrayRamp(8, false);
  // Around an offset picture the screen shows its background colour.
  w.FillIndex(static_cast<u8>(g.globalAt ? g.background : 0));
  KitBlock<u8> data;
  u64 size = 0;
  r = JoinSubBlocks(f, g.first.dataAt, &data, &size);
  if (r != KIT_OK) return r;
  FrameSink sink;
  sink.writer = &w;
  sink.frame = &g.first;
  ByteView coded;
  coded.data = data.p;
  coded.size = size;
  r = LzwDecode(coded, g.first.minCodeSize, LzwFlavour::kGif, KitSink{&sink, FrameSink::Put});
  if (r != KIT_OK) return r;
  if (!sink.full) return KIT_ERR_CODING;
  return w.Finish();
}

s32 GifSave(const KitImage* image, s32 option, OutBuffer* out) {
  s32 r = KitCheckImage(image);
  if (r != KIT_OK) return r;
  if (option != KIT_GIF_PLAIN) return KIT_ERR_OPTION;
  if (image->Bits != 8) return KIT_ERR_DEPTH;
  out->Put("GIF87a", 6);
  out->PutLe16(image->Width);
  out->PutLe16(image->Height);
  out->Put8(kTablePresent | 0x70 | 7);  // a 256-entry global table of 8-bit components
  out->Put8(0);
  out->Put8(0);
  for (u32 i = 0; i < 256; i++) {
    const KitRgbQuad& q = image->Palette[i];
    out->Put8(q.Red);
    out->Put8(q.Green);
    out->Put8(q.Blue);
  }
  out->Put8(kImage);
  out->PutLe16(0);
  out->PutLe16(0);
  out->PutLe16(image->Width);
  out->PutLe16(image->Height);
  out->Put8(0);
  out->Put8(8);
  KitBlock<u8> pixels;
  const u64 count = static_cast<u64>(image->Width) * image->Height;
  if (!pixels.Take(count)) return KIT_ERR_MEMORY;
  for (u32 y = 0; y < image->Height; y++)
    memcpy(pixels.p + static_cast<size_t>(y) * image->Width, KitImageRow(image, y), image->Width);
  OutBuffer codes;
  LzwEncode(pixels.p, count, 8, LzwFlavour::kGif, &codes);
  if (codes.Failed()) return KIT_ERR_MEMORY;
  for (size_t at = 0; at < codes.Size(); at += 255) {
    const size_t n = codes.Size() - at < 255 ? codes.Size() - at : 255;
    out->Put8(static_cast<u32>(n));
    out->Put(codes.Data() + at, n);
  }
  out->Put8(0);
  out->Put8(kTrailer);
  return out->Failed() ? KIT_ERR_MEMORY : KIT_OK;
}

}  // namespace

const KitFormat kKitGif = {"GIF", GifInfo, GifLoad, GifSave};
