// How an open Movie meets the service threads and its reader's lock hooks: the glue MovieOpen
// and MovieClose use.
#ifndef DECODER_MOVIE_LINKS_H
#define DECODER_MOVIE_LINKS_H

#include "decoder/movie.h"

// Links the movie's sound client into the sound thread (made at 13 passes a second, below
// normal priority, when there is none); 1 when linked.
int MovieLinkSoundClient(Movie* m);
// Links the movie's I/O client into the I/O thread (5 passes a second); 1 when linked.
int MovieLinkIoClient(Movie* m);
// Removes both clients; a thread left without clients ends.
void MovieUnlinkClients(Movie* m);
// The reader's Lock, TryLock, Unlock and Yield over the I/O client's mutex.
void MovieFillReaderHooks(Movie* m);

#endif
