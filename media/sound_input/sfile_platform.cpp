// The sound input's kinds that read through platform components: DirectShow, AVI through Video
// for Windows, and QuickTime movies. Each open runs under a crash guard (a fault moves on to the
// next kind), and so does each read (a fault ends the sound quietly) and each release.
#include <string.h>
#include <windows.h>
#include <vfw.h>

#include "decoder/allocator.h"
#include "media/common/fault_guard.h"
#include "media/common/media_file.h"
#include "media/common/one_time_init.h"
#include "media/movies/dshow_reader.h"
#include "media/movies/qt_reader.h"
#include "media/sound_input/sfile_source.h"

namespace {

bool UsesFrames(const SFileRequest& r) { return r.Start < 0 || r.End < 0; }

bool Supported(u32 rate, u32 bits, u32 channels) {
  return rate != 0 && (bits == 8 || bits == 16) && (channels == 1 || channels == 2);
}

// A video's frame rate; none without a video or a usable rate.
SFileFrameRate VideoRate(const FrameRatePair* rate) {
  if (!rate || rate->Num <= 0 || rate->Den == 0) return SFileFrameRate{0, 1};
  return SFileFrameRate{u64(rate->Num), rate->Den};
}

template <class State>
State* NewState() {
  State* s = static_cast<State*>(MemAlloc(sizeof(State)));
  if (s) memset(s, 0, sizeof *s);
  return s;
}

// ---- DirectShow

struct DShowState {
  DShowAudio* Audio;
  u32 Failed;  // a read faulted: the reader is left alone from then on
};

u32 DShowRead(void* state, u8* buffer, u32 capacity) {
  DShowState* d = static_cast<DShowState*>(state);
  u32 got = 0;
  if (d->Failed || !FaultGuarded([&] { got = DShowReaderReadAudio(d->Audio, buffer, capacity); })) {
    d->Failed = 1;
    return 0;
  }
  return got;
}

bool DShowRewind(void* state) {
  DShowState* d = static_cast<DShowState*>(state);
  if (d->Failed || !FaultGuarded([&] { DShowReaderRewindAudio(d->Audio); })) d->Failed = 1;
  return !d->Failed;
}

void DShowClose(void* state) {
  DShowState* d = static_cast<DShowState*>(state);
  if (!d->Failed) FaultGuarded([&] { DShowReaderCloseAudio(d->Audio); });
  MemFree(d);
}

// The rate of the file's video, for frame-numbered starts and ends; none without video.
SFileFrameRate DShowVideoRate(const char* name) {
  DShowVideo* video = DShowReaderOpenVideo(name);
  const SFileFrameRate rate = VideoRate(video ? &video->Rate : nullptr);
  DShowReaderCloseVideo(video);
  return rate;
}

bool OpenDShow(const SFileRequest& r, SFileSource* source, const char* name) {
  DShowAudio* audio = DShowReaderOpenAudio(name);
  if (!audio) return false;
  DShowState* d = Supported(audio->SamplesPerSecond, audio->BitsPerSample, audio->Channels) ? NewState<DShowState>() : nullptr;
  if (!d) {
    DShowReaderCloseAudio(audio);
    return false;
  }
  d->Audio = audio;
  SFileSetKind(source, SFileReader{d, DShowRead, nullptr, DShowRewind, DShowClose}, kSFileDirectShow,
               "DirectShow", kSFileTrimDrop);
  SFileSetFormat(source, audio->SamplesPerSecond, audio->BitsPerSample, audio->Channels, audio->TotalBytes);
  if (UsesFrames(r)) source->FrameRate = DShowVideoRate(name);
  return true;
}

// ---- AVI through Video for Windows

struct AviState {
  PAVIFILE File;
  PAVISTREAM Stream;
  s32 First;    // the stream's first sample
  s32 Start;    // the first sample read after trimming
  s32 Current;  // the next sample
  u32 FrameBytes;
  u32 Failed;
};

u32 AviRead(void* state, u8* buffer, u32 capacity) {
  AviState* a = static_cast<AviState*>(state);
  LONG bytes = 0, samples = 0;
  const LONG fit = LONG(capacity / a->FrameBytes);
  if (a->Failed || fit == 0) return 0;
  HRESULT hr = E_FAIL;
  if (!FaultGuarded([&] { hr = AVIStreamRead(a->Stream, a->Current, fit, buffer, LONG(capacity), &bytes, &samples); })) {
    a->Failed = 1;
    return 0;
  }
  if (FAILED(hr) || samples <= 0 || bytes <= 0) return 0;
  a->Current += samples;
  return u32(bytes) > capacity ? capacity : u32(bytes);
}

bool AviPosition(void* state, u64 skip, u64) {
  AviState* a = static_cast<AviState*>(state);
  a->Start = a->First + s32(skip);
  a->Current = a->Start;
  return true;
}

bool AviRewind(void* state) {
  AviState* a = static_cast<AviState*>(state);
  a->Current = a->Start;
  return !a->Failed;
}

void AviRelease(AviState* a) {
  if (a->Stream) AVIStreamRelease(a->Stream);
  if (a->File) AVIFileRelease(a->File);
}

void AviClose(void* state) {
  AviState* a = static_cast<AviState*>(state);
  if (!a->Failed) FaultGuarded([&] { AviRelease(a); });
  MemFree(a);
}

// The frame rate of the file's video stream (its rate over its scale), none without one.
SFileFrameRate AviVideoRate(PAVIFILE file) {
  SFileFrameRate rate{0, 1};
  PAVISTREAM video = nullptr;
  if (AVIFileGetStream(file, &video, streamtypeVIDEO, 0) != 0 || !video) return rate;
  AVISTREAMINFOA info;
  if (AVIStreamInfoA(video, &info, sizeof info) == 0 && info.dwRate && info.dwScale) {
    rate = SFileFrameRate{info.dwRate, info.dwScale};
  }
  AVIStreamRelease(video);
  return rate;
}

// A PCM stream of at least the 16 bytes of the plain format, in a width and channel count the
// sound input converts.
bool AviPcmFormat(PAVISTREAM stream, PCMWAVEFORMAT* format) {
  LONG size = 0;
  if (AVIStreamReadFormat(stream, 0, nullptr, &size) != 0 || size < LONG(sizeof(PCMWAVEFORMAT))) return false;
  u8 room[256] = {};
  if (size > LONG(sizeof room)) size = sizeof room;
  if (AVIStreamReadFormat(stream, 0, room, &size) != 0) return false;
  memcpy(format, room, sizeof *format);
  return format->wf.wFormatTag == WAVE_FORMAT_PCM &&
         Supported(format->wf.nSamplesPerSec, format->wBitsPerSample, format->wf.nChannels);
}

// A sound-only file (no picture size) whose own rate is not its sound's is not read this way.
bool AviRatesAgree(PAVIFILE file, u32 sampleRate) {
  AVIFILEINFOA info;
  if (AVIFileInfoA(file, &info, sizeof info) != 0) return false;
  if (info.dwWidth != 0 || info.dwHeight != 0) return true;
  const u32 fileRate = info.dwScale ? info.dwRate / info.dwScale : info.dwRate;
  return fileRate == sampleRate;
}

bool OpenAviStream(AviState* a, const SFileRequest& r, SFileSource* source, const char* name) {
  if (AVIFileOpenA(&a->File, name, OF_READ | OF_SHARE_DENY_WRITE, nullptr) != 0) return false;
  const LONG index = r.Track ? LONG(r.Track - 1) : 0;
  if (AVIFileGetStream(a->File, &a->Stream, streamtypeAUDIO, index) != 0 || !a->Stream) return false;
  PCMWAVEFORMAT format;
  if (!AviPcmFormat(a->Stream, &format) || !AviRatesAgree(a->File, format.wf.nSamplesPerSec)) return false;
  const LONG length = AVIStreamLength(a->Stream);
  a->First = a->Start = a->Current = AVIStreamStart(a->Stream);
  a->FrameBytes = u32(format.wf.nChannels) * format.wBitsPerSample / 8;
  SFileSetFormat(source, format.wf.nSamplesPerSec, format.wBitsPerSample, format.wf.nChannels,
                 u64(length > 0 ? length : 0) * a->FrameBytes);
  source->FrameRate = AviVideoRate(a->File);
  return true;
}

bool OpenAvi(const SFileRequest& r, SFileSource* source, const char* name) {
  QORAVIInit();
  AviState* a = NewState<AviState>();
  if (!a) return false;
  if (!OpenAviStream(a, r, source, name)) {
    AviRelease(a);
    MemFree(a);
    return false;
  }
  SFileSetKind(source, SFileReader{a, AviRead, AviPosition, AviRewind, AviClose}, kSFileAvi, "AVI",
               kSFileTrimSamples);
  return true;
}

// ---- QuickTime

struct QtState {
  QTSFile* File;
  u32 StartMs;
  u32 Failed;
};

// Once the movie's sound has ended the reader hands out 16 bytes of silence a call; the rest
// of what the track declares is silence too, and comes a whole buffer at a time.
u32 QtRead(void* state, u8* buffer, u32 capacity) {
  QtState* q = static_cast<QtState*>(state);
  u32 got = 0;
  bool ended = false;
  if (q->Failed || !FaultGuarded([&] {
        got = QTSFileGet(q->File, buffer, capacity);
        ended = QTSFileEnded(q->File);
      })) {
    q->Failed = 1;
    return 0;
  }
  if (ended && got < capacity) {
    memset(buffer + got, q->File->BitsPerSample == 8 ? 0x80 : 0, capacity - got);
    got = capacity;
  }
  return got;
}

bool QtPosition(void* state, u64, u64 startMs) {
  QtState* q = static_cast<QtState*>(state);
  q->StartMs = startMs > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(startMs);
  if (q->Failed || !FaultGuarded([&] { QTSFileGoto(q->File, q->StartMs); })) q->Failed = 1;
  return !q->Failed;
}

bool QtRewind(void* state) { return QtPosition(state, 0, static_cast<QtState*>(state)->StartMs); }

void QtClose(void* state) {
  QtState* q = static_cast<QtState*>(state);
  if (!q->Failed) FaultGuarded([&] { QTSFileClose(q->File); });
  MemFree(q);
}

// The movie's frame rate, from its picture reader, when it has video.
SFileFrameRate QtVideoRate(const char* name) {
  QTFile* video = QTFileOpen(name, 0, 0, nullptr);
  const SFileFrameRate rate = VideoRate(video ? &video->Rate : nullptr);
  QTFileClose(video);
  return rate;
}

bool OpenQuickTime(const SFileRequest& r, SFileSource* source, const char* name) {
  QTSFile* file = QTSFileOpen(name, r.Track, r.Callback);
  if (!file) return false;
  QtState* q = Supported(file->SampleRate, file->BitsPerSample, file->Channels) ? NewState<QtState>() : nullptr;
  if (!q) {
    QTSFileClose(file);
    return false;
  }
  q->File = file;
  SFileSetKind(source, SFileReader{q, QtRead, QtPosition, QtRewind, QtClose}, kSFileQuickTime, "QuickTime",
               kSFileTrimSamples);
  SFileSetFormat(source, file->SampleRate, file->BitsPerSample, file->Channels, file->TotalBytes);
  if (UsesFrames(r) && file->VideoFramesTimesScale) source->FrameRate = QtVideoRate(name);
  return true;
}

// ---- The guarded probes

typedef bool (*PlatformOpen)(const SFileRequest& r, SFileSource* source, const char* name);

bool Guarded(PlatformOpen open, const char* ext, const SFileRequest& r, SFileSource* source) {
  char name[kMediaNameRoom];
  if (!SFileNameWith(name, r.Name, ext)) return false;
  bool opened = false;
  if (!FaultGuarded([&] { opened = open(r, source, name); })) return false;
  if (opened) SFileCopyName(source->Name, name);
  return opened;
}

bool ProbeDShow(const SFileRequest& r, SFileSource* s, bool*) { return Guarded(OpenDShow, ".avi", r, s); }
bool ProbeAvi(const SFileRequest& r, SFileSource* s, bool*) { return Guarded(OpenAvi, ".avi", r, s); }
bool ProbeQuickTime(const SFileRequest& r, SFileSource* s, bool*) { return Guarded(OpenQuickTime, ".mov", r, s); }

const SFileProbe kPlatformProbes[] = {ProbeDShow, ProbeAvi, ProbeQuickTime};

}  // namespace

const SFileProbe* SFilePlatformProbes(u32* count) {
  *count = sizeof kPlatformProbes / sizeof kPlatformProbes[0];
  return kPlatformProbes;
}
