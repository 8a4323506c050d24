// The Plimmer tool dialogs and the converter dialog under wine: each template made modeless
// from the program's own resources with its real procedure, the state of every control the
// dialog decides checked against what the codec gave, input driven as the controls send it
// (WM_COMMAND after the click, texts typed, combo selections), and the control texts of the
// templates against the texts each control must carry. Effects go to the scripted world;
// the popup menus answer from a script.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "frontend/converter_dialog_win.h"
#include "frontend/converter_res.h"
#include "frontend/plim_dialogs_res.h"
#include "frontend/plim_dialogs_win.h"
#include "frontend/qorvideo_res.h"
#include "tests/frontend/fake_effects.h"
#include "tests/support/session_rule.h"

namespace {

using Log = std::vector<std::string>;

// The template names as text, the form CreateDialogParamA takes. kTexts and kCaptions both point
// at these arrays, which lets TemplatesHoldTheirTexts match their rows by comparing pointers.
const char kComp[] = QV_NAME_TEXT(PLIM_TEMPLATE_COMP_NAME);
const char kMix[] = QV_NAME_TEXT(PLIM_TEMPLATE_MIX_NAME);
const char kPlay[] = QV_NAME_TEXT(PLIM_TEMPLATE_PLAY_NAME);
const char kConv[] = QV_NAME_TEXT(CONV_TEMPLATE_NAME);

// ---- The popup menus answer from a script and note what they showed.
std::vector<s32> g_menuAnswers;
std::vector<std::string> g_menusShown;

// Takes the place of the popup menu: notes what would be shown, then hands back the next scripted
// answer. With items A and B, button 5 and checked 1 the entry reads "5: A [B]".
s32 ScriptedMenu(HWND, int button, const std::vector<std::string>& items, s32 checked) {
  std::string shown = std::to_string(button) + ":";
  for (size_t i = 0; i < items.size(); ++i)
    shown += (s32(i) == checked ? " [" : " ") + items[i] + (s32(i) == checked ? "]" : "");
  g_menusShown.push_back(shown);
  // An empty script counts as a dismissed menu, so a test that opens one unexpectedly gets -1 and
  // not a read from an empty vector.
  if (g_menuAnswers.empty()) return -1;
  const s32 answer = g_menuAnswers.front();
  g_menuAnswers.erase(g_menuAnswers.begin());
  return answer;
}

// The -1 is the EndCode the tests find as long as no button has ended the dialog, so it must
// differ from the 0 and the button ids that endings leave.
ToolDialogHost Host(FrontEnd* fe) { return ToolDialogHost{fe, true, -1, ScriptedMenu}; }

// A modeless dialog from the program's templates, destroyed at the end of the test.
struct Dialog {
  HWND Window;
  // The window argument reaches the procedure as the lParam of WM_INITDIALOG. The tests declare
  // their state and window objects before the Dialog, so these are destroyed after it and stay
  // valid while DestroyWindow still sends messages.
  Dialog(const char* name, DLGPROC proc, void* window)
      : Window(CreateDialogParamA(GetModuleHandleA(nullptr), name, nullptr, proc,
                                  reinterpret_cast<LPARAM>(window))) {}
  ~Dialog() {
    if (Window) DestroyWindow(Window);
  }
  HWND Item(int id) const { return GetDlgItem(Window, id); }
  std::string Text(int id) const {
    // Empty from the start, so a missing control gives an empty text; longer texts are cut at 511
    // characters.
    char text[512] = "";
    GetDlgItemTextA(Window, id, text, sizeof text);
    return text;
  }
  std::string Title() const {
    char text[512] = "";
    GetWindowTextA(Window, text, sizeof text);
    return text;
  }
  bool Checked(int id) const { return IsDlgButtonChecked(Window, id) == BST_CHECKED; }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
  s32 Selection(int id) const { return s32(SendDlgItemMessageA(Window, id, CB_GETCURSEL, 0, 0)); }
  // What a click sends: an automatic box changes itself first, a plain one is left to the
  // dialog.
  void Click(int id) const {
    HWND button = Item(id);
    // The type bits of the style tell the kind of button, and only the two automatic kinds change
    // here before the dialog hears of the click.
    const LONG_PTR kind = GetWindowLongPtrA(button, GWL_STYLE) & BS_TYPEMASK;
    if (kind == BS_AUTOCHECKBOX)
      CheckDlgButton(Window, id, Checked(id) ? BST_UNCHECKED : BST_CHECKED);
    // An automatic radio button clears the others in its group. GetNextDlgGroupItem wraps around
    // at the end of the group, so the walk stops when it is back at the button; other kinds of
    // control in the group are passed over.
    if (kind == BS_AUTORADIOBUTTON) {
      SendMessageA(button, BM_SETCHECK, BST_CHECKED, 0);
      for (HWND other = GetNextDlgGroupItem(Window, button, FALSE); other && other != button;
           other = GetNextDlgGroupItem(Window, other, FALSE))
        if ((GetWindowLongPtrA(other, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
          SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
    }
    // Sent straight to the dialog, whether or not the button is enabled, so a test can also try
    // commands from disabled buttons. SendMessageA returns after the procedure has handled the
    // click, so the results can be checked on the next line.
    SendMessageA(Window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  }
  void Type(int id, const std::string& text) const { SetDlgItemTextA(Window, id, text.c_str()); }
  void Select(int id, s32 index) const {
    // CB_SETCURSEL does not notify the dialog, so the CBN_SELCHANGE a user's choice would cause is
    // sent by hand.
    SendDlgItemMessageA(Window, id, CB_SETCURSEL, WPARAM(index), 0);
    SendMessageA(Window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(id)));
  }
};

// Every control the state names is there and shows the state: texts, checks, selections and
// enabling; the state read back from the controls is the state.
void ExpectControlsShow(const Dialog& d, const ControlState& state) {
  // An assertion that fails here leaves this function but not the calling test, which goes on to
  // its next line.
  ASSERT_NE(d.Window, nullptr);
  if (!state.Title.empty()) {
    EXPECT_EQ(d.Title(), state.Title);
  }
  for (const auto& t : state.Texts) {
    ASSERT_NE(d.Item(t.first), nullptr) << "no control " << t.first;
    EXPECT_EQ(d.Text(t.first), t.second) << "text of " << t.first;
  }
  for (const auto& c : state.Checks) {
    ASSERT_NE(d.Item(c.first), nullptr) << "no box " << c.first;
    EXPECT_EQ(d.Checked(c.first), c.second) << "box " << c.first;
  }
  for (const auto& s : state.Choices) {
    ASSERT_NE(d.Item(s.first), nullptr) << "no combo " << s.first;
    EXPECT_EQ(d.Selection(s.first), s.second) << "combo " << s.first;
  }
  for (const auto& e : state.Enabled) {
    // The enabling may name ids that have no control in the template; those are skipped, while a
    // missing text, box or combo fails the test.
    if (d.Item(e.first)) {
      EXPECT_EQ(d.Enabled(e.first), e.second) << "enabling of " << e.first;
    }
  }
  // Starts as a copy, so that only what ReadControls changes can differ. Texts, checks and choices
  // must come back equal; the title and the enabling are not compared.
  ControlState read = state;
  ReadControls(d.Window, &read);
  EXPECT_EQ(read.Texts, state.Texts);
  EXPECT_EQ(read.Checks, state.Checks);
  EXPECT_EQ(read.Choices, state.Choices);
}

class ToolDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    fe = FakeFrontEnd();
    g_menuAnswers.clear();
    g_menusShown.clear();
  }
  // The dialogs hold a pointer to this object through their Host, so it must outlive them; as a
  // member of the fixture it does.
  FrontEnd fe;
};

// ---- The texts each control of the templates must carry, written here once more.

struct ControlText {
  const char* Template;
  int Id;  // the control that shows the text: the box or button, or a field's label
  const char* Text;
};
// Give the id of the label that belongs to a field. An edit field shows its own contents, so its
// caption has to be looked up on a separate control.
#define PL(id) PLIM_LABEL(id)
#define CL(id) CONV_LABEL(id)
// Texts are compared character for character: the ampersand in front of a shortcut letter is part
// of them, and so is the space at the end of the smoothing caption. A new control with a fixed
// text needs a row here to be checked.
const ControlText kTexts[] = {
    {kComp, IDC_TOOL_RUN, "&Plim"},
    {kComp, IDC_TOOL_BATCH, "Ba&tch"},
    {kComp, IDC_TOOL_DEFAULTS, "&Defaults"},
    {kComp, IDC_PC_HELP, "&Help"},
    {kComp, IDC_PC_FAQ, "FA&Qs"},
    {kComp, IDC_PC_BROWSE, "Browse..."},
    {kComp, IDC_PC_OVERWRITE, "Automatic overwrite?"},
    {kComp, IDC_PC_RATE_BOX, "Compress to a data rate (bytes):"},
    {kComp, IDC_PC_PERCENT_BOX, "Compress to a % of the original:"},
    {kComp, IDC_PC_LOSSLESS, "Compress losslessly"},
    {kComp, IDC_PC_MULTIPLE_BOX, "multiple of the overall data rate:"},
    {kComp, IDC_PC_SPECIFIC_BOX, "specific data rate (bytes):"},
    {kComp, IDC_PC_AUDIO, "Compress audio:"},
    {kComp, IDC_PC_VEXA_AUDIO, "Use Vexa Audio compression"},
    {kComp, PL(IDC_PC_FORCE), "Force (no adding or removing) to:"},
    {kComp, PL(IDC_PC_ADJUST), "Adjust (adds/removes frames) to:"},
    {kComp, PL(IDC_PC_KEY_CHANGED), "At % changed:"},
    {kComp, PL(IDC_PC_KEY_EVERY), "Key at least every:"},
    {kComp, IDC_PC_INTERLACED, "Interlaced"},
    {kComp, IDC_PC_DOUBLED, "Doubled"},
    {kComp, PL(IDC_PC_CROP_LEFT), "Left:"},
    {kComp, PL(IDC_PC_CROP_TOP), "Top:"},
    {kComp, PL(IDC_PC_CROP_WIDTH), "Width:"},
    {kComp, PL(IDC_PC_CROP_HEIGHT), "Height:"},
    {kComp, PL(IDC_PC_SCALE_WIDTH), "Width:"},
    {kComp, PL(IDC_PC_SCALE_HEIGHT), "Height:"},
    {kComp, PL(IDC_PC_CONTRAST), "Contrast - 0 (none) to 127 (max):"},
    {kComp, PL(IDC_PC_BLACK_CLAMP), "Black clamp - 0 (none) to 255 (all):"},
    {kComp, PL(IDC_PC_BRIGHTNESS),
     "Brightness % - from 0 (dark) to 100 (no change) and up (bright):"},
    {kComp, PL(IDC_PC_GAMMA), "Gamma correct - from 0 (dark) to 1.0 (no change) and up (bright):"},
    {kComp, PL(IDC_PC_SMOOTH), "Smooth % - 0 (none) to 100 (max): "},
    {kComp, PL(IDC_PC_DENOISE), "De-noise:"},
    {kComp, IDC_PC_EVEN, "Even lines"},
    {kComp, IDC_PC_ODD, "Odd lines"},
    {kComp, IDC_PC_BLENDED, "Blended"},
    {kComp, PL(IDC_PC_START), "Start:"},
    {kComp, PL(IDC_PC_END), "End:"},
    {kComp, IDC_PC_AUDIO_RATE_LABEL, "Convert to:  frequency (11025, etc):"},
    {kComp, IDC_PC_8_MONO, "8-bit/mono"},
    {kComp, IDC_PC_8_STEREO, "8-bit/stereo"},
    {kComp, IDC_PC_16_MONO, "16-bit/mono"},
    {kComp, IDC_PC_16_STEREO, "16-bit/stereo"},
    {kComp, PL(IDC_PC_PAL_USE), "To use:"},
    {kComp, PL(IDC_PC_PAL_BEGIN), "To begin at:"},
    {kComp, PL(IDC_PC_PAL_ROTATE), "To rotate:"},
    {kComp, IDC_PC_PAL_INPUT, "The input file"},
    {kComp, IDC_PC_PAL_FILE_BOX, "File:"},
    {kComp, IDC_PC_PAL_BROWSE, "..."},
    {kComp, IDC_PC_SYS_NEW, "On new palettes"},
    {kComp, IDC_PC_SYS_ALWAYS, "Always"},
    {kComp, IDC_PC_SYS_NEVER, "Never"},
    {kComp, IDC_PC_HALF_HIGH, "On high-color"},
    {kComp, IDC_PC_HALF_ALWAYS, "Always"},
    {kComp, IDC_PC_HALF_NEVER, "Never"},
    {kComp, IDC_PC_PAL_EXISTING, "Use existing palette"},
    {kComp, IDC_PC_PAL_CREATE, "Create new"},
    {kComp, IDC_PC_PAL_CHANGES, "New on changes"},
    {kComp, PL(IDC_PC_HINT), "Hint entry (start, end, rate, peak, key?):"},
    {kComp, IDC_PC_SCALING_TYPE, "Scaling type..."},

    {kMix, IDC_TOOL_RUN, "&Mix"},
    {kMix, IDC_TOOL_BATCH, "Ba&tch"},
    {kMix, IDC_TOOL_DEFAULTS, "&Defaults"},
    {kMix, IDC_PM_HELP, "&Help"},
    {kMix, IDC_PM_FAQ, "FA&Qs"},
    {kMix, IDC_PM_BROWSE_SOUND, "Browse..."},
    {kMix, IDC_PM_BROWSE_OUTPUT, "Browse..."},
    {kMix, IDC_PM_OVERWRITE, "Automatic overwrite?"},
    {kMix, IDC_PM_LOOP, "Loop input audio"},
    {kMix, IDC_PM_VEXA_AUDIO, "Use Vexa Audio compression"},
    {kMix, PL(IDC_PM_TRACK), "Mix into what track number (1 to 7 - replaces existing track):"},
    {kMix, PL(IDC_PM_FORCE_RATE), "Force frame rate (fractional frame rates ok):"},
    {kMix, PL(IDC_PM_START_AT), "Start mixing at what frame (use minus to specify milliseconds):"},
    {kMix, PL(IDC_PM_RATE), "Rate (11025, etc):"},
    {kMix, IDC_PM_TO_8_MONO, "Convert to 8-bit/mono"},
    {kMix, IDC_PM_TO_8_STEREO, "Convert to 8-bit/stereo"},
    {kMix, IDC_PM_TO_16_MONO, "Convert to 16-bit/mono"},
    {kMix, IDC_PM_TO_16_STEREO, "Convert to 16-bit/stereo"},
    {kMix, PL(IDC_PM_INPUT_RATE), "Rate (11025, etc):"},
    {kMix, PL(IDC_PM_INPUT_START), "Start input at (ms):"},
    {kMix, PL(IDC_PM_INPUT_END), "End input at (ms):"},
    {kMix, PL(IDC_PM_INPUT_TRACK), "Input from track:"},
    {kMix, PL(IDC_PM_SKIP), "Skip into (bytes):"},
    {kMix, IDC_PM_AS_8_MONO, "Treat as 8-bit/mono"},
    {kMix, IDC_PM_AS_8_STEREO, "Treat as 8-bit/stereo"},
    {kMix, IDC_PM_AS_16_MONO, "Treat as 16-bit/mono"},
    {kMix, IDC_PM_AS_16_STEREO, "Treat as 16-bit/stereo"},
    {kMix, IDC_PM_NON_SOUND, "Mix as non-sound"},

    {kPlay, IDC_TOOL_RUN, "&Play"},
    {kPlay, IDC_TOOL_CANCEL, "&Cancel"},
    {kPlay, IDC_TOOL_DEFAULTS, "&Defaults"},
    {kPlay, IDC_PP_SET_QUICK, "Set as Q&uick"},
    {kPlay, IDC_PP_MAKE_EXE, "Make &EXE"},
    {kPlay, IDC_PP_HELP, "&Help"},
    {kPlay, IDC_PP_FAQ, "FA&Qs"},
    {kPlay, IDC_PP_LOOP_BOX, "Loop the playback (blank for infinite):"},
    {kPlay, IDC_PP_RATE_BOX, "Use this frame rate (blank for fast):"},
    {kPlay, IDC_PP_SUMMARY, "Show a playback summary"},
    {kPlay, IDC_PP_FRAME_NUMBERS, "Show frame numbers in caption"},
    {kPlay, IDC_PP_NO_SKIP, "Don't skip frames"},
    {kPlay, IDC_PP_NO_PAUSE, "Don't pause when focus is lost"},
    {kPlay, IDC_PP_DIRECTSOUND, "Use DirectSound"},
    {kPlay, IDC_PP_SOUND_ONLY, "Sound only"},
    {kPlay, IDC_PP_PRELOAD, "Preload the entire file into memory"},
    {kPlay, IDC_PP_FILL, "Fill read ahead on file open"},
    {kPlay, IDC_PP_STYLE_NORMAL, "Title bar and border"},
    {kPlay, IDC_PP_STYLE_THICK, "Thick border / no title bar"},
    {kPlay, IDC_PP_STYLE_THIN, "Thin border / no title bar"},
    {kPlay, IDC_PP_STYLE_NONE, "No title bar or border"},
    {kPlay, IDC_PP_ON_TOP, "Always on top?"},
    {kPlay, IDC_PP_HIDE_CURSOR, "Hide Windows mouse cursor in the Plimmer window"},
    {kPlay, PL(IDC_PP_LEFT), "Left:"},
    {kPlay, PL(IDC_PP_TOP), "Top:"},
    {kPlay, PL(IDC_PP_WIDTH), "Width:"},
    {kPlay, PL(IDC_PP_HEIGHT), "Height:"},
    {kPlay, PL(IDC_PP_TRACKS), "Play tracks (masked):"},
    {kPlay, IDC_PP_NO_PAUSE_KEY, "Pause (space bar)"},
    {kPlay, IDC_PP_NO_SKIP_KEY, "Skip to next (period)"},
    {kPlay, IDC_PP_NO_CANCEL_KEY, "Cancel (escape)"},
    {kPlay, IDC_PP_NO_ACCELERATION, "No blit acceleration"},

    {kConv, IDC_TOOL_RUN, "C&onvert"},
    {kConv, IDC_TOOL_BATCH, "Ba&tch"},
    {kConv, IDC_TOOL_DEFAULTS, "&Defaults"},
    {kConv, IDC_CV_HELP, "&Help"},
    {kConv, IDC_CV_FAQ, "FA&Qs"},
    {kConv, IDC_CV_BROWSE, "Browse..."},
    {kConv, IDC_CV_OUTPUT_TYPE, "Output type..."},
    {kConv, IDC_CV_OVERWRITE, "Automatic overwrite?"},
    {kConv, IDC_CV_VIDEO, "Convert &Video:"},
    {kConv, CL(IDC_CV_FORCE), "Force (no adding or removing) to:"},
    {kConv, CL(IDC_CV_ADJUST), "Adjust (adds/removes frames) to:"},
    {kConv, CL(IDC_CV_START), "Start:"},
    {kConv, CL(IDC_CV_END), "End:"},
    {kConv, CL(IDC_CV_CROP_LEFT), "Left:"},
    {kConv, CL(IDC_CV_CROP_TOP), "Top:"},
    {kConv, CL(IDC_CV_CROP_WIDTH), "Width:"},
    {kConv, CL(IDC_CV_CROP_HEIGHT), "Height:"},
    {kConv, CL(IDC_CV_SCALE_WIDTH), "Width:"},
    {kConv, CL(IDC_CV_SCALE_HEIGHT), "Height:"},
    {kConv, CL(IDC_CV_DENOISE), "De-noise:"},
    {kConv, IDC_CV_EVEN, "Even lines"},
    {kConv, IDC_CV_ODD, "Odd lines"},
    {kConv, IDC_CV_BLENDED, "Blended"},
    {kConv, IDC_CV_AUDIO, "Convert &Audio:"},
    {kConv, CL(IDC_CV_TRACK), "Input from track:"},
    {kConv, CL(IDC_CV_INPUT_START), "Start input at (ms):"},
    {kConv, CL(IDC_CV_INPUT_END), "End input at (ms):"},
    {kConv, CL(IDC_CV_SKIP), "Skip into file (bytes):"},
    {kConv, CL(IDC_CV_RATE), "Rate (11025, etc):"},
    {kConv, IDC_CV_TO_8_MONO, "To 8-bit/mono"},
    {kConv, IDC_CV_TO_8_STEREO, "To 8-bit/stereo"},
    {kConv, IDC_CV_TO_16_MONO, "To 16-bit/mono"},
    {kConv, IDC_CV_TO_16_STEREO, "To 16-bit/stereo"},
    {kConv, CL(IDC_CV_INPUT_RATE), "Rate (11025, etc):"},
    {kConv, IDC_CV_AS_8_MONO, "As 8-bit/mono"},
    {kConv, IDC_CV_AS_8_STEREO, "As 8-bit/stereo"},
    {kConv, IDC_CV_AS_16_MONO, "As 16-bit/mono"},
    {kConv, IDC_CV_AS_16_STEREO, "As 16-bit/stereo"},
    {kConv, CL(IDC_CV_PAL_USE), "To use:"},
    {kConv, CL(IDC_CV_PAL_BEGIN), "To begin at:"},
    {kConv, CL(IDC_CV_PAL_ROTATE), "To rotate:"},
    {kConv, IDC_CV_PAL_INPUT, "The input file"},
    {kConv, IDC_CV_PAL_FILE_BOX, "File:"},
    {kConv, IDC_CV_PAL_BROWSE, "..."},
    {kConv, IDC_CV_SYS_NEW, "On new palettes"},
    {kConv, IDC_CV_SYS_ALWAYS, "Always"},
    {kConv, IDC_CV_SYS_NEVER, "Never"},
    {kConv, IDC_CV_HALF_HIGH, "On high-color"},
    {kConv, IDC_CV_HALF_ALWAYS, "Always"},
    {kConv, IDC_CV_HALF_NEVER, "Never"},
    {kConv, IDC_CV_PALETTE, "Output as 256 colors (uncheck for true-color conversions):"},
    {kConv, IDC_CV_PAL_EXISTING, "Use existing palette"},
    {kConv, IDC_CV_PAL_CREATE, "Create new"},
    {kConv, IDC_CV_PAL_CHANGES, "New on changes"},
    {kConv, IDC_CV_SCALING_TYPE, "Scaling type..."},
};
// The captions as they stand in the templates; the real procedures show longer ones, such as
// "Plimmer Compressor - clip.avi ...".
const struct {
  const char* Template;
  const char* Caption;
} kCaptions[] = {{kComp, "Plimmer Compressor"},
                 {kMix, "Plimmer Audio Mixer"},
                 {kPlay, "Advanced Plimmer Player"},
                 {kConv, "Vexa Converter"}};

// Does nothing beyond accepting the default focus with a true answer to WM_INITDIALOG, so the
// controls show the bare template texts and not what a real procedure would write.
INT_PTR CALLBACK BareProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST_F(ToolDialogs, TemplatesHoldTheirTexts) {
  QOR_REQUIRE_DISPLAY();
  for (const auto& c : kCaptions) {
    Dialog d(c.Template, BareProc, nullptr);
    ASSERT_NE(d.Window, nullptr) << c.Template;
    EXPECT_EQ(d.Title(), c.Caption);
    for (const ControlText& t : kTexts) {
      // Compares addresses, not characters, which works because both tables use the same kComp,
      // kMix, kPlay and kConv arrays.
      if (t.Template != c.Template) continue;
      ASSERT_NE(d.Item(t.Id), nullptr) << c.Template << " has no control " << t.Id;
      EXPECT_EQ(d.Text(t.Id), t.Text) << c.Template << " control " << t.Id;
    }
  }
}

TEST_F(ToolDialogs, PlimmerCompressor) {
  QOR_REQUIRE_DISPLAY();
  // /n50 shows as the percent box with 50 in its field, and /& as the palette file box with the
  // name without its quotes. The hint has a field of its own in FrontEnd and is not part of the
  // switches.
  fe.Switches[kSwitchPlimComp] = "/l104 /n50 /&\"my pal.bmp\"";
  fe.PlimCompHint = "1 9 0 0 1";
  PlimCompDialog state{};
  state.Input = "clip.avi";
  PlimCompWindow w = {Host(&fe), &state};
  Dialog d(kComp, PlimCompDlgProc, &w);
  ExpectControlsShow(d, state.Controls);
  EXPECT_EQ(d.Title(), "Plimmer Compressor - clip.avi ...");
  EXPECT_EQ(d.Text(IDC_PC_OUTPUT), "clip.plm");
  EXPECT_EQ(d.Text(IDC_PC_HINT), "1 9 0 0 1");
  EXPECT_TRUE(d.Checked(IDC_PC_PERCENT_BOX));
  EXPECT_EQ(d.Text(IDC_PC_PERCENT), "50");
  // The rate and percent fields follow their boxes: with percent chosen the rate is off, and
  // lossless below turns off both.
  EXPECT_FALSE(d.Enabled(IDC_PC_RATE));
  EXPECT_TRUE(d.Checked(IDC_PC_PAL_FILE_BOX));
  EXPECT_EQ(d.Text(IDC_PC_PAL_FILE), "my pal.bmp");

  d.Click(IDC_PC_LOSSLESS);
  EXPECT_FALSE(d.Enabled(IDC_PC_RATE));
  EXPECT_FALSE(d.Enabled(IDC_PC_PERCENT));
  // Audio was on, so this click turns it off and takes its fields, its format boxes and their
  // labels with it.
  d.Click(IDC_PC_AUDIO);
  for (int id : {IDC_PC_AUDIO_LEVEL, IDC_PC_AUDIO_RATE, IDC_PC_8_MONO, IDC_PC_16_STEREO,
                 IDC_PC_AUDIO_LEVEL_LABEL, IDC_PC_AUDIO_RATE_LABEL})
    EXPECT_FALSE(d.Enabled(id)) << id;
  d.Click(IDC_PC_INTERLACED);
  d.Click(IDC_PC_DOUBLED);
  EXPECT_FALSE(d.Checked(IDC_PC_INTERLACED));
  EXPECT_TRUE(d.Checked(IDC_PC_DOUBLED));
  d.Type(IDC_PC_FORCE, "25");
  d.Click(IDC_PC_PAL_INPUT);
  // The first menu answers with the third entry, counted from 0; the second is dismissed. The
  // second record has its brackets on the third entry, which shows that the first choice was kept.
  g_menuAnswers = {2, -1};
  d.Click(IDC_PC_SCALING_TYPE);
  d.Click(IDC_PC_SCALING_TYPE);  // dismissed: the type stays
  EXPECT_EQ(g_menusShown,
            (Log{"575: [Highest quality (bi-cubic)] Medium quality (bi-linear) Low quality "
                 "(dupes or drops pixels)",
                 "575: Highest quality (bi-cubic) Medium quality (bi-linear) [Low quality "
                 "(dupes or drops pixels)]"}));
  d.Type(IDC_PC_OUTPUT, "");
  d.Click(IDC_TOOL_RUN);
  EXPECT_EQ(w.Host.EndCode, -1);
  EXPECT_EQ(TakeLog(), (Log{"box Notice...: No output name chosen."}));
  d.Type(IDC_PC_HINT, "");
  // Cancel ends the dialog but still stores the settings: the string below is rebuilt from the
  // controls. The typed 25 appears as /f25, lossless has turned /n50 into /n0, and the /& is gone
  // because the palette now comes from the input file. The emptied hint is stored as well.
  d.Click(IDC_TOOL_CANCEL);
  EXPECT_EQ(w.Host.EndCode, IDC_TOOL_CANCEL);
  EXPECT_EQ(fe.Switches[kSwitchPlimComp], " /n0 /m3.0 /l-1 /v8 /f25 /p2 /z200");
  EXPECT_EQ(fe.PlimCompHint, "");

  // Ending has set the EndCode and left the window in place, so the same dialog can go on taking
  // clicks.
  d.Click(IDC_PC_HELP);
  d.Click(IDC_PC_FAQ);
  EXPECT_EQ(TakeLog(), (Log{"shell open http://www.vexa.invalid/vexahcwp.htm#START",
                            "shell open http://www.vexa.invalid/plmfaq.htm"}));
  // Defaults stores its string at once, without waiting for the dialog to end, and refills both
  // state.Controls and the window: audio is on again and Doubled is cleared.
  d.Click(IDC_TOOL_DEFAULTS);
  EXPECT_EQ(fe.Switches[kSwitchPlimComp], "/l104");
  ExpectControlsShow(d, state.Controls);
  EXPECT_TRUE(d.Checked(IDC_PC_AUDIO));
  EXPECT_TRUE(d.Enabled(IDC_PC_AUDIO_RATE));
  EXPECT_FALSE(d.Checked(IDC_PC_DOUBLED));
}

TEST_F(ToolDialogs, PlimmerCompressorInBatchModeBrowsesForAFolder) {
  QOR_REQUIRE_DISPLAY();
  PlimCompDialog state{};
  state.Input = "a.avi";
  // In batch mode the output field names a folder instead of a file; it starts as C:\media, and
  // its label changes to match.
  state.Batch = true;
  PlimCompWindow w = {Host(&fe), &state};
  Dialog d(kComp, PlimCompDlgProc, &w);
  ExpectControlsShow(d, state.Controls);
  EXPECT_EQ(d.Text(PLIM_LABEL(IDC_PC_OUTPUT)), " &Output directory info: ");
  EXPECT_EQ(d.Text(IDC_PC_OUTPUT), "C:\\media");
  EXPECT_FALSE(d.Enabled(IDC_TOOL_RUN));
  // The button is disabled, but the command can still arrive, so the procedure itself has to turn
  // it down.
  d.Click(IDC_TOOL_RUN);  // as Enter would send it
  EXPECT_EQ(w.Host.EndCode, -1);
  World().SaveChoice = "D:\\out";
  d.Click(IDC_PC_BROWSE);
  EXPECT_EQ(d.Text(IDC_PC_OUTPUT), "D:\\out");
  // Batch ends with its own id, which lets the caller tell it from a single run, and the folder is
  // returned in InOut.
  d.Click(IDC_TOOL_BATCH);
  EXPECT_EQ(w.Host.EndCode, IDC_TOOL_BATCH);
  EXPECT_EQ(state.InOut, "D:\\out");
  EXPECT_EQ(TakeLog(),
            (Log{"folder dialog Choose the output directory...", "current folder C:\\media"}));
}

TEST_F(ToolDialogs, PlimmerMixer) {
  QOR_REQUIRE_DISPLAY();
  // /l104 shows as level 4 with Vexa Audio checked, and goes back into the string as /l104 at the
  // end.
  fe.Switches[kSwitchPlimMix] = "/l104";
  PlimMixDialog state{};
  state.Video = "p.plm";
  state.Sound = "s.wav";
  PlimMixWindow w = {Host(&fe), &state};
  Dialog d(kMix, PlimMixDlgProc, &w);
  ExpectControlsShow(d, state.Controls);
  EXPECT_EQ(d.Title(), "Plimmer Audio Mixer - p.plm ...");
  EXPECT_EQ(d.Text(IDC_PM_SOUND), "s.wav");
  EXPECT_EQ(d.Text(IDC_PM_OUTPUT), "New_p.plm");
  EXPECT_EQ(d.Text(IDC_PM_LEVEL), "4");
  EXPECT_TRUE(d.Checked(IDC_PM_VEXA_AUDIO));
  // The later format box replaces the earlier one, and 16-bit/mono ends up in the string as /b16
  // /c1. The second click on the non-sound box takes the first back.
  d.Click(IDC_PM_TO_8_MONO);
  d.Click(IDC_PM_TO_16_MONO);
  d.Click(IDC_PM_NON_SOUND);
  d.Click(IDC_PM_NON_SOUND);
  EXPECT_FALSE(d.Checked(IDC_PM_TO_8_MONO));
  EXPECT_TRUE(d.Checked(IDC_PM_TO_16_MONO));
  EXPECT_FALSE(d.Checked(IDC_PM_NON_SOUND));
  // The chosen file lies in C:\media, so the field shows the name without the folder.
  World().Chosen = {"C:\\media\\t.wav"};
  d.Click(IDC_PM_BROWSE_SOUND);
  EXPECT_EQ(d.Text(IDC_PM_SOUND), "t.wav");
  // An empty sound name is refused with a notice, while a single dash is accepted as it stands and
  // reaches state.Sound.
  d.Type(IDC_PM_SOUND, "");
  d.Click(IDC_TOOL_RUN);
  EXPECT_EQ(w.Host.EndCode, -1);
  d.Type(IDC_PM_SOUND, "-");
  d.Click(IDC_TOOL_RUN);
  EXPECT_EQ(w.Host.EndCode, IDC_TOOL_RUN);
  EXPECT_EQ(state.Sound, "-");
  EXPECT_EQ(state.Output, "New_p.plm");
  EXPECT_EQ(fe.Switches[kSwitchPlimMix], " /l104 /b16 /c1");
  EXPECT_EQ(TakeLog(), (Log{"open dialog Choose the input sound filename... index 3 in C:\\media",
                            "current folder C:\\media",
                            "box Notice...: No input sound filename and/or output Plimmer filename "
                            "chosen."}));
}

TEST_F(ToolDialogs, PlimmerPlayerOptions) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchPlimPlay] = " /l3 /v386 /d2";
  PlimPlayDialog state{};
  // The title leaves out the bar and the number behind x.exe, while the command line built by Play
  // keeps them.
  state.NameList = "\"a.plm\" \"x.exe|1234\"";
  PlimPlayWindow w = {Host(&fe), &state};
  Dialog d(kPlay, PlimPlayDlgProc, &w);
  ExpectControlsShow(d, state.Controls);
  EXPECT_EQ(d.Title(), "Plimmer Player - \"a.plm\" \"x.exe\" ...");
  // The combo boxes hold their entries in the order of their values.
  const struct {
    int id;
    Log items;
  } combos[] = {
      {IDC_PP_RESOLUTION, {"Current", "640x400", "640x480", "800x600", "1024x768"}},
      {IDC_PP_BLITTING,
       {"Choose automatically", "320x240 DispDIB", "320x200 DispDIB", "Standard DIBs",
        "DIBSection or WinG"}},
      {IDC_PP_PALETTE, {"Remap if necessary", "Remap to system", "Never remap"}},
      {IDC_PP_ZOOM, {"Doubled pixels", "Interlaced pixels", "Smoothed pixels"}},
      {IDC_PP_HEIGHT_SCALE,
       {"As compressed", "Height interlaced", "Height doubled", "Force no scaling"}},
  };
  // The dialog works with entry numbers, so a reordered list would give a wrong setting even
  // though each text is there.
  for (const auto& c : combos) {
    Log items;
    const int n = int(SendDlgItemMessageA(d.Window, c.id, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char text[128] = "";
      // CB_GETLBTEXT takes no buffer size, so text has to be longer than the longest entry.
      SendDlgItemMessageA(d.Window, c.id, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
      items.push_back(text);
    }
    EXPECT_EQ(items, c.items) << c.id;
  }
  // /l3 checks the loop box and opens its field; there is no /f, so the rate field stays off until
  // its box is clicked below.
  EXPECT_TRUE(d.Checked(IDC_PP_LOOP_BOX));
  EXPECT_TRUE(d.Enabled(IDC_PP_LOOP));
  EXPECT_FALSE(d.Enabled(IDC_PP_RATE));
  EXPECT_EQ(d.Selection(IDC_PP_RESOLUTION), 2);
  EXPECT_TRUE(d.Checked(IDC_PP_NO_ACCELERATION));
  EXPECT_EQ(d.Selection(IDC_PP_ZOOM), 0);
  EXPECT_EQ(d.Selection(IDC_PP_BLITTING), 2);

  d.Click(IDC_PP_NO_ACCELERATION);
  d.Select(IDC_PP_ZOOM, 2);
  d.Click(IDC_PP_RATE_BOX);
  EXPECT_TRUE(d.Enabled(IDC_PP_RATE));
  d.Type(IDC_PP_RATE, "12");
  d.Click(IDC_PP_STYLE_THIN);
  // Play builds the command line from the controls as they are now, with /f12 from the typed rate.
  d.Click(IDC_TOOL_RUN);
  EXPECT_EQ(w.Host.EndCode, -1);  // the dialog stays open after Play
  EXPECT_EQ(TakeLog(), (Log{"start \"C:\\Tools\\PlimPlw.exe\"  \"a.plm\" \"x.exe|1234\"   /l3 "
                            "/f12 /i2 /d2 /v258 /#4660  in C:\\media"}));
  // The answer is for the question asked before the quick settings are replaced. What lands in the
  // profile is the switch part of the command line, without the file names and the /# number.
  World().Answers = {kAnswerYes};
  d.Click(IDC_PP_SET_QUICK);
  EXPECT_EQ(World().Profile["PlimQuickPlay"], " /l3 /f12 /i2 /d2 /v258");
  d.Click(IDC_TOOL_DEFAULTS);
  ExpectControlsShow(d, state.Controls);
  EXPECT_FALSE(d.Checked(IDC_PP_STYLE_THIN));
  EXPECT_TRUE(d.Checked(IDC_PP_STYLE_NORMAL));
  EXPECT_FALSE(d.Enabled(IDC_PP_LOOP));
  d.Click(IDC_TOOL_CANCEL);
  // Cancel leaves 0 here, where the compressor leaves the button's id. The switches are those that
  // Defaults set.
  EXPECT_EQ(w.Host.EndCode, 0);
  EXPECT_EQ(fe.Switches[kSwitchPlimPlay], "");
}

TEST_F(ToolDialogs, Converter) {
  QOR_REQUIRE_DISPLAY();
  fe.Switches[kSwitchVexaConv] = "/z";
  ConvDialog state{};
  state.Input = "clip.avi";
  state.Output = "New_clip.avi";
  state.Kind = kKindAvi;
  ConvWindow w = {Host(&fe), &state};
  Dialog d(kConv, VexaConvDlgProc, &w);
  ExpectControlsShow(d, state.Controls);
  EXPECT_EQ(d.Title(), "Vexa Converter - clip.avi ...");
  EXPECT_EQ(d.Text(IDC_CV_OUTPUT), "New_clip.avi");
  // With 256 colors unchecked the palette fields and their labels are off, while the video and
  // audio fields are open.
  EXPECT_FALSE(d.Checked(IDC_CV_PALETTE));
  EXPECT_FALSE(d.Enabled(IDC_CV_PAL_USE));
  EXPECT_FALSE(d.Enabled(CONV_LABEL(IDC_CV_PAL_USE)));  // labels follow their group
  EXPECT_TRUE(d.Enabled(IDC_CV_FORCE));
  EXPECT_TRUE(d.Enabled(IDC_CV_RATE));

  // The kConv constants double as positions in the menu, since the scripted answer is an item
  // index.
  g_menuAnswers = {kConvWav};
  d.Click(IDC_CV_OUTPUT_TYPE);
  EXPECT_EQ(g_menusShown.back(),
            "502: [Default] AVI file WAV file FLC file BMP files GIF files JPEG files TGA files "
            "TIFF files PCX files PNG files");
  // WAV holds no video, so the video box is cleared and its fields close. The proposed name takes
  // the new extension and drops New_, as clip.wav already differs from clip.avi.
  EXPECT_FALSE(d.Checked(IDC_CV_VIDEO));
  EXPECT_TRUE(d.Checked(IDC_CV_AUDIO));
  EXPECT_FALSE(d.Enabled(IDC_CV_FORCE));
  EXPECT_FALSE(d.Enabled(IDC_CV_SCALING_TYPE));
  EXPECT_EQ(d.Text(IDC_CV_OUTPUT), "clip.wav");

  // GIF images use a palette, so the 256-color box is checked and the palette group opens, while
  // the input track field closes. The palette file field needs one more step, a click on its own
  // box.
  g_menuAnswers = {kConvGif};
  d.Click(IDC_CV_OUTPUT_TYPE);
  EXPECT_TRUE(d.Checked(IDC_CV_PALETTE));
  EXPECT_TRUE(d.Enabled(IDC_CV_PAL_USE));
  EXPECT_FALSE(d.Enabled(IDC_CV_PAL_FILE));
  EXPECT_FALSE(d.Enabled(IDC_CV_TRACK));
  d.Click(IDC_CV_PAL_FILE_BOX);
  EXPECT_TRUE(d.Enabled(IDC_CV_PAL_FILE));
  EXPECT_TRUE(d.Enabled(IDC_CV_PAL_BROWSE));
  // This file lies outside C:\media, so the field keeps the full path, unlike the sound in the
  // mixer test.
  World().Chosen = {"C:\\pal\\a b.pal"};
  d.Click(IDC_CV_PAL_BROWSE);
  EXPECT_EQ(d.Text(IDC_CV_PAL_FILE), "C:\\pal\\a b.pal");
  EXPECT_EQ(d.Text(IDC_CV_OUTPUT), "clip.gif");
  d.Click(IDC_CV_PALETTE);  // unchecked: the type falls back to Default
  // GIF needs the palette, so without it the type cannot stay; the name returns to New_clip.avi
  // with it.
  EXPECT_EQ(state.OutputType, kConvDefault);
  EXPECT_EQ(d.Text(IDC_CV_OUTPUT), "New_clip.avi");
  d.Click(IDC_CV_ODD);
  d.Click(IDC_CV_ODD);
  d.Click(IDC_CV_EVEN);
  d.Click(IDC_TOOL_RUN);
  EXPECT_EQ(w.Host.EndCode, IDC_TOOL_RUN);
  EXPECT_EQ(state.Output, "New_clip.avi");
  // The palette file stays in the string although 256 colors is off again, and the quotes keep the
  // name with its space in one piece.
  EXPECT_EQ(fe.Switches[kSwitchVexaConv], " /;1 /n-1 /&\"C:\\pal\\a b.pal\"");
}

}  // namespace
