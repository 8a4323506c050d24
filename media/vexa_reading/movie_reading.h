// Reading Vexa files in the tool library, on top of the decoder core: the decoded picture as
// 32-bit pixels, positioning on any frame by decoding from its key frame, and one audio track's
// sound frame by frame without a sound device. Graphics input and sound input read Vexa files
// through these calls; every call runs on the thread that owns the Movie.
#ifndef MEDIA_VEXA_READING_MOVIE_READING_H
#define MEDIA_VEXA_READING_MOVIE_READING_H

#include "decoder/audio_decoder.h"
#include "decoder/movie.h"
#include "qor_types.h"

// The sound extraction of one track. It reads its Movie (which it does not own) only while
// that Movie is open; several may read one Movie.
struct MovieAudioExtract {
  u32 SampleRate;     // Hz
  u32 Bits;           // 16 or 8: what MovieAudioExtractFrame writes
  u32 Channels;       // 1 or 2
  u32 MaxFrameBytes;  // the room a caller gives MovieAudioExtractFrame
  struct Movie* Movie;
  AudioDecoder* Decoder;  // owned
  u32 TrackIndex;         // 0-based, in the audio track table
};

// MovieNearestKeyFrame flags: a direction in the low 7 bits, and whether frame N itself counts.
enum : u32 {
  kKeyFrameEarlier = 0,
  kKeyFrameLater = 1,
  kKeyFrameNearest = 2,
  kKeyFrameModeMask = 0x7F,
  kKeyFrameNotSelf = 0x80,
};

// MovieSeekFrame flags.
enum : u32 {
  kSeekAsKeyFrame = 1,   // frame N decodes without the frames before it
  kSeekNoSoundLeadIn = 2,  // no second of sound decoded ahead of the frame
};

// MovieOpen as the tool library opens every movie: no I/O service thread and no track played
// (an empty preset track list), whatever else openFlags asks for.
Movie* MovieOpenForReading(const void* source, u32 openFlags);

// The current decoded frame, the whole display rectangle, into dest (pitch negative for a
// bottom-up buffer); DestFormat 3 or 5 in copyFlags, anything else writes nothing. The copy's
// result: 0 after a copy.
u32 MovieCopyWholeFrame(Movie* movie, u8* dest, s32 pitch, u32 destHeight, u32 destX, u32 destY,
                        u32 copyFlags);

// The key frame found from frame N (1..FrameCount) in the flags' direction, or 0 for none, for
// an N outside 1..FrameCount and for a null movie. Earlier falls back to frame 1.
u32 MovieNearestKeyFrame(Movie* movie, u32 frame, u32 flags);

// Makes frame N (0 counts as 1, past the end as the last frame) the current frame, so that the
// next MovieDecodeFrame gives its picture; the frames from its key frame on are decoded on the
// way. The playback clock restarts. A null movie is ignored.
void MovieSeekFrame(Movie* movie, u32 frame, u32 flags);

// Null for a null movie, a track index past the table, a track that is not transform-coded,
// or when memory is short.
MovieAudioExtract* MovieAudioExtractOpen(Movie* movie, u32 track);
// The sound of the current frame's packet of the track into buffer (MaxFrameBytes of room):
// the bytes written, 0 when the frame has no sound for the track. The movie does not advance;
// the decoder's overlap carries on into the next call, as in playback.
u32 MovieAudioExtractFrame(MovieAudioExtract* extract, u8* buffer);
// Null is ignored.
void MovieAudioExtractClose(MovieAudioExtract* extract);

#endif
