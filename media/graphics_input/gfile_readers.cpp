// The graphics input's portable readers: each probe accepts or refuses an input and binds its
// reader, whose Read delivers one source frame at a time. FLIC, Plimmer (also inside a player
// program), RLA, the imaging kit's stills, raw frame files, WAVE and other sound-only inputs.
#include <string.h>

#include "decoder/allocator.h"
#include "foundations/cmdline.h"
#include "foundations/pe_resources.h"
#include "media/common/media_file.h"
#include "media/common/muldiv.h"
#include "media/graphics_input/gfile.h"
#include "media/imaging/imaging.h"
#include "media/movies/rla_reader.h"
#include "media/sound_input/sound_source.h"
#include "plimmer/plim_reader.h"

namespace {

const u32 kLargestStillSide = 4096;
const char kStillReadError[] = "Error reading: %s";
// Exclusive limit in bytes: GFileProbeJpeg refuses a file of exactly this size and takes one that
// is a byte shorter.
const u64 kLargestJpegBytes = 1500000;
// Stands in for inputs that carry no frame rate of their own: the kit's stills, RLA pictures and
// sound-only inputs.
const FrameRatePair kStillRate = {15, 1};

// Describes the frame without copying it: First points into the reader's own buffer, which must
// stay allocated and unchanged while the frame is in use. First is the top row, and a negative
// pitch walks a picture stored bottom row first.
void SetFrame(GFileState* g, const u8* first, ptrdiff_t pitch, u32 bits, u32 width, u32 height) {
  g->Frame.First = first;
  g->Frame.Pitch = pitch;
  g->Frame.Bits = bits;
  g->Frame.Is555 = 1;
  g->Frame.Palette = g->SourcePalette;
  g->Frame.Width = width;
  g->Frame.Height = height;
}

// Copies a red, green, blue palette into the source palette; true when it differs.
bool TakePalette(GFileState* g, const u8* palette) {
  // The comparison has to come before the copy, which would make both sides equal. 768 bytes are
  // 256 entries of three.
  const bool changed = memcmp(g->SourcePalette, palette, 768) != 0;
  memcpy(g->SourcePalette, palette, 768);
  return changed;
}

// ---- FLIC
struct FlicReader {
  QORFlic* Flic;
  u8* Pixels;
  // False until the first frame after opening or rewinding has gone out. It makes that frame count
  // as a palette change whatever the decoder says.
  bool Delivered;
};

bool ReadFlic(GFileState* g) {
  FlicReader* r = static_cast<FlicReader*>(g->Reader);
  if (!g->Positioned) {
    g->Positioned = 1;
    // FLIC frames are mostly differences from the picture before, so reaching the start frame
    // means decoding every earlier one into the same buffer. This happens once per positioning,
    // guarded by Positioned.
    for (u32 i = 0; i < g->StartIndex; ++i) {
      GFileReportSkip(g, i);
      QORFlicGetNext(r->Flic, r->Pixels);
    }
  }
  const u8 result = QORFlicGetNext(r->Flic, r->Pixels);
  TakePalette(g, QORFlicGetPalette(r->Flic));
  // The decoder's result decides here, not the comparison in TakePalette, whose answer is dropped.
  // Result 2 counts as a new palette.
  g->Frame.Changed = result == 2 || !r->Delivered;
  r->Delivered = true;
  g->Head.FrameDataSize = r->Flic->FrameDataSize;
  // The row pitch doubles as the picture width, matching the source width that GFileProbeFlic
  // reports.
  SetFrame(g, r->Pixels, r->Flic->Pitch, 8, r->Flic->Pitch, r->Flic->Height);
  return true;
}

void RewindFlic(GFileState* g) {
  FlicReader* r = static_cast<FlicReader*>(g->Reader);
  // Passing the pixel buffer lets the decoder rebuild the picture that the next difference frame
  // is applied to.
  QORFlicGoto(r->Flic, 0, r->Pixels);
  r->Delivered = false;
}

void CloseFlic(GFileState* g) {
  FlicReader* r = static_cast<FlicReader*>(g->Reader);
  // The null test together with the reset of Reader at the end makes a second close do nothing.
  // The other closers that own a reader follow the same pattern.
  if (!r) return;
  QORFlicClose(r->Flic);
  MemFree(r->Pixels);
  MemFree(r);
  g->Reader = nullptr;
}

const GFileReaderOps kFlicOps = {ReadFlic, RewindFlic, CloseFlic, kFaultOther};

// ---- Plimmer
struct PlimReader {
  PlimMovie* Movie;
  u8* Pixels;
  bool OutputSet, Delivered;
};

bool ReadPlim(GFileState* g) {
  PlimReader* r = static_cast<PlimReader*>(g->Reader);
  PlimMovie* m = r->Movie;
  const u32 w = g->Head.SourceWidth, h = g->Head.SourceHeight;
  // The movie learns its output buffer once, on the first read and before any decode, including
  // the decodes that only skip. The row pitch given is the plain width, which SetFrame repeats
  // below.
  if (!r->OutputSet) {
    r->OutputSet = true;
    PlimSetOutputBuffer(m, 0, 0, s32(w), h, r->Pixels, 0);
  }
  if (!g->Positioned) {
    g->Positioned = 1;
    // The fault place is switched around the skipping loop, so a fault recorded there can be told
    // from one in the decode of the delivered frame.
    g->FaultPlace = kFaultPlimmerSkipping;
    for (u32 i = 0; i < g->StartIndex; ++i) {
      GFileReportSkip(g, i);
      PlimDecodeFrame(m);
      PlimAdvanceFrame(m);
    }
  }
  g->FaultPlace = kFaultPlimmerDecoding;
  PlimDecodeFrame(m);
  // Palette, NewPalette and CurrentFrameSize are taken between decode and advance, while the movie
  // still stands on the delivered frame. Moving the advance up would risk reading the next frame's
  // values.
  TakePalette(g, m->Palette);
  g->Frame.Changed = m->NewPalette || !r->Delivered;
  r->Delivered = true;
  g->Head.FrameDataSize = m->CurrentFrameSize;
  PlimAdvanceFrame(m);
  SetFrame(g, r->Pixels, ptrdiff_t(w), 8, w, h);
  return true;
}

void RewindPlim(GFileState* g) {
  PlimReader* r = static_cast<PlimReader*>(g->Reader);
  PlimMovie* m = r->Movie;
  if (m->CurrentFrame != 0 && !m->ReadError) {
    // CurrentFrame is set first because the seek takes no frame number and works from the movie's
    // own field. The frame is then unpacked so that the next ReadPlim can decode straight away.
    m->CurrentFrame = 0;
    PlimSeekCurrentFrame(m);
    PlimUnpackFrame(m);
  }
  r->Delivered = false;
}

void ClosePlim(GFileState* g) {
  PlimReader* r = static_cast<PlimReader*>(g->Reader);
  if (!r) return;
  PlimClose(r->Movie);
  MemFree(r->Pixels);
  MemFree(r);
  g->Reader = nullptr;
}

const GFileReaderOps kPlimOps = {ReadPlim, RewindPlim, ClosePlim, kFaultPlimmerDecoding};

// Takes ownership of the movie: on refusal it is closed here, so callers must not close it again.
// On acceptance it belongs to the reader until ClosePlim.
int AcceptPlim(GFileState* g, PlimMovie* m) {
  const PlimFileHeader& hd = m->Header;
  const u64 pixels = u64(hd.Width) * hd.Height;
  PlimReader* r = static_cast<PlimReader*>(GFileZeroed(sizeof(PlimReader)));
  // The product is formed in 64 bits, so large header sizes cannot wrap to a small one. A picture
  // with a zero side or above the limit gets no buffer and is refused by the same test as a failed
  // allocation.
  u8* buffer = pixels && pixels <= kGFileLargestPicture ? static_cast<u8*>(GFileZeroed(pixels)) : nullptr;
  if (!r || !buffer) {
    MemFree(r);
    MemFree(buffer);
    PlimClose(m);
    return kProbeRefused;
  }
  r->Movie = m;
  r->Pixels = buffer;
  GFileSourceInfo info{GFILE_PLIMMER, "Plimmer", hd.Width, hd.Height, 8, hd.FrameCount,
                       FrameTimeToRate(hd.FrameTime), 0, 0};
  // Each track's format is handed to the handle, and a single nonzero one is enough to mark the
  // movie as having sound.
  for (u32 k = 0; k < kGFileTracks; ++k) {
    g->AudioFormats[k] = hd.TrackFormats[k];
    if (hd.TrackFormats[k]) info.HasSound = 1;
  }
  GFileAccept(g, info, &kPlimOps, r);
  return kProbeAccepted;
}

// ---- RLA (one 32-bit picture, delivered blue, green, red, alpha as every other source)
struct RlaState {
  RlaReader* Reader;
  u8* Pixels;
};

bool ReadRla(GFileState* g) {
  RlaState* r = static_cast<RlaState*>(g->Reader);
  const u32 w = r->Reader->ImageWidth, h = r->Reader->Height;
  // The picture is read again on every call, which the swap below relies on: swapping red and blue
  // a second time in the same pixels would undo it.
  RlaReadImage(r->Reader, r->Pixels, ptrdiff_t(w) * 4);
  for (u64 i = 0; i < u64(w) * h; ++i) {
    u8* p = r->Pixels + 4 * i;
    const u8 red = p[0];
    p[0] = p[2];
    p[2] = red;
  }
  g->Head.FrameDataSize = u32(r->Reader->FileSize);
  SetFrame(g, r->Pixels, ptrdiff_t(w) * 4, 32, w, h);
  return true;
}

void CloseRla(GFileState* g) {
  RlaState* r = static_cast<RlaState*>(g->Reader);
  if (!r) return;
  RlaClose(r->Reader);
  MemFree(r->Pixels);
  MemFree(r);
  g->Reader = nullptr;
}

// The null entry means there is no rewind. ReadRla delivers the whole picture each time, so there
// is no position to restore.
const GFileReaderOps kRlaOps = {ReadRla, nullptr, CloseRla, kFaultRla};

// ---- Stills through the imaging kit
typedef s32(QORAPI* KitInfoCall)(const char*, KitInfo*);
typedef s32(QORAPI* KitLoadCall)(const char*, KitImage*);
typedef s32(QORAPI* KitAlphaLoadCall)(const char*, KitImage*, KitImage*);

// Binding a still stores only its name, load calls and size. The first ReadStill makes the
// picture, and later reads deliver the same one until CloseStill.
struct StillReader {
  char Name[kGFileNameRoom];
  KitLoadCall Load;
  KitAlphaLoadCall LoadAlpha;  // null: the format keeps no alpha
  u32 Width, Height, Bits;
  KitImage Image, Alpha;
  u8* Argb;  // with alpha: the picture as 32-bit pixels, top row first
  bool Loaded;
  bool LoadReported;  // a failed load has been reported (once per handle)
};

// A load that did not make the picture: the images go, the frame is not delivered.
bool StillFailed(GFileState* g, StillReader* r) {
  // Reached from several stages of LoadStill, so the alpha image or the 32-bit picture may not
  // exist yet. Loaded stays false, and the next read therefore starts again from the allocation.
  freeimage(&r->Image);
  freeimage(&r->Alpha);
  MemFree(r->Argb);
  r->Argb = nullptr;
  g->StepFailed = 1;
  return false;
}

bool LoadStill(GFileState* g, StillReader* r) {
  // Alpha is loaded only if the handle keeps it and the format offers it. KeepAlpha is looked at
  // when the picture is loaded, so changing it after a successful load has no effect on this
  // reader.
  const bool withAlpha = g->Head.KeepAlpha && r->LoadAlpha;
  // The images are requested one column wider than the picture. Columns are therefore counted with
  // the reader's Width, while rows must be stepped with the image's Pitch.
  if (allocimage(&r->Image, s32(r->Width + 1), s32(r->Height), s32(r->Bits)) != KIT_OK ||
      (withAlpha && allocimage(&r->Alpha, s32(r->Width + 1), s32(r->Height), 8) != KIT_OK)) {
    GFileReport(g, MESSAGE_ERROR, "Out of memory");
    return StillFailed(g, r);
  }
  const s32 loaded = withAlpha ? r->LoadAlpha(r->Name, &r->Image, &r->Alpha)
                               : r->Load(r->Name, &r->Image);
  if (loaded != KIT_OK) {
    // A failed load is tried again at each read, and this flag keeps the message from repeating.
    // Out of memory is reported every time.
    if (!r->LoadReported) GFileReport(g, MESSAGE_ERROR, kStillReadError, r->Name);
    r->LoadReported = true;
    return StillFailed(g, r);
  }
  if (withAlpha) {
    r->Argb = static_cast<u8*>(GFileZeroed(u64(r->Width) * r->Height * 4));
    if (!r->Argb) {
      GFileReport(g, MESSAGE_ERROR, "Out of memory");
      return StillFailed(g, r);
    }
    // The kit's images hold the bottom row first and Argb the top row first. With a height of 3,
    // output row 0 comes from image row 2 and output row 2 from image row 0.
    for (u32 y = 0; y < r->Height; ++y) {
      const u8* colour = r->Image.Pixels + size_t(r->Height - 1 - y) * r->Image.Pitch;
      const u8* alpha = r->Alpha.Pixels + size_t(r->Height - 1 - y) * r->Alpha.Pitch;
      u8* out = r->Argb + size_t(y) * r->Width * 4;
      for (u32 x = 0; x < r->Width; ++x, out += 4) {
        // An 8-bit image holds indices that go through its palette. A 24-bit one already has blue,
        // green, red order and is copied as it is.
        if (r->Image.Bits == 8) {
          const KitRgbQuad& q = r->Image.Palette[colour[x]];
          out[0] = q.Blue, out[1] = q.Green, out[2] = q.Red;
        } else {
          memcpy(out, colour + 3 * x, 3);
        }
        out[3] = alpha[x];
      }
    }
  }
  r->Loaded = true;
  return true;
}

bool ReadStill(GFileState* g) {
  StillReader* r = static_cast<StillReader*>(g->Reader);
  if (!r->Loaded && !LoadStill(g, r)) return false;
  GFile* h = &g->Head;
  // The file's size is spread evenly over its frames, so a single still counts in full. The test
  // keeps a frame count of zero from dividing.
  h->FrameDataSize = h->TotalSourceFrames ? u32(h->FileSize / h->TotalSourceFrames) : 0;
  if (r->Argb) {
    SetFrame(g, r->Argb, ptrdiff_t(r->Width) * 4, 32, r->Width, r->Height);
    return true;
  }
  const KitImage& im = r->Image;
  // Starts at the last stored row and steps backwards, so the frame reads top row first without a
  // copy. With a height of 3 and a pitch of 8, the rows lie at bytes 16, 8 and 0.
  SetFrame(g, im.Pixels + size_t(im.Height - 1) * im.Pitch, -ptrdiff_t(im.Pitch), im.Bits,
           r->Width, r->Height);
  if (im.Bits == 8) {
    u8 palette[768] = {};
    for (u32 i = 0; i < 256; ++i) {
      palette[3 * i] = im.Palette[i].Red;
      palette[3 * i + 1] = im.Palette[i].Green;
      palette[3 * i + 2] = im.Palette[i].Blue;
    }
    // TakePalette must stay on the left of the test: with the operands exchanged, the first frame
    // would short-circuit and its palette would never be copied.
    g->Frame.Changed = TakePalette(g, palette) || h->SourceFramesRead == 0;
  }
  return true;
}

void CloseStill(GFileState* g) {
  StillReader* r = static_cast<StillReader*>(g->Reader);
  if (!r) return;
  freeimage(&r->Image);
  freeimage(&r->Alpha);
  MemFree(r->Argb);
  MemFree(r);
  g->Reader = nullptr;
}

const GFileReaderOps kStillOps = {ReadStill, nullptr, CloseStill, kFaultOther};

struct StillFormat {
  u32 Kind;
  const char* FormatName;
  KitInfoCall Info;
  KitLoadCall Load;
};

bool SideFits(u32 side) { return side >= 1 && side <= kLargestStillSide; }

int AcceptStill(GFileState* g, const char* name, const StillFormat& format, const KitInfo& info,
                KitAlphaLoadCall alphaLoad) {
  StillReader* r = static_cast<StillReader*>(GFileZeroed(sizeof(StillReader)));
  if (!r) return kProbeRefused;
  // The name is copied into the reader because the file is loaded only at the first read, when the
  // caller's string may be gone.
  CopyBounded(r->Name, sizeof r->Name, name);
  r->Load = format.Load;
  r->LoadAlpha = alphaLoad;
  r->Width = info.Width;
  r->Height = info.Height;
  // The depth asked of the loader, not the file's own: 1 or 4 bits become 8, and 16 or 32 become
  // 24. LoadStill and the kit images know only these two depths.
  r->Bits = info.Bits <= 8 ? 8 : 24;
  GFileSourceInfo source{format.Kind, format.FormatName, info.Width, info.Height, r->Bits, 1,
                         kStillRate, 0, alphaLoad != nullptr};
  GFileAccept(g, source, &kStillOps, r);
  CopyBounded(g->Head.Name, sizeof g->Head.Name, name);
  return kProbeAccepted;
}

int ProbeStill(GFileState* g, const char* name, const StillFormat& format) {
  KitInfo info{};
  if (format.Info(name, &info) != KIT_OK || !SideFits(info.Width) || !SideFits(info.Height)) {
    return kProbeRefused;
  }
  return AcceptStill(g, name, format, info, nullptr);
}

const StillFormat kBmp = {GFILE_BMP, "BMP still image", bmpinfo, loadbmp};
const StillFormat kPcx = {GFILE_PCX, "PCX still image", pcxinfo, loadpcx};
const StillFormat kTga = {GFILE_TGA, "TGA still image", tgainfo, loadtga};
const StillFormat kGif = {GFILE_GIF, "GIF still image", gifinfo, loadgif};
const StillFormat kTiff = {GFILE_TIFF, "TIF still image", tiffinfo, loadtif};
const StillFormat kJpeg = {GFILE_JPEG, "JPEG still image", jpeginfo, loadjpg};
const StillFormat kPng = {GFILE_PNG, "PNG still image", pnginfo, loadpng};

// Answers 0 when the file does not open.
u64 FileBytes(const char* name) {
  MediaFile* f = MediaFileOpenRead(name, 16);
  const u64 size = f ? MediaFileSize(f) : 0;
  MediaFileClose(f);
  return size;
}

// ---- Raw frame files
const u32 kRawHeaderBytes = 20;
// A tag with another value has no data behind it and repeats the picture before.
const u32 kRawTagPalette = 0, kRawTagPixels = 1;

struct RawReader {
  MediaFile* File;
  u8* Pixels;
  u32 Width, Height, Pitch;
};

// Builds the value byte by byte, so it depends on neither the machine's byte order nor alignment.
// The casts come before the shifts, since a top byte of 128 or more would overflow a signed int.
u32 Le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

// Whether the file can hold the frames its header declares, each at least its tag and one
// (the first at the least) with its pixels: a header that cannot is refused before anything
// is allocated for its size.
bool RawFramesFit(MediaFile* f, u32 frames, u64 pixels) {
  // For 10 frames of 320 x 200 this is 20 + 40 + 64000 = 64060 bytes. A frame count of 0 is taken
  // as 1, and the sum is done in 64 bits so a huge count cannot wrap.
  const u64 smallest = kRawHeaderBytes + 4 * u64(frames ? frames : 1) + pixels;
  return smallest <= MediaFileSize(f);
}

// Reads the tags of one frame: palettes, then the pixels (width bytes a row in the file, each
// row placed at the rounded pitch) or a tag that keeps the frame. False at the file's end.
bool ReadRawTags(GFileState* g, RawReader* r) {
  for (;;) {
    u8 tag[4];
    if (MediaFileRead(r->File, tag, 4) != 4) return false;
    const u32 t = Le32(tag);
    if (t == kRawTagPalette) {
      u8 palette[768];
      if (MediaFileRead(r->File, palette, 768) != 768) return false;
      TakePalette(g, palette);
      g->Frame.Changed = 1;
      // A palette does not end the frame: reading goes on until a pixel tag or a keep tag, and of
      // several palettes the last one stands.
      continue;
    }
    // Pixels is left untouched, so the picture already in the buffer is delivered again.
    // FrameDataSize keeps its earlier value too.
    if (t != kRawTagPixels) return true;
    for (u32 y = 0; y < r->Height; ++y) {
      if (MediaFileRead(r->File, r->Pixels + size_t(y) * r->Pitch, r->Width) != r->Width) {
        return false;
      }
    }
    g->Head.FrameDataSize = r->Width * r->Height;
    return true;
  }
}

bool ReadRaw(GFileState* g) {
  RawReader* r = static_cast<RawReader*>(g->Reader);
  if (!g->Positioned) {
    g->Positioned = 1;
    for (u32 i = 0; i < g->StartIndex; ++i) {
      GFileReportSkip(g, i);
      // Each skipped frame is read in full, since its palette or pixels may still be in force at
      // the start frame. The end of the file stops the skipping early.
      if (!ReadRawTags(g, r)) break;
    }
  }
  const bool read = ReadRawTags(g, r);
  SetFrame(g, r->Pixels, r->Pitch, 8, r->Width, r->Height);
  return read;
}

void RewindRaw(GFileState* g) {
  RawReader* r = static_cast<RawReader*>(g->Reader);
  MediaFileSeek(r->File, kRawHeaderBytes);
  // Clears the last picture, so that a keep tag at the start of the file shows index 0 throughout,
  // as it does after opening.
  memset(r->Pixels, 0, size_t(r->Pitch) * r->Height);
}

void CloseRaw(GFileState* g) {
  RawReader* r = static_cast<RawReader*>(g->Reader);
  if (!r) return;
  MediaFileClose(r->File);
  MemFree(r->Pixels);
  MemFree(r);
  g->Reader = nullptr;
}

const GFileReaderOps kRawOps = {ReadRaw, RewindRaw, CloseRaw, kFaultOther};

// ---- Sound only: a black 4 x 4 frame for each frame of the sound's length at 15 per second
const u8 kSoundOnlyFrame[16] = {};

bool ReadSoundOnly(GFileState* g) {
  SetFrame(g, kSoundOnlyFrame, 4, 8, 4, 4);
  return true;
}

// Sound-only inputs are accepted with a null reader and deliver a static picture, so there is
// nothing to release.
void CloseNothing(GFileState*) {}

const GFileReaderOps kSoundOnlyOps = {ReadSoundOnly, nullptr, CloseNothing, kFaultOther};

// ---- The player program's appended video.
bool ReadFileAt(void* context, u64 offset, void* dest, u32 bytes) {
  MediaFile* f = static_cast<MediaFile*>(context);
  // A short read counts as failure, so the resource parser never works on a partly filled buffer.
  return MediaFileSeek(f, offset) && MediaFileRead(f, dest, bytes) == bytes;
}

bool EmbeddedOffset(const char* name, u64* offset) {
  MediaFile* f = MediaFileOpenRead(name, 4096);
  if (!f) return false;
  PeSource source{ReadFileAt, f, MediaFileSize(f)};
  const bool found = PeEmbeddedVideoOffset(&source, offset);
  // Only the offset is kept. The file is closed again on both outcomes, and the caller opens the
  // program anew to play from it.
  MediaFileClose(f);
  return found;
}

}  // namespace

// The leftmost pixel sits in the highest bits. With 4 bits, the byte 0x3A gives shift 4 for x = 0
// and shift 0 for x = 1, so indices 3 and 10. The depth must be 1, 2, 4 or 8, and out needs one
// byte per pixel.
void GFileUnpackIndices(const u8* row, u32 bits, u32 width, u8* out) {
  const u32 perByte = 8 / bits, mask = (1u << bits) - 1;
  for (u32 x = 0; x < width; ++x) {
    const u32 shift = 8 - bits * (x % perByte + 1);
    out[x] = u8((row[x / perByte] >> shift) & mask);
  }
}

int GFileProbeFlic(GFileState* g, const char* name) {
  QORFlic* flic = QORFlicOpen(name);
  if (!flic) return kProbeRefused;
  FlicReader* r = static_cast<FlicReader*>(GFileZeroed(sizeof(FlicReader)));
  // The buffer is sized by BufferHeight, while the picture reported and delivered has Height rows.
  u8* pixels = static_cast<u8*>(GFileZeroed(u64(flic->Pitch) * flic->BufferHeight));
  if (!r || !pixels) {
    MemFree(r);
    MemFree(pixels);
    QORFlicClose(flic);
    return kProbeRefused;
  }
  r->Flic = flic;
  r->Pixels = pixels;
  GFileSourceInfo info{GFILE_FLIC, "Flic", flic->Pitch, flic->Height, 8, flic->FrameCount,
                       FrameTimeToRate(flic->FrameTime), 0, 0};
  GFileAccept(g, info, &kFlicOps, r);
  const char* resolved = QORFlicGetName(flic, nullptr);
  if (resolved) CopyBounded(g->Head.Name, sizeof g->Head.Name, resolved);
  return kProbeAccepted;
}

int GFileProbePlimmer(GFileState* g, const char* name) {
  PlimMovie* m = PlimOpen(const_cast<char*>(name), 0, 0);
  if (!m) return kProbeRefused;
  // No cleanup follows a refusal, because AcceptPlim has already closed the movie.
  const int answer = AcceptPlim(g, m);
  if (answer == kProbeAccepted) CopyBounded(g->Head.Name, sizeof g->Head.Name, name);
  return answer;
}

int GFileProbePlayerProgram(GFileState* g, const char* name) {
  // The extension decides first, ignoring other inputs before their contents are searched for an
  // embedded video.
  if (!GFileExtensionIs(name, ".EXE") && !GFileExtensionIs(name, ".SCR")) return kProbeRefused;
  u64 offset;
  if (!EmbeddedOffset(name, &offset)) return kProbeRefused;
  PlimFile file;
  if (PlimPlatformOpenName(name, &file)) {
    if (file.Ops->SeekTo(file.File, offset)) {
      PlimMovie* m = PlimOpenFile(file, true, 0, 0);
      // Once a Plimmer movie opens at the offset, its answer is final: a refusal by AcceptPlim
      // does not lead on to the Vexa probe.
      if (m) return AcceptPlim(g, m);
    } else {
      file.Ops->Close(file.File);
    }
  }
  // Reached when the program cannot be opened or positioned for Plimmer, or holds no Plimmer movie
  // at the offset. The same offset is then tried as Vexa.
  return GFileProbeVexaAt(g, name, offset);
}

int GFileProbeRla(GFileState* g, const char* name) {
  RlaReader* reader = RlaOpen(name);
  if (!reader) return kProbeRefused;
  RlaState* r = static_cast<RlaState*>(GFileZeroed(sizeof(RlaState)));
  u8* pixels = static_cast<u8*>(GFileZeroed(u64(reader->ImageWidth) * reader->Height * 4));
  if (!r || !pixels) {
    MemFree(r);
    MemFree(pixels);
    RlaClose(reader);
    return kProbeRefused;
  }
  r->Reader = reader;
  r->Pixels = pixels;
  GFileSourceInfo info{GFILE_RLA, "RLA still image", reader->ImageWidth, reader->Height, 32, 1,
                       kStillRate, 0, 1};
  GFileAccept(g, info, &kRlaOps, r);
  CopyBounded(g->Head.Name, sizeof g->Head.Name, name);
  return kProbeAccepted;
}

int GFileProbeBmp(GFileState* g, const char* name) { return ProbeStill(g, name, kBmp); }
int GFileProbePcx(GFileState* g, const char* name) { return ProbeStill(g, name, kPcx); }
int GFileProbePng(GFileState* g, const char* name) { return ProbeStill(g, name, kPng); }

int GFileProbeTga(GFileState* g, const char* name) {
  KitInfo info{};
  if (tgainfo(name, &info) != KIT_OK || !SideFits(info.Width) || !SideFits(info.Height)) {
    return kProbeRefused;
  }
  // Only 24 colour bits with 8 alpha bits get the alpha loader. Other alpha depths load as plain
  // pictures, and the source is then marked as having no alpha.
  const bool alpha = info.Bits == 24 && info.AlphaBits == 8;
  return AcceptStill(g, name, kTga, info, alpha ? loadtgawithalpha : nullptr);
}

int GFileProbeGif(GFileState* g, const char* name) {
  KitInfo info{};
  // GIFs with more than one frame are refused, since the still reader delivers a single picture.
  if (gifinfo(name, &info) != KIT_OK || info.Frames != 1 || !SideFits(info.Width) ||
      !SideFits(info.Height)) {
    return kProbeRefused;
  }
  return AcceptStill(g, name, kGif, info, nullptr);
}

int GFileProbeTiff(GFileState* g, const char* name) {
  KitInfo info{};
  if (tiffinfo(name, &info) != KIT_OK || info.BitsPerSample >= 16 || !SideFits(info.Width) ||
      !SideFits(info.Height)) {
    return kProbeRefused;
  }
  // The extra sample is taken as alpha for RGB (photometric 2, four samples) and for grey
  // (photometric 0 or 1, two samples). Four samples of another kind, such as CMYK, load without
  // alpha.
  const bool alpha = (info.SamplesPerPixel == 4 && info.Photometric == 2) ||
                     (info.SamplesPerPixel == 2 && info.Photometric <= 1);
  return AcceptStill(g, name, kTiff, info, alpha ? loadtifwithalpha : nullptr);
}

int GFileProbeJpeg(GFileState* g, const char* name) {
  if (GFileExtensionIs(name, ".mov") || GFileExtensionIs(name, ".qt")) return kProbeRefused;
  KitInfo info{};
  // The size test stands last, so the file is opened again only after its header has passed the
  // other tests.
  if (jpeginfo(name, &info) != KIT_OK || !SideFits(info.Width) || !SideFits(info.Height) ||
      info.JpegType == KIT_JPEG_UNKNOWN || FileBytes(name) >= kLargestJpegBytes) {
    return kProbeRefused;
  }
  return AcceptStill(g, name, kJpeg, info, nullptr);
}

int GFileProbeRaw(GFileState* g, const char* name) {
  MediaFile* f = MediaFileOpenRead(name, 16384);
  if (!f) return kProbeRefused;
  u8 head[kRawHeaderBytes];
  const bool isRaw = MediaFileRead(f, head, sizeof head) == sizeof head && memcmp(head, "RAWB", 4) == 0;
  const u32 frames = Le32(head + 4), width = Le32(head + 8), height = Le32(head + 12);
  const s32 rate = s32(Le32(head + 16));
  const u64 pixels = u64(width) * height;
  // Rounds up to a multiple of 4: a width of 5 gives 8, and 8 stays 8. The file itself holds no
  // padding, so ReadRawTags reads width bytes into each row.
  const u32 pitch = (width + 3) & ~3u;
  RawReader* r = nullptr;
  u8* buffer = nullptr;
  // The size limit and the length of the file are tested before anything is allocated. Refusals of
  // every kind then meet in the one cleanup below.
  if (isRaw && pixels && pixels <= kGFileLargestPicture && RawFramesFit(f, frames, pixels)) {
    r = static_cast<RawReader*>(GFileZeroed(sizeof(RawReader)));
    buffer = static_cast<u8*>(GFileZeroed(u64(pitch) * height));
  }
  if (!r || !buffer) {
    MemFree(r);
    MemFree(buffer);
    MediaFileClose(f);
    return kProbeRefused;
  }
  r->File = f;
  r->Pixels = buffer;
  r->Width = width;
  r->Height = height;
  r->Pitch = pitch;
  // A positive rate is a frame time in 1/100000 second and a negative one in milliseconds, so 4000
  // and -40 both give 25 frames per second. Widening before the negation keeps the lowest 32-bit
  // value from overflowing.
  const FrameRatePair frameRate =
      rate > 0 ? GFileRate(100000, u64(rate)) : GFileRate(1000, u64(-s64(rate)));
  GFileSourceInfo info{GFILE_RAW, "", width, height, 8, frames, frameRate, 0, 0};
  GFileAccept(g, info, &kRawOps, r);
  CopyBounded(g->Head.Name, sizeof g->Head.Name, name);
  return kProbeAccepted;
}

int GFileProbeSoundOnly(GFileState* g, const char* name) {
  SoundSourceRequest request{};
  request.Name = name;
  SoundSource sound{};
  if (!SoundSourceOpen(request, &sound)) return kProbeRefused;
  const u64 perSecond = u64(sound.SourceFrameBytes) * sound.SourceRate;
  // Two seconds of 4-byte sound frames at 44100 Hz are 352800 bytes at 176400 a second: 30 frames,
  // plus one, makes 31. If the sound reports no rate or frame size, the length is 1 frame instead
  // of a division by zero.
  const u64 frames = perSecond ? MulDiv64(sound.SourceBytes, 15, perSecond) + 1 : 1;
  // The source was opened only to measure its length, so it is closed before the input is
  // accepted.
  sound.Close(sound.Handle);
  GFileSourceInfo info{GFILE_SOUND_ONLY, "Sound-only", 4, 4, 8,
                       frames > kGFileDefaultEnd ? kGFileDefaultEnd : u32(frames), kStillRate,
                       1, 0};
  GFileAccept(g, info, &kSoundOnlyOps, nullptr);
  CopyBounded(g->Head.Name, sizeof g->Head.Name, name);
  return kProbeAccepted;
}

int GFileProbeWave(GFileState* g, const char* name) {
  MediaFile* f = MediaFileOpenRead(name, 1024);
  if (!f) return kProbeRefused;
  u8 head[12];
  // Compares the two tags at offsets 0 and 8. The four size bytes between them are not examined.
  const bool wave = MediaFileRead(f, head, 12) == 12 && memcmp(head, "RIFF", 4) == 0 &&
                    memcmp(head + 8, "WAVE", 4) == 0;
  MediaFileClose(f);
  if (!wave) return kProbeRefused;
  // Set before GFileProbeSoundOnly runs, so the name is already in the handle when that probe
  // accepts the input.
  CopyBounded(g->Head.FormatName, sizeof g->Head.FormatName, "Wave");
  return GFileProbeSoundOnly(g, name);
}
