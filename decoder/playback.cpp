// The playing thread's calls of the playback core: decode a frame, step to the next one,
// pause, and switch the sound output off and on. Once per frame the playing thread calls
// MovieShouldWait, MovieDecodeFrame, the copy, MovieCollectDirtyRects and MovieAdvanceFrame.
#include "decoder/playback.h"

#include <string.h>

#include "decoder/audio_decoder.h"
#include "decoder/frame_load.h"
#include "decoder/movie_clients.h"
#include "decoder/playback_clock.h"
#include "decoder/playback_stats.h"
#include "decoder/sound_feed.h"
#include "decoder/sync.h"
#include "decoder/timer.h"
#include "decoder/vexa_format.h"
#include "decoder/video_decoder.h"

namespace {

u32 Now() { return QORTimerRead(); }

// Bytes of the current frame's packet (what the reader put into FrameData).
size_t CurrentPacketBytes(const Movie* m) {
  if (!m->FrameIndex || m->CurrentFrame == 0 || m->CurrentFrame > m->FrameCount) return 0;
  u32 from = IndexOffset(m->FrameIndex[m->CurrentFrame - 1]);
  u32 to = IndexOffset(m->FrameIndex[m->CurrentFrame]);
  return to > from ? to - from : 0;
}

}  // namespace

int MovieDecodeFrame(Movie* m) {
  if (!m || m->DecodedFrame == m->CurrentFrame) return 0;
  if (m->RestartSound) {
    m->RestartSound = 0;
    if (m->SoundOn) {
      MovieSetSoundEnabled(m, 0);
      MovieSetSoundEnabled(m, 1);
    }
    MovieStopClock(m);
  }
  m->CopySkipped = 0;
  SyncStore(&m->Reader.Busy, 1u);
  m->DecodeStart = MovieTimeStamp(Now());
  u32 previousIndex = m->TimingIndex;
  if (m->FramesPerSecond > 0)
    m->TimingIndex = (m->TimingIndex == 0 ? m->FramesPerSecond : m->TimingIndex) - 1;
  MovieWriteTimingRings(m);
  if (m->PlayStart == 0) {
    // The first frame counts as having started one frame time ago.
    if (m->TimingRings[0] && m->FramesPerSecond > 0 && previousIndex < m->FramesPerSecond)
      m->TimingRings[0][previousIndex] =
          m->DecodeStart - (m->FileRateNum ? 1000u * m->FileRateDen / m->FileRateNum : 0);
    m->PlayStart = m->DecodeStart;
    SyncStore(&m->Reader.IdleReadMs, 0u);
    SyncStore(&m->Reader.BackgroundReadMs, 0u);
  } else {
    MovieFeedSoundIfPlaying(m);
  }
  if (SyncLoad(&m->Reader.ReadError)) MovieNoteReadFailure(m);
  if (m->ReadFailed) {
    SyncStore(&m->Reader.Busy, 0u);
    return 1;
  }
  m->TimedFrameStart = m->DecodeStart;

  const u8* packet = m->FrameData;
  const u8* end = packet ? packet + CurrentPacketBytes(m) : nullptr;
  const u8* video = packet ? MovieDecodeAudio(m, packet, end) : nullptr;

  u32 t2 = Now();
  if (m->VideoOn && m->Planes && video) {
    if (!m->KeepChangedBlocks && m->ChangedBlocks) memset(m->ChangedBlocks, 0, m->BlockCount);
    MovieSpareReadTurn(m, 1);
    m->DecodeCount = VideoDecFrame(m->Planes, m->OpenFlags, m->ChangedBlocks, m->BlocksPerRow,
                                   video, size_t(end - video), m->BundleBuffers,
                                   m->VideoFlags);
  }
  MovieFeedSoundIfPlaying(m);
  m->FramesPlayed += 1;
  m->DirtyRectCount = -1;
  MovieStartClock(m);

  u32 now = Now();
  m->BlitStart = MovieTimeStamp(now);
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
  if (MoviePlaysTracks(m)) {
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
    MovieStopClock(m);
    MovieSetSoundEnabled(m, 1);
    ServiceClientUnlock(&m->SoundClient);
    ServiceClientUnlock(&m->IoClient);
  }
  SyncStore(&m->Reader.Busy, 1u);
  MovieFeedSoundIfPlaying(m);
  MovieAccountBlit(m, false);
  // The sound thread reads CurrentFrame (for the tail) while it feeds: the frame changes under
  // the sound client, which a feed holds. Lock order is sound, then I/O, as everywhere.
  ServiceClientLock(&m->SoundClient);
  MovieLoadFrame(m, m->CurrentFrame >= m->FrameCount ? 1 : m->CurrentFrame + 1);
  ServiceClientUnlock(&m->SoundClient);
  SyncStore(&m->Reader.Busy, 0u);
}

u32 MovieSetPaused(Movie* m, u32 paused) {
  if (!m) return 0;
  MovieAccountBlit(m, true);
  u32 now = Now();
  const u32 want = paused ? 1 : 0;
  const u32 was = m->Paused;
  if (want && !was) MovieClockPause(m, now);
  m->Paused = want;
  if (MoviePlaysTracks(m))
    for (u32 i = 0; i < m->PlayingTrackCount; ++i) {
      SoundBackEnd* t = &m->SoundTracks[i];
      if (t->Pause) t->Pause(t, s32(want));
    }
  if (m->FramesPlayed > 0) MovieFeedSoundIfPlaying(m);
  if (!want && was) MovieClockResume(m);
  return m->Paused;
}

int MovieSetSoundEnabled(Movie* m, u32 on) {
  if (!m || !MoviePlaysTracks(m)) return 0;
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
        MovieStopClock(m);
      }
    } else if (m->SoundOn) {
      // The track is silent now: its buffered sound is stale; start it again from silence
      // unless nothing has been played yet.
      SoundRingEmpty(t);
      if (!(m->CurrentFrame == 1 && m->DecodedFrame != 1)) MovieFillSilence(t);
      turnedOff = true;
    }
  }
  if (turnedOff) m->SoundOn = 0;
  if (locked) ServiceClientUnlock(&m->SoundClient);
  return result;
}
