// A movie keeps its parsed tables, its open file, a buffer for one sample and one for stored
// sound, and for each track the picture it last decoded. Movie time converts to media time
// through each track's edits (mov_timeline.h). Offscreen worlds are records over the caller's
// buffer; the current port is process-wide, like every other state of the framework.
#include "media/movies/mov_toolbox.h"

#include <string.h>

#include "decoder/allocator.h"
#include "media/common/muldiv.h"
#include "media/movies/mov_pictures.h"
#include "media/movies/mov_sound.h"
#include "media/movies/mov_timeline.h"

// An open file shared by counting: OpenMovieFile holds one reference and each movie made from it
// another. ReleaseFile closes the source when the last one goes, so the file and its movies may be
// released in any order.
struct QtFileRec {
  MovSource Source;
  const MovFileSystem* Files;
  u32 References;
};

// A media handle is the track seen from another side: the record sits inside its QtTrackRec and
// leads back to it, so it is never freed by itself.
struct QtMediaRec {
  QtTrackRec* Track;
};

struct QtTrackRec {
  QtMovieRec* Movie;
  // Points into the movie's own Parsed.Tracks, so it lasts only until DisposeMovie frees those
  // tables.
  const MovTrack* Parsed;
  QtMediaRec Media;
  MovPictures Pictures;
};

struct QtMovieRec {
  QtFileRec* File;
  MovMovie Parsed;
  QtTrackRec* Tracks;
  // Starts as the file's scale and changes with SetMovieTimeScale. Parsed.TimeScale keeps the
  // file's value, in which the parsed duration and edits stay expressed.
  u32 TimeScale;  // the scale of movie time as set now
  u32 Time;
  QtWorld World;
  bool Active;
  u32 Hints;
  MovBuffer Sample;  // the bytes of the sample being drawn
  MovBuffer Sound;   // stored sound being rendered
};

struct QtPixelsRec {
  QtWorldRec* World;
  bool Locked;
};

// Buffer belongs to the caller and has to outlive the drawing; DisposeWorld frees the record only.
struct QtWorldRec {
  QtRect Bounds;
  u8* Buffer;
  u32 RowBytes;
  QtPixelsRec Pixels;
};

struct QtDeviceRec {
  u32 Unused;
};

struct QtRegionRec {
  QtRect Box;
};

// Zero-filled when opened; RenderTrack refuses to work until ExporterSetDescription has accepted a
// description.
struct QtExporterRec {
  bool HasDescription;
  u32 Channels, SampleBits, SampleRate;
};

namespace {

// Set by MovToolboxFill, which has to run before MakeFileSpec or OpenMovieFile is called.
const MovFileSystem* g_files;
// The screen stands for the port and device that are current before any world is made.
QtWorldRec g_screen;
QtDeviceRec g_screenDevice;
// Never null: SetCurrentPort puts the screen back in place of a null port, and the screen's device
// in place of a null device.
QtWorld g_port = &g_screen;
QtDevice g_device = &g_screenDevice;

// Pixel maps mark their row bytes with this flag, as the readers expect.
const u32 kPixelMapFlag = 0x8000;

template <typename T>
T* TakeZeroed() {
  T* p = static_cast<T*>(MemAlloc(sizeof(T)));
  if (p) memset(p, 0, sizeof(T));
  return p;
}

// Copying bytes lets the fields stand at unaligned offsets, such as 6 in the sound resource. Only
// the low 16 bits of v are stored: 0x8051 becomes the bytes 51 80.
void PutU16(u8* p, u32 v) { memcpy(p, &v, 2); }  // host order, little-endian targets
void PutU32(u8* p, u32 v) { memcpy(p, &v, 4); }
u32 GetU16(const u8* p) {
  u16 v;
  memcpy(&v, p, 2);
  return v;
}
u32 GetU32(const u8* p) {
  u32 v;
  memcpy(&v, p, 4);
  return v;
}

// Holds large values at the top instead of wrapping: 0x100000000 gives 0xFFFFFFFF, not 0.
u32 Saturate32(u64 v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(v); }

// ---- handles: Size bytes in use of a block of Capacity; a locked handle cannot move.
struct HandleBlock {
  // Has to stay the first member: ResizeHandle and DisposeHandle cast the public pointer back to
  // the whole block.
  QtHandleRec Public;
  u32 Capacity;
};

QtHandle NewHandle(u32 bytes) {
  HandleBlock* h = TakeZeroed<HandleBlock>();
  if (!h) return nullptr;
  // A handle of no bytes is valid with null Data; ResizeHandle gives it a block later.
  if (bytes) {
    h->Public.Data = static_cast<u8*>(MemAlloc(bytes));
    if (!h->Public.Data) {
      MemFree(h);
      return nullptr;
    }
    memset(h->Public.Data, 0, bytes);
  }
  h->Public.Size = bytes;
  h->Capacity = bytes;
  return &h->Public;
}

bool ResizeHandle(QtHandle handle, u32 bytes) {
  HandleBlock* h = reinterpret_cast<HandleBlock*>(handle);
  // Within the capacity the data stays where it is, so this works on a locked handle too. Bytes
  // gained by growing are not cleared here or below; the callers fill them.
  if (bytes <= h->Capacity) {
    h->Public.Size = bytes;
    return true;
  }
  if (h->Public.Locked) return false;
  // The new block is obtained before the old one is given up, so a failure leaves the handle's
  // data and size as they were.
  u8* data = static_cast<u8*>(MemAlloc(bytes));
  if (!data) return false;
  if (h->Public.Size) memcpy(data, h->Public.Data, h->Public.Size);
  MemFree(h->Public.Data);
  h->Public.Data = data;
  h->Public.Size = bytes;
  h->Capacity = bytes;
  return true;
}

void LockHandle(QtHandle handle) { handle->Locked = 1; }
void UnlockHandle(QtHandle handle) { handle->Locked = 0; }
void DisposeHandle(QtHandle handle) {
  if (!handle) return;
  MemFree(handle->Data);
  MemFree(reinterpret_cast<HandleBlock*>(handle));
}

// ---- environment: nothing to start; the framework lives in this library.
s32 StartFramework(u32) { return kQtNoError; }
void StopFramework() {}
s32 StartToolbox() { return kQtNoError; }
void StopToolbox() {}

// ---- files
s32 MakeFileSpec(const char* path, QtFileSpec* spec) {
  const size_t n = strlen(path);
  // A path as long as the array is refused because its terminating zero needs a place as well; the
  // copy below takes n + 1 bytes.
  if (n == 0 || n >= sizeof spec->Path) return kQtBadName;
  const s32 error = g_files->Check(path);
  if (error != kQtNoError) return error;
  memcpy(spec->Path, path, n + 1);
  return kQtNoError;
}

void ReleaseFile(QtFileRec* file) {
  // Null is accepted because DisposeMovie also runs on a movie that failed to load and has no file
  // yet.
  if (file && --file->References == 0) {
    file->Files->Close(&file->Source);
    MemFree(file);
  }
}

s32 OpenMovieFile(const QtFileSpec* spec, QtFileRef* file) {
  *file = nullptr;
  QtFileRec* f = TakeZeroed<QtFileRec>();
  if (!f) return kQtOutOfMemory;
  const s32 error = g_files->Open(spec->Path, &f->Source);
  if (error != kQtNoError) {
    MemFree(f);
    return error;
  }
  // The file remembers who opened it, so it is closed through the same functions even if
  // MovToolboxFill has since set others.
  f->Files = g_files;
  f->References = 1;
  *file = f;
  return kQtNoError;
}

// Gives up the opener's reference only; movies made from the file keep it open and can still read
// samples.
void CloseMovieFile(QtFileRef file) { ReleaseFile(file); }

void DisposeMovie(QtMovie movie) {
  if (!movie) return;
  // Tracks is null when loading failed, even if the parsed count is not zero. The pictures go
  // before MovFree because the loop needs that count.
  if (movie->Tracks)
    for (u32 t = 0; t < movie->Parsed.TrackCount; ++t) MovPicturesFree(&movie->Tracks[t].Pictures);
  MovFree(&movie->Parsed);
  MemFree(movie->Tracks);
  MovBufferFree(&movie->Sample);
  MovBufferFree(&movie->Sound);
  ReleaseFile(movie->File);
  MemFree(movie);
}

s32 StatusToError(MovStatus status) {
  switch (status) {
    case MovOk: return kQtNoError;
    case MovOutOfMemory: return kQtOutOfMemory;
    case MovUnsupported: return kQtUnsupportedData;
    // Everything else, from a failed read to tables that disagree, is reported as an invalid
    // movie.
    default: return kQtInvalidMovie;
  }
}

s32 NewMovieFromFile(QtMovie* result, QtFileRef file) {
  *result = nullptr;
  QtMovie movie = TakeZeroed<QtMovieRec>();
  if (!movie) return kQtOutOfMemory;
  s32 error = StatusToError(MovParse(&file->Source, &movie->Parsed));
  // Movie times are 32-bit values here.
  if (error == kQtNoError && (movie->Parsed.TimeScale == 0 || movie->Parsed.Duration > 0x7FFFFFFF))
    error = kQtInvalidMovie;
  const u32 count = movie->Parsed.TrackCount;
  if (error == kQtNoError && count) {
    movie->Tracks = static_cast<QtTrackRec*>(MemAlloc(u32(sizeof(QtTrackRec) * count)));
    if (!movie->Tracks) error = kQtOutOfMemory;
  }
  // On each path that gets here Tracks is still null, so DisposeMovie does not walk records that
  // were not yet cleared.
  if (error != kQtNoError) {
    DisposeMovie(movie);
    return error;
  }
  if (count) memset(movie->Tracks, 0, sizeof(QtTrackRec) * count);
  for (u32 t = 0; t < count; ++t) {
    QtTrackRec* track = &movie->Tracks[t];
    track->Movie = movie;
    track->Parsed = &movie->Parsed.Tracks[t];
    track->Media.Track = track;
    // Zero is a real sample number, so the cleared record needs this mark; without it DrawTrack
    // would take sample 0 as already decoded.
    track->Pictures.Sample = track->Pictures.ScaledSample = kMovNoSample;
  }
  movie->TimeScale = movie->Parsed.TimeScale;
  // The file is attached only once nothing can fail any more, together with its reference, so a
  // movie that failed to load releases none.
  movie->File = file;
  ++file->References;
  *result = movie;
  return kQtNoError;
}

// ---- tracks and media
bool IsEnabled(const MovTrack* t) { return t->HeaderFlags & 1; }
// Tracks the toolbox does not play cannot be found: the others play as if they were alone.
bool Plays(const MovTrack* t) { return t->Status == MovOk; }
bool IsPicturesTrack(const MovTrack* t) {
  return Plays(t) && t->Handler == kMovVideoHandler && IsEnabled(t);
}

bool TrackMatches(const MovTrack* t, u32 what, u32 flags) {
  if (!Plays(t)) return false;
  if ((flags & kQtFindEnabledOnly) && !IsEnabled(t)) return false;
  // With this flag `what` names a characteristic and is mapped to a handler; without it `what` is
  // compared with the handler code itself.
  if (flags & kQtFindByCharacteristic) {
    if (what == kQtVisualCharacteristic) return t->Handler == kMovVideoHandler;
    if (what == kQtAudibleCharacteristic) return t->Handler == kMovSoundHandler;
    return false;
  }
  return t->Handler == what;
}

QtTrack FindTrack(QtMovie movie, u32 index, u32 what, u32 flags) {
  // Indexes start at 1 and count only the matching tracks: among sound, video, sound, index 2 of
  // the sound handler is the third track. The && below lowers index on a match only.
  if (index == 0) return nullptr;
  for (u32 t = 0; t < movie->Parsed.TrackCount; ++t) {
    if (TrackMatches(movie->Tracks[t].Parsed, what, flags) && --index == 0)
      return &movie->Tracks[t];
  }
  return nullptr;
}

QtMedia TrackMedia(QtTrack track) { return &track->Media; }
u32 MediaSampleCount(QtMedia media) { return media->Track->Parsed->SampleCount; }
u32 MediaTimeScale(QtMedia media) { return media->Track->Parsed->MediaTimeScale; }

// Picture descriptions and sound descriptions in host order, laid out as the readers read
// them (depth at kQtImageDepthOffset; channels, size and rate at the sound offsets).
void MediaSampleDescription(QtMedia media, u32 index, QtHandle description) {
  const MovTrack* t = media->Track->Parsed;
  const bool video = t->Handler == kMovVideoHandler, sound = t->Handler == kMovSoundHandler;
  const u32 bytes = video ? kQtImageDescriptionBytes : kQtSoundDescriptionBytes;
  // Only one description is kept, so 1 is the sole valid index. The function returns nothing; a
  // handle of size 0 is how the caller learns of a failure.
  if (index != 1 || (!video && !sound) || !ResizeHandle(description, bytes)) {
    ResizeHandle(description, 0);
    return;
  }
  u8* d = description->Data;
  memset(d, 0, bytes);
  PutU32(d, bytes);
  PutU32(d + 4, t->Format);
  PutU16(d + 14, 1);  // data reference index
  if (video) {
    PutU16(d + 32, t->Width);
    PutU16(d + 34, t->Height);
    // 72 as a 16.16 fixed-point number, 0x00480000.
    PutU32(d + 36, 72u << 16);
    PutU32(d + 40, 72u << 16);
    PutU16(d + 48, 1);
    PutU16(d + kQtImageDepthOffset, t->Depth);
    PutU16(d + 84, 0xFFFF);
  } else {
    PutU16(d + kQtSoundChannelsOffset, t->Channels);
    PutU16(d + kQtSoundSizeOffset, t->SampleBits);
    // The rate is written as 16.16, 44100 becoming 0xAC440000; ExporterSetDescription shifts it
    // back by 16.
    PutU32(d + kQtSoundRateOffset, t->SampleRate << 16);
  }
}

u32 NextSampleTime(QtTrack track, u32 time) {
  // kMovNoChange comes out as 0xFFFFFFFF, which therefore means that the picture stays to the end.
  return Saturate32(MovTrackNextChange(track->Parsed, time, track->Movie->TimeScale));
}

u32 TrackDuration(QtTrack track) {
  return Saturate32(MovTrackDuration(track->Parsed, track->Movie->TimeScale));
}

// ---- movie time
u32 MovieTimeScale(QtMovie movie) { return movie->TimeScale; }
void SetMovieTimeScale(QtMovie movie, u32 scale) {
  if (scale == 0) return;
  // The current time has to be converted while the old scale is still known: time 300 at scale 600
  // becomes 500 at scale 1000.
  movie->Time = Saturate32(MulDiv64(movie->Time, scale, movie->TimeScale));
  movie->TimeScale = scale;
}
u32 MovieDuration(QtMovie movie) {
  // Computed from the file's own values each time, so rounding does not build up over several
  // scale changes. A duration of 1200 at 600 reads as 60000 at 30000.
  return Saturate32(MulDiv64(movie->Parsed.Duration, movie->TimeScale, movie->Parsed.TimeScale));
}

QtRegion MovieDisplayBounds(QtMovie movie, u32, u32) {
  QtRegion region = TakeZeroed<QtRegionRec>();
  if (!region) return nullptr;
  for (u32 t = 0; t < movie->Parsed.TrackCount; ++t) {
    const MovTrack* track = &movie->Parsed.Tracks[t];
    if (!IsPicturesTrack(track)) continue;
    u32 w, h;
    MovTrackShownSize(track, &w, &h);
    // Width and height grow separately from a box at 0, 0: tracks of 320 x 480 and 640 x 240 give
    // 640 x 480. Without picture tracks the box stays empty.
    if (s32(w) > region->Box.Right) region->Box.Right = s32(w);
    if (s32(h) > region->Box.Bottom) region->Box.Bottom = s32(h);
  }
  return region;
}
void RegionBounds(QtRegion region, QtRect* box) { *box = region->Box; }
void DisposeRegion(QtRegion region) { MemFree(region); }

void AttachWorld(QtMovie movie, QtWorld world, QtDevice) { movie->World = world; }
void MakeActive(QtMovie movie) { movie->Active = true; }
void GoToBeginning(QtMovie movie) { movie->Time = 0; }
void SetPlayHints(QtMovie movie, u32 hints, u32 mask) {
  // Only the bits in mask change: hints 0101 with new hints 0010 and mask 0011 become 0110.
  movie->Hints = (movie->Hints & ~mask) | (hints & mask);
}
void SetMovieTime(QtMovie movie, u32 time) { movie->Time = time; }

// ---- drawing
bool ReadSample(QtMovie movie, const MovTrack* track, u32 sample, u32* bytes) {
  u64 offset;
  if (!MovSampleLocation(track, sample, &offset, bytes)) return false;
  // One buffer serves all tracks of the movie, so the bytes have to be decoded before the next
  // sample is read.
  if (!MovBufferReserve(&movie->Sample, *bytes)) return false;
  const MovSource& source = movie->File->Source;
  return source.Read(source.Context, offset, movie->Sample.Data, *bytes) != 0;
}

// The part of a width x height area at the world's top left that lies inside the world.
void ClipToWorld(const QtWorldRec* world, u32* width, u32* height) {
  // The differences are positive for worlds from NewWorldOnBuffer, which refuses empty bounds;
  // DrawMovie keeps the screen record away from here.
  const u32 worldWidth = u32(world->Bounds.Right - world->Bounds.Left);
  const u32 worldHeight = u32(world->Bounds.Bottom - world->Bounds.Top);
  if (*width > worldWidth) *width = worldWidth;
  if (*height > worldHeight) *height = worldHeight;
}

// Pixels (0xAARRGGBB words, `width` to a row) at the world's top left, as blue, green, red,
// alpha bytes.
void CopyToWorld(const u32* pixels, u32 width, u32 height, QtWorldRec* world) {
  u32 columns = width, rows = height;
  ClipToWorld(world, &columns, &rows);
  for (u32 y = 0; y < rows; ++y) {
    // Source rows advance by the full width, not the clipped one; otherwise each row of a cropped
    // picture would start too early.
    const u32* s = pixels + ptrdiff_t(y) * width;
    u8* d = world->Buffer + ptrdiff_t(y) * world->RowBytes;
    for (u32 x = 0; x < columns; ++x, d += 4) {
      // Shifts fix the byte order whatever the host's: 0xFF102030 is written as 30 20 10 FF.
      d[0] = u8(s[x]), d[1] = u8(s[x] >> 8), d[2] = u8(s[x] >> 16), d[3] = u8(s[x] >> 24);
    }
  }
}

// What a track shows during an empty edit: nothing, the area as a new world starts (zeros).
void ClearInWorld(u32 width, u32 height, QtWorldRec* world) {
  ClipToWorld(world, &width, &height);
  for (u32 y = 0; y < height; ++y)
    memset(world->Buffer + ptrdiff_t(y) * world->RowBytes, 0, size_t(width) * 4);
}

// The track's picture at the movie's time, scaled to the size the track shows, at the world's
// top left. A sample that cannot be read or decoded leaves the world as it was.
void DrawTrack(QtMovie movie, QtTrackRec* track, QtWorldRec* world) {
  const MovTrack* parsed = track->Parsed;
  u32 width, height;
  MovTrackShownSize(parsed, &width, &height);
  const MovTrackPoint point = MovTrackPointAt(parsed, movie->Time, movie->TimeScale);
  if (point.Empty) {
    ClearInWorld(width, height, world);
    return;
  }
  const u32 sample = MovSampleAtTime(parsed, point.MediaTime);
  // A sample already held needs neither reading nor decoding, so repeated draws are cheap. A
  // failed decode leaves no sample held, and the next draw tries again.
  if (track->Pictures.Sample != sample) {
    u32 bytes;
    if (!ReadSample(movie, parsed, sample, &bytes) ||
        !MovPicturesDecode(&track->Pictures, parsed, sample, movie->Sample.Data, bytes))
      return;
  }
  const u32* pixels = MovPicturesShown(&track->Pictures, width, height);
  if (pixels) CopyToWorld(pixels, width, height, world);
}

void DrawMovie(QtMovie movie, u32) {
  QtWorldRec* world = movie->World;
  if (!movie->Active || !world || world == &g_screen) return;
  // Tracks are drawn in file order, all at the top left, so a later one covers an earlier one
  // where they overlap.
  for (u32 t = 0; t < movie->Parsed.TrackCount; ++t) {
    QtTrackRec* track = &movie->Tracks[t];
    if (IsPicturesTrack(track->Parsed) && track->Parsed->SampleCount) DrawTrack(movie, track, world);
  }
}

u32 MovieDataSize(QtMovie movie, u32 start, u32 duration) {
  u64 total = 0;
  for (u32 t = 0; t < movie->Parsed.TrackCount; ++t) {
    const MovTrack* parsed = movie->Tracks[t].Parsed;
    // The enabled flag is not looked at, so disabled tracks that play count towards the size too.
    if (!Plays(parsed) || (parsed->Handler != kMovVideoHandler && parsed->Handler != kMovSoundHandler))
      continue;
    // The sum is made in 64 bits, so a span that ends past the 32-bit range does not wrap to an
    // early time.
    total += MovTrackBytesShown(parsed, start, u64(start) + duration, movie->TimeScale);
  }
  return Saturate32(total);
}

// ---- offscreen pictures
s32 NewWorldOnBuffer(QtWorld* result, u32 pixelFormat, const QtRect* bounds, void* buffer,
                     u32 rowBytes) {
  *result = nullptr;
  // Taken in 64 bits because the difference of two 32-bit edges can itself overflow 32 bits.
  const s64 width = s64(bounds->Right) - bounds->Left, height = s64(bounds->Bottom) - bounds->Top;
  // A row has to hold its pixels at 4 bytes each: a world 640 wide needs at least 2560 row bytes.
  if (pixelFormat != kQtPixelFormatBGRA || width <= 0 || height <= 0 || !buffer ||
      u64(rowBytes) < u64(width) * 4)
    return kQtBadParameter;
  QtWorld world = TakeZeroed<QtWorldRec>();
  if (!world) return kQtOutOfMemory;
  world->Bounds = *bounds;
  world->Buffer = static_cast<u8*>(buffer);
  world->RowBytes = rowBytes;
  // The pixel map points back at the record it lies in, so a world must not be copied or moved.
  world->Pixels.World = world;
  *result = world;
  return kQtNoError;
}

void CurrentPort(QtWorld* port, QtDevice* device) {
  *port = g_port;
  *device = g_device;
}
void SetCurrentPort(QtWorld port, QtDevice device) {
  g_port = port ? port : &g_screen;
  g_device = device ? device : &g_screenDevice;
}
QtPixels WorldPixels(QtWorld world) { return &world->Pixels; }
// An assignment, so the result is true each time; the buffer is the caller's and does not move.
bool LockPixels(QtPixels pixels) { return pixels->Locked = true; }
u8* PixelsAddress(QtPixels pixels) { return pixels->World->Buffer; }
// The caller has to mask the flag off before stepping through rows: 2560 is returned as 0x8A00.
u32 PixelsRowBytes(QtPixels pixels) { return pixels->World->RowBytes | kPixelMapFlag; }
void DisposeWorld(QtWorld world) {
  if (!world) return;
  // The current port must not be left pointing at freed memory, so it falls back to the screen.
  if (g_port == world) SetCurrentPort(nullptr, nullptr);
  MemFree(world);
}

// ---- the sound exporter
QtExporter OpenExporter(u32 type, u32 subtype) {
  if (type != kQtExporterType || subtype != kQtSoundResourceType) return nullptr;
  return TakeZeroed<QtExporterRec>();
}

void CloseExporter(QtExporter exporter) { MemFree(exporter); }

s32 ExporterSetDescription(QtExporter exporter, QtHandle description, u32 mediaType) {
  // The size is checked first because the fixed offsets below are read without further tests.
  if (mediaType != kQtSoundMedia || !description || description->Size < kQtSoundDescriptionBytes)
    return kQtBadParameter;
  const u8* d = description->Data;
  const u32 channels = GetU16(d + kQtSoundChannelsOffset);
  const u32 bits = GetU16(d + kQtSoundSizeOffset);
  // Offset 4 holds the format, as MediaSampleDescription writes it. The description states the
  // output wanted, so one copied from a 24-bit or big-endian track has to be changed before it is
  // accepted.
  if (GetU32(d + 4) != kQtLittleEndianPcm || (bits != 8 && bits != 16) || channels == 0 ||
      channels > 8)
    return kQtBadParameter;
  // Fields change only after every check, so a refused description leaves an earlier accepted one
  // in force.
  exporter->Channels = channels;
  exporter->SampleBits = bits;
  exporter->SampleRate = GetU32(d + kQtSoundRateOffset) >> 16;
  exporter->HasDescription = true;
  return kQtNoError;
}

void WriteSoundResource(u8* d, const QtExporterRec* format, u32 frames) {
  // Format 1: one modifier (sampled sound), one command that plays the header at offset 20.
  memset(d, 0, kMovSoundResourcePrefix + kQtExtendedSamplesOffset);
  PutU16(d, 1);
  PutU16(d + 2, 1);
  PutU16(d + 4, 5);
  PutU32(d + 6, 0);
  PutU16(d + 10, 1);
  PutU16(d + 12, 0x8051);
  PutU16(d + 14, 0);
  // The command's last field is the header's offset from the start of the resource, the value
  // FindSoundHeader returns.
  PutU32(d + 16, kMovSoundResourcePrefix);
  u8* h = d + kMovSoundResourcePrefix;
  PutU32(h + 0, 0);  // no sample address: the samples follow the header
  PutU32(h + 4, format->Channels);
  PutU32(h + 8, format->SampleRate << 16);
  h[kQtSoundHeaderEncodeOffset] = kQtExtendedSoundHeader;
  h[21] = 60;  // base note
  PutU32(h + kQtSoundHeaderFramesOffset, frames);
  PutU16(h + 48, format->SampleBits);
}

// The track over the span of movie time, as the sound the exporter was described (the track's
// channels and rate; 8 or 16 bits).
s32 RenderTrack(QtMovie movie, QtTrack track, u32 resourceType, QtHandle handle, u32 start,
                u32 duration, QtExporter exporter) {
  if (!track || track->Movie != movie || resourceType != kQtSoundResourceType || !handle ||
      !exporter || !exporter->HasDescription)
    return kQtBadParameter;
  const MovTrack* parsed = track->Parsed;
  if (parsed->Handler != kMovSoundHandler) return kQtBadParameter;
  // The renderer converts sample depth and byte order only; it neither mixes channels nor changes
  // the rate.
  if (exporter->Channels != parsed->Channels || exporter->SampleRate != parsed->SampleRate)
    return kQtUnsupportedData;
  // Both ends of a span round up through the same function, so adjoining spans neither repeat nor
  // lose a frame. With an unedited track of 8000 one-unit frames a second and movie scale 600,
  // time 1 is frame 14 (13.3 rounded up), both as an end and as the next start.
  const u64 first = MovSoundFrameFrom(parsed, start, movie->TimeScale);
  if (duration == 0 || first >= MovSoundFrames(parsed)) return kQtInvalidTime;
  const u64 end = MovSoundFrameFrom(parsed, u64(start) + duration, movie->TimeScale);
  // A span that holds no frame (samples far longer than the span) renders nothing: no sound.
  if (end <= first) return kQtInvalidTime;
  const u64 bytes = (end - first) * exporter->Channels * (exporter->SampleBits / 8);
  const u64 total = kMovSoundResourcePrefix + kQtExtendedSamplesOffset + bytes;
  // A locked handle cannot grow past its capacity, and that too is reported as out of memory.
  if (total > 0x7FFFFFFF || !ResizeHandle(handle, u32(total))) return kQtOutOfMemory;
  WriteSoundResource(handle->Data, exporter, u32(end - first));
  u8* samples = handle->Data + kMovSoundResourcePrefix + kQtExtendedSamplesOffset;
  // By now the handle has its new size and header, so after a failure here its contents are not
  // usable sound.
  if (!MovRenderSound(parsed, &movie->File->Source, exporter->SampleBits, first, end, samples,
                      &movie->Sound))
    return kQtInvalidMovie;
  return kQtNoError;
}

s32 FindSoundHeader(QtHandle handle, u32* offset) {
  const u8* d = handle->Data;
  const u32 size = handle->Size;
  if (size < 4) return kQtBadParameter;
  u32 at;
  const u32 format = GetU16(d);
  if (format == 1) {
    // For a resource from WriteSoundResource, one modifier gives 4 + 6 = 10; the command count is
    // read there, and the first command starts at 12.
    at = 4 + GetU16(d + 2) * 6;  // the modifiers
  } else if (format == 2) {
    at = 4;  // a reference count
  } else {
    return kQtBadParameter;
  }
  if (at + 2 > size) return kQtBadParameter;
  const u32 commands = GetU16(d + at);
  at += 2;
  // The count comes from the data, so the size test is what stops the walk before a command that
  // is cut off.
  for (u32 c = 0; c < commands && at + 8 <= size; ++c, at += 8) {
    // A sound or buffer command with the offset flag names the header.
    const u32 command = GetU16(d + at);
    if (command == 0x8050 || command == 0x8051) {
      *offset = GetU32(d + at + 4);
      // The offset is stored even when it lies past the end, so it counts only together with
      // kQtNoError.
      return *offset < size ? kQtNoError : kQtBadParameter;
    }
  }
  return kQtBadParameter;
}

s32 CompressionInfo(QtHandle, u32, QtCompressionInfo* info) {
  info->BytesPerFrame = 0;
  return kQtUnsupportedData;  // this exporter writes uncompressed sound only
}

}  // namespace

void MovToolboxFill(QtPlatform* p, const MovFileSystem* files) {
  // Only the pointer is kept, so the file functions have to stay in place for as long as the
  // toolbox is used.
  g_files = files;
  p->StartFramework = StartFramework;
  p->StopFramework = StopFramework;
  p->StartToolbox = StartToolbox;
  p->StopToolbox = StopToolbox;
  p->MakeFileSpec = MakeFileSpec;
  p->OpenMovieFile = OpenMovieFile;
  p->NewMovieFromFile = NewMovieFromFile;
  p->CloseMovieFile = CloseMovieFile;
  p->FindTrack = FindTrack;
  p->TrackMedia = TrackMedia;
  p->MediaSampleCount = MediaSampleCount;
  p->MediaSampleDescription = MediaSampleDescription;
  p->MediaTimeScale = MediaTimeScale;
  p->NextSampleTime = NextSampleTime;
  p->TrackDuration = TrackDuration;
  p->MovieTimeScale = MovieTimeScale;
  p->SetMovieTimeScale = SetMovieTimeScale;
  p->MovieDuration = MovieDuration;
  p->MovieDisplayBounds = MovieDisplayBounds;
  p->RegionBounds = RegionBounds;
  p->DisposeRegion = DisposeRegion;
  p->AttachWorld = AttachWorld;
  p->MakeActive = MakeActive;
  p->GoToBeginning = GoToBeginning;
  p->SetPlayHints = SetPlayHints;
  p->SetMovieTime = SetMovieTime;
  p->DrawMovie = DrawMovie;
  p->MovieDataSize = MovieDataSize;
  p->DisposeMovie = DisposeMovie;
  p->NewWorldOnBuffer = NewWorldOnBuffer;
  p->CurrentPort = CurrentPort;
  p->SetCurrentPort = SetCurrentPort;
  p->WorldPixels = WorldPixels;
  p->LockPixels = LockPixels;
  p->PixelsAddress = PixelsAddress;
  p->PixelsRowBytes = PixelsRowBytes;
  p->DisposeWorld = DisposeWorld;
  p->NewHandle = NewHandle;
  p->LockHandle = LockHandle;
  p->UnlockHandle = UnlockHandle;
  p->DisposeHandle = DisposeHandle;
  p->OpenExporter = OpenExporter;
  p->ExporterSetDescription = ExporterSetDescription;
  p->RenderTrack = RenderTrack;
  p->CloseExporter = CloseExporter;
  p->FindSoundHeader = FindSoundHeader;
  p->CompressionInfo = CompressionInfo;
}
