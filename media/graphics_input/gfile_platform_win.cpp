// The graphics input's Windows readers: AVI through Video for Windows, media DirectShow can
// decode, and QuickTime movies; with the platform's crash guard and the imaging kit's one-time
// initialisation.
#include <windows.h>
#include <vfw.h>

#include <string.h>

#include "decoder/allocator.h"
#include "foundations/cmdline.h"
#include "media/common/fault_guard.h"
#include "media/common/muldiv.h"
#include "media/common/one_time_init.h"
#include "media/graphics_input/gfile.h"
#include "media/movies/dshow_reader.h"

namespace {

// A colour table of blue, green, red, 0 entries into the source palette; true when it differs.
bool TakeQuadPalette(GFileState* g, const u8* quads, u32 entries) {
  if (entries > 256) entries = 256;
  bool changed = false;
  for (u32 i = 0; i < entries; ++i) {
    const u8 rgb[3] = {quads[4 * i + 2], quads[4 * i + 1], quads[4 * i]};
    if (memcmp(g->SourcePalette + 3 * i, rgb, 3) != 0) changed = true;
    memcpy(g->SourcePalette + 3 * i, rgb, 3);
  }
  return changed;
}

// A picture of packed 1-, 2- or 4-bit rows as 8-bit rows, top row first.
void UnpackPicture(const u8* first, ptrdiff_t pitch, u32 bits, u32 width, u32 height, u8* out) {
  for (u32 y = 0; y < height; ++y) {
    GFileUnpackIndices(first + ptrdiff_t(y) * pitch, bits, width, out + size_t(y) * width);
  }
}

void SetFrame(GFileState* g, const u8* first, ptrdiff_t pitch, u32 bits, bool is555) {
  g->Frame.First = first;
  g->Frame.Pitch = pitch;
  g->Frame.Bits = bits;
  g->Frame.Is555 = is555;
  g->Frame.Palette = g->SourcePalette;
  g->Frame.Width = g->Head.SourceWidth;
  g->Frame.Height = g->Head.SourceHeight;
}

// Rows of packed sources below 8 bits are widened into this buffer.
bool TakeLowBitFrame(GFileState* g, u8** buffer, const u8* first, ptrdiff_t pitch, u32 bits) {
  const u32 w = g->Head.SourceWidth, h = g->Head.SourceHeight;
  if (!*buffer) *buffer = static_cast<u8*>(GFileZeroed(u64(w) * h));
  if (!*buffer) return false;
  UnpackPicture(first, pitch, bits, w, h, *buffer);
  SetFrame(g, *buffer, ptrdiff_t(w), 8, true);
  return true;
}

// ---- AVI through Video for Windows
// What the stream says of its frames, against which each decompressed frame's header is held
// before anything behind it is read: a damaged stream format comes back unchanged in the
// frame's header.
struct AviFrameLimits {
  u32 Width, Height;  // the stream's frame rectangle; 0 when it gives none
  bool Stored;        // frames are the stored samples in the stream's own format
  u32 FormatBytes;    // the stream format's bytes: header, masks and colour table
};

struct AviReader {
  PAVISTREAM Stream;
  PGETFRAME Frames;
  u32 Start;
  u32 SoundBytesPerFrame;
  u8* Widened;
  AviFrameLimits Limits;
};

// The pixels of a packed DIB: behind the header, its colour masks and its colour table.
struct DibView {
  const u8* Pixels;
  const u8* Colours;
  u32 ColourCount;
  u32 Width, Height, Bits;
  bool TopDown, Is555;
  ptrdiff_t Stride;
};

bool KnownDepth(u32 bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 24 ||
         bits == 32;
}

// A view of the frame, or false when its header describes more than the frame holds: another
// size than the stream's frames, a colour table beyond 256 entries or the stream format, or
// (for stored frames) more pixel bytes than the sample has.
bool ViewDib(const BITMAPINFOHEADER* bi, const AviFrameLimits& limits, u32 sampleBytes,
             DibView* v) {
  if (!bi || bi->biSize < sizeof(BITMAPINFOHEADER) || bi->biWidth <= 0 || bi->biHeight == 0 ||
      !KnownDepth(bi->biBitCount)) {
    return false;
  }
  v->Width = u32(bi->biWidth);
  v->TopDown = bi->biHeight < 0;
  v->Height = u32(v->TopDown ? -s64(bi->biHeight) : s64(bi->biHeight));
  v->Bits = bi->biBitCount;
  if (limits.Width && (v->Width != limits.Width || v->Height != limits.Height)) return false;
  const u64 stride = ((u64(v->Width) * v->Bits + 31) / 32) * 4;
  const u64 pixelBytes = stride * v->Height;
  if (pixelBytes > 0x7FFFFFFF) return false;
  const u8* base = reinterpret_cast<const u8*>(bi) + bi->biSize;
  bool masks = bi->biCompression == BI_BITFIELDS;
  // A header of the first size keeps its three masks behind it.
  const u32 maskBytes = masks && bi->biSize == sizeof(BITMAPINFOHEADER) ? 12 : 0;
  const u64 colours = bi->biClrUsed ? bi->biClrUsed : v->Bits <= 8 ? 1u << v->Bits : 0;
  if (colours > 256) return false;
  if (limits.Stored && (u64(bi->biSize) + maskBytes + colours * 4 > limits.FormatBytes ||
                        pixelBytes > sampleBytes)) {
    return false;
  }
  const u32* maskWords = reinterpret_cast<const u32*>(base);
  v->Is555 = !(masks && maskBytes && maskWords[1] == 0x07E0);
  v->ColourCount = u32(colours);
  v->Colours = base + maskBytes;
  v->Pixels = v->Colours + size_t(v->ColourCount) * 4;
  v->Stride = ptrdiff_t(stride);
  return true;
}

bool TakeDib(GFileState* g, const DibView& v, u8** widened) {
  if (v.Width != g->Head.SourceWidth || v.Height != g->Head.SourceHeight) return false;
  const u8* top = v.TopDown ? v.Pixels : v.Pixels + (ptrdiff_t(v.Height) - 1) * v.Stride;
  const ptrdiff_t pitch = v.TopDown ? v.Stride : -v.Stride;
  if (v.Bits <= 8) g->Frame.Changed = TakeQuadPalette(g, v.Colours, v.ColourCount);
  if (v.Bits < 8) return TakeLowBitFrame(g, widened, top, pitch, v.Bits);
  SetFrame(g, top, pitch, v.Bits, v.Is555);
  return true;
}

bool ReadAvi(GFileState* g) {
  AviReader* r = static_cast<AviReader*>(g->Reader);
  const LONG position = LONG(r->Start + g->StartIndex + g->Head.SourceFramesRead);
  LONG sampleBytes = 0;
  AVIStreamSampleSize(r->Stream, position, &sampleBytes);
  const BITMAPINFOHEADER* bi =
      static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(r->Frames, position));
  DibView view;
  if (sampleBytes < 0 || !ViewDib(bi, r->Limits, u32(sampleBytes), &view)) return false;
  g->Head.FrameDataSize = u32(sampleBytes) + r->SoundBytesPerFrame;
  return TakeDib(g, view, &r->Widened);
}

void CloseAvi(GFileState* g) {
  AviReader* r = static_cast<AviReader*>(g->Reader);
  if (!r) return;
  if (r->Frames) AVIStreamGetFrameClose(r->Frames);
  if (r->Stream) AVIStreamRelease(r->Stream);
  MemFree(r->Widened);
  MemFree(r);
  g->Reader = nullptr;
}

const GFileReaderOps kAviOps = {ReadAvi, nullptr, CloseAvi, kFaultAvi};

u32 SoundBytesPerFrame(const char* name, u32 frames, u32* hasSound) {
  PAVISTREAM audio = nullptr;
  if (AVIStreamOpenFromFileA(&audio, name, streamtypeAUDIO, 0, OF_READ, nullptr) != 0) return 0;
  *hasSound = 1;
  u32 bytes = 0;
  LONG formatBytes = 0;
  AVIStreamReadFormat(audio, 0, nullptr, &formatBytes);
  PCMWAVEFORMAT format{};
  if (formatBytes == 16 && frames &&
      AVIStreamReadFormat(audio, 0, &format, &formatBytes) == 0) {
    const u64 length = u64(AVIStreamLength(audio) > 0 ? AVIStreamLength(audio) : 0);
    bytes = u32(MulDiv64(length * format.wf.nChannels, format.wBitsPerSample, u64(8) * frames));
  }
  AVIStreamRelease(audio);
  return bytes;
}

// The frame rectangle of the stream's header and, when its format stores frames uncompressed
// (which the platform hands back as they are), that format's size.
bool ReadFrameLimits(PAVISTREAM stream, const AVISTREAMINFOA& info, AviFrameLimits* limits) {
  const s64 width = s64(info.rcFrame.right) - info.rcFrame.left;
  const s64 height = s64(info.rcFrame.bottom) - info.rcFrame.top;
  if (width > 0 && height > 0 && width <= 0x7FFFFFFF && height <= 0x7FFFFFFF) {
    limits->Width = u32(width);
    limits->Height = u32(height);
  }
  LONG bytes = 0;
  if (AVIStreamReadFormat(stream, LONG(info.dwStart), nullptr, &bytes) != 0 ||
      bytes < LONG(sizeof(BITMAPINFOHEADER))) {
    return false;
  }
  BITMAPINFOHEADER* format = static_cast<BITMAPINFOHEADER*>(GFileZeroed(u64(bytes)));
  if (!format) return false;
  LONG read = bytes;
  const bool ok = AVIStreamReadFormat(stream, LONG(info.dwStart), format, &read) == 0;
  limits->Stored = format->biCompression == BI_RGB || format->biCompression == BI_BITFIELDS;
  limits->FormatBytes = u32(bytes);
  MemFree(format);
  return ok;
}

int ProbeAvi(GFileState* g, const char* name) {
  if (!GFileExists(name)) return 'o';
  QORAVIInit();
  AviReader* r = static_cast<AviReader*>(GFileZeroed(sizeof(AviReader)));
  if (!r) return kProbeRefused;
  if (AVIStreamOpenFromFileA(&r->Stream, name, streamtypeVIDEO, 0, OF_READ, nullptr) != 0) {
    MemFree(r);
    return 'm';
  }
  // A refusal or a fault from here on leaves the video unread.
  CopyBounded(g->UnreadVideo, sizeof g->UnreadVideo, name);
  r->Frames = AVIStreamGetFrameOpen(r->Stream, nullptr);
  AVISTREAMINFOA info{};
  DibView first;
  LONG firstBytes = -1;
  if (!r->Frames || AVIStreamInfoA(r->Stream, &info, sizeof info) != 0 ||
      !ReadFrameLimits(r->Stream, info, &r->Limits) ||
      AVIStreamSampleSize(r->Stream, LONG(info.dwStart), &firstBytes) != 0 || firstBytes < 0 ||
      !ViewDib(static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(r->Frames, LONG(info.dwStart))),
               r->Limits, u32(firstBytes), &first)) {
    g->Reader = r;
    CloseAvi(g);
    return 'o';
  }
  r->Start = info.dwStart;
  GFileSourceInfo source{GFILE_AVI, "AVI", first.Width, first.Height,
                         first.Bits < 8 ? 8 : first.Bits, info.dwLength,
                         GFileRate(info.dwRate, info.dwScale), 0, 0};
  r->SoundBytesPerFrame = SoundBytesPerFrame(name, info.dwLength, &source.HasSound);
  GFileAccept(g, source, &kAviOps, r);
  CopyBounded(g->Head.Name, sizeof g->Head.Name, name);
  g->UnreadVideo[0] = 0;
  return kProbeAccepted;
}

// ---- DirectShow
struct DShowState {
  DShowVideo* Video;
  u8* Widened;
};

bool ReadDShow(GFileState* g) {
  DShowState* r = static_cast<DShowState*>(g->Reader);
  DShowVideo* v = r->Video;
  if (!g->Positioned) {
    g->Positioned = 1;
    v->NextFrame = g->StartIndex;
  }
  DShowReaderReadFrame(v);
  if (!v->Frame || v->Width != g->Head.SourceWidth || v->Height != g->Head.SourceHeight) {
    return false;
  }
  const u8* top = v->Frame + (ptrdiff_t(v->Height) - 1) * ptrdiff_t(v->Stride);
  const ptrdiff_t pitch = -ptrdiff_t(v->Stride);
  if (v->Bits <= 8 && v->Colours) {
    g->Frame.Changed = TakeQuadPalette(g, v->Colours, 1u << v->Bits);
  }
  if (v->Bits < 8) return TakeLowBitFrame(g, &r->Widened, top, pitch, v->Bits);
  SetFrame(g, top, pitch, v->Bits, true);
  return true;
}

void CloseDShow(GFileState* g) {
  DShowState* r = static_cast<DShowState*>(g->Reader);
  if (!r) return;
  DShowReaderCloseVideo(r->Video);
  MemFree(r->Widened);
  MemFree(r);
  g->Reader = nullptr;
}

const GFileReaderOps kDShowOps = {ReadDShow, nullptr, CloseDShow, kFaultDirectShow};

int ProbeDShow(GFileState* g, const char* name) {
  if (GFileExtensionIs(name, ".jpg") || GFileExtensionIs(name, ".jpeg")) return 'm';
  DShowVideo* v = DShowReaderOpenVideo(name);
  if (!v) return kProbeRefused;
  DShowState* r = static_cast<DShowState*>(GFileZeroed(sizeof(DShowState)));
  if (!r) {
    DShowReaderCloseVideo(v);
    return kProbeRefused;
  }
  r->Video = v;
  GFileSourceInfo source{GFILE_DIRECTSHOW, "DirectShow", v->Width, v->Height,
                         v->Bits < 8 ? 8 : v->Bits, v->FrameCount,
                         GFileRate(u32(v->Rate.Num), v->Rate.Den), v->HasSound, v->Alpha};
  GFileAccept(g, source, &kDShowOps, r);
  CopyBounded(g->Head.Name, sizeof g->Head.Name, name);
  return kProbeAccepted;
}

// ---- QuickTime
bool ReadQt(GFileState* g) {
  QTFile* q = static_cast<QTFile*>(g->Reader);
  if (!g->Positioned) {
    g->Positioned = 1;
    QTFileGoto(q, g->StartIndex);
  }
  QTFileGet(q);
  if (!q->Pixels) return false;
  if (q->BitsPerPixel <= 8) {
    g->Frame.Changed = TakeQuadPalette(g, &q->Colours[0][0], 1u << q->BitsPerPixel);
  }
  g->Head.FrameDataSize = q->FrameDataSize;
  SetFrame(g, q->Pixels, ptrdiff_t(q->Pitch), q->BitsPerPixel, true);
  return true;
}

void CloseQt(GFileState* g) {
  QTFileClose(static_cast<QTFile*>(g->Reader));
  g->Reader = nullptr;
}

const GFileReaderOps kQtOps = {ReadQt, nullptr, CloseQt, kFaultQuickTime};

int ProbeQt(GFileState* g, const char* name) {
  if (!GFileExists(name)) return kProbeRefused;
  QTFile* q = QTFileOpen(name, g->ReadNum, g->ReadDen, g->Callback);
  if (!q) return kProbeRefused;
  GFileSourceInfo source{GFILE_QUICKTIME, "QuickTime", q->Width, q->Height, q->BitsPerPixel,
                         q->FrameCount, GFileRate(u32(q->Rate.Num), q->Rate.Den), q->HasSound,
                         q->HasAlpha};
  GFileAccept(g, source, &kQtOps, q);
  CopyBounded(g->Head.Name, sizeof g->Head.Name, name);
  return kProbeAccepted;
}

}  // namespace

const GFilePlatformProbes kGFilePlatformProbes = {ProbeDShow, ProbeAvi, ProbeQt};

bool GFilePlatformGuard(void (*call)(void* context), void* context) {
  return FaultGuardRun(call, context);
}

void GFilePlatformKitInit() { QORVICInit(); }
