// The playback core: frame timing, decode and step, pause, sound feeding into each track's
// ring and back end, statistics and the changed-area rectangles of a Movie.
#ifndef DECODER_PLAYBACK_H
#define DECODER_PLAYBACK_H

#include "decoder/movie.h"
#include "decoder/sound_output.h"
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

// 0 when the next frame should be decoded now, 1 when the caller should wait.
int MovieShouldWait(Movie* movie);
// Decodes the current frame's audio into the track rings and its video into the planes:
// 0, or 1 when a file read has failed.
int MovieDecodeFrame(Movie* movie);
// Loads the next frame (after the last: frame 1) and recovers from sound starvation.
void MovieAdvanceFrame(Movie* movie);
u32 MovieSetPaused(Movie* movie, u32 paused);
// 1 when some track's output is on afterwards.
int MovieSetSoundEnabled(Movie* movie, u32 on);
// The changed areas of the last decode as display rectangles (0 to 8) in DirtyRects.
int MovieCollectDirtyRects(u32 copyFlags, Movie* movie);
void MovieFillSummary(Movie* movie, PlaybackSummary* summary);
void MovieFillRecentStats(u32 frames, Movie* movie, RecentFrameStats* stats);

// Moves decoded PCM from the track rings into the back ends (skipped while the playing thread
// holds the sound client); runs on the playing thread and the sound service thread.
void MovieFeedSound(Movie* movie);
void MovieFillSilence(SoundBackEnd* track);
void MovieStartClock(Movie* movie);
void MovieNoteFrameTime(Movie* movie);
// A spare read-ahead turn for the reader on the playing thread. checkFill: the decode's and
// the copy's form (only when no background read runs and the ring is below 3/4 of its need;
// a zero-length sleep when the I/O client is busy).
void MovieSpareReadTurn(Movie* movie, int checkFill);

// The movie's service clients (Movie IoClient and SoundClient).
u32 MovieIoPriority(ServiceClient* client, u32 pass);
void MovieIoService(ServiceClient* client, u32 pass);
u32 MovieSoundPriority(ServiceClient* client, u32 pass);
void MovieSoundService(ServiceClient* client, u32 pass);

#endif
