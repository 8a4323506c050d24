// The Vexa mixer's dialog: its switch table both ways, and "Mix in sound" from the selection
// to the mixer's command line or the batch editor, over scripted effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/launcher.h"
#include "common/site_address.h"
#include "frontend/vexa_dialogs_res.h"
#include "frontend/mixer.h"
#include "tests/frontend/fake_effects.h"
#include "tests/frontend/tool_dialog_script.h"

namespace {

using Log = std::vector<std::string>;

// The /b and /c switches share one group of boxes: /b16 /c2 checks 519, while /c2 without a /b
// checks 516, just as /b8 alone does. A value out of range, as in /c4 or /y6, leaves the listed
// boxes unchecked instead of falling back to a neighbour.
TEST(VexaMixCodec, SwitchesSetTheControls) {
  const struct {
    const char* switches;
    std::vector<std::string> shown;
  } cases[] = {
      {"",
       {"off 504", "off 509", "text 505=4", "text 506=", "off 516", "off 519", "off 522",
        "off 526"}},
      // /b8 is the first format, /b16 the third; /c2 makes either stereo.
      {" /b8 /c1", {"on 516", "off 517"}},
      {" /b8 /c2", {"on 517", "off 516"}},
      {" /b16 /c1", {"on 518"}},
      {" /b16 /c2", {"on 519"}},
      {" /b8", {"on 516"}},
      {" /c2", {"on 516", "off 517"}},
      {" /b16 /c4", {"off 516", "off 517", "off 518", "off 519"}},
      {" /y1", {"on 522"}},
      {" /y5", {"on 526", "off 522"}},
      {" /y6", {"off 522", "off 526"}},
      {" /o /p /l9 /t2 /f29.97 /n-500 /r11025 /d8000 /s100 /e900 /i3 /k44",
       {"on 504", "on 509", "text 505=9", "text 506=2", "text 508=29.97", "text 507=-500",
        "text 514=11025", "text 520=8000", "text 511=100", "text 512=900", "text 510=3",
        "text 513=44"}},
  };
  for (const auto& k : cases) ExpectControls(VexaMixDecode(k.switches), k.shown, k.switches);
}

TEST(VexaMixCodec, RoundTripInTableOrder) {
  // The switches stand in the order the encoder writes them, so the string must come back
  // character for character. /b16 /c2 passes through a single box, 519, and is split into two
  // switches again.
  const std::string all =
      " /o /p /l9 /t2 /f30000;1001 /n-500 /r11025 /b16 /c2 /d8000 /s100 /e900 /i3 /k44 /y5";
  EXPECT_EQ(VexaMixEncode(VexaMixDecode(all)), all);
  // The same settings in reverse order, with /P and /O in capitals and the unknown /z and /q
  // added. Decoding copes with all of that and drops the unknown ones; encoding restores the
  // order.
  EXPECT_EQ(VexaMixEncode(VexaMixDecode(" /y5 /k44 /i3 /e900 /s100 /d8000 /c2 /b16 /r11025 /n-500"
                                        " /f30000;1001 /t2 /l9 /P /O /z /q")),
            all);
  // An empty level field leaves the mixer its own.
  DialogControls c = VexaMixDecode("");
  c.Texts[IDC_MIX_LEVEL] = " ";
  // Left at its initial 4, the level would be written as /l4, as the dialog tests below show. A
  // field holding just a blank counts as empty.
  EXPECT_EQ(VexaMixEncode(c), "");
}

// Gives each test a fresh fake front end and the files to select: a video, a sound, a Plimmer file
// and a player program with a video inside.
class VexaMix : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = FakeFrontEnd();
    PutFile("C:\\media\\v.vxa", "VXAi");
    PutFile("C:\\media\\s.wav", "RIFF");
    PutFile("C:\\media\\p.plm", "PLM2");
    PutPlayerProgram("C:\\media\\x.exe", "/l3:1234", "VXAh");
    // The script is a global that outlives a test. Without this, a dialog could run the steps of
    // the test before.
    SetDialogScript(nullptr);
  }
  FrontEnd fe;
};

TEST_F(VexaMix, MixesTheSoundIntoTheVideo) {
  fe.Switches[kSwitchVexaMix] = " /t2";
  SetDialogScript([](DialogScript& d) {
    ExpectControls(d.Controls, {"text 500=s.wav", "text 502=New_v.vxa", "text 506=2"}, "init");
    d.Controls.Texts[IDC_MIX_OUTPUT] = "mixed";
    d.Controls.Checks[IDC_MIX_OVERWRITE] = true;
    return d.Press(IDC_TOOL_RUN);
  });
  // The sound named first: the Vexa file is the video all the same.
  VexaMixStart(fe, "\"s.wav\" \"v.vxa\"", ScriptedRunner);
  EXPECT_EQ(TakeLog(),
            (Log{"dialog Vexa Audio Mixer - v.vxa ...", "current folder C:\\media",
                 "start \"C:\\Tools\\VexaMix.EXE\" \"v.vxa\" \"s.wav\" \"mixed.vxa\"  /o /l4 /t2 "
                 "/#4660 in C:\\media"}));
  // The controls' switches are kept, in table order. /#4660 belongs to the one command line and
  // must not reach the stored string; /l4 is there because the level field starts at 4.
  EXPECT_EQ(fe.Switches[kSwitchVexaMix], " /o /l4 /t2");
}

TEST_F(VexaMix, VideoInsideAPlayerAndTheBatchEditor) {
  World().Windows.push_back({"QOR Batch Editor", kBatchIdentifyReply, 0, {}, false});
  World().Chosen = {"C:\\media\\s.wav"};
  SetDialogScript([](DialogScript& d) {
    EXPECT_EQ(d.Controls.Texts[IDC_MIX_SOUND], "");
    d.Press(IDC_MIX_BROWSE_SOUND);
    EXPECT_EQ(d.Controls.Texts[IDC_MIX_SOUND], "s.wav");
    return d.Press(IDC_TOOL_BATCH);
  });
  VexaMixStart(fe, "x.exe", ScriptedRunner);
  Log sent;
  // 9 and 5 are the lengths of the two prefixes. Only the file chooser and the messages to the
  // batch editor matter here, so other log lines are left out.
  for (const std::string& line : TakeLog())
    if (line.compare(0, 9, "copydata ") == 0 || line.compare(0, 5, "open ") == 0)
      sent.push_back(line);
  // The cd goes first because the command after it uses bare file names. The video inside the
  // program is passed as x.exe|1234, and its proposed output is x.vxa, without the New_ that v.vxa
  // gets.
  EXPECT_EQ(sent, (Log{"open dialog Choose the input sound filename... index 3 in C:\\media",
                       "copydata 0 from 4660 kind 1: cd C:\\media",
                       "copydata 0 from 4660 kind 1: VexaMix x.exe|1234 s.wav x.vxa  /l4"}));
}

TEST_F(VexaMix, NamesAreRequired) {
  World().SaveChoice = "C:\\out\\o.vxa";
  SetDialogScript([](DialogScript& d) {
    d.Controls.Texts[IDC_MIX_SOUND] = "";
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    d.Controls.Texts[IDC_MIX_SOUND] = "-";  // removes the track: a name all the same
    d.Controls.Texts[IDC_MIX_OUTPUT] = "";
    EXPECT_EQ(d.Press(IDC_TOOL_BATCH), kToolDialogStays);
    d.Controls.Texts[IDC_MIX_OUTPUT] = "New_v.vxa";
    d.Press(IDC_MIX_BROWSE_OUTPUT);
    d.Press(IDC_MIX_TO_8_STEREO);
    d.Press(IDC_MIX_AS_NON_SOUND);
    d.Press(IDC_MIX_AS_16_MONO);
    // There are two separate groups: the second AS press moves the check from 526 to 524, while
    // 517, set by the TO press, stays.
    ExpectControls(d.Controls, {"on 517", "on 524", "off 526"}, "groups");
    // Defaults also empties the sound and puts the proposed output name back, so the sound must be
    // named again before the last run.
    d.Press(IDC_TOOL_DEFAULTS);
    ExpectControls(d.Controls, {"off 517", "off 524", "text 500=", "text 502=New_v.vxa"},
                   "defaults");
    d.Controls.Texts[IDC_MIX_SOUND] = "-";
    d.Press(IDC_MIX_HELP);
    return d.Press(IDC_TOOL_RUN);
  });
  VexaMixStart(fe, "v.vxa", ScriptedRunner);
  const std::string missing =
      "box Notice...: No input sound filename and/or output Vexa filename chosen.";
  EXPECT_EQ(TakeLog(),
            (Log{"dialog Vexa Audio Mixer - v.vxa ...", missing, missing,
                 "save dialog Choose the output Vexa filename... proposing New_v.vxa in C:\\media "
                 "ext vxa filter Vexa Video files (*.vxa)",
                 "current folder C:\\media", "shell open " MAKER_SITE_ADDRESS "/vexahmav.htm#START",
                 "current folder C:\\media",
                 "start \"C:\\Tools\\VexaMix.EXE\" \"v.vxa\" \"-\" \"New_v.vxa\"  /l4 /#4660 in "
                 "C:\\media"}));
}

TEST_F(VexaMix, AFractionWithASlashIsRefused) {
  // "/f30000/1001" would read back as 30000: the next run would use 30000 silently.
  SetDialogScript([](DialogScript& d) {
    d.Controls.Labels[IDC_MIX_FRAME_RATE] = "Force frame rate (fractional frame rates ok):";
    d.Controls.Texts[IDC_MIX_FRAME_RATE] = "30000/1001";
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    d.Controls.Texts[IDC_MIX_FRAME_RATE] = "30000;1001";
    return d.Press(IDC_TOOL_RUN);
  });
  VexaMixStart(fe, "\"v.vxa\" \"s.wav\"", ScriptedRunner);
  const Log log = TakeLog();
  // The next check reads log[1], so the test has to stop here if the box was not logged.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1],
            "box Notice...: The value \"30000/1001\" of \"Force frame rate (fractional frame rates "
            "ok):\" cannot be passed on as a switch: it must be one word of plain characters, "
            "without a blank, a slash (/) or a double quote (\"). (A fraction is written with ';', "
            "as 30000;1001.) These settings are not kept.");
  EXPECT_EQ(fe.Switches[kSwitchVexaMix], " /l4 /f30000;1001");
  EXPECT_EQ(VexaMixDecode(fe.Switches[kSwitchVexaMix]).Texts[IDC_MIX_FRAME_RATE], "30000;1001");
}

TEST_F(VexaMix, WhatTheSelectionMustHold) {
  // The selection is checked before a dialog opens, so a script that runs at all is a failure.
  SetDialogScript([](DialogScript& d) {
    ADD_FAILURE() << "no dialog expected";
    return d.Press(IDC_TOOL_CANCEL);
  });
  VexaMixStart(fe, "", ScriptedRunner);
  VexaMixStart(fe, "\"v.vxa\" \"s.wav\" \"p.plm\"", ScriptedRunner);
  // A Plimmer file with a sound is turned away by the same box as a sound alone, hence the same
  // text twice in the log.
  VexaMixStart(fe, "\"p.plm\" \"s.wav\"", ScriptedRunner);
  VexaMixStart(fe, "s.wav", ScriptedRunner);
  const std::string neither = "box Notice...: You didn't select a Vexa or Plimmer file to mix.";
  EXPECT_EQ(TakeLog(), (Log{"box Notice...: You haven't highlighted a file.",
                            "box Notice...: You have selected too many files - highlight just a "
                            "Vexa file and/or a sound file.",
                            neither, neither}));
}

}  // namespace
