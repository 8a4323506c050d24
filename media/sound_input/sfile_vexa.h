// Binding an open Vexa movie as the sound input's source (also for a movie inside a player
// program's file).
#ifndef MEDIA_SOUND_INPUT_SFILE_VEXA_H
#define MEDIA_SOUND_INPUT_SFILE_VEXA_H

#include "media/sound_input/sfile_source.h"

struct Movie;

// Takes the movie (and the file handle it reads, when not null) over: on failure both are
// closed, the missing sound reported and *failed set.
bool SFileBindVexa(Movie* movie, const SFileRequest& request, SFileSource* source, bool* failed, void* handle);

#endif
