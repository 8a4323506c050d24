// Making a frame's packet current, and what a failed read of it leaves behind. The playback core
// and the open call these; they sit apart from both so neither includes the other.
#ifndef DECODER_FRAME_LOAD_H
#define DECODER_FRAME_LOAD_H

#include "decoder/movie.h"
#include "qor_types.h"

// Makes frame n's packet current (1-based; 0 counts as 1).
void MovieLoadFrame(Movie* movie, u32 n);

// Marks the movie's file read as failed (it decodes nothing from then on) and, the first time,
// leaves kMovieReadError in MovieLastError.
void MovieNoteReadFailure(Movie* movie);

#endif
