// Sound feeding: decoded audio goes into each played track's ring, and from the ring into the
// track's SoundBackEnd. The playing thread decodes; both the playing thread and the sound
// service thread hand over. They meet at the movie's SoundClient mutex: the playing thread
// holds it while it decodes audio into the rings, a hand-over skips a movie whose mutex is busy.
#ifndef DECODER_SOUND_FEED_H
#define DECODER_SOUND_FEED_H

#include "decoder/movie.h"
#include "decoder/sound_output.h"
#include "qor_types.h"

// Whether the movie plays sound tracks.
inline bool MoviePlaysTracks(const Movie* m) { return m->PlayingTrackCount > 0 && m->SoundTracks; }

// Moves decoded PCM from the track rings into the back ends (skipped while the playing thread
// holds the sound client); runs on the playing thread and the sound service thread.
void MovieFeedSound(Movie* movie);
// The same, only when tracks play.
void MovieFeedSoundIfPlaying(Movie* movie);

// Decodes every played track's AudioPacket of the frame packet [packet, end) into its ring;
// returns where the VideoPacket starts.
const u8* MovieDecodeAudio(Movie* movie, const u8* packet, const u8* end);

// Puts silence in front of the ring's read position until FillTarget bytes are buffered.
void MovieFillSilence(SoundBackEnd* track);
// Forgets what the ring holds.
void SoundRingEmpty(SoundBackEnd* track);

#endif
