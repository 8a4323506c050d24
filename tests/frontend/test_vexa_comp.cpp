// The Vexa compressor's dialog: its switch table both ways, and the "Vexa" button from the
// selection to the command line or the batch editor's lines, over scripted effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/launcher.h"
#include "common/site_address.h"
#include "frontend/vexa_comp.h"
#include "frontend/vexa_dialogs_res.h"
#include "tests/frontend/fake_effects.h"
#include "tests/frontend/tool_dialog_script.h"

namespace {

using Log = std::vector<std::string>;

// Each case decodes one switch string and names just the controls it is about; controls left out
// of its list are not compared. The first case, an empty string, stands for the defaults of a
// dialog with nothing stored.
TEST(VexaCompCodec, SwitchesSetTheControls) {
  const struct {
    const char* switches;
    // One expectation per string: "on" or "off" for a check box, "enabled" or "disabled", "text
    // id=value" for a field, "sel id=index" for a combo box and "menu id=entry" for the popup
    // button. Combined numbers are taken apart: " /z1100" is 1000 for box 572 plus entry 1 times
    // 100, " /i103" is 100 for box 571 plus selection 3, and " /;9" is 8 for box 591 plus 1 for
    // box 589. " /m30000;1001" is a fraction, about 29.97, so it is over 10 and shows as the whole
    // rate 29.
    std::vector<std::string> shown;
  } cases[] = {
      {"",
       {"on 503", "text 506=400000", "off 504", "text 507=", "enabled 506", "disabled 507",
        "on 523", "text 525=3.0", "disabled 526", "on 529", "text 511=4", "enabled 559",
        "text 508=8", "menu 575=0", "sel 513=0", "off 571", "off 572", "off 502", "off 599",
        "off 589", "off 590", "off 591", "off 561", "off 564"}},
      // A value up to 200 is a percentage of the original.
      {" /d50", {"on 504", "text 507=50", "off 503", "text 506=", "disabled 506", "enabled 507"}},
      {" /d200", {"on 504", "text 507=200"}},
      {" /d201", {"on 503", "text 506=201"}},
      // Peaks up to 10 times the rate are a multiple, with one decimal; above, a rate.
      {" /m2.5", {"on 523", "text 525=2.5", "off 524", "text 526=", "enabled 525"}},
      {" /m25", {"on 524", "text 526=25", "off 523", "text 525=", "disabled 525", "enabled 526"}},
      {" /m10", {"on 523", "text 525=10.0"}},
      {" /m10.01", {"on 524", "text 526=10"}},
      {" /m30000;1001", {"on 524", "text 526=29"}},
      {" /m1;3", {"text 525=0.3"}},
      // Halves round away from zero, whatever a C library's printf would do.
      {" /m2.25", {"text 525=2.3"}},
      {" /m0.05", {"text 525=0.1"}},
      {" /m0.04", {"text 525=0.0"}},
      {" /m-1.5", {"on 523", "text 525=-1.5"}},
      // No audio compression: the audio settings are off.
      {" /l-1",
       {"off 529", "text 511=", "disabled 511", "disabled 559", "disabled 561", "disabled 562",
        "disabled 563", "disabled 564", "disabled 528", "disabled 581", "disabled 540"}},
      {" /l7", {"on 529", "text 511=7", "enabled 511", "enabled 540"}},
      {" /;9", {"on 589", "off 590", "on 591"}},
      {" /;10", {"off 589", "on 590", "on 591"}},
      {" /;3", {"off 589", "off 590", "off 591"}},
      {" /~2", {"on 599"}},
      {" /z1100", {"on 572", "menu 575=1"}},
      {" /z250", {"off 572", "menu 575=2"}},
      {" /z199", {"menu 575=1"}},
      {" /z99", {"menu 575=0"}},
      {" /i103", {"on 571", "sel 513=3"}},
      {" /i5", {"off 571", "sel 513=5"}},
      {" /i6", {"sel 513=0"}},
      {" /i-3", {"off 571", "sel 513=0"}},
      {" /b8 /c2", {"off 561", "on 562", "off 563", "off 564"}},
      {" /b16 /c1", {"on 563", "off 564"}},
      {" /B16 /C2", {"on 564"}},
      {" /c1", {"on 561"}},
      {" /b16", {"off 561", "off 562", "off 563", "off 564"}},
      {" /b8 /c3", {"off 561", "off 562"}},
      {" /p16 /{40 /}12 /[90 /]1.2 /:30 /f25 /a29.97 /j20 /k50 /x8 /y6 /w320 /h240 /(640 /)480"
       " /s10 /e99 /r22050",
       {"text 508=16", "text 583=40", "text 587=12", "text 593=90", "text 595=1.2",
        "text 585=30", "text 509=25", "text 522=29.97", "text 570=20", "text 510=50",
        "text 517=8", "text 518=6", "text 519=320", "text 520=240", "text 578=640",
        "text 580=480", "text 515=10", "text 516=99", "text 559=22050"}},
      // A quoted value is read whole.
      {" /x\"1 2\"", {"text 517=1 2"}},
  };
  // The switch string is passed as the label too, so that a failure tells which case it belongs
  // to.
  for (const auto& k : cases) ExpectControls(VexaCompDecode(k.switches), k.shown, k.switches);
}

// One set of controls is changed in steps and encoded after each, so later expectations build on
// the earlier edits.
TEST(VexaCompCodec, ControlsGiveTheSwitches) {
  DialogControls c = VexaCompDecode("");
  // Reopened and closed unchanged: the rate, peak, audio and preview defaults are written.
  EXPECT_EQ(VexaCompEncode(c), " /d400000 /m3.0 /l4 /p8");
  // The codec does not switch the other box of a pair off, so the test sets both. Both size fields
  // are written as /d, and the checked box picks which one: the data rate still holds 400000 here,
  // yet /d60 comes out.
  c.Checks[IDC_VC_BY_DATA_RATE] = false;
  c.Checks[IDC_VC_BY_PERCENT] = true;
  // The blanks around the value are trimmed before it is written.
  c.Texts[IDC_VC_PERCENT] = " 60 ";
  c.Checks[IDC_VC_PEAK_BY_MULTIPLE] = false;
  c.Checks[IDC_VC_PEAK_BY_RATE] = true;
  // The level field still holds 4, but with audio compression off /l-1 is written in its place.
  c.Checks[IDC_VC_COMPRESS_AUDIO] = false;
  // An empty field without a choice box of its own drops its switch, so /p disappears, while the
  // chosen but empty peak rate still gives a bare /m.
  c.Texts[IDC_VC_PREVIEW] = "";
  // Even lines count 1 and grayscale 8, together /;9. Blended adds 100 to the scaled compression's
  // index 4, which makes /i104.
  c.Checks[IDC_VC_EVEN_LINES] = c.Checks[IDC_VC_BLENDED] = true;
  // The entry counts in hundreds and alpha adds 1000, so entry 2 with alpha is written as /z1200.
  c.Menus[IDC_VC_SCALING_TYPE] = 2;
  c.Checks[IDC_VC_ALPHA] = true;
  c.Selections[IDC_VC_SCALED_COMPRESSION] = 4;
  c.Checks[IDC_VC_GRAYSCALE] = true;
  c.Checks[IDC_VC_TO_16_STEREO] = true;
  // The chosen fields are written even when empty.
  EXPECT_EQ(VexaCompEncode(c), " /d60 /m /l-1 /;9 /z1200 /i104 /b16 /c2");
  // Both line boxes are now checked, a state that clicking in the dialog does not produce. Odd
  // lines count 2, so with grayscale the value is 2 + 8 = 10.
  c.Checks[IDC_VC_ODD_LINES] = true;  // odd lines win over even lines
  c.Checks[IDC_VC_COMPRESS_AUDIO] = true;
  // With audio compression on and no level, /l is left out altogether, which differs from the /l-1
  // of audio switched off.
  c.Texts[IDC_VC_AUDIO_LEVEL] = "";  // the compressor's own level
  // Entry 0 without alpha adds up to 0, and a zero /z is not written. Blended is still checked, so
  // /i104 stays.
  c.Menus[IDC_VC_SCALING_TYPE] = 0;
  c.Checks[IDC_VC_ALPHA] = false;
  EXPECT_EQ(VexaCompEncode(c), " /d60 /m /;10 /i104 /b16 /c2");
}

// Encoding writes switches in the table's fixed order, whatever order they were read in. This
// string is already in that order and in the form the encoder uses, so it must come back character
// for character.
TEST(VexaCompCodec, RoundTripInTableOrder) {
  const std::string all =
      " /d50 /m25 /o /l3 /p16 /{40 /}12 /[90 /]1.2 /:30 /~1 /;9 /f25 /a29.97 /j20 /k50 /z1100"
      " /i103 /x8 /y6 /w320 /h240 /(640 /)480 /s10 /e99 /r22050 /b8 /c2";
  // The second string below holds the same switches reversed and partly in upper case, with /q9
  // and /v added. Letters match in either case, and switches missing from the table are dropped.
  EXPECT_EQ(VexaCompEncode(VexaCompDecode(all)), all);
  // The same switches in another order, in upper case, and switches the dialog does not know.
  EXPECT_EQ(VexaCompEncode(VexaCompDecode(
                " /C2 /B8 /r22050 /E99 /s10 /)480 /(640 /H240 /w320 /y6 /x8 /i103 /Z1100 /k50 /q9"
                " /j20 /a29.97 /F25 /;9 /~1 /:30 /]1.2 /[90 /}12 /{40 /P16 /L3 /O /M25 /D50 /v")),
            all);
  // Also compares the control states themselves. The enabled states have no switch of their own:
  // decoding works them out again from the choices, so they must agree as well.
  const DialogControls c = VexaCompDecode(all);
  const DialogControls again = VexaCompDecode(VexaCompEncode(c));
  EXPECT_EQ(again.Checks, c.Checks);
  EXPECT_EQ(again.Texts, c.Texts);
  EXPECT_EQ(again.Selections, c.Selections);
  EXPECT_EQ(again.Menus, c.Menus);
  EXPECT_EQ(again.Enabled, c.Enabled);
}

TEST(VexaCompCodec, ScalingTypeMenu) {
  // The index of the chosen entry is what goes into /z as hundreds. Reordering the popup would
  // therefore change the meaning of stored switches.
  EXPECT_EQ(MenuEntries(kVexaCompDialog, IDC_VC_SCALING_TYPE), kPrintedScalingTypes);
}

// Gives each test a fresh front end and two input files, and drops the script an earlier test may
// have left. Tests call VexaCompStart with a script playing the user, then compare the log of
// effects taken with TakeLog, which also empties it for the next step.
class VexaComp : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = FakeFrontEnd();
    PutFile("C:\\media\\a.avi", "RIFF");
    PutFile("C:\\media\\clip.vxa", "VXAi");
    SetDialogScript(nullptr);
  }
  // Adds a window that answers the identify message as the batch editor does. Without this call a
  // test has no editor to send lines to.
  void AddBatchEditor() { World().Windows.push_back({kEditor, kBatchIdentifyReply, 0, {}, false}); }
  const char* kEditor = "QOR Batch Editor";
  // Holds the stored switches and the hint, so a second VexaCompStart in the same test sees what
  // the first one left.
  FrontEnd fe;
};

// The path of a plain run: stored switches fill the controls, the user changes one, and the new
// switches are both stored and put on the command line.
TEST_F(VexaComp, RunsTheCompressorOnOneFile) {
  // /q3 is not a switch the dialog knows, so it is gone from both the command line and the stored
  // switches afterwards.
  fe.Switches[kSwitchVexaComp] = " /d50 /q3";
  // The script runs where the dialog would be open. It edits the controls as typing would, and
  // Press delivers a button's command and returns the dialog's answer: the button's id when it
  // closes, or kToolDialogStays.
  SetDialogScript([](DialogScript& d) {
    ExpectControls(d.Controls, {"text 500=a.vxa", "enabled 1", "on 504", "text 521="}, "init");
    // The group's caption is set in batch mode alone; here the template's own text must be left as
    // it is.
    EXPECT_EQ(d.Controls.Texts.count(IDC_VC_OUTPUT_GROUP), 0u);
    d.Controls.Texts[IDC_VC_PERCENT] = "70";
    return d.Press(IDC_TOOL_RUN);
  });
  VexaCompStart(fe, "a.avi", ScriptedRunner);
  // The line is compared blank for blank. The switches bring their own leading blank after the
  // separator, and an absent hint leaves its separator behind, hence two blanks before /#4660.
  EXPECT_EQ(TakeLog(), (Log{"dialog Vexa Compressor - a.avi ...", "current folder C:\\media",
                            "start \"C:\\Tools\\Vexa.EXE\" a.avi a.vxa  /d70 /m3.0 /l4 /p8  "
                            "/#4660 in C:\\media"}));
  EXPECT_EQ(fe.Switches[kSwitchVexaComp], " /d70 /m3.0 /l4 /p8");
}

TEST_F(VexaComp, OutputNamesAndTheHint) {
  PutFile("C:\\media\\my clip.avi", "RIFF");
  SetDialogScript([](DialogScript& d) {
    EXPECT_EQ(d.Controls.Texts[IDC_VC_OUTPUT], "my clip.vxa");
    d.Controls.Texts[IDC_VC_OUTPUT] = " out dir\\take two ";  // no extension: .vxa added
    // The hint is trimmed, written to a temporary file and passed as /@ with that file's path, so
    // its blanks never reach the command line as separate words.
    d.Controls.Texts[IDC_VC_HINT] = " 1 20 300000 \r\n";
    return d.Press(IDC_TOOL_RUN);
  });
  VexaCompStart(fe, "my clip.avi", ScriptedRunner);
  // Names are quoted because they contain a blank; a.avi in the test above goes unquoted. The hint
  // file is written before the compressor starts, since the command line refers to it.
  EXPECT_EQ(TakeLog(),
            (Log{"dialog Vexa Compressor - my clip.avi ...", "temp file 1 20 300000",
                 "current folder C:\\media",
                 "start \"C:\\Tools\\Vexa.EXE\" \"my clip.avi\" \"out dir\\take two.vxa\"  /d400000"
                 " /m3.0 /l4 /p8 /@\"*C:\\Temp\\ABC1.tmp\" /#4660 in C:\\media"}));
  // The hint stays for the next opening; the input's own name gets New_.
  EXPECT_EQ(fe.VexaCompHint, "1 20 300000");
  // The proposed name would be clip.vxa, the input itself, so New_ keeps the compressor from
  // writing over the file it reads.
  SetDialogScript([](DialogScript& d) {
    ExpectControls(d.Controls, {"text 521=1 20 300000", "text 500=New_clip.vxa"}, "reopened");
    return d.Press(IDC_TOOL_CANCEL);
  });
  VexaCompStart(fe, "clip.vxa", ScriptedRunner);
  EXPECT_EQ(TakeLog(), Log{"dialog Vexa Compressor - clip.vxa ..."});
}

// Run and batch both check the output name and refuse with a box. Cancel does not check it, and
// still stores the settings.
TEST_F(VexaComp, MissingOutputKeepsTheDialogOpen) {
  SetDialogScript([](DialogScript& d) {
    // Blanks alone count as no name, because the field is trimmed first.
    d.Controls.Texts[IDC_VC_OUTPUT] = "  ";
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    EXPECT_EQ(World().OpenedWindow, kScriptedWindow);  // the box is the dialog's
    // No batch editor exists in this test, yet the notice is about the name: the output is checked
    // before an editor is looked for.
    EXPECT_EQ(d.Press(IDC_TOOL_BATCH), kToolDialogStays);
    // File names are put between double quotes on the command line, so a quote inside one would
    // end it early.
    d.Controls.Texts[IDC_VC_OUTPUT] = "a\"b.vxa";
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    d.Controls.Checks[IDC_VC_OVERWRITE] = true;
    return d.Press(IDC_TOOL_CANCEL);  // keeps the settings, starts nothing
  });
  VexaCompStart(fe, "a.avi", ScriptedRunner);
  EXPECT_EQ(TakeLog(), (Log{"dialog Vexa Compressor - a.avi ...",
                            "box Notice...: No output name chosen.",
                            "box Notice...: No output name chosen.",
                            "box Notice...: A file name cannot contain a double quote (\")."}));
  EXPECT_EQ(fe.Switches[kSwitchVexaComp], " /d400000 /m3.0 /o /l4 /p8");
}

TEST_F(VexaComp, TooLongSwitchesAreRefused) {
  fe.Switches[kSwitchVexaComp] = " /o";
  SetDialogScript([](DialogScript& d) {
    // The other switches and " /{" take 29 characters, so 250 digits make 279, over the limit of
    // 255. The refusal leaves the dialog open for a shorter value.
    d.Controls.Texts[IDC_VC_CONTRAST] = std::string(250, '7');
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    d.Controls.Texts[IDC_VC_CONTRAST] = "7";
    return d.Press(IDC_TOOL_RUN);
  });
  VexaCompStart(fe, "a.avi", ScriptedRunner);
  const Log log = TakeLog();
  // The dialog, the refusal, the folder change and the one start. Stopping here on a wrong count
  // also keeps the index below within the log.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1],
            "box Notice...: These settings are too long to keep: a tool's switches can hold at "
            "most 255 characters.");
  EXPECT_EQ(fe.Switches[kSwitchVexaComp], " /d400000 /m3.0 /o /l4 /p8 /{7");
}

TEST_F(VexaComp, ValuesThatWouldNotReadBackWholeAreRefused) {
  // "10 20" would put a loose "20" on the compressor's command line and reopen as 10.
  fe.Switches[kSwitchVexaComp] = " /k30";
  SetDialogScript([](DialogScript& d) {
    // The refusal names the setting by the label the dialog shows for it, so the script has to
    // supply one.
    d.Controls.Labels[IDC_VC_KEY_EVERY] = "Key at least every:";
    d.Controls.Texts[IDC_VC_KEY_EVERY] = "10 20";
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    // Cancel stores settings too, so it meets the same refusal, but it still closes the dialog and
    // the old switches remain.
    EXPECT_EQ(d.Press(IDC_TOOL_CANCEL), IDC_TOOL_CANCEL);
    // Returns the id without pressing again, as another press would log a third refusal.
    return IDC_TOOL_CANCEL;
  });
  VexaCompStart(fe, "a.avi", ScriptedRunner);
  const std::string refusal =
      "box Notice...: The value \"10 20\" of \"Key at least every:\" cannot be passed on as a "
      "switch: it must be one word of plain characters, without a blank, a slash (/) or a double "
      "quote (\"). These settings are not kept.";
  EXPECT_EQ(TakeLog(), (Log{"dialog Vexa Compressor - a.avi ...", refusal, refusal}));
  EXPECT_EQ(fe.Switches[kSwitchVexaComp], " /k30");
  // The data rate goes through a row of its own: its field is checked as well.
  SetDialogScript([](DialogScript& d) {
    // No label is given for this field, so the message falls back to "a setting". A slash would
    // start a new switch when the text is read back.
    d.Controls.Texts[IDC_VC_DATA_RATE] = "5/0";
    return d.Press(IDC_TOOL_RUN);
  });
  VexaCompStart(fe, "a.avi", ScriptedRunner);
  const Log log = TakeLog();
  ASSERT_EQ(log.size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the message.
  EXPECT_EQ(log[1].rfind("box Notice...: The value \"5/0\" of a setting cannot be passed on", 0), 0u)
      << log[1];
  EXPECT_EQ(fe.Switches[kSwitchVexaComp], " /k30");
}

TEST_F(VexaComp, DefaultsBrowseAndGroups) {
  // Starts with a percentage, audio off and one sound format checked, so that each click and the
  // later return to the defaults has something to change.
  fe.Switches[kSwitchVexaComp] = " /d50 /l-1 /b8 /c1";
  fe.VexaCompHint = "old hint";
  World().SaveChoice = "C:\\out\\picked.vxa";
  SetDialogScript([this](DialogScript& d) {
    // The sound formats: a click checks a box alone, a click on the checked box clears it.
    d.Press(IDC_VC_TO_16_MONO);
    ExpectControls(d.Controls, {"off 561", "on 563"}, "16-bit/mono clicked");
    d.Press(IDC_VC_TO_16_MONO);
    ExpectControls(d.Controls, {"off 561", "off 563"}, "clicked again");
    // Neither line box is checked at first. The second click must clear the first box, since the
    // two exclude each other.
    d.Press(IDC_VC_ODD_LINES);
    d.Press(IDC_VC_EVEN_LINES);
    ExpectControls(d.Controls, {"on 589", "off 590"}, "lines");
    // The window layer has already toggled an auto box when its command arrives.
    d.Controls.Checks[IDC_VC_COMPRESS_AUDIO] = true;
    d.Press(IDC_VC_COMPRESS_AUDIO);
    ExpectControls(d.Controls, {"enabled 511", "enabled 563"}, "audio on");
    // The script moves the choice itself, as the window layer would, and the command then only has
    // to update which field can be edited.
    d.Controls.Checks[IDC_VC_BY_PERCENT] = false;
    d.Controls.Checks[IDC_VC_BY_DATA_RATE] = true;
    d.Press(IDC_VC_BY_DATA_RATE);
    ExpectControls(d.Controls, {"enabled 506", "disabled 507"}, "rate chosen");
    // Browse proposes the name with the extension, and no second New_.
    d.Controls.Texts[IDC_VC_OUTPUT] = "New_clip.vxa";
    d.Press(IDC_VC_BROWSE);
    ExpectControls(d.Controls, {"text 500=C:\\out\\picked.vxa"}, "browsed");
    // Defaults clears the stored switches and the hint at once, without waiting for the dialog to
    // close, and puts the proposed output name back over the browsed one.
    d.Press(IDC_TOOL_DEFAULTS);
    EXPECT_EQ(fe.Switches[kSwitchVexaComp], "");
    EXPECT_EQ(fe.VexaCompHint, "");
    ExpectControls(d.Controls,
                   {"text 500=New_clip.vxa", "text 521=", "on 503", "off 504", "on 529",
                    "enabled 511", "off 561", "off 589"},
                   "defaults");
    d.Press(IDC_VC_HELP);
    d.Press(IDC_VC_FAQ);
    return d.Press(IDC_TOOL_CANCEL);
  });
  VexaCompStart(fe, "clip.vxa", ScriptedRunner);
  EXPECT_EQ(TakeLog(),
            (Log{"dialog Vexa Compressor - clip.vxa ...",
                 "save dialog Choose the output Vexa filename... proposing New_clip.vxa in C:\\media"
                 " ext vxa filter Vexa Video files (*.vxa)",
                 "current folder C:\\media",
                 "shell open " MAKER_SITE_ADDRESS "/vexahcwv.htm#START",
                 "shell open " MAKER_SITE_ADDRESS "/vexafaq.htm"}));
}

// With several files the output field holds a folder, and each input becomes one line to the batch
// editor instead of a started program.
TEST_F(VexaComp, BatchModeSendsOneJobPerFile) {
  PutFile("C:\\media\\b c.avi", "RIFF");
  AddBatchEditor();
  World().Answers = {kAnswerYes};
  // The scripted choice answers the folder dialog here; in batch mode Browse asks for a directory,
  // not a file name.
  World().SaveChoice = "D:\\outs";
  fe.Switches[kSwitchVexaComp] = " /d50";
  SetDialogScript([](DialogScript& d) {
    ExpectControls(d.Controls,
                   {"text 500=C:\\media", "text 1500= &Output directory info: ", "disabled 1"},
                   "batch init");
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);  // "Vexa" is off in batch mode
    d.Press(IDC_VC_BROWSE);
    EXPECT_EQ(d.Controls.Texts[IDC_VC_OUTPUT], "D:\\outs");
    return d.Press(IDC_TOOL_BATCH);
  });
  VexaCompStart(fe, "\"a.avi\" \"b c.avi\" ", ScriptedRunner);
  const std::string switches = " /d50 /m3.0 /l4 /p8";
  // The cd line goes first because the jobs name their inputs without a folder. The editor is
  // identified again and brought to the front before each line. Each output is the chosen folder
  // plus the input's name with .vxa, quoted when it holds a blank.
  EXPECT_EQ(TakeLog(),
            (Log{"box Batch process?: You have selected multiple files, do you want to batch "
                 "process them one by one into separate output files?",
                 "dialog Vexa Compressor - \"a.avi\" \"b c.avi\" ...",
                 "folder dialog Choose the output directory...", "current folder C:\\media",
                 "query 0 message " + std::to_string(kBatchIdentifyMessage), "foreground 0",
                 "copydata 0 from 4660 kind 1: cd C:\\media",
                 "query 0 message " + std::to_string(kBatchIdentifyMessage), "foreground 0",
                 "copydata 0 from 4660 kind 1: Vexa a.avi D:\\outs\\a.vxa " + switches,
                 "query 0 message " + std::to_string(kBatchIdentifyMessage), "foreground 0",
                 "copydata 0 from 4660 kind 1: Vexa \"b c.avi\" \"D:\\outs\\b c.vxa\" " +
                     switches}));
}

// A single file can go to the editor as well: the output stays a plain file name, and the hint
// travels as a temporary file just as in a direct run.
TEST_F(VexaComp, OneJobToTheBatchEditor) {
  AddBatchEditor();
  SetDialogScript([](DialogScript& d) {
    d.Controls.Texts[IDC_VC_HINT] = "k 10";
    return d.Press(IDC_TOOL_BATCH);
  });
  VexaCompStart(fe, "a.avi", ScriptedRunner);
  // Keeps the temporary file and the sent lines, in order, and leaves out the window queries
  // between them.
  Log sent;
  for (const std::string& line : TakeLog())
    if (line.compare(0, 9, "copydata ") == 0 || line.compare(0, 5, "temp ") == 0)
      sent.push_back(line);
  EXPECT_EQ(sent.front(), "temp file k 10");
  EXPECT_EQ(sent[1], "copydata 0 from 4660 kind 1: cd C:\\media");
  // The job carries no /#4660 at its end, unlike the command line of a direct run.
  EXPECT_EQ(sent.back(),
            "copydata 0 from 4660 kind 1: Vexa a.avi a.vxa  /d400000 /m3.0 /l4 /p8 "
            "/@\"*C:\\Temp\\ABC1.tmp\"");
}

TEST_F(VexaComp, SelectionChecksAndSequences) {
  // Fails the test if a dialog opens, then cancels so that the call still returns.
  SetDialogScript([](DialogScript& d) {
    ADD_FAILURE() << "no dialog expected";
    return d.Press(IDC_TOOL_CANCEL);
  });
  VexaCompStart(fe, "", ScriptedRunner);
  // Cancel on the batch question ends the command before any dialog.
  World().Answers = {kAnswerCancel};
  VexaCompStart(fe, "\"a.avi\" \"clip.vxa\"", ScriptedRunner);
  EXPECT_EQ(TakeLog(), (Log{"box Notice...: You haven't highlighted a file.",
                            "box Batch process?: You have selected multiple files, do you want "
                            "to batch process them one by one into separate output files?"}));
  // One file of a numbered run: on Yes the run is the input, its output a plain name.
  for (const char* n : {"C:\\media\\s1.bmp", "C:\\media\\s2.bmp", "C:\\media\\s3.bmp"})
    PutFile(n, "BM");
  World().Answers = {kAnswerYes};
  SetDialogScript([](DialogScript& d) {
    // The number is dropped from the output's name along with the extension, so s2.bmp proposes
    // s.vxa.
    EXPECT_EQ(d.Controls.Texts[IDC_VC_OUTPUT], "s.vxa");
    return d.Press(IDC_TOOL_RUN);
  });
  VexaCompStart(fe, "s2.bmp", ScriptedRunner);
  const Log log = TakeLog();
  // Frames 1 to 3 become one input, with ? in the number's place and the range after the asterisk.
  // Only the last log entry is compared, as the question and the dialog are logged before it.
  EXPECT_EQ(log.back(),
            "start \"C:\\Tools\\Vexa.EXE\" s?.bmp*1-3 s.vxa  /d400000 /m3.0 /l4 /p8  /#4660 in "
            "C:\\media");
}

}  // namespace
