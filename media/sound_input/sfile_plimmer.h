// Binding an open Plimmer movie as the sound input's source (also for a movie inside a player
// program's file).
#ifndef MEDIA_SOUND_INPUT_SFILE_PLIMMER_H
#define MEDIA_SOUND_INPUT_SFILE_PLIMMER_H

#include "media/sound_input/sfile_source.h"

struct PlimMovie;

// Takes the movie over: on failure it is closed, the missing sound reported and *failed set.
bool SFileBindPlimmer(PlimMovie* movie, const SFileRequest& request, SFileSource* source, bool* failed);

#endif
