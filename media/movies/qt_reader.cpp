// QTFile walks the visual track sample by sample up to each frame's time and lets the movie
// draw into an offscreen picture over its own buffer; QTSFile renders about a second of the
// sound track at a time through the sound exporter and hands it out in the sizes asked for.
// Products of time scales, counts and durations are taken in 64 bits.
#include "media/movies/qt_reader.h"

#include <stdio.h>
#include <string.h>

#include "decoder/allocator.h"
#include "media/common/muldiv.h"
#include "media/movies/qt_platform.h"

#if defined(_WIN32)
const QtPlatform* QtPlatformDefault();  // the movie toolbox on Win32 (qt_platform_win.cpp)
#else
// Native builds have no host of their own: tests install the record they need.
static const QtPlatform* QtPlatformDefault() { return nullptr; }
#endif

const char kQtBadNameWarning[] =
    "QuickTime couldn't open this file, probably because it was a\nlong filename or used "
    "unusual characters.\n\nYou might have to rename or move this file if you want QT\nto read "
    "it.\n\nYes, this is ridiculous.";
const char kQtNoExporterWarning[] =
    "QuickTime was not installed with authoring support!\n\nThis means you can't export the "
    "audio in your movies.\n\nPlease redownload and reinstall QuickTime and choose\nthe Full "
    "installation (or the Custom installation with\nauthoring support).";
const char kQtRenderFailedWarning[] =
    "QuickTime was not able to decompress the audio track (error %i)!\n\nThis means either the "
    "full version of QuickTime isn't installed,\nor your input file uses an obscure or broken "
    "audio codec.\n\nIn either case, this means you can't export the audio in your "
    "movies.\n\nPlease try redownloading and reinstalling QuickTime and choose\nthe Full "
    "installation (sometimes uninstalling first helps).";

namespace {

const s32 kWarning = 4;
const u32 kNoSample = 0xFFFFFFFFu;
// Rows of the picture are addressed with 14-bit row bytes: 4095 pixels of 4 bytes at most.
const u32 kMaxWidth = 4095;
const u32 kFallbackRateNum = 15;
const u32 kFallbackRateDen = 1;

const QtPlatform* g_platform;
u32 g_state = kQtEnvironmentOff;
void* g_idleWindow;

// Starts the environment once; a failed start stays failed until QORQTShutdown.
bool EnvironmentReady(const QtPlatform* qt) {
  if (g_state != kQtEnvironmentOff) return g_state == kQtEnvironmentReady;
  if (qt->StartFramework(0) != kQtNoError) {
    g_state = kQtEnvironmentFailed;
    return false;
  }
  if (qt->StartToolbox() != kQtNoError) {
    qt->StopFramework();
    g_state = kQtEnvironmentFailed;
    return false;
  }
  g_idleWindow = qt->CreateIdleWindow();
  g_state = kQtEnvironmentReady;
  return true;
}

template <typename T>
T* TakeZeroed() {
  T* p = static_cast<T*>(MemAlloc(sizeof(T)));
  if (p) memset(p, 0, sizeof(T));
  return p;
}

u32 Saturate32(u64 v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(v); }

u32 HandleU16(QtHandle h, u32 offset) {
  if (!h || h->Size < offset + 2) return 0;
  u16 v;
  memcpy(&v, h->Data + offset, 2);
  return v;
}
u32 HandleU32(QtHandle h, u32 offset) {
  if (!h || h->Size < offset + 4) return 0;
  u32 v;
  memcpy(&v, h->Data + offset, 4);
  return v;
}

// Copies the name into a path buffer; false when it does not fit.
bool CopyName(const char* name, QtFileSpec* path) {
  if (!name) return false;
  const size_t n = strlen(name);
  if (n >= sizeof path->Path) return false;
  memcpy(path->Path, name, n + 1);
  return true;
}

// Opens the movie of a file; null on failure. Only a name the framework cannot open is
// reported, and only when a callback is given.
QtMovie OpenMovie(const QtPlatform* qt, const char* path, MessageCallback badNameCallback) {
  QtFileSpec spec;
  QtFileRef file = nullptr;
  QtMovie movie = nullptr;
  if (qt->MakeFileSpec(path, &spec) != kQtNoError) return nullptr;
  const s32 error = qt->OpenMovieFile(&spec, &file);
  if (error != kQtNoError) {
    if (error == kQtBadName && badNameCallback) badNameCallback(kQtBadNameWarning, kWarning);
    return nullptr;
  }
  const s32 made = qt->NewMovieFromFile(&movie, file);
  qt->CloseMovieFile(file);
  return made == kQtNoError ? movie : nullptr;
}

// A new zeroed reader record with the movie of the name: the environment started, the name
// expanded to a full path when asked, the movie made. Null, with nothing left behind, on any
// failure; only a name the framework cannot open is reported, to badName.
template <typename Reader>
Reader* NewReaderOn(const QtPlatform* qt, const char* name, bool expand, MessageCallback badName) {
  if (!qt || !EnvironmentReady(qt)) return nullptr;
  QtFileSpec path;
  if (!CopyName(name, &path)) return nullptr;
  if (expand) qt->ExpandPath(path.Path);
  QtMovie movie = OpenMovie(qt, path.Path, badName);
  if (!movie) return nullptr;
  Reader* reader = TakeZeroed<Reader>();
  if (!reader) {
    qt->DisposeMovie(movie);
    return nullptr;
  }
  reader->Movie = movie;
  return reader;
}

// The depth of the first sample description of a track's media (0 when unknown).
u32 FirstDescriptionDepth(const QtPlatform* qt, QtMedia media) {
  QtHandle description = qt->NewHandle(0);
  if (!description) return 0;
  qt->MediaSampleDescription(media, 1, description);
  const u32 depth = HandleU16(description, kQtImageDepthOffset);
  qt->DisposeHandle(description);
  return depth;
}

// Movies without a 'vide' track count their frames from the duration when the visual track
// has no samples to step through (-1) or is timed in single units (1).
u32 CountFrames(const QtPlatform* qt, QTFile* q, u32 samples, u32 timeScale, s32 rateNum,
                u32 rateDen) {
  if (qt->FindTrack(static_cast<QtMovie>(q->Movie), 1, kQtVideoMedia, kQtFindByMediaType))
    return samples;
  const u32 next = qt->NextSampleTime(static_cast<QtTrack>(q->Track), 0);
  u64 num, den;
  if (next == kNoSample) {
    num = rateNum > 0 && rateDen ? u32(rateNum) : kFallbackRateNum;
    den = rateNum > 0 && rateDen ? rateDen : kFallbackRateDen;
  } else if (next == 1) {
    num = 30000;
    den = 1001;
  } else {
    return samples;
  }
  return Saturate32(MulDiv64(q->Duration, num, u64(timeScale) * den));
}

u64 Gcd(u64 a, u64 b) {
  while (b) {
    const u64 r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// time scale x frames / duration; reduced (and then scaled down) only when it does not fit.
FrameRatePair MovieRate(u32 timeScale, u32 frames, u32 duration) {
  u64 num = u64(timeScale) * frames, den = duration;
  if (num > 0x7FFFFFFF) {
    const u64 g = Gcd(num, den);
    num /= g;
    den /= g;
    while (num > 0x7FFFFFFF) {
      num >>= 1;
      den >>= 1;
    }
    if (den == 0) den = 1;
  }
  return FrameRatePair{s32(num), u32(den)};
}

// Steps 3-10 of the open on a movie that has been made; false leaves the pieces in q for
// QTFileClose.
bool PrepareFrames(const QtPlatform* qt, QTFile* q, s32 rateNum, u32 rateDen) {
  QtMovie movie = static_cast<QtMovie>(q->Movie);
  QtTrack track = qt->FindTrack(movie, 1, kQtVisualCharacteristic, kQtFindByCharacteristic);
  if (!track) return false;
  q->Track = track;
  QtMedia media = qt->TrackMedia(track);
  q->HasAlpha = FirstDescriptionDepth(qt, media) == 32;

  const u32 timeScale = qt->MovieTimeScale(movie);
  q->Duration = qt->MovieDuration(movie);
  if (timeScale == 0 || q->Duration == 0) return false;
  q->FrameCount = CountFrames(qt, q, qt->MediaSampleCount(media), timeScale, rateNum, rateDen);
  if (q->FrameCount == 0 || q->FrameCount == 0xFFFFFFFFu) return false;  // nothing to show
  q->Rate = MovieRate(timeScale, q->FrameCount, q->Duration);

  QtRegion bounds = qt->MovieDisplayBounds(movie, 0, q->Duration);
  if (!bounds) return false;
  QtRect box;
  qt->RegionBounds(bounds, &box);
  qt->DisposeRegion(bounds);
  const s64 width = s64(box.Right) - box.Left, height = s64(box.Bottom) - box.Top;
  if (width <= 0 || height <= 0 || width > kMaxWidth || height > 0x7FFFFFFF) return false;
  q->Width = u32(width);
  q->Height = u32(height);

  q->BitsPerPixel = 32;
  q->Pitch = (32 * q->Width / 8 + 3) & ~3u;
  const u64 pictureBytes = u64(q->Height) * q->Pitch;
  q->Picture = static_cast<u8*>(MemAlloc(Saturate32(pictureBytes)));
  if (!q->Picture) return false;
  memset(q->Picture, 0, size_t(pictureBytes));

  const QtRect rect = {0, 0, s32(q->Height), s32(q->Width)};
  QtWorld world = nullptr;
  if (qt->NewWorldOnBuffer(&world, kQtPixelFormatBGRA, &rect, q->Picture, q->Pitch) != kQtNoError)
    return false;
  q->World = world;
  QtWorld port;
  QtDevice device;
  qt->CurrentPort(&port, &device);
  q->SavedPort = port;
  q->SavedDevice = device;
  qt->AttachWorld(movie, world, nullptr);
  qt->MakeActive(movie);
  qt->GoToBeginning(movie);
  QtPixels pixels = qt->WorldPixels(world);
  if (!qt->LockPixels(pixels)) {
    qt->SetCurrentPort(port, device);
    qt->DisposeWorld(world);
    q->World = nullptr;
    return false;
  }

  qt->SetPlayHints(movie, kQtHighQualityHint, kQtHighQualityHint);
  q->Pixels = qt->PixelsAddress(pixels);
  q->Pitch = qt->PixelsRowBytes(pixels) & kQtRowBytesMask;
  q->HasSound = qt->FindTrack(movie, 1, kQtAudibleCharacteristic, kQtFindByCharacteristic) != nullptr;
  q->CurrentTime = 0;
  q->NextFrame = 0;
  return true;
}

// Lets the movie draw at a time.
void DrawAt(const QtPlatform* qt, QTFile* q, u32 time) {
  qt->SetMovieTime(static_cast<QtMovie>(q->Movie), time);
  qt->DrawMovie(static_cast<QtMovie>(q->Movie), 0);
}

// The samples of the rendered sound resource, kept inside the handle: false when the header
// cannot be found, names samples elsewhere or is compressed in a way that cannot be sized.
bool TakeRenderedSamples(const QtPlatform* qt, QTSFile* s) {
  QtHandle pcm = static_cast<QtHandle>(s->Pcm);
  u32 header;
  if (qt->FindSoundHeader(pcm, &header) != kQtNoError) return false;
  const u64 size = pcm->Size;
  if (u64(header) + kQtStandardSamplesOffset > size) return false;
  // A sample address would point outside the handle; these headers keep their samples inline.
  if (HandleU32(pcm, header) != 0) return false;
  const u8 encode = pcm->Data[header + kQtSoundHeaderEncodeOffset];
  u64 start, bytes;
  if (encode == kQtStandardSoundHeader) {
    start = u64(header) + kQtStandardSamplesOffset;
    bytes = HandleU32(pcm, header + kQtSoundHeaderLengthOffset);
  } else {
    start = u64(header) + kQtExtendedSamplesOffset;
    if (start > size) return false;
    const u64 frames = HandleU32(pcm, header + kQtSoundHeaderFramesOffset);
    if (encode == kQtExtendedSoundHeader) {
      bytes = frames * s->BytesPerFrame;
    } else {
      QtCompressionInfo info;
      if (qt->CompressionInfo(pcm, header, &info) != kQtNoError) return false;
      bytes = frames * info.BytesPerFrame;
    }
  }
  // Never more than the handle holds, in whole sample frames.
  if (bytes > size - start) bytes = size - start;
  bytes -= bytes % s->BytesPerFrame;
  s->Pending = pcm->Data + start;
  s->PendingBytes = u32(bytes);
  return true;
}

// Renders the next stretch of sound (at most one second of movie time) into the PCM handle.
s32 RenderNext(const QtPlatform* qt, QTSFile* s) {
  const u32 span = s->RemainingTime < s->TimeScale ? s->RemainingTime : s->TimeScale;
  return qt->RenderTrack(static_cast<QtMovie>(s->Movie), static_cast<QtTrack>(s->SoundTrack),
                         kQtSoundResourceType, static_cast<QtHandle>(s->Pcm), s->CurrentTime,
                         span, static_cast<QtExporter>(s->Exporter));
}

// The 36-byte sound description of signed little-endian PCM in the track's own format.
bool DescribeOutput(const QtPlatform* qt, QTSFile* s) {
  QtHandle description = qt->NewHandle(kQtSoundDescriptionBytes);
  if (!description) return false;
  qt->LockHandle(description);
  u8* d = description->Data;
  memset(d, 0, kQtSoundDescriptionBytes);
  const u32 size = kQtSoundDescriptionBytes, format = kQtLittleEndianPcm;
  const u16 channels = u16(s->Channels), bits = u16(s->BitsPerSample);
  const u32 rate = s->SampleRate << 16;
  memcpy(d, &size, 4);
  memcpy(d + 4, &format, 4);
  memcpy(d + kQtSoundChannelsOffset, &channels, 2);
  memcpy(d + kQtSoundSizeOffset, &bits, 2);
  memcpy(d + kQtSoundRateOffset, &rate, 4);
  const s32 error = qt->ExporterSetDescription(static_cast<QtExporter>(s->Exporter), description,
                                                kQtSoundMedia);
  qt->DisposeHandle(description);
  return error == kQtNoError;
}

// Steps 3-8 of the sound open; false leaves the pieces in s for QTSFileClose.
bool PrepareSound(const QtPlatform* qt, QTSFile* s, u32 trackIndex, MessageCallback callback) {
  QtMovie movie = static_cast<QtMovie>(s->Movie);
  QtTrack video = qt->FindTrack(movie, 1, kQtVideoMedia, kQtFindByMediaType | kQtFindEnabledOnly);
  if (video)
    s->VideoFramesTimesScale = Saturate32(u64(qt->MediaSampleCount(qt->TrackMedia(video))) *
                                          qt->MovieTimeScale(movie));
  QtTrack track = qt->FindTrack(movie, trackIndex ? trackIndex : 1, kQtAudibleCharacteristic,
                                kQtFindByCharacteristic);
  if (!track) return false;
  s->SoundTrack = track;
  QtMedia media = qt->TrackMedia(track);
  qt->SetMovieTimeScale(movie, qt->MediaTimeScale(media));

  QtHandle description = qt->NewHandle(0);
  if (!description) return false;
  qt->MediaSampleDescription(media, 1, description);
  const bool described = description->Size >= kQtSoundDescriptionBytes;
  s->Channels = HandleU16(description, kQtSoundChannelsOffset);
  // Samples deeper than 16 bits are asked for at 16, the most the sound input takes.
  const u32 storedBits = HandleU16(description, kQtSoundSizeOffset);
  s->BitsPerSample = storedBits > 16 ? 16 : storedBits;
  s->SampleRate = HandleU32(description, kQtSoundRateOffset) >> 16;
  qt->DisposeHandle(description);
  s->BytesPerFrame = s->Channels * s->BitsPerSample / 8;
  if (!described || s->BytesPerFrame == 0 || s->SampleRate == 0) return false;
  // What the track plays, one sample frame per unit of its time scale: its media, or with
  // edits the media they play and the silence of empty ones. The total stays within 32 bits,
  // in whole sample frames.
  const u64 total = u64(qt->TrackDuration(track)) * s->BytesPerFrame;
  s->TotalBytes = total > 0xFFFFFFFFu ? 0xFFFFFFFFu / s->BytesPerFrame * s->BytesPerFrame : u32(total);
  s->TimeScale = qt->MovieTimeScale(movie);
  s->Duration = qt->MovieDuration(movie);
  s->FullDuration = s->RemainingTime = s->Duration;
  s->CurrentTime = 0;

  const u64 pcmBytes = u64(s->Channels) * s->SampleRate * s->BitsPerSample * 2 / 8;
  if (pcmBytes > 0x7FFFFFFF) return false;
  QtHandle pcm = qt->NewHandle(u32(pcmBytes));
  if (!pcm) return false;
  s->Pcm = pcm;
  qt->LockHandle(pcm);

  s->Exporter = qt->OpenExporter(kQtExporterType, kQtSoundResourceType);
  if (!s->Exporter) {
    if (callback) callback(kQtNoExporterWarning, kWarning);
    return false;
  }
  return DescribeOutput(qt, s);
}

}  // namespace

const QtPlatform* QtPlatformCurrent() {
  if (!g_platform) g_platform = QtPlatformDefault();
  return g_platform;
}

const QtPlatform* QtPlatformUse(const QtPlatform* platform) {
  const QtPlatform* previous = g_platform;
  g_platform = platform;
  return previous;
}

u32 QtEnvironmentState() { return g_state; }
void* QtIdleWindow() { return g_idleWindow; }

extern "C" void QORAPI QORQTShutdown(void) {
  const QtPlatform* qt = QtPlatformCurrent();
  if (g_state == kQtEnvironmentReady && qt) {
    qt->DestroyIdleWindow(g_idleWindow);
    qt->StopToolbox();
    qt->StopFramework();
  }
  g_idleWindow = nullptr;
  g_state = kQtEnvironmentOff;
}

extern "C" QTFile* QORAPI QTFileOpen(const char* name, s32 rateNum, u32 rateDen,
                                      MessageCallback callback) {
  const QtPlatform* qt = QtPlatformCurrent();
  QTFile* q = NewReaderOn<QTFile>(qt, name, true, callback);
  if (q && !PrepareFrames(qt, q, rateNum, rateDen)) {
    QTFileClose(q);
    return nullptr;
  }
  return q;
}

extern "C" u32 QORAPI QTFileGet(QTFile* q) {
  if (!q) return 0;
  const QtPlatform* qt = QtPlatformCurrent();
  qt->DispatchWaitingMessages();
  QtTrack track = static_cast<QtTrack>(q->Track);
  const u32 target = u32(MulDiv64(q->NextFrame, q->Duration, q->FrameCount));
  u32 next = qt->NextSampleTime(track, q->CurrentTime);
  if (target < next) {
    DrawAt(qt, q, q->CurrentTime);  // the same sample again
  } else {
    // A next time that does not move forward would never end the walk.
    while (next != kNoSample && target >= next && next > q->CurrentTime) {
      q->CurrentTime = next;
      DrawAt(qt, q, next);
      next = qt->NextSampleTime(track, q->CurrentTime);
    }
  }
  q->FrameDataSize =
      qt->MovieDataSize(static_cast<QtMovie>(q->Movie), q->CurrentTime, q->Duration / q->FrameCount);
  ++q->NextFrame;
  return 0;
}

extern "C" void QORAPI QTFileGoto(QTFile* q, u32 frame) {
  if (!q) return;
  q->NextFrame = frame;
  q->CurrentTime = 0;
}

extern "C" void QORAPI QTFileClose(QTFile* q) {
  if (!q) return;
  const QtPlatform* qt = QtPlatformCurrent();
  if (q->World) {
    qt->SetCurrentPort(static_cast<QtWorld>(q->SavedPort), static_cast<QtDevice>(q->SavedDevice));
    qt->DisposeWorld(static_cast<QtWorld>(q->World));
  }
  if (q->Movie) qt->DisposeMovie(static_cast<QtMovie>(q->Movie));
  MemFree(q->Picture);
  memset(q, 0, sizeof *q);
  MemFree(q);
}

extern "C" QTSFile* QORAPI QTSFileOpen(const char* name, u32 track, MessageCallback callback) {
  const QtPlatform* qt = QtPlatformCurrent();
  QTSFile* s = NewReaderOn<QTSFile>(qt, name, false, nullptr);
  if (!s) return nullptr;
  if (!PrepareSound(qt, s, track, callback)) {
    QTSFileClose(s);
    return nullptr;
  }
  const s32 error = RenderNext(qt, s);
  if (error != kQtNoError) {
    if (callback) {
      char text[sizeof kQtRenderFailedWarning + 16];
      snprintf(text, sizeof text, kQtRenderFailedWarning, int(error));
      callback(text, kWarning);
    }
    QTSFileClose(s);
    return nullptr;
  }
  return s;
}

extern "C" u32 QORAPI QTSFileGet(QTSFile* s, void* buffer, u32 bytes) {
  if (!s || !buffer) return 0;
  const QtPlatform* qt = QtPlatformCurrent();
  qt->DispatchWaitingMessages();
  QtHandle pcm = static_cast<QtHandle>(s->Pcm);
  u8* out = static_cast<u8*>(buffer);
  u32 copied = 0;
  for (;;) {
    const u32 n = s->PendingBytes < bytes - copied ? s->PendingBytes : bytes - copied;
    if (n) memcpy(out + copied, s->Pending, n);
    s->Pending += n;
    s->PendingBytes -= n;
    copied += n;
    if (copied == bytes) return copied;
    // Nothing is left to render once the remaining time is used up.
    if (s->RemainingTime == 0) break;
    qt->UnlockHandle(pcm);
    const bool rendered = RenderNext(qt, s) == kQtNoError;
    qt->LockHandle(pcm);
    // A render that fails or yields nothing ends the sound: on a damaged track the next one
    // would not do better, and stepping on one unit at a time could take billions of renders.
    if (!rendered || !TakeRenderedSamples(qt, s) || s->PendingBytes == 0) {
      s->RemainingTime = 0;
      break;
    }
    const u32 frames = s->PendingBytes / s->BytesPerFrame;
    s->CurrentTime += frames;
    s->RemainingTime = frames < s->RemainingTime ? s->RemainingTime - frames : 0;
  }
  qt->LockHandle(pcm);
  s->PendingBytes = 0;
  if (copied) return copied;
  const u32 silence = bytes < 16 ? bytes : 16;
  memset(out, s->BitsPerSample == 8 ? 0x80 : 0, silence);
  return silence;
}

bool QTSFileEnded(const QTSFile* s) { return s && s->RemainingTime == 0 && s->PendingBytes == 0; }

extern "C" u32 QORAPI QTSFileGoto(QTSFile* s, u32 ms) {
  if (!s) return 0;
  s->CurrentTime = Saturate32(u64(ms) * s->TimeScale / 1000);
  s->PendingBytes = 0;
  s->RemainingTime = s->CurrentTime < s->FullDuration ? s->FullDuration - s->CurrentTime : 0;
  return s->CurrentTime;
}

extern "C" void QORAPI QTSFileClose(QTSFile* s) {
  if (!s) return;
  const QtPlatform* qt = QtPlatformCurrent();
  if (s->Exporter) qt->CloseExporter(static_cast<QtExporter>(s->Exporter));
  if (s->Pcm) qt->DisposeHandle(static_cast<QtHandle>(s->Pcm));
  if (s->Movie) qt->DisposeMovie(static_cast<QtMovie>(s->Movie));
  memset(s, 0, sizeof *s);
  MemFree(s);
}
