// Opening and closing a Movie: read and check the container, size every block from the header
// once it is known to be sane, open the played sound tracks and link the service clients.
#include <string.h>

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/audio_tables.h"
#include "decoder/frame_load.h"
#include "decoder/movie.h"
#include "decoder/movie_links.h"
#include "decoder/playback.h"
#include "decoder/sound_output.h"
#include "decoder/timer.h"
#include "decoder/video_decoder.h"

MoviePreOpenSettings g_movieSettings = {0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, {0}};

const char kMovieReadError[] = "Error reading file.";

namespace {

const u32 kLastErrorBytes = 256;
char g_lastError[kLastErrorBytes];

const char kErrOpen[] = "Error opening file.";
const char kErrMemory[] = "Out of memory.";
const u32 kNoPreset = 0xFFFFFFFFu;

void ResetPresetTracks() {
  g_movieSettings.TrackCount = 1;
  g_movieSettings.TrackIds[0] = 0;
}

// The one-shot presets this open uses, each only with its flag (the track list without
// kOpenPresetTracks is one id, 0). Taking them resets every process-wide preset, so that any open, whether it
// succeeds or fails, leaves none behind for a later one.
struct OpenPresets {
  u32 RateNum, RateDen;  // RateNum kNoPreset: the file's rate
  u32 ReadBufferSize;    // kNoPreset: the peak second
  u32 ReadSpeed;         // kNoPreset: no simulation
  u32 TrackCount;
  u32 TrackIds[kMaxPresetTracks];
};

OpenPresets TakePresets(u32 callerFlags) {
  MoviePreOpenSettings& g = g_movieSettings;
  OpenPresets p = {};
  p.RateNum = (callerFlags & kOpenPresetRate) ? g.RateNum : kNoPreset;
  p.RateDen = g.RateDen ? g.RateDen : 1;
  p.ReadBufferSize = (callerFlags & kOpenPresetBuffer) ? g.ReadBufferSize : kNoPreset;
  p.ReadSpeed = (callerFlags & kOpenPresetSpeed) ? g.ReadSpeed : kNoPreset;
  if (callerFlags & kOpenPresetTracks) {
    p.TrackCount = g.TrackCount > kMaxPresetTracks ? kMaxPresetTracks : g.TrackCount;
    for (u32 i = 0; i < p.TrackCount; i++) p.TrackIds[i] = g.TrackIds[i];
  } else {
    p.TrackCount = 1;
    p.TrackIds[0] = 0;
  }
  g.RateNum = kNoPreset;
  g.ReadBufferSize = kNoPreset;
  g.ReadSpeed = kNoPreset;
  ResetPresetTracks();
  return p;
}

u32 RoundUp(u32 v, u32 step) { return (v + step - 1) / step * step; }

// The display size doubles as the ScaleMode asks.
void ApplyScaleMode(Movie* m, u32 mode) {
  if (ScaleModeDoublesHeight(mode)) m->Height *= 2;
  if (ScaleModeDoublesWidth(mode)) m->Width *= 2;
}

u32 ChooseScaleMode(u32 callerFlags, u32 videoFlags) {
  const u32 caller = ScaleModeOf(callerFlags);
  if (caller == kScaleModeOff) return kScaleModeNone;
  if (caller) return caller;
  return ScaleModeOf(videoFlags);
}

void FillFromHeader(Movie* m, const VexaFileHeader& h, u32 callerFlags, const OpenPresets& presets) {
  m->FileWidth = m->Width = h.Width;
  m->FileHeight = m->Height = h.Height;
  m->VideoFlags = h.VideoFlags;
  u32 flags = callerFlags & ~kOpenScaleMask;
  if (h.VideoFlags & kVideoGray) flags |= kOpenGray;
  if (!(h.VideoFlags & kVideoAlpha)) flags &= ~kOpenAlpha;
  u32 mode = ChooseScaleMode(callerFlags, h.VideoFlags);
  flags |= ScaleModeBits(mode);
  ApplyScaleMode(m, mode);
  flags |= VexaVersionFlags(VexaVersion(h.Magic));
  m->OpenFlags = flags;
  m->FrameCount = h.FrameCount;
  m->IndexFrameCount = h.IndexFrameCount;
  m->LargestFrameSize = h.LargestFrameSize;
  m->AudioTrackCount = h.AudioTrackCount;
  m->FileSizeMinus8 = h.FileSizeMinus8;
  m->RateNum = h.FrameRateNum;
  m->RateDen = h.FrameRateDen;
  if (presets.RateNum != kNoPreset) {
    m->RateNum = presets.RateNum;
    m->RateDen = presets.RateDen;
  }
  m->FileRateNum = h.FrameRateNum;
  m->FileRateDen = h.FrameRateDen;
  m->BlocksPerRow = (h.Width + 15) / 16;
  m->BlockCount = m->BlocksPerRow * ((h.Height + 15) / 16);
  m->ChangedThreshold = m->BlockCount / 4;
  u32 fps = u32((u64(h.FrameRateNum) + h.FrameRateDen / 2) / h.FrameRateDen);
  m->FramesPerSecond = fps ? fps : 1;
}

// Plans every block of the Movie record's own allocation, in the order of the record.
void PlanMovieBlocks(Movie* m, u32 callerFlags, const OpenPresets& presets) {
  MemPlanFor(&m->ChangedBlocks, m->BlockCount + 16);
  for (u32 i = 0; i < kTimingRings; i++) MemPlanFor(&m->TimingRings[i], m->FramesPerSecond * 4);
  u32 ids = presets.TrackCount;
  MemPlanFor(&m->SoundTracks, u32(sizeof(SoundBackEnd)) * (ids ? ids : 1));
  MemPlanFor(&m->PlayingTracks, 4 * (ids ? ids : 1));
  u32 sizes[kBundleCount] = {};
  VideoDecPlanBundles(RoundUp(m->Width, 16), sizes);
  for (u32 i = 0; i < kBundleCount; i++) MemPlanFor(&m->BundleBuffers[i], sizes[i]);
  if (!(callerFlags & kOpenImage)) {
    u32 tracks = m->AudioTrackCount;
    MemPlanFor(const_cast<u32**>(&m->FrameIndex), 4 * (m->IndexFrameCount + 1));
    MemPlanFor(const_cast<u32**>(&m->MaxDecodedBytes), 4 * tracks);
    MemPlanFor(const_cast<u32**>(&m->TrackFormats), 4 * tracks);
    MemPlanFor(const_cast<u32**>(&m->TrackIds), 4 * tracks);
  }
}

void PointTablesIntoImage(Movie* m, const u8* image) {
  const u32* tables = reinterpret_cast<const u32*>(image + kVexaHeaderBytes);
  u32 tracks = m->AudioTrackCount;
  m->MaxDecodedBytes = tables;
  m->TrackFormats = tables + tracks;
  m->TrackIds = tables + 2 * tracks;
  m->FrameIndex = tables + 3 * tracks;
}

int ReadTables(Movie* m) {
  ReaderBackEnd* r = &m->Reader;
  u32 tracks = m->AudioTrackCount;
  u32* arrays[3] = {const_cast<u32*>(m->MaxDecodedBytes), const_cast<u32*>(m->TrackFormats),
                    const_cast<u32*>(m->TrackIds)};
  for (u32* a : arrays) {
    if (tracks) r->ReadAt(r, kReaderCurrentPos, a, 4 * tracks);
  }
  r->ReadAt(r, kReaderCurrentPos, const_cast<u32*>(m->FrameIndex), 4 * (m->IndexFrameCount + 1));
  return r->ReadError ? 0 : 1;
}

// The most 16-bit PCM one frame's packet of a track can decode to: a frame time of its sound,
// the lead of up to a second that the writer keeps ahead of the video, and two blocks by which
// a packet may run past its share. A larger MaxDecodedBytes would only make the open reserve
// what a damaged file names.
u64 TrackPacketLimit(u32 format, u32 fileRateNum, u32 fileRateDen) {
  const u32 rate = format & kTrackRateMask;
  const u32 channels = (format & kTrackStereo) ? 2 : 1;
  AudioGeometry g;
  AudioGeometryCompute(rate, channels, (format & kTrackDct) && !(format & kTrackFft) ? 1 : 0, &g);
  const u64 perSecond = u64(rate) * channels * 2;
  const u64 perFrame = (perSecond * fileRateDen + fileRateNum - 1) / fileRateNum;
  return perFrame + perSecond + 2ull * g.BlockBytes;
}

// Every track that can play keeps its MaxDecodedBytes within what its packets can decode to.
bool TrackTableFits(const Movie* m) {
  for (u32 t = 0; t < m->AudioTrackCount; t++) {
    const u32 format = m->TrackFormats[t];
    if (!(format & (kTrackDct | kTrackFft))) continue;
    if (m->MaxDecodedBytes[t] > TrackPacketLimit(format, m->FileRateNum, m->FileRateDen)) return false;
  }
  return true;
}

// Where the reader's data ends: the header's size, or less when the file is shorter (a file
// still being written may be longer; its header covers what was written).
u64 ReadableEnd(const Movie* m) {
  const u64 declared = u64(m->FileSizeMinus8) + 8;
  const u64 real = m->Reader.SourceBytes;
  return real && real < declared ? real : declared;
}

void SetupPlanes(Movie* m, PlaneBuffers* pb) {
  memset(pb, 0, sizeof(*pb));
  pb->SetCount = m->AllKeyFrames ? 1 : 2;
  pb->LumaWidth = RoundUp(m->FileWidth, 8);
  pb->LumaHeight = RoundUp(m->FileHeight, 8);
  pb->ChromaWidth = RoundUp((m->FileWidth + 1) / 2, 8);
  pb->ChromaHeight = RoundUp((m->FileHeight + 1) / 2, 8);
  bool alpha = (m->OpenFlags & kOpenAlpha) != 0;
  for (u32 s = 0; s < pb->SetCount; s++) {
    for (u32 p = 0; p < kPlaneCount; p++) {
      Plane& plane = pb->Sets[s].Planes[p];
      bool luma = p == kPlaneY || p == kPlaneAlpha;
      plane.Present = (p != kPlaneAlpha || alpha) ? 1 : 0;
      plane.Pitch = luma ? pb->LumaWidth : pb->ChromaWidth;
    }
  }
}

// The plane block: the PlaneBuffers record first, then every present plane, all zeroed so
// that a file whose first frame is not a key frame decodes the same everywhere.
int AllocatePlanes(Movie* m) {
  PlaneBuffers model;
  SetupPlanes(m, &model);
  for (u32 s = 0; s < model.SetCount; s++) {
    for (u32 p = 0; p < kPlaneCount; p++) {
      Plane& plane = model.Sets[s].Planes[p];
      if (!plane.Present) continue;
      bool luma = p == kPlaneY || p == kPlaneAlpha;
      u32 bytes = u32(plane.Pitch) * (luma ? model.LumaHeight : model.ChromaHeight);
      MemPlanFor(&plane.Data, bytes);
    }
  }
  u32 planned = MemPlannedTotal();
  u8* block = static_cast<u8*>(MemCommit(sizeof(PlaneBuffers)));
  if (!block) return 0;
  memset(block, 0, RoundUp(sizeof(PlaneBuffers), 32) + planned);
  memcpy(block, &model, sizeof(model));
  m->Planes = reinterpret_cast<PlaneBuffers*>(block);
  m->TotalMemory += planned + u32(sizeof(PlaneBuffers));
  return 1;
}

// Room for the largest packet: the header's figure, but never more than the frame area the
// file really holds. The checked index keeps every packet inside that area, so a damaged
// header cannot make the open take gigabytes for a small file.
u32 FrameDataSize(const Movie* m) {
  const u64 area = ReadableEnd(m) - IndexOffset(m->FrameIndex[0]);
  const u64 size = m->LargestFrameSize < area ? m->LargestFrameSize : area;
  return size ? u32(size) : 4;
}

// The ring and frame buffer block; without room for a ring, frames are read directly.
int AllocateReadBuffer(Movie* m) {
  u32 ringSizes[2] = {m->ReadBufferSize, 0};
  for (u32 ring : ringSizes) {
    MemPlanFor(&m->FrameData, FrameDataSize(m));
    u32 planned = MemPlannedTotal();
    u8* block = static_cast<u8*>(MemCommit(ring));
    if (block) {
      m->ReadBuffer = block;
      m->ReadBufferSize = ring;
      m->TotalMemory += planned + ring;
      m->Reader.SetBuffer(&m->Reader, ring ? block : nullptr, ring, ReadableEnd(m),
                          m->Reader.SimulatedSpeed);
      return 1;
    }
    if (!ring) break;
  }
  return 0;
}

// The whole frame area in one block. A short read is a read failure that the first decode
// reports; the unread rest is cleared rather than left as whatever the block held.
int PreloadFile(Movie* m) {
  const u64 end = ReadableEnd(m);
  const u32 first = IndexOffset(m->FrameIndex[0]);
  const u64 n = end > first ? end - first : 0;
  if (n > 0xFFFFFFFFu) return 0;
  m->PreloadImage = static_cast<u8*>(MemAlloc(n ? u32(n) : 4));
  if (!m->PreloadImage) return 0;
  m->TotalMemory += u32(n);
  ReaderBackEnd* r = &m->Reader;
  r->SetBuffer(r, nullptr, 0, end, r->SimulatedSpeed);
  const u32 got = r->ReadFrame(r, 0, first, m->PreloadImage, u32(n));
  if (got < n) {
    memset(m->PreloadImage + got, 0, size_t(n - got));
    MovieNoteReadFailure(m);
  }
  r->Close(r);
  r->ReadFrameMs = 0;
  return 1;
}

u32 DeviceRate(const Movie* m, u32 format) {
  u32 rate = format & kTrackRateMask;
  if (m->RateNum == m->FileRateNum && m->RateDen == m->FileRateDen) return rate;
  // Playing at another frame rate plays the sound faster or slower to match.
  u64 num = u64(rate) * m->FileRateDen * m->RateNum;
  u64 den = u64(m->FileRateNum) * m->RateDen;
  return den ? u32((num + den / 2) / den) : rate;
}

void ChoosePlayingTracks(Movie* m, const OpenPresets& presets) {
  for (u32 i = 0; i < presets.TrackCount; i++) {
    for (u32 t = 0; t < m->AudioTrackCount; t++) {
      if (m->TrackIds[t] == presets.TrackIds[i]) {
        m->PlayingTracks[m->PlayingTrackCount++] = t;
        break;
      }
    }
  }
}

int OpenTrack(Movie* m, SoundBackEnd* s, u32 track, SoundTrackOpenFunc open) {
  u32 format = m->TrackFormats[track];
  if (!(format & (kTrackDct | kTrackFft)) || !open) return 0;
  u32 rate = DeviceRate(m, format);
  u32 channels = (format & kTrackStereo) ? 2 : 1;
  u32 bits = (format & kTrack16Bit) ? 16 : 8;
  if (!open(s, rate, bits, channels, m->OpenFlags, m)) return 0;
  if (s->AlignMask == 0) s->AlignMask = 0xFFFFFFFFu;
  // The open has bounded MaxDecodedBytes; the rounding is 64-bit all the same.
  const u64 decoded = m->MaxDecodedBytes[track] ? m->MaxDecodedBytes[track] : 256;
  s->RingSize = u32((decoded + 255) / 256 * 256);
  s->RingStart = static_cast<u8*>(MemAlloc(s->RingSize));
  if (!s->RingStart) {
    s->Close(s);
    return 0;
  }
  SoundNoteTrackOpened();
  s->DeviceIs8Bit = bits == 8 ? 1 : 0;
  s->RingEnd = s->RingStart + s->RingSize;
  s->WritePos = s->ReadPos = s->RingStart;
  u64 target = 2ull * channels * rate * (750u - (s->LatencyMs < 750 ? s->LatencyMs : 750)) / 1000u;
  target &= ~u64(3);
  s->FillTarget = target < s->RingSize ? u32(target) : s->RingSize;
  s->Decoder = AudioDecOpen(format & kTrackRateMask, channels,
                            (format & kTrackDct) && !(format & kTrackFft) ? 1 : 0);
  s->TailFrame = s32(m->FrameCount) - s32(u64(m->FileRateNum) * 3 / (u64(m->FileRateDen) * 4));
  s->BufferedBytes = 0;
  m->TotalMemory += s->RingSize;
  return 1;
}

void OpenTracks(Movie* m, const OpenPresets& presets) {
  ChoosePlayingTracks(m, presets);
  m->SoundTracks[0].ClockScale = kClockScaleUnity;
  SoundTrackOpenFunc open = SoundSelectedTrackOpen();
  u32 kept = 0;
  for (u32 i = 0; i < m->PlayingTrackCount; i++) {
    SoundBackEnd* s = &m->SoundTracks[kept];
    u32 track = m->PlayingTracks[i];
    int opened = OpenTrack(m, s, track, open);
    if (s->ClockScale == 0) s->ClockScale = kClockScaleUnity;
    if (opened) {
      m->PlayingTracks[kept++] = track;
    } else {
      memset(s, 0, sizeof(*s));
      s->ClockScale = kClockScaleUnity;
    }
  }
  m->PlayingTrackCount = kept;
}

void LinkClients(Movie* m) {
  if (m->PlayingTrackCount > 0) {
    m->SoundOn = 1;
    if (!m->SoundTracks[0].NoServiceThread) MovieLinkSoundClient(m);
  }
  if (!(m->OpenFlags & kOpenNoIoThread) && !m->PreloadImage) {
    MovieLinkIoClient(m);
  }
}

void FillReaderHooks(Movie* m) {
  MovieFillReaderHooks(m);
  if (m->PreloadImage || (m->OpenFlags & kOpenNoFill)) return;
  ReaderBackEnd* r = &m->Reader;
  while (r->BackgroundFill(r) != 0) {
  }
}

// Undoes a failed open: everything taken so far is given back.
Movie* FailOpen(Movie* m, bool readerOpen, const char* message) {
  if (message && !g_lastError[0]) MovieSetError(message);
  if (m) {
    if (readerOpen && m->Reader.Close) m->Reader.Close(&m->Reader);
    if (!(m->OpenFlags & kOpenImage)) MemFree(m->PreloadImage);
    MemFree(m->ReadBuffer);
    MemFree(m->Planes);
    MemFree(m);
  }
  return nullptr;
}

// imageLength: the bytes of a memory image when known; kUnknownLength for trusted built-in
// images whose header alone says how long they are.
const size_t kUnknownLength = ~size_t(0);

Movie* OpenMovie(const void* source, size_t imageLength, u32 callerFlags) {
  const OpenPresets presets = TakePresets(callerFlags);
  u32 start = QORTimerRead();
  g_lastError[0] = 0;
  Movie image;
  memset(&image, 0, sizeof(image));
  u8 headerBytes[kVexaHeaderBytes];
  const bool fromImage = (callerFlags & kOpenImage) != 0;
  const bool lengthKnown = fromImage && imageLength != kUnknownLength;
  u64 sourceBytes = lengthKnown ? imageLength : 0;
  if (fromImage) {
    if (!source || (lengthKnown && imageLength < kVexaHeaderBytes)) return FailOpen(nullptr, false, "Not a Vexa file.");
    memcpy(headerBytes, source, kVexaHeaderBytes);
  } else {
    if (!ReaderOpen(&image.Reader, source, callerFlags)) return FailOpen(nullptr, false, kErrOpen);
    image.Reader.ReadAt(&image.Reader, 0, headerBytes, kVexaHeaderBytes);
    sourceBytes = image.Reader.SourceBytes;
  }
  VexaFileHeader h;
  VexaParseHeader(headerBytes, &h);
  VexaCheck check = image.Reader.ReadError ? kVexaNotVexa : VexaCheckHeader(h, sourceBytes);
  if (check == kVexaOk && lengthKnown && u64(h.FileSizeMinus8) + 8 > imageLength) check = kVexaBadHeader;
  if (check != kVexaOk) {
    if (!fromImage) image.Reader.Close(&image.Reader);
    return FailOpen(nullptr, false, VexaCheckMessage(check));
  }
  FillFromHeader(&image, h, callerFlags, presets);

  PlanMovieBlocks(&image, callerFlags, presets);
  u32 planned = MemPlannedTotal();
  Movie* m = static_cast<Movie*>(MemCommit(sizeof(Movie)));
  if (!m) {
    if (!fromImage) image.Reader.Close(&image.Reader);
    return FailOpen(nullptr, false, kErrMemory);
  }
  memcpy(m, &image, sizeof(Movie));
  m->TotalMemory = planned + u32(sizeof(Movie));
  memset(m->SoundTracks, 0, sizeof(SoundBackEnd) * (presets.TrackCount ? presets.TrackCount : 1));
  for (u32 i = 1; i < kTimingRings; i++) m->TimingRings[i][0] = 0;

  if (fromImage) {
    PointTablesIntoImage(m, static_cast<const u8*>(source));
  } else if (!ReadTables(m)) {
    return FailOpen(m, true, VexaCheckMessage(kVexaBadHeader));
  }
  // The index must lie inside the data as well as inside the size the header declares.
  if (VexaCheckIndex(h, m->FrameIndex, sourceBytes) != kVexaOk || !TrackTableFits(m))
    return FailOpen(m, !fromImage, VexaCheckMessage(kVexaBadHeader));

  m->PeakSecondBytes = MovieMaxWindowBytes(m->FrameIndex, m->FrameCount, m->FramesPerSecond,
                                           &m->PeakSecondFirstFrame, &m->AllKeyFrames);
  if (!(m->OpenFlags & kOpenNoVideo) && !AllocatePlanes(m)) return FailOpen(m, !fromImage, kErrMemory);

  const u32 bufferPreset = presets.ReadBufferSize;
  u32 bufferSize = bufferPreset != kNoPreset ? bufferPreset : m->PeakSecondBytes;
  const u32 speed = presets.ReadSpeed != kNoPreset ? presets.ReadSpeed : 0;

  if (fromImage) {
    m->PreloadImage = const_cast<u8*>(static_cast<const u8*>(source)) + IndexOffset(m->FrameIndex[0]);
  } else {
    m->Reader.SimulatedSpeed = speed;
    bufferSize = m->Reader.RoundBufferSize(&m->Reader, bufferSize);
    if (u64(bufferSize) >= u64(m->FileSizeMinus8) * 9 / 10) m->OpenFlags |= kOpenPreload;
    m->ReadBufferSize = bufferSize;
    int ok = (m->OpenFlags & kOpenPreload) ? PreloadFile(m) : AllocateReadBuffer(m);
    if (!ok) return FailOpen(m, !(m->OpenFlags & kOpenPreload) || !m->PreloadImage, kErrMemory);
  }

  m->ChangedBlocks[m->BlockCount] = 0;
  m->CurrentFrame = 0xFFFFFFFFu;
  m->LateLimit = m->RateNum ? u32(2000ull * m->RateDen / m->RateNum) : 2000;
  m->VideoOn = 1;
  MovieLoadFrame(m, 1);
  m->OpenTimeMs = QORTimerRead() - start;

  OpenTracks(m, presets);
  LinkClients(m);
  if (!m->PreloadImage) FillReaderHooks(m);
  return m;
}

}  // namespace

Movie* MovieOpen(const void* source, u32 openFlags) { return OpenMovie(source, kUnknownLength, openFlags); }

Movie* MovieOpenImage(const void* image, size_t length, u32 openFlags) {
  return OpenMovie(image, length, openFlags | kOpenImage);
}

u32 MovieMaxWindowBytes(const u32* index, u32 frameCount, u32 k, u32* firstFrame, u32* allKey) {
  u32 best = 0;
  u32 bestStart = 0;
  for (s64 i = 0; i < s64(frameCount) - s64(k); i++) {
    u32 bytes = IndexOffset(index[i + k]) - IndexOffset(index[i]);
    if (bytes > best) {
      best = bytes;
      bestStart = u32(i);
    }
  }
  if (best == 0 && frameCount) {
    u64 all = IndexOffset(index[frameCount]) - IndexOffset(index[0]);
    best = u32(all * k / frameCount);
    bestStart = 0;
  }
  u32 key = 1;
  for (u32 i = 0; i < frameCount; i++) {
    if (!(index[i] & kIndexKeyFrame)) {
      key = 0;
      break;
    }
  }
  *firstFrame = bestStart;
  *allKey = key;
  return best;
}

void MovieClose(Movie* m) {
  if (!m) return;
  MovieSetPaused(m, 1);
  MovieUnlinkClients(m);
  for (u32 i = 0; i < m->PlayingTrackCount; i++) {
    SoundBackEnd* s = &m->SoundTracks[i];
    if (s->Close) s->Close(s);
    MemFree(s->Decoder);
    MemFree(s->RingStart);
  }
  MemFree(m->CopyScratch);
  if (m->PreloadImage) {
    if (!(m->OpenFlags & kOpenImage)) MemFree(m->PreloadImage);
  } else {
    if (m->Reader.Close) m->Reader.Close(&m->Reader);
    MemFree(m->ReadBuffer);
  }
  MemFree(m->Planes);
  memset(m, 0, sizeof(*m));
  MemFree(m);
}

const char* MovieLastError() { return g_lastError; }

void MovieSetError(const char* text) {
  size_t n = text ? strlen(text) : 0;
  if (n > kLastErrorBytes - 1) n = kLastErrorBytes - 1;
  memcpy(g_lastError, text, n);
  g_lastError[n] = 0;
}
