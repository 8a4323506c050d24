// The Plimmer tool dialogs over scripted effects: each codec on the cases of its switches,
// round trips, the enabling, and the starts from the main window with the dialog run by a
// script: the command lines, the batch lines, the messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "frontend/mixer.h"
#include "frontend/player_options.h"
#include "frontend/plim_compressor.h"
#include "frontend/plim_dialogs_res.h"
#include "frontend/qorvideo_res.h"
#include "tests/frontend/fake_effects.h"
#include "tests/frontend/tool_dialog_script.h"

namespace {

using Log = std::vector<std::string>;

// The encoder writes one fixed form whatever order, letter case or defaults the input had, so a
// string equals its round trip only if it is already in that form, with a blank before each
// switch.
std::string CompRoundTrip(const std::string& switches) {
  return PlimCompEncode(PlimCompDecode(switches));
}

s32 ScalingOf(const DialogControls& c) { return MenuChoice(c, IDC_PC_SCALING_TYPE); }

// The switches with another scaling type.
std::string EncodeWithScaling(DialogControls c, s32 scaling) {
  // The controls come in by value, so the caller's own menu choice stays as it was and one decoded
  // set can be encoded with several scaling types.
  c.Menus[IDC_PC_SCALING_TYPE] = scaling;
  return PlimCompEncode(c);
}

// ---- The compressor's codec

TEST(PlimCompCodec, DefaultComesBackAfterTheRateSwitches) {
  // The audio switch carries two settings: 104 is expected to check the Vexa box and leave 4 in
  // the level field. Nothing else is given, so the rate, the multiple and the preview must come
  // from the decoder's defaults.
  DialogControls s = PlimCompDecode("/l104");
  const s32 scaling = ScalingOf(s);
  EXPECT_TRUE(IsChecked(s, IDC_PC_AUDIO));
  EXPECT_TRUE(IsChecked(s, IDC_PC_VEXA_AUDIO));
  EXPECT_EQ(FieldText(s, IDC_PC_AUDIO_LEVEL), "4");
  EXPECT_TRUE(IsChecked(s, IDC_PC_RATE_BOX));
  EXPECT_EQ(FieldText(s, IDC_PC_RATE), "250000");
  EXPECT_TRUE(IsChecked(s, IDC_PC_MULTIPLE_BOX));
  EXPECT_EQ(FieldText(s, IDC_PC_MULTIPLE), "3.0");
  EXPECT_EQ(FieldText(s, IDC_PC_PREVIEW), "8");
  EXPECT_EQ(scaling, 0);
  // The short string does not come back as it went in. The defaults the decoder filled in are
  // written out, so "/l104" grows to four switches.
  EXPECT_EQ(EncodeWithScaling(s, scaling), " /n250000 /m3.0 /l104 /v8");
}

// Each row lists just the boxes its switches decide, and the loop below adds the defaults of the
// groups it leaves alone. The /n rows hold the limits: 0 is lossless, 200 is still a percentage
// and 201 is already a rate. The row with /d7, /t-1 and /z9 shows numbers out of range falling
// back to the defaults.
TEST(PlimCompCodec, Cases) {
  const struct {
    const char* switches;
    ControlGroup checked;
    std::vector<std::pair<s32, std::string>> texts;
  } cases[] = {
      {"/n0", {IDC_PC_LOSSLESS}, {{IDC_PC_RATE, ""}, {IDC_PC_PERCENT, ""}}},
      {"/n50", {IDC_PC_PERCENT_BOX}, {{IDC_PC_PERCENT, "50"}, {IDC_PC_RATE, ""}}},
      {"/n200", {IDC_PC_PERCENT_BOX}, {{IDC_PC_PERCENT, "200"}}},
      {"/n201", {IDC_PC_RATE_BOX}, {{IDC_PC_RATE, "201"}, {IDC_PC_PERCENT, ""}}},
      {"/m2.5", {IDC_PC_MULTIPLE_BOX}, {{IDC_PC_MULTIPLE, "2.5"}}},
      {"/m25", {IDC_PC_SPECIFIC_BOX}, {{IDC_PC_SPECIFIC, "25"}, {IDC_PC_MULTIPLE, ""}}},
      {"/L250", {IDC_PC_AUDIO, IDC_PC_VEXA_AUDIO}, {{IDC_PC_AUDIO_LEVEL, "50"}}},
      {"/l4", {IDC_PC_AUDIO}, {{IDC_PC_AUDIO_LEVEL, "4"}}},
      {"/l0", {IDC_PC_AUDIO}, {{IDC_PC_AUDIO_LEVEL, "0"}}},
      {"/p1", {IDC_PC_INTERLACED}, {}},
      {"/p2", {IDC_PC_DOUBLED}, {}},
      {"/;9", {IDC_PC_EVEN, IDC_PC_BLENDED}, {}},
      {"/~1", {IDC_PC_DENOISE}, {}},
      {"/b8 /c2", {IDC_PC_8_STEREO}, {}},
      {"/b16 /c1", {IDC_PC_16_MONO}, {}},
      {"/&\"C:\\my pal.bmp\"", {IDC_PC_PAL_FILE_BOX}, {{IDC_PC_PAL_FILE, "C:\\my pal.bmp"}}},
      {"", {IDC_PC_PAL_INPUT, IDC_PC_SYS_NEW, IDC_PC_HALF_HIGH, IDC_PC_PAL_EXISTING}, {}},
      {"/d2 /t1 /z3", {IDC_PC_SYS_NEVER, IDC_PC_HALF_ALWAYS, IDC_PC_PAL_CHANGES}, {}},
      {"/d7 /t-1 /z9", {IDC_PC_SYS_NEW, IDC_PC_HALF_HIGH, IDC_PC_PAL_EXISTING}, {}},
      {"/v16 /f25 /s3", {}, {{IDC_PC_PREVIEW, "16"}, {IDC_PC_FORCE, "25"}, {IDC_PC_START, "3"}}},
  };
  // Each of these boxes is checked in each case, so a switch that also sets a box it should not
  // touch fails the test. A new box has to be added here to be covered.
  const ControlGroup boxes = {
      IDC_PC_RATE_BOX,     IDC_PC_PERCENT_BOX, IDC_PC_LOSSLESS,     IDC_PC_MULTIPLE_BOX,
      IDC_PC_SPECIFIC_BOX, IDC_PC_OVERWRITE,   IDC_PC_AUDIO,        IDC_PC_VEXA_AUDIO,
      IDC_PC_INTERLACED,   IDC_PC_DOUBLED,     IDC_PC_DENOISE,      IDC_PC_EVEN,
      IDC_PC_ODD,          IDC_PC_BLENDED,     IDC_PC_8_MONO,       IDC_PC_8_STEREO,
      IDC_PC_16_MONO,      IDC_PC_16_STEREO,   IDC_PC_PAL_INPUT,    IDC_PC_PAL_FILE_BOX,
      IDC_PC_SYS_NEW,      IDC_PC_SYS_ALWAYS,  IDC_PC_SYS_NEVER,    IDC_PC_HALF_HIGH,
      IDC_PC_HALF_ALWAYS,  IDC_PC_HALF_NEVER,  IDC_PC_PAL_EXISTING, IDC_PC_PAL_CREATE,
      IDC_PC_PAL_CHANGES};
  // The boxes a string without them leaves checked.
  const ControlGroup defaults = {IDC_PC_RATE_BOX,    IDC_PC_MULTIPLE_BOX, IDC_PC_AUDIO,
                                 IDC_PC_PAL_INPUT,   IDC_PC_SYS_NEW,      IDC_PC_HALF_HIGH,
                                 IDC_PC_PAL_EXISTING};
  // The expected state is built in two steps: a box the case lists is on, and a default box is on
  // as well unless the case names another box of its group. With "/n50" the percent box is listed,
  // so the rate box loses its default, while the multiple box belongs to another group and stays
  // checked.
  for (const auto& c : cases) {
    const DialogControls s = PlimCompDecode(c.switches);
    for (s32 id : boxes) {
      bool expected = false;
      for (s32 on : c.checked) expected = expected || on == id;
      // A group the case does not name keeps its default.
      bool named = false;
      // A group counts as named when it holds both a box the case lists and the box being looked
      // at. Boxes in none of these groups, such as the deinterlacing or the 8 and 16 bit ones, are
      // expected on only when the case lists them.
      for (s32 on : c.checked)
        for (const auto& group :
             {ControlGroup{IDC_PC_RATE_BOX, IDC_PC_PERCENT_BOX, IDC_PC_LOSSLESS},
              ControlGroup{IDC_PC_MULTIPLE_BOX, IDC_PC_SPECIFIC_BOX}, ControlGroup{IDC_PC_AUDIO},
              ControlGroup{IDC_PC_PAL_INPUT, IDC_PC_PAL_FILE_BOX},
              ControlGroup{IDC_PC_SYS_NEW, IDC_PC_SYS_ALWAYS, IDC_PC_SYS_NEVER},
              ControlGroup{IDC_PC_HALF_HIGH, IDC_PC_HALF_ALWAYS, IDC_PC_HALF_NEVER},
              ControlGroup{IDC_PC_PAL_EXISTING, IDC_PC_PAL_CREATE, IDC_PC_PAL_CHANGES}})
          if (IndexIn(group, on) >= 0 && IndexIn(group, id) >= 0) named = true;
      // Without this condition "/n50" would expect both the rate and the percent box, though they
      // exclude each other.
      if (!named)
        for (s32 d : defaults) expected = expected || d == id;
      EXPECT_EQ(IsChecked(s, id), expected) << c.switches << " box " << id;
    }
    // Just the fields a case names are compared. An empty text is a real expectation: after
    // "/n201" the percent field must be blank, not hold a leftover number.
    for (const auto& t : c.texts) EXPECT_EQ(FieldText(s, t.first), t.second) << c.switches;
  }
}

// The string holds its switches in the order the encoder writes them, with values away from the
// defaults, so a switch that is lost, moved or changed shows up as a difference.
TEST(PlimCompCodec, RoundTripInTheDialogsOrder) {
  const std::string all =
      " /n400000 /m2.5 /o /l104 /v16 /f25 /a30 /j40 /k50 /p1 /x1 /y2 /w3 /h4 /(5 /)6 /{7 /}8 "
      "/[9 /]0.5 /:11 /~1 /;9 /s12 /e13 /r22050 /b16 /c2 /q200 /i10 /$3 /u14 "
      "/&\"my pal.bmp\" /d1 /t2 /z203";
  // "/g7" and "/#5" are unknown and "/P" lacks its number, so all three vanish. "/v8" appears
  // because the preview has a default, and 101 comes back as 100 because the existing palette adds
  // nothing to the scaling type's hundred.
  EXPECT_EQ(CompRoundTrip(all), all);
  // Read in any order and case; unknown switches and bare forms of number switches dropped.
  EXPECT_EQ(CompRoundTrip("/Z101 /g7 /O /L-1 /N0 /M20 /#5 /P"), " /n0 /m20 /o /l-1 /v8 /z100");
  // A string without an audio switch reads as audio on at level 0 without Vexa, which is why "/l0"
  // is written here and not "/l104".
  EXPECT_EQ(CompRoundTrip("/n50 /m1;3"), " /n50 /m0.3 /l0 /v8");
}

TEST(PlimCompCodec, PaletteFileOnlyWithFileChecked) {
  DialogControls s = PlimCompDecode("/&pal.bmp");
  const s32 scaling = ScalingOf(s);
  EXPECT_NE(EncodeWithScaling(s, scaling).find(" /&pal.bmp"), std::string::npos);
  // Just the choice of box changes here and no step clears the file name, so the encoder must go
  // by the checked box and not by whether the field holds text.
  CheckOneOf(&s, {IDC_PC_PAL_INPUT, IDC_PC_PAL_FILE_BOX}, IDC_PC_PAL_INPUT);
  EXPECT_EQ(EncodeWithScaling(s, scaling).find("/&"), std::string::npos);
}

TEST(PlimCompCodec, ScalingTypeJoinsThePaletteKind) {
  DialogControls s = PlimCompDecode("/z202");
  const s32 scaling = ScalingOf(s);
  // The switch is a sum: the scaling type counts in hundreds and the palette kind in units. 202 is
  // therefore type 2 with the kind that creates a palette, and type 1 with the same kind gives
  // 102.
  EXPECT_EQ(scaling, 2);
  EXPECT_TRUE(IsChecked(s, IDC_PC_PAL_CREATE));
  // The palette kind is written last, so the text from the last blank on is that one switch. Both
  // calls encode the same controls, so a position found in one string fits the other.
  EXPECT_EQ(EncodeWithScaling(s, 1).substr(EncodeWithScaling(s, 1).rfind(' ')), " /z102");
  CheckOneOf(&s, {IDC_PC_PAL_EXISTING, IDC_PC_PAL_CREATE, IDC_PC_PAL_CHANGES}, IDC_PC_PAL_EXISTING);
  // Type 0 with the existing palette adds up to 0, and then the switch is left out altogether.
  EXPECT_EQ(EncodeWithScaling(s, 0).find("/z"), std::string::npos);
}

// The index of the menu entry becomes the hundreds of /z, so an entry added, removed or moved in
// the dialog resource would change the meaning of stored strings.
TEST(PlimCompCodec, ScalingTypeMenu) {
  EXPECT_EQ(MenuEntries(kPlimCompDialog, IDC_PC_SCALING_TYPE), kPrintedScalingTypes);
}

// ---- The compressor dialog

class PlimComp : public ::testing::Test {
 protected:
  // The main window is a fake whose effects go to a log instead of to the system. The switches are
  // set here by hand so that each test starts from a known string, and the batch editor's window
  // is listed for the tests that send it jobs.
  void SetUp() override {
    fe = FakeFrontEnd();
    fe.Switches[kSwitchPlimComp] = "/l104";
    World().Windows.push_back({"QOR Batch Editor", 0x51424544, 0, {}, false});
  }
  // Starts the compressor on the selection with the dialog run by `script`.
  void Start(const std::string& selection, const std::function<s32(DialogScript&)>& script) {
    // The script mostly captures locals of the test by reference. It is taken out again after the
    // run, so no later dialog can call it once those locals are gone.
    SetDialogScript(script);
    // What the script returns is the dialog's result. Returning d.Press(id) also runs that
    // button's handler, with its checks and the storing of settings, while returning the bare id
    // just ends the dialog.
    PlimCompStart(fe, selection, ScriptedRunner);
    SetDialogScript(nullptr);
  }
  // It lives as long as the test, so switches and hint stored by one Start are what the next Start
  // in the same test begins with.
  FrontEnd fe;
};

// Fields follow the boxes checked from "/l104" and the defaults: rate and multiple are on, so
// their fields are enabled and those of the alternatives, percent and specific, are not.
TEST_F(PlimComp, InitEnablesAndStartsTheCompressor) {
  Start("clip.avi", [&](DialogScript& d) {
    EXPECT_EQ(d.Desc->Title(d.Context), "Plimmer Compressor - clip.avi ...");
    EXPECT_EQ(FieldText(d.Controls, IDC_PC_OUTPUT), "clip.plm");
    EXPECT_TRUE(d.Controls.Enabled[IDC_TOOL_RUN]);
    EXPECT_TRUE(d.Controls.Enabled[IDC_PC_RATE]);
    EXPECT_FALSE(d.Controls.Enabled[IDC_PC_PERCENT]);
    EXPECT_TRUE(d.Controls.Enabled[IDC_PC_MULTIPLE]);
    EXPECT_FALSE(d.Controls.Enabled[IDC_PC_SPECIFIC]);
    EXPECT_TRUE(d.Controls.Enabled[IDC_PC_AUDIO_RATE]);
    return d.Press(IDC_TOOL_RUN);
  });
  // The encoded switches begin with a blank of their own, hence two blanks after the output name.
  // The /# switch is added to the started command alone; it is neither in the stored string nor in
  // the batch lines.
  EXPECT_EQ(TakeLog(),
            (Log{"dialog Plimmer Compressor - clip.avi ...", "current folder C:\\media",
                 "start \"C:\\Tools\\Plim.EXE\" clip.avi clip.plm  /n250000 /m3.0 /l104 /v8  "
                 "/#4660 in C:\\media"}));
}

// "/n0" means lossless, which needs neither a rate nor a percentage, and "/l-1" means no audio,
// which greys the level, the rate, the formats and their labels.
TEST_F(PlimComp, LosslessDisablesBothRateFieldsAndAudioOffDisablesTheAudio) {
  fe.Switches[kSwitchPlimComp] = "/n0 /l-1";
  Start("clip.avi", [&](DialogScript& d) {
    DialogControls& c = d.Controls;
    EXPECT_FALSE(c.Enabled[IDC_PC_RATE]);
    EXPECT_FALSE(c.Enabled[IDC_PC_PERCENT]);
    for (s32 id :
         {IDC_PC_AUDIO_LEVEL, IDC_PC_AUDIO_RATE, IDC_PC_8_MONO, IDC_PC_8_STEREO, IDC_PC_16_MONO,
          IDC_PC_16_STEREO, IDC_PC_AUDIO_LEVEL_LABEL, IDC_PC_AUDIO_RATE_LABEL})
      EXPECT_FALSE(c.Enabled[id]) << id;
    // Compress audio again: the audio settings come back.
    c.Checks[IDC_PC_AUDIO] = true;
    // Setting the check changes just the state. The enabling is worked out again in the handler,
    // so the press has to follow the change, as it would with a real click.
    d.Press(IDC_PC_AUDIO);
    EXPECT_TRUE(c.Enabled[IDC_PC_AUDIO_RATE]);
    c.Checks[IDC_PC_AUDIO] = false;
    d.Press(IDC_PC_AUDIO);
    return d.Press(IDC_TOOL_CANCEL);
  });
  // Cancel stores the settings too; it just starts nothing. The string is now in its full form,
  // with the default multiple and preview written out.
  EXPECT_EQ(fe.Switches[kSwitchPlimComp], " /n0 /m3.0 /l-1 /v8");
  EXPECT_TRUE(World().Started.empty());
}

TEST_F(PlimComp, GroupsMayBeLeftEmpty) {
  Start("clip.avi", [&](DialogScript& d) {
    // The presses alone move the checks here. Doubled takes over from interlaced and 8 bit mono
    // from 16 bit mono, while the even box belongs to another group and is not disturbed.
    for (s32 id : {IDC_PC_INTERLACED, IDC_PC_DOUBLED, IDC_PC_EVEN, IDC_PC_16_MONO, IDC_PC_8_MONO})
      d.Press(id);
    EXPECT_FALSE(IsChecked(d.Controls, IDC_PC_INTERLACED));
    EXPECT_TRUE(IsChecked(d.Controls, IDC_PC_DOUBLED));
    EXPECT_TRUE(IsChecked(d.Controls, IDC_PC_EVEN));
    EXPECT_TRUE(IsChecked(d.Controls, IDC_PC_8_MONO));
    EXPECT_FALSE(IsChecked(d.Controls, IDC_PC_16_MONO));
    // Pressing the box that is already checked clears it, so a group can end with none checked.
    // That is why the stored string below has no /b and no /c.
    d.Press(IDC_PC_8_MONO);
    EXPECT_FALSE(IsChecked(d.Controls, IDC_PC_8_MONO));
    return d.Press(IDC_TOOL_CANCEL);
  });
  EXPECT_EQ(fe.Switches[kSwitchPlimComp], " /n250000 /m3.0 /l104 /v8 /p2 /;1");
}

TEST_F(PlimComp, OutputNamesAndTheHintFile) {
  Start("\"my clip.avi\"", [&](DialogScript& d) {
    // Blanks alone count as no name: Run shows a notice and the dialog stays open, so the script
    // can go on and correct the field.
    d.Controls.Texts[IDC_PC_OUTPUT] = "  ";
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    d.Controls.Texts[IDC_PC_OUTPUT] = "my out";
    d.Controls.Texts[IDC_PC_HINT] = "  1 10 0 0 1\r\n  ";
    return d.Press(IDC_TOOL_RUN);
  });
  // The hint is trimmed at both ends, line break included, before it is kept. The temporary file
  // gets the same trimmed text, and the command names that file after /@.
  EXPECT_EQ(fe.PlimCompHint, "1 10 0 0 1");
  const Log log = TakeLog();
  EXPECT_EQ(log[0], "dialog Plimmer Compressor - my clip.avi ...");
  EXPECT_EQ(log[1], "box Notice...: No output name chosen.");
  EXPECT_EQ(log[2], "temp file 1 10 0 0 1");
  // The output typed without an extension got ".plm", and both names are quoted because they
  // contain a blank.
  EXPECT_EQ(log.back(),
            "start \"C:\\Tools\\Plim.EXE\" \"my clip.avi\" \"my out.plm\"  /n250000 /m3.0 /l104 "
            "/v8 /@\"*C:\\Temp\\ABC1.tmp\" /#4660 in C:\\media");
  // The hint stays for the next run and fills its box.
  Start("clip.avi", [&](DialogScript& d) {
    EXPECT_EQ(d.Controls.Texts[IDC_PC_HINT], "1 10 0 0 1");
    return IDC_TOOL_CANCEL;
  });
}

// Each bad value is replaced before the next one is tried, so each notice can be traced to a
// single field.
TEST_F(PlimComp, FieldsThatWouldBreakTheCommandAreRefused) {
  // The main button refuses them and the dialog stays; Cancel closes it with the old settings.
  Start("clip.avi", [&](DialogScript& d) {
    d.Controls.Texts[IDC_PC_OUTPUT] = "a\" /x \"b.plm";
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    d.Controls.Texts[IDC_PC_OUTPUT] = "out.plm";
    d.Controls.Texts[IDC_PC_PAL_FILE] = "p\"al";
    // The palette file reaches the switches only while its box is checked, so the box is set here
    // to make the quote in the name matter.
    CheckOneOf(&d.Controls, {IDC_PC_PAL_INPUT, IDC_PC_PAL_FILE_BOX}, IDC_PC_PAL_FILE_BOX);
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    d.Controls.Texts[IDC_PC_PAL_FILE] = "";
    // 300 digits alone exceed the 255 characters a switch string may have.
    d.Controls.Texts[IDC_PC_FORCE] = std::string(300, '9');
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    // Cancel also tries to store the settings and meets the same limit, so the notice about the
    // length appears a second time. The dialog closes all the same and the old string stays.
    return d.Press(IDC_TOOL_CANCEL);
  });
  Log log = TakeLog();
  // One line for the dialog and four notices: two for the quotes, two for the length. The
  // assertion stops the test here, because the lines after it index the log.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "dialog Plimmer Compressor - clip.avi ...");
  log.erase(log.begin());
  EXPECT_EQ(log[0], "box Notice...: A file name cannot contain a double quote (\").");
  EXPECT_EQ(log[1], log[0]);
  EXPECT_EQ(log[2],
            "box Notice...: These settings are too long to keep: a tool's switches can hold at "
            "most 255 characters.");
  EXPECT_EQ(log[3], log[2]);
  EXPECT_EQ(fe.Switches[kSwitchPlimComp], "/l104");
}

// Defaults acts at once, while the dialog is still open: the stored string, the hint, the boxes
// and the output name are all reset. The string goes back to the short "/l104", not to its encoded
// long form.
TEST_F(PlimComp, DefaultsSetsTheStringBackAndDropsTheHint) {
  fe.Switches[kSwitchPlimComp] = " /n50 /o /p1 /b8 /c1";
  fe.PlimCompHint = "old hint";
  Start("clip.avi", [&](DialogScript& d) {
    EXPECT_TRUE(IsChecked(d.Controls, IDC_PC_PERCENT_BOX));
    d.Controls.Texts[IDC_PC_OUTPUT] = "elsewhere.plm";
    d.Press(IDC_TOOL_DEFAULTS);
    EXPECT_EQ(fe.Switches[kSwitchPlimComp], "/l104");
    EXPECT_EQ(fe.PlimCompHint, "");
    EXPECT_EQ(d.Controls.Texts[IDC_PC_HINT], "");
    EXPECT_EQ(FieldText(d.Controls, IDC_PC_OUTPUT), "clip.plm");
    for (s32 id :
         {IDC_PC_PERCENT_BOX, IDC_PC_OVERWRITE, IDC_PC_INTERLACED, IDC_PC_DOUBLED, IDC_PC_8_MONO})
      EXPECT_FALSE(IsChecked(d.Controls, id)) << id;
    return IDC_TOOL_CANCEL;
  });
}

TEST_F(PlimComp, BatchModeWritesAJobPerName) {
  // Two names in the selection raise the question whether to make separate files, and this is the
  // answer the fake gives. With yes, the output field holds a folder instead of a file name and
  // only the batch button can be used.
  World().Answers = {kAnswerYes};
  Start("\"a.avi\" \"b c.avi\"", [&](DialogScript& d) {
    EXPECT_EQ(FieldText(d.Controls, IDC_PC_OUTPUT), "C:\\media");
    EXPECT_EQ(d.Controls.Texts[PLIM_LABEL(IDC_PC_OUTPUT)], " &Output directory info: ");
    EXPECT_FALSE(d.Controls.Enabled[IDC_TOOL_RUN]);
    d.Controls.Texts[IDC_PC_OUTPUT] = "D:\\out";
    return d.Press(IDC_TOOL_BATCH);
  });
  const Log log = TakeLog();
  std::vector<std::string> lines;
  // Just the messages to the batch editor matter here. Each reads like "copydata 0 from 4660 kind
  // 1: Plim ...", and the text after the first colon and blank is the job line itself.
  for (const std::string& l : log)
    if (l.rfind("copydata", 0) == 0) lines.push_back(l.substr(l.find(": ") + 2));
  // The folder line comes first because the input names in the jobs are relative to it. Each
  // output is the chosen folder plus the input's name with ".plm", quoted as a whole when it
  // contains a blank.
  EXPECT_EQ(lines, (Log{"cd C:\\media", "Plim a.avi D:\\out\\a.plm  /n250000 /m3.0 /l104 /v8",
                        "Plim \"b c.avi\" \"D:\\out\\b c.plm\"  /n250000 /m3.0 /l104 /v8"}));
  EXPECT_TRUE(World().Started.empty());
}

TEST_F(PlimComp, BatchOfOneJobAndShiftShowsTheCommand) {
  Start("clip.avi", [&](DialogScript& d) { return d.Press(IDC_TOOL_BATCH); });
  const Log log = TakeLog();
  EXPECT_EQ(log.back(),
            "copydata 0 from 4660 kind 1: Plim clip.avi clip.plm  /n250000 /m3.0 /l104 /v8");
  // With Shift held, Run puts the command on the clipboard and starts nothing. The copied text has
  // no /# switch.
  World().ShiftDown = true;
  Start("clip.avi", [&](DialogScript& d) { return d.Press(IDC_TOOL_RUN); });
  EXPECT_EQ(TakeLog().back(),
            "clipboard \"C:\\Tools\\Plim.EXE\" clip.avi clip.plm  /n250000 /m3.0 /l104 /v8  ");
  EXPECT_TRUE(World().Started.empty());
}

// An empty selection and a cancelled question must both end before the dialog opens, so the script
// never runs and the log has no dialog line.
TEST_F(PlimComp, SelectionIsCheckedFirst) {
  bool ran = false;
  const auto script = [&](DialogScript&) {
    ran = true;
    return IDC_TOOL_RUN;
  };
  Start("", script);
  World().Answers = {kAnswerCancel};
  Start("\"a.avi\" \"b.avi\"", script);
  EXPECT_FALSE(ran);
  EXPECT_EQ(TakeLog(), (Log{"box Notice...: You haven't highlighted a file.",
                            "box Batch process?: You have selected multiple files, do you want "
                            "to batch process them one by one into separate output files?"}));
}

TEST_F(PlimComp, SequenceDetectionForOneName) {
  // Three numbered neighbours are put in the folder and the middle one is selected, so the range
  // has to be found in both directions: img02 becomes "img0?.bmp*1-3". The output name drops the
  // place of the number.
  for (int i = 1; i <= 3; ++i) PutFile("C:\\media\\img0" + std::to_string(i) + ".bmp", "BM");
  World().Answers = {kAnswerYes};
  Start("img02.bmp", [&](DialogScript& d) {
    EXPECT_EQ(static_cast<CompressorSession*>(d.Context)->Input, "img0?.bmp*1-3");
    EXPECT_EQ(FieldText(d.Controls, IDC_PC_OUTPUT), "img0.plm");
    return IDC_TOOL_CANCEL;
  });
}

// ---- The mixer

std::string MixRoundTrip(const std::string& switches) {
  // As with the compressor, the result is the encoder's fixed form, so it differs from an input
  // that has unknown switches or lacks the level.
  DialogControls s = PlimMixDecode(switches);
  return PlimMixEncode(s);
}

TEST(PlimMixCodec, Cases) {
  const struct {
    const char* switches;
    bool vexaAudio;
    const char* level;
    // 0 means that no box of the group is checked, which is how FirstChecked reports an empty
    // group. Unlike the player's window style, neither group has a default box.
    s32 format, treat;
  } cases[] = {
      {"/l104", true, "4", 0, 0},
      {"", false, "0", 0, 0},
      {"/l250", true, "50", 0, 0},
      {"/l7", false, "7", 0, 0},
      {"/b8 /c2", false, "0", IDC_MIX_TO_8_STEREO, 0},
      {"/b16 /c2", false, "0", IDC_MIX_TO_16_STEREO, 0},
      {"/c2", false, "0", IDC_MIX_TO_8_MONO, 0},
      {"/y5", false, "0", 0, IDC_MIX_AS_NON_SOUND},
      {"/y2", false, "0", 0, IDC_MIX_AS_8_STEREO},
      {"/y6", false, "0", 0, 0},
  };
  const ControlGroup formats = {IDC_MIX_TO_8_MONO, IDC_MIX_TO_8_STEREO, IDC_MIX_TO_16_MONO,
                                IDC_MIX_TO_16_STEREO};
  const ControlGroup treat = {IDC_MIX_AS_8_MONO, IDC_MIX_AS_8_STEREO, IDC_MIX_AS_16_MONO,
                              IDC_MIX_AS_16_STEREO, IDC_MIX_AS_NON_SOUND};
  for (const auto& c : cases) {
    DialogControls s = PlimMixDecode(c.switches);
    EXPECT_EQ(IsChecked(s, IDC_MIX_VEXA_AUDIO), c.vexaAudio) << c.switches;
    EXPECT_EQ(FieldText(s, IDC_MIX_LEVEL), c.level) << c.switches;
    EXPECT_EQ(FirstChecked(s, formats), c.format) << c.switches;
    EXPECT_EQ(FirstChecked(s, treat), c.treat) << c.switches;
  }
}

// The level is written even when the input had none: "/q /z9" loses both unknown switches and
// still gives " /l0".
TEST(PlimMixCodec, RoundTripAndTheLevelAlwaysWritten) {
  const std::string all =
      " /o /p /l104 /t2 /f29.97 /n-500 /r22050 /b16 /c1 /d11025 /s100 /e2000 /i1 /k44 /y5";
  EXPECT_EQ(MixRoundTrip(all), all);
  EXPECT_EQ(MixRoundTrip("/q /z9"), " /l0");
  DialogControls s = PlimMixDecode("");
  // An empty level with Vexa audio checked counts as level 4, so 100 + 4 is written.
  s.Texts[IDC_MIX_LEVEL] = "";
  s.Checks[IDC_MIX_VEXA_AUDIO] = true;
  EXPECT_EQ(PlimMixEncode(s), " /l104");
}

class PlimMix : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = FakeFrontEnd();
    fe.Switches[kSwitchPlimMix] = "/l104";
    // The selections below draw on these files: a Plimmer video, a sound, a file the mixer refuses
    // as its video, and a player program with a video inside.
    PutFile("C:\\media\\p.plm", "PLM2");
    PutFile("C:\\media\\s.wav", "RIFF");
    PutFile("C:\\media\\v.vxa", "VXAi");
    // The number after the colon is where the video is to be found in the program. It comes back
    // in the command as "x.exe|1234".
    PutPlayerProgram("C:\\media\\x.exe", "/l3:1234", "PLM4");
    World().Windows.push_back({"QOR Batch Editor", 0x51424544, 0, {}, false});
  }
  void Start(const std::string& selection, const std::function<s32(DialogScript&)>& script) {
    SetDialogScript(script);
    PlimMixStart(fe, selection, ScriptedRunner);
    SetDialogScript(nullptr);
  }
  // Run must close the dialog with its own id. If a field were refused, the press would return
  // kToolDialogStays and the test would fail here rather than at the log.
  s32 GatherAndRun(DialogScript& d) {
    const s32 result = d.Press(IDC_TOOL_RUN);
    EXPECT_EQ(result, IDC_TOOL_RUN);
    return result;
  }
  FrontEnd fe;
};

TEST_F(PlimMix, MixesTheSoundIntoAPlimmerFile) {
  // The two names are told apart by what they are, not by their order, so both selections must
  // give the same fields and the same command.
  for (const char* selection : {"\"p.plm\" \"s.wav\"", "\"s.wav\" \"p.plm\""}) {
    Start(selection, [&](DialogScript& d) {
      EXPECT_EQ(d.Desc->Title(d.Context), "Plimmer Audio Mixer - p.plm ...");
      EXPECT_EQ(FieldText(d.Controls, IDC_MIX_SOUND), "s.wav");
      EXPECT_EQ(FieldText(d.Controls, IDC_MIX_OUTPUT), "New_p.plm");
      return GatherAndRun(d);
    });
    // The started command puts each name between quotes, needed or not, while the batch line for
    // the same job leaves plain names bare.
    EXPECT_EQ(TakeLog().back(),
              "start \"C:\\Tools\\PlimMix.EXE\" \"p.plm\" \"s.wav\" \"New_p.plm\"  /l104 /#4660 "
              "in C:\\media")
        << selection;
  }
}

TEST_F(PlimMix, VideoInsideAPlayerProgramAndARemovedTrack) {
  Start("\"x.exe\"", [&](DialogScript& d) {
    EXPECT_EQ(FieldText(d.Controls, IDC_MIX_SOUND), "");
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    // A lone "-" is accepted in place of a sound file and passed on unchanged, whereas an empty
    // field was refused just above.
    d.Controls.Texts[IDC_MIX_SOUND] = "-";
    d.Controls.Texts[IDC_MIX_OUTPUT] = "out";
    return GatherAndRun(d);
  });
  const Log log = TakeLog();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "box Notice...: No input sound filename and/or output Plimmer filename "
                      "chosen."),
            log.end());
  EXPECT_EQ(log.back(),
            "start \"C:\\Tools\\PlimMix.EXE\" \"x.exe|1234\" \"-\" \"out.plm\"  /l104 /#4660 in "
            "C:\\media");
}

// Each selection must be turned down before the dialog opens. The one with three names includes a
// proper video and a sound, so it is refused for the count alone.
TEST_F(PlimMix, Messages) {
  const struct {
    const char* selection;
    const char* message;
  } cases[] = {
      {"", "You haven't highlighted a file."},
      {"\"p.plm\" \"s.wav\" \"v.vxa\"",
       "You have selected too many files - highlight just a Plimmer file and/or a sound file."},
      {"\"v.vxa\" \"s.wav\"", "You didn't select a Plimmer file to mix from."},
      {"\"s.wav\"", "You didn't select a Plimmer file to mix from."},
  };
  for (const auto& c : cases) {
    bool ran = false;
    Start(c.selection, [&](DialogScript&) {
      ran = true;
      return IDC_TOOL_RUN;
    });
    EXPECT_FALSE(ran) << c.selection;
    EXPECT_EQ(TakeLog().back(), std::string("box Notice...: ") + c.message) << c.selection;
  }
}

TEST_F(PlimMix, BatchCancelAndDefaults) {
  Start("\"p.plm\" \"s.wav\"", [&](DialogScript& d) { return d.Press(IDC_TOOL_BATCH); });
  EXPECT_EQ(TakeLog().back(), "copydata 0 from 4660 kind 1: PlimMix p.plm s.wav New_p.plm  /l104");
  Start("\"p.plm\" \"s.wav\"", [&](DialogScript& d) {
    d.Controls.Checks[IDC_MIX_LOOP] = true;
    // The loop box is set directly and the 16 bit mono box by its press, and both must be in the
    // string Cancel stores, as /p and /y3.
    d.Press(IDC_MIX_AS_16_MONO);
    EXPECT_EQ(d.Press(IDC_TOOL_CANCEL), IDC_TOOL_CANCEL);
    EXPECT_EQ(fe.Switches[kSwitchPlimMix], " /p /l104 /y3");
    // The script is still running after Cancel was pressed, so Defaults can be tried on the same
    // dialog. Ending with the bare id keeps the controls from being stored once more.
    d.Press(IDC_TOOL_DEFAULTS);
    EXPECT_EQ(fe.Switches[kSwitchPlimMix], "/l104");
    EXPECT_FALSE(IsChecked(d.Controls, IDC_MIX_LOOP));
    EXPECT_TRUE(IsChecked(d.Controls, IDC_MIX_VEXA_AUDIO));
    return IDC_TOOL_CANCEL;
  });
  EXPECT_TRUE(World().Started.empty());
}

// ---- The player options

std::string PlayRoundTrip(const std::string& switches) {
  DialogControls s = PlimPlayDecode(switches);
  return PlimPlayEncode(s);
}

// Here the list of checked boxes is complete, with no defaults added by the loop, so the normal
// style appears wherever no other style is set. /i is read by digits: 1104 is hidden cursor, on
// top and style 4. /v adds the zoom to the blitting: 258 is 256 + 2, 130 is 128 + 2, and 386 has
// both zoom bits, which means no acceleration.
TEST(PlimPlayCodec, Cases) {
  const struct {
    const char* switches;
    ControlGroup checked;
    std::vector<std::pair<s32, s32>> choices;
  } cases[] = {
      {"", {IDC_PP_STYLE_NORMAL}, {{IDC_PP_BLITTING, 0}, {IDC_PP_ZOOM, 0}}},
      {"/i1104", {IDC_PP_HIDE_CURSOR, IDC_PP_ON_TOP, IDC_PP_STYLE_NONE}, {}},
      {"/i3", {IDC_PP_STYLE_THICK}, {}},
      {"/i102", {IDC_PP_ON_TOP, IDC_PP_STYLE_THIN}, {}},
      {"/i7", {IDC_PP_STYLE_NORMAL}, {}},
      {"/u5", {IDC_PP_STYLE_NORMAL, IDC_PP_NO_PAUSE_KEY, IDC_PP_NO_CANCEL_KEY}, {}},
      {"/d2 /r1 /a3",
       {IDC_PP_STYLE_NORMAL},
       {{IDC_PP_RESOLUTION, 2}, {IDC_PP_PALETTE, 1}, {IDC_PP_HEIGHT_SCALE, 3}}},
      {"/d9 /r3 /a4",
       {IDC_PP_STYLE_NORMAL},
       {{IDC_PP_RESOLUTION, 0}, {IDC_PP_PALETTE, 0}, {IDC_PP_HEIGHT_SCALE, 0}}},
      {"/v3", {IDC_PP_STYLE_NORMAL}, {{IDC_PP_BLITTING, 3}, {IDC_PP_ZOOM, 0}}},
      {"/v258", {IDC_PP_STYLE_NORMAL}, {{IDC_PP_BLITTING, 2}, {IDC_PP_ZOOM, 2}}},
      {"/v130", {IDC_PP_STYLE_NORMAL}, {{IDC_PP_BLITTING, 2}, {IDC_PP_ZOOM, 1}}},
      {"/v386",
       {IDC_PP_STYLE_NORMAL, IDC_PP_NO_ACCELERATION},
       {{IDC_PP_BLITTING, 2}, {IDC_PP_ZOOM, 0}}},
      {"/v9", {IDC_PP_STYLE_NORMAL}, {{IDC_PP_BLITTING, 0}}},
      {"/s /q /n /j /z /o /p /g",
       {IDC_PP_STYLE_NORMAL, IDC_PP_SUMMARY, IDC_PP_FRAME_NUMBERS, IDC_PP_NO_SKIP, IDC_PP_NO_PAUSE,
        IDC_PP_DIRECTSOUND, IDC_PP_SOUND_ONLY, IDC_PP_PRELOAD, IDC_PP_FILL},
       {}},
  };
  const ControlGroup boxes = {
      IDC_PP_LOOP_BOX,     IDC_PP_RATE_BOX,    IDC_PP_SUMMARY,       IDC_PP_FRAME_NUMBERS,
      IDC_PP_NO_SKIP,      IDC_PP_NO_PAUSE,    IDC_PP_DIRECTSOUND,   IDC_PP_SOUND_ONLY,
      IDC_PP_PRELOAD,      IDC_PP_FILL,        IDC_PP_STYLE_NORMAL,  IDC_PP_STYLE_THICK,
      IDC_PP_STYLE_THIN,   IDC_PP_STYLE_NONE,  IDC_PP_ON_TOP,        IDC_PP_HIDE_CURSOR,
      IDC_PP_NO_PAUSE_KEY, IDC_PP_NO_SKIP_KEY, IDC_PP_NO_CANCEL_KEY, IDC_PP_NO_ACCELERATION};
  for (const auto& c : cases) {
    DialogControls s = PlimPlayDecode(c.switches);
    for (s32 id : boxes)
      EXPECT_EQ(IsChecked(s, id), IndexIn(c.checked, id) >= 0) << c.switches << " box " << id;
    for (const auto& choice : c.choices)
      EXPECT_EQ(SelectedEntry(s, choice.first), choice.second)
          << c.switches << " combo " << choice.first;
  }
}

// Both switches have three forms: absent, bare and with a value. The bare form has to survive as a
// checked box with an empty, enabled field, or " /l" would come back as no loop at all.
TEST(PlimPlayCodec, LoopAndRateBoxesWithOrWithoutAValue) {
  const struct {
    const char* switches;
    bool loop;
    const char* count;
    bool rate;
    const char* fps;
    const char* written;
  } cases[] = {
      {"", false, "", false, "", ""},
      {"/l", true, "", false, "", " /l"},
      {"/L3 /f", true, "3", true, "", " /l3 /f"},
      {"/f12.5", false, "", true, "12.5", " /f12.5"},
  };
  for (const auto& c : cases) {
    struct {
      DialogControls Controls;
    } d = {PlimPlayDecode(c.switches)};
    EXPECT_EQ(IsChecked(d.Controls, IDC_PP_LOOP_BOX), c.loop) << c.switches;
    EXPECT_EQ(FieldText(d.Controls, IDC_PP_LOOP), c.count) << c.switches;
    EXPECT_EQ(d.Controls.Enabled[IDC_PP_LOOP], c.loop) << c.switches;
    EXPECT_EQ(IsChecked(d.Controls, IDC_PP_RATE_BOX), c.rate) << c.switches;
    EXPECT_EQ(FieldText(d.Controls, IDC_PP_RATE), c.fps) << c.switches;
    EXPECT_EQ(d.Controls.Enabled[IDC_PP_RATE], c.rate) << c.switches;
    EXPECT_EQ(PlimPlayEncode(d.Controls), c.written) << c.switches;
  }
}

TEST(PlimPlayCodec, NoAccelerationSetsBothZoomBitsAndLosesTheZoom) {
  DialogControls s = PlimPlayDecode("");
  s.Selections[IDC_PP_BLITTING] = 1;
  s.Selections[IDC_PP_ZOOM] = 2;  // "Smoothed pixels": 256
  s.Checks[IDC_PP_NO_ACCELERATION] = true;
  EXPECT_EQ(PlimPlayEncode(s), " /v385");  // 1 + 256, with 128 and 256 both set
  DialogControls again = PlimPlayDecode(" /v385");
  EXPECT_TRUE(IsChecked(again, IDC_PP_NO_ACCELERATION));
  // No acceleration uses up both zoom bits, so there is no room left for the zoom that was chosen.
  // Entry 2 went in and entry 0 comes back.
  EXPECT_EQ(SelectedEntry(again, IDC_PP_ZOOM), 0);
  EXPECT_EQ(SelectedEntry(again, IDC_PP_BLITTING), 1);
}

TEST(PlimPlayCodec, RoundTripInTheDialogsOrder) {
  const std::string all =
      " /l2 /f15 /s /q /n /j /z /o /p /g /i1103 /x10 /y20 /w-2 /h-2 /e100000 /m50000 /t3 /u7 /d4 "
      "/r2 /a3 /v258";
  EXPECT_EQ(PlayRoundTrip(all), all);
  // The unknown /B3, /K and /C are dropped, and /I1 as well because it is just the normal style.
  // What is left comes out in the encoder's order, /r before /v.
  EXPECT_EQ(PlayRoundTrip("/V2 /B3 /K /C /R1 /I1"), " /r1 /v2");
}

class PlimPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = FakeFrontEnd();
    fe.Dialogs.ExeBuilder = [](FrontEnd&, void*, const std::string& list,
                               const std::string& switches, bool vexa) {
      g_builder = list + " with" + switches + (vexa ? " vexa" : " plimmer");
    };
    g_builder.clear();
    fe.Switches[kSwitchPlimPlay] = " /s";
    session.Fe = &fe;
    session.NameList = "\"a.plm\" \"x.exe|1234\"";
    // Init comes last because it reads the session, and through it the stored switches; both must
    // be filled in before this line.
    d.Controls = kPlimPlayDialog.Init(&session);
  }
  static std::string g_builder;
  FrontEnd fe;
  PlayerOptionsSession session{};
  // This fixture has no Start: the tests press buttons directly on these controls, so the dialog
  // stays open between presses. It points at the session, which points at fe, so all three are
  // members and live equally long.
  DialogScript d{&kPlimPlayDialog, &session, {}};
};
std::string PlimPlay::g_builder;

TEST_F(PlimPlay, PlaysWithTheGatheredSwitchesAndStaysOpen) {
  // The title leaves out the "|1234" that marks the place inside the program, while the command
  // still needs it.
  EXPECT_EQ(d.Desc->Title(d.Context), "Plimmer Player - \"a.plm\" \"x.exe\" ...");
  d.Controls.Checks[IDC_PP_PRELOAD] = true;
  // Run stores the gathered switches and starts the player, but the dialog is not finished, so a
  // second press further down works on the same controls.
  d.Press(IDC_TOOL_RUN);
  EXPECT_EQ(fe.Switches[kSwitchPlimPlay], " /s /p");
  EXPECT_EQ(TakeLog(), (Log{"start \"C:\\Tools\\PlimPlw.exe\"  \"a.plm\" \"x.exe|1234\"   /s /p "
                            "/#4660  in C:\\media"}));
  // A list that does not begin with a quote goes between quotes.
  session.NameList = "a.plm";
  d.Press(IDC_TOOL_RUN);
  EXPECT_EQ(TakeLog(),
            (Log{"start \"C:\\Tools\\PlimPlw.exe\" \"a.plm\"  /s /p /#4660  in C:\\media"}));
}

TEST_F(PlimPlay, QuickPlayOnlyOnYes) {
  World().Answers = {kAnswerNo, kAnswerYes};
  d.Controls.Checks[IDC_PP_NO_SKIP] = true;
  d.Press(IDC_PP_SET_QUICK);
  // After No, neither the profile nor the stored switches may change, even though the box for not
  // skipping is already checked.
  EXPECT_EQ(World().Profile.count("PlimQuickPlay"), 0u);
  EXPECT_EQ(fe.Switches[kSwitchPlimPlay], " /s");
  d.Press(IDC_PP_SET_QUICK);
  EXPECT_EQ(World().Profile["PlimQuickPlay"], " /s /n");
  EXPECT_EQ(TakeLog(),
            (Log{"box Set the quick options...: Do you want to use the current settings as the "
                 "quick play (Explorer double-click) settings?",
                 "box Set the quick options...: Do you want to use the current settings as the "
                 "quick play (Explorer double-click) settings?",
                 "profile PlimQuickPlay= /s /n"}));
}

TEST_F(PlimPlay, MakeExeDefaultsAndATooLongString) {
  d.Press(IDC_PP_MAKE_EXE);
  // The blank before "/s" comes from the encoded switches, not from the noted text.
  EXPECT_EQ(g_builder, "\"a.plm\" \"x.exe|1234\" with /s plimmer");
  // 260 digits go over the length limit for a switch string, so Run must start nothing and leave
  // the old string alone.
  d.Controls.Texts[IDC_PP_TRACKS] = std::string(260, '1');
  d.Press(IDC_TOOL_RUN);
  EXPECT_TRUE(World().Started.empty());
  EXPECT_EQ(fe.Switches[kSwitchPlimPlay], " /s");
  d.Press(IDC_TOOL_DEFAULTS);
  // The player's default is an empty string, which still decodes to the normal window style.
  EXPECT_EQ(fe.Switches[kSwitchPlimPlay], "");
  EXPECT_FALSE(IsChecked(d.Controls, IDC_PP_SUMMARY));
  EXPECT_TRUE(IsChecked(d.Controls, IDC_PP_STYLE_NORMAL));
}

}  // namespace
