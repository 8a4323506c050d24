// A track's timeline through its edits: the media time at each movie time, the times at which
// what a picture track shows changes, its length and the bytes shown over a span, against hand
// worked edit lists, in the movie's own time scale and in others.
#include <gtest/gtest.h>

#include <vector>

#include "media/movies/mov_boxes.h"
#include "media/movies/mov_timeline.h"
#include "tests/media/movies/mov_edit_list.h"
#include "tests/support/mov_memory.h"
#include "tests/support/mov_writer.h"

namespace {

struct OneTrack {
  std::vector<u8> file;
  MovMovie movie;
  const MovTrack* track = nullptr;
  explicit OneTrack(const TestMovMovie& m) : file(BuildMovFile(m)) {
    MovSource source = TestMemorySource(file);
    EXPECT_EQ(MovParse(&source, &movie), MovOk);
    if (movie.TrackCount) track = &movie.Tracks[0];
  }
  ~OneTrack() { MovFree(&movie); }
};

// Five pictures of 20 units at 600 a second (starts 0, 20, 40, 60, 80; sizes 10 to 50), in a
// movie of 600 a second: nothing for 30, media 20 on for 40, media 0 on at rate 2 for 30,
// media 50 held for 10.
TestMovMovie EditedPictures(u32 movieScale = 600) {
  TestMovMovie m;
  m.TimeScale = movieScale;
  m.Tracks.push_back(TestPictureTrack(2, 1, 24, 5));
  for (u32 s = 0; s < 5; ++s) m.Tracks[0].Samples[s].resize(10 * (s + 1));
  const u32 k = movieScale / 600;  // movie units per media unit
  m.Tracks[0].ExtraTrackBoxes =
      EditList({{30 * k, -1, 0}, {40 * k, 20, 0x10000}, {30 * k, 0, 0x20000}, {10 * k, 50, 0}});
  return m;
}

const u64 kEmpty = ~u64(0);

u64 MediaAt(const MovTrack* t, u64 time, u32 scale) {
  const MovTrackPoint p = MovTrackPointAt(t, time, scale);
  return p.Empty ? kEmpty : p.MediaTime;
}

TEST(MovTimeline, EditsMapMovieTimeToMediaTime) {
  for (u32 movieScale : {600u, 1200u}) {
    OneTrack o(EditedPictures(movieScale));
    ASSERT_NE(o.track, nullptr);
    ASSERT_EQ(o.track->EditCount, 4u);
    for (u32 scale : {600u, 1800u}) {
      const u32 k = scale / 600;  // units of this scale per media unit
      EXPECT_EQ(MovTrackDuration(o.track, scale), 110u * k);
      struct Case {
        u64 time;  // in media units
        u64 media;
      } cases[] = {{0, kEmpty}, {29, kEmpty}, {30, 20}, {69, 59}, {70, 0}, {71, 2},  {99, 58},
                   {100, 50}, {109, 50}, {110, 50}, {5000, 50}};
      for (const Case& c : cases)
        EXPECT_EQ(MediaAt(o.track, c.time * k, scale), c.media) << movieScale << " " << scale << " at " << c.time;
    }
  }
}

TEST(MovTimeline, ChangesComeWhereAnotherSampleOrNothingShows) {
  OneTrack o(EditedPictures());
  // From 0: the first edit's end, sample 2 (media 40) at 50, the rate-2 edit at 70 (sample 0),
  // sample 1 at 80, sample 2 at 90, the held edit at 100, then nothing more.
  const u64 want[] = {30, 50, 70, 80, 90, 100};
  u64 t = 0;
  for (u64 w : want) {
    t = MovTrackNextChange(o.track, t, 600);
    EXPECT_EQ(t, w);
  }
  EXPECT_EQ(MovTrackNextChange(o.track, 100, 600), kMovNoChange);
  EXPECT_EQ(MovTrackNextChange(o.track, 10, 600), 30u);
  EXPECT_EQ(MovTrackNextChange(o.track, 30, 600), 50u);
  EXPECT_EQ(MovTrackNextChange(o.track, 5000, 600), kMovNoChange);
}

// In any scale the sample shown, or nothing, changes exactly at the times reported.
TEST(MovTimeline, ReportedChangesAreEveryChange) {
  TestMovMovie m;
  m.TimeScale = 1000;
  m.Tracks.push_back(TestPictureTrack(1, 1, 24, 7));
  m.Tracks[0].Durations = {13, 7, 29, 1, 17, 40, 3};
  m.Tracks[0].MediaTimeScale = 90;
  m.Tracks[0].ExtraTrackBoxes = EditList({{123, -1, 0}, {500, 11, 0x10000}, {77, 5, 0x8000},
                                          {250, 60, 0x30000}, {61, 33, 0}, {400, 0, 0x1C000}});
  OneTrack o(m);
  ASSERT_NE(o.track, nullptr);
  for (u32 scale : {1000u, 90u, 600u, 44100u, 7u}) {
    const u64 duration = MovTrackDuration(o.track, scale);
    ASSERT_GT(duration, 0u) << scale;
    auto shown = [&](u64 t) {
      const MovTrackPoint p = MovTrackPointAt(o.track, t, scale);
      return p.Empty ? -1 : int(MovSampleAtTime(o.track, p.MediaTime));
    };
    u64 next = MovTrackNextChange(o.track, 0, scale);
    for (u64 t = 1; t < duration && t < 200000; ++t) {
      const bool changed = shown(t) != shown(t - 1);
      if (t == next) {
        next = MovTrackNextChange(o.track, t, scale);
        EXPECT_GT(next, t) << scale;
      } else {
        EXPECT_FALSE(changed) << "scale " << scale << ": a change at " << t << " was not reported";
      }
    }
    EXPECT_EQ(next, kMovNoChange) << scale;
  }
}

TEST(MovTimeline, BytesShownCountSamplesThatStartShowingInTheSpan) {
  OneTrack o(EditedPictures());
  struct Case {
    u64 start, end, bytes;
  } cases[] = {
      {0, 110, 20 + 30 + 10 + 20 + 30 + 30},  // samples 1, 2; 0, 1, 2; the held 2
      {0, 30, 0},
      {30, 31, 20},        // the sample on show at the edit's start
      {40, 80, 30 + 10},   // sample 2 at 50, sample 0 at 70
      {101, 110, 0},       // the held sample starts showing at 100
  };
  for (const Case& c : cases)
    EXPECT_EQ(MovTrackBytesShown(o.track, c.start, c.end, 600), c.bytes) << c.start << "-" << c.end;
}

// Without edits the timeline is the media's, as it was before edits were followed.
TEST(MovTimeline, WithoutEditsTheMediaPlaysFromTheStart) {
  TestMovMovie m;
  m.Tracks.push_back(TestPictureTrack(1, 1, 24, 5));  // starts 0, 20, 40, 60, 80
  m.Tracks[0].ExtraTrackBoxes = EditList({{100, 0, 0x10000}});
  OneTrack o(m);
  ASSERT_EQ(o.track->EditCount, 0u);
  EXPECT_EQ(MovTrackDuration(o.track, 600), 100u);
  EXPECT_EQ(MediaAt(o.track, 45, 600), 45u);
  EXPECT_EQ(MediaAt(o.track, 1000, 600), 1000u);
  EXPECT_EQ(MovTrackNextChange(o.track, 0, 600), 20u);
  EXPECT_EQ(MovTrackNextChange(o.track, 79, 600), 80u);
  EXPECT_EQ(MovTrackNextChange(o.track, 80, 600), kMovNoChange);
  EXPECT_EQ(MovSoundFrames(o.track), 5u);
}

// Sound frames count one per media time unit through the edits.
TEST(MovTimeline, SoundFramesFollowTheEdits) {
  TestMovMovie m;
  m.Tracks.push_back(TestSoundTrack(TestFourCC("sowt"), 1, 16, 8000, 8000));
  m.Tracks[0].ExtraTrackBoxes = EditList({{300, -1, 0}, {600, 1000, 0x10000}, {300, 0, 0x8000}});
  OneTrack o(m);
  ASSERT_EQ(o.track->EditCount, 3u);
  EXPECT_EQ(MovSoundFrames(o.track), 16000u);
  EXPECT_EQ(MovTrackDuration(o.track, 8000), 16000u);
  EXPECT_EQ(MovSoundFrameFrom(o.track, 300, 600), 4000u);
  EXPECT_EQ(MovSoundFrameFrom(o.track, 1, 600), 14u) << "1/600 s is 13.3 frames: the first after it";
  EXPECT_EQ(MovSoundFrameFrom(o.track, 5000, 600), 16000u);
  const MovEditSpan half = MovEditAt(o.track, 12001, 8000);
  EXPECT_EQ(half.Start, 12000u);
  EXPECT_EQ(half.End, 16000u);
  EXPECT_EQ(MovEditMediaTime(o.track, half, 12001, 8000), 0u);
  EXPECT_EQ(MovEditMediaTime(o.track, half, 12003, 8000), 1u);
}

}  // namespace
