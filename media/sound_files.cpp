// WAVE and raw PCM files as a sound source, at the format they store: the sound input's file
// kinds that need no conversion. An open that asks for another rate, width or channel count, or
// for a start or an end, is refused like a file that does not open.
#include <string.h>

#include "decoder/allocator.h"
#include "media/media_file.h"
#include "media/sound_source.h"
#include "media/wave_parser.h"

namespace {

const u32 kFileBuffer = 16384;
const char kOpenError[] = "Error opening the audio input file.";
const s32 kLevelError = 2;

struct SoundFile {
  MediaFile* File;
  u64 DataStart;
  u64 Total;
  u64 Left;
  u32 FrameBytes;
};

u32 Get(void* handle, void* buffer, u32 bytes) {
  SoundFile* s = static_cast<SoundFile*>(handle);
  u64 want = bytes < s->Left ? bytes : s->Left;
  want -= want % s->FrameBytes;
  const u32 got = MediaFileRead(s->File, buffer, u32(want));
  if (got < want) {
    s->Left = 0;  // a read error ends the sound
    return got - got % s->FrameBytes;
  }
  s->Left -= got;
  return got;
}

void Reset(void* handle) {
  SoundFile* s = static_cast<SoundFile*>(handle);
  s->Left = MediaFileSeek(s->File, s->DataStart) ? s->Total : 0;
}

void Close(void* handle) {
  SoundFile* s = static_cast<SoundFile*>(handle);
  MediaFileClose(s->File);
  MemFree(s);
}

// The format a raw file's data has; the data starts at the skip, at most at its last byte.
bool RawFormat(MediaFile* f, u32 format, u64 skip, WaveInfo* w) {
  w->Rate = RawSoundRate(format);
  w->Channels = (format & kRawSoundStereo) ? 2 : 1;
  w->Bits = (format & kRawSound16Bit) ? 16 : 8;
  w->FrameBytes = w->Channels * w->Bits / 8;
  const u64 size = MediaFileSize(f);
  w->DataStart = size == 0 ? 0 : skip < size ? skip : size - 1;
  w->DataBytes = size - w->DataStart;
  w->DataBytes -= w->DataBytes % w->FrameBytes;
  return MediaFileSeek(f, w->DataStart);
}

// Whether the file gives what was asked without conversion or trimming.
bool Fits(const SoundSourceRequest& r, const WaveInfo& w) {
  const bool bitsAsked = r.Bits == 8 || r.Bits == 16;
  const bool channelsAsked = r.Channels == 1 || r.Channels == 2;
  return (r.Rate == 0 || r.Rate == w.Rate) && (!bitsAsked || r.Bits == w.Bits) &&
         (!channelsAsked || r.Channels == w.Channels) && r.Start == 0 && r.End == 0;
}

MediaFile* OpenFile(const SoundSourceRequest& r, WaveInfo* w) {
  char name[kMediaNameRoom];
  if (!MediaNameWithExtension(name, sizeof name, r.Name, ".wav")) return nullptr;
  MediaFile* f = MediaFileOpenRead(name, kFileBuffer);
  if (!f) return nullptr;
  const bool known = r.RawFormat ? RawFormat(f, r.RawFormat, r.Skip, w) : WaveParse(f, w) == kWaveOk;
  if (known && Fits(r, *w)) return f;
  MediaFileClose(f);
  return nullptr;
}

}  // namespace

bool SoundSourceOpen(const SoundSourceRequest& r, SoundSource* source) {
  WaveInfo w;
  MediaFile* f = OpenFile(r, &w);
  SoundFile* s = f ? static_cast<SoundFile*>(MemAlloc(sizeof(SoundFile))) : nullptr;
  if (!s) {
    MediaFileClose(f);
    if (r.Callback) r.Callback(kOpenError, kLevelError);
    return false;
  }
  *s = SoundFile{f, w.DataStart, w.DataBytes, w.DataBytes, w.FrameBytes};
  *source = SoundSource{s, w.Rate, w.Bits, w.Channels, w.Rate, w.FrameBytes, w.DataBytes, Get, Reset, Close};
  return true;
}
