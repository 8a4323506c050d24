// The playback core of a Movie: decode a frame, step, pause, switch the sound off and on, and,
// through the headers below, the clock, the sound feeding, the statistics, the changed-area
// rectangles and the service clients.
#ifndef DECODER_PLAYBACK_H
#define DECODER_PLAYBACK_H

#include "decoder/dirty_rects.h"
#include "decoder/movie.h"
#include "decoder/movie_clients.h"
#include "decoder/playback_clock.h"
#include "decoder/playback_stats.h"
#include "decoder/sound_feed.h"
#include "decoder/sound_output.h"
#include "qor_types.h"

// Decodes the current frame's audio into the track rings and its video into the planes:
// 0, or 1 when a file read has failed.
int MovieDecodeFrame(Movie* movie);
// Loads the next frame (after the last: frame 1) and recovers from sound starvation.
void MovieAdvanceFrame(Movie* movie);
u32 MovieSetPaused(Movie* movie, u32 paused);
// 1 when some track's output is on afterwards.
int MovieSetSoundEnabled(Movie* movie, u32 on);

#endif
