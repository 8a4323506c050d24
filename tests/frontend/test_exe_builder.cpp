// The EXE builder dialog's core over scripted effects: the player template table, the start
// from a player options dialog (batch question, names without offsets), the controls it opens
// with, gathering, the screen-saver extension, browsing, the player's switch list, and the
// builder's command line and batch lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/exe_builder.h"
#include "frontend/exe_builder_res.h"
#include "frontend/launcher.h"
#include "tests/frontend/fake_effects.h"
#include "tests/frontend/tool_dialog_script.h"

namespace {

using Log = std::vector<std::string>;

// The player options dialog that opens the builder: window number 1911.
void* const kPlayerDialog = reinterpret_cast<void*>(intptr_t(1911));

// Runs the builder as a player options dialog would, with fe kept from one Start to the next, so
// settings stored by one dialog can be checked in another.
class ExeBuilder : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = FakeFrontEnd();
    // Clears a script left by an earlier test. Unlike the converter's fixture, Start does not do
    // this, so within a test a script stays installed until another replaces it.
    SetDialogScript(nullptr);
  }
  // The default switches have blanks on both sides on purpose: the dialog must show them trimmed,
  // as "/l3".
  void Start(const std::string& names, bool vexa = true, const std::string& switches = " /l3 ") {
    Qor2ExeDlgStart(fe, kPlayerDialog, names, switches, vexa, ScriptedRunner);
  }
  FrontEnd fe;
};

// Only target 0 depends on the family. Targets 1 and 2 give the same template for both.
TEST(ExeBuilderPlayers, TemplateByTargetAndKind) {
  const struct {
    s32 target;
    const char *vexa, *plimmer;
  } table[] = {
      {0, "VexaPlay", "PlimPlw"},
      {1, "PlimPw6", "PlimPw6"},
      {2, "PlimPly", "PlimPly"},
  };
  for (const auto& row : table) {
    EXPECT_STREQ(Qor2ExeDlgPlayerName(row.target, true), row.vexa) << row.target;
    EXPECT_STREQ(Qor2ExeDlgPlayerName(row.target, false), row.plimmer) << row.target;
  }
}

TEST_F(ExeBuilder, CompilesOneVexaFileFromAnEmbeddedVideo) {
  SetDialogScript([](DialogScript& d) {
    // The input arrives as "player.exe|1234" and is shown without its offset. The default output
    // comes from the first name, and since "player.exe" already ends in exe it becomes
    // "New_player.exe".
    ExpectControls(d.Controls,
                   {"text 500=\"player.exe\" \"b.vxa\"", "text 502=New_player.exe",
                    "text 505=/l3", "off 504", "on 507", "off 508", "off 509", "disabled 508",
                    "disabled 509", "off 510", "enabled 510", "enabled 1"},
                   "init");
    // The label is written only when batch mode changes it, so here the dialog must not have
    // touched it.
    EXPECT_EQ(d.Controls.Texts.count(IDC_EB_OUTPUT_GROUP), 0u);
    d.Controls.Checks[IDC_EB_OVERWRITE] = true;
    // The blanks around the switches and the output are typed to show that gathering removes them:
    // " my show " becomes "my show.exe", and the switches are quoted as "/l3 /s".
    d.Controls.Texts[IDC_EB_SWITCHES] = " /l3 /s ";
    d.Controls.Texts[IDC_EB_OUTPUT] = " my show ";
    return d.Press(IDC_TOOL_RUN);
  });
  // Must be set before Start, which asks the question before the dialog opens.
  World().Answers = {kAnswerNo};  // one program for both
  Start("\"player.exe|1234\" \"b.vxa\"");
  EXPECT_EQ(TakeLog(),
            (Log{"box Batch process?: You have selected multiple files, do you want to convert in "
                 "them into separate EXE files (if no, then we will convert them into one big EXE "
                 "file)?",
                 "dialog QOR Video to EXE Compiler...", "current folder C:\\media",
                 "start \"C:\\Tools\\QOR2EXE.EXE\" \"C:\\Tools\\VexaPlay.exe\" \"my show.exe\" "
                 "\"/l3 /s\" /o /#1911 \"player.exe\" \"b.vxa\" in C:\\media"}));
  // The overwrite box is written back to the front end when the build starts.
  EXPECT_TRUE(fe.ExeOverwrite);
}

TEST_F(ExeBuilder, BatchModeSendsOneLinePerInput) {
  World().Windows.push_back({"QOR Batch Editor", kBatchIdentifyReply, 0, {}, false});
  SetDialogScript([](DialogScript& d) {
    ExpectControls(d.Controls,
                   {"text 1502= &Output directory info: ", "text 502=C:\\media", "disabled 1"},
                   "batch init");
    // The button is disabled in batch mode, but the command is sent anyway to show that the dialog
    // stays open without it.
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays) << "Compile does nothing in batch mode";
    d.Controls.Checks[IDC_EB_SCREEN_SAVER] = true;
    // Outside batch mode this press switches the extension of the output. Here the field is a
    // folder and must stay as it is.
    d.Press(IDC_EB_SCREEN_SAVER);
    EXPECT_EQ(d.Controls.Texts[IDC_EB_OUTPUT], "C:\\media") << "the folder keeps its name";
    d.Controls.Texts[IDC_EB_OUTPUT] = "D:\\out";
    return d.Press(IDC_TOOL_BATCH);
  });
  World().Answers = {kAnswerYes};
  Start("\"a.vxa\" \"sub\\b b.vxa|99\"");
  Log log = TakeLog();
  // Drops the question, the dialog and any other entry, leaving the lines sent to the batch
  // editor.
  log.erase(std::remove_if(log.begin(), log.end(),
                           [](const std::string& l) { return l.rfind("copydata", 0) != 0; }),
            log.end());
  // Each output is the chosen folder plus the name of its input: "sub\b b.vxa|99" loses its offset
  // and its folder and becomes "D:\out\b b.exe". The input keeps "sub\". Only names with a blank
  // are quoted.
  EXPECT_EQ(log, (Log{"copydata 0 from 4660 kind 1: cd C:\\media",
                      "copydata 0 from 4660 kind 1: Qor2Exe C:\\Tools\\VexaPlay.exe D:\\out\\a.exe "
                      "\"/l3\" a.vxa",
                      "copydata 0 from 4660 kind 1: Qor2Exe C:\\Tools\\VexaPlay.exe "
                      "\"D:\\out\\b b.exe\" \"/l3\" \"sub\\b b.vxa\""}));
}

TEST_F(ExeBuilder, OneJobLineOutsideBatchMode) {
  World().Windows.push_back({"QOR Batch Editor", kBatchIdentifyReply, 0, {}, false});
  SetDialogScript([](DialogScript& d) { return d.Press(IDC_TOOL_BATCH); });
  // Set before Start, because the dialog takes its overwrite box from here. It shows up as "/o" in
  // the line.
  fe.ExeOverwrite = true;
  Start("\"a.vxa\"");
  const Log log = TakeLog();
  // back() on an empty log would be undefined, so the test stops here if nothing was sent.
  ASSERT_FALSE(log.empty());
  // The one-job line keeps its blanks.
  EXPECT_EQ(log.back(),
            "copydata 0 from 4660 kind 1: Qor2Exe C:\\Tools\\VexaPlay.exe a.exe \"/l3\" /o "
            "\"a.vxa\"");
}

TEST_F(ExeBuilder, CancelledQuestionOrNoNamesOpenNothing) {
  World().Answers = {kAnswerCancel};
  Start("\"a.vxa\" \"b.vxa\"");
  // Cancel at the question ends the start before a dialog opens.
  EXPECT_EQ(TakeLog().size(), 1u) << "the question alone";
  Start("  ");
  EXPECT_EQ(TakeLog(), Log{"box Notice...: You haven't highlighted a file."});
  // The notice belongs to the player options dialog, as there is no builder dialog yet. In the
  // next test the window is the builder's own.
  EXPECT_EQ(World().OpenedWindow, kPlayerDialog);
}

TEST_F(ExeBuilder, MissingNamesKeepTheDialogOpenAndSettingsStay) {
  SetDialogScript([](DialogScript& d) {
    // A single blank counts as no name, since the field is trimmed before it is tested.
    d.Controls.Texts[IDC_EB_OUTPUT] = " ";
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    d.Controls.Texts[IDC_EB_OUTPUT] = "x.exe";
    d.Controls.Texts[IDC_EB_INPUTS] = "";
    EXPECT_EQ(d.Press(IDC_TOOL_BATCH), kToolDialogStays);
    EXPECT_EQ(World().OpenedWindow, kScriptedWindow);
    d.Controls.Texts[IDC_EB_INPUTS] = "a.plm";
    // File names are put between double quotes on the command line, so a quote inside one would
    // end it early.
    d.Controls.Texts[IDC_EB_OUTPUT] = "x\".exe";
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    // These two are changed after the failed attempts and just before Cancel, which still has to
    // store them.
    d.Controls.Checks[IDC_EB_OVERWRITE] = true;
    CheckOneOf(&d.Controls, {IDC_EB_WINDOWS, IDC_EB_WINDOWS31, IDC_EB_DOS}, IDC_EB_DOS);
    return d.Press(IDC_TOOL_CANCEL);
  });
  Start("\"a.plm\"", false);
  const std::string missing =
      "box Notice...: No input video filename and/or output EXE filename chosen.";
  EXPECT_EQ(TakeLog(), (Log{"dialog QOR Video to EXE Compiler...", missing, missing,
                            "box Notice...: A file name cannot contain a double quote (\")."}));
  // The next Plimmer build opens with them; a Vexa build runs on Windows 95/98/NT only.
  SetDialogScript([](DialogScript& d) {
    // The stored DOS target and overwrite box come back for the Plimmer family. The Vexa dialog
    // below takes the overwrite box but not the target: it opens on 507 with 509 off.
    ExpectControls(d.Controls,
                   {"on 504", "off 507", "on 509", "enabled 508", "enabled 509", "disabled 510"},
                   "Plimmer again");
    return d.Press(IDC_TOOL_CANCEL);
  });
  Start("\"a.plm\"", false);
  SetDialogScript([](DialogScript& d) {
    ExpectControls(d.Controls, {"on 504", "on 507", "off 509"}, "Vexa");
    return d.Press(IDC_TOOL_CANCEL);
  });
  Start("\"a.vxa\"");
}

TEST_F(ExeBuilder, ScreenSaverSwitchesTheExtension) {
  const struct {
    const char* output;
    bool screenSaver;
    const char* shown;
    const char* gathered;
  } cases[] = {
      {"clip.exe", true, "clip.scr", "clip.scr"},
      {"clip.scr", false, "clip.exe", "clip.exe"},
      {"dir\\clip", true, "dir\\clip.scr", "dir\\clip.scr"},
      // Toggled onto its own extension: New_ as for any output of a kind.
      {"clip.scr", true, "New_clip.scr", "New_clip.scr"},
  };
  for (const auto& k : cases) {
    // The script refers to the current row, which is valid because Start runs it to its end within
    // the same turn of the loop.
    SetDialogScript([&k](DialogScript& d) {
      d.Controls.Texts[IDC_EB_OUTPUT] = k.output;
      d.Controls.Checks[IDC_EB_SCREEN_SAVER] = k.screenSaver;
      d.Press(IDC_EB_SCREEN_SAVER);
      EXPECT_EQ(d.Controls.Texts[IDC_EB_OUTPUT], k.shown) << k.output;
      return d.Press(IDC_TOOL_RUN);
    });
    Start("\"a.vxa\"");
    const Log log = TakeLog();
    // The blank and quote in front are part of the search, so "clip.scr" cannot be found inside
    // "New_clip.scr".
    EXPECT_NE(log.back().find(std::string(" \"") + k.gathered + "\" "), std::string::npos)
        << log.back();
  }
  // Gathering gives exe only to a name without any extension, screen saver or not.
  SetDialogScript([](DialogScript& d) {
    // The box is set without a press, so the extension is not switched and gathering alone
    // decides: "show" becomes "show.exe".
    d.Controls.Texts[IDC_EB_OUTPUT] = "show";
    d.Controls.Checks[IDC_EB_SCREEN_SAVER] = true;
    return d.Press(IDC_TOOL_RUN);
  });
  Start("\"a.vxa\"");
  EXPECT_NE(TakeLog().back().find(" \"show.exe\" "), std::string::npos);
}

TEST_F(ExeBuilder, BrowsingForInputsAndOutput) {
  World().Chosen = {"C:\\media\\one.plm"};
  World().SaveChoice = "C:\\media\\out.scr";
  SetDialogScript([](DialogScript& d) {
    d.Press(IDC_EB_BROWSE_INPUTS);
    EXPECT_EQ(d.Controls.Texts[IDC_EB_INPUTS], "one.plm");
    // Again no press, so the field still says "a.exe". The save dialog must nevertheless propose
    // "a.scr" with the screen saver filter.
    d.Controls.Checks[IDC_EB_SCREEN_SAVER] = true;
    d.Controls.Texts[IDC_EB_OUTPUT] = "a.exe";
    d.Press(IDC_EB_BROWSE_OUTPUT);
    EXPECT_EQ(d.Controls.Texts[IDC_EB_OUTPUT], "C:\\media\\out.scr");
    return d.Press(IDC_TOOL_CANCEL);
  });
  Start("\"a.plm\"", false);
  Log log = TakeLog();
  EXPECT_EQ(log[1], "open dialog Choose the input video files... index 5 in C:\\media multi");
  EXPECT_EQ(log[3],
            "save dialog Choose the output EXE filename... proposing a.scr in C:\\media ext scr "
            "filter Screen savers (*.scr)");

  // Batch mode chooses a folder; Vexa inputs come from the Vexa filter.
  World().Answers = {kAnswerYes};
  SetDialogScript([](DialogScript& d) {
    d.Press(IDC_EB_BROWSE_INPUTS);
    d.Press(IDC_EB_BROWSE_OUTPUT);
    // The scripted folder dialog returns the same SaveChoice as the save dialog, so a file-like
    // name stands in the field. It is taken unchanged.
    EXPECT_EQ(d.Controls.Texts[IDC_EB_OUTPUT], "C:\\media\\out.scr");
    return d.Press(IDC_TOOL_CANCEL);
  });
  Start("\"a.vxa\" \"b.vxa\"");
  log = TakeLog();
  // Positions are one higher than above, because the batch question is now the first entry. The
  // filter index is 4 for Vexa and 5 for Plimmer.
  EXPECT_EQ(log[2], "open dialog Choose the input video files... index 4 in C:\\media multi");
  EXPECT_EQ(log[4], "folder dialog Choose the output directory...");
}

TEST_F(ExeBuilder, ListShowsTheSwitchesOfThePlayerOfTheTarget) {
  SetDialogScript([](DialogScript& d) {
    CheckOneOf(&d.Controls, {IDC_EB_WINDOWS, IDC_EB_WINDOWS31, IDC_EB_DOS}, IDC_EB_DOS);
    d.Press(IDC_EB_LIST);
    // Makes the second listing fail. The attempt is logged before the error box, so the log has
    // two equal start lines.
    World().StartFails = true;
    d.Press(IDC_EB_LIST);
    // Has to be reset, or the run below would fail as well.
    World().StartFails = false;
    return d.Press(IDC_TOOL_RUN);
  });
  Start("\"a.plm\"", false);
  const Log log = TakeLog();
  // The listing names the player without ".exe", while the build names the template with it. The
  // two commands also carry different window numbers.
  EXPECT_EQ(log, (Log{"dialog QOR Video to EXE Compiler...",
                      "start \"C:\\Tools\\PlimPly\" /? /#20817 in C:\\media",
                      "start \"C:\\Tools\\PlimPly\" /? /#20817 in C:\\media",
                      "box Notice...: Error loading the player.", "current folder C:\\media",
                      "start \"C:\\Tools\\QOR2EXE.EXE\" \"C:\\Tools\\PlimPly.exe\" \"a.exe\" "
                      "\"/l3\"  /#1911 \"a.plm\" in C:\\media"}));
}

TEST_F(ExeBuilder, HelpAndFaq) {
  SetDialogScript([](DialogScript& d) {
    d.Press(IDC_EB_HELP);
    d.Press(IDC_EB_FAQ);
    return d.Press(IDC_TOOL_CANCEL);
  });
  Start("\"a.vxa\"");
  const Log log = TakeLog();
  // Guards the two indexed reads below.
  ASSERT_EQ(log.size(), 3u);
  // Only the end of the address is compared, so the test does not depend on the folder in front of
  // it.
  EXPECT_NE(log[1].find("/vexah2ex.htm#START"), std::string::npos) << log[1];
  EXPECT_NE(log[2].find("/vexafaq.htm"), std::string::npos) << log[2];
}

}  // namespace
