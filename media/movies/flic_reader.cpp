// FLIC reading: the header, frame by frame decoding of every chunk type the format's players
// show, and the walk to a given frame. Every read is bounded by its chunk and every write by
// the caller's frame buffer, so a damaged file yields a damaged picture, never a fault.
#include "media/movies/flic_reader.h"

#include <string.h>

#include "decoder/allocator.h"
#include "media/common/media_file.h"
#include "media/movies/flic_format.h"

namespace {

const u32 kReadBuffer = 64000;
const u32 kDefaultMs = 200;
const u32 kLongestMs = 30000;
const u32 kManyPackets = 32768;

MediaFile* FileOf(const QORFlic* flic) { return static_cast<MediaFile*>(flic->File); }

// Reads forward through one chunk's data; a read past the end yields zeros and marks the
// cursor, which ends the decoding of the chunk.
struct ChunkCursor {
  const u8* Data;
  size_t Size;
  size_t Pos;
  bool Overrun;

  bool Has(size_t n) const { return Pos <= Size && Size - Pos >= n; }
  u32 Byte() {
    if (Has(1)) return Data[Pos++];
    Overrun = true;
    return 0;
  }
  s32 Signed() { return s8(u8(Byte())); }
  u32 Word() {
    if (!Has(2)) {
      Overrun = true;
      Pos = Size;
      return 0;
    }
    const u32 v = FlicGet16(Data + Pos);
    Pos += 2;
    return v;
  }
  // The next n bytes when all of them lie inside the chunk; the position moves past them
  // either way.
  const u8* Take(size_t n) {
    const u8* p = Has(n) ? Data + Pos : nullptr;
    Pos = p ? Pos + n : Size;
    return p;
  }
};

// Writes land only inside the frame buffer: offsets are taken in 64 bits and cut at its end.
struct FrameWriter {
  u8* Pixels;
  u64 Size;

  void Copy(u64 at, const u8* src, u64 n) {
    if (!src || at >= Size) return;
    if (n > Size - at) n = Size - at;
    memcpy(Pixels + at, src, size_t(n));
  }
  void Fill(u64 at, u8 value, u64 n) {
    if (at >= Size) return;
    if (n > Size - at) n = Size - at;
    memset(Pixels + at, value, size_t(n));
  }
  void FillWord(u64 at, const u8 word[2], u64 words) {
    for (u64 i = 0; i < words && at + 2 * i < Size; ++i) Copy(at + 2 * i, word, 2);
  }
};

FrameWriter WriterOf(const FlicFrameTarget& t) {
  return FrameWriter{t.Pixels, u64(t.Pitch) * t.BufferHeight};
}

u8 Expand64Level(u8 v) {
  const u32 six = v & 63;
  return u8(six * 4 + six / 16);
}

void DecodePalette(const FlicFrameTarget& t, ChunkCursor& c, bool sixBit) {
  const u32 packets = c.Word();
  if (packets == 0 || packets > kManyPackets) return;
  u32 at = 0;
  for (u32 p = 0; p < packets && !c.Overrun; ++p) {
    at += 3 * c.Byte();
    u32 count = c.Byte();
    if (c.Overrun) return;
    if (count == 0) count = 256;
    const u8* colours = c.Take(3 * size_t(count));
    if (colours && at < kFlicPaletteBytes) {
      const u32 n = 3 * count < kFlicPaletteBytes - at ? 3 * count : kFlicPaletteBytes - at;
      memcpy(t.Palette + at, colours, n);
      if (sixBit)
        for (u32 i = 0; i < n; ++i) t.Palette[at + i] = Expand64Level(t.Palette[at + i]);
    }
    at += 3 * count;
  }
}

void DecodeWordDelta(const FlicFrameTarget& t, ChunkCursor& c) {
  FrameWriter out = WriterOf(t);
  u32 lines = c.Word();
  if (lines == 0 || lines > kManyPackets) lines = 1;
  u64 row = 0;
  for (u32 line = 0; line < lines && !c.Overrun; ++line) {
    u32 packets = 0;
    for (;;) {
      const u32 w = c.Word();
      if (c.Overrun) return;
      if ((w & 0xC000) == 0xC000) {
        row += u32(65536 - w);
        continue;
      }
      if ((w & 0xC000) == 0x8000) {
        if (t.Width) out.Fill(row * t.Pitch + t.Width - 1, u8(w), 1);
        packets = c.Word();
      } else {
        packets = w;
      }
      break;
    }
    u64 column = 0;
    for (u32 p = 0; p < packets && !c.Overrun; ++p) {
      column += c.Byte();
      const s32 n = c.Signed();
      if (c.Overrun) return;
      if (n >= 0) {
        out.Copy(row * t.Pitch + column, c.Take(2 * size_t(n)), 2 * u64(n));
        column += 2 * u64(n);
      } else {
        const u8* word = c.Take(2);
        if (!word) return;
        out.FillWord(row * t.Pitch + column, word, u64(-n));
        column += 2 * u64(-n);
      }
    }
    ++row;
  }
}

void DecodeByteDelta(const FlicFrameTarget& t, ChunkCursor& c) {
  FrameWriter out = WriterOf(t);
  const u64 first = c.Word();
  const u32 lines = c.Word();
  if (lines == 0 || lines > kManyPackets) return;
  for (u64 row = first; row < first + lines && !c.Overrun; ++row) {
    const u32 packets = c.Byte();
    u64 column = 0;
    for (u32 p = 0; p < packets && !c.Overrun; ++p) {
      column += c.Byte();
      const s32 n = c.Signed();
      if (c.Overrun) return;
      if (n >= 0) {
        out.Copy(row * t.Pitch + column, c.Take(size_t(n)), u64(n));
        column += u64(n);
      } else {
        const u32 value = c.Byte();
        out.Fill(row * t.Pitch + column, u8(value), u64(-n));
        column += u64(-n);
      }
    }
  }
}

void DecodeBlack(const FlicFrameTarget& t) {
  FrameWriter out = WriterOf(t);
  for (u64 row = 0; row < t.Height; ++row) out.Fill(row * t.Pitch, 0, t.Width);
}

void DecodeByteRun(const FlicFrameTarget& t, ChunkCursor& c) {
  FrameWriter out = WriterOf(t);
  for (u64 row = 0; row < t.Height && !c.Overrun; ++row) {
    c.Byte();  // the row's packet count: rows end by their width instead
    u64 column = 0;
    while (column < t.Width && !c.Overrun) {
      const s32 n = c.Signed();
      if (n >= 0) {
        const u32 value = c.Byte();
        if (c.Overrun) return;
        out.Fill(row * t.Pitch + column, u8(value), u64(n));
        column += u64(n);
      } else {
        out.Copy(row * t.Pitch + column, c.Take(size_t(-n)), u64(-n));
        column += u64(-n);
      }
    }
  }
}

void DecodeCopy(const FlicFrameTarget& t, ChunkCursor& c) {
  FrameWriter out = WriterOf(t);
  for (u64 row = 0; row < t.Height && !c.Overrun; ++row)
    out.Copy(row * t.Pitch, c.Take(t.Width), t.Width);
}

s32 FliFrameTime(u32 speed) {
  if (speed == 0) return -s32(kDefaultMs * 100);
  u64 units = u64(speed) * 100000 / 70;
  if (units > 0x7FFFFFFF) units = 0x7FFFFFFF;
  return -s32(units);
}

s32 FlcFrameTime(u32 speed, s32 precise) {
  const u32 ms = (speed == 0 || speed > kLongestMs) ? kDefaultMs : speed;
  s32 frameTime = -s32(ms * 100);
  if (precise < 0 && u32(precise / -100) == speed) frameTime = precise;
  return frameTime;
}

u32 RoundUp4(u32 v) { return (v + 3) & ~3u; }

// Takes the header; false when the file is not a FLIC this reader takes.
bool ReadHeader(QORFlic* flic) {
  u8 h[kFlicHeaderBytes];
  if (MediaFileRead(FileOf(flic), h, sizeof h) != sizeof h) return false;
  const u32 magic = FlicGet16(h + kFlicOffMagic);
  if (magic != kFlicMagicFli && magic != kFlicMagicFlc) return false;
  const u32 width = FlicGet16(h + kFlicOffWidth);
  const u32 height = FlicGet16(h + kFlicOffHeight);
  // Both kinds get the same limit, so that width x height stays far inside 32 bits.
  if (width > kFlicMaxSide || height > kFlicMaxSide) return false;
  const u32 speed = FlicGet32(h + kFlicOffSpeed);
  if (magic == kFlicMagicFlc) {
    if (FlicGet16(h + kFlicOffDepth) != 8) return false;
    flic->FirstFrameOffset = FlicGet32(h + kFlicOffFirstFrame);
    flic->FrameTime = FlcFrameTime(speed, s32(FlicGet32(h + kFlicOffPreciseTime)));
  } else {
    flic->FirstFrameOffset = kFlicHeaderBytes;
    flic->FrameTime = FliFrameTime(speed);
  }
  flic->FileSize = FlicGet32(h + kFlicOffFileSize);
  flic->Width = width;
  flic->Height = height;
  flic->Pitch = RoundUp4(width);
  flic->BufferHeight = RoundUp4(height);
  flic->FrameCount = FlicGet16(h + kFlicOffFrames);
  return MediaFileSeek(FileOf(flic), flic->FirstFrameOffset);
}

QORFlic* OpenOver(MediaFile* file) {
  if (!file) return nullptr;
  QORFlic* flic = static_cast<QORFlic*>(MemAlloc(sizeof(QORFlic)));
  if (!flic) {
    MediaFileClose(file);
    return nullptr;
  }
  memset(flic, 0, sizeof *flic);
  flic->File = file;
  if (!ReadHeader(flic)) {
    QORFlicClose(flic);
    return nullptr;
  }
  return flic;
}

MediaFile* OpenWithDefault(const char* name, const char* ext) {
  char full[kMediaNameRoom];
  return MediaNameWithExtension(full, sizeof full, name, ext) ? MediaFileOpenRead(full, kReadBuffer)
                                                              : nullptr;
}

void Rewind(QORFlic* flic) {
  flic->CurrentFrame = 0;
  MediaFileSeek(FileOf(flic), flic->FirstFrameOffset);
}

void ClearPadding(const QORFlic* flic, u8* pixels) {
  const u32 pad = flic->Pitch - flic->Width;
  for (u32 row = 0; row < flic->Height && pad; ++row)
    memset(pixels + size_t(row) * flic->Pitch + flic->Width, 0, pad);
  const size_t below = size_t(flic->BufferHeight - flic->Height) * flic->Pitch;
  memset(pixels + size_t(flic->Height) * flic->Pitch, 0, below);
}

// Decodes the chunks of one frame; true when one of them was a palette. A chunk shorter than
// its header or reaching past the frame ends the frame there.
bool DecodeChunks(QORFlic* flic, u8* pixels, const u8* data, u32 size, u32 chunks) {
  const FlicFrameTarget target{pixels, flic->Width, flic->Height, flic->Pitch,
                               flic->BufferHeight, flic->Palette};
  bool palette = false;
  u32 at = 0;
  for (u32 i = 0; i < chunks; ++i) {
    if (size - at < kFlicChunkHeaderBytes) break;
    const u32 chunkSize = FlicGet32(data + at);
    if (chunkSize < kFlicChunkHeaderBytes || chunkSize > size - at) break;
    const u32 type = FlicGet16(data + at + 4);
    if (FlicDecodeChunk(target, type, data + at + kFlicChunkHeaderBytes,
                        chunkSize - kFlicChunkHeaderBytes))
      palette = true;
    at += chunkSize;
  }
  return palette;
}

// One frame from the file into pixels; the result as QORFlicGetNext gives it. A frame that
// cannot be read leaves the current frame where it was.
u8 ReadFrame(QORFlic* flic, u8* pixels) {
  MediaFile* file = FileOf(flic);
  const u64 start = MediaFilePosition(file);
  u8 header[kFlicFrameHeaderBytes];
  if (MediaFileRead(file, header, sizeof header) != sizeof header) return 1;
  const u32 frameSize = FlicGet32(header);
  if (frameSize < kFlicFrameHeaderBytes) {
    // Not a frame: stay in front of it, so the handle does not walk into the data.
    MediaFileSeek(file, start);
    return 1;
  }
  const u32 chunks = FlicGet16(header + 6);
  const u32 dataSize = frameSize - kFlicFrameHeaderBytes;
  flic->FrameDataSize = dataSize;
  bool palette = false;
  if (dataSize) {
    const u64 here = start + kFlicFrameHeaderBytes;
    const u64 fileSize = MediaFileSize(file);
    const u64 left = fileSize > here ? fileSize - here : 0;
    // A frame longer than the rest of the file is skipped without taking memory for it.
    u8* data = dataSize <= left ? static_cast<u8*>(MemAlloc(dataSize)) : nullptr;
    if (data && MediaFileRead(file, data, dataSize) == dataSize)
      palette = DecodeChunks(flic, pixels, data, dataSize, chunks);
    MemFree(data);
    MediaFileSeek(file, here + dataSize);
  }
  ++flic->CurrentFrame;
  if (flic->CurrentFrame == 1) ClearPadding(flic, pixels);
  return palette ? 2 : 1;
}

}  // namespace

bool FlicDecodeChunk(const FlicFrameTarget& target, u32 type, const u8* data, size_t bytes) {
  ChunkCursor c{data, bytes, 0, false};
  switch (type) {
    case kFlicChunkPalette256:
      DecodePalette(target, c, false);
      return true;
    case kFlicChunkPalette64:
      DecodePalette(target, c, true);
      return true;
    case kFlicChunkWordDelta:
      DecodeWordDelta(target, c);
      break;
    case kFlicChunkByteDelta:
      DecodeByteDelta(target, c);
      break;
    case kFlicChunkBlack:
      DecodeBlack(target);
      break;
    case kFlicChunkByteRun:
      DecodeByteRun(target, c);
      break;
    case kFlicChunkCopy:
      DecodeCopy(target, c);
      break;
    default:
      break;
  }
  return false;
}

QORFlic* FlicOpenMemory(const void* data, size_t bytes) {
  return OpenOver(MediaFileOpenMemory(data, bytes, "memory.flc"));
}

extern "C" {

QORFlic* QORAPI QORFlicOpen(const char* name) {
  if (!name) return nullptr;
  MediaFile* file = OpenWithDefault(name, ".flc");
  if (!file) file = OpenWithDefault(name, ".fli");
  return OpenOver(file);
}

u8 QORAPI QORFlicGetNext(QORFlic* flic, u8* pixels) {
  if (!flic || !flic->File || !pixels) return 0;
  if (flic->CurrentFrame >= flic->FrameCount) Rewind(flic);
  if (flic->CurrentFrame == 0) memset(pixels, 0, size_t(flic->Pitch) * flic->BufferHeight);
  return ReadFrame(flic, pixels);
}

u8 QORAPI QORFlicGoto(QORFlic* flic, u32 frame, u8* pixels) {
  if (!flic || !flic->File || !pixels) return 0;
  const u32 target = frame < flic->FrameCount ? frame : flic->FrameCount;
  if (target <= flic->CurrentFrame) Rewind(flic);
  u8 result = 1;
  while (flic->CurrentFrame < target) {
    const u32 before = flic->CurrentFrame;
    if (QORFlicGetNext(flic, pixels) == 2) result = 2;
    // A file that ends before the target cannot get there.
    if (flic->CurrentFrame == before) return 0;
  }
  return result;
}

u8* QORAPI QORFlicGetPalette(QORFlic* flic) { return flic ? flic->Palette : nullptr; }

const char* QORAPI QORFlicGetName(QORFlic* flic, char* dst) {
  if (!flic || !flic->File) return nullptr;
  const char* name = MediaFileName(FileOf(flic));
  if (dst) {
    memcpy(dst, name, strlen(name) + 1);
  }
  return name;
}

void QORAPI QORFlicClose(QORFlic* flic) {
  if (!flic) return;
  MediaFileClose(FileOf(flic));
  memset(flic, 0, sizeof *flic);
  MemFree(flic);
}

}  // extern "C"
