// The converter dialog over scripted effects: its codec, the enable logic with the output kind
// and name, the output type menu and the boxes that follow it, and its start from the main
// window with the dialog run by a script.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/converter.h"
#include "frontend/converter_res.h"
#include "frontend/qorvideo_res.h"
#include "tests/frontend/fake_effects.h"
#include "tests/frontend/tool_dialog_script.h"

namespace {

using Log = std::vector<std::string>;

// Decodes the switches and encodes the result again, so a test sees in one string what the codec
// drops, reorders or rewrites.
std::string RoundTrip(const std::string& switches) {
  return VexaConvEncode(VexaConvDecode(switches));
}

// A dialog on the input as the start leaves it, its controls from the switches, the output
// type as an earlier run left it.
struct ConvDialog {
  // The front end gets its switches and output type before Init runs, because Init reaches them
  // through S.Fe. Output begins as the input and is then renamed for the AVI kind, so "clip.avi"
  // gives "New_clip.avi" and does not name the input itself.
  ConvDialog(const std::string& input, const std::string& switches, s32 type) {
    fe = FakeFrontEnd();
    fe.Switches[kSwitchVexaConv] = switches;
    fe.ConvOutputType = type;
    S.Fe = &fe;
    S.Input = input;
    S.Output = input;
    FrontEndOutputName(&S.Output, kKindAvi);
    S.Kind = kKindAvi;
    Controls = kVexaConvDialog.Init(&S);
  }
  // S.Fe points at the fe inside this same object. A copy would keep pointing at the fe of its
  // source, so copying is ruled out.
  ConvDialog(const ConvDialog&) = delete;
  ConvDialog& operator=(const ConvDialog&) = delete;
  // Sends a control id straight to the dialog's command function. Tests that change a box by hand
  // set Checks first and then press, so the command finds the new state.
  s32 Press(int id) { return kVexaConvDialog.Command(&S, id, &Controls); }
  FrontEnd fe;
  // The braces give a definite value to the fields the constructor does not set, such as Batch.
  ConvSession S{};
  DialogControls Controls;
};

// A choice of the output type menu, as the window layer hands it to the dialog.
template <typename Dialog>
void ChooseType(Dialog& d, s32 type) {
  // The choice is stored before the press because the command takes the new type from the
  // controls. A template serves both ConvDialog and DialogScript, which share the Controls and
  // Press this needs.
  d.Controls.Menus[IDC_CV_OUTPUT_TYPE] = type;
  d.Press(IDC_CV_OUTPUT_TYPE);
}

template <typename Dialog>
s32 TypeOf(const Dialog& d) {
  return MenuChoice(d.Controls, IDC_CV_OUTPUT_TYPE);
}

// The cast holds only while the scripted dialog is the converter's, whose Context is a
// ConvSession. With the script of another dialog it would read an unrelated object.
const ConvSession& SessionOf(const DialogScript& d) {
  return *static_cast<const ConvSession*>(d.Context);
}

// A bare "/z" carries no number, so the palette box stays off and its group disabled. Encoding
// then writes nothing at all, which means "/z" does not survive a round trip.
TEST(ConvCodec, ProfileDefaultReadsAsNoPaletteOptions) {
  ConvDialog d("clip.avi", "/z", kConvDefault);
  EXPECT_FALSE(IsChecked(d.Controls, IDC_CV_PALETTE));
  EXPECT_TRUE(IsChecked(d.Controls, IDC_CV_PAL_EXISTING));
  EXPECT_EQ(MenuChoice(d.Controls, IDC_CV_SCALING_TYPE), 0);
  EXPECT_TRUE(IsChecked(d.Controls, IDC_CV_VIDEO));
  EXPECT_TRUE(IsChecked(d.Controls, IDC_CV_AUDIO));
  EXPECT_FALSE(d.Controls.Enabled[IDC_CV_PAL_USE]);
  EXPECT_EQ(VexaConvEncode(d.Controls), "");
}

TEST(ConvCodec, RoundTripInTheDialogsOrder) {
  // The switches stand in the order the encoder writes them, so equality checks both values and
  // order. In "/z103" the hundreds give scaling type 1 and the last digit, 3, the palette choice.
  const std::string all =
      " /o /f25 /a30 /s1 /e99 /x1 /y2 /w3 /h4 /(320 /)240 /{7 /}8 /[90 /]1.2 /:11 /~1 /;10 /j100 "
      "/k2000 /m44 /r22050 /b8 /c2 /g11025 /l4 /n2 /q200 /i10 /$3 /u14 /&\"my pal.bmp\" /d2 /t1 "
      "/z103";
  EXPECT_EQ(RoundTrip(all), all);
  // Capital letters are read like small ones and written back small.
  EXPECT_EQ(RoundTrip("/V /N-1"), " /v /n-1");
  // "/n0", "/P", "/#" and "/!" leave nothing behind in the output. "/t2" stays because "/z1"
  // checks the palette box.
  EXPECT_EQ(RoundTrip("/n0 /Z1 /T2 /P /# /!"), " /t2 /z1");
  // Halftoning is written only for 256-colour output.
  EXPECT_EQ(RoundTrip("/t2 /z200"), " /z200");
}

TEST(ConvCodec, Cases) {
  // The number after "/z" splits in two: "/z203" is 2 * 100 + 3, so scaling type 2 and the third
  // palette choice. "/z100" has a last digit of 0 and leaves the palette box off. "/z7" is outside
  // 1 to 3, yet it checks the palette box and falls back to the existing palette.
  const struct {
    const char* switches;
    // Lists the watched boxes that must be on. Any watched box missing here must be off, so a new
    // row has to name its palette choice too, even when the switches say nothing of palettes.
    ControlGroup checked;
    s32 scaling;
  } cases[] = {
      {"/z1", {IDC_CV_PALETTE, IDC_CV_PAL_EXISTING}, 0},
      {"/z2", {IDC_CV_PALETTE, IDC_CV_PAL_CREATE}, 0},
      {"/z203", {IDC_CV_PALETTE, IDC_CV_PAL_CHANGES}, 2},
      {"/z100", {IDC_CV_PAL_EXISTING}, 1},
      {"/z7", {IDC_CV_PALETTE, IDC_CV_PAL_EXISTING}, 0},
      {"/l2", {IDC_CV_AS_8_STEREO, IDC_CV_PAL_EXISTING}, 0},
      {"/b16 /c2", {IDC_CV_TO_16_STEREO, IDC_CV_PAL_EXISTING}, 0},
      {"/d1 /t2", {IDC_CV_SYS_ALWAYS, IDC_CV_HALF_NEVER, IDC_CV_PAL_EXISTING}, 0},
      {"/&pal.bmp", {IDC_CV_PAL_FILE_BOX, IDC_CV_PAL_EXISTING}, 0},
  };
  // A box outside this list is not compared at all. A row that expects another box needs it added
  // here, or the expectation goes unnoticed.
  const ControlGroup watched = {IDC_CV_PALETTE,      IDC_CV_PAL_EXISTING, IDC_CV_PAL_CREATE,
                                IDC_CV_PAL_CHANGES,  IDC_CV_AS_8_MONO,    IDC_CV_AS_8_STEREO,
                                IDC_CV_TO_16_STEREO, IDC_CV_SYS_ALWAYS,   IDC_CV_SYS_NEVER,
                                IDC_CV_HALF_ALWAYS,  IDC_CV_HALF_NEVER,   IDC_CV_PAL_FILE_BOX};
  for (const auto& c : cases) {
    const DialogControls s = VexaConvDecode(c.switches);
    const s32 scaling = MenuChoice(s, IDC_CV_SCALING_TYPE);
    EXPECT_EQ(scaling, c.scaling) << c.switches;
    // Compares both ways: a box that is on but not expected fails just as one that is expected but
    // off.
    for (s32 id : watched)
      EXPECT_EQ(IsChecked(s, id), IndexIn(c.checked, id) >= 0) << c.switches << " box " << id;
  }
}

TEST(ConvCodec, UncheckedAudioAndVideoAreWrittenAndRestored) {
  ConvDialog d("clip.avi", "", kConvDefault);
  // A track number is written as "/n3" while audio is checked. Once audio is unchecked, "/n-1"
  // takes its place, so the 3 is not kept in the switches.
  d.Controls.Texts[IDC_CV_TRACK] = "3";
  EXPECT_EQ(VexaConvEncode(d.Controls), " /n3");
  d.Controls.Checks[IDC_CV_AUDIO] = false;
  d.Controls.Checks[IDC_CV_VIDEO] = false;
  const std::string written = VexaConvEncode(d.Controls);
  EXPECT_EQ(written, " /v /n-1");
  // A second dialog starts from the written switches, which shows that " /v /n-1" is enough to
  // bring both boxes back unchecked.
  ConvDialog again("clip.avi", written, kConvDefault);
  EXPECT_FALSE(IsChecked(again.Controls, IDC_CV_AUDIO));
  EXPECT_FALSE(IsChecked(again.Controls, IDC_CV_VIDEO));
}

// Every id of a range is enabled as expected.
void ExpectRange(const ConvDialog& d, s32 first, s32 last, bool on, const std::string& what) {
  for (s32 id = first; id <= last; ++id) {
    // These two depend on the palette file box as well as on the group, so the callers check them
    // by themselves.
    if (id == IDC_CV_PAL_FILE || id == IDC_CV_PAL_BROWSE) continue;
    const auto it = d.Controls.Enabled.find(id);
    // Stops here when an id has no entry, since the next line would otherwise read through the end
    // iterator. ASSERT leaves only this function; the calling test goes on with its next range.
    ASSERT_NE(it, d.Controls.Enabled.end()) << what << " id " << id;
    EXPECT_EQ(it->second, on) << what << " id " << id;
  }
}

// The palette group needs both the video and the palette box, and the palette file needs its own
// box on top of that. With type Default the kind follows the boxes: audio alone gives WAV, while
// video, or neither box, gives AVI. Another type sets the kind itself.
TEST(ConvEnable, GroupsAndKind) {
  const struct {
    bool video, palette, audio, file;
    s32 type;
    bool videoOn, paletteOn, fileOn, audioOn;
    FileKind kind;
  } cases[] = {
      {true, false, true, false, kConvDefault, true, false, false, true, kKindAvi},
      {false, false, true, false, kConvDefault, false, false, false, true, kKindWav},
      {false, true, true, true, kConvDefault, false, false, false, true, kKindWav},
      {true, true, false, false, kConvDefault, true, true, false, false, kKindAvi},
      {true, true, false, true, kConvDefault, true, true, true, false, kKindAvi},
      {false, false, false, false, kConvDefault, false, false, false, false, kKindAvi},
      {true, false, true, false, kConvBmp, true, false, false, true, kKindBmp},
      {true, false, false, false, kConvPng, true, false, false, false, kKindPng},
      {false, false, true, false, kConvWav, false, false, false, true, kKindWav},
      {true, false, true, false, kConvTiff, true, false, false, true, kKindTif},
      {true, true, false, false, kConvFlc, true, true, false, false, kKindFlc},
  };
  for (const auto& c : cases) {
    ConvDialog d("clip.avi", "", c.type);
    d.Controls.Checks[IDC_CV_VIDEO] = c.video;
    d.Controls.Checks[IDC_CV_PALETTE] = c.palette;
    d.Controls.Checks[IDC_CV_AUDIO] = c.audio;
    CheckOneOf(&d.Controls, {IDC_CV_PAL_INPUT, IDC_CV_PAL_FILE_BOX},
               c.file ? IDC_CV_PAL_FILE_BOX : IDC_CV_PAL_INPUT);
    // The enable step is called directly and not through a press. A press of the audio box would
    // turn the BMP type back to Default, while the BMP row here keeps its type with audio on.
    VexaConvDlgEnable(&d.S, &d.Controls);
    // The case number is the distance from the start of the array, which works because c is a
    // reference into it. A copy would give a meaningless number.
    const std::string what = "case " + std::to_string(&c - cases);
    ExpectRange(d, IDC_CV_VIDEO_FIRST, IDC_CV_VIDEO_LAST, c.videoOn, what);
    ExpectRange(d, IDC_CV_VIDEO_MORE_FIRST, IDC_CV_VIDEO_MORE_LAST, c.videoOn, what);
    ExpectRange(d, IDC_CV_PALETTE_FIRST, IDC_CV_PALETTE_LAST, c.paletteOn, what);
    ExpectRange(d, IDC_CV_AUDIO_FIRST, IDC_CV_AUDIO_LAST, c.audioOn, what);
    // The third row has palette and file checked but video off, and the file field must still be
    // disabled.
    EXPECT_EQ(d.Controls.Enabled[IDC_CV_PAL_FILE], c.fileOn) << what;
    EXPECT_EQ(d.Controls.Enabled[IDC_CV_PAL_BROWSE], c.fileOn) << what;
    EXPECT_EQ(d.S.Kind, c.kind) << what;
    // The boxes that switch the groups stay usable.
    for (s32 id : {IDC_CV_VIDEO, IDC_CV_AUDIO, IDC_CV_OUTPUT, IDC_CV_OUTPUT_TYPE})
      EXPECT_EQ(d.Controls.Enabled.count(id), 0u) << what;
  }
}

// The extension follows the kind, and "New_" is added when the result would equal the input. For
// input "clip.avi", the field "clip.bmp" under Default becomes "clip.avi", which is the input,
// hence "New_clip.avi". Under BMP the name "New_clip.avi" loses its prefix, as "clip.bmp" no
// longer collides. The prefix is found in either letter case, and an empty field stays empty.
TEST(ConvEnable, OutputName) {
  const struct {
    const char* input;
    const char* field;
    s32 type;
    // Unchecks video, so that type Default leads to the WAV kind. "song.avi" then becomes
    // "song.wav", equal to the input, and gets the prefix.
    bool audioOnly;
    const char* output;
  } cases[] = {
      {"clip.avi", "New_clip.avi", kConvDefault, false, "New_clip.avi"},
      {"clip.avi", "New_clip.avi", kConvBmp, false, "clip.bmp"},
      {"clip.avi", "clip.bmp", kConvDefault, false, "New_clip.avi"},
      {"clip.avi", "new_clip.avi", kConvGif, false, "clip.gif"},
      // The "New_" of the file part goes, not only one at the start of the text.
      {"clip.avi", "C:\\out\\New_clip.avi", kConvPng, false, "C:\\out\\clip.png"},
      {"C:\\in\\clip.avi", "C:\\in\\New_clip.avi", kConvDefault, false, "C:\\in\\New_clip.avi"},
      {"clip.avi", "other.avi", kConvWav, false, "other.wav"},
      {"song.wav", "song.avi", kConvDefault, true, "New_song.wav"},
      {"clip.mov", "clip.avi", kConvDefault, false, "clip.avi"},
      {"img??.bmp*1-20", "img.avi", kConvDefault, false, "img.avi"},
      {"clip.avi", "", kConvBmp, false, ""},
  };
  for (const auto& c : cases) {
    ConvDialog d(c.input, "", c.type);
    d.Controls.Texts[IDC_CV_OUTPUT] = c.field;
    if (c.audioOnly) d.Controls.Checks[IDC_CV_VIDEO] = false;
    EXPECT_EQ(VexaConvDlgEnableOf(d.S, d.Controls).Output, c.output) << c.input << " " << c.field;
  }
  // Batch mode keeps the folder.
  ConvDialog batch("clip.avi", "", kConvBmp);
  // Set after construction and before the enable step. The field then holds a folder, so it must
  // get no extension, although the kind still follows the type.
  batch.S.Batch = true;
  batch.Controls.Texts[IDC_CV_OUTPUT] = "D:\\out";
  VexaConvDlgEnable(&batch.S, &batch.Controls);
  EXPECT_EQ(FieldText(batch.Controls, IDC_CV_OUTPUT), "D:\\out");
  EXPECT_EQ(batch.S.Kind, kKindBmp);
}

// One dialog runs through the whole test, so each choice starts from the boxes the one before
// left. Moving a block changes what the later ones start from.
TEST(ConvOutputType, ChoicesAndTheBoxesThatFollow) {
  ConvDialog d("clip.avi", "", kConvDefault);
  EXPECT_EQ(FieldText(d.Controls, IDC_CV_OUTPUT), "New_clip.avi");
  // WAV unchecks video, which in turn disables the video and palette groups. The new extension no
  // longer collides with the input, so "New_" goes.
  ChooseType(d, kConvWav);
  EXPECT_FALSE(IsChecked(d.Controls, IDC_CV_VIDEO));
  EXPECT_TRUE(IsChecked(d.Controls, IDC_CV_AUDIO));
  EXPECT_FALSE(d.Controls.Enabled[IDC_CV_FORCE]);
  EXPECT_FALSE(d.Controls.Enabled[IDC_CV_PAL_USE]);
  EXPECT_TRUE(d.Controls.Enabled[IDC_CV_RATE]);
  EXPECT_EQ(FieldText(d.Controls, IDC_CV_OUTPUT), "clip.wav");

  // GIF has to bring back the video box that WAV cleared, and it checks the palette box and
  // unchecks audio.
  ChooseType(d, kConvGif);
  EXPECT_TRUE(IsChecked(d.Controls, IDC_CV_VIDEO));
  EXPECT_FALSE(IsChecked(d.Controls, IDC_CV_AUDIO));
  EXPECT_TRUE(IsChecked(d.Controls, IDC_CV_PALETTE));
  EXPECT_EQ(FieldText(d.Controls, IDC_CV_OUTPUT), "clip.gif");
  // Unchecking 256 colours gives up GIF: Default, and the extension back to avi.
  d.Controls.Checks[IDC_CV_PALETTE] = false;
  d.Press(IDC_CV_PALETTE);
  EXPECT_EQ(TypeOf(d), kConvDefault);
  EXPECT_EQ(FieldText(d.Controls, IDC_CV_OUTPUT), "New_clip.avi");

  ChooseType(d, kConvBmp);
  EXPECT_EQ(FieldText(d.Controls, IDC_CV_OUTPUT), "clip.bmp");
  // The BMP choice does not go together with audio, so checking the box gives the type up for
  // Default.
  d.Controls.Checks[IDC_CV_AUDIO] = true;
  d.Press(IDC_CV_AUDIO);
  EXPECT_EQ(TypeOf(d), kConvDefault);

  ChooseType(d, kConvAvi);
  EXPECT_TRUE(IsChecked(d.Controls, IDC_CV_VIDEO));
  // Turning video off drops the AVI type. Audio is still checked from the step above, so Default
  // now means WAV.
  d.Controls.Checks[IDC_CV_VIDEO] = false;
  d.Press(IDC_CV_VIDEO);
  EXPECT_EQ(TypeOf(d), kConvDefault);
  EXPECT_EQ(d.S.Kind, kKindWav);  // audio only

  ChooseType(d, kConvFlc);
  EXPECT_TRUE(IsChecked(d.Controls, IDC_CV_VIDEO));
  EXPECT_FALSE(IsChecked(d.Controls, IDC_CV_AUDIO));
  EXPECT_TRUE(IsChecked(d.Controls, IDC_CV_PALETTE));
  EXPECT_EQ(FieldText(d.Controls, IDC_CV_OUTPUT), "clip.flc");
  // A type the menu does not have changes nothing.
  VexaConvDlgChooseOutputType(&d.S, &d.Controls, kConvOutputTypeCount);
  // The count is one past the last type, the nearest value that must be refused. FLC from the step
  // before stays chosen.
  EXPECT_EQ(TypeOf(d), kConvFlc);
}

// The order matters beyond the looks: the menu position is used directly as the output type, as
// ChooseType stores it.
TEST(ConvOutputType, MenusShowTheTypesInTheirOrder) {
  EXPECT_EQ(MenuEntries(kVexaConvDialog, IDC_CV_OUTPUT_TYPE),
            (Log{"Default", "AVI file", "WAV file", "FLC file", "BMP files", "GIF files",
                 "JPEG files", "TGA files", "TIFF files", "PCX files", "PNG files"}));
  EXPECT_EQ(MenuEntries(kVexaConvDialog, IDC_CV_SCALING_TYPE), kPrintedScalingTypes);
}

TEST(ConvOutputType, GroupsThatMayBeLeftEmpty) {
  ConvDialog d("clip.avi", "", kConvDefault);
  for (s32 id : {IDC_CV_TO_8_MONO, IDC_CV_TO_16_MONO, IDC_CV_AS_8_STEREO, IDC_CV_ODD, IDC_CV_EVEN})
    d.Press(id);
  // Within a group the later press wins: 8-bit mono gives way to 16-bit mono, written "/b16 /c1".
  // Here the press itself changes the boxes, so the test does not touch Checks.
  EXPECT_EQ(VexaConvEncode(d.Controls), " /;1 /b16 /c1 /l2");
  // A second press on the checked box clears it and leaves its group empty, so "/l2" disappears.
  d.Press(IDC_CV_AS_8_STEREO);
  EXPECT_EQ(VexaConvEncode(d.Controls), " /;1 /b16 /c1");
}

class Conv : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = FakeFrontEnd();
    fe.Switches[kSwitchVexaConv] = "/z";
    // The batch tests need a window for the batch editor, because their lines are sent to it as
    // copydata messages.
    World().Windows.push_back({"QOR Batch Editor", 0x51424544, 0, {}, false});
  }
  // Installs the script, runs the converter with it and takes it away again. The scripts capture
  // locals of the test by reference, so none may stay installed after the test has ended.
  void Start(const std::string& selection, const std::function<s32(DialogScript&)>& script) {
    SetDialogScript(script);
    VexaConvStart(fe, selection, ScriptedRunner);
    SetDialogScript(nullptr);
  }
  // Takes the log, which empties it, and keeps just the text of the copydata entries. Other
  // entries are lost, so a test that needs them must not call this first.
  std::vector<std::string> BatchLines() {
    std::vector<std::string> lines;
    // An entry looks like "copydata 0 from 4660 kind 1: cd C:\media". The cut is after the first
    // ": ", so a later one inside the batch line would be kept.
    for (const std::string& l : TakeLog())
      if (l.rfind("copydata", 0) == 0) lines.push_back(l.substr(l.find(": ") + 2));
    return lines;
  }
  // Lives across several Start calls of one test, which is how a setting left by one dialog
  // reaches the next.
  FrontEnd fe;
};

TEST_F(Conv, ConvertsWithTheOutputOfItsKind) {
  Start("clip.avi", [&](DialogScript& d) {
    EXPECT_EQ(FieldText(d.Controls, IDC_CV_OUTPUT), "New_clip.avi");
    EXPECT_TRUE(d.Controls.Enabled[IDC_TOOL_RUN]);
    return d.Press(IDC_TOOL_RUN);
  });
  EXPECT_EQ(TakeLog(), (Log{"dialog Vexa Converter - clip.avi ...", "current folder C:\\media",
                            "start \"C:\\Tools\\VexaConv.EXE\" \"clip.avi\" \"New_clip.avi\"  "
                            "/#4660 in C:\\media"}));
  // The dialog began with "/z" from SetUp. Running it stores the encoded controls, and those are
  // empty.
  EXPECT_EQ(fe.Switches[kSwitchVexaConv], "");
  // An output typed without an extension gets its kind's: a WAV output is named .wav.
  Start("clip.avi", [&](DialogScript& d) {
    ChooseType(d, kConvWav);
    d.Controls.Texts[IDC_CV_OUTPUT] = "sound only";
    // The run is pressed and checked inside the script because the session has to be read while
    // the dialog still exists. The script then returns the id itself and does not press again.
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), IDC_TOOL_RUN);
    EXPECT_EQ(SessionOf(d).Output, "sound only.wav");
    return IDC_TOOL_RUN;
  });
  EXPECT_EQ(TakeLog().back(),
            "start \"C:\\Tools\\VexaConv.EXE\" \"clip.avi\" \"sound only.wav\"  /v /#4660 in "
            "C:\\media");
}

TEST_F(Conv, OutputTypeStaysKindStartsAtAvi) {
  Start("clip.avi", [&](DialogScript& d) {
    EXPECT_EQ(TypeOf(d), kConvDefault);
    ChooseType(d, kConvPng);
    return d.Press(IDC_TOOL_CANCEL);
  });
  // Cancelling starts no program, yet the chosen type is kept for the next dialog.
  EXPECT_EQ(fe.ConvOutputType, kConvPng);
  Start("clip.avi", [&](DialogScript& d) {
    EXPECT_EQ(TypeOf(d), kConvPng);
    EXPECT_EQ(FieldText(d.Controls, IDC_CV_OUTPUT), "clip.png");
    // The defaults button clears the stored switches but leaves the output type menu alone.
    d.Press(IDC_TOOL_DEFAULTS);
    EXPECT_EQ(fe.Switches[kSwitchVexaConv], "");
    EXPECT_EQ(TypeOf(d), kConvPng);
    return IDC_TOOL_CANCEL;
  });
  EXPECT_TRUE(World().Started.empty());
}

TEST_F(Conv, MissingOutputKeepsTheDialogOpen) {
  Start("clip.avi", [&](DialogScript& d) {
    d.Controls.Texts[IDC_CV_OUTPUT] = "";
    // A run without an output name shows the notice and returns the value that keeps the dialog
    // open, so the script can go on.
    EXPECT_EQ(d.Press(IDC_TOOL_RUN), kToolDialogStays);
    d.Controls.Checks[IDC_CV_OVERWRITE] = true;
    return d.Press(IDC_TOOL_CANCEL);
  });
  EXPECT_EQ(TakeLog(), (Log{"dialog Vexa Converter - clip.avi ...",
                            "box Notice...: No output filename chosen."}));
  // The box was checked before Cancel, and its switch is stored all the same.
  EXPECT_EQ(fe.Switches[kSwitchVexaConv], " /o");
}

TEST_F(Conv, BatchLines) {
  Start("clip.avi", [&](DialogScript& d) {
    d.Controls.Texts[IDC_CV_OUTPUT] = "my out.avi";
    return d.Press(IDC_TOOL_BATCH);
  });
  // Outside batch mode there is one line for the job. Only the name with a blank in it is quoted.
  EXPECT_EQ(BatchLines(), (Log{"cd C:\\media", "VexaConv clip.avi \"my out.avi\""}));
  // Answers the question whether several files are to be processed separately. With Yes the output
  // field holds a folder and the run button is disabled.
  World().Answers = {kAnswerYes};
  Start("\"a.avi\" \"b c.mov\"", [&](DialogScript& d) {
    EXPECT_EQ(FieldText(d.Controls, IDC_CV_OUTPUT), "C:\\media");
    EXPECT_EQ(d.Controls.Texts[IDC_CV_OUTPUT_GROUP], " &Output directory info: ");
    EXPECT_FALSE(d.Controls.Enabled[IDC_TOOL_RUN]);
    ChooseType(d, kConvJpeg);
    EXPECT_EQ(FieldText(d.Controls, IDC_CV_OUTPUT), "C:\\media");
    d.Controls.Checks[IDC_CV_OVERWRITE] = true;
    return d.Press(IDC_TOOL_BATCH);
  });
  // The output folder equals the current one, so the outputs are bare names. JPEG has unchecked
  // audio, which adds "/n-1" to each line.
  EXPECT_EQ(BatchLines(), (Log{"cd C:\\media", "VexaConv a.avi a.jpg  /o /n-1",
                               "VexaConv \"b c.mov\" \"b c.jpg\"  /o /n-1"}));
}

TEST_F(Conv, Browsing) {
  World().SaveChoice = "C:\\media\\chosen.avi";
  Start("clip.avi", [&](DialogScript& d) {
    d.Press(IDC_CV_BROWSE);
    EXPECT_EQ(FieldText(d.Controls, IDC_CV_OUTPUT), "C:\\media\\chosen.avi");
    // Set just before the palette browse, whose open dialog returns it. The file lies in the
    // current folder and is shown without it, while the output name above keeps its full path.
    World().Chosen = {"C:\\media\\pal.bmp"};
    d.Press(IDC_CV_PAL_BROWSE);
    EXPECT_EQ(FieldText(d.Controls, IDC_CV_PAL_FILE), "pal.bmp");
    return IDC_TOOL_CANCEL;
  });
  EXPECT_EQ(TakeLog(),
            (Log{"dialog Vexa Converter - clip.avi ...",
                 "save dialog Choose the output filename... proposing New_clip.avi in C:\\media "
                 "ext avi filter AVI files (*.avi)",
                 "current folder C:\\media",
                 "open dialog Choose the input palette filename... index 2 in C:\\media",
                 "current folder C:\\media"}));
}

}  // namespace
