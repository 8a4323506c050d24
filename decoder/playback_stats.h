// The playback statistics of a Movie: the summary of a whole play (PlaybackSummary), the
// figures of the last frames (RecentFrameStats) and the timing rings they come from.
#ifndef DECODER_PLAYBACK_STATS_H
#define DECODER_PLAYBACK_STATS_H

#include "decoder/movie.h"
#include "qor_types.h"

struct PlaybackSummary {
  u32 Width, Height;
  u32 TotalTimeMs;
  u32 FileRateNum, FileRateDen;
  u32 PlayRateNum, PlayRateDen;
  u32 OpenTimeMs;
  u32 TotalFrames, FramesPlayed;
  u32 SkippedFrames;  // always 0: every frame is decoded
  u32 SkippedBlits, SoundSkips;
  u32 BlitMs, ReadMs, VideoMs, AudioMs, IdleReadMs, BackgroundReadMs;
  u32 DeviceBytesPerSec;
  u32 SlowestMs, SecondSlowestMs, SlowestFrame, SecondSlowestFrame;
  u32 AvgDataRate, AvgFrameSize;
  u32 TotalMemory, InputMemory, PeakInputMemory;
  u32 PeakDataRate, PeakDataRateFrame;
};

struct RecentFrameStats {
  u32 FrameNumber;
  u32 PlayRateNum, PlayRateDen;
  u32 Frames;
  u32 SpanMs;
  u32 VideoMs, AudioMs, ReadMs, IdleReadMs, BackgroundReadMs, BlitMs;
  u32 ReadBufferTarget, ReadBufferFilled;
  u32 DataRate;
};

// Timing ring slots.
enum TimingRing {
  kRingTime = 0,
  kRingAudio,
  kRingVideo,
  kRingBlit,
  kRingRead,
  kRingIdleRead,
  kRingBackgroundRead,
};

void MovieFillSummary(Movie* movie, PlaybackSummary* summary);
// The figures of the last `frames` frames (0: the last second's).
void MovieFillRecentStats(Movie* movie, u32 frames, RecentFrameStats* stats);

// Writes the running totals into the rings at TimingIndex, when a decode starts.
void MovieWriteTimingRings(Movie* movie);

#endif
