// RLA reading. Every scanline offset, byte count and run is held inside the scanline data and
// the picture width: a damaged file gives a damaged picture, never a read outside the data.
#include "media/movies/rla_reader.h"

#include <math.h>
#include <string.h>

#include "decoder/allocator.h"
#include "media/common/media_file.h"

// Turns an RLA file into rows of 32-bit pixels. Opening checks the header, works out the sizes and
// loads the scanline table as offsets relative to the data; reading then loads all scanline data
// and decodes each row from its own offset. Inside a row the channels follow one another with no
// offsets of their own, so even channels the image doesn't show are decoded, in bit order, to
// reach the next. The plane count fixed at opening and the block numbers used in decoding must
// agree, or pixels land outside the row.
const char kRlaAuxLetters[] = "ZEOUNRCBIGTVWM";
// DecodeRow uses these counts only to step over channels; depth, texture and normals are read as
// four-byte words instead.
const u8 kRlaAuxByteChannels[14] = {4, 1, 2, 8, 4, 4, 1, 3, 2, 3, 3, 8, 3, 2};

namespace {

const u32 kHeaderBytes = 740;
const u32 kReadBuffer = 4096;
const u32 kMaxSide = 4096;
const u32 kProgramAt = 400;
const u32 kProgramBytes = 64;
const float kDepthNear = 0.0f, kDepthFar = -1000.0f;

u32 Be16(const u8* p) { return u32(p[0]) << 8 | p[1]; }
u32 Be32(const u8* p) { return Be16(p) << 16 | Be16(p + 2); }
s32 BeS16(const u8* p) { return s16(u16(Be16(p))); }

// Both bounds are inclusive and may come in either order: 0 and 639 give 640, equal bounds give 1.
u32 Side(s32 a, s32 b) { return u32(a > b ? a - b : b - a) + 1; }

bool HeaderTaken(const u8* h) {
  return Side(BeS16(h + 8), BeS16(h + 10)) <= kMaxSide &&
         Side(BeS16(h + 12), BeS16(h + 14)) <= kMaxSide && Be16(h + 20) == 3 &&
         Be16(h + 658) == 8 && Be16(h + 662) == 8 &&
         (Be16(h + 26) == 0xFFFE || Be16(h + 26) == 0xFFFD);
}

// Takes over the file: it is closed on every failure, otherwise by RlaClose.
RlaReader* OpenOver(MediaFile* file) {
  if (!file) return nullptr;
  u8 h[kHeaderBytes];
  if (MediaFileRead(file, h, sizeof h) != sizeof h || !HeaderTaken(h)) {
    MediaFileClose(file);
    return nullptr;
  }
  const s32 bottom = BeS16(h + 12), top = BeS16(h + 14);
  const u32 height = Side(bottom, top);
  const u64 fileSize = MediaFileSize(file);
  const u64 dataStart = kHeaderBytes + 4 * u64(height);
  // One block holds the reader and, right behind it, the offset table, so a single MemFree
  // releases both.
  RlaReader* r = fileSize >= dataStart
                     ? static_cast<RlaReader*>(MemAlloc(u32(sizeof(RlaReader) + 4 * height)))
                     : nullptr;
  if (!r) {
    MediaFileClose(file);
    return nullptr;
  }
  memset(r, 0, sizeof *r);
  r->Offsets = reinterpret_cast<u32*>(r + 1);
  r->File = file;
  r->Height = height;
  r->FileSize = fileSize;
  r->DataStart = dataStart;
  r->DataSize = fileSize - dataStart;
  r->PictureWidth = Side(BeS16(h + 8), BeS16(h + 10));
  r->HasMatte = Be16(h + 22) != 0;
  r->AuxFlags = RlaParseAuxFlags(reinterpret_cast<const char*>(h + kProgramAt), kProgramBytes);
  r->ImageWidth = r->PictureWidth * (1 + RlaAuxPlanes(r->AuxFlags));
  u8 entry[4];
  for (u32 i = 0; i < height; ++i) {
    if (MediaFileRead(file, entry, 4) != 4) {
      RlaClose(r);
      return nullptr;
    }
    // An offset in front of the data reads as an empty row.
    const u64 at = Be32(entry);
    // 0xFFFFFFFF lies past any data RlaReadImage accepts, so ChannelReader finds nothing there.
    // Offsets beyond the end of the file get it too.
    r->Offsets[i] = at >= dataStart && at - dataStart < r->DataSize ? u32(at - dataStart)
                                                                    : 0xFFFFFFFFu;
  }
  if (bottom < top)
    for (u32 i = 0; i < height / 2; ++i) {
      // Swapping from both ends puts the top row first; with height 5, rows 0 and 4 and rows 1 and
      // 3 change places and row 2 stays.
      const u32 t = r->Offsets[i];
      r->Offsets[i] = r->Offsets[height - 1 - i];
      r->Offsets[height - 1 - i] = t;
    }
  return r;
}

// Reads byte channels from the scanline data; past its end there is nothing.
struct ChannelReader {
  const u8* Data;
  u64 Size;
  u64 Pos;

  u32 Byte() { return Pos < Size ? Data[Pos++] : 0; }
  u32 Count() {
    // Read in its own statement because the order of two Byte calls within one expression is not
    // fixed.
    const u32 hi = Byte();
    return hi << 8 | Byte();
  }
  // Decodes one channel into `width` bytes `step` apart.
  void Decode(u8* out, u32 width, size_t step) {
    if (Pos >= Size) return;
    u64 coded = Count();
    u32 x = 0;
    while (x < width && coded && Pos < Size) {
      // A negative control byte announces that many literal bytes, otherwise the next byte repeats
      // c + 1 times: 0xFD takes three literals, 3 writes four copies.
      const s32 c = s8(u8(Byte()));
      if (c < 0) {
        const u32 n = u32(-c);
        for (u32 i = 0; i < n && Pos < Size; ++i) {
          const u8 v = u8(Byte());
          // Literals beyond the width are still consumed, only not stored.
          if (x < width) out[size_t(x++) * step] = v;
        }
        // Stops at 0 because the unsigned count would wrap if a run claimed more than the channel
        // has left.
        coded = coded > 1 + u64(n) ? coded - 1 - n : 0;
      } else {
        const u8 v = u8(Byte());
        for (s32 i = 0; i <= c && x < width; ++i) out[size_t(x++) * step] = v;
        coded = coded > 2 ? coded - 2 : 0;
      }
    }
  }
};

// Four byte channels, most significant first, into 32-bit values; scratch holds 8 x width
// bytes: the values, then the four byte planes.
const u32* DecodeWords(ChannelReader& in, u32* scratch, u32 width) {
  u8* planes = reinterpret_cast<u8*>(scratch + width);
  // A channel that ends early then leaves zero bytes, not those of the previous channel.
  memset(planes, 0, size_t(width) * 4);
  for (u32 k = 0; k < 4; ++k) in.Decode(planes + size_t(k) * width, width, 1);
  for (u32 x = 0; x < width; ++x)
    scratch[x] = u32(planes[x]) << 24 | u32(planes[width + x]) << 16 |
                 u32(planes[2 * width + x]) << 8 | planes[3 * width + x];
  return scratch;
}

float AsFloat(u32 bits) {
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

// Writes only byte 3 of each pixel in the block, leaving bytes 0 to 2 to the normals, which can
// share it.
void PlaceFloats(u8* row, const u32* values, u32 width, u32 block, float a, float b) {
  for (u32 x = 0; x < width; ++x)
    row[(size_t(block) * width + x) * 4 + 3] = RlaFloatToByte(AsFloat(values[x]), a, b);
}

void PlaceNormals(u8* row, const u32* values, u32 width) {
  for (u32 x = 0; x < width; ++x) {
    // Takes the upper eight bits of each of three 10-bit fields: 0x3FF00000 gives 255, 0, 0.
    const u8 planes[3] = {u8(values[x] >> 22), u8(values[x] >> 12), u8(values[x] >> 2)};
    for (u32 k = 0; k < 3; ++k) memset(row + (size_t(k + 1) * width + x) * 4, planes[k], 3);
  }
}

void DecodeRow(const RlaReader* r, ChannelReader& in, u8* row, u32* scratch) {
  const u32 w = r->PictureWidth;
  for (u32 c = 0; c < 3; ++c) in.Decode(row + c, w, 4);
  if (r->HasMatte) in.Decode(row + 3, w, 4);
  const bool depth = r->AuxFlags & kRlaAuxDepth;
  for (u32 bit = 0; bit < 14; ++bit) {
    if (!(r->AuxFlags & (1u << bit))) continue;
    if (bit == 0) {
      PlaceFloats(row, DecodeWords(in, scratch, w), w, 1, kDepthNear, kDepthFar);
    } else if (bit == 3) {
      // The first stored texture channel goes to the farther block, and both move one block right
      // when depth holds block 1.
      PlaceFloats(row, DecodeWords(in, scratch, w), w, depth ? 3 : 2, 0.0f, 1.0f);
      PlaceFloats(row, DecodeWords(in, scratch, w), w, depth ? 2 : 1, 0.0f, 1.0f);
    } else if (bit == 4) {
      PlaceNormals(row, DecodeWords(in, scratch, w), w);
    } else {
      for (u32 k = 0; k < kRlaAuxByteChannels[bit]; ++k)
        in.Decode(reinterpret_cast<u8*>(scratch), w, 1);
    }
  }
}

}  // namespace

u32 RlaParseAuxFlags(const char* text, size_t bytes) {
  size_t i = 0;
  while (i < bytes && text[i] && text[i] != '(') ++i;
  if (i == bytes || text[i] != '(') return 0;
  u32 flags = 0;
  for (++i; i < bytes && text[i]; ++i) {
    // The loop ends at a zero character, which strchr would otherwise match at the terminator,
    // setting bit 14.
    const char* at = strchr(kRlaAuxLetters, text[i]);
    if (at) flags |= 1u << (at - kRlaAuxLetters);
  }
  return flags;
}

u32 RlaAuxPlanes(u32 f) {
  const bool z = f & kRlaAuxDepth, u = f & kRlaAuxTexture;
  if ((f & kRlaAuxNormal) || (z && u)) return 3;
  if (u) return 2;
  return z ? 1 : 0;
}

u8 RlaFloatToByte(float v, float a, float b) {
  // NaN would fail both range tests below and reach a byte conversion that is undefined for it.
  if (isnan(v)) return 0;
  const bool rising = b > a;
  if (rising ? v <= a : v >= a) return 0;
  if (rising ? v >= b : v <= b) return 255;
  // With the depth range 0 to -1000, -500 gives 127.5 + 0.5 = 128.
  return u8(nearbyint(double(v - a) * 255.0 / double(b - a) + 0.5));
}

RlaReader* RlaOpen(const char* name) {
  return name ? OpenOver(MediaFileOpenRead(name, kReadBuffer)) : nullptr;
}

RlaReader* RlaOpenMemory(const void* data, size_t bytes) {
  return OpenOver(MediaFileOpenMemory(data, bytes, "memory.rla"));
}

void RlaReadImage(RlaReader* r, u8* pixels, ptrdiff_t pitch) {
  if (!r || !pixels || !r->PictureWidth) return;
  // The whole scanline data is taken at once (its size is the file's own), then the scratch
  // row of 8 bytes a pixel.
  const u64 dataRoom = (r->DataSize + 3) & ~u64(3);
  const u64 total = dataRoom + 8 * u64(r->PictureWidth);
  if (total > 0xFFFFFFF0u) return;
  u8* data = static_cast<u8*>(MemAlloc(u32(total)));
  if (!data) return;
  // The data size was rounded up to a multiple of 4 to keep these words aligned: 1001 bytes take
  // 1004.
  u32* scratch = reinterpret_cast<u32*>(data + dataRoom);
  // A failed seek or short read lowers the limit for every row, so what is missing stays zero.
  const u64 got = MediaFileSeek(r->File, r->DataStart) ? MediaFileRead(r->File, data, u32(r->DataSize)) : 0;
  for (u32 y = 0; y < r->Height; ++y) {
    u8* row = pixels + pitch * ptrdiff_t(y);
    // Decode leaves pixels untouched where its data runs out, so the row must start cleared.
    memset(row, 0, size_t(r->ImageWidth) * 4);
    ChannelReader in{data, got, r->Offsets[y]};
    DecodeRow(r, in, row, scratch);
  }
  MemFree(data);
}

void RlaClose(RlaReader* r) {
  if (!r) return;
  MediaFileClose(r->File);
  memset(r, 0, sizeof *r);
  MemFree(r);
}
