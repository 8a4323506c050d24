// A track's place on the movie's timeline: which media time it plays at a movie time, when
// what it shows next changes, and how long it lasts, through its edits. Every call takes movie
// times in units of a time scale of the caller's choosing (the movie's as it is set now).
//
// Without edits the media plays from movie time 0 at rate 1; past its end a track keeps what
// its last moment shows. With edits, movie time t of edit e (which begins at movie time T and
// plays media from M at rate R) plays media time M + (t - T) x R, converted between the two
// time scales and rounded down; an empty edit plays nothing; past the last edit the track again
// keeps what the end of its last edit shows.
#ifndef MEDIA_MOVIES_MOV_TIMELINE_H
#define MEDIA_MOVIES_MOV_TIMELINE_H

#include "media/movies/mov_boxes.h"
#include "qor_types.h"

// What a track plays at one movie time.
struct MovTrackPoint {
  bool Empty;      // an empty edit: nothing
  u64 MediaTime;   // else this media time
};

constexpr u64 kMovNoChange = ~u64(0);

// The media time the track plays at movie time t.
MovTrackPoint MovTrackPointAt(const MovTrack* track, u64 t, u32 scale);
// The first movie time after t at which a visual track starts showing another sample, or
// stops showing any (an empty edit begins); kMovNoChange when it shows what it shows to the end.
u64 MovTrackNextChange(const MovTrack* track, u64 t, u32 scale);
// The track's length: its media's end (rounded down) without edits, else the end of its last
// edit (rounded up, the first movie time past it).
u64 MovTrackDuration(const MovTrack* track, u32 scale);
// Bytes of the samples whose showing starts at a movie time in [start, end) (the sample on
// show when an edit begins counts as starting there).
u64 MovTrackBytesShown(const MovTrack* track, u64 start, u64 end, u32 scale);

// Sound: without edits, frame k is sample k; with edits, frame k plays at movie time k of the
// media's own time scale (one sample frame per media time unit), through the edits.
// The frames the track plays.
u64 MovSoundFrames(const MovTrack* track);
// The first frame at or after movie time t, at most MovSoundFrames.
u64 MovSoundFrameFrom(const MovTrack* track, u64 t, u32 scale);

// One edit on the timeline, for the sound renderer: the movie times [Start, End) in the
// caller's scale, and the media time at any of them.
struct MovEditSpan {
  u64 Start, End;
  const MovEdit* Edit;  // null without edits: the whole timeline plays the media at rate 1
};
// The edit that plays movie time t (t below the track's duration).
MovEditSpan MovEditAt(const MovTrack* track, u64 t, u32 scale);
u64 MovEditMediaTime(const MovTrack* track, const MovEditSpan& span, u64 t, u32 scale);

#endif
