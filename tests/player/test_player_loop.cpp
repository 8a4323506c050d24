// The player's loop and key handling over a fake host: movies of a few frames, a clock that a
// shown frame moves on by 100 ms and a sleep moves on by its length.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "player/player_loop.h"

namespace {

// Drives the player's loop, key, mouse and focus handlers with no window and no real time, so that
// a whole playing session runs in a few calls. The host callbacks write each open, close, logo,
// summary and drawn frame into the fake's logs, and the tests compare those logs with the order
// they expect. A test builds a player from a command line, sets the fake's frame counts and
// answers, begins it, then alternates loop passes with input calls. The host callbacks and the
// tests share the one fake, so a test can change an answer between passes.
struct Fake {
  u32 Clock = 5000;
  std::map<std::string, u32> FrameCounts;
  std::string Failing;  // a name whose open fails
  std::string Current;
  // Frame runs from 1 to Count and restarts at 1 for each movie opened.
  u32 Frame = 0, Count = 0;
  bool Open = false, Paused = false, LogoOpens = true;
  int PasswordAnswer = 1, PasswordAsked = 0;
  std::vector<std::string> Events;
  std::vector<std::string> Shown;  // "name:frame" per drawn frame
  // Set by DestroyWindow and also by a failing open; Player::Run stops on it.
  bool Destroyed = false;
};

Fake* F(void* c) { return static_cast<Fake*>(c); }

PlayerHost MakeHost(Fake* f) {
  PlayerHost h;
  h.Context = f;
  h.Now = [](void* c) { return F(c)->Clock; };
  // A sleep of 0 still moves the clock by 1 ms, so a loop that waits for a time gets there.
  h.Sleep = [](void* c, u32 ms) { F(c)->Clock += ms ? ms : 1; };
  h.OpenFile = [](void* c, const char* name) {
    Fake* f = F(c);
    f->Events.push_back(std::string("open ") + name);
    if (f->Failing == name) {
      // The window counts as gone, but no "destroy" event is logged, so Opens() of a failed run
      // ends with the failing open.
      f->Destroyed = true;
      return 0;
    }
    f->Current = name;
    f->Frame = 1;
    // count() is asked first because operator[] would add a zero entry for an unknown name; such a
    // movie gets 3 frames.
    f->Count = f->FrameCounts.count(name) ? f->FrameCounts[name] : 3;
    f->Open = true;
    f->Paused = false;
    return 1;
  };
  h.CloseFile = [](void* c) {
    F(c)->Events.push_back("close " + F(c)->Current);
    F(c)->Open = false;
  };
  h.StartLogo = [](void* c) {
    Fake* f = F(c);
    f->Events.push_back("logo");
    f->Open = f->LogoOpens;
    f->Current = "logo";
    // A single frame is both first and last, so AtLastFrame holds on every pass of the logo.
    f->Frame = f->Count = 1;
    f->Paused = false;
    return f->LogoOpens ? 1 : 0;
  };
  h.HasMovie = [](void* c) { return F(c)->Open ? 1 : 0; };
  h.ShouldWait = [](void* c) { return F(c)->Paused ? 1 : 0; };
  h.DrawFrame = [](void* c) {
    Fake* f = F(c);
    // Fails the running test if the loop draws with no movie open, whatever else that test checks.
    EXPECT_TRUE(f->Open);
    f->Shown.push_back(f->Current + ":" + std::to_string(f->Frame));
    f->Clock += 100;
  };
  h.AtLastFrame = [](void* c) { return F(c)->Frame == F(c)->Count ? 1 : 0; };
  // Wraps from the last frame to 1, so a file can loop without being opened again.
  h.AdvanceFrame = [](void* c) { F(c)->Frame = F(c)->Frame == F(c)->Count ? 1 : F(c)->Frame + 1; };
  h.DrawStats = [](void* c) { F(c)->Events.push_back("stats"); };
  h.SetPaused = [](void* c, u32 p) { F(c)->Paused = p != 0; };
  h.TakeSummary = [](void* c) { F(c)->Events.push_back("summary " + F(c)->Current); };
  h.DestroyWindow = [](void* c) {
    F(c)->Events.push_back("destroy");
    F(c)->Destroyed = true;
  };
  h.CheckPassword = [](void* c) {
    ++F(c)->PasswordAsked;
    return F(c)->PasswordAnswer;
  };
  return h;
}

// H.Context points at Host, and St points into Block, so a Player must stay where it was built: a
// copy would still use the first one's fake and buffers.
struct Player {
  Fake Host;
  PlayerHost H;
  PlayerState St{};
  std::vector<char> Block;

  explicit Player(const std::string& line, int saver = 0) {
    H = MakeHost(&Host);
    const size_t n = line.size() + 300;
    // One block holds three buffers of n bytes each: the text still to play, its saved copy and
    // the current name. For "A B /L2" n is 7 + 300 = 307, so they start at 0, 307 and 614.
    Block.assign(3 * n, 0);
    St.LineBytes = n;
    St.Remaining = Block.data();
    St.Saved = Block.data() + n;
    St.Name = Block.data() + 2 * n;
    strcpy(St.Remaining, line.c_str());
    PlayerParseSwitches(St.Remaining, n, nullptr, 1024, 768, saver, &St.Settings);
    St.HasFocus = 1;
  }
  bool Begin() { return PlayerBegin(&St, &H) != 0; }
  // Runs the loop until the window is destroyed or `passes` passes have run.
  void Run(int passes = 1000) {
    // The limit on passes keeps a list that plays forever from hanging the test.
    for (int i = 0; i < passes && !Host.Destroyed; ++i) PlayerLoopIdle(&St, &H);
  }
  std::vector<std::string> Opens() const {
    std::vector<std::string> v;
    for (const std::string& e : Host.Events)
      if (e.rfind("open ", 0) == 0 || e == "logo" || e == "destroy") v.push_back(e);
    return v;
  }
  size_t FramesOf(const std::string& name) const {
    size_t n = 0;
    // The colon ends the name, so "A" does not count frames of a file called "AB"; a resource name
    // such as ":4096" gives ":4096:1" and still matches.
    for (const std::string& s : Host.Shown) n += s.rfind(name + ":", 0) == 0;
    return n;
  }
};

TEST(PlayerLoop, ListOfTwoPlaysTwiceThenTheLogo) {
  Player p("A B /L2");
  p.Host.FrameCounts = {{"A", 3}, {"B", 2}};
  ASSERT_TRUE(p.Begin());
  p.Run();
  EXPECT_EQ(p.Opens(), (std::vector<std::string>{"open A", "open B", "open A", "open B", "logo", "destroy"}));
  EXPECT_EQ(p.FramesOf("A"), 6u);  // each file once per pass
  EXPECT_EQ(p.FramesOf("B"), 4u);
  EXPECT_EQ(p.St.ExitCode, 0);
  EXPECT_TRUE(p.St.LogoShowing);
}

// A list of several names repeats as /L says: a count passes, bare or 0 forever.
TEST(PlayerLoop, ListRepeatsItsCountOrForever) {
  const struct {
    const char* Line;
    bool Forever;
  } cases[] = {{"A B /L", true}, {"A B /L0", true}, {"A B /L2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    Player p(c.Line);
    p.Host.FrameCounts = {{"A", 2}, {"B", 1}};
    ASSERT_TRUE(p.Begin());
    p.Run(300);
    if (c.Forever) {
      EXPECT_FALSE(p.St.LogoShowing);
      const std::vector<std::string> opens = p.Opens();
      // 60 opens are 30 rounds of A and B, or 90 frames at 3 a round, which 300 passes leave ample
      // room for.
      ASSERT_GE(opens.size(), 60u);
      for (size_t i = 0; i < opens.size(); ++i)  // each file once per pass
        EXPECT_EQ(opens[i], i % 2 ? "open B" : "open A") << i;
    } else {
      EXPECT_EQ(p.Opens(), (std::vector<std::string>{"open A", "open B", "open A", "open B", "logo", "destroy"}));
    }
  }
}

TEST(PlayerSaverLoop, ASaverOfTwoFilesPlaysUntilItIsEnded) {
  // The line has no /L, yet the list must repeat: here the saver argument is passed to the switch
  // parser as 1.
  Player p(":4096 :8192", 1);
  p.St.SaverMode = 1;
  p.Host.FrameCounts = {{":4096", 3}, {":8192", 2}};
  ASSERT_TRUE(p.Begin());
  p.Run(500);
  EXPECT_FALSE(p.St.LogoShowing);
  EXPECT_GE(p.FramesOf(":8192"), 50u);
  PlayerOnKeyOrButton(&p.St, &p.H);
  p.Run();
  EXPECT_TRUE(p.St.LogoShowing);
  EXPECT_TRUE(p.Host.Destroyed);
}

TEST(PlayerLoop, OneFileLoopsItsCount) {
  Player p("A /L3");
  p.Host.FrameCounts = {{"A", 4}};
  ASSERT_TRUE(p.Begin());
  p.Run();
  // Three loops of 4 frames give 12 drawn frames from a single open, since the file wraps instead
  // of being reopened.
  EXPECT_EQ(p.Opens(), (std::vector<std::string>{"open A", "logo", "destroy"}));
  EXPECT_EQ(p.FramesOf("A"), 12u);
}

TEST(PlayerLoop, ForeverUntilEscapeThenTheLogoUntilEscape) {
  Player p("A /L");
  p.Host.FrameCounts = {{"A", 2}};
  ASSERT_TRUE(p.Begin());
  p.Run(50);
  EXPECT_EQ(p.FramesOf("A"), 50u);  // still looping
  // 27 is Escape. The first one ends the file and brings the logo, the second ends the logo before
  // its time.
  PlayerOnChar(&p.St, &p.H, 27);
  p.Run(3);
  EXPECT_TRUE(p.St.LogoShowing);
  EXPECT_FALSE(p.Host.Destroyed);  // the logo shows for its time
  EXPECT_EQ(p.Host.Events.front(), "open A");
  EXPECT_NE(std::find(p.Host.Events.begin(), p.Host.Events.end(), "summary A"), p.Host.Events.end());
  PlayerOnChar(&p.St, &p.H, 27);
  p.Run(1);
  EXPECT_TRUE(p.Host.Destroyed);
}

TEST(PlayerLoop, LogoShowsForItsTime) {
  Player p("A");
  p.Host.FrameCounts = {{"A", 1}};
  ASSERT_TRUE(p.Begin());
  p.Run(2);
  ASSERT_TRUE(p.St.LogoShowing);
  // The deadline less the logo's length gives the moment it was set, whatever the clock had
  // reached by then.
  const u32 start = p.St.LogoDeadline - kLogoMs;
  p.Run();
  EXPECT_TRUE(p.Host.Destroyed);
  EXPECT_GE(p.Host.Clock - start, kLogoMs);
  // The clock moves 100 ms per drawn frame, so the end can overshoot the deadline; two frames of
  // slack are allowed.
  EXPECT_LT(p.Host.Clock - start, kLogoMs + 200);
}

TEST(PlayerLoop, DotSkipsAFileButNotTheLogo) {
  Player p("A B");
  p.Host.FrameCounts = {{"A", 100}, {"B", 1}};
  ASSERT_TRUE(p.Begin());
  p.Run(3);
  PlayerOnChar(&p.St, &p.H, '.');
  p.Run(3);
  EXPECT_EQ(p.FramesOf("A"), 3u);
  EXPECT_TRUE(p.St.LogoShowing);
  PlayerOnChar(&p.St, &p.H, '.');
  // During the logo the key must leave no request behind, and the run below still ends in the
  // usual order.
  EXPECT_EQ(p.St.SkipRequested, 0u);
  p.Run();
  EXPECT_EQ(p.Opens(), (std::vector<std::string>{"open A", "open B", "logo", "destroy"}));
}

TEST(PlayerLoop, EnterWhilePausedShowsExactlyOneFrame) {
  Player p("A /L");
  p.Host.FrameCounts = {{"A", 50}};
  ASSERT_TRUE(p.Begin());
  p.Run(2);
  PlayerOnChar(&p.St, &p.H, ' ');
  EXPECT_TRUE(p.Host.Paused);
  // A hundred passes while paused draw nothing, so the count stays at the 2 frames from before the
  // space.
  p.Run(100);
  EXPECT_EQ(p.Host.Shown.size(), 2u);
  // 13 is Enter. It draws A:3 and leaves the pause on, so the next hundred passes add nothing
  // more.
  PlayerOnChar(&p.St, &p.H, 13);
  p.Run(100);
  EXPECT_EQ(p.Host.Shown.size(), 3u);
  EXPECT_EQ(p.Host.Shown.back(), "A:3");
  EXPECT_TRUE(p.Host.Paused);
  PlayerOnChar(&p.St, &p.H, ' ');  // resumes
  p.Run(5);
  EXPECT_EQ(p.Host.Shown.size(), 8u);
}

TEST(PlayerLoop, DisabledControls) {
  Player p("A /L /U7");
  ASSERT_TRUE(p.Begin());
  // Space, Enter, dot and Escape in turn; with /U7 none of them may leave a trace in the state.
  for (u32 ch : {u32(' '), 13u, u32('.'), 27u}) PlayerOnChar(&p.St, &p.H, ch);
  EXPECT_EQ(p.St.UserPaused, 0u);
  EXPECT_EQ(p.St.SkipRequested, 0u);
  EXPECT_EQ(p.St.QuitState, 0u);
  p.Run(10);
  EXPECT_EQ(p.Host.Shown.size(), 10u);
  EXPECT_FALSE(p.St.LogoShowing);
}

TEST(PlayerLoop, FocusPausesUnlessKeepPlaying) {
  Player p("A /L");
  ASSERT_TRUE(p.Begin());
  PlayerOnFocus(&p.St, &p.H, 0);
  EXPECT_TRUE(p.Host.Paused);
  const u32 before = p.Host.Clock;
  p.Run(10);
  EXPECT_TRUE(p.Host.Shown.empty());
  // Ten passes must take at least 50 ms. Sleeps of 0 would count as 1 ms each, giving 10, and fail
  // here.
  EXPECT_GE(p.Host.Clock - before, 50u);  // sleeps instead of spinning
  PlayerOnFocus(&p.St, &p.H, 1);
  EXPECT_FALSE(p.Host.Paused);

  Player j("A /L /J");
  ASSERT_TRUE(j.Begin());
  PlayerOnFocus(&j.St, &j.H, 0);
  EXPECT_FALSE(j.Host.Paused);
  j.Run(10);
  EXPECT_EQ(j.Host.Shown.size(), 10u);
}

TEST(PlayerLoop, KeysAndButtonsOnlyPauseForAMoment) {
  Player p("A /L");
  ASSERT_TRUE(p.Begin());
  PlayerOnKeyOrButton(&p.St, &p.H);
  EXPECT_FALSE(p.Host.Paused);
  // A pause the user asked for must outlast a key or button press, which otherwise leaves the
  // movie playing.
  PlayerOnChar(&p.St, &p.H, ' ');
  PlayerOnKeyOrButton(&p.St, &p.H);
  EXPECT_TRUE(p.Host.Paused);
  EXPECT_EQ(p.St.QuitState, 0u);
}

TEST(PlayerSaverLoop, SixthMouseMoveEndsTheSaverAndTheLogoStillShows) {
  Player p(":4096");
  p.St.SaverMode = 1;
  ASSERT_TRUE(p.Begin());
  // The third entry repeats the second, so the six entries hold five different places, and a
  // repeat must not count.
  const s32 moves[][2] = {{10, 10}, {11, 10}, {11, 10}, {12, 10}, {12, 11}, {13, 11}};
  for (int i = 0; i < 5; ++i) PlayerOnMouseMove(&p.St, &p.H, moves[i][0], moves[i][1]);
  EXPECT_EQ(p.St.QuitState, 0u);  // four new places so far, one repeat
  PlayerOnMouseMove(&p.St, &p.H, moves[5][0], moves[5][1]);
  EXPECT_EQ(p.St.QuitState, 0u);
  PlayerOnMouseMove(&p.St, &p.H, 20, 20);  // the sixth new place
  EXPECT_EQ(p.St.QuitState, kQuitPlay);
  // Ending the play leads to the logo first; the window goes after the logo's time, in the longer
  // run below.
  p.Run(2);
  EXPECT_TRUE(p.St.LogoShowing);
  p.Run();
  EXPECT_TRUE(p.Host.Destroyed);
}

TEST(PlayerSaverLoop, KeysEndASaverOnlyWithThePassword) {
  Player p(":4096");
  p.St.SaverMode = 2;
  p.Host.PasswordAnswer = 0;
  ASSERT_TRUE(p.Begin());
  PlayerOnKeyOrButton(&p.St, &p.H);
  EXPECT_EQ(p.St.QuitState, 0u);
  EXPECT_FALSE(p.Host.Paused);  // plays on
  PlayerOnSaverInterrupt(&p.St, &p.H);
  // Both the key and the interrupt asked, and each refusal left the saver playing.
  EXPECT_EQ(p.Host.PasswordAsked, 2);
  EXPECT_EQ(p.St.QuitState, 0u);
  p.Host.PasswordAnswer = 1;
  PlayerOnKeyOrButton(&p.St, &p.H);
  EXPECT_EQ(p.St.QuitState, kQuitPlay);

  // Mode 1 asks no password; outside a saver keys and moves end nothing.
  Player q(":4096");
  q.St.SaverMode = 1;
  ASSERT_TRUE(q.Begin());
  PlayerOnSaverInterrupt(&q.St, &q.H);
  EXPECT_EQ(q.St.QuitState, kQuitPlay);
  EXPECT_EQ(q.Host.PasswordAsked, 0);
  Player r("A");
  ASSERT_TRUE(r.Begin());
  // Ten different places, more than the six that end a saver, but SaverMode is 0 here.
  for (int i = 0; i < 10; ++i) PlayerOnMouseMove(&r.St, &r.H, i, i);
  PlayerOnSaverInterrupt(&r.St, &r.H);
  EXPECT_EQ(r.St.QuitState, 0u);
}

TEST(PlayerLoop, PreviewDrawsNothingAtFirst) {
  Player p(":4096");
  p.St.SaverMode = 0x10000;
  // 5000 | 1 is 5001, so the start is never 0.
  p.St.PreviewStart = p.Host.Clock | 1;
  ASSERT_TRUE(p.Begin());
  p.Run(100);
  EXPECT_TRUE(p.Host.Shown.empty());
  // Nothing is drawn, so the time comes from sleeps: at 1 ms or more a pass the clock reaches at
  // least 5100, which is 99 past the start.
  EXPECT_GE(p.Host.Clock - p.St.PreviewStart, 90u);
  p.Run(500);
  EXPECT_FALSE(p.Host.Shown.empty());
}

TEST(PlayerLoop, AFailedOpenEndsWithOne) {
  Player p("A B");
  p.Host.FrameCounts = {{"A", 1}};
  p.Host.Failing = "B";
  ASSERT_TRUE(p.Begin());
  p.Run();
  // No "destroy" and no logo follow the failed open of B.
  EXPECT_EQ(p.Opens(), (std::vector<std::string>{"open A", "open B"}));
  EXPECT_EQ(p.St.ExitCode, 1);
  EXPECT_TRUE(p.St.Destroying);

  // With no name on the line there is nothing to play, and PlayerBegin returns 0.
  Player none("");
  EXPECT_FALSE(none.Begin());
}

TEST(PlayerLoop, ALogoThatDoesNotOpenEndsAtOnce) {
  Player p("A");
  p.Host.FrameCounts = {{"A", 1}};
  p.Host.LogoOpens = false;
  ASSERT_TRUE(p.Begin());
  // Three passes are enough because the loop must not wait out the logo's time when StartLogo
  // returns 0.
  p.Run(3);
  EXPECT_TRUE(p.Host.Destroyed);
  EXPECT_EQ(p.Host.Shown.size(), 1u);  // nothing drawn without a movie
}

TEST(PlayerLoop, StatisticsLineWithQAndNotOnTheLogo) {
  Player p("A /Q");
  p.Host.FrameCounts = {{"A", 2}};
  ASSERT_TRUE(p.Begin());
  p.Run();
  size_t stats = 0;
  for (const std::string& e : p.Host.Events) stats += e == "stats";
  // One line for each of A's two frames; the logo's frames, drawn in the same run, add none.
  EXPECT_EQ(stats, 2u);
}

}  // namespace
