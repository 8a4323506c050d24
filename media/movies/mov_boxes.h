// Reader of movie files in the ISO base-media box layout: the movie header, and for each track
// its header, media header, handler, edit list, first sample description and the sample tables
// that time and locate every sample (stts, stsc, stsz, stco or co64). Video and sound tracks are
// read whole when the movie toolbox plays them: uncompressed 24- and 32-bit pictures ('raw '),
// JPEG ('jpeg') and PNG ('png ') pictures, PCM sound ('raw ' 8-bit, 'twos' and 'sowt' 8-, 16- and
// 24-bit), with edits that leave out time (empty edits), start later in the media or play it at
// another rate (0 holds one moment). A video or sound track that is otherwise is kept with its
// header only and marked unsupported, and the rest of the movie still reads; tracks of other
// media are kept with their handler only.
//
// Everything read is bounded by the real size of the input: a box that runs past its parent or
// the file, a table longer than its box, counts that disagree or sizes that overflow are errors.
#ifndef MEDIA_MOVIES_MOV_BOXES_H
#define MEDIA_MOVIES_MOV_BOXES_H

#include "qor_types.h"

// Random access to the bytes of a movie file.
struct MovSource {
  void* Context;
  // 1 when all `bytes` bytes at `offset` were read into dst.
  int (*Read)(void* context, u64 offset, void* dst, u32 bytes);
  u64 Size;
};

enum MovStatus {
  MovOk = 0,
  MovReadFailed,     // the source did not give bytes inside its size
  MovNoMovie,        // no movie header box in the file
  MovBadBox,         // a box or table does not fit where it stands
  MovTooLarge,       // the movie header or a count is beyond what is kept in memory
  MovUnsupported,    // a coding, an edit or an external data reference that is not played
  MovInconsistent,   // the tables disagree about the samples
  MovOutOfMemory,
};

// Four-character codes as big-endian numbers ('vide' = 0x76696465).
constexpr u32 MovFourCC(const char (&s)[5]) {
  return (u32(u8(s[0])) << 24) | (u32(u8(s[1])) << 16) | (u32(u8(s[2])) << 8) | u32(u8(s[3]));
}
constexpr u32 kMovVideoHandler = MovFourCC("vide");
constexpr u32 kMovSoundHandler = MovFourCC("soun");
constexpr u32 kMovRawFormat = MovFourCC("raw ");
constexpr u32 kMovBigEndianPcm = MovFourCC("twos");
constexpr u32 kMovLittleEndianPcm = MovFourCC("sowt");
constexpr u32 kMovJpegFormat = MovFourCC("jpeg");
constexpr u32 kMovPngFormat = MovFourCC("png ");

// A run of samples of one duration (from stts).
struct MovTimeRun {
  u32 FirstSample;
  u32 Count;
  u32 Delta;
  u64 FirstTime;  // media time of FirstSample
};

// One edit: Duration units of the movie's time scale that play the media from MediaTime on at
// Rate (16.16; 0 holds MediaTime), or, with a MediaTime of -1, show and play nothing.
struct MovEdit {
  u64 Start;  // movie time (the movie header's scale) at which the edit begins
  u64 Duration;
  s64 MediaTime;
  u32 Rate;
};

struct MovTrack {
  // MovOk when the toolbox plays the track; MovUnsupported when its coding, edits or data are
  // not played: only the header fields (Id to Height, or Channels to SampleRate) are then kept.
  MovStatus Status;
  u32 Id;
  u32 HeaderFlags;  // tkhd flags: 1 enabled
  u32 Handler;      // the media handler ('vide', 'soun', or another)
  u32 DisplayWidth, DisplayHeight;  // integer part of the track header's size
  u32 MediaTimeScale;
  u64 MediaDuration;
  // The first sample description; the fields of the other kind stay 0.
  u32 Format;
  u32 Width, Height, Depth;                 // pictures
  u32 Channels, SampleBits, SampleRate;     // sound (rate: the integer part)
  u32 BytesPerFrame;                        // sound: channels x bits / 8
  u32 SampleCount;  // pictures, or sound sample frames
  // Sizes: ConstantSize when non-zero, else Sizes[sample]. Sound samples are BytesPerFrame each.
  u32 ConstantSize;
  u32* Sizes;
  // Chunks: each starts at ChunkOffsets[c] with the samples from ChunkFirstSample[c] on.
  u32 ChunkCount;
  u64* ChunkOffsets;
  u32* ChunkFirstSample;
  u64* SampleOffsets;  // pictures with a size table: the offset of each sample
  u32 RunCount;
  MovTimeRun* Runs;
  // The edits in order, without those of no duration; none when the media plays from movie time
  // 0 at rate 1 to its end (also when one edit says just that, to the movie scale's rounding).
  // Their times are in MovieTimeScale units, and all of them end within 32 bits.
  u32 EditCount;
  MovEdit* Edits;
  u32 MovieTimeScale;
};

struct MovMovie {
  u32 TimeScale;
  u64 Duration;
  u32 TrackCount;
  MovTrack* Tracks;
};

// The largest movie header kept in memory.
constexpr u32 kMovMaxHeaderBytes = 64u << 20;
// The largest size, in pixels, to which a track's pictures are scaled to show.
constexpr u32 kMovMaxShownPixels = 1u << 25;

// A block of bytes that grows on demand (the toolbox's sample and sound buffers).
struct MovBuffer {
  u8* Data;
  u32 Capacity;
};
// Room for `bytes` bytes (contents not kept); false when it cannot be had.
bool MovBufferReserve(MovBuffer* buffer, u32 bytes);
void MovBufferFree(MovBuffer* buffer);

// Reads the movie's header and tables; on failure the movie is left empty. A track that is
// not played is no failure: its Status says so.
MovStatus MovParse(const MovSource* source, MovMovie* movie);
void MovFree(MovMovie* movie);

// File offset and size of one sample (sound: one sample frame); false past the last sample.
bool MovSampleLocation(const MovTrack* track, u32 sample, u64* offset, u32* bytes);
// Media time at which a sample starts; the track's end for SampleCount.
u64 MovSampleTime(const MovTrack* track, u32 sample);
// The last sample that starts at or before the media time (0 for a time before the first).
u32 MovSampleAtTime(const MovTrack* track, u64 mediaTime);
// The first sample that starts strictly after the media time; SampleCount when none does.
u32 MovSampleAfterTime(const MovTrack* track, u64 mediaTime);
// Media time of the end of the last sample.
u64 MovTrackEndTime(const MovTrack* track);
// Pictures that are decoded (JPEG, PNG) rather than copied.
bool MovCompressedPictures(const MovTrack* track);
// The size a video track shows its pictures at: its header's, else (per axis) its pictures'.
void MovTrackShownSize(const MovTrack* track, u32* width, u32* height);

#endif
