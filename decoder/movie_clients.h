// A Movie's two service clients, the I/O client that tops up its read-ahead ring and the sound
// client that hands its decoded sound to the back ends, and the playing thread's spare
// read-ahead turns under the I/O client's mutex.
#ifndef DECODER_MOVIE_CLIENTS_H
#define DECODER_MOVIE_CLIENTS_H

#include "decoder/movie.h"
#include "decoder/service.h"
#include "qor_types.h"

// The priority and the service of each client (Movie IoClient and SoundClient).
u32 MovieIoPriority(ServiceClient* client, u32 pass);
void MovieIoService(ServiceClient* client, u32 pass);
u32 MovieSoundPriority(ServiceClient* client, u32 pass);
void MovieSoundService(ServiceClient* client, u32 pass);

// A spare read-ahead turn for the reader on the playing thread. checkFill: the decode's and
// the copy's form (only when no background read runs and the ring is below 3/4 of its need;
// a zero-length sleep when the I/O client is busy).
void MovieSpareReadTurn(Movie* movie, int checkFill);

#endif
