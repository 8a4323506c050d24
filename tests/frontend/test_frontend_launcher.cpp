// The launcher, the main window's own launches, the hint argument and the batch editor link,
// over scripted effects and a scripted clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/launcher.h"
#include "tests/frontend/fake_effects.h"

namespace {

using Log = std::vector<std::string>;

// The window title the finder looks for; the scripted windows below carry it.
const char kEditor[] = "QOR Batch Editor";
// The log entry expected when no editor is running and one is started with the default job list.
// The number after /# is the one the copydata entries show as the sender.
const std::string kDefaultStart =
    "start \"C:\\Tools\\QORBatch.EXE\" \"C:\\Tools\\Default.qlst\" /#4660 /D in C:\\media";

// Each test starts from a fresh fake with one file per outcome of identification: a current video,
// a text file, an old revision, and a player program whose video starts at offset 1234.
class Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = FakeFrontEnd();
    PutFile("C:\\media\\a.vxa", "VXAi");
    PutFile("C:\\media\\t.txt", "text");
    PutFile("C:\\media\\old.vxa", "VXAc");
    PutPlayerProgram("C:\\media\\x.exe", ":1234", "PLM2");
  }
  FrontEnd fe;
};

// The same command goes through three times: started, failing to start, and shown because Shift is
// down. The shown and copied text lacks the /# switch but keeps the blanks around it. StartFails
// is still set in the third run, yet no error box appears, since nothing is started.
TEST_F(Launch, RunStartsOrShowsTheCommand) {
  const std::string command = "\"C:\\Tools\\Vexa.EXE\" a.avi a.vxa  /q50  /#4660";
  LaunchRun(fe, command, "Vexa Compressor");
  World().StartFails = true;
  LaunchRun(fe, command, "Vexa Compressor");
  World().ShiftDown = true;
  LaunchRun(fe, command, "Vexa Compressor");
  EXPECT_EQ(TakeLog(),
            (Log{"start " + command + " in C:\\media", "start " + command + " in C:\\media",
                 "box Notice...: Error loading the Vexa Compressor.",
                 "box Vexa Compressor command:: \"C:\\Tools\\Vexa.EXE\" a.avi a.vxa  /q50  ",
                 "clipboard \"C:\\Tools\\Vexa.EXE\" a.avi a.vxa  /q50  "}));
  // The failed start is in the log but does not count as started.
  EXPECT_EQ(World().Started.size(), 1u);
}

// The analyzer gets one quoted argument, the name and the video's offset joined by a bar: 0 for a
// plain video, 1234 for x.exe. A failed start is posted as message 1160, while a refused selection
// shows a box and starts nothing.
TEST_F(Launch, Analyzer) {
  const struct {
    const char* selection;
    bool startFails;
    Log log;
  } cases[] = {
      {"\"a.vxa\"", false, {"start \"C:\\Tools\\QORAna.EXE\" \"a.vxa|0\" in C:\\media"}},
      {"x.exe", false, {"start \"C:\\Tools\\QORAna.EXE\" \"x.exe|1234\" in C:\\media"}},
      {"\"a.vxa\"",
       true,
       {"start \"C:\\Tools\\QORAna.EXE\" \"a.vxa|0\" in C:\\media",
        "post 1160 Error loading QORAna."}},
      {"t.txt", false, {"box Notice...: You can only analyze Vexa or Plimmer video files."}},
      {"\"a.vxa\" \"x.exe\"",
       false,
       {"box Notice...: You must only highlight a single file. If you want to process all of the "
        "selected files into one output file, then create a list file first."}},
      {"", false, {"box Notice...: You haven't highlighted a file."}},
      {"old.vxa",
       false,
       {"box Notice...: This Vexa file uses an old or beta Vexa file format - please re-Vexa the "
        "original video file."}},
  };
  for (const auto& c : cases) {
    // World() keeps its settings from case to case, so the flag is set each time and not just
    // where it is true.
    World().StartFails = c.startFails;
    LaunchAnalyzer(fe, c.selection);
    EXPECT_EQ(TakeLog(), c.log) << c.selection;
  }
}

// Each highlighted name gets a process of its own. The fixture has no file called "b c.vxa" and it
// is launched all the same, so this path does not look into the files first.
TEST_F(Launch, FileAndSystemInformation) {
  LaunchFileInfo(fe, "\"a.vxa\" \"b c.vxa\"");
  LaunchSystemInfo(fe);
  LaunchFileInfo(fe, "");
  World().StartFails = true;
  LaunchFileInfo(fe, "\"a.vxa\" \"b c.vxa\"");
  LaunchSystemInfo(fe);
  EXPECT_EQ(TakeLog(), (Log{"start \"C:\\Tools\\QORInfo.EXE\" /#4660 \"a.vxa\" in C:\\media",
                            "start \"C:\\Tools\\QORInfo.EXE\" /#4660 \"b c.vxa\" in C:\\media",
                            "start \"C:\\Tools\\QORSIw.EXE\" /#4660 in C:\\media",
                            "box Notice...: You haven't highlighted a file.",
                            // the first failure ends the loop
                            "start \"C:\\Tools\\QORInfo.EXE\" /#4660 \"a.vxa\" in C:\\media",
                            "post 1160 Error loading QORInfo.",
                            "start \"C:\\Tools\\QORSIw.EXE\" /#4660 in C:\\media",
                            "post 1160 Error loading QOR system info."}));
}

TEST_F(Launch, HintArgument) {
  // Text left from an earlier call must not reach a command line: both the empty hint and the
  // failed write below have to clear it.
  std::string argument = "stale";
  // No hint is a success with an empty argument, and no temporary file is written for it.
  EXPECT_TRUE(LaunchHintArgument(fe, "", &argument));
  EXPECT_EQ(argument, "");
  EXPECT_TRUE(LaunchHintArgument(fe, "keyframe 10\r\nscene 20", &argument));
  EXPECT_EQ(argument, "/@\"*C:\\Temp\\ABC1.tmp\"");
  World().TempFileFails = true;
  EXPECT_FALSE(LaunchHintArgument(fe, "x", &argument));
  EXPECT_EQ(argument, "");
  EXPECT_EQ(TakeLog(),
            (Log{"temp file keyframe 10\r\nscene 20", "temp file x",
                 "box Notice...: The hint file could not be written to the temporary folder."}));
}

// A window counts when its title matches and its answer to the identify message is 0x51424544.
// Window 1 would give the right answer but has another title, so it is not asked. The fake's
// handles are 0x100 plus the index, hence 0x102.
TEST_F(Launch, FindsTheEditorThatAnswers) {
  World().Windows = {{kEditor, 0, 0, {}, false},  // same title, wrong answer
                     {"Other", 0x51424544, 0, {}, false},
                     {kEditor, 0x51424544, 0, {}, false}};
  EXPECT_EQ(LaunchFindBatchEditor(fe), reinterpret_cast<void*>(intptr_t(0x102)));
  const std::string query = " message " + std::to_string(kBatchIdentifyMessage);
  EXPECT_EQ(TakeLog(), (Log{"query 0" + query, "query 2" + query, "foreground 2"}));
}

TEST_F(Launch, StartsTheEditorOnceAndWaitsForIt) {
  // The fake clock shows the new window 300 ms after the start, so the finder has to keep looking
  // after launching.
  World().StartedEditorAppearsAfterMs = 300;
  void* editor = LaunchFindBatchEditor(fe);
  EXPECT_EQ(editor, reinterpret_cast<void*>(intptr_t(0x100)));
  Log log = TakeLog();
  // An ASSERT, because the lines below index into the log.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], kDefaultStart);
  EXPECT_EQ(log[2], "foreground 0");
  EXPECT_GE(World().Now, 300u);
  // None within the time: started once, gives up after 1000 ms.
  fe = FakeFrontEnd();
  // The new fake also sets the clock back; otherwise the 300 ms spent above would break the upper
  // bound below. The 20 ms of slack leaves room for the last wait to overrun.
  EXPECT_EQ(LaunchFindBatchEditor(fe), nullptr);
  EXPECT_EQ(TakeLog(), Log{kDefaultStart});
  EXPECT_GE(World().Now, kBatchWaitMs);
  EXPECT_LT(World().Now, kBatchWaitMs + 20);
  // A start that fails is reported once.
  World().StartFails = true;
  EXPECT_EQ(LaunchFindBatchEditor(fe), nullptr);
  EXPECT_EQ(TakeLog(), (Log{kDefaultStart, "post 1160 Error loading the QOR scheduler."}));
}

// The two zero replies make the first line go out three times before it is accepted. The second
// line searches for the editor afresh, so its query and foreground entries appear again.
TEST_F(Launch, SendsLinesInOrder) {
  World().Windows = {{kEditor, 0x51424544, 0, {0, 0}, false}};
  EXPECT_TRUE(LaunchSendBatchLine(fe, "cd C:\\media"));
  EXPECT_TRUE(LaunchSendBatchLine(fe, "Vexa a.avi a.vxa"));
  EXPECT_EQ(
      TakeLog(),
      (Log{"query 0 message " + std::to_string(kBatchIdentifyMessage), "foreground 0",
           // a busy editor answers 0: the line is sent again
           "copydata 0 from 4660 kind 1: cd C:\\media", "copydata 0 from 4660 kind 1: cd C:\\media",
           "copydata 0 from 4660 kind 1: cd C:\\media",
           "query 0 message " + std::to_string(kBatchIdentifyMessage), "foreground 0",
           "copydata 0 from 4660 kind 1: Vexa a.avi a.vxa"}));
  // An editor that never takes a line: given up after 1000 ms.
  World().Windows[0].LineReplies.assign(100000, 0);
  // The clock has already moved during the earlier sends, so the wait is measured from here.
  const u32 before = World().Now;
  EXPECT_FALSE(LaunchSendBatchLine(fe, "x"));
  EXPECT_GE(World().Now - before, kBatchWaitMs);
  // A send that times out is not repeated.
  World().Windows[0].LinesTimeOut = true;
  // Drops the many repeats of "x", so that the count below concerns "y" alone.
  TakeLog();
  EXPECT_FALSE(LaunchSendBatchLine(fe, "y"));
  const Log log = TakeLog();
  EXPECT_EQ(log.back(), "copydata 0 from 4660 kind 1: y");
  EXPECT_EQ(std::count(log.begin(), log.end(), log.back()), 1);
  // No editor: nothing is sent.
  fe = FakeFrontEnd();
  World().StartFails = true;
  EXPECT_FALSE(LaunchSendBatchLine(fe, "z"));
  // With no editor and a failing start, the log may hold the attempt and its error but no line
  // sent.
  for (const std::string& line : TakeLog()) EXPECT_EQ(line.find("copydata"), std::string::npos);
}

TEST_F(Launch, BatchButton) {
  // The whole selection decides: it ends in a job list, and then every name of it goes to the
  // editor in quotes of its own; a name with a quote of its own is refused.
  World().Windows = {{kEditor, 0x51424544, 0, {}, false}};
  // A selection ending in a job list starts the editor straight away, with no query for a running
  // one. The extension matches in either case.
  LaunchBatchEditor(fe, "\"jobs.QLST\"");
  LaunchBatchEditor(fe, "\"a.qlst\" \"b.QLST\" ");
  LaunchBatchEditor(fe, "\"a.vxa\" \"my b.qlst\"");
  // The last name is no job list, so this selection and the next two look for a running editor
  // instead: three query and foreground pairs in the log.
  LaunchBatchEditor(fe, "\"a.qlst\" \"b.vxa\"");
  LaunchBatchEditor(fe, "a.vxa");
  LaunchBatchEditor(fe, "");
  // Ends in .qlst, but it is unquoted at the start and so one name with quotes inside, which is
  // refused before anything starts.
  LaunchBatchEditor(fe, "x\" /D \"y.qlst");
  World().StartFails = true;
  // Unquoted, so the blank belongs to the name; it must reach the editor as one quoted argument.
  LaunchBatchEditor(fe, "my jobs.qlst");
  const std::string query = "query 0 message " + std::to_string(kBatchIdentifyMessage);
  const std::string editor = "start \"C:\\Tools\\QORBatch.EXE\" ";
  EXPECT_EQ(TakeLog(),
            (Log{editor + "\"jobs.QLST\" /#4660 in C:\\media",
                 editor + "\"a.qlst\" \"b.QLST\" /#4660 in C:\\media",
                 editor + "\"a.vxa\" \"my b.qlst\" /#4660 in C:\\media", query, "foreground 0",
                 query, "foreground 0", query, "foreground 0",
                 "box Notice...: A file name cannot contain a double quote (\").",
                 editor + "\"my jobs.qlst\" /#4660 in C:\\media",
                 "post 1160 Error loading the QOR scheduler."}));
}

}  // namespace
