// OGFile: the frame writer. FLIC through the library's own writer, AVI through Video for
// Windows with a compressor the user picks, numbered stills through the imaging kit.
#include <stdio.h>
#include <string.h>
#include <windows.h>
#include <vfw.h>

#include "decoder/allocator.h"
#include "foundations/cmdline.h"
#include "media/common/fault_guard.h"
#include "media/common/media_file.h"
#include "media/common/one_time_init.h"
#include "media/graphics_output/flic_writer.h"
#include "media/graphics_output/ogfile_plan.h"
#include "media/imaging/imaging.h"
#include "qorutil.h"

namespace {

enum OGFileKind : u32 {
  kKindFlic = 0, kKindBmp = 1, kKindJpg = 2, kKindTga = 3, kKindTif = 4, kKindPcx = 5,
  kKindGif = 6, kKindPng = 7, kKindAvi = 128, kKindNone = 0xFFFFFFFF,
};

struct KindByExtension {
  const char* ext;
  OGFileKind kind;
  bool only8;
};
const KindByExtension kKinds[] = {
    {".FLC", kKindFlic, true}, {".BMP", kKindBmp, false}, {".JPG", kKindJpg, false},
    {".TGA", kKindTga, false}, {".TIF", kKindTif, false}, {".PCX", kKindPcx, true},
    {".GIF", kKindGif, true},  {".PNG", kKindPng, false}, {".AVI", kKindAvi, false},
};

const char kFlicCreateError[] = "Error creating the output flic.";
const char kAviCreateError[] = "Error creating the output AVI file.";
const char kUnsupported[] = "Unsupported output file type or color depth.";
const char kOutOfMemory[] = "Out of memory.";
const char kSoundError[] = "Error creating the output sound track.";
const char kNameTooLong[] = "The output file name is too long.";
const char kWriteError[] = "Error writing the output file.";
const char kFrameWriteError[] = "Error writing frame...";
const char kAviCrashOpening[] =
    "Windows crashed while creating the output AVI file.\n\nThis means the Windows multimedia "
    "subsystem is broken somehow.\n\nThere isn't anything Vexa can do to work around this "
    "problem.";
const char kAviCrashCodec[] =
    "Windows crashed while creating the output AVI file.\n\nThis usually means that the codec "
    "you chose is broken somehow.\n\nThere isn't anything Vexa can do to work around this "
    "problem.";
const char kFrameCrash[] =
    "Windows crashed while compressing this frame of the AVI file.\n\nThis usually means that "
    "the codec you chose is broken somehow.\n\nVexa will skip this compressing this frame, but "
    "you might get a corrupted AVI file as a result.";
const char kSoundCrash[] =
    "Windows crashed while submitting new audio to the AVI file.\n\nThis usually means that "
    "the Windows multimedia subsystem is broken somehow.\n\nVexa will skip this sound, but you "
    "might get a corrupted or out of synch AVI file as a result.";
const u32 kPaletteBytes = 1024;
// The class of the platform's own AVI file handler (CLSID_AVIFile, which no library defines).
const CLSID kAviFileHandler = {0x00020000, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Each crash warning is given once per process.
FaultWarning g_frameCrashWarning, g_soundCrashWarning;

struct OGFileState {
  OGFile Head;
  u32 Is24, Width, Height, FrameCount, RateNum, RateDen, SourcePitch, FramesWritten;
  OGFileKind Kind;
  u32 Depth;
  u64 BytesWritten;
  u32 Error, CompressionChosen;
  MessageCallback Callback;
  // FLIC: the writer and the frame at its width (rounded up to 4).
  QOROFlic* Flic;
  u8* FlicFrame;
  u32 FlicWidth;
  // AVI, written under Temp beside the output and put in its place at a successful close
  char Temp[kMediaNameRoom];
  PAVIFILE Avi;
  PAVISTREAM Video, Plain;
  u32 RowBytes;
  BITMAPINFOHEADER* Frame;  // header, colour table (8 bits), rows bottom-up
  u32 FormatBytes;
  u8 LastColourTable[kPaletteBytes];
  u32 FormatSet;  // the video format is in: data may follow
  PAVISTREAM Sound;
  AviSoundPlan SoundPlan;
  u64 SoundStillWanted, SoundWritten, SoundCalls;
  u32 SoundSample, SoundFailed;
  u64 SoundSamplesInFile;  // those of the writes that succeeded
  WAVEFORMATEX SoundFormat;
  // Sound given before the video format is in, written after it: the platform takes no new
  // format once the file holds data.
  u8* PendingSound;
  u32 PendingBytes, PendingRoom;
  // Stills
  u32 JpegQuality;
  StillNamePattern Pattern;
  KitImage Image;
};

OGFileState* StateOf(OGFile* out) { return reinterpret_cast<OGFileState*>(out); }

void Report(const OGFileState* s, const char* text, s32 level) {
  if (s->Callback) s->Callback(text, level);
}

OGFileKind KindOf(const char* ext, bool is24, bool* refused) {
  *refused = false;
  if (!ext) return kKindNone;
  for (const KindByExtension& k : kKinds)
    if (CompareNoCase(ext, k.ext) == 0) {
      *refused = k.only8 && is24;
      return k.kind;
    }
  return kKindNone;
}

// True when the output may be written: no question asked, the file is new, or the user says so.
bool MayOverwrite(const OGFileState* s, const char* name, u32 flags) {
  if (flags & OGFILE_NO_OVERWRITE_QUESTION) return true;
  if (overwrite(name, (flags & OGFILE_ASK_IN_BOX) ? 1 : 0)) return true;
  Report(s, nullptr, MESSAGE_DECLINED);
  return false;
}

void ReleaseStream(PAVISTREAM* stream) {
  if (*stream) AVIStreamRelease(*stream);
  *stream = nullptr;
}

// The streams and then the file (whose release writes the headers and the index), each under
// a guard. A fault leaves the rest unreleased, as they may hang on what broke; false then.
bool ReleaseAvi(OGFileState* s) {
  PAVISTREAM* streams[] = {&s->Video, &s->Plain, &s->Sound};
  bool faulted = false;
  for (PAVISTREAM* stream : streams) {
    if (!faulted && *stream) faulted = !FaultGuarded([&] { AVIStreamRelease(*stream); });
    *stream = nullptr;
  }
  if (!faulted && s->Avi) faulted = !FaultGuarded([&] { AVIFileRelease(s->Avi); });
  s->Avi = nullptr;
  return !faulted;
}

void FreeState(OGFileState* s) {
  MemFree(s->FlicFrame);
  MemFree(s->Frame);
  MemFree(s->PendingSound);
  freeimage(&s->Image);
  memset(s, 0, sizeof *s);
  MemFree(s);
}

// ---- FLIC

bool CreateFlic(OGFileState* s, const char* name, u32 flags) {
  if (!MayOverwrite(s, name, flags)) return false;
  s->FlicWidth = (s->Width + 3) & ~3u;
  s->FlicFrame = static_cast<u8*>(MemAlloc(s->FlicWidth * s->Height));
  s->Flic = s->FlicFrame ? QOROFlicCreate(name, s->FlicWidth, s->Height,
                                          FlicFrameTimeOfRate(s->RateNum, s->RateDen))
                         : nullptr;
  if (!s->Flic) {
    Report(s, kFlicCreateError, MESSAGE_ERROR);
    return false;
  }
  memset(s->FlicFrame, 0, s->FlicWidth * s->Height);
  return true;
}

void PutFlic(OGFileState* s, const u8* pixels, const u8* palette) {
  // Rows are the source pitch apart; the writer takes them packed at its own width.
  for (u32 y = 0; y < s->Height; ++y)
    memcpy(s->FlicFrame + size_t(y) * s->FlicWidth, pixels + size_t(y) * s->SourcePitch, s->Width);
  if (!QOROFlicPutNext(s->Flic, s->FlicFrame, palette)) s->Error = 1;
  s->BytesWritten = FlicWriterBytes(s->Flic);
}

// ---- Frames bottom-up, as AVI frames and kit images hold them

struct BottomUp {
  u8* LastRow;   // the row that holds the picture's top
  ptrdiff_t Pitch;  // negative
};

void FillBottomUp(const OGFileState* s, BottomUp to, const u8* pixels, const u8* palette,
                  bool expand8) {
  for (u32 y = 0; y < s->Height; ++y) {
    u8* row = to.LastRow + to.Pitch * ptrdiff_t(y);
    if (s->Is24) {
      const u8* src = pixels + size_t(y) * s->SourcePitch * 4;
      for (u32 x = 0; x < s->Width; ++x) memcpy(row + 3 * x, src + 4 * x, 3);
    } else if (expand8) {
      const u8* src = pixels + size_t(y) * s->SourcePitch;
      for (u32 x = 0; x < s->Width; ++x) {
        const u8* rgb = palette + 3 * src[x];
        row[3 * x] = rgb[2], row[3 * x + 1] = rgb[1], row[3 * x + 2] = rgb[0];
      }
    } else {
      memcpy(row, pixels + size_t(y) * s->SourcePitch, s->Width);
    }
  }
}

void ColourTableOf(const u8* palette, RGBQUAD* table) {
  for (u32 i = 0; i < 256; ++i)
    table[i] = RGBQUAD{palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0};
}

// ---- AVI

bool BuildFrameHeader(OGFileState* s) {
  // In 64 bits: the caller's sizes may be anything.
  const u64 rowBytes = (u64(s->Depth) * s->Width + 31) / 32 * 4;
  if (rowBytes > 0x7FFFFFFF) return false;
  const u64 image = rowBytes * s->Height;
  const u32 table = s->Depth == 8 ? kPaletteBytes : 0;
  if (image > 0x7FFFFFFF - 2048) return false;
  s->RowBytes = u32(rowBytes);
  s->FormatBytes = sizeof(BITMAPINFOHEADER) + table;
  s->Frame = static_cast<BITMAPINFOHEADER*>(MemAlloc(u32(s->FormatBytes + image)));
  if (!s->Frame) return false;
  memset(s->Frame, 0, s->FormatBytes + size_t(image));
  BITMAPINFOHEADER* h = s->Frame;
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = LONG(s->Width);
  h->biHeight = LONG(s->Height);
  h->biPlanes = 1;
  h->biBitCount = WORD(s->Depth);
  h->biCompression = BI_RGB;
  h->biSizeImage = DWORD(image);
  h->biClrUsed = s->Depth == 8 ? 256 : 0;
  return true;
}

u8* FramePixels(OGFileState* s) { return reinterpret_cast<u8*>(s->Frame) + s->FormatBytes; }

bool OpenAviFile(OGFileState* s, const char* name) {
  // The platform's AVI file handler named: the temporary name's extension names none.
  CLSID handler = kAviFileHandler;
  if (AVIFileOpenA(&s->Avi, name, OF_CREATE | OF_WRITE, &handler) != 0) return false;
  AVISTREAMINFOA info;
  memset(&info, 0, sizeof info);
  info.fccType = streamtypeVIDEO;
  info.fccHandler = mmioFOURCC('M', 'S', 'V', 'C');
  info.dwRate = s->RateNum;
  info.dwScale = s->RateDen;
  info.dwSuggestedBufferSize = s->Frame->biSizeImage;
  SetRect(&info.rcFrame, 0, 0, LONG(s->Width), LONG(s->Height));
  return AVIFileCreateStreamA(s->Avi, &s->Plain, &info) == 0;
}

void UsePlainStream(OGFileState* s) {
  s->CompressionChosen = 0;
  s->Video = s->Plain;
  AVIStreamAddRef(s->Video);
}

// The compressor the user picks in the dialog, over the plain stream; false when the user
// cancels. A compressed stream that cannot be made leaves the plain stream.
bool ChooseCompressor(OGFileState* s, void* parent) {
  AVICOMPRESSOPTIONS options;
  memset(&options, 0, sizeof options);
  options.dwQuality = 9999;
  LPAVICOMPRESSOPTIONS list[1] = {&options};
  const bool confirmed = AVISaveOptions(HWND(parent), 0, 1, &s->Plain, list) != 0;
  if (confirmed) {
    if (AVIMakeCompressedStream(&s->Video, s->Plain, &options, nullptr) == 0)
      s->CompressionChosen = 1;
    else
      UsePlainStream(s);
  }
  AVISaveOptionsFree(1, list);
  return confirmed;
}

bool CreateAvi(OGFileState* s, void* parent, const char* name, u32 flags) {
  if (!MayOverwrite(s, name, flags)) return false;
  QORAVIInit();
  // Whatever a stopped run left under the temporary name goes first: the file is made new.
  bool ok = MediaTempName(s->Temp, sizeof s->Temp, name) && MediaFileErase(s->Temp) &&
            BuildFrameHeader(s);
  const char* crash = nullptr;
  if (ok && !FaultGuarded([&] { ok = OpenAviFile(s, s->Temp); })) crash = kAviCrashOpening;
  if (ok && !crash && !FaultGuarded([&] { ok = ChooseCompressor(s, parent); }))
    crash = kAviCrashCodec;
  if (ok && !crash) return true;
  ReleaseAvi(s);
  if (s->Temp[0]) MediaFileErase(s->Temp);
  if (crash) Report(s, crash, MESSAGE_ERROR);
  Report(s, kAviCreateError, MESSAGE_ERROR);
  return false;
}

void WritePendingSound(OGFileState* s);

// The first frame's format goes in before anything is written: a compressor that cannot take
// it would make every later write fail, so the plain stream is written instead.
bool SetFirstFormat(OGFileState* s) {
  if (AVIStreamSetFormat(s->Video, 0, s->Frame, LONG(s->FormatBytes)) == 0) return true;
  if (!s->CompressionChosen) return false;
  ReleaseStream(&s->Video);
  UsePlainStream(s);
  return AVIStreamSetFormat(s->Video, 0, s->Frame, LONG(s->FormatBytes)) == 0;
}

// Where the next frame goes: the end of what the file's video stream holds. A palette change
// takes a place in that stream of its own, so the count of frames written is not that place;
// a compressed stream over it passes the place on (its own length does not count).
LONG VideoEnd(const OGFileState* s) { return AVIStreamStart(s->Plain) + AVIStreamLength(s->Plain); }

// The frame's format when it is new, then the frame as one key frame; the bytes the stream
// took, or -1.
s64 WriteFrame(OGFileState* s) {
  const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(s->Frame + 1);
  if (!s->FormatSet) {
    if (!SetFirstFormat(s)) return -1;
    s->FormatSet = 1;
  } else if (s->Depth == 8 && memcmp(table, s->LastColourTable, kPaletteBytes) != 0 &&
             AVIStreamSetFormat(s->Video, VideoEnd(s), s->Frame, LONG(s->FormatBytes)) != 0) {
    // A changed colour table is a new format from this frame on; an unchanged one is not
    // set again (the platform refuses a format once the stream holds data).
    return -1;
  }
  if (s->Depth == 8) memcpy(s->LastColourTable, table, kPaletteBytes);
  LONG bytes = 0;
  if (AVIStreamWrite(s->Video, VideoEnd(s), 1, FramePixels(s),
                     LONG(s->Frame->biSizeImage), AVIIF_KEYFRAME, nullptr, &bytes) != 0)
    return -1;
  return bytes > 0 ? bytes : s->Frame->biSizeImage;
}

// A fault in the platform or the codec: the write is skipped (and counts as failed), the
// user is warned once per process and told of each skipped write.
void ReportCrash(OGFileState* s, FaultWarning* place, const char* warning) {
  FaultWarnOnce(place, s->Callback, warning);
  Report(s, kFrameWriteError, MESSAGE_PROGRESS);
  s->Error = 1;
}

void PutAvi(OGFileState* s, const u8* pixels, const u8* palette) {
  u8* bits = FramePixels(s);
  const BottomUp to{bits + size_t(s->RowBytes) * (s->Height - 1), -ptrdiff_t(s->RowBytes)};
  FillBottomUp(s, to, pixels, palette, false);
  if (s->Depth == 8) ColourTableOf(palette, reinterpret_cast<RGBQUAD*>(s->Frame + 1));
  s64 bytes = -1;
  if (!FaultGuarded([&] { bytes = WriteFrame(s); })) {
    ReportCrash(s, &g_frameCrashWarning, kFrameCrash);
    return;
  }
  if (bytes < 0) {
    s->Error = 1;
    return;
  }
  s->BytesWritten += u64(bytes);
  WritePendingSound(s);
}

// Appends whole sample frames at the end of what the track holds.
void WriteSound(OGFileState* s, const void* data, u32 bytes) {
  const u32 samples = bytes / s->SoundPlan.BlockAlign;
  if (!samples) return;
  bool written = false;
  if (!FaultGuarded([&] {
        const LONG at = AVIStreamStart(s->Sound) + AVIStreamLength(s->Sound);
        written = AVIStreamWrite(s->Sound, at, LONG(samples), const_cast<void*>(data),
                                 LONG(bytes), 0, nullptr, nullptr) == 0;
      })) {
    ReportCrash(s, &g_soundCrashWarning, kSoundCrash);
    return;
  }
  if (written) {
    s->BytesWritten += bytes;
    s->SoundSamplesInFile += samples;
  } else {
    s->Error = 1;
  }
}

bool HoldSound(OGFileState* s, const void* data, u32 bytes) {
  if (u64(s->PendingBytes) + bytes > s->PendingRoom) {
    const u64 room = (u64(s->PendingBytes) + bytes) * 2;
    if (room > 0x7FFFFFFF) return false;
    u8* grown = static_cast<u8*>(MemAlloc(u32(room)));
    if (!grown) return false;
    if (s->PendingBytes) memcpy(grown, s->PendingSound, s->PendingBytes);
    MemFree(s->PendingSound);
    s->PendingSound = grown;
    s->PendingRoom = u32(room);
  }
  memcpy(s->PendingSound + s->PendingBytes, data, bytes);
  s->PendingBytes += bytes;
  return true;
}

void WritePendingSound(OGFileState* s) {
  if (s->PendingBytes) WriteSound(s, s->PendingSound, s->PendingBytes);
  s->PendingBytes = 0;
}

// The sound stream of the plan's format, and its format.
bool MakeSoundStream(OGFileState* s, u32 rate, u32 bits, u32 channels) {
  const AviSoundPlan& plan = s->SoundPlan;
  AVISTREAMINFOA info;
  memset(&info, 0, sizeof info);
  info.fccType = streamtypeAUDIO;
  info.dwScale = plan.BlockAlign;
  info.dwRate = rate * plan.BlockAlign;
  info.dwSampleSize = plan.BlockAlign;
  info.dwInitialFrames = plan.InitialFrames;
  if (AVIFileCreateStreamA(s->Avi, &s->Sound, &info) != 0) return false;
  WAVEFORMATEX& f = s->SoundFormat;
  memset(&f, 0, sizeof f);
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = WORD(channels);
  f.nSamplesPerSec = rate;
  f.nAvgBytesPerSec = plan.BytesPerSecond;
  f.nBlockAlign = WORD(plan.BlockAlign);
  f.wBitsPerSample = WORD(bits);
  if (AVIStreamSetFormat(s->Sound, 0, &f, sizeof f) != 0) {
    ReleaseStream(&s->Sound);
    return false;
  }
  return true;
}

bool CreateSoundStream(OGFileState* s, u32 rate, u32 bits, u32 channels) {
  if (!AviSoundPlanMake(&s->SoundPlan, rate, bits, channels, s->FrameCount, s->RateNum,
                        s->RateDen))
    return false;
  bool made = false;
  if (!FaultGuarded([&] { made = MakeSoundStream(s, rate, bits, channels); })) {
    // What the fault left of the stream is not used again.
    s->Sound = nullptr;
    return false;
  }
  if (made) s->SoundStillWanted = s->SoundPlan.WholeVideo;
  return made;
}

// ---- Stills

s32 SaveStill(const OGFileState* s, const char* name) {
  switch (s->Kind) {
    case kKindBmp: return savebmp(name, &s->Image, KIT_BMP_PLAIN);
    case kKindJpg: return savejpg(name, &s->Image, s32(s->JpegQuality));
    case kKindTga: return savetga(name, &s->Image, KIT_TGA_RLE);
    case kKindTif: return savetif(name, &s->Image, KIT_TIF_LZW);
    case kKindPcx: return savepcx(name, &s->Image, KIT_PCX_RLE);
    case kKindGif: return savegif(name, &s->Image, KIT_GIF_PLAIN);
    case kKindPng: return savepng(name, &s->Image, KIT_PNG_DEFAULT);
    default: return KIT_ERR_OPTION;
  }
}

bool CreateStills(OGFileState* s, const char* name, u32 flags) {
  const s32 level = s32(GetProfileIntA("QOR Video Tools", "JPEGLevel", 100));
  s->JpegQuality = u32(level < 1 ? 1 : level > 100 ? 100 : level);
  // 8-bit frames go into a TGA as 24-bit colours.
  const s32 bits = (s->Is24 || s->Kind == kKindTga) ? 24 : 8;
  if (allocimage(&s->Image, s32(s->Width), s32(s->Height), bits) != KIT_OK) {
    Report(s, kOutOfMemory, MESSAGE_ERROR);
    return false;
  }
  if (!StillPatternMake(&s->Pattern, name, s->FrameCount)) {
    Report(s, kNameTooLong, MESSAGE_ERROR);
    return false;
  }
  char first[kOGNameRoom];
  StillNameFormat(s->Pattern, 0, first, sizeof first);
  return MayOverwrite(s, first, flags);
}

void PutStill(OGFileState* s, const u8* pixels, const u8* palette) {
  char name[kOGNameRoom];
  if (!StillNameFormat(s->Pattern, s->FramesWritten, name, sizeof name)) {
    s->Error = 1;
    return;
  }
  KitImage& im = s->Image;
  const BottomUp to{im.Pixels + size_t(im.Pitch) * (im.Height - 1), -ptrdiff_t(im.Pitch)};
  FillBottomUp(s, to, pixels, palette, im.Bits == 24 && !s->Is24);
  if (im.Bits == 8) {
    for (u32 i = 0; i < 256; ++i)
      im.Palette[i] = KitRgbQuad{palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0};
    im.Colours = 256;
  }
  QORVICInit();
  if (SaveStill(s, name) != KIT_OK)
    s->Error = 1;
  else
    s->BytesWritten += qorfilesize(name);
  if (s->FramesWritten == 0) {
    CopyBounded(s->Head.FirstName, sizeof s->Head.FirstName, name);
    CopyBounded(s->Head.Description, sizeof s->Head.Description, StillLeafOf(name));
  } else {
    StillDescription(s->Head.Description, sizeof s->Head.Description, s->Head.FirstName, name);
  }
}

// Whether the closed AVI file holds all of itself: as long as its RIFF header says, and no
// shorter than the frames and sound that went into it. The release writes the headers and the
// index; a full disk cuts them off without an error from the platform.
bool AviFileComplete(const char* name, u64 bytesPut, u64* size) {
  MediaFile* f = MediaFileOpenRead(name, 4096);
  if (!f) return false;
  u8 h[12];
  const bool read = MediaFileRead(f, h, sizeof h) == sizeof h;
  *size = MediaFileSize(f);
  MediaFileClose(f);
  if (!read || memcmp(h, "RIFF", 4) != 0 || memcmp(h + 8, "AVI ", 4) != 0) return false;
  const u64 riffEnd = 8 + (u64(h[4]) | u64(h[5]) << 8 | u64(h[6]) << 16 | u64(h[7]) << 24);
  return riffEnd <= *size && bytesPut <= *size;
}

bool PutFourBytes(HANDLE f, size_t at, const void* bytes) {
  DWORD put = 0;
  return SetFilePointer(f, LONG(at), nullptr, FILE_BEGIN) == DWORD(at) &&
         WriteFile(f, bytes, 4, &put, nullptr) && put == 4;
}

// The closed file's headers put right where outside readers need them otherwise.
// Frames stored as plain bitmaps are named "DIB " in the video header: outside readers take the
// name the stream was made with for a codec to look for. The platform keeps that name for the
// stream, and whether a compressor takes the frames is known only at the first frame.
// The sound header's length is the samples written: the platform as wine gives it counts each
// write as one unit of the length, whatever samples it held, so readers that go by the header
// would find a few samples only.
bool PutHeadersRight(const char* name, bool sound, u64 soundSamples) {
  HANDLE f = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  u8* head = static_cast<u8*>(MemAlloc(kAviHeadBytes));
  DWORD got = 0;
  bool ok = head && ReadFile(f, head, kAviHeadBytes, &got, nullptr);
  const size_t handlerAt = ok ? AviPlainVideoHandlerAt(head, got) : 0;
  if (handlerAt && memcmp(head + handlerAt, "DIB ", 4) != 0)
    ok = PutFourBytes(f, handlerAt, "DIB ");
  if (ok && sound) {
    const size_t lengthAt = AviSoundLengthAt(head, got);
    const u32 length = soundSamples > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(soundSamples);
    const u8 le[4] = {u8(length), u8(length >> 8), u8(length >> 16), u8(length >> 24)};
    ok = lengthAt && (memcmp(head + lengthAt, le, 4) == 0 || PutFourBytes(f, lengthAt, le));
  }
  MemFree(head);
  return CloseHandle(f) && ok;
}

bool ReportCloseFailure(OGFileState* s, bool failed) {
  if (failed) Report(s, kWriteError, MESSAGE_ERROR);
  return !failed;
}

}  // namespace

extern "C" {

OGFile* QORAPI OGFileCreate(void* parent, const char* name, u32 frameCount, u32 rateNum,
                            u32 rateDen, u32 width, u32 height, u32 sourcePitch,
                            MessageCallback callback, u32 flags, u32 depthMode) {
  OGFileState* s = static_cast<OGFileState*>(MemAlloc(sizeof(OGFileState)));
  if (!s) {
    if (callback) callback(kOutOfMemory, MESSAGE_ERROR);
    return nullptr;
  }
  memset(s, 0, sizeof *s);
  s->Callback = callback;
  s->Width = width;
  s->Height = height;
  s->FrameCount = frameCount;
  s->RateNum = rateNum;
  s->RateDen = rateDen;
  s->SourcePitch = sourcePitch;
  s->Is24 = (depthMode & 7) == 0;
  s->Depth = s->Is24 ? 24 : 8;
  if (!name || strlen(name) >= sizeof s->Head.Name) {
    Report(s, kNameTooLong, MESSAGE_ERROR);
    FreeState(s);
    return nullptr;
  }
  CopyBounded(s->Head.Name, sizeof s->Head.Name, name);
  bool refused;
  s->Kind = KindOf(HasExtension(name), s->Is24 != 0, &refused);
  bool ok;
  if (s->Kind == kKindNone || refused || width == 0 || height == 0) {
    if (!(flags & OGFILE_ASK_IN_BOX)) Report(s, kUnsupported, MESSAGE_ERROR);
    ok = false;
  } else if (s->Kind == kKindFlic) {
    ok = CreateFlic(s, name, flags);
  } else if (s->Kind == kKindAvi) {
    ok = CreateAvi(s, parent, name, flags);
  } else {
    ok = CreateStills(s, name, flags);
  }
  if (!ok) {
    FreeState(s);
    return nullptr;
  }
  return &s->Head;
}

void QORAPI OGFilePut(OGFile* out, const u8* pixels, const u8* palette) {
  OGFileState* s = StateOf(out);
  if (!s || !pixels) return;
  if (s->Depth == 8 && !palette && s->Kind != kKindFlic) {
    static const u8 kBlack[768] = {};
    palette = kBlack;
  }
  if (s->Kind == kKindFlic) PutFlic(s, pixels, palette);
  else if (s->Kind == kKindAvi) PutAvi(s, pixels, palette);
  else PutStill(s, pixels, palette);
  ++s->FramesWritten;
}

u32 QORAPI OGFilePutSoundAmount(OGFile* out, u32 sampleRate, u32 bits, u32 channels) {
  OGFileState* s = StateOf(out);
  if (!s || s->Kind != kKindAvi || s->SoundFailed) return 0;
  if (!s->Sound && !CreateSoundStream(s, sampleRate, bits, channels)) {
    s->SoundFailed = 1;
    Report(s, kSoundError, MESSAGE_ERROR);
    return 0;
  }
  return AviSoundWanted(s->SoundPlan, s->SoundCalls, s->SoundWritten, s->SoundStillWanted);
}

void QORAPI OGFilePutSound(OGFile* out, const void* data, u32 bytes) {
  OGFileState* s = StateOf(out);
  if (!s || s->Kind != kKindAvi || !s->Sound) return;
  const u32 samples = bytes / s->SoundPlan.BlockAlign;
  const u32 whole = samples * s->SoundPlan.BlockAlign;
  if (!s->FormatSet) {
    if (whole && !HoldSound(s, data, whole)) s->Error = 1;
  } else {
    WritePendingSound(s);
    WriteSound(s, data, whole);
  }
  s->SoundSample += samples;
  s->SoundWritten += whole;
  s->SoundStillWanted -= whole < s->SoundStillWanted ? whole : s->SoundStillWanted;
  ++s->SoundCalls;
}

u64 QORAPI OGFileClose(OGFile* out) {
  OGFileState* s = StateOf(out);
  if (!s) return 0;
  u64 result = 0;
  if (s->Kind == kKindFlic) {
    const u32 size = QOROFlicClose(s->Flic);
    if (ReportCloseFailure(s, size == 0 || s->Error)) result = size;
  } else if (s->Kind == kKindAvi) {
    const bool sound = s->Sound != nullptr;
    if (sound) WritePendingSound(s);
    const bool released = ReleaseAvi(s) && PutHeadersRight(s->Temp, sound, s->SoundSamplesInFile);
    u64 size = 0;
    const bool complete = AviFileComplete(s->Temp, s->BytesWritten, &size);
    // The file takes the output's place only whole; otherwise the old file stays as it was.
    const bool ok = !s->Error && released && complete && MediaFileReplace(s->Head.Name, s->Temp);
    if (!ok) MediaFileErase(s->Temp);
    if (ReportCloseFailure(s, !ok)) result = size;
  } else {
    if (ReportCloseFailure(s, s->Error != 0)) result = s->BytesWritten;
  }
  FreeState(s);
  return result;
}

}  // extern "C"
