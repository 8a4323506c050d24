/*
 * Turns the player's switch string into dialog controls and back, and runs the actions behind the
 * dialog's buttons. VexaPlayShow gives its runner kVexaPlayDialog, whose Init decodes
 * fe.Switches[kSwitchVexaPlay] into a DialogControls. Playing, setting the quick options and
 * building an EXE first go through Gather, which encodes the controls into that same string, and
 * then use the stored string rather than the controls. Decoding and encoding both work from kRows,
 * so the two directions share one list of switches.
 */
#include "frontend/vexa_play_options.h"

#include <iterator>

#include "frontend/commands.h"
#include "frontend/launcher.h"
#include "frontend/names.h"
#include "frontend/settings.h"
#include "frontend/vexa_dialogs_res.h"
#include "frontend/web_pages.h"

namespace {

const char kDialogCaption[] = "Vexa Player";
const char kHelpPage[] = "vap";
// The part of the name list the title shows.
const size_t kTitleListChars = 255;
// The dialog's result: it ends only by Cancel.
const s32 kClosed = 0;

// The index here is the /i style number, so the order must match the numbers EncodeWindowStyle
// writes.
const int kWindowStyles[] = {IDC_VP_STYLE_NORMAL, IDC_VP_STYLE_THICK, IDC_VP_STYLE_NONE};

// The downcast holds only for a context that really is a VexaPlaySession, as the one VexaPlayShow
// passes to the runner is.
VexaPlaySession& Of(ToolDialogContext* context) { return *static_cast<VexaPlaySession*>(context); }
const VexaPlaySession& Of(const ToolDialogContext* context) {
  return *static_cast<const VexaPlaySession*>(context);
}

// An entry of a combo box of `count` entries; the first for any other value.
s32 Entry(s32 v, size_t count) { return v >= 0 && v < s32(count) ? v : 0; }

// /i : window style 0 to 2 (any other value the normal style), plus 100 always on top.
void DecodeWindowStyle(SwitchLine* line, DialogControls* c) {
  const s32 v = line->Number('i', 0);
  c->Checks[IDC_VP_ON_TOP] = v > 99;
  // 102 checks on top and IDC_VP_STYLE_NONE. 103 keeps on top but leaves 3, which falls back to
  // the normal style, as does a negative remainder.
  const s32 style = v % 100;
  CheckOneOf(c, kWindowStyles, std::size(kWindowStyles),
             kWindowStyles[style == 1 || style == 2 ? style : 0]);
}

void EncodeWindowStyle(const DialogControls& c, std::string* out) {
  // Zero is also what a missing /i decodes to, so the plain case writes no switch at all.
  s32 n = IsChecked(c, IDC_VP_STYLE_THICK) ? 1 : IsChecked(c, IDC_VP_STYLE_NONE) ? 2 : 0;
  if (IsChecked(c, IDC_VP_ON_TOP)) n += 100;
  if (n) AppendSwitch(out, 'i', std::to_string(n));
}

// /a : the scaling entry, plus 100 for bit 0 of the planes entry and 1000 for bit 1.
void DecodeScaling(SwitchLine* line, DialogControls* c) {
  s32 v = line->Number('a', 0);
  s32 planes = 0;
  // The thousand must come off before the hundred is tested: 1105 gives planes 2 and leaves 105,
  // which adds 1 to planes and leaves scaling entry 5. A remainder past the last entry, such as
  // 150 from 250, selects entry 0.
  if (v >= 1000) {
    planes = 2;
    v -= 1000;
  }
  if (v >= 100) {
    planes += 1;
    v -= 100;
  }
  c->Selections[IDC_VP_SCALING] = Entry(v, std::size(kVexaPlayScalingEntries));
  c->Selections[IDC_VP_PLANES] = planes;
}

void EncodeScaling(const DialogControls& c, std::string* out) {
  const s32 planes = SelectedEntry(c, IDC_VP_PLANES);
  // The inverse of DecodeScaling: scaling entry 5 with planes entry 3 gives 5 + 100 + 1000 = 1105.
  const s32 n = SelectedEntry(c, IDC_VP_SCALING) + (planes & 1 ? 100 : 0) + (planes & 2 ? 1000 : 0);
  if (n) AppendSwitch(out, 'a', std::to_string(n));
}

// /u : 1 pause, 2 skip, 4 cancel disabled.
const int kDisabledKeys[] = {IDC_VP_NO_PAUSE_KEY, IDC_VP_NO_SKIP_KEY, IDC_VP_NO_CANCEL_KEY};

void DecodeDisabledKeys(SwitchLine* line, DialogControls* c) {
  const s32 v = line->Number('u', 0);
  // Bit i belongs to kDisabledKeys[i], so 5 checks the pause and cancel boxes and leaves skip
  // clear. EncodeDisabledKeys relies on the same order.
  for (size_t i = 0; i < std::size(kDisabledKeys); ++i) c->Checks[kDisabledKeys[i]] = v & (1 << i);
}

void EncodeDisabledKeys(const DialogControls& c, std::string* out) {
  s32 n = 0;
  for (size_t i = 0; i < std::size(kDisabledKeys); ++i)
    if (IsChecked(c, kDisabledKeys[i])) n |= 1 << i;
  if (n) AppendSwitch(out, 'u', std::to_string(n));
}

// /d : the full-screen mode plus 100 times the depth; nothing without a mode.
void DecodeFullScreen(SwitchLine* line, DialogControls* c) {
  const s32 v = line->Number('d', 0);
  // 203 selects mode 3, 320x400, and depth entry 2, 32 bits. Each half is range-checked by itself,
  // so a bad depth does not lose a good mode.
  c->Selections[IDC_VP_FULL_SCREEN] = Entry(v % 100, std::size(kVexaPlayFullScreenEntries));
  c->Selections[IDC_VP_DEPTH] = Entry(v / 100, std::size(kVexaPlayDepthEntries));
  c->Enabled[IDC_VP_DEPTH] = v != 0;
}

void EncodeFullScreen(const DialogControls& c, std::string* out) {
  const s32 mode = SelectedEntry(c, IDC_VP_FULL_SCREEN);
  // A depth chosen without a mode is dropped here. Mode 9 with depth entry 1 is written as 109,
  // 800x600 at 24 bits.
  if (mode) AppendSwitch(out, 'd', std::to_string(mode + 100 * SelectedEntry(c, IDC_VP_DEPTH)));
}

void DecodeBlit(SwitchLine* line, DialogControls* c) {
  // The switch value is the entry's index itself; a value of 11 or more selects entry 0, the
  // automatic choice.
  c->Selections[IDC_VP_BLIT] = Entry(line->Number('b', 0), std::size(kVexaPlayBlitEntries));
}

void EncodeBlit(const DialogControls& c, std::string* out) {
  const s32 style = SelectedEntry(c, IDC_VP_BLIT);
  if (style) AppendSwitch(out, 'b', std::to_string(style));
}

// Each row ties a switch to its controls for both reading and writing. The custom rows take the
// letters i, a, u, d and b inside their functions, so a new row must avoid those as well as the
// letters visible here.
const SwitchRow kRows[] = {
    CheckTextRow('l', IDC_VP_LOOP, IDC_VP_LOOP_COUNT),
    CheckTextRow('f', IDC_VP_USE_RATE, IDC_VP_RATE),
    FlagRow('s', IDC_VP_SUMMARY),
    FlagRow('q', IDC_VP_STATISTICS),
    FlagRow('n', IDC_VP_NO_SKIP),
    FlagRow('j', IDC_VP_NO_FOCUS_PAUSE),
    FlagRow('p', IDC_VP_PRELOAD),
    FlagRow('k', IDC_VP_NO_THREADED_IO),
    FlagRow('g', IDC_VP_NO_FILL),
    FlagRow('r', IDC_VP_BLACK),
    FlagRow('c', IDC_VP_HIDE_CURSOR),
    FlagRow('z', IDC_VP_WAVEOUT),
    CustomRow(DecodeWindowStyle, EncodeWindowStyle),
    TextRow('x', IDC_VP_LEFT),
    TextRow('y', IDC_VP_TOP),
    TextRow('w', IDC_VP_WIDTH),
    CustomRow(DecodeScaling, EncodeScaling),
    TextRow('h', IDC_VP_HEIGHT),
    TextRow('e', IDC_VP_READ_AHEAD),
    TextRow('m', IDC_VP_READ_SPEED),
    TextRow('t', IDC_VP_TRACK),
    CustomRow(DecodeDisabledKeys, EncodeDisabledKeys),
    CustomRow(DecodeFullScreen, EncodeFullScreen),
    CustomRow(DecodeBlit, EncodeBlit),
};

// The loop count and the rate can be edited only while their boxes are checked. This has to run
// after each change of those boxes, whether by decoding or by a click.
void EnableFields(DialogControls* c) {
  c->Enabled[IDC_VP_LOOP_COUNT] = IsChecked(*c, IDC_VP_LOOP);
  c->Enabled[IDC_VP_RATE] = IsChecked(*c, IDC_VP_USE_RATE);
}

std::string Title(const ToolDialogContext* context) {
  // The cut comes before the offsets are stripped, so they count towards the limit and the visible
  // list can be shorter than 255 characters.
  const std::string shown = Of(context).NameList.substr(0, kTitleListChars);
  return std::string(kDialogCaption) + " - " + FrontEndStripOffsets(shown, '|') + " ...";
}

DialogControls Init(ToolDialogContext* context) {
  const FrontEnd& fe = *context->Fe;
  // The controls start from the stored string, so settings kept by an earlier Gather come back
  // when the dialog is opened again.
  DialogControls c = VexaPlayDecode(fe.Switches[kSwitchVexaPlay]);
  // Without an EXE builder in this build the button would do nothing.
  c.Enabled[IDC_VP_EXE] = fe.Dialogs.ExeBuilder != nullptr;
  return c;
}

// Stores the encoded controls as the player's switch string. On false, the play, quick and EXE
// actions stop without doing their work.
bool Gather(ToolDialogContext* context, const DialogControls& c) {
  return FrontEndKeepSwitchString(*context->Fe, kSwitchVexaPlay, VexaPlayEncode(c));
}

void Play(VexaPlaySession* s, const DialogControls& c) {
  FrontEnd& fe = *s->Fe;
  if (!Gather(s, c)) return;
  // The command is built from the string Gather has just stored, which is why Gather must come
  // first.
  LaunchRun(fe,
            CommandPlayerOptions(fe.ToolsFolder, kFamilyVexa, s->NameList,
                                 fe.Switches[kSwitchVexaPlay], FrontEndWindowNumber(fe.Frame)),
            kDialogCaption);
}

void SetAsQuick(VexaPlaySession* s, const DialogControls& c) {
  FrontEnd& fe = *s->Fe;
  const s32 answer = fe.Fx->MessageBox(
      s->Window,
      "Do you want to use the current settings as the quick play (Explorer double-click) "
      "settings?",
      "Set the quick options...", kBoxYesNo | kBoxIconQuestion);
  // The answer is tested first, so a No leaves the stored switches as they were.
  if (answer != kAnswerYes || !Gather(s, c)) return;
  FrontEndWriteQuickPlay(fe, true, fe.Switches[kSwitchVexaPlay]);
}

void MakeExe(VexaPlaySession* s, const DialogControls& c) {
  FrontEnd& fe = *s->Fe;
  // Gather runs before the builder is looked at, so the switches are stored even when there is no
  // builder to call.
  if (!Gather(s, c) || !fe.Dialogs.ExeBuilder) return;
  fe.Dialogs.ExeBuilder(fe, s->Window, s->NameList, fe.Switches[kSwitchVexaPlay], true);
}

s32 Command(ToolDialogContext* context, int id, DialogControls* c) {
  VexaPlaySession* s = &Of(context);
  FrontEnd& fe = *s->Fe;
  switch (id) {
    case IDC_TOOL_RUN:
      Play(s, *c);
      break;
    case IDC_TOOL_CANCEL:
      // Cancel stores the settings too. The result is ignored because the dialog closes either
      // way.
      Gather(s, *c);
      return kClosed;
    case IDC_TOOL_DEFAULTS:
      // Init reads the stored string, so it must be emptied first; decoding an empty string then
      // gives each switch its default. The old settings are gone from this point, not just from
      // the screen.
      fe.Switches[kSwitchVexaPlay].clear();
      *c = Init(context);
      break;
    case IDC_VP_QUICK:
      SetAsQuick(s, *c);
      break;
    case IDC_VP_EXE:
      MakeExe(s, *c);
      break;
    case IDC_VP_HELP:
      FrontEndHelpPage(fe, kHelpPage);
      break;
    case IDC_VP_FAQ:
      FrontEndVexaFaq(fe);
      break;
    case IDC_VP_LOOP:
    case IDC_VP_USE_RATE:
      EnableFields(c);
      break;
    case IDC_VP_FULL_SCREEN:
      // The depth means nothing without a full-screen mode, and EncodeFullScreen would not write
      // it.
      c->Enabled[IDC_VP_DEPTH] = SelectedEntry(*c, IDC_VP_FULL_SCREEN) != 0;
      break;
  }
  // Reached by each command except Cancel, including ids the switch does not handle.
  return kToolDialogStays;
}

// The counts come from the array sizes declared in the header, since the entries themselves are
// defined further down.
const ToolDialogCombo kCombos[] = {
    {IDC_VP_FULL_SCREEN, kVexaPlayFullScreenEntries, std::size(kVexaPlayFullScreenEntries), false},
    {IDC_VP_DEPTH, kVexaPlayDepthEntries, std::size(kVexaPlayDepthEntries), true},
    {IDC_VP_BLIT, kVexaPlayBlitEntries, std::size(kVexaPlayBlitEntries), false},
    {IDC_VP_SCALING, kVexaPlayScalingEntries, std::size(kVexaPlayScalingEntries), false},
    {IDC_VP_PLANES, kVexaPlayPlanesEntries, std::size(kVexaPlayPlanesEntries), false},
};

}  // namespace

// The full-screen modes in the order of the player's /d modes.
const char* const kVexaPlayFullScreenEntries[14] = {
    "Don't switch to full screen.", "320x200 full screen.",  "320x240 full screen.",
    "320x400 full screen.",         "400x300 full screen.",  "480x360 full screen.",
    "512x384 full screen.",         "640x400 full screen.",  "640x480 full screen.",
    "800x600 full screen.",         "960x720 full screen.",  "1024x768 full screen.",
    "1152x864 full screen.",        "1280x1024 full screen.",
};
// The index is the hundreds digit of /d. Reordering the entries would change the meaning of switch
// strings already stored.
const char* const kVexaPlayDepthEntries[7] = {
    "at 16-bits",
    "at 24-bits",
    "at 32-bits",
    "at 8-bits",
    "at least high-color (16, 32, then 24)",
    "try true-color (32, 24, then 16)",
    "only true-color (32, then 24)",
};
const char* const kVexaPlayBlitEntries[11] = {
    "Choose blitting style automatically.",
    "DirectDraw to primary surface (best quality, very fast)",
    "DIB Section (best quality, most compatible)",
    "DirectDraw YV12 overlay",
    "DirectDraw YUY2 overlay",
    "DirectDraw UYVY overlay",
    "DirectDraw YV12 off-screen",
    "DirectDraw YUY2 off-screen",
    "DirectDraw UYVY off-screen",
    "DirectDraw RGB video memory off-screen",
    "DirectDraw RGB system memory off-screen",
};
const char* const kVexaPlayScalingEntries[8] = {
    "As file was compressed",         "2x height doubled",
    "2x height interlaced",           "2x width doubled",
    "2x width and height doubled",    "2x width and height interlaced",
    "1x interlaced for slow machines", "Force no scaling",
};
// The index is a pair of bits: bit 0 is written as 100 and bit 1 as 1000 in /a, so the last entry,
// 3, becomes 1100.
const char* const kVexaPlayPlanesEntries[4] = {
    "use full color if possible",
    "force grayscale (faster)",
    "swap alpha for Y plane",
    "show alpha plane only",
};

const ToolDialogDesc kVexaPlayDialog = {
    QV_TEMPLATE_VEXAPLAY, kCombos, std::size(kCombos), nullptr, 0, Title, Init, Command,
};

DialogControls VexaPlayDecode(const std::string& switches) {
  DialogControls c;
  DecodeSwitchRows(kRows, switches, &c);
  // Must follow the rows, because it reads the loop and rate boxes they set.
  EnableFields(&c);
  return c;
}

std::string VexaPlayEncode(const DialogControls& c) { return EncodeSwitchRows(kRows, c); }

void VexaPlayShow(FrontEnd& fe, const std::string& nameList, ToolDialogRunner run) {
  // The session lives on this stack frame, so the runner must be done with the pointer when it
  // returns.
  VexaPlaySession s{};
  s.Fe = &fe;
  s.NameList = nameList;
  run(kVexaPlayDialog, &s);
}
