// FLIC writing: FLC files whose first frame is run-length coded and whose later frames carry
// only what changed (palette entries and pixels), ending with a loop frame back to the first.
#include "media/graphics_output/flic_writer.h"

#include <string.h>

#include "decoder/allocator.h"
#include "media/common/media_file.h"
#include "media/movies/flic_format.h"

struct QOROFlic {
  MediaFile* File;  // the temporary file, Temp, beside the target
  char Target[kMediaNameRoom], Temp[kMediaNameRoom];
  u32 Width, Height;
  u32 Error;
  u32 FramesWritten;
  u8* Previous;
  u8* First;
  u8* Work;
  u32 AfterFirstFrame;
  u8 PreviousPalette[kFlicPaletteBytes];
  u8 FirstPalette[kFlicPaletteBytes];
};

namespace {

const u32 kWriteBuffer = 64000;
const s32 kGaveUp = -1;
const u32 kLongestPacket = 127;

// The encoders' output: every byte is counted against the limit (width x height), and the
// encoder gives up once the output would reach it.
struct Sink {
  u8* Out;
  u64 Limit;
  u64 Size;
  bool Full;

  bool Room(u64 n) {
    if (Size + n >= Limit) Full = true;
    return !Full;
  }
  void Byte(u32 v) {
    if (Room(1)) Out[Size++] = u8(v);
  }
  void Word(u32 v) {
    if (Room(2)) FlicPut16(Out + Size, v), Size += 2;
  }
  void Bytes(const u8* src, u64 n) {
    if (Room(n)) memcpy(Out + Size, src, size_t(n)), Size += n;
  }
  s32 Result() const { return Full ? kGaveUp : s32(Size); }
};

Sink SinkFor(const FlicEncodeInput& in) {
  return Sink{in.Out, u64(in.Width) * in.Height, 0, false};
}

u32 RunLength(const u8* p, u32 n, u32 most) {
  u32 r = 1;
  while (r < n && r < most && p[r] == p[0]) ++r;
  return r;
}

// Bytes from p that agree between the frames, up to `most`.
u32 Agreeing(const u8* a, const u8* b, u32 n, u32 most) {
  u32 r = 0;
  while (r < n && r < most && a[r] == b[r]) ++r;
  return r;
}

void EncodeRunRow(Sink& s, const u8* row, u32 width) {
  s.Byte(0);  // packet count: readers end a row by its width
  u32 x = 0;
  while (x < width && !s.Full) {
    const u32 run = RunLength(row + x, width - x, kLongestPacket);
    if (run >= 2) {
      s.Byte(run);
      s.Byte(row[x]);
      x += run;
      continue;
    }
    // A literal group ends in front of two equal bytes, which make a run.
    u32 n = 1;
    while (n < kLongestPacket && x + n < width &&
           !(x + n + 1 < width && row[x + n] == row[x + n + 1]))
      ++n;
    s.Byte(u32(-s32(n)) & 0xFF);
    s.Bytes(row + x, n);
    x += n;
  }
}

bool RowsEqual(const u8* a, const u8* b, u32 width) { return memcmp(a, b, width) == 0; }

// Last changed byte of a row plus 1 (0 when the row is unchanged).
u32 ChangedEnd(const u8* now, const u8* before, u32 width) {
  u32 end = width;
  while (end && now[end - 1] == before[end - 1]) --end;
  return end;
}

// One row of the byte-oriented delta: packets of a column skip and a run or a literal group;
// skips longer than a byte holds are split by empty literal packets.
void EncodeByteDeltaRow(Sink& s, const u8* now, const u8* before, u32 width) {
  const u32 end = ChangedEnd(now, before, width);
  const u64 countAt = s.Size;
  s.Byte(0);
  u32 packets = 0;
  u32 x = 0;
  while (x < end && !s.Full) {
    u32 skip = Agreeing(now + x, before + x, end - x, width);
    while (skip > 255) {
      s.Byte(255);
      s.Byte(0);
      ++packets;
      x += 255;
      skip -= 255;
    }
    s.Byte(skip);
    x += skip;
    const u32 run = RunLength(now + x, width - x, kLongestPacket);
    if (run >= 4) {
      s.Byte(u32(-s32(run)) & 0xFF);
      s.Byte(now[x]);
      x += run;
    } else {
      // The group ends at the last change, where the frames agree for 4 bytes, or in front
      // of a run worth its own packet.
      u32 n = 1;
      while (n < kLongestPacket && x + n < end &&
             Agreeing(now + x + n, before + x + n, width - x - n, 4) < 4 &&
             RunLength(now + x + n, width - x - n, 4) < 4)
        ++n;
      s.Byte(n);
      s.Bytes(now + x, n);
      x += n;
    }
    ++packets;
  }
  if (packets > 255) s.Full = true;  // cannot be said in the row's count byte
  if (!s.Full) s.Out[countAt] = u8(packets);
}

bool WordsEqual(const u8* a, const u8* b) { return a[0] == b[0] && a[1] == b[1]; }

u32 WordRun(const u8* p, u32 words, u32 most) {
  u32 r = 1;
  while (r < words && r < most && WordsEqual(p + 2 * r, p)) ++r;
  return r;
}

u32 AgreeingWords(const u8* a, const u8* b, u32 words, u32 most) {
  u32 r = 0;
  while (r < words && r < most && WordsEqual(a + 2 * r, b + 2 * r)) ++r;
  return r;
}

// One changed row of the word-oriented delta; returns its packet count.
u32 EncodeWordDeltaRow(Sink& s, const u8* now, const u8* before, u32 width) {
  const u32 words = width / 2;
  const u32 end = (ChangedEnd(now, before, width) + 1) / 2;
  const u32 longestSkip = 254;  // keeps the columns on word boundaries
  u32 packets = 0;
  u32 x = 0;
  while (x < end && !s.Full) {
    u32 skip = AgreeingWords(now + 2 * x, before + 2 * x, end - x, words);
    while (2 * skip > longestSkip) {
      s.Byte(longestSkip);
      s.Byte(0);
      ++packets;
      x += longestSkip / 2;
      skip -= longestSkip / 2;
    }
    s.Byte(2 * skip);
    x += skip;
    const u32 run = WordRun(now + 2 * x, words - x, kLongestPacket);
    if (run >= 2) {
      s.Byte(u32(-s32(run)) & 0xFF);
      s.Bytes(now + 2 * x, 2);
      x += run;
    } else {
      u32 n = 1;
      while (n < kLongestPacket && x + n < end &&
             AgreeingWords(now + 2 * (x + n), before + 2 * (x + n), words - x - n, 2) < 2 &&
             WordRun(now + 2 * (x + n), words - x - n, 3) < 3)
        ++n;
      s.Byte(n);
      s.Bytes(now + 2 * x, 2 * u64(n));
      x += n;
    }
    ++packets;
  }
  return packets;
}

void PutChunkHeader(u8* at, u32 size, u32 type) {
  FlicPut32(at, size);
  FlicPut16(at + 4, type);
}

// The palette chunk from `before` to `now`: runs of changed entries after runs of unchanged
// ones; everything when `all`. Returns its size (0: nothing changed).
u32 PaletteChunk(u8* out, const u8* now, const u8* before, bool all) {
  u32 at = kFlicChunkHeaderBytes + 2;
  u32 packets = 0;
  u32 entry = 0;
  while (entry < 256) {
    u32 skip = 0;
    while (!all && entry + skip < 256 && memcmp(now + 3 * (entry + skip), before + 3 * (entry + skip), 3) == 0)
      ++skip;
    if (entry + skip == 256) break;
    entry += skip;
    u32 count = 0;
    while (entry + count < 256 &&
           (all || memcmp(now + 3 * (entry + count), before + 3 * (entry + count), 3) != 0))
      ++count;
    out[at++] = u8(skip);
    out[at++] = u8(count);  // 256 is written as 0
    memcpy(out + at, now + 3 * entry, 3 * count);
    at += 3 * count;
    entry += count;
    ++packets;
  }
  if (!packets) return 0;
  FlicPut16(out + kFlicChunkHeaderBytes, packets);
  PutChunkHeader(out, at, kFlicChunkPalette256);
  return at;
}

void Write(QOROFlic* f, const void* src, u32 n) {
  if (MediaFileWrite(f->File, src, n) != n) f->Error = 1;
}

void WriteChunk(QOROFlic* f, u32 type, const u8* data, u32 n) {
  u8 header[kFlicChunkHeaderBytes];
  PutChunkHeader(header, n + kFlicChunkHeaderBytes, type);
  Write(f, header, sizeof header);
  Write(f, data, n);
}

// Encodes `now` against the previous frame into f->Work; the chunk type and size, type 0 for
// an unchanged frame.
u32 EncodePixels(QOROFlic* f, const u8* now, bool first, u32* type) {
  const u32 size = f->Width * f->Height;
  const FlicEncodeInput in{now, f->Previous, f->Width, f->Height, f->Work};
  if (!first) {
    if (memcmp(now, f->Previous, size) == 0) return *type = 0, 0;
    const bool lines = f->Width == 320 && f->Height == 200;
    const s32 n = lines ? FlicEncodeLC(in) : FlicEncodeSS2(in);
    if (n >= 0) return *type = lines ? kFlicChunkByteDelta : kFlicChunkWordDelta, u32(n);
  }
  const s32 n = FlicEncodeBRUN(in);
  if (n >= 0) return *type = kFlicChunkByteRun, u32(n);
  memcpy(f->Work, now, size);
  *type = kFlicChunkCopy;
  return size;
}

void PutFrame(QOROFlic* f, const u8* pixels, const u8* palette) {
  const bool first = f->FramesWritten == 0;
  u8 paletteChunk[kFlicChunkHeaderBytes + 2 + 256 * 2 + kFlicPaletteBytes];
  u32 paletteSize = 0;
  if (palette) paletteSize = PaletteChunk(paletteChunk, palette, f->PreviousPalette, first);
  u32 type;
  const u32 pixelSize = EncodePixels(f, pixels, first, &type);
  const u32 chunks = (paletteSize ? 1 : 0) + (type ? 1 : 0);
  const u32 frameSize = kFlicFrameHeaderBytes + paletteSize +
                        (type ? kFlicChunkHeaderBytes + pixelSize : 0);
  u8 header[kFlicFrameHeaderBytes] = {};
  FlicPut32(header, frameSize);
  FlicPut16(header + 4, kFlicFrameMagic);
  FlicPut16(header + 6, chunks);
  Write(f, header, sizeof header);
  if (paletteSize) Write(f, paletteChunk, paletteSize);
  if (type) WriteChunk(f, type, f->Work, pixelSize);
  if (palette) memcpy(f->PreviousPalette, palette, kFlicPaletteBytes);
  const size_t size = size_t(f->Width) * f->Height;
  if (first) {
    memcpy(f->First, pixels, size);
    memcpy(f->FirstPalette, f->PreviousPalette, kFlicPaletteBytes);
    f->AfterFirstFrame = u32(MediaFilePosition(f->File));
  }
  memcpy(f->Previous, pixels, size);
  ++f->FramesWritten;
}

void WriteHeader(QOROFlic* f, s32 frameTime) {
  u8 h[kFlicHeaderBytes] = {};
  FlicPut16(h + kFlicOffMagic, kFlicMagicFlc);
  FlicPut16(h + kFlicOffWidth, f->Width);
  FlicPut16(h + kFlicOffHeight, f->Height);
  FlicPut16(h + kFlicOffDepth, 8);
  FlicPut16(h + kFlicOffFlags, 3);
  FlicPut32(h + kFlicOffSpeed, frameTime >= 0 ? u32(frameTime) : u32(-(s64(frameTime) / 100)));
  FlicPut32(h + kFlicOffPreciseTime, frameTime < 0 ? u32(frameTime) : 0);
  const bool vga = f->Width == 320 && f->Height == 200;
  FlicPut16(h + kFlicOffAspectX, vga ? 6 : 1);
  FlicPut16(h + kFlicOffAspectY, vga ? 5 : 1);
  FlicPut32(h + kFlicOffFirstFrame, kFlicHeaderBytes);
  Write(f, h, sizeof h);
}

// The fields only the close knows, written over the header's placeholders.
void PatchHeader(QOROFlic* f, u32 fileSize, u32 frames, u32 secondFrame) {
  u8 v[4];
  FlicPut32(v, fileSize);
  if (!MediaFileSeek(f->File, kFlicOffFileSize)) f->Error = 1;
  Write(f, v, 4);
  FlicPut16(v, frames);
  if (!MediaFileSeek(f->File, kFlicOffFrames)) f->Error = 1;
  Write(f, v, 2);
  FlicPut32(v, secondFrame);
  if (!MediaFileSeek(f->File, kFlicOffSecondFrame)) f->Error = 1;
  Write(f, v, 4);
}

void FreeWriter(QOROFlic* f) {
  MemFree(f->Previous);
  MemFree(f->First);
  MemFree(f->Work);
  memset(f, 0, sizeof *f);
  MemFree(f);
}

}  // namespace

s32 FlicEncodeBRUN(const FlicEncodeInput& in) {
  Sink s = SinkFor(in);
  for (u32 y = 0; y < in.Height && !s.Full; ++y)
    EncodeRunRow(s, in.Pixels + size_t(y) * in.Width, in.Width);
  return s.Result();
}

s32 FlicEncodeLC(const FlicEncodeInput& in) {
  const size_t w = in.Width;
  u32 firstRow = 0;
  while (firstRow < in.Height && RowsEqual(in.Pixels + firstRow * w, in.Previous + firstRow * w, in.Width))
    ++firstRow;
  u32 endRow = in.Height;
  while (endRow > firstRow && RowsEqual(in.Pixels + (endRow - 1) * w, in.Previous + (endRow - 1) * w, in.Width))
    --endRow;
  Sink s = SinkFor(in);
  s.Word(firstRow);
  s.Word(endRow - firstRow);
  for (u32 y = firstRow; y < endRow && !s.Full; ++y)
    EncodeByteDeltaRow(s, in.Pixels + y * w, in.Previous + y * w, in.Width);
  return s.Result();
}

s32 FlicEncodeSS2(const FlicEncodeInput& in) {
  const size_t w = in.Width;
  Sink s = SinkFor(in);
  s.Word(0);
  u32 lines = 0;
  u32 skipped = 0;
  for (u32 y = 0; y < in.Height && !s.Full; ++y) {
    const u8* now = in.Pixels + y * w;
    const u8* before = in.Previous + y * w;
    if (RowsEqual(now, before, in.Width)) {
      ++skipped;
      continue;
    }
    // A skip word holds at most 16384 rows.
    for (; skipped; skipped -= skipped > 16384 ? 16384 : skipped)
      s.Word(u32(-s32(skipped > 16384 ? 16384 : skipped)) & 0xFFFF);
    const u64 countAt = s.Size;
    s.Word(0);
    const u32 packets = EncodeWordDeltaRow(s, now, before, in.Width);
    if (packets >= 0x4000) s.Full = true;  // the count word's top bits are flags
    if (!s.Full) FlicPut16(s.Out + countAt, packets);
    ++lines;
  }
  if (!s.Full) FlicPut16(s.Out, lines);
  return s.Result();
}

u64 FlicWriterBytes(const QOROFlic* flic) { return flic ? MediaFilePosition(flic->File) : 0; }

s32 FlicFrameTimeOfRate(u32 num, u32 den) {
  if (num == 0 || den == 0) return 0;
  u64 units = u64(100000) * den / num;
  if (units > 0x7FFFFFFF) units = 0x7FFFFFFF;
  return -s32(units);
}

extern "C" {

QOROFlic* QORAPI QOROFlicCreate(const char* name, u32 width, u32 height, s32 frameTime) {
  // Odd widths do not fit the word-oriented delta; larger sides than the reader takes would
  // make a file it refuses.
  if (!name || width % 2 || width == 0 || height == 0 || width > kFlicMaxSide ||
      height > kFlicMaxSide)
    return nullptr;
  QOROFlic* f = static_cast<QOROFlic*>(MemAlloc(sizeof(QOROFlic)));
  if (!f) return nullptr;
  memset(f, 0, sizeof *f);
  if (!MediaNameWithExtension(f->Target, sizeof f->Target, name, ".flc") ||
      !MediaTempName(f->Temp, sizeof f->Temp, f->Target)) {
    FreeWriter(f);
    return nullptr;
  }
  f->Width = width;
  f->Height = height;
  const u32 size = width * height;
  f->Previous = static_cast<u8*>(MemAlloc(size));
  f->First = static_cast<u8*>(MemAlloc(size));
  f->Work = static_cast<u8*>(MemAlloc(size));
  f->File = f->Previous && f->First && f->Work ? MediaFileCreate(f->Temp, kWriteBuffer) : nullptr;
  if (!f->File) {
    FreeWriter(f);
    return nullptr;
  }
  memset(f->Previous, 0, size);
  memset(f->First, 0, size);
  WriteHeader(f, frameTime);
  return f;
}

bool QORAPI QOROFlicPutNext(QOROFlic* flic, const u8* pixels, const u8* palette) {
  if (!flic || !pixels) return false;
  PutFrame(flic, pixels, palette);
  if (MediaFileFailed(flic->File)) flic->Error = 1;
  return !flic->Error;
}

u32 QORAPI QOROFlicClose(QOROFlic* flic) {
  if (!flic) return 0;
  u32 frames = 0;
  if (flic->FramesWritten) {
    PutFrame(flic, flic->First, flic->FirstPalette);
    frames = flic->FramesWritten - 1;
  }
  const u64 size = MediaFilePosition(flic->File);
  if (size > 0xFFFFFFFFu) flic->Error = 1;
  PatchHeader(flic, u32(size), frames, flic->AfterFirstFrame);
  const bool closed = MediaFileClose(flic->File);
  flic->File = nullptr;
  // The file takes the target's place only whole; otherwise the target stays as it was.
  const bool ok = closed && !flic->Error && MediaFileReplace(flic->Target, flic->Temp);
  if (!ok) MediaFileErase(flic->Temp);
  FreeWriter(flic);
  return ok ? u32(size) : 0;
}

}  // extern "C"
