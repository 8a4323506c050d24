// Plain and advanced play, the mixer choice, the tools' selection check and the name given on
// the command line, over scripted effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/play.h"
#include "tests/frontend/fake_effects.h"

namespace {

using Log = std::vector<std::string>;

// What the tool dialogs were opened with, and the player switches they saw.
std::vector<std::string> g_dialogs;
void RecordList(FrontEnd& fe, const std::string& text) { g_dialogs.push_back("list " + text); }
// Notes the switches before changing them, so the entry shows what the dialog was handed. The
// change plays a user who edits the options, and the advanced play test uses it to tell switches
// that are put back from switches that stay changed.
void RecordVexaPlayer(FrontEnd& fe, const std::string& list) {
  g_dialogs.push_back("vexa player " + list + " with " + fe.Switches[kSwitchVexaPlay]);
  fe.Switches[kSwitchVexaPlay] = "changed by the dialog";
}
void RecordPlimPlayer(FrontEnd& fe, const std::string& list) {
  g_dialogs.push_back("plimmer player " + list + " with " + fe.Switches[kSwitchPlimPlay]);
}
void RecordVexaMixer(FrontEnd&, const std::string& s) { g_dialogs.push_back("vexa mixer " + s); }
void RecordPlimMixer(FrontEnd&, const std::string& s) { g_dialogs.push_back("plimmer mixer " + s); }

class Play : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = FakeFrontEnd();
    fe.Dialogs.ListEditor = RecordList;
    fe.Dialogs.VexaPlayerOptions = RecordVexaPlayer;
    fe.Dialogs.PlimPlayerOptions = RecordPlimPlayer;
    fe.Dialogs.VexaMixer = RecordVexaMixer;
    fe.Dialogs.PlimMixer = RecordPlimMixer;
    // g_dialogs is global and outlives the fixture, so entries of an earlier test would otherwise
    // show up here.
    g_dialogs.clear();
    PutFile("C:\\media\\a.vxa", "VXAi");
    PutFile("C:\\media\\b c.vxa", "VXAf");
    PutFile("C:\\media\\p.plm", "PLM2");
    PutFile("C:\\media\\q.plm", "PLM4");
    // Same extension as a.vxa but other contents: advanced play turns this one down as an old
    // format, so the name alone does not decide.
    PutFile("C:\\media\\old.vxa", "VXAa");
    PutFile("C:\\media\\t.txt", "text");
    // In the advanced play test the parts of this text come back apart: /l3 /q as the switches,
    // and 1234 behind a bar after the file name.
    PutPlayerProgram("C:\\media\\x.exe", "/l3 /q:1234", "VXAi");
    // The command lines expected from plain play hold no /s; these switches show up in the
    // advanced options, leading space included.
    fe.Switches[kSwitchVexaPlay] = " /s";
  }
  FrontEnd fe;
};

TEST_F(Play, VexaAndPlimmerListsAndTheShell) {
  // The names are sorted by kind, not run in the order given: the text and the program go to the
  // shell one by one, then each player starts once with its own files in selection order.
  FrontEndPlay(fe, "\"a.vxa\" \"t.txt\" \"b c.vxa\" \"p.plm\" \"x.exe\" \"q.plm\"");
  EXPECT_EQ(TakeLog(),
            (Log{"shell play C:\\media\\t.txt in C:\\media",
                 // a player program is not looked into: the shell runs it
                 "shell play C:\\media\\x.exe in C:\\media",
                 "start \"C:\\Tools\\VexaPlay.exe\"  \"a.vxa\" \"b c.vxa\" /! /#4660  in C:\\media",
                 "start \"C:\\Tools\\PlimPlw.exe\"  \"p.plm\" \"q.plm\" /! /#4660  in C:\\media"}));
}

TEST_F(Play, UnquotedTextIsOneName) {
  PutFile("C:\\media\\my clip.vxa", "VXAh");
  // Without quotes the space does not split the text, so the command line gets one quoted name
  // instead of two.
  FrontEndPlay(fe, "my clip.vxa");
  EXPECT_EQ(TakeLog(),
            Log{"start \"C:\\Tools\\VexaPlay.exe\"  \"my clip.vxa\" /! /#4660  in C:\\media"});
}

TEST_F(Play, Failures) {
  // Both ways of opening fail here. A failed play verb is tried again with the default verb before
  // the error is posted, a failed player start is posted at once, and neither keeps the next kind
  // from its turn.
  World().ShellFails = true;
  World().StartFails = true;
  FrontEndPlay(fe, "\"t.txt\" \"a.vxa\" \"p.plm\"");
  EXPECT_EQ(TakeLog(), (Log{"shell play C:\\media\\t.txt in C:\\media",
                            "shell (default) C:\\media\\t.txt in C:\\media",
                            "post 1160 Error opening the file.",
                            "start \"C:\\Tools\\VexaPlay.exe\"  \"a.vxa\" /! /#4660  in C:\\media",
                            "post 1160 Error loading the Vexa player.",
                            "start \"C:\\Tools\\PlimPlw.exe\"  \"p.plm\" /! /#4660  in C:\\media",
                            "post 1160 Error loading the Plimmer player."}));
}

TEST_F(Play, CommandTooLongIsRefused) {
  std::string selection;
  // Each copy is 8 characters with its quotes and space, so 5000 make 40000, above the 32767
  // characters a Windows command line may hold.
  for (int i = 0; i < 5000; ++i) selection += "\"a.vxa\" ";
  FrontEndPlay(fe, selection);
  const Log log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0],
            "box Notice...: This command is too long to start. Select fewer files, "
            "or files with shorter names.");
  EXPECT_TRUE(World().Started.empty());
}

TEST_F(Play, ListFilesGoToTheListEditor) {
  // The fixture puts neither file in place: the extension, compared without regard to case, sends
  // the name to the editor. The bare name is handed on in quotes, the quoted one as it is.
  FrontEndPlay(fe, "jobs.LiSt");
  FrontEndPlay(fe, "\"C:\\x y\\jobs.lst\"");
  EXPECT_EQ(g_dialogs,
            (std::vector<std::string>{"list \"jobs.LiSt\"", "list \"C:\\x y\\jobs.lst\""}));
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(Play, AdvancedPlayOfAStandAlonePlayer) {
  // x.exe brings its own switches, so the dialog sees /l3 /q in place of the kept /s. The change
  // the recorder makes is then dropped with them.
  FrontEndAdvancedPlay(fe, "\"a.vxa\" \"x.exe\"");
  EXPECT_EQ(g_dialogs,
            std::vector<std::string>{"vexa player \"a.vxa\" \"x.exe|1234\" with /l3 /q"});
  EXPECT_EQ(fe.Switches[kSwitchVexaPlay], " /s") << "the kept switches come back";
  // Without a player program the dialog's changes stay.
  g_dialogs.clear();
  FrontEndAdvancedPlay(fe, "a.vxa");
  EXPECT_EQ(g_dialogs, std::vector<std::string>{"vexa player \"a.vxa\" with  /s"});
  EXPECT_EQ(fe.Switches[kSwitchVexaPlay], "changed by the dialog");
  FrontEndAdvancedPlay(fe, "\"p.plm\" \"q.plm\"");
  EXPECT_EQ(g_dialogs.back(), "plimmer player \"p.plm\" \"q.plm\" with ");
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(Play, AdvancedPlayRefusals) {
  const struct {
    const char* selection;
    const char* box;
  } cases[] = {
      {"\"a.vxa\" \"p.plm\"",
       "box Notice...: To play multiple files at once, highlight all Vexa files or all Plimmer "
       "files."},
      {"\"a.vxa\" \"t.txt\"",
       "box Notice...: Advanced playback options are only available for Vexa and Plimmer files."},
      {"", "box Notice...: You haven't highlighted a file."},
      {"\"a.vxa\" \"old.vxa\"",
       "box Notice...: This Vexa file uses an old or beta Vexa file format - please re-Vexa the "
       "original video file."},
  };
  for (const auto& c : cases) {
    FrontEndAdvancedPlay(fe, c.selection);
    EXPECT_EQ(TakeLog(), Log{c.box}) << c.selection;
  }
  EXPECT_TRUE(g_dialogs.empty());
}

TEST_F(Play, StartupName) {
  PutFile("D:\\clips\\far.vxa", "VXAg");
  const struct {
    const char* name;
    const char* dialog;
  } cases[] = {
      {"", nullptr},
      {"\"C:\\x\\Jobs.LIST\"", "list \"C:\\x\\Jobs.LIST\""},
      {"jobs.lst", "list jobs.lst"},
      {"\"D:\\clips\\far.vxa\"", "vexa player \"D:\\clips\\far.vxa\" with  /s"},
      {"\"t.txt\"", nullptr},
  };
  for (const auto& c : cases) {
    g_dialogs.clear();
    fe.StartupName = c.name;
    // RecordVexaPlayer overwrites the switches, so each row starts from the same value.
    fe.Switches[kSwitchVexaPlay] = " /s";
    // A list name is passed on exactly as given, quoted or bare, where plain play adds quotes to a
    // bare one.
    FrontEndOpenStartupName(fe);
    EXPECT_EQ(g_dialogs, c.dialog ? std::vector<std::string>{c.dialog} : std::vector<std::string>{})
        << c.name;
  }
  // The log is taken once for all rows: the single box comes from the text file, so an empty name
  // is passed over in silence.
  EXPECT_EQ(TakeLog(), Log{"box Notice...: Advanced playback options are only available for "
                           "Vexa and Plimmer files."});
}

TEST_F(Play, MixerChoice) {
  const struct {
    const char* selection;
    std::deque<s32> answers;
    // 1 is the Vexa mixer and 0 the Plimmer mixer, as the two answers to the question show. A
    // sound alone gives 1 without a question.
    s32 mixer;
    bool asked;
  } cases[] = {
      {"\"a.vxa\" \"s.wav\"", {}, 1, false},
      {"\"x.exe\"", {}, 1, false},
      {"\"s.wav\"", {}, 1, false},
      {"\"p.plm\" \"s.wav\"", {}, 0, false},
      {"\"a.vxa\" \"p.plm\"", {kAnswerYes}, 1, true},
      {"\"a.vxa\" \"p.plm\"", {kAnswerNo}, 0, true},
  };
  for (const auto& c : cases) {
    World().Answers = c.answers;
    EXPECT_EQ(FrontEndChooseMixer(fe, c.selection), c.mixer) << c.selection;
    const Log log = TakeLog();
    EXPECT_EQ(log.size(), c.asked ? 1u : 0u) << c.selection;
    if (c.asked) {
      EXPECT_EQ(log[0],
                "box Vexa or Plimmer Mixer: Do you want to use the Vexa mixer (hit No for "
                "the Plimmer Mixer)?");
    }
  }
  World().Answers = {kAnswerNo};
  FrontEndMixSound(fe, "\"a.vxa\" \"p.plm\" \"s.wav\"");
  EXPECT_EQ(g_dialogs.back(), "plimmer mixer \"a.vxa\" \"p.plm\" \"s.wav\"");
}

TEST_F(Play, SelectionCheck) {
  const std::string several = "\"a.vxa\" \"b c.vxa\"";
  const std::string batchQuestion =
      "box Batch process?: You have selected multiple files, do you want to batch process them "
      "one by one into separate output files?";
  const std::string single =
      "box Notice...: You must only highlight a single file. If you want to process all of the "
      "selected files into one output file, then create a list file first.";
  const struct {
    std::string selection;
    bool withBatch;
    std::deque<s32> answers;
    bool accepted, batch;
    std::string first;
    Log log;
  } cases[] = {
      {"\"b c.vxa\"", true, {}, true, false, "b c.vxa", {}},
      {"b c.vxa", false, {}, true, false, "b c.vxa", {}},
      {several, true, {kAnswerYes}, true, true, "a.vxa", {batchQuestion}},
      {several, true, {kAnswerNo}, false, false, "", {batchQuestion, single}},
      {several, true, {kAnswerCancel}, false, false, "", {batchQuestion}},
      {several, false, {}, false, false, "", {single}},
      {"  ", true, {}, false, false, "", {"box Notice...: You haven't highlighted a file."}},
  };
  for (const auto& c : cases) {
    World().Answers = c.answers;
    // Both outputs start with values that the rows would catch if the call left them alone: a
    // refusal must empty the name, and batch must become false unless Yes was answered.
    std::string first = "stale";
    bool batch = true;
    // With a null batch pointer two files give the single-file notice at once. With the pointer,
    // Yes accepts, No adds the same notice after the question, and Cancel refuses without it.
    EXPECT_EQ(FrontEndCheckSelection(fe, c.selection, &first, c.withBatch ? &batch : nullptr),
              c.accepted)
        << c.selection;
    EXPECT_EQ(first, c.first) << c.selection;
    if (c.withBatch) {
      EXPECT_EQ(batch, c.batch) << c.selection;
    }
    EXPECT_EQ(TakeLog(), c.log) << c.selection;
  }
}

}  // namespace
