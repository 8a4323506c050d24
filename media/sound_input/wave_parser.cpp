#include "media/sound_input/wave_parser.h"

#include <string.h>

#include "media/common/media_file.h"

namespace {

const u32 kRiffHeadBytes = 12;   // "RIFF", size, "WAVE"
const u32 kChunkHeadBytes = 8;   // id, size

u32 Le16(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8); }
u32 Le32(const u8* p) { return Le16(p) | (Le16(p + 2) << 16); }

bool ReadAt(MediaFile* f, u64 at, void* dest, u32 bytes) {
  return MediaFileSeek(f, at) && MediaFileRead(f, dest, bytes) == bytes;
}

struct Chunk {
  u64 Content;  // file offset of the content
  u64 Size;     // as the chunk's head says
};

// Skips chunks from `at` until one with the id; false at the end of the file, at a head that
// cannot be read, or at a chunk (with its pad byte) that runs past the end before the id turns
// up. The chunk found may itself run past the end: its caller decides.
bool FindChunk(MediaFile* f, u64 fileSize, u64 at, const char* id, Chunk* found) {
  for (;;) {
    if (at > fileSize || fileSize - at < kChunkHeadBytes) return false;
    u8 head[kChunkHeadBytes];
    if (!ReadAt(f, at, head, sizeof head)) return false;
    const u64 content = at + kChunkHeadBytes;
    const u64 size = Le32(head + 4);
    if (memcmp(head, id, 4) == 0) {
      *found = Chunk{content, size};
      return true;
    }
    at = content + size + (size & 1);
  }
}

WaveResult ReadFormat(MediaFile* f, u64 fileSize, const Chunk& c, WaveInfo* w) {
  if (c.Size < kWaveFormatMinBytes) return kWaveShortFormat;
  if (c.Size > fileSize - c.Content) return kWaveNoFormat;
  u8 b[kWaveFormatMinBytes];
  if (!ReadAt(f, c.Content, b, sizeof b)) return kWaveNoFormat;
  if (Le16(b) != kWaveFormatPcm) return kWaveNotPcm;
  w->Channels = Le16(b + 2);
  w->Rate = Le32(b + 4);
  w->Bits = Le16(b + 14);
  if (w->Rate == 0 || (w->Bits != 8 && w->Bits != 16) || (w->Channels != 1 && w->Channels != 2))
    return kWaveBadFormat;
  w->FrameBytes = w->Channels * w->Bits / 8;
  return kWaveOk;
}

}  // namespace

WaveResult WaveParse(MediaFile* f, WaveInfo* info) {
  const u64 fileSize = MediaFileSize(f);
  u8 riff[kRiffHeadBytes];
  if (fileSize < kRiffHeadBytes || !ReadAt(f, 0, riff, sizeof riff) || memcmp(riff, "RIFF", 4) != 0 ||
      memcmp(riff + 8, "WAVE", 4) != 0)
    return kWaveNotRiff;
  Chunk format;
  if (!FindChunk(f, fileSize, kRiffHeadBytes, "fmt ", &format)) return kWaveNoFormat;
  WaveInfo w;
  const WaveResult r = ReadFormat(f, fileSize, format, &w);
  if (r != kWaveOk) return r;
  Chunk data;
  if (!FindChunk(f, fileSize, format.Content + format.Size + (format.Size & 1), "data", &data))
    return kWaveNoData;
  const u64 held = fileSize - data.Content;  // FindChunk read the head, so the content starts within
  const u64 bytes = data.Size < held ? data.Size : held;
  w.DataStart = data.Content;
  w.DataBytes = bytes - bytes % w.FrameBytes;
  if (!MediaFileSeek(f, w.DataStart)) return kWaveNoData;
  *info = w;
  return kWaveOk;
}
