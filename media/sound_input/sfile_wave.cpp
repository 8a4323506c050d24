// WAVE and raw PCM files as a kind of the sound input: read as they are stored, positioned by
// seeking within the file.
#include <string.h>

#include "decoder/allocator.h"
#include "media/common/media_file.h"
#include "media/sound_input/sfile_source.h"
#include "media/sound_input/sound_source.h"
#include "media/sound_input/wave_parser.h"

namespace {

struct WaveState {
  MediaFile* File;
  u64 DataStart;  // the first byte of the sound
  u64 Start;      // the first byte read after trimming
};

u32 Read(void* state, u8* buffer, u32 capacity) {
  return MediaFileRead(static_cast<WaveState*>(state)->File, buffer, capacity);
}

bool Rewind(void* state) {
  WaveState* w = static_cast<WaveState*>(state);
  return MediaFileSeek(w->File, w->Start);
}

bool Position(void* state, u64 skip, u64) {
  WaveState* w = static_cast<WaveState*>(state);
  w->Start = w->DataStart + skip;
  return Rewind(state);
}

void Close(void* state) {
  WaveState* w = static_cast<WaveState*>(state);
  MediaFileClose(w->File);
  MemFree(w);
}

// A raw file's format word; its sound starts at the skip, at most at its last byte, and runs
// to the end of the file. False for a format without a rate.
bool RawFormat(MediaFile* f, u32 format, u64 skip, WaveInfo* w) {
  w->Rate = RawSoundRate(format);
  w->Channels = (format & kRawSoundStereo) ? 2 : 1;
  w->Bits = (format & kRawSound16Bit) ? 16 : 8;
  w->FrameBytes = w->Channels * w->Bits / 8;
  const u64 size = MediaFileSize(f);
  w->DataStart = size == 0 ? 0 : skip < size ? skip : size - 1;
  w->DataBytes = size - w->DataStart;
  w->DataBytes -= w->DataBytes % w->FrameBytes;
  return w->Rate != 0 && MediaFileSeek(f, w->DataStart);
}

}  // namespace

bool SFileOpenWave(const SFileRequest& r, SFileSource* source, bool*) {
  char name[kMediaNameRoom];
  if (!SFileNameWith(name, r.Name, ".wav")) return false;
  MediaFile* f = MediaFileOpenRead(name, kSFileBufferBytes);
  if (!f) return false;
  WaveInfo info;
  const bool known = r.RawFormat ? RawFormat(f, r.RawFormat, r.Skip, &info) : WaveParse(f, &info) == kWaveOk;
  WaveState* w = known ? static_cast<WaveState*>(MemAlloc(sizeof(WaveState))) : nullptr;
  if (!w) {
    MediaFileClose(f);
    return false;
  }
  *w = WaveState{f, info.DataStart, info.DataStart};
  SFileSetKind(source, SFileReader{w, Read, Position, Rewind, Close}, kSFileWave, "Wave", kSFileTrimSeek);
  SFileSetFormat(source, info.Rate, info.Bits, info.Channels, info.DataBytes);
  SFileCopyName(source->Name, name);
  source->FramesAsMs = true;
  return true;
}
