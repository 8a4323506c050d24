// The playback clock of a Movie: when the next frame is due, how late playback runs and how a
// late movie catches up, the time each frame and blit took. Times are QORTimerRead
// milliseconds compared by unsigned subtraction; a stored start time of 0 means "not running",
// so a stored time is never 0.
#ifndef DECODER_PLAYBACK_CLOCK_H
#define DECODER_PLAYBACK_CLOCK_H

#include "decoder/movie.h"
#include "qor_types.h"

// A time as it is stored: never 0.
inline u32 MovieTimeStamp(u32 t) { return t ? t : 1; }

// 0 when the next frame should be decoded now, 1 when the caller should wait.
int MovieShouldWait(Movie* movie);

// Starts the clock when it is not running: the frames from now on are timed from here.
void MovieStartClock(Movie* movie);
// Stops the clock (it starts again at the next decode or wait) and forgets the lag.
void MovieStopClock(Movie* movie);
// Pausing at `now` keeps the time played so far; resuming moves the clock's start by the
// pause's length, which keeps every frame's due time.
void MovieClockPause(Movie* movie, u32 now);
void MovieClockResume(Movie* movie);

// When the current frame is due, in milliseconds after the clock's start: the frames played
// since its base at the played rate, scaled by the first track's ClockScale. RateNum not 0.
u64 MovieFrameDueMs(const Movie* movie);

// Adds the running blit's time to BlitMs; with noteFrameTime also ends the timing of the
// frame (MovieNoteFrameTime).
void MovieAccountBlit(Movie* movie, bool noteFrameTime);
// Ends the timing of the current frame and keeps it when it is among the two slowest.
void MovieNoteFrameTime(Movie* movie);

#endif
