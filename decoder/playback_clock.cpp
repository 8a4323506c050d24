/*
 * Decides whether the next frame is decoded now or the caller waits, and keeps blit and frame
 * times. MovieShouldWait drives it: it starts the clock if needed, feeds the sound, closes running
 * timings and compares the elapsed time with MovieFrameDueMs. ClockStart and ClockBaseFrame in the
 * Movie fix the time line, and LagOffset with LagStep works off lateness.
 */
#include "decoder/playback_clock.h"

#include "decoder/movie_clients.h"
#include "decoder/sound_feed.h"
#include "decoder/sound_output.h"
#include "decoder/timer.h"

namespace {

u32 Now() { return QORTimerRead(); }

void Rebase(Movie* m, u32 now) {
  m->ClockStart = MovieTimeStamp(now);
  // One less than FramesPlayed, so the current frame falls due one frame time from now, not at
  // once.
  m->ClockBaseFrame = m->FramesPlayed - 1;
  m->PausedElapsed = 0;
}

u32 FirstClockScale(const Movie* m) {
  if (!m->SoundTracks || m->SoundTracks[0].ClockScale == 0) return kClockScaleUnity;
  return m->SoundTracks[0].ClockScale;
}

}  // namespace

void MovieStartClock(Movie* m) {
  if (m->ClockStart != 0) return;
  Rebase(m, Now());
}

void MovieStopClock(Movie* m) {
  m->ClockStart = 0;
  m->LagOffset = 0;
  m->PausedElapsed = 0;
}

void MovieClockPause(Movie* m, u32 now) {
  if (m->ClockStart != 0) m->PausedElapsed = now - m->ClockStart;
}

void MovieClockResume(Movie* m) {
  // Started at 1000, paused at 1500 and resumed at 9000, the clock restarts at 8500: 500 ms
  // played.
  if (m->ClockStart != 0) m->ClockStart = MovieTimeStamp(Now() - m->PausedElapsed);
}

u64 MovieFrameDueMs(const Movie* m) {
  // The product is 64-bit, and the scale is 16.16 fixed point: one frame at 15 per second gives 66
  // ms, which a scale of 0x8000 halves.
  const u64 due = u64(m->FramesPlayed - m->ClockBaseFrame) * 1000u * m->RateDen / m->RateNum;
  return (due * FirstClockScale(m)) >> 16;
}

void MovieAccountBlit(Movie* m, bool noteFrameTime) {
  if (m->BlitStart != 0) {
    m->BlitMs += Now() - m->BlitStart;
    m->BlitStart = 0;
  }
  if (noteFrameTime) MovieNoteFrameTime(m);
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

int MovieShouldWait(Movie* m) {
  if (!m || m->ReadFailed || (m->FramesPlayed == 0 && !m->Paused)) return 0;
  MovieStartClock(m);
  MovieFeedSoundIfPlaying(m);
  MovieAccountBlit(m, true);
  // Frames follow the clock unless paused. When tracks play but their output could not be
  // switched back on, the movie is timed as one without sound rather than stalling.
  const bool soundTimed = MoviePlaysTracks(m) && m->SoundOn;
  if (!m->Paused) {
    if (m->RateNum == 0) return 0;
    u32 now = Now();
    const u64 due = MovieFrameDueMs(m);
    // Signed, because a LagOffset larger than the time passed gives a negative value, which counts
    // as not yet due.
    s32 elapsed = s32(now - u32(m->LagOffset) - m->ClockStart);
    if (s64(elapsed) >= s64(due)) {
      s64 late = s64(elapsed) - s64(due);
      if (late > s64(s32(m->LateLimit))) {
        if (!soundTimed) {
          Rebase(m, now);
        } else {
          // With sound the clock keeps its start and the lag is forgiven, then taken back over
          // about a second: 600 ms late at 30 frames per second gives a step of 20 ms per decoded
          // frame.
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
