// How an open Movie meets the service threads, its reader's lock hooks and the sound output
// selection: the glue MovieOpen and MovieClose use.
#ifndef DECODER_MOVIE_LINKS_H
#define DECODER_MOVIE_LINKS_H

#include "decoder/movie.h"
#include "presentation/sound_backend.h"

// Links the movie's sound client into the sound thread (made at 13 passes a second, below
// normal priority, when there is none); 1 when linked.
int MovieLinkSoundClient(Movie* m);
// Links the movie's I/O client into the I/O thread (5 passes a second); 1 when linked.
int MovieLinkIoClient(Movie* m);
// Removes both clients; a thread left without clients ends.
void MovieUnlinkClients(Movie* m);
// The reader's Lock, TryLock, Unlock and Yield over the I/O client's mutex.
void MovieFillReaderHooks(Movie* m);

// The selected back end's track open (null: no sound), and the count of opened tracks.
SoundTrackOpenFunc SoundSelectedTrackOpen();
void SoundNoteTrackOpened();

#endif
