// The playback core. The playing thread calls MovieShouldWait, MovieDecodeFrame, the copy,
// MovieCollectDirtyRects and MovieAdvanceFrame once per frame; the sound service thread calls
// MovieFeedSound. The two meet at the movie's SoundClient mutex: the playing thread holds it
// while it decodes audio into the track rings, the service thread skips a movie whose mutex is
// busy. All times are QORTimerRead milliseconds compared by unsigned subtraction; a stored
// start time of 0 means "not running", so stored times are never 0.
#include "decoder/playback.h"

#include <stddef.h>
#include <string.h>

#include "decoder/audio_decoder.h"
#include "decoder/copy_flags.h"
#include "decoder/sync.h"
#include "decoder/timer.h"
#include "decoder/vexa_format.h"
#include "decoder/video_decoder.h"

namespace {


u32 Now() { return QORTimerRead(); }
u32 Stamp(u32 t) { return t ? t : 1; }

Movie* MovieOfIoClient(ServiceClient* c) {
  return reinterpret_cast<Movie*>(reinterpret_cast<u8*>(c) - offsetof(Movie, IoClient));
}
Movie* MovieOfSoundClient(ServiceClient* c) {
  return reinterpret_cast<Movie*>(reinterpret_cast<u8*>(c) - offsetof(Movie, SoundClient));
}

bool TracksPlay(const Movie* m) { return m->PlayingTrackCount > 0 && m->SoundTracks; }

void FeedIfPlaying(Movie* m) {
  if (TracksPlay(m)) MovieFeedSound(m);
}

void AccountBlit(Movie* m, bool noteFrameTime) {
  if (m->BlitStart != 0) {
    m->BlitMs += Now() - m->BlitStart;
    m->BlitStart = 0;
  }
  if (noteFrameTime) MovieNoteFrameTime(m);
}

// Copies n ring bytes from the read position out, wrapping at the ring's end: 16-bit samples as
// they are, or each sample's high byte plus 128 for an 8-bit device.
void CopyFromRing(SoundBackEnd* t, u8* out, u32 n) {
  u8* p = t->ReadPos;
  while (n > 0) {
    u32 run = u32(t->RingEnd - p);
    if (run > n) run = n;
    if (t->DeviceIs8Bit) {
      for (u32 i = 0; i + 1 < run; i += 2) *out++ = u8(p[i + 1] + 128);
    } else {
      memcpy(out, p, run);
      out += run;
    }
    p += run;
    n -= run;
    if (p == t->RingEnd) p = t->RingStart;
  }
  t->ReadPos = p;
}

void FeedTrack(Movie* m, SoundBackEnd* t) {
  if (!t->Ready || !t->Lock || !t->Unlock || !t->RingStart) return;
  const bool pastTail = s32(m->CurrentFrame) > t->TailFrame;
  while (t->Ready(t)) {
    u32 buffered = t->BufferedBytes;
    if (buffered <= t->ChunkBytes && !(pastTail && buffered > 0)) break;
    void* area = nullptr;
    u32 bytes = 0;
    if (!t->Lock(t, &area, &bytes)) break;
    u32 ring = t->DeviceIs8Bit ? bytes * 2 : bytes;
    if (ring > buffered) ring = buffered;
    if (!pastTail) ring &= t->AlignMask << t->DeviceIs8Bit;
    if (t->DeviceIs8Bit) ring &= ~1u;  // whole samples
    SyncAdd(&t->BufferedBytes, 0u - ring);
    CopyFromRing(t, static_cast<u8*>(area), ring);
    t->Unlock(t, t->DeviceIs8Bit ? ring / 2 : ring);
    if (ring == 0) break;  // the device offered nothing usable: try again next time
  }
}

// Puts n decoded bytes at the write position, dropping the oldest buffered bytes when the
// ring has no room for them.
void PutInRing(SoundBackEnd* t, const u8* pcm, u32 n) {
  if (n > t->RingSize) {  // keep the newest RingSize bytes of an oversized block
    pcm += n - t->RingSize;
    n = t->RingSize;
  }
  u32 room = t->RingSize - t->BufferedBytes;
  if (n > room) {
    u32 drop = n - room;
    t->ReadPos += drop;
    if (t->ReadPos >= t->RingEnd) t->ReadPos -= t->RingSize;
    SyncAdd(&t->BufferedBytes, 0u - drop);
  }
  SyncAdd(&t->BufferedBytes, n);
  while (n > 0) {
    u32 run = u32(t->RingEnd - t->WritePos);
    if (run > n) run = n;
    memcpy(t->WritePos, pcm, run);
    pcm += run;
    n -= run;
    t->WritePos += run;
    if (t->WritePos == t->RingEnd) t->WritePos = t->RingStart;
  }
}

SoundBackEnd* PlayedTrack(Movie* m, u32 track) {
  if (!TracksPlay(m) || !m->PlayingTracks) return nullptr;
  for (u32 i = 0; i < m->PlayingTrackCount; ++i)
    if (m->PlayingTracks[i] == track) return &m->SoundTracks[i];
  return nullptr;
}

// Bytes of the current frame's packet (what the reader put into FrameData).
size_t CurrentPacketBytes(const Movie* m) {
  if (!m->FrameIndex || m->CurrentFrame == 0 || m->CurrentFrame > m->FrameCount) return 0;
  u32 from = IndexOffset(m->FrameIndex[m->CurrentFrame - 1]);
  u32 to = IndexOffset(m->FrameIndex[m->CurrentFrame]);
  return to > from ? to - from : 0;
}

// Decodes every played track's AudioPacket into its ring; returns where the VideoPacket starts.
const u8* DecodeAudio(Movie* m, const u8* p, const u8* end) {
  bool locked = false;
  for (u32 track = 0; track < m->AudioTrackCount; ++track) {
    if (end - p < 4) break;
    u32 size = ReadLe32(p);
    p += 4;
    if (size > u32(end - p)) {  // damaged packet: nothing after it can be trusted
      p = end;
      break;
    }
    const u8* packetEnd = p + size;
    SoundBackEnd* t = size >= 4 ? PlayedTrack(m, track) : nullptr;
    if (t && t->Decoder && t->RingStart) {
      if (!locked) {
        ServiceClientLock(&m->SoundClient);
        locked = true;
      }
      u32 remaining = ReadLe32(p);
      const u8* in = p + 4;
      while (remaining > 0) {
        const u8* pcm = nullptr;
        u32 bytes = 0;
        const u8* next = in;
        AudioDecDecode(t->Decoder, &pcm, &bytes, in, packetEnd, &next);
        if (bytes == 0) break;  // the packet ended before its DecodedBytes
        in = next;
        u32 n = bytes < remaining ? bytes : remaining;
        remaining -= n;
        PutInRing(t, pcm, n);
      }
    }
    p = packetEnd;
  }
  if (locked) ServiceClientUnlock(&m->SoundClient);
  return p;
}

void EmptyRing(SoundBackEnd* t) {
  t->WritePos = t->ReadPos = t->RingStart;
  t->BufferedBytes = 0;
}

void StopClock(Movie* m) {
  m->ClockStart = 0;
  m->LagOffset = 0;
  m->PausedElapsed = 0;
}

void Rebase(Movie* m, u32 now) {
  m->ClockStart = Stamp(now);
  m->ClockBaseFrame = m->FramesPlayed - 1;
  m->PausedElapsed = 0;
}

u32 FirstClockScale(const Movie* m) {
  if (!m->SoundTracks || m->SoundTracks[0].ClockScale == 0) return kClockScaleUnity;
  return m->SoundTracks[0].ClockScale;
}

void WriteTimingRings(Movie* m) {
  if (m->FramesPerSecond == 0 || !m->TimingRings[0]) return;
  const ReaderBackEnd& r = m->Reader;
  const u32 values[kTimingRings] = {m->DecodeStart,         m->AudioMs,
                                    m->VideoMs,             m->BlitMs,
                                    r.ReadFrameMs,          SyncLoad(&r.IdleReadMs),
                                    SyncLoad(&r.BackgroundReadMs)};
  for (u32 i = 0; i < kTimingRings; ++i) m->TimingRings[i][m->TimingIndex] = values[i];
}

// ---- Dirty rectangles: boxes of whole 16 x 16 blocks of the ChangedBlockMap, in pixels. ----

s64 Area(const DirtyRect& r) { return s64(r.Width) * r.Height; }

// Shrinks `within` (block aligned at its top-left) to the smallest box of whole blocks that
// holds every changed block inside it; its right and bottom edges stay at those of `within`.
bool DirtyBoundingBox(const Movie* m, const DirtyRect& within, DirtyRect* box) {
  s32 c0 = within.X / 16, c1 = (within.X + within.Width + 15) / 16;
  s32 r0 = within.Y / 16, r1 = (within.Y + within.Height + 15) / 16;
  s32 minC = c1, maxC = -1, minR = r1, maxR = -1;
  for (s32 r = r0; r < r1; ++r) {
    const u8* row = m->ChangedBlocks + size_t(r) * m->BlocksPerRow;
    for (s32 c = c0; c < c1; ++c) {
      if (!row[c]) continue;
      if (c < minC) minC = c;
      if (c > maxC) maxC = c;
      if (r < minR) minR = r;
      if (r > maxR) maxR = r;
    }
  }
  if (maxC < 0) return false;
  s32 right = (maxC + 1) * 16, bottom = (maxR + 1) * 16;
  if (right > within.X + within.Width) right = within.X + within.Width;
  if (bottom > within.Y + within.Height) bottom = within.Y + within.Height;
  box->X = minC * 16;
  box->Y = minR * 16;
  box->Width = right - box->X;
  box->Height = bottom - box->Y;
  return true;
}

struct SplitChoice {
  s64 Gain;
  DirtyRect First, Second;
};

SplitChoice SplitDirtyRect(const Movie* m, const DirtyRect& r) {
  SplitChoice best = {0, r, r};
  if (r.Width >= 32) {
    s32 w = (r.Width / 2 + 15) & ~15;
    DirtyRect a = {r.X, r.Y, w, r.Height}, b = {r.X + w, r.Y, r.Width - w, r.Height};
    DirtyRect sa = {0, 0, 0, 0}, sb = {0, 0, 0, 0};
    DirtyBoundingBox(m, a, &sa);
    DirtyBoundingBox(m, b, &sb);
    s64 gain = Area(r) - Area(sa) - Area(sb);
    if (gain > best.Gain) best = {gain, sa, sb};
  }
  if (r.Height >= 32) {
    s32 h = (r.Height / 2 + 15) & ~15;
    DirtyRect a = {r.X, r.Y, r.Width, h}, b = {r.X, r.Y + h, r.Width, r.Height - h};
    DirtyRect sa = {0, 0, 0, 0}, sb = {0, 0, 0, 0};
    DirtyBoundingBox(m, a, &sa);
    DirtyBoundingBox(m, b, &sb);
    s64 gain = Area(r) - Area(sa) - Area(sb);
    if (gain > best.Gain) best = {gain, sa, sb};  // ties keep the vertical cut
  }
  return best;
}

DirtyRect ScaleForDisplay(DirtyRect r, u32 scaleMode) {
  if (ScaleModeDoublesHeight(scaleMode)) {
    r.Y *= 2;
    r.Height *= 2;
  }
  if (ScaleModeDoublesWidth(scaleMode)) {
    r.X *= 2;
    r.Width *= 2;
  }
  return r;
}

u64 FrameAreaBytes(const Movie* m) {
  if (!m->FrameIndex) return 0;
  u32 first = IndexOffset(m->FrameIndex[0]);
  return m->FileSizeMinus8 > first ? m->FileSizeMinus8 - first : 0;
}

}  // namespace

// ---- Service clients ----

u32 MovieIoPriority(ServiceClient* client, u32 pass) {
  Movie* m = MovieOfIoClient(client);
  ReaderBackEnd* r = &m->Reader;
  // A reader that failed, or whose fill made no progress in this pass, has nothing to do: it
  // would otherwise be served again and again at full speed.
  if (SyncLoad(&r->ReadError) || client->IdlePass == pass) return 0;
  s32 filled = SyncLoad(&r->Filled);
  u64 p = (u64(filled > 0 ? u32(filled) : 0) + 1) * 100 / (u64(SyncLoad(&r->RingTarget)) + 1);
  if (p < 50) return 0xFFFFFFFFu - u32(p);  // emptier rings first, above everything else
  if (m->LastIoPass == pass) return 0;
  return 0x80000000u - m->LastIoPass;  // served longest ago first
}

void MovieIoService(ServiceClient* client, u32 pass) {
  Movie* m = MovieOfIoClient(client);
  ReaderBackEnd* r = &m->Reader;
  int got = r->BackgroundFill ? r->BackgroundFill(r) : 0;
  if (got <= 0) client->IdlePass = pass;
  m->LastIoPass = pass;
}

u32 MovieSoundPriority(ServiceClient* client, u32 pass) {
  Movie* m = MovieOfSoundClient(client);
  if (m->LastSoundPass == pass) return 0;
  return 0xFFFFFFFFu - m->LastSoundPass;
}

void MovieSoundService(ServiceClient* client, u32 pass) {
  Movie* m = MovieOfSoundClient(client);
  if (m->PlayingTrackCount > 0) MovieFeedSound(m);
  m->LastSoundPass = pass;
}

// ---- Sound feeding ----

void MovieFeedSound(Movie* movie) {
  if (!movie || !TracksPlay(movie)) return;
  if (!ServiceClientTryLock(&movie->SoundClient)) return;
  for (u32 i = 0; i < movie->PlayingTrackCount; ++i) FeedTrack(movie, &movie->SoundTracks[i]);
  ServiceClientUnlock(&movie->SoundClient);
}

void MovieFillSilence(SoundBackEnd* t) {
  if (!t->RingStart || t->BufferedBytes >= t->FillTarget) return;
  u32 n = t->FillTarget - t->BufferedBytes;
  if (n > t->RingSize - t->BufferedBytes) n = t->RingSize - t->BufferedBytes;
  u32 back = u32(t->ReadPos - t->RingStart);
  if (n <= back) {
    t->ReadPos -= n;
    memset(t->ReadPos, 0, n);
  } else {
    memset(t->RingStart, 0, back);
    u32 rest = n - back;
    t->ReadPos = t->RingEnd - rest;
    memset(t->ReadPos, 0, rest);
  }
  SyncAdd(&t->BufferedBytes, n);
}

// ---- Timing ----

void MovieStartClock(Movie* m) {
  if (m->ClockStart != 0) return;
  Rebase(m, Now());
}

void MovieNoteFrameTime(Movie* m) {
  if (m->TimedFrameStart == 0) return;
  u32 d = Now() - m->TimedFrameStart;
  m->TimedFrameStart = 0;
  if (d > m->SlowestMs) {
    m->SecondSlowestMs = m->SlowestMs;
    m->SecondSlowestFrame = m->SlowestFrame;
    m->SlowestMs = d;
    m->SlowestFrame = m->CurrentFrame;
  } else if (d > m->SecondSlowestMs) {
    m->SecondSlowestMs = d;
    m->SecondSlowestFrame = m->CurrentFrame;
  }
}

void MovieSpareReadTurn(Movie* m, int checkFill) {
  if (m->PreloadImage) return;
  ReaderBackEnd* r = &m->Reader;
  if (!r->BackgroundFill) return;
  if (checkFill) {
    if (SyncLoad(&r->BackgroundReading)) return;
    u64 target = SyncLoad(&r->RingTarget);
    u64 need = m->PeakSecondBytes < target ? m->PeakSecondBytes : target;
    s32 filled = SyncLoad(&r->Filled);
    if (u64(filled > 0 ? filled : 0) * 4 >= need * 3) return;
  }
  if (ServiceClientTryLock(&m->IoClient)) {
    r->BackgroundFill(r);
    ServiceClientUnlock(&m->IoClient);
  } else if (checkFill && !(m->OpenFlags & kOpenNoIoThread)) {
    SyncSleep(0);
  }
}

int MovieShouldWait(Movie* m) {
  if (!m || m->ReadFailed || (m->FramesPlayed == 0 && !m->Paused)) return 0;
  MovieStartClock(m);
  FeedIfPlaying(m);
  AccountBlit(m, true);
  // Frames follow the clock unless paused. When tracks play but their output could not be
  // switched back on, the movie is timed as one without sound rather than stalling.
  const bool soundTimed = TracksPlay(m) && m->SoundOn;
  if (!m->Paused) {
    if (m->RateNum == 0) return 0;
    u32 now = Now();
    u64 due = u64(m->FramesPlayed - m->ClockBaseFrame) * 1000u * m->RateDen / m->RateNum;
    due = (due * FirstClockScale(m)) >> 16;
    s32 elapsed = s32(now - u32(m->LagOffset) - m->ClockStart);
    if (s64(elapsed) >= s64(due)) {
      s64 late = s64(elapsed) - s64(due);
      if (late > s64(s32(m->LateLimit))) {
        if (!soundTimed) {
          Rebase(m, now);
        } else {
          m->LagOffset = s32(late);
          m->LagStep = s32(late * m->RateDen / m->RateNum);
        }
      }
      m->LagOffset -= m->LagStep;
      if (m->LagOffset < 0) m->LagOffset = 0;
      return 0;
    }
  }
  MovieSpareReadTurn(m, 0);
  return 1;
}

// ---- Decode and step ----

int MovieDecodeFrame(Movie* m) {
  if (!m || m->DecodedFrame == m->CurrentFrame) return 0;
  if (m->RestartSound) {
    m->RestartSound = 0;
    if (m->SoundOn) {
      MovieSetSoundEnabled(m, 0);
      MovieSetSoundEnabled(m, 1);
    }
    StopClock(m);
  }
  m->CopySkipped = 0;
  SyncStore(&m->Reader.Busy, 1u);
  m->DecodeStart = Stamp(Now());
  u32 previousIndex = m->TimingIndex;
  if (m->FramesPerSecond > 0)
    m->TimingIndex = (m->TimingIndex == 0 ? m->FramesPerSecond : m->TimingIndex) - 1;
  WriteTimingRings(m);
  if (m->PlayStart == 0) {
    // The first frame counts as having started one frame time ago.
    if (m->TimingRings[0] && m->FramesPerSecond > 0 && previousIndex < m->FramesPerSecond)
      m->TimingRings[0][previousIndex] =
          m->DecodeStart - (m->FileRateNum ? 1000u * m->FileRateDen / m->FileRateNum : 0);
    m->PlayStart = m->DecodeStart;
    SyncStore(&m->Reader.IdleReadMs, 0u);
    SyncStore(&m->Reader.BackgroundReadMs, 0u);
  } else {
    FeedIfPlaying(m);
  }
  if (SyncLoad(&m->Reader.ReadError)) MovieNoteReadFailure(m);
  if (m->ReadFailed) {
    SyncStore(&m->Reader.Busy, 0u);
    return 1;
  }
  m->TimedFrameStart = m->DecodeStart;

  const u8* packet = m->FrameData;
  const u8* end = packet ? packet + CurrentPacketBytes(m) : nullptr;
  const u8* video = packet ? DecodeAudio(m, packet, end) : nullptr;

  u32 t2 = Now();
  if (m->VideoOn && m->Planes && video) {
    if (!m->KeepChangedBlocks && m->ChangedBlocks) memset(m->ChangedBlocks, 0, m->BlockCount);
    MovieSpareReadTurn(m, 1);
    const bool indexed = m->FrameIndex && m->CurrentFrame >= 1 && m->CurrentFrame <= m->FrameCount;
    u32 key = indexed ? (m->FrameIndex[m->CurrentFrame - 1] & kIndexKeyFrame) : 0;
    m->DecodeCount = VideoDecFrame(m->Planes, m->OpenFlags, m->ChangedBlocks, m->BlocksPerRow,
                                   video, size_t(end - video), key, m->BundleBuffers,
                                   m->VideoFlags);
  }
  FeedIfPlaying(m);
  m->FramesPlayed += 1;
  m->DirtyRectCount = -1;
  MovieStartClock(m);

  u32 now = Now();
  m->BlitStart = Stamp(now);
  m->AudioMs += t2 - m->DecodeStart;
  m->VideoMs += now - t2;
  SyncStore(&m->Reader.Busy, 0u);
  m->DecodedFrame = m->LastFrame = m->CurrentFrame;
  return 0;
}

void MovieAdvanceFrame(Movie* m) {
  if (!m) return;
  m->CopySkipped = 0;
  bool starved = false;
  if (TracksPlay(m)) {
    s32 frame = s32(m->CurrentFrame);
    for (u32 i = 0; i < m->PlayingTrackCount; ++i) {
      SoundBackEnd* t = &m->SoundTracks[i];
      if (!SyncLoad(&t->Starved)) continue;
      SyncStore(&t->Starved, 0u);
      // In the first frame and the sound's last 0.75 s starvation is expected.
      if (frame > 1 && frame <= t->TailFrame) starved = true;
    }
  }
  if (starved) {
    m->SoundSkips += 1;
    ServiceClientLock(&m->SoundClient);
    ServiceClientLock(&m->IoClient);
    MovieSetSoundEnabled(m, 0);
    ReaderBackEnd* r = &m->Reader;
    if (!m->PreloadImage && r->BackgroundFill) {
      const s64 target = s64(SyncLoad(&r->RingTarget)) * 29 / 32;
      while (SyncLoad(&r->Filled) < target)
        if (r->BackgroundFill(r) <= 0) break;
    }
    StopClock(m);
    MovieSetSoundEnabled(m, 1);
    ServiceClientUnlock(&m->SoundClient);
    ServiceClientUnlock(&m->IoClient);
  }
  SyncStore(&m->Reader.Busy, 1u);
  FeedIfPlaying(m);
  AccountBlit(m, false);
  // The sound thread reads CurrentFrame (for the tail) while it feeds: the frame changes under
  // the sound client, which a feed holds. Lock order is sound, then I/O, as everywhere.
  ServiceClientLock(&m->SoundClient);
  MovieLoadFrame(m->CurrentFrame >= m->FrameCount ? 1 : m->CurrentFrame + 1, m);
  ServiceClientUnlock(&m->SoundClient);
  SyncStore(&m->Reader.Busy, 0u);
}

u32 MovieSetPaused(Movie* m, u32 paused) {
  if (!m) return 0;
  AccountBlit(m, true);
  u32 now = Now();
  const u32 want = paused ? 1 : 0;
  const u32 was = m->Paused;
  if (want && !was && m->ClockStart != 0) m->PausedElapsed = now - m->ClockStart;
  m->Paused = want;
  if (TracksPlay(m))
    for (u32 i = 0; i < m->PlayingTrackCount; ++i) {
      SoundBackEnd* t = &m->SoundTracks[i];
      if (t->Pause) t->Pause(t, s32(want));
    }
  if (m->FramesPlayed > 0) FeedIfPlaying(m);
  // Resuming moves the clock's start by the pause's length, keeping every frame's due time.
  if (!want && was && m->ClockStart != 0) m->ClockStart = Stamp(Now() - m->PausedElapsed);
  return m->Paused;
}

int MovieSetSoundEnabled(Movie* m, u32 on) {
  if (!m || !TracksPlay(m)) return 0;
  int result = 0;
  bool locked = false, turnedOff = false;
  for (u32 i = 0; i < m->PlayingTrackCount; ++i) {
    SoundBackEnd* t = &m->SoundTracks[i];
    if (!t->SetOnOff) continue;
    if (!locked) {
      ServiceClientLock(&m->SoundClient);
      locked = true;
    }
    if (t->SetOnOff(t, on ? 1 : 0)) {
      result = 1;
      if (!m->SoundOn) {
        m->SoundOn = 1;
        StopClock(m);
      }
    } else if (m->SoundOn) {
      // The track is silent now: its buffered sound is stale; start it again from silence
      // unless nothing has been played yet.
      EmptyRing(t);
      if (!(m->CurrentFrame == 1 && m->DecodedFrame != 1)) MovieFillSilence(t);
      turnedOff = true;
    }
  }
  if (turnedOff) m->SoundOn = 0;
  if (locked) ServiceClientUnlock(&m->SoundClient);
  return result;
}

// ---- Statistics ----

void MovieFillSummary(Movie* m, PlaybackSummary* s) {
  if (!m || !s) return;
  AccountBlit(m, true);
  memset(s, 0, sizeof(*s));
  const ReaderBackEnd& r = m->Reader;
  s->Width = m->Width;
  s->Height = m->Height;
  s->TotalTimeMs = m->PlayStart ? Now() - m->PlayStart : 0;
  s->FileRateNum = m->FileRateNum;
  s->FileRateDen = m->FileRateDen;
  s->PlayRateNum = m->RateNum;
  s->PlayRateDen = m->RateDen;
  s->OpenTimeMs = m->OpenTimeMs;
  s->TotalFrames = m->FrameCount;
  s->FramesPlayed = m->FramesPlayed;
  s->SkippedFrames = 0;
  s->SkippedBlits = m->SkippedBlits;
  s->SoundSkips = m->SoundSkips;
  s->BlitMs = m->BlitMs;
  s->ReadMs = r.ReadFrameMs;
  s->VideoMs = m->VideoMs;
  s->AudioMs = m->AudioMs;
  s->IdleReadMs = SyncLoad(&r.IdleReadMs);
  s->BackgroundReadMs = SyncLoad(&r.BackgroundReadMs);
  s->DeviceBytesPerSec =
      u32(u64(SyncLoad(&r.BytesRead)) * 1000 / (u64(SyncLoad(&r.FileReadMs)) + 1));
  s->SlowestMs = m->SlowestMs;
  s->SecondSlowestMs = m->SecondSlowestMs;
  s->SlowestFrame = m->SlowestFrame;
  s->SecondSlowestFrame = m->SecondSlowestFrame;
  u64 bytes = FrameAreaBytes(m);
  u64 perRate = u64(m->FrameCount) * m->FileRateDen;
  s->AvgDataRate = perRate ? u32(bytes * m->FileRateNum / perRate) : 0;
  s->AvgFrameSize = m->FrameCount ? u32(bytes / m->FrameCount) : 0;
  s->TotalMemory = m->TotalMemory;
  s->InputMemory = r.RingSize;
  s->PeakInputMemory = SyncLoad(&r.PeakFilled);
  s->PeakDataRate = m->PeakSecondBytes;
  s->PeakDataRateFrame = m->PeakSecondFirstFrame + 1;
}

void MovieFillRecentStats(u32 frames, Movie* m, RecentFrameStats* s) {
  if (!m || !s) return;
  AccountBlit(m, true);
  memset(s, 0, sizeof(*s));
  const u32 fps = m->FramesPerSecond;
  u32 n = frames;
  if (n == 0 || n >= fps) n = fps ? fps - 1 : 0;
  if (n > m->CurrentFrame) n = m->CurrentFrame ? m->CurrentFrame - 1 : 0;
  if (n == 0) n = 1;  // at one frame per second the ring holds a single entry
  const ReaderBackEnd& r = m->Reader;
  s->FrameNumber = m->LastFrame;
  s->PlayRateNum = m->RateNum;
  s->PlayRateDen = m->RateDen;
  s->Frames = n;
  s->ReadBufferTarget = SyncLoad(&r.RingTarget);
  s->ReadBufferFilled = u32(SyncLoad(&r.Filled));
  if (fps > 0 && m->TimingRings[0] && m->TimingIndex < fps) {
    u32 i = m->TimingIndex, j = i + n;
    while (j >= fps) j -= fps;
    auto diff = [&](u32 ring) { return m->TimingRings[ring][i] - m->TimingRings[ring][j]; };
    s->SpanMs = diff(kRingTime);
    s->VideoMs = diff(kRingVideo);
    s->AudioMs = diff(kRingAudio);
    s->ReadMs = diff(kRingRead);
    s->IdleReadMs = diff(kRingIdleRead);
    s->BackgroundReadMs = diff(kRingBackgroundRead);
    s->BlitMs = diff(kRingBlit);
  }
  if (s->SpanMs == 0) s->SpanMs = 1;
  if (m->FrameIndex && m->CurrentFrame >= n && m->CurrentFrame <= m->IndexFrameCount) {
    u64 bytes = u64(IndexOffset(m->FrameIndex[m->CurrentFrame])) -
                IndexOffset(m->FrameIndex[m->CurrentFrame - n]);
    u64 perRate = u64(m->FileRateDen) * n;
    if (perRate) s->DataRate = u32(bytes * m->FileRateNum / perRate);
  }
}

// ---- Dirty rectangles ----

int MovieCollectDirtyRects(u32 flags, Movie* m) {
  if (!m || (flags & kCopyShownInPlace)) return 0;
  if (!((flags | m->OpenFlags) & kCopyNeverSkip) && m->CopySkipped) return 0;
  if (m->DirtyRectCount != -1) return m->DirtyRectCount;
  m->DirtyRectCount = 0;
  if (!m->ChangedBlocks || m->BlocksPerRow == 0) return 0;

  // The box search covers (height + 15) / 16 block rows, also a last one that is only partly
  // inside the frame.
  DirtyRect area = {0, 0, s32((m->FileWidth + 15) & ~15u), s32((m->FileHeight + 7) & ~7u)};
  DirtyRect rects[kMaxDirtyRects];
  SplitChoice splits[kMaxDirtyRects];
  if (!DirtyBoundingBox(m, area, &rects[0])) return 0;
  u32 count = 1;
  if (!(flags & kCopyOneDirtyRect)) {
    splits[0] = SplitDirtyRect(m, rects[0]);
    while (count < kMaxDirtyRects) {
      u32 best = count;
      for (u32 i = 0; i < count; ++i)
        if (splits[i].Gain > 0 && (best == count || splits[i].Gain > splits[best].Gain)) best = i;
      if (best == count) break;
      rects[best] = splits[best].First;
      rects[count] = splits[best].Second;
      splits[best] = SplitDirtyRect(m, rects[best]);
      splits[count] = SplitDirtyRect(m, rects[count]);
      ++count;
    }
  }

  const u32 scaleMode = ScaleModeOf(m->LastCopyFlags);
  bool taken[kMaxDirtyRects] = {};
  s32 out = 0;
  for (u32 k = 0; k < count; ++k) {
    u32 next = count;
    for (u32 i = 0; i < count; ++i) {
      if (taken[i]) continue;
      if (next == count ||
          s64(rects[i].Y) * 65536 + rects[i].X < s64(rects[next].Y) * 65536 + rects[next].X)
        next = i;
    }
    taken[next] = true;
    DirtyRect r = ScaleForDisplay(rects[next], scaleMode);
    if (r.X + r.Width > s32(m->Width)) r.Width = s32(m->Width) - r.X;
    if (r.Y + r.Height > s32(m->Height)) r.Height = s32(m->Height) - r.Y;
    if (r.Width <= 0 || r.Height <= 0) continue;
    m->DirtyRects[out++] = r;
  }
  m->DirtyRectCount = out;
  return out;
}
