// Edit boundaries are kept in the movie header's scale S and converted to the caller's scale C
// rounded up: edit e holds the movie times t with ceil(Te x C / S) <= t < ceil(Te+1 x C / S).
// Since every edit ends within 32 bits of S and C is 32-bit, t x S and Te x C fit 64 bits for
// every t inside the track. Times inside an edit are followed by the media time they play, which
// never decreases as t grows, so the first time that shows a given media time is found by
// bisection on that same rounding.
#include "media/movies/mov_timeline.h"

#include "media/common/muldiv.h"

namespace {

// ceil(a x b / c); all ones when it does not fit. The remainder of a 64-bit quotient is the
// product's difference modulo 2^64, as it lies below c.
u64 MulDivUp(u64 a, u64 b, u64 c) {
  const u64 q = MulDiv64(a, b, c);
  if (q == ~u64(0)) return q;
  return q + (a * b - q * c != 0);
}

u64 EditStart(const MovTrack* track, u32 i, u32 scale) {
  return MulDivUp(track->Edits[i].Start, scale, track->MovieTimeScale);
}

u64 EditEnd(const MovTrack* track, u32 i, u32 scale) {
  const MovEdit& e = track->Edits[i];
  return MulDivUp(e.Start + e.Duration, scale, track->MovieTimeScale);
}

// The last edit that begins at or before t.
u32 EditIndexAt(const MovTrack* track, u64 t, u32 scale) {
  u32 lo = 0, hi = track->EditCount;
  while (hi - lo > 1) {
    const u32 mid = lo + (hi - lo) / 2;
    if (EditStart(track, mid, scale) <= t) lo = mid; else hi = mid;
  }
  return lo;
}

// Media time at movie time t of a non-empty edit that holds t.
u64 EditMediaTime(const MovTrack* track, const MovEdit& e, u64 t, u32 scale) {
  const u64 media = u64(e.MediaTime);
  if (e.Rate == 0) return media;
  const u64 s = track->MovieTimeScale;
  const u64 into = t * s - e.Start * scale;  // movie time into the edit, in units of 1 / (s x scale)
  const u64 atRateOne = MulDiv64(into, track->MediaTimeScale, s);  // x scale
  const u64 offset = MulDiv64(atRateOne, e.Rate, u64(scale) << 16);
  return offset > ~u64(0) - media ? ~u64(0) : media + offset;
}

// The first movie time in [start, end) whose media time reaches `media`; end when none does.
u64 FirstTimeShowing(const MovTrack* track, const MovEdit& e, u64 start, u64 end, u64 media,
                     u32 scale) {
  u64 lo = start, hi = end;
  while (lo < hi) {
    const u64 mid = lo + (hi - lo) / 2;
    if (EditMediaTime(track, e, mid, scale) >= media) hi = mid; else lo = mid + 1;
  }
  return lo;
}

// Without edits: the first sample whose start, in movie time, is at or after the movie time.
u32 FirstSampleFrom(const MovTrack* track, u64 movieTime, u32 scale) {
  // start x scale / media scale >= t  <=>  start >= ceil(t x media scale / scale)
  const u64 scaled = MulDiv64(movieTime, track->MediaTimeScale, 1);
  const u64 threshold = scaled / scale + (scaled % scale != 0);
  if (threshold == 0) return 0;
  return MovSampleAfterTime(track, threshold - 1);
}

u64 ToMovie(const MovTrack* track, u64 mediaTime, u32 scale) {
  return MulDiv64(mediaTime, scale, track->MediaTimeScale);
}

u64 SampleBytes(const MovTrack* track, u32 first, u32 end) {
  if (end <= first) return 0;
  if (!track->Sizes) {
    const u32 unit = track->Handler == kMovSoundHandler ? track->BytesPerFrame : track->ConstantSize;
    return u64(end - first) * unit;
  }
  u64 total = 0;
  for (u32 s = first; s < end; ++s) total += track->Sizes[s];
  return total;
}

}  // namespace

u64 MovTrackDuration(const MovTrack* track, u32 scale) {
  if (!track->EditCount) return ToMovie(track, MovTrackEndTime(track), scale);
  return EditEnd(track, track->EditCount - 1, scale);
}

MovTrackPoint MovTrackPointAt(const MovTrack* track, u64 t, u32 scale) {
  if (!track->EditCount) return MovTrackPoint{false, MulDiv64(t, track->MediaTimeScale, scale)};
  const u64 duration = MovTrackDuration(track, scale);
  if (duration == 0) return MovTrackPoint{true, 0};
  if (t >= duration) t = duration - 1;
  const MovEdit& e = track->Edits[EditIndexAt(track, t, scale)];
  if (e.MediaTime < 0) return MovTrackPoint{true, 0};
  return MovTrackPoint{false, EditMediaTime(track, e, t, scale)};
}

u64 MovTrackNextChange(const MovTrack* track, u64 t, u32 scale) {
  if (!track->EditCount) {
    const u32 sample = FirstSampleFrom(track, t + 1, scale);
    if (sample >= track->SampleCount) return kMovNoChange;
    return ToMovie(track, MovSampleTime(track, sample), scale);
  }
  const u64 duration = MovTrackDuration(track, scale);
  if (t + 1 >= duration) return kMovNoChange;
  const u32 i = EditIndexAt(track, t, scale);
  const u64 end = EditEnd(track, i, scale);
  u64 next = i + 1 < track->EditCount ? end : kMovNoChange;
  const MovEdit& e = track->Edits[i];
  if (e.MediaTime < 0 || e.Rate == 0) return next;
  const u32 after = MovSampleAfterTime(track, EditMediaTime(track, e, t, scale));
  if (after >= track->SampleCount) return next;
  const u64 shown = FirstTimeShowing(track, e, t + 1, end, MovSampleTime(track, after), scale);
  return shown < end && shown < next ? shown : next;
}

u64 MovTrackBytesShown(const MovTrack* track, u64 start, u64 end, u32 scale) {
  if (!track->EditCount)
    return SampleBytes(track, FirstSampleFrom(track, start, scale), FirstSampleFrom(track, end, scale));
  u64 total = 0;
  for (u32 i = 0; i < track->EditCount; ++i) {
    const MovEdit& e = track->Edits[i];
    const u64 editStart = EditStart(track, i, scale), editEnd = EditEnd(track, i, scale);
    const u64 a = start > editStart ? start : editStart, b = end < editEnd ? end : editEnd;
    if (a >= b || e.MediaTime < 0) continue;
    const u32 first = a == editStart ? MovSampleAtTime(track, EditMediaTime(track, e, a, scale))
                                     : MovSampleAfterTime(track, EditMediaTime(track, e, a - 1, scale));
    const u32 last = MovSampleAfterTime(track, EditMediaTime(track, e, b - 1, scale));
    total += SampleBytes(track, first, last < track->SampleCount ? last : track->SampleCount);
  }
  return total;
}

MovEditSpan MovEditAt(const MovTrack* track, u64 t, u32 scale) {
  if (!track->EditCount) return MovEditSpan{0, ~u64(0), nullptr};
  const u32 i = EditIndexAt(track, t, scale);
  return MovEditSpan{EditStart(track, i, scale), EditEnd(track, i, scale), &track->Edits[i]};
}

u64 MovEditMediaTime(const MovTrack* track, const MovEditSpan& span, u64 t, u32 scale) {
  if (!span.Edit) return MulDiv64(t, track->MediaTimeScale, scale);
  return EditMediaTime(track, *span.Edit, t, scale);
}

u64 MovSoundFrames(const MovTrack* track) {
  if (!track->EditCount) return track->SampleCount;
  return MovTrackDuration(track, track->MediaTimeScale);
}

u64 MovSoundFrameFrom(const MovTrack* track, u64 t, u32 scale) {
  if (!track->EditCount) return FirstSampleFrom(track, t, scale);
  const u64 frame = MulDivUp(t, track->MediaTimeScale, scale);
  const u64 frames = MovSoundFrames(track);
  return frame < frames ? frame : frames;
}
