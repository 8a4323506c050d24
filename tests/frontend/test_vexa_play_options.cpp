// The Vexa player options dialog: the player's switches both ways, and its buttons: play,
// quick-play settings, the EXE builder, over scripted effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/site_address.h"
#include "frontend/vexa_dialogs_res.h"
#include "frontend/player_options.h"
#include "tests/frontend/fake_effects.h"
#include "tests/frontend/tool_dialog_script.h"

namespace {

using Log = std::vector<std::string>;

// Some switches pack several choices into one number. /d208 is depth 2 times 100 plus mode 8; a
// part out of range becomes 0 by itself, so /d708 keeps mode 8 while /d14 selects neither. In
// /a1101 the last digit is the scaling, and 100 counts as 1 and 1000 as 2, which makes entry 3 of
// box 524. /i102 splits into style 2 and the separate box 576. /u5 is a sum of bits: 1 checks 529
// and 4 checks 531.
TEST(VexaPlayCodec, SwitchesSetTheControls) {
  const struct {
    const char* switches;
    std::vector<std::string> shown;
  } cases[] = {
      {"",
       {"off 500", "text 501=", "disabled 501", "off 502", "disabled 503", "on 526", "off 527",
        "off 528", "off 576", "sel 509=0", "sel 510=0", "disabled 510", "sel 511=0", "sel 537=0",
        "sel 524=0", "off 529", "off 530", "off 531", "off 513", "off 504"}},
      // A bare /l loops forever; with a count the field shows it.
      {" /l", {"on 500", "text 501=", "enabled 501"}},
      {" /l3", {"on 500", "text 501=3"}},
      {" /f", {"on 502", "text 503=", "enabled 503"}},
      {" /f29.97", {"on 502", "text 503=29.97"}},
      // 640x480 (mode 8) at 32 bits (depth 2).
      {" /d208", {"sel 509=8", "sel 510=2", "enabled 510"}},
      {" /d12", {"sel 509=12", "sel 510=0", "enabled 510"}},
      {" /d200", {"sel 509=0", "sel 510=2", "enabled 510"}},
      {" /d14", {"sel 509=0", "sel 510=0", "enabled 510"}},
      {" /d708", {"sel 509=8", "sel 510=0"}},
      {" /a1101", {"sel 537=1", "sel 524=3"}},
      {" /a1000", {"sel 537=0", "sel 524=2"}},
      {" /a107", {"sel 537=7", "sel 524=1"}},
      {" /a8", {"sel 537=0", "sel 524=0"}},
      {" /i1", {"off 526", "on 527", "off 528", "off 576"}},
      {" /i102", {"on 528", "on 576"}},
      {" /i3", {"on 526", "off 527", "off 528"}},
      {" /u5", {"on 529", "off 530", "on 531"}},
      {" /b10", {"sel 511=10"}},
      {" /b11", {"sel 511=0"}},
      {" /s /q /n /j /p /k /g /r /c /z /x10 /y20 /w-2 /h480 /e65536 /m150000 /t2",
       {"on 504", "on 505", "on 506", "on 507", "on 514", "on 515", "on 517", "on 508",
        "on 523", "on 513", "text 519=10", "text 520=20", "text 521=-2", "text 522=480",
        "text 516=65536", "text 518=150000", "text 512=2"}},
  };
  for (const auto& k : cases) ExpectControls(VexaPlayDecode(k.switches), k.shown, k.switches);
}

TEST(VexaPlayCodec, ControlsGiveTheSwitches) {
  DialogControls c = VexaPlayDecode("");
  // Decoding no switches fills in the defaults, and these write nothing, so each switch expected
  // below comes from a control changed here.
  EXPECT_EQ(VexaPlayEncode(c), "");
  c.Selections[IDC_VP_FULL_SCREEN] = 8;  // 640x480
  c.Selections[IDC_VP_DEPTH] = 2;        // at 32 bits
  c.Selections[IDC_VP_PLANES] = 3;       // show alpha plane only
  c.Selections[IDC_VP_SCALING] = 1;      // 2x height doubled
  c.Checks[IDC_VP_LOOP] = true;
  // Writing to Checks presses no button, so the old style box has to be cleared by hand.
  c.Checks[IDC_VP_STYLE_NORMAL] = false;
  c.Checks[IDC_VP_STYLE_THICK] = true;
  c.Checks[IDC_VP_ON_TOP] = true;
  // The thick style gives 1 and staying on top adds 100, hence /i101. Entry 3 of the planes box
  // gives 1100 and the scaling adds 1, hence /a1101.
  EXPECT_EQ(VexaPlayEncode(c), " /l /i101 /a1101 /d208");
  // Without a full-screen mode the depth is not written.
  c.Selections[IDC_VP_FULL_SCREEN] = 0;
  c.Texts[IDC_VP_LOOP_COUNT] = "2";
  c.Checks[IDC_VP_LOOP] = false;  // an unchecked loop drops its count
  c.Checks[IDC_VP_USE_RATE] = true;
  c.Texts[IDC_VP_RATE] = " 12.5 ";
  // The depth and the loop count both still hold 2, but neither is written once the mode or box it
  // depends on is off. The blanks around 12.5 are cut.
  EXPECT_EQ(VexaPlayEncode(c), " /f12.5 /i101 /a1101");
}

TEST(VexaPlayCodec, RoundTripInTableOrder) {
  // /f has no rate here and must come back bare. /a1003 is entry 2 of the planes box with scaling
  // 3, and /d605 is depth 6 with mode 5.
  const std::string all =
      " /l2 /f /s /q /n /j /p /k /g /r /c /z /i102 /x10 /y20 /w-2 /a1003 /h480 /e65536"
      " /m150000 /t2 /u7 /d605 /b4";
  EXPECT_EQ(VexaPlayEncode(VexaPlayDecode(all)), all);
  // Reverse order, capitals and the unknown /v and /o must make no difference to the result.
  EXPECT_EQ(VexaPlayEncode(VexaPlayDecode(
                " /B4 /D605 /U7 /T2 /M150000 /E65536 /H480 /A1003 /W-2 /Y20 /X10 /I102 /Z /C /R"
                " /G /K /P /J /N /Q /S /F /L2 /v /o")),
            all);
}

// Stands in for the EXE builder and logs what it was given. No blank follows "with" because a
// string of switches begins with its own.
void RecordExeBuilder(FrontEnd& fe, void* owner, const std::string& list,
                      const std::string& switches, bool vexa) {
  World().Log.push_back("exe builder " + list + " with" + switches + (vexa ? " (Vexa)" : "") +
                        (owner == kScriptedWindow ? " owned by the dialog" : ""));
}

class VexaPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = FakeFrontEnd();
    SetDialogScript(nullptr);
  }
  FrontEnd fe;
};

TEST_F(VexaPlay, PlaysAndStaysOpen) {
  fe.Switches[kSwitchVexaPlay] = " /s";
  SetDialogScript([](DialogScript& d) {
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    d.Controls.Selections[IDC_VP_FULL_SCREEN] = 8;
    // Picking an entry and telling the dialog are two steps: the edit changes only the selection,
    // and the press makes the dialog work out whether the depth is enabled.
    d.Press(IDC_VP_FULL_SCREEN);
    EXPECT_TRUE(d.Controls.Enabled[IDC_VP_DEPTH]);
    d.Controls.Selections[IDC_VP_DEPTH] = 2;
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    d.Controls.Selections[IDC_VP_FULL_SCREEN] = 0;
    d.Press(IDC_VP_FULL_SCREEN);
    EXPECT_FALSE(d.Controls.Enabled[IDC_VP_DEPTH]);
    d.Controls.Checks[IDC_VP_LOOP] = true;
    d.Press(IDC_VP_LOOP);
    EXPECT_TRUE(d.Controls.Enabled[IDC_VP_LOOP_COUNT]);
    return d.Press(IDC_TOOL_CANCEL);
  });
  VexaPlayShow(fe, "\"a.vxa\" \"x.exe|1234\"", ScriptedRunner);
  const std::string play = "start \"C:\\Tools\\VexaPlay.exe\"  \"a.vxa\" \"x.exe|1234\"  ";
  EXPECT_EQ(TakeLog(), (Log{"dialog Vexa Player - \"a.vxa\" \"x.exe\" ...",
                            play + " /s /#4660  in C:\\media",
                            play + " /s /d208 /#4660  in C:\\media"}));
  // The loop was checked after the last play and the dialog then cancelled, yet /l is kept:
  // cancelling does not discard edits. /d208 is gone because the mode went back to 0.
  EXPECT_EQ(fe.Switches[kSwitchVexaPlay], " /l /s");
}

TEST_F(VexaPlay, TitleShowsTheFirstCharactersOfTheList) {
  // The cut falls inside an offset: what is left of it goes too.
  const std::string list = "\"" + std::string(248, 'n') + ".vxa|77\" \"b.vxa\"";
  // The quote, 248 letters and .vxa make 253 characters, so the | is the 254th. The title must end
  // after .vxa, with no stray |7 and no second file.
  VexaPlayShow(fe, list, ScriptedRunner);
  EXPECT_EQ(TakeLog(), Log{"dialog Vexa Player - \"" + std::string(248, 'n') + ".vxa ..."});
}

TEST_F(VexaPlay, QuickPlayExeBuilderAndDefaults) {
  fe.Dialogs.ExeBuilder = RecordExeBuilder;
  fe.Switches[kSwitchVexaPlay] = " /q /i1";
  // The answers are used in order, one for each press of the quick-play button, so the log holds
  // two questions but a single profile line.
  World().Answers = {kAnswerNo, kAnswerYes};
  SetDialogScript([this](DialogScript& d) {
    EXPECT_TRUE(d.Controls.Enabled[IDC_VP_EXE]);
    d.Controls.Checks[IDC_VP_SUMMARY] = true;
    d.Press(IDC_VP_QUICK);  // No: nothing is written
    d.Press(IDC_VP_QUICK);
    d.Press(IDC_VP_EXE);
    d.Press(IDC_TOOL_DEFAULTS);
    // Defaults clears the stored switches at once, while the dialog is still open, and not just
    // the controls.
    EXPECT_EQ(fe.Switches[kSwitchVexaPlay], "");
    ExpectControls(d.Controls, {"off 504", "off 505", "on 526", "off 527"}, "defaults");
    d.Press(IDC_VP_HELP);
    d.Press(IDC_VP_FAQ);
    return d.Press(IDC_TOOL_CANCEL);
  });
  VexaPlayShow(fe, "\"a.vxa\"", ScriptedRunner);
  const std::string question =
      "box Set the quick options...: Do you want to use the current settings as the quick play "
      "(Explorer double-click) settings?";
  EXPECT_EQ(TakeLog(), (Log{"dialog Vexa Player - \"a.vxa\" ...", question, question,
                            "profile VexaQuickPlay= /s /q /i1",
                            "exe builder \"a.vxa\" with /s /q /i1 (Vexa) owned by the dialog",
                            "shell open " MAKER_SITE_ADDRESS "/vexahvap.htm#START",
                            "shell open " MAKER_SITE_ADDRESS "/vexafaq.htm"}));
  EXPECT_EQ(fe.Switches[kSwitchVexaPlay], "");
}

TEST_F(VexaPlay, NoExeBuilderInThisBuild) {
  SetDialogScript([](DialogScript& d) {
    EXPECT_FALSE(d.Controls.Enabled[IDC_VP_EXE]);
    d.Controls.Checks[IDC_VP_WAVEOUT] = true;
    // The press goes straight to the dialog's Command, so a disabled button does not stop it.
    // Without a builder the log gains no line.
    d.Press(IDC_VP_EXE);  // still keeps the settings
    return d.Press(IDC_TOOL_CANCEL);
  });
  VexaPlayShow(fe, "\"a.vxa\"", ScriptedRunner);
  EXPECT_EQ(TakeLog(), Log{"dialog Vexa Player - \"a.vxa\" ..."});
  EXPECT_EQ(fe.Switches[kSwitchVexaPlay], " /z");
}

}  // namespace
