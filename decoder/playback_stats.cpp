/*
 * Turns the running totals in a Movie and its reader into figures for a caller.
 * MovieWriteTimingRings stores snapshots of the totals, and MovieFillRecentStats subtracts an
 * older snapshot from the current one to get the cost of the last frames. MovieFillSummary reports
 * the totals themselves with averages over the whole file. Both fill functions first close the
 * running blit and frame timing, so asking for figures also changes the Movie's timing state.
 */
#include "decoder/playback_stats.h"

#include <string.h>

#include "decoder/playback_clock.h"
#include "decoder/sync.h"
#include "decoder/timer.h"
#include "decoder/vexa_format.h"

namespace {

u32 Now() { return QORTimerRead(); }

// Bytes from the first frame's offset to FileSizeMinus8; 0 without an index or when the size lies
// at or before that offset.
u64 FrameAreaBytes(const Movie* m) {
  if (!m->FrameIndex) return 0;
  u32 first = IndexOffset(m->FrameIndex[0]);
  return m->FileSizeMinus8 > first ? m->FileSizeMinus8 - first : 0;
}

}  // namespace

void MovieWriteTimingRings(Movie* m) {
  if (m->FramesPerSecond == 0 || !m->TimingRings[0]) return;
  const ReaderBackEnd& r = m->Reader;
  // The order must match enum TimingRing, which MovieFillRecentStats uses to pick a ring.
  const u32 values[kTimingRings] = {m->DecodeStart,         m->AudioMs,
                                    m->VideoMs,             m->BlitMs,
                                    r.ReadFrameMs,          SyncLoad(&r.IdleReadMs),
                                    SyncLoad(&r.BackgroundReadMs)};
  for (u32 i = 0; i < kTimingRings; ++i) m->TimingRings[i][m->TimingIndex] = values[i];
}

void MovieFillSummary(Movie* m, PlaybackSummary* s) {
  if (!m || !s) return;
  MovieAccountBlit(m, true);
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
  // The added 1 keeps the divisor from being 0 before a read has been timed: 500000 bytes in 249
  // ms give 2000000 per second.
  s->DeviceBytesPerSec =
      u32(u64(SyncLoad(&r.BytesRead)) * 1000 / (u64(SyncLoad(&r.FileReadMs)) + 1));
  s->SlowestMs = m->SlowestMs;
  s->SecondSlowestMs = m->SecondSlowestMs;
  s->SlowestFrame = m->SlowestFrame;
  s->SecondSlowestFrame = m->SecondSlowestFrame;
  u64 bytes = FrameAreaBytes(m);
  // Bytes over the play length in seconds: 3000000 bytes in 300 frames at 30/1 give 300000 per
  // second.
  u64 perRate = u64(m->FrameCount) * m->FileRateDen;
  s->AvgDataRate = perRate ? u32(bytes * m->FileRateNum / perRate) : 0;
  s->AvgFrameSize = m->FrameCount ? u32(bytes / m->FrameCount) : 0;
  s->TotalMemory = m->TotalMemory;
  s->InputMemory = r.RingSize;
  s->PeakInputMemory = SyncLoad(&r.PeakFilled);
  s->PeakDataRate = m->PeakSecondBytes;
  s->PeakDataRateFrame = m->PeakSecondFirstFrame + 1;
}

void MovieFillRecentStats(Movie* m, u32 frames, RecentFrameStats* s) {
  if (!m || !s) return;
  MovieAccountBlit(m, true);
  memset(s, 0, sizeof(*s));
  const u32 fps = m->FramesPerSecond;
  u32 n = frames;
  // A ring of fps entries spans at most fps - 1 frames, so at 30 per second a request for 0 or 100
  // becomes 29.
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
    // Older snapshots lie at higher slots, so the one n frames back is at i + n, wrapped: slot 2
    // with n = 29 and fps = 30 leads to slot 1.
    u32 i = m->TimingIndex, j = i + n;
    while (j >= fps) j -= fps;
    // Unsigned subtraction keeps a difference right even when a total has wrapped.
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
    // Frame numbers start at 1 and the index at 0, so entry CurrentFrame marks the end of the
    // current frame and the difference covers exactly n frames.
    u64 bytes = u64(IndexOffset(m->FrameIndex[m->CurrentFrame])) -
                IndexOffset(m->FrameIndex[m->CurrentFrame - n]);
    u64 perRate = u64(m->FileRateDen) * n;
    if (perRate) s->DataRate = u32(bytes * m->FileRateNum / perRate);
  }
}
