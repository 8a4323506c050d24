// QTFile and QTSFile on the movie toolbox over files in memory, with a test host and entries
// of the platform record replaced where a case needs the framework to answer otherwise: frame
// counts, rates and times, exact pixels, PCM byte order, silence after the end, the
// environment's start and shutdown, the reported failures and the release of everything made.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/filters/resampler.h"
#include "media/imaging/formats.h"
#include "media/movies/mov_toolbox.h"
#include "media/movies/qt_platform.h"
#include "media/movies/qt_reader.h"
#include "qorutil.h"
#include "tests/media/movies/mov_edit_list.h"
#include "tests/support/mov_memory.h"
#include "tests/support/mov_writer.h"

namespace {

// What the readers asked of the framework.
struct Calls {
  // Calls made by the readers land here through plain functions, because the platform record holds
  // function pointers that cannot carry a test's own state. Each "made" count has a matching
  // "destroyed" or "disposed" count, and the two are compared at the end of a case.
  int startFramework, stopFramework, startToolbox, stopToolbox;
  int idleMade, idleDestroyed, dispatches;
  int regionsMade, regionsDisposed, moviesMade, moviesDisposed, worldsMade, worldsDisposed;
  int handlesMade, handlesDisposed;
  // Sizes in the order asked for, so that a case can look for one buffer among several without
  // depending on its position.
  std::vector<u32> handleSizes;
};

// Set back to zeros in SetUp after the environment is shut down, so stop calls belonging to an
// earlier case are not counted in the next.
Calls g_calls;
// The wrappers must forward to this record and not to g_test: g_test holds the wrappers
// themselves, and calling through it would recurse without end.
QtPlatform g_toolbox;  // the toolbox's own entries, which the wrappers below call
// Handed to the readers by address, so an entry that a case replaces after SetUp takes effect at
// the next call. A case that replaces entries in a loop puts the whole record back from a copy.
QtPlatform g_test;     // the record the readers use
// Answers a case sets; negative: the toolbox's own answer.
s32 g_startFrameworkResult = 0, g_startToolboxResult = 0, g_openResult = 0;
// Hides the video track from a search by media type while a search by characteristic still finds
// it. The reader then has a picture track to show but must count its frames another way.
bool g_hideVideoMedia = false;
// Wider than the u32 it stands in for, so that 0xFFFFFFFF can be given as an answer and still
// differ from the -1 that means "not set".
s64 g_nextSampleAnswer = -1;  // -1: the toolbox's; else this answer at time 0
// Its value is never read. Its address serves as the window handle, which DestroyIdleWindow and
// the start test compare.
int g_idleWindow;

// The text is copied into a string, so it can be checked after the reader's own buffer is gone.
struct Message {
  std::string text;
  s32 level;
};
std::vector<Message> g_messages;
// Has the calling convention and signature the readers expect of a report callback, and is passed
// as the last argument of QTFileOpen and QTSFileOpen.
s32 QORAPI Record(const char* text, s32 level) {
  g_messages.push_back({text, level});
  return 0;
}

// Counted before the answer is chosen, so a refused start counts too. A nonzero
// g_startFrameworkResult is returned without reaching the toolbox; zero lets the toolbox answer.
s32 StartFramework(u32 flags) {
  ++g_calls.startFramework;
  return g_startFrameworkResult ? g_startFrameworkResult : g_toolbox.StartFramework(flags);
}
// Counts and does no more: the toolbox's own entry is not called. The test of failed starts relies
// on the number to tell a start that was undone from one that never succeeded.
void StopFramework() { ++g_calls.stopFramework; }
// Unlike StartFramework it never forwards: the set result is the whole answer, and 0 lets the
// environment come up.
s32 StartToolbox() {
  ++g_calls.startToolbox;
  return g_startToolboxResult;
}
void StopToolbox() { ++g_calls.stopToolbox; }
// Leaves the path as it came, so the short names used in the cases stay equal to the keys of the
// files in memory.
void ExpandPath(char*) {}
void* CreateIdleWindow() {
  ++g_calls.idleMade;
  return &g_idleWindow;
}
void DestroyIdleWindow(void* w) {
  EXPECT_EQ(w, &g_idleWindow);
  ++g_calls.idleDestroyed;
}
void Dispatch() { ++g_calls.dispatches; }

// With an error set, the toolbox is not asked and no file is opened, so the open count checked in
// TearDown is not touched by the refusal.
s32 OpenMovieFile(const QtFileSpec* spec, QtFileRef* file) {
  return g_openResult ? g_openResult : g_toolbox.OpenMovieFile(spec, file);
}
// Counts successes, not attempts: a movie that could not be made is never disposed of, and
// counting it would upset the balance checked in TearDown.
s32 NewMovieFromFile(QtMovie* movie, QtFileRef file) {
  const s32 r = g_toolbox.NewMovieFromFile(movie, file);
  g_calls.moviesMade += r == kQtNoError;
  return r;
}
void DisposeMovie(QtMovie movie) {
  ++g_calls.moviesDisposed;
  g_toolbox.DisposeMovie(movie);
}
// The flag test lets a search by characteristic through even while video media is hidden; without
// it the reader would find no picture track and refuse the movie instead of counting from the
// duration.
QtTrack FindTrack(QtMovie movie, u32 index, u32 what, u32 flags) {
  if (g_hideVideoMedia && what == kQtVideoMedia && !(flags & kQtFindByCharacteristic)) return nullptr;
  return g_toolbox.FindTrack(movie, index, what, flags);
}
// Replaces the answer for time 0 alone; later times go to the toolbox. The cast turns the stored
// 0xFFFFFFFF back into the u32 the reader gets.
u32 NextSampleTime(QtTrack track, u32 time) {
  if (g_nextSampleAnswer >= 0 && time == 0) return u32(g_nextSampleAnswer);
  return g_toolbox.NextSampleTime(track, time);
}
// Counted at the call, whatever the answer. A case that wants a null region replaces this entry
// altogether, so its refusal is not counted as a region made.
QtRegion MovieDisplayBounds(QtMovie movie, u32 start, u32 duration) {
  ++g_calls.regionsMade;
  return g_toolbox.MovieDisplayBounds(movie, start, duration);
}
void DisposeRegion(QtRegion region) {
  ++g_calls.regionsDisposed;
  g_toolbox.DisposeRegion(region);
}
// Counts a world only when the toolbox reports success, so that a refused one needs no matching
// DisposeWorld.
s32 NewWorldOnBuffer(QtWorld* world, u32 format, const QtRect* bounds, void* buffer, u32 rowBytes) {
  const s32 r = g_toolbox.NewWorldOnBuffer(world, format, bounds, buffer, rowBytes);
  g_calls.worldsMade += r == kQtNoError;
  return r;
}
void DisposeWorld(QtWorld world) {
  ++g_calls.worldsDisposed;
  g_toolbox.DisposeWorld(world);
}
// Records the size as well as the call; the sound totals test looks for the two-second buffer of
// 176400 bytes among these.
QtHandle NewHandle(u32 bytes) {
  ++g_calls.handlesMade;
  g_calls.handleSizes.push_back(bytes);
  return g_toolbox.NewHandle(bytes);
}
void DisposeHandle(QtHandle handle) {
  ++g_calls.handlesDisposed;
  g_toolbox.DisposeHandle(handle);
}

// Stores the built file under its name and replaces one already there, which lets loops use the
// same name for every case. Returns the stored bytes, not a copy.
const std::vector<u8>& AddFile(const std::string& name, const TestMovMovie& movie) {
  return TestMemoryFiles::Files()[name] = BuildMovFile(movie);
}

// Puts the test record in the readers' place for the length of one case. SetUp installs it and
// clears the shared state; TearDown checks that makes and releases balance, then shuts the
// environment down and gives the former record back. Cases must close their readers before they
// end.
class QtReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MovToolboxFill(&g_toolbox, TestMemoryFiles::System());
    // The copy comes first and the wrappers are laid over it, so entries without a wrapper, such
    // as LockPixels or MovieDuration, remain the toolbox's.
    g_test = g_toolbox;
    g_test.StartFramework = StartFramework;
    g_test.StopFramework = StopFramework;
    g_test.StartToolbox = StartToolbox;
    g_test.StopToolbox = StopToolbox;
    g_test.ExpandPath = ExpandPath;
    g_test.CreateIdleWindow = CreateIdleWindow;
    g_test.DestroyIdleWindow = DestroyIdleWindow;
    g_test.DispatchWaitingMessages = Dispatch;
    g_test.OpenMovieFile = OpenMovieFile;
    g_test.NewMovieFromFile = NewMovieFromFile;
    g_test.DisposeMovie = DisposeMovie;
    g_test.FindTrack = FindTrack;
    g_test.NextSampleTime = NextSampleTime;
    g_test.MovieDisplayBounds = MovieDisplayBounds;
    g_test.DisposeRegion = DisposeRegion;
    g_test.NewWorldOnBuffer = NewWorldOnBuffer;
    g_test.DisposeWorld = DisposeWorld;
    g_test.NewHandle = NewHandle;
    g_test.DisposeHandle = DisposeHandle;
    previous_ = QtPlatformUse(&g_test);
    // The environment outlives a reader, and a failed start is remembered, so a state left by
    // earlier code must be dropped here. It comes before the counters are cleared because shutting
    // down may itself call the counting entries.
    QORQTShutdown();
    g_calls = Calls();
    g_startFrameworkResult = g_startToolboxResult = g_openResult = 0;
    g_hideVideoMedia = false;
    g_nextSampleAnswer = -1;
    g_messages.clear();
    TestMemoryFiles::Files().clear();
  }
  void TearDown() override {
    // Whatever the readers made, they gave back.
    EXPECT_EQ(TestMemoryFiles::OpenCount(), 0);
    // Checked before the shutdown below, so closing the readers must have released these; what the
    // shutdown would do cannot hide a leak.
    EXPECT_EQ(g_calls.moviesMade, g_calls.moviesDisposed);
    EXPECT_EQ(g_calls.regionsMade, g_calls.regionsDisposed);
    EXPECT_EQ(g_calls.worldsMade, g_calls.worldsDisposed);
    EXPECT_EQ(g_calls.handlesMade, g_calls.handlesDisposed);
    // Must run while g_test is still in use: the idle window was made by its entry and has to go
    // back to DestroyIdleWindow, not to the record that is restored next.
    QORQTShutdown();
    QtPlatformUse(previous_);
  }
  const QtPlatform* previous_ = nullptr;
};

// 600 units a second, 150 pictures of 20 units: 3000 units.
TestMovMovie FiveSecondMovie(u32 width = 2, u32 height = 2, u32 depth = 24) {
  TestMovMovie m;
  m.Tracks.push_back(TestPictureTrack(width, height, depth, 150));
  return m;
}

// The frame that the picture shows, by its first pixel (-1: none matches).
int FrameShown(const QTFile* q, u32 frames) {
  // Compares blue, green and red of the top left pixel and ignores alpha, so it works for 24-bit
  // and 32-bit pictures. The lowest matching frame wins, which makes the answer meaningful only
  // while the frames searched differ in that pixel.
  for (u32 f = 0; f < frames; ++f) {
    const u32 argb = TestPixelArgb(f, 0, 0);
    if (q->Pixels[0] == u8(argb) && q->Pixels[1] == u8(argb >> 8) && q->Pixels[2] == u8(argb >> 16))
      return int(f);
  }
  return -1;
}

TEST_F(QtReaderTest, CountsFramesAndWalksToEachFramesTime) {
  AddFile("a.mov", FiveSecondMovie());
  QTFile* q = QTFileOpen("a.mov", 0, 0, Record);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->FrameCount, 150u);
  // The numerator is the frame count times the time scale, 150 x 600 = 90000, over the duration of
  // 3000: 30 frames a second, left unreduced because it fits.
  EXPECT_EQ(q->Rate.Num, 90000);
  EXPECT_EQ(q->Rate.Den, 3000u);
  EXPECT_EQ(q->Duration, 3000u);
  EXPECT_EQ(q->Width, 2u);
  EXPECT_EQ(q->Height, 2u);
  EXPECT_EQ(q->Pitch, 8u);
  EXPECT_EQ(q->BitsPerPixel, 32u);
  EXPECT_EQ(q->HasAlpha, 0u);
  EXPECT_EQ(q->HasSound, 0u);
  EXPECT_EQ(q->Pixels, q->Picture);
  // The steps run on one open file and depend on their order: a step without a goto shows the
  // frame after the one before it. After the goto to 10 at time 200, the next get comes at 220
  // with frame 11. The last step asks for frame 200 of 150 and must land on 149.
  struct Step {
    int gotoFrame;  // -1: none
    u32 time;
    int shown;
  } steps[] = {{-1, 0, 0}, {-1, 20, 1}, {-1, 40, 2}, {10, 200, 10}, {-1, 220, 11},
               {3, 60, 3}, {149, 2980, 149}, {200, 2980, 149}};
  for (const Step& s : steps) {
    if (s.gotoFrame >= 0) QTFileGoto(q, u32(s.gotoFrame));
    EXPECT_EQ(QTFileGet(q), 0u);
    EXPECT_EQ(q->CurrentTime, s.time) << "goto " << s.gotoFrame;
    EXPECT_EQ(FrameShown(q, 150), s.shown) << "goto " << s.gotoFrame;
    EXPECT_EQ(q->FrameDataSize, 12u) << "one 2x2 picture per frame span";
  }
  // One round of waiting messages for each QTFileGet. The total would be higher if opening or
  // going to a frame dispatched any as well.
  EXPECT_EQ(g_calls.dispatches, int(sizeof steps / sizeof steps[0]));
  QTFileClose(q);
  EXPECT_TRUE(g_messages.empty());
}

// Frame times and rates whose products do not fit 32 bits.
TEST_F(QtReaderTest, LongMoviesKeepExactTimesAndRates) {
  TestMovMovie m;
  m.TimeScale = 1000000;
  m.Tracks.push_back(TestPictureTrack(2, 2, 24, 150));
  m.Tracks[0].MediaTimeScale = 1000000;
  m.Tracks[0].SampleDuration = 14000000;  // 150 x 14 s: 2.1e9 units
  AddFile("long.mov", m);
  QTFile* q = QTFileOpen("long.mov", 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Duration, 2100000000u);
  // 150 frames x 1000000 units still fits a signed 32-bit numerator, so the rate is kept
  // unreduced, unlike in the second movie below.
  EXPECT_EQ(q->Rate.Num, 150000000);
  EXPECT_EQ(q->Rate.Den, 2100000000u);
  QTFileGoto(q, 149);
  QTFileGet(q);
  // 2086000000 is close to the top of 32 bits. A product of the frame number and the duration, 149
  // x 2100000000, is far beyond it and would give a wrong time if it were cut short.
  EXPECT_EQ(q->CurrentTime, 149u * 14000000);
  EXPECT_EQ(FrameShown(q, 150), 149);
  QTFileClose(q);

  // 90000 x 100000 frames does not fit a numerator: reduced by the common divisor.
  TestMovMovie many;
  many.TimeScale = 90000;
  many.Tracks.push_back(TestPictureTrack(1, 1, 24, 100000));
  many.Tracks[0].MediaTimeScale = 90000;
  many.Tracks[0].SampleDuration = 3000;
  AddFile("many.mov", many);
  q = QTFileOpen("many.mov", 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->FrameCount, 100000u);
  // 100000 x 90000 is 9000000000 and the duration is 100000 x 3000 = 300000000. Dividing both by
  // 300000000 leaves 30 over 1.
  EXPECT_EQ(q->Rate.Num, 30);
  EXPECT_EQ(q->Rate.Den, 1u);
  QTFileClose(q);
}

TEST_F(QtReaderTest, PicturesArriveAsBlueGreenRedAlpha) {
  for (u32 depth : {24u, 32u}) {
    AddFile("p.mov", FiveSecondMovie(3, 2, depth));
    QTFile* q = QTFileOpen("p.mov", 0, 0, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->HasAlpha, depth == 32 ? 1u : 0u);
    // A frame other than the first gives a pattern that a buffer left at its starting contents
    // would not match.
    QTFileGoto(q, 7);
    QTFileGet(q);
    for (u32 y = 0; y < 2; ++y)
      for (u32 x = 0; x < 3; ++x) {
        const u32 argb = TestPixelArgb(7, x, y);
        // Rows are stepped by Pitch and run from the top, four bytes to a pixel.
        const u8* p = q->Pixels + y * q->Pitch + x * 4;
        EXPECT_EQ(p[0], u8(argb)) << depth << " " << x << "," << y;
        EXPECT_EQ(p[1], u8(argb >> 8));
        EXPECT_EQ(p[2], u8(argb >> 16));
        // A 24-bit picture has no alpha of its own and must come out opaque, while a 32-bit one
        // keeps the stored value.
        EXPECT_EQ(p[3], depth == 32 ? u8(argb >> 24) : 0xFF);
      }
    QTFileClose(q);
  }
}

TEST_F(QtReaderTest, MovieWithoutVideoMediaCountsFramesFromItsDuration) {
  AddFile("a.mov", FiveSecondMovie());
  struct Case {
    // Decides how frames are counted. With 0xFFFFFFFF there is no next sample, and the duration is
    // multiplied by the rate passed in. With 1 the passed 24/1 is set aside for 30000/1001:
    // 90000000 / 600600 is 149.8, cut to 149. With 20 the samples are counted, 3000 / 20 = 150.
    s64 nextAfterZero;
    s32 rateNum;
    u32 rateDen;
    u32 frames;
  } cases[] = {
      {0xFFFFFFFF, 0, 0, 75},    // 3000 x 15 / 600
      {0xFFFFFFFF, 24, 0, 75},   // either part 0: 15/1
      {0xFFFFFFFF, 24, 1, 120},  // 3000 x 24 / 600
      {0xFFFFFFFF, 30000, 1001, 149},
      {1, 24, 1, 149},           // 3000 x 30000 / (600 x 1001), truncated
      {20, 24, 1, 150},          // the samples themselves
  };
  // Stays set for the whole loop; SetUp clears it for the next case.
  g_hideVideoMedia = true;
  for (const Case& c : cases) {
    g_nextSampleAnswer = c.nextAfterZero;
    QTFile* q = QTFileOpen("a.mov", c.rateNum, c.rateDen, nullptr);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->FrameCount, c.frames) << c.nextAfterZero << " " << c.rateNum << "/" << c.rateDen;
    // The rate follows from the count found, not from the rate passed in: 75 frames give 45000
    // over 3000, which is 15 a second.
    EXPECT_EQ(q->Rate.Num, s32(600 * c.frames));
    EXPECT_EQ(q->Rate.Den, 3000u);
    QTFileClose(q);
  }
}

TEST_F(QtReaderTest, RefusesMoviesItCannotShow) {
  // The widest picture that is taken; the next file, one pixel wider, is the first to be refused.
  // The pair pins the limit from both sides.
  AddFile("4095.mov", [] {
    TestMovMovie m;
    m.Tracks.push_back(TestPictureTrack(4095, 1, 24, 1));
    return m;
  }());
  AddFile("4096.mov", [] {
    TestMovMovie m;
    m.Tracks.push_back(TestPictureTrack(4096, 1, 24, 1));
    return m;
  }());
  AddFile("no-frames.mov", [] {
    TestMovMovie m;
    // Set by hand because a track without samples adds no length. The movie then has a duration,
    // and the lack of pictures is what is left to refuse it for.
    m.Duration = 3000;
    m.Tracks.push_back(TestPictureTrack(2, 2, 24, 0));
    return m;
  }());
  AddFile("sound.mov", [] {
    TestMovMovie m;
    m.Tracks.push_back(TestSoundTrack(TestFourCC("sowt"), 1, 16, 8000, 800));
    return m;
  }());
  // A hundred letters, so the file opens but holds no movie; together with the missing name it
  // covers both ways to get no movie at all.
  TestMemoryFiles::Files()["text.mov"] = std::vector<u8>(100, 'x');
  QTFile* wide = QTFileOpen("4095.mov", 0, 0, nullptr);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->Pitch, 4095u * 4);
  QTFileClose(wide);
  for (const char* name : {"4096.mov", "no-frames.mov", "sound.mov", "text.mov", "missing.mov"})
    EXPECT_EQ(QTFileOpen(name, 0, 0, Record), nullptr) << name;
  // None of these refusals calls the report function, although one was passed; a bad name is the
  // case that does.
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(QtReaderTest, TheBoundsRegionIsDisposed) {
  AddFile("a.mov", FiveSecondMovie());
  QTFile* q = QTFileOpen("a.mov", 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  // Both counts are read while the file is still open, so the region must be given back during the
  // open and not kept until the close.
  EXPECT_EQ(g_calls.regionsMade, 1);
  EXPECT_EQ(g_calls.regionsDisposed, 1);
  QTFileClose(q);
}

// Asks the toolbox's record directly, so the answer does not depend on entries a case has
// replaced. The device is fetched because the call returns both, and is then dropped.
QtWorld CurrentPortNow() {
  QtWorld port;
  QtDevice device;
  g_toolbox.CurrentPort(&port, &device);
  return port;
}

// Each step of the open that can fail after the movie is made leaves nothing behind.
TEST_F(QtReaderTest, AFailedOpenReleasesWhatItMade) {
  AddFile("a.mov", FiveSecondMovie());
  // Taken before any open: the reader may switch the drawing port while it sets up its world, and
  // a failed open must leave the port as it found it.
  const QtWorld before = CurrentPortNow();
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing and change the global
    // g_test.
    void (*breakIt)();
  } cases[] = {
      {"no bounds", [] { g_test.MovieDisplayBounds = [](QtMovie, u32, u32) -> QtRegion { return nullptr; }; }},
      {"no world", [] {
         // Replaces the counting wrapper too, so a world that was refused is not counted as made
         // and the balance below still holds.
         g_test.NewWorldOnBuffer = [](QtWorld*, u32, const QtRect*, void*, u32) { return s32(kQtOutOfMemory); };
       }},
      {"pixels not locked", [] { g_test.LockPixels = [](QtPixels) { return false; }; }},
      {"no visual track", [] {
         // Answers null to both kinds of search, by media type and by characteristic, unlike
         // g_hideVideoMedia, which leaves the second working.
         g_test.FindTrack = [](QtMovie, u32, u32, u32) -> QtTrack { return nullptr; };
       }},
      {"no duration", [] { g_test.MovieDuration = [](QtMovie) { return 0u; }; }},
  };
  // Copied after SetUp, so it contains the counting wrappers. Restoring it after each case keeps
  // the breakages from adding up, which would let an earlier one hide whether a later one is
  // handled.
  const QtPlatform intact = g_test;
  for (const Case& c : cases) {
    c.breakIt();
    EXPECT_EQ(QTFileOpen("a.mov", 0, 0, Record), nullptr) << c.name;
    EXPECT_EQ(g_calls.moviesMade, g_calls.moviesDisposed) << c.name;
    EXPECT_EQ(g_calls.worldsMade, g_calls.worldsDisposed) << c.name;
    EXPECT_EQ(CurrentPortNow(), before) << c.name;
    g_test = intact;
  }
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(QtReaderTest, OnlyABadNameIsReported) {
  AddFile("a.mov", FiveSecondMovie());
  // Other errors, such as the file not being found further down, must stay silent even with a
  // report function present.
  g_openResult = kQtBadName;
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, Record), nullptr);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0].text, kQtBadNameWarning);
  EXPECT_EQ(g_messages[0].level, 4);
  // A null report function must be accepted for the very error that would be reported.
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, nullptr), nullptr);
  g_openResult = kQtFileNotFound;
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, Record), nullptr);
  // The sound reader reports none of them.
  g_openResult = kQtBadName;
  EXPECT_EQ(QTSFileOpen("a.mov", 0, Record), nullptr);
  // Still the single message from the first open: the calls after it added nothing.
  EXPECT_EQ(g_messages.size(), 1u);
}

TEST_F(QtReaderTest, AFailedStartIsNotRetriedUntilShutdown) {
  AddFile("a.mov", FiveSecondMovie());
  g_startFrameworkResult = -1;
  // The picture reader meets the failure first. The sound reader shares the environment, so its
  // open below must fail without a second attempt, and the start count stays at 1.
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, nullptr), nullptr);
  EXPECT_EQ(QTSFileOpen("a.mov", 0, nullptr), nullptr);
  EXPECT_EQ(g_calls.startFramework, 1);
  EXPECT_EQ(QtEnvironmentState(), u32(kQtEnvironmentFailed));
  g_startFrameworkResult = 0;
  // The framework would start now, but the failed state is remembered and no start is tried until
  // a shutdown clears it.
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, nullptr), nullptr) << "still failed";
  QORQTShutdown();
  EXPECT_EQ(g_calls.stopFramework, 0) << "a failed start has nothing to stop";
  EXPECT_EQ(QtEnvironmentState(), u32(kQtEnvironmentOff));

  // A toolbox that does not start stops the framework again.
  g_startToolboxResult = -2;
  EXPECT_EQ(QTFileOpen("a.mov", 0, 0, nullptr), nullptr);
  // The second start succeeded and the toolbox's did not, so the framework is stopped once. No
  // idle window has been made by then, which fixes the order: framework, toolbox, window.
  EXPECT_EQ(g_calls.startFramework, 2);
  EXPECT_EQ(g_calls.stopFramework, 1);
  EXPECT_EQ(g_calls.idleMade, 0);
  // Clears the failed state again; without it the opens below would be refused although both
  // starts now succeed.
  QORQTShutdown();

  g_startToolboxResult = 0;
  QTFile* q = QTFileOpen("a.mov", 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  QTFile* r = QTFileOpen("a.mov", 0, 0, nullptr);
  ASSERT_NE(r, nullptr);
  // Two open files share one environment: a single further start and a single window serve both.
  EXPECT_EQ(g_calls.startFramework, 3);
  EXPECT_EQ(g_calls.idleMade, 1);
  EXPECT_EQ(QtIdleWindow(), &g_idleWindow);
  QTFileClose(q);
  QTFileClose(r);
  QORQTShutdown();
  EXPECT_EQ(g_calls.idleDestroyed, 1);
  // One and not two: the toolbox start that failed earlier was never followed by a stop. The
  // framework's two stops are the one that undid that failure and the one from this shutdown.
  EXPECT_EQ(g_calls.stopToolbox, 1);
  EXPECT_EQ(g_calls.stopFramework, 2);
  EXPECT_EQ(QtIdleWindow(), nullptr);
}

// ---- QTSFile

TestMovMovie VideoAndSound(u32 format, u32 channels, u32 bits, u32 rate, u32 frames) {
  // Track 0 is the five seconds of pictures and track 1 the sound; later cases change the tracks
  // by these positions.
  TestMovMovie m = FiveSecondMovie();
  m.Tracks.push_back(TestSoundTrack(format, channels, bits, rate, frames));
  return m;
}

// The whole track as the reader hands it out, in pieces of `piece` bytes.
std::vector<u8> ReadAll(QTSFile* s, u32 piece) {
  // Adds up whatever sizes the reader returns, so a short answer is accepted as long as it is not
  // empty.
  std::vector<u8> out;
  std::vector<u8> buf(piece);
  while (out.size() < s->TotalBytes) {
    // Never asks past TotalBytes, because the reader answers there with silence, which would be
    // added to the result as if it were sound.
    const u32 want = u32(std::min<size_t>(piece, s->TotalBytes - out.size()));
    const u32 n = QTSFileGet(s, buf.data(), want);
    EXPECT_GT(n, 0u);
    // EXPECT_GT does not stop the function, so without this break an empty answer would loop for
    // ever.
    if (n == 0) break;
    out.insert(out.end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

// Little-endian PCM, 8-bit samples unsigned, from the stored bytes; 24-bit samples by their
// top 16 bits.
std::vector<u8> ExpectedPcm(const TestMovTrack& t) {
  // The two 16-bit and 24-bit orders differ by this flag; for 8-bit samples the test further down
  // is whether the format is "raw ".
  const bool big = t.Format == TestFourCC("twos");
  if (t.Bits == 24) {
    std::vector<u8> pcm;
    for (size_t i = 0; i + 3 <= t.Sound.size(); i += 3) {
      // The middle byte is the low byte of the result in both orders. The high byte is the first
      // stored one in "twos" and the third in "sowt"; the lowest eight bits are dropped.
      pcm.push_back(t.Sound[i + 1]);
      pcm.push_back(big ? t.Sound[i] : t.Sound[i + 2]);
    }
    return pcm;
  }
  std::vector<u8> pcm = t.Sound;
  for (size_t i = 0; i < pcm.size(); ++i) {
    // Flipping the lowest bit of the index swaps the bytes of each pair: 0 takes 1, 1 takes 0, 2
    // takes 3.
    if (t.Bits == 16 && big) pcm[i] = t.Sound[i ^ 1];
    // Signed samples move to unsigned by adding 128 modulo 256: 0 becomes 0x80 and 0xFF, which is
    // -1, becomes 0x7F. "raw " is unsigned already.
    if (t.Bits == 8 && t.Format != TestFourCC("raw ")) pcm[i] = u8(t.Sound[i] + 128);
  }
  return pcm;
}

TEST_F(QtReaderTest, SoundFormatTotalsAndTimes) {
  AddFile("s.mov", VideoAndSound(TestFourCC("twos"), 2, 16, 22050, 22050));
  QTSFile* s = QTSFileOpen("s.mov", 0, Record);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->SampleRate, 22050u);
  EXPECT_EQ(s->BitsPerSample, 16u);
  EXPECT_EQ(s->Channels, 2u);
  EXPECT_EQ(s->BytesPerFrame, 4u);
  // 22050 frames of 4 bytes, the length of the sound track itself. Duration below is the movie's,
  // five times as long.
  EXPECT_EQ(s->TotalBytes, 88200u);
  EXPECT_EQ(s->VideoFramesTimesScale, 150u * 600);
  EXPECT_EQ(s->TimeScale, 22050u);
  // 3000 movie units at 600 a second are 110250 units at 22050 a second.
  EXPECT_EQ(s->Duration, 3000u * 22050 / 600) << "the movie's five seconds in the sound's scale";
  EXPECT_EQ(s->FullDuration, s->Duration);
  // Two seconds of sound: 2 x 22050 x 16 x 2 / 8.
  EXPECT_NE(std::find(g_calls.handleSizes.begin(), g_calls.handleSizes.end(), 176400u),
            g_calls.handleSizes.end());
  // The position is given in milliseconds and the answer is in sound frames: 1500 x 22050 / 1000 =
  // 33075. The sound has 22050 frames, so a position past its end is answered without being cut
  // back.
  EXPECT_EQ(QTSFileGoto(s, 1500), 33075u);
  QTSFileClose(s);
  EXPECT_TRUE(g_messages.empty());

  AddFile("s44.mov", VideoAndSound(TestFourCC("sowt"), 1, 8, 44100, 100000));
  s = QTSFileOpen("s44.mov", 1, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(QTSFileGoto(s, 1500), 66150u);
  std::vector<u8> got(300);
  ASSERT_EQ(QTSFileGet(s, got.data(), 300), 300u);
  const std::vector<u8> pcm = ExpectedPcm(TestSoundTrack(TestFourCC("sowt"), 1, 8, 44100, 100000));
  // At one channel of 8 bits a frame is one byte, so frame 66150 is also the byte offset. An error
  // in scaling the position would compare the wrong stretch.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), pcm.begin() + 66150));
  QTSFileClose(s);
}

TEST_F(QtReaderTest, PcmComesLittleEndianThenSilence) {
  struct Case {
    const char* format;
    u32 channels, bits;
    u8 silence;
  } cases[] = {{"twos", 2, 16, 0}, {"sowt", 1, 16, 0}, {"raw ", 1, 8, 0x80},
               {"twos", 2, 8, 0x80}, {"sowt", 1, 8, 0x80}, {"twos", 2, 24, 0}, {"sowt", 1, 24, 0}};
  for (const Case& c : cases) {
    // Built with the same arguments as the track in the file, so its bytes are the stored ones and
    // ExpectedPcm can be worked out apart from the reader.
    const TestMovTrack track = TestSoundTrack(TestFourCC(c.format), c.channels, c.bits, 8000, 20000);
    AddFile("s.mov", VideoAndSound(TestFourCC(c.format), c.channels, c.bits, 8000, 20000));
    QTSFile* s = QTSFileOpen("s.mov", 0, nullptr);
    ASSERT_NE(s, nullptr) << c.format;
    // Deeper samples come at 16 bits, the most the sound input takes.
    EXPECT_EQ(s->BitsPerSample, c.bits == 24 ? 16u : c.bits) << c.format;
    EXPECT_EQ(s->TotalBytes, 20000u * c.channels * (c.bits == 8 ? 1 : 2)) << c.format;
    // An odd piece size cuts through 16-bit samples and whole frames, so the reader must go on
    // from the exact byte where the last piece stopped.
    EXPECT_EQ(ReadAll(s, 999), ExpectedPcm(track)) << c.format << " " << c.bits;
    // After the end: 16 bytes of silence, never more than asked.
    std::vector<u8> tail(100, 0x55);
    // The buffer is filled with 0x55 beforehand, so byte 16 shows whether anything was written
    // beyond the 16 returned. Silence is 0x80 for unsigned 8-bit samples and 0 for 16-bit ones.
    ASSERT_EQ(QTSFileGet(s, tail.data(), 100), 16u);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(tail[i], c.silence) << c.format;
    EXPECT_EQ(tail[16], 0x55);
    EXPECT_EQ(QTSFileGet(s, tail.data(), 5), 5u);
    // Going back reads the sound again.
    EXPECT_EQ(QTSFileGoto(s, 0), 0u);
    // Another piece size for the second pass, so the result cannot depend on where the pieces were
    // cut.
    EXPECT_EQ(ReadAll(s, 4096), ExpectedPcm(track)) << c.format << " again";
    QTSFileClose(s);
  }
}

TEST_F(QtReaderTest, TracksCountAmongTheAudibleOnes) {
  TestMovMovie m = FiveSecondMovie();
  m.Tracks.push_back(TestSoundTrack(TestFourCC("sowt"), 1, 16, 8000, 800));
  m.Tracks.push_back(TestSoundTrack(TestFourCC("raw "), 2, 8, 11025, 800));
  AddFile("two.mov", m);
  // Tracks are numbered from 1 and 0 also means the first, so both give 8000. A rate of 0 marks
  // the number that has no track and must fail to open.
  struct Case {
    u32 track, rate;
  } cases[] = {{0, 8000}, {1, 8000}, {2, 11025}, {3, 0}};
  for (const Case& c : cases) {
    QTSFile* s = QTSFileOpen("two.mov", c.track, nullptr);
    if (!c.rate) {
      EXPECT_EQ(s, nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr) << c.track;
    EXPECT_EQ(s->SampleRate, c.rate) << c.track;
    QTSFileClose(s);
  }
  // A movie without video reports no video frames.
  TestMovMovie soundOnly;
  soundOnly.Tracks.push_back(TestSoundTrack(TestFourCC("sowt"), 1, 16, 8000, 800));
  AddFile("sound.mov", soundOnly);
  QTSFile* s = QTSFileOpen("sound.mov", 0, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->VideoFramesTimesScale, 0u);
  QTSFileClose(s);
}

TEST_F(QtReaderTest, ExporterFailuresAreReportedAndReleased) {
  AddFile("s.mov", VideoAndSound(TestFourCC("sowt"), 1, 16, 8000, 8000));
  const QtPlatform intact = g_test;
  char renderText[1024];
  // The same text the reader should build. The number has to be that of kQtUnsupportedData, which
  // the third case returns from the render.
  snprintf(renderText, sizeof renderText, kQtRenderFailedWarning, -2010);
  struct Case {
    const char* name;
    void (*breakIt)();
    const char* message;  // null: none
  } cases[] = {
      {"no exporter", [] { g_test.OpenExporter = [](u32, u32) -> QtExporter { return nullptr; }; },
       kQtNoExporterWarning},
      {"description refused", [] {
         g_test.ExporterSetDescription = [](QtExporter, QtHandle, u32) { return s32(kQtBadParameter); };
       }, nullptr},
      {"render fails", [] {
         // An error from the render reaches the caller as a failed open, so opening a sound
         // already renders some of it.
         g_test.RenderTrack = [](QtMovie, QtTrack, u32, QtHandle, u32, u32, QtExporter) {
           return s32(kQtUnsupportedData);
         };
       }, renderText},
  };
  for (const Case& c : cases) {
    // Messages from an earlier case would spoil the count of one; the counters of g_calls run on,
    // since it is their balance that is compared.
    g_messages.clear();
    c.breakIt();
    EXPECT_EQ(QTSFileOpen("s.mov", 0, Record), nullptr) << c.name;
    if (c.message) {
      ASSERT_EQ(g_messages.size(), 1u) << c.name;
      EXPECT_EQ(g_messages[0].text, c.message);
      EXPECT_EQ(g_messages[0].level, 4);
    } else {
      EXPECT_TRUE(g_messages.empty()) << c.name;
    }
    EXPECT_EQ(g_calls.handlesMade, g_calls.handlesDisposed) << c.name;
    EXPECT_EQ(g_calls.moviesMade, g_calls.moviesDisposed) << c.name;
    g_test = intact;
  }
  // Shows that the failures above came from the replaced entries and not from the file or from
  // something the failed opens left behind.
  QTSFile* s = QTSFileOpen("s.mov", 0, nullptr);
  ASSERT_NE(s, nullptr) << "the record restored";
  QTSFileClose(s);
}

// Renders through the toolbox, then rewrites the sound header into another of the kinds the
// reader takes apart.
enum HeaderKind { kExtended, kStandard, kCompressed, kCountTooLarge, kSampleAddress };
// Read by RenderAs at every render, so it has to be set before the open, which renders too, and
// left alone while the sound is read.
HeaderKind g_headerKind;

// Stands in for RenderTrack. The real render supplies correct samples, and then the header in
// front of them is altered, so the expected sound stays the same for the kinds that can be read.
s32 RenderAs(QtMovie movie, QtTrack track, u32 type, QtHandle h, u32 start, u32 duration, QtExporter e) {
  const s32 r = g_toolbox.RenderTrack(movie, track, type, h, start, duration, e);
  if (r != kQtNoError) return r;
  u32 at;
  EXPECT_EQ(g_toolbox.FindSoundHeader(h, &at), kQtNoError);
  // The header is found by its offset in the handle. Fields are copied with memcpy because their
  // addresses need not be aligned for a u32.
  u8* header = h->Data + at;
  u32 frames;
  memcpy(&frames, header + kQtSoundHeaderFramesOffset, 4);
  const u32 bytes = frames * 2;  // 16-bit mono
  switch (g_headerKind) {
    case kExtended: break;
    case kStandard:
      // The samples move to where the standard header has them; memmove is needed because source
      // and target may overlap. Length and encode byte then follow, and the handle's size is set
      // to end with the last sample.
      memmove(header + kQtStandardSamplesOffset, header + kQtExtendedSamplesOffset, bytes);
      memcpy(header + kQtSoundHeaderLengthOffset, &bytes, 4);
      header[kQtSoundHeaderEncodeOffset] = kQtStandardSoundHeader;
      h->Size = at + kQtStandardSamplesOffset + bytes;
      break;
    // The encode byte alone changes and the samples remain plain PCM. The reader then has to ask
    // CompressionInfo for the size of a frame, which CompressedInfo answers.
    case kCompressed: header[kQtSoundHeaderEncodeOffset] = 0xFE; break;
    case kCountTooLarge: {
      // Claims 5000 frames, 10000 bytes, that the render did not produce. The reader must hold
      // itself to what the handle contains, or the sound would not match.
      const u32 more = frames + 5000;
      memcpy(header + kQtSoundHeaderFramesOffset, &more, 4);
      break;
    }
    case kSampleAddress: {
      // A nonzero address in the header's first field says that the samples are elsewhere. Nothing
      // lies at this address, so a reader that followed it would not get away with it.
      const u32 address = 0x10000;
      memcpy(header, &address, 4);
      break;
    }
  }
  return kQtNoError;
}

// Two bytes a frame matches the 16-bit mono track of the test; the other fields are left as the
// caller passed them.
s32 CompressedInfo(QtHandle, u32, QtCompressionInfo* info) {
  info->BytesPerFrame = 2;
  return kQtNoError;
}

TEST_F(QtReaderTest, SoundHeadersOfEachKindAreTakenApartInsideTheHandle) {
  const TestMovTrack track = TestSoundTrack(TestFourCC("sowt"), 1, 16, 8000, 20000);
  AddFile("s.mov", VideoAndSound(TestFourCC("sowt"), 1, 16, 8000, 20000));
  g_test.RenderTrack = RenderAs;
  g_test.CompressionInfo = CompressedInfo;
  // The four kinds that must give the full sound. kSampleAddress is handled after the loop because
  // its right outcome is silence.
  for (HeaderKind kind : {kExtended, kStandard, kCompressed, kCountTooLarge}) {
    g_headerKind = kind;
    QTSFile* s = QTSFileOpen("s.mov", 0, nullptr);
    ASSERT_NE(s, nullptr) << kind;
    EXPECT_EQ(ReadAll(s, 3000), ExpectedPcm(track)) << kind;
    QTSFileClose(s);
  }
  // Samples somewhere else than inside the handle are not read: silence.
  g_headerKind = kSampleAddress;
  QTSFile* s = QTSFileOpen("s.mov", 0, nullptr);
  ASSERT_NE(s, nullptr);
  std::vector<u8> buf(100, 0x55);
  // The same answer as after the end of a sound: 16 bytes of silence, though none of the track has
  // been read.
  EXPECT_EQ(QTSFileGet(s, buf.data(), 100), 16u);
  EXPECT_EQ(buf[0], 0);
  QTSFileClose(s);
}

// ---- Pictures of each coding, their track's size, tracks set aside and edits

// The picture the reader holds, pixel (x, y), as 0xAARRGGBB.
u32 PixelAt(const QTFile* q, u32 x, u32 y) {
  // Put together from single bytes, so the result does not depend on the byte order of the
  // machine.
  const u8* p = q->Pixels + y * q->Pitch + x * 4;
  return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

// Leaves out any padding between rows, so the result can be compared directly with a packed
// picture of Width x Height.
std::vector<u32> PictureOf(const QTFile* q) {
  std::vector<u32> all;
  for (u32 y = 0; y < q->Height; ++y)
    for (u32 x = 0; x < q->Width; ++x) all.push_back(PixelAt(q, x, y));
  return all;
}

// Frame f of the test pattern as 0xAARRGGBB rows (alpha 255 for 24-bit pictures).
std::vector<u32> PatternPixels(u32 frame, u32 width, u32 height, u32 depth) {
  // Row 0 is the top one. Alpha is forced to 255 for 24-bit pictures because the reader hands them
  // out opaque, whatever the pattern's own alpha is.
  std::vector<u32> all;
  for (u32 y = 0; y < height; ++y)
    for (u32 x = 0; x < width; ++x)
      all.push_back(depth == 32 ? TestPixelArgb(frame, x, y) : TestPixelArgb(frame, x, y) | 0xFF000000u);
  return all;
}

// A JPEG or PNG file of frame f of the test pattern, written by the imaging kit.
std::vector<u8> EncodedPattern(const KitFormat& kit, u32 frame, u32 width, u32 height) {
  KitImage image{};
  EXPECT_EQ(allocimage(&image, s32(width), s32(height), 24), KIT_OK);
  const std::vector<u32> pixels = PatternPixels(frame, width, height, 24);
  for (u32 y = 0; y < height; ++y) {
    // The kit's image is filled from the bottom row up: in a picture of height 7, row 0 of the
    // pattern goes to row 6 in memory. Filled the other way, the file would hold the picture
    // upside down.
    u8* row = image.Pixels + size_t(height - 1 - y) * image.Pitch;
    for (u32 x = 0; x < width; ++x) {
      const u32 p = pixels[y * width + x];
      row[3 * x] = u8(p), row[3 * x + 1] = u8(p >> 8), row[3 * x + 2] = u8(p >> 16);
    }
  }
  OutBuffer out;
  // The setting is chosen by the first letter of the kit's name: 90 for JPEG, 0 otherwise. JPEG
  // loses detail, so its pictures are compared with KitDecoded and not with the pattern.
  EXPECT_EQ(kit.save(&image, kit.name[0] == 'J' ? 90 : 0, &out), KIT_OK);
  freeimage(&image);
  return std::vector<u8>(out.Data(), out.Data() + out.Size());
}

// What the kit decodes a picture file to, as 0xAARRGGBB rows with alpha 255.
std::vector<u32> KitDecoded(const KitFormat& kit, const std::vector<u8>& file, u32 width, u32 height) {
  // Gives the expected pixels for lossy files: the reader and the check decode the same bytes with
  // the same kit, so they can be compared exactly.
  KitImage image{};
  EXPECT_EQ(allocimage(&image, s32(width), s32(height), 24), KIT_OK);
  ByteView view;
  view.data = file.data();
  view.size = file.size();
  EXPECT_EQ(kit.load(view, &image, nullptr), KIT_OK);
  std::vector<u32> all;
  for (u32 y = 0; y < height; ++y) {
    // KitImageRow takes care of the stored row order, so rows are collected from the top without
    // turning the index round as in EncodedPattern.
    const u8* row = KitImageRow(&image, y);
    for (u32 x = 0; x < width; ++x)
      all.push_back(0xFF000000u | u32(row[3 * x + 2]) << 16 | u32(row[3 * x + 1]) << 8 | row[3 * x]);
  }
  freeimage(&image);
  return all;
}

TestMovTrack CompressedTrack(const KitFormat& kit, const char* format, u32 width, u32 height, u32 frames) {
  TestMovTrack t;
  t.Format = TestFourCC(format);
  t.Width = width;
  t.Height = height;
  t.Depth = 24;
  // Each sample is a complete picture file, so any frame can be decoded without the ones before
  // it.
  for (u32 f = 0; f < frames; ++f) t.Samples.push_back(EncodedPattern(kit, f, width, height));
  return t;
}

TEST_F(QtReaderTest, JpegAndPngPicturesDecodeThroughTheImagingKit) {
  struct Case {
    const KitFormat& kit;
    const char* format;
  } cases[] = {{kKitJpeg, "jpeg"}, {kKitPng, "png "}};
  for (const Case& c : cases) {
    TestMovMovie m;
    // 13 pixels of 3 bytes make 39 bytes a row, not a multiple of four, so a mix-up of row length
    // and pitch would show where rows are padded.
    m.Tracks.push_back(CompressedTrack(c.kit, c.format, 13, 7, 4));
    AddFile("c.mov", m);
    QTFile* q = QTFileOpen("c.mov", 0, 0, nullptr);
    ASSERT_NE(q, nullptr) << c.format;
    EXPECT_EQ(q->Width, 13u);
    EXPECT_EQ(q->Height, 7u);
    EXPECT_EQ(q->FrameCount, 4u);
    EXPECT_EQ(q->HasAlpha, 0u);
    // Ends with a step back from 3 to 2, so the frames are not simply read in order.
    for (u32 f : {0u, 1u, 3u, 2u}) {
      QTFileGoto(q, f);
      QTFileGet(q);
      const std::vector<u32> want = KitDecoded(c.kit, m.Tracks[0].Samples[f], 13, 7);
      EXPECT_EQ(PictureOf(q), want) << c.format << " frame " << f;
      // For PNG the decoded picture is also held against the pattern, which proves the expected
      // value itself and not just that the reader and the kit agree.
      if (c.format[0] == 'p') {
        EXPECT_EQ(want, PatternPixels(f, 13, 7, 24)) << "PNG keeps every pixel";
      }
    }
    QTFileClose(q);
  }
  // A sample that is not a picture leaves the frame before it.
  TestMovMovie m;
  m.Tracks.push_back(CompressedTrack(kKitPng, "png ", 5, 4, 3));
  // Forty equal bytes that no PNG decoder accepts. The sample keeps its place and time in the
  // track, so frame 2 after it must still come out right.
  m.Tracks[0].Samples[1].assign(40, 0x5A);
  AddFile("broken.mov", m);
  QTFile* q = QTFileOpen("broken.mov", 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  QTFileGet(q);
  QTFileGet(q);
  EXPECT_EQ(PictureOf(q), PatternPixels(0, 5, 4, 24));
  QTFileGet(q);
  EXPECT_EQ(PictureOf(q), PatternPixels(2, 5, 4, 24));
  QTFileClose(q);
}

// A track header's size other than the pictures' scales them to it, with the resampler's
// cubic filter, as the graphics input scales.
TEST_F(QtReaderTest, PicturesAreScaledToTheirTracksSize) {
  struct Case {
    u32 depth;
    bool jpeg;
    // The source is always 4 x 3. The sizes cover enlarging, shrinking, a width that stays at 4
    // while the height triples, and a JPEG picture that is decoded first.
    u32 width, height;
  } cases[] = {{24, false, 8, 6}, {32, false, 8, 6}, {24, false, 3, 2}, {24, false, 4, 9}, {24, true, 10, 5}};
  for (const Case& c : cases) {
    TestMovMovie m;
    m.Tracks.push_back(c.jpeg ? CompressedTrack(kKitJpeg, "jpeg", 4, 3, 3) : TestPictureTrack(4, 3, c.depth, 3));
    m.Tracks[0].DisplayWidth = c.width;
    m.Tracks[0].DisplayHeight = c.height;
    AddFile("scaled.mov", m);
    QTFile* q = QTFileOpen("scaled.mov", 0, 0, nullptr);
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->Width, c.width);
    ASSERT_EQ(q->Height, c.height);
    // Made once for each size and used for all three frames, with the same filter the reader is
    // expected to use; the comparison allows no difference at all.
    Resampler* r = ResamplerCreate(kResampleCubic, 4, 3, c.width, c.height);
    ASSERT_NE(r, nullptr);
    for (u32 f = 0; f < 3; ++f) {
      QTFileGet(q);
      const std::vector<u32> picture = c.jpeg ? KitDecoded(kKitJpeg, m.Tracks[0].Samples[f], 4, 3)
                                              : PatternPixels(f, 4, 3, c.depth);
      std::vector<u32> want(size_t(c.width) * c.height);
      // 16 is the length of a source row in bytes: 4 pixels of 4 bytes.
      const FrameRows rows = FrameRowsArgb(picture.data(), 16);
      Resample(r, want.data(), ptrdiff_t(c.width) * 4, &rows);
      EXPECT_EQ(PictureOf(q), want) << c.depth << " bits " << c.width << "x" << c.height << " frame " << f;
    }
    ResamplerFree(r);
    QTFileClose(q);
  }
}

// A track the toolbox cannot play is not there; the movie's other tracks read as before.
TEST_F(QtReaderTest, ATrackThatCannotPlayLeavesTheOthers) {
  TestMovMovie h264 = VideoAndSound(TestFourCC("sowt"), 1, 16, 8000, 8000);
  // Only the format code changes; the samples and times stay. The picture track is thus refused
  // for its coding, and the sound beside it must be untouched.
  h264.Tracks[0].Format = TestFourCC("avc1");
  AddFile("h264.mov", h264);
  EXPECT_EQ(QTFileOpen("h264.mov", 0, 0, nullptr), nullptr);
  QTSFile* s = QTSFileOpen("h264.mov", 0, nullptr);
  ASSERT_NE(s, nullptr);
  // The product of the frame count and the scale falls to 0 as in a movie with sound alone.
  EXPECT_EQ(s->VideoFramesTimesScale, 0u) << "the pictures are not there";
  EXPECT_EQ(ReadAll(s, 1000), ExpectedPcm(h264.Tracks[1]));
  QTSFileClose(s);

  TestMovMovie ima4 = VideoAndSound(TestFourCC("ima4"), 1, 16, 8000, 8000);
  AddFile("ima4.mov", ima4);
  EXPECT_EQ(QTSFileOpen("ima4.mov", 0, nullptr), nullptr);
  QTFile* q = QTFileOpen("ima4.mov", 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  // The unplayable sound must not be announced, or a caller would try to open it and fail.
  EXPECT_EQ(q->HasSound, 0u);
  QTFileGoto(q, 9);
  QTFileGet(q);
  EXPECT_EQ(FrameShown(q, 150), 9);
  QTFileClose(q);

  // The first visual track is the first that plays.
  TestMovMovie two;
  two.Tracks.push_back(TestPictureTrack(2, 2, 24, 150));
  two.Tracks[0].Format = TestFourCC("avc1");
  // The samples need not be pictures, since the track is set aside by its format. The count of 150
  // keeps the track as long as the one behind it.
  two.Tracks[0].Samples.assign(150, std::vector<u8>(5, 1));
  two.Tracks.push_back(TestPictureTrack(3, 3, 24, 150));
  AddFile("two.mov", two);
  q = QTFileOpen("two.mov", 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  // The width tells the two tracks apart: 2 would mean the track that cannot play was chosen.
  EXPECT_EQ(q->Width, 3u);
  QTFileGoto(q, 4);
  QTFileGet(q);
  EXPECT_EQ(FrameShown(q, 150), 4);
  QTFileClose(q);
}

// Five seconds of 150 pictures: nothing for a second, media from 1 s on for three seconds,
// then the media from its start at twice the rate for a second.
TEST_F(QtReaderTest, PicturesFollowTheirEdits) {
  TestMovMovie m = FiveSecondMovie();
  m.Duration = 3000;
  // Lengths are in the movie's 600 units a second and the media has the same scale, so 600, 1800
  // and 600 units are one, three and one seconds. The middle edit starts at media 600, which is
  // picture 30.
  m.Tracks[0].ExtraTrackBoxes = EditList({{600, -1, 0}, {1800, 600, 0x10000}, {600, 0, 0x20000}});
  AddFile("edited.mov", m);
  QTFile* q = QTFileOpen("edited.mov", 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->FrameCount, 150u);
  EXPECT_EQ(q->Duration, 3000u);
  // Frame i is at time 20 i.
  auto expected = [](u32 i) { return i < 30 ? -1 : i < 120 ? int(i) : int(2 * (i - 120)); };
  for (u32 i = 0; i < 150; ++i) {
    QTFileGet(q);
    if (expected(i) < 0) {
      // All four bytes are 0, alpha included, although the track is 24 bits deep and its pictures
      // come out opaque.
      EXPECT_EQ(PixelAt(q, 1, 1), 0u) << "frame " << i << " shows nothing";
    } else {
      EXPECT_EQ(FrameShown(q, 150), expected(i)) << "frame " << i;
    }
  }
  // Going back into the empty edit shows nothing again.
  QTFileGoto(q, 12);
  QTFileGet(q);
  // The buffer has to be cleared here: picture 58 was in it from frame 149. An empty edit differs
  // in this from a broken sample, which leaves the frame before it.
  EXPECT_EQ(PixelAt(q, 0, 0), 0u);
  QTFileGoto(q, 131);
  QTFileGet(q);
  // Frame 131 is at time 2620, 220 units into the last edit. At twice the rate that is media 440,
  // and 440 / 20 is picture 22.
  EXPECT_EQ(FrameShown(q, 150), 22);
  QTFileClose(q);
}

// Sound edited on its own: half a second of nothing, a second of the media from frame 1000 (the
// last eighth past the media's end), half a second of the media from its start at half rate.
TEST_F(QtReaderTest, SoundFollowsItsEdits) {
  TestMovMovie m = VideoAndSound(TestFourCC("sowt"), 1, 16, 8000, 8000);
  // At 8000 frames a second the edits last 4000, 8000 and 4000 frames. The second starts at frame
  // 1000 of 8000, so 7000 frames are left and the last 1000 are silent.
  m.Tracks[1].ExtraTrackBoxes = EditList({{300, -1, 0}, {600, 1000, 0x10000}, {300, 0, 0x8000}});
  AddFile("s.mov", m);
  const std::vector<u8>& stored = m.Tracks[1].Sound;
  std::vector<u8> want(4000 * 2, 0);
  want.insert(want.end(), stored.begin() + 2000, stored.end());
  want.resize(want.size() + 1000 * 2, 0);
  // At half rate each media frame is heard twice. j / 2 * 2 is the byte offset of frame j / 2 at
  // two bytes a frame: j = 5 copies frame 2 from byte 4.
  for (u32 j = 0; j < 4000; ++j) want.insert(want.end(), stored.begin() + j / 2 * 2, stored.begin() + j / 2 * 2 + 2);
  QTSFile* s = QTSFileOpen("s.mov", 0, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->TotalBytes, 16000u * 2) << "two seconds played";
  EXPECT_EQ(ReadAll(s, 999), want);
  // A second in: the media from frame 5000.
  EXPECT_EQ(QTSFileGoto(s, 1000), 8000u);
  std::vector<u8> tail(want.size() - 16000);
  u32 got = 0;
  // The reader may return less than asked, so the rest is requested until the tail is full; the
  // assertion ends the test if nothing more comes.
  while (got < tail.size()) {
    const u32 n = QTSFileGet(s, tail.data() + got, u32(tail.size()) - got);
    ASSERT_GT(n, 0u);
    got += n;
  }
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), want.begin() + 16000));
  QTSFileClose(s);

  // The pictures have no edits and read as they are.
  QTFile* q = QTFileOpen("s.mov", 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  QTFileGoto(q, 77);
  QTFileGet(q);
  EXPECT_EQ(FrameShown(q, 150), 77);
  QTFileClose(q);
}

// ---- Sounds that end early

// Renders through the toolbox, counted; the answers are kept. With g_renderNothing, a render
// that succeeds hands out a sound of no frames. Past 64 renders each fails, so that a reader
// that keeps asking ends its call (and the case fails) instead of running for hours.
struct Renders {
  // Counts every request, while answers holds just those that reached the toolbox. SetUp does not
  // clear either, so a case must reset them itself.
  int count;
  std::vector<s32> answers;
};
Renders g_renders;
bool g_renderNothing;

s32 CountedRender(QtMovie movie, QtTrack track, u32 type, QtHandle h, u32 start, u32 duration, QtExporter e) {
  // The refusal comes before the toolbox is asked and is not added to the answers.
  if (++g_renders.count > 64) return kQtInvalidMovie;
  const s32 r = g_toolbox.RenderTrack(movie, track, type, h, start, duration, e);
  g_renders.answers.push_back(r);
  if (r == kQtNoError && g_renderNothing) {
    u32 at;
    EXPECT_EQ(g_toolbox.FindSoundHeader(h, &at), kQtNoError);
    const u32 none = 0;
    // The samples stay in the handle, but the header now says there are none, which is success
    // without sound as the reader sees it.
    memcpy(h->Data + at + kQtSoundHeaderFramesOffset, &none, 4);
  }
  return r;
}

// The sound track's (the movie's last) time table given one duration for every frame.
std::vector<u8> WithSoundFrameDuration(std::vector<u8> file, u32 duration) {
  // Takes the last "stts" in the file, which belongs to the last track. The search starts at 4
  // because a box's length stands before its type, so 0 is free to mean that none was found.
  size_t at = 0;
  for (size_t i = 4; i + 4 <= file.size(); ++i)
    if (memcmp(&file[i], "stts", 4) == 0) at = i;
  EXPECT_NE(at, 0u);
  const u8* runs = &file[at + 8];
  EXPECT_EQ(u32(runs[0] << 24 | runs[1] << 16 | runs[2] << 8 | runs[3]), 1u) << "one run";
  // Counted from the type: four bytes of version and flags, the number of runs at 8, the first
  // run's frame count at 12 and its duration at 16. The value is stored with the high byte first.
  for (int k = 0; k < 4; ++k) file[at + 16 + k] = u8(duration >> (24 - 8 * k));
  return file;
}

TEST_F(QtReaderTest, ARenderThatYieldsNothingEndsTheSound) {
  const TestMovTrack track = TestSoundTrack(TestFourCC("sowt"), 1, 16, 8000, 8000);
  AddFile("s.mov", VideoAndSound(TestFourCC("sowt"), 1, 16, 8000, 8000));
  g_test.RenderTrack = CountedRender;
  g_renders = Renders();
  // Cleared here because the open renders as well and must succeed for the test to begin.
  g_renderNothing = false;
  QTSFile* s = QTSFileOpen("s.mov", 0, nullptr);
  ASSERT_NE(s, nullptr);
  // A framework that answers success with no sound: the sound ends at once.
  g_renderNothing = true;
  // Leaves out the renders made by the open, so the count is that of the reads alone.
  g_renders.count = 0;
  std::vector<u8> buf(4096, 0x55);
  EXPECT_EQ(QTSFileGet(s, buf.data(), 4096), 16u);
  EXPECT_EQ(buf[0], 0);
  // One empty render is enough to end the sound. A reader that tried again would run on to the
  // limit of 64.
  EXPECT_EQ(g_renders.count, 1);
  EXPECT_TRUE(QTSFileEnded(s));
  EXPECT_EQ(QTSFileGet(s, buf.data(), 4096), 16u);
  EXPECT_EQ(g_renders.count, 1) << "an ended sound is not rendered again";
  // Going back starts the sound again.
  g_renderNothing = false;
  // A goto must clear the ended state, not just move the position, or the read below would return
  // silence.
  EXPECT_EQ(QTSFileGoto(s, 0), 0u);
  EXPECT_FALSE(QTSFileEnded(s));
  ASSERT_EQ(QTSFileGet(s, buf.data(), 4096), 4096u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), ExpectedPcm(track).begin()));
  QTSFileClose(s);

  // Frames that each last 2^32 - 1 units: the first second holds one frame, the next span
  // none, which the toolbox refuses to render; the sound ends after the first frame.
  TestMemoryFiles::Files()["long.mov"] =
      WithSoundFrameDuration(BuildMovFile(VideoAndSound(TestFourCC("sowt"), 1, 16, 8000, 8000)), 0xFFFFFFFFu);
  s = QTSFileOpen("long.mov", 0, nullptr);
  ASSERT_NE(s, nullptr);
  g_renders = Renders();
  // One frame of 16-bit mono. The read stops short with the real sound it has; silence follows
  // with the next call.
  EXPECT_EQ(QTSFileGet(s, buf.data(), 4096), 2u);
  EXPECT_EQ(buf[0], track.Sound[0]);
  EXPECT_EQ(buf[1], track.Sound[1]);
  ASSERT_EQ(g_renders.answers.size(), 2u);
  EXPECT_EQ(g_renders.answers[0], kQtNoError);
  EXPECT_NE(g_renders.answers[1], kQtNoError) << "a span without frames renders nothing";
  EXPECT_TRUE(QTSFileEnded(s));
  EXPECT_EQ(QTSFileGet(s, buf.data(), 4096), 16u);
  // The last read added no render: a refused render ends the sound for good, just as an empty one
  // does.
  EXPECT_EQ(g_renders.count, 2);
  QTSFileClose(s);
}

}  // namespace
