/*
 * Converts each player's switch string to dialog controls and back, and runs the options dialog
 * built on that conversion. A PlayerKind holds what differs between the players, above all a table
 * of switch rows, and the shared functions take it as a parameter. Init decodes the kept switches
 * into controls, Command answers the clicks, and Gather encodes the controls back into the kept
 * switches. Playing, setting the quick options and building an EXE go through Gather first and
 * then read the switches from the FrontEnd, so they use what was just kept.
 */
#include "frontend/player_options.h"

#include <iterator>
#include <vector>

#include "frontend/commands.h"
#include "frontend/launcher.h"
#include "frontend/names.h"
#include "frontend/plim_dialogs_res.h"
#include "frontend/settings.h"
#include "frontend/vexa_dialogs_res.h"
#include "frontend/web_pages.h"

// The full-screen modes in the order of the player's /d modes.
const char* const kVexaPlayFullScreenEntries[14] = {
    "Don't switch to full screen.", "320x200 full screen.",   "320x240 full screen.",
    "320x400 full screen.",         "400x300 full screen.",   "480x360 full screen.",
    "512x384 full screen.",         "640x400 full screen.",   "640x480 full screen.",
    "800x600 full screen.",         "960x720 full screen.",   "1024x768 full screen.",
    "1152x864 full screen.",        "1280x1024 full screen.",
};
// The position of an entry is the hundreds part of the Vexa /d value, so reordering the list would
// change the meaning of kept switches.
const char* const kVexaPlayDepthEntries[7] = {
    "at 16-bits",
    "at 24-bits",
    "at 32-bits",
    "at 8-bits",
    "at least high-color (16, 32, then 24)",
    "try true-color (32, 24, then 16)",
    "only true-color (32, then 24)",
};
// The position is the number of the Vexa /b switch.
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
// The position is the part of the Vexa /a value below 100.
const char* const kVexaPlayScalingEntries[8] = {
    "As file was compressed",
    "2x height doubled",
    "2x height interlaced",
    "2x width doubled",
    "2x width and height doubled",
    "2x width and height interlaced",
    "1x interlaced for slow machines",
    "Force no scaling",
};
// The position is read as two bits: bit 0 adds 100 to /a and bit 1 adds 1000, so the last entry,
// 3, adds 1100.
const char* const kVexaPlayPlanesEntries[4] = {
    "use full color if possible",
    "force grayscale (faster)",
    "swap alpha for Y plane",
    "show alpha plane only",
};
// The position is the number of the Plimmer /d switch, which for the Vexa player holds mode and
// depth together.
const char* const kPlimPlayResolutionEntries[5] = {"Current", "640x400", "640x480", "800x600",
                                                   "1024x768"};
// The position goes into the low seven bits of the Plimmer /v value.
const char* const kPlimPlayBlittingEntries[5] = {"Choose automatically", "320x240 DispDIB",
                                                 "320x200 DispDIB", "Standard DIBs",
                                                 "DIBSection or WinG"};
const char* const kPlimPlayPaletteEntries[3] = {"Remap if necessary", "Remap to system",
                                                "Never remap"};
// The position is multiplied by 128 within /v. A fourth entry would collide with the value that
// marks no blit acceleration.
const char* const kPlimPlayZoomEntries[3] = {"Doubled pixels", "Interlaced pixels",
                                             "Smoothed pixels"};
const char* const kPlimPlayHeightScaleEntries[4] = {"As compressed", "Height interlaced",
                                                    "Height doubled", "Force no scaling"};

namespace {

// The dialog's result: it ends only by Cancel.
const s32 kClosed = 0;

// The loop and frame-rate boxes with their fields, and the buttons: the same ids in both
// templates.
static_assert(IDC_VP_LOOP == IDC_PP_LOOP_BOX && IDC_VP_LOOP_COUNT == IDC_PP_LOOP &&
                  IDC_VP_USE_RATE == IDC_PP_RATE_BOX && IDC_VP_RATE == IDC_PP_RATE,
              "the players' loop and rate controls");
// Init, EnableFields and Command use the IDC_VP names for both dialogs, so an id that differed
// would stop the build here instead of reaching the wrong control.
static_assert(IDC_VP_EXE == IDC_PP_MAKE_EXE && IDC_VP_HELP == IDC_PP_HELP &&
                  IDC_VP_FAQ == IDC_PP_FAQ && IDC_VP_QUICK == IDC_PP_SET_QUICK,
              "the players' buttons");

// What tells the two players' dialogs apart.
struct PlayerKind {
  const char* Caption;    // of the dialog's title and of the player's start
  // Applied before the offsets are stripped, so quotes and |offset parts count towards it.
  size_t TitleListChars;  // the part of the name list the title shows
  const char* HelpPage;
  // The entry of fe.Switches that Init decodes and Gather writes.
  SwitchSlot Slot;
  ToolFamily Family;
  // Tells the quick-play writer and the EXE builder which player is meant.
  bool Vexa;
  void (*Faq)(FrontEnd& fe);
  // One table serves decoding, encoding and the search for unreadable fields.
  const SwitchRow* Rows;
  size_t RowCount;
  // Controls that follow others beyond the loop and rate fields.
  void (*Enable)(DialogControls* c);
};

// ---- The Vexa player's switch table

const ControlGroup kVexaWindowStyles = {IDC_VP_STYLE_NORMAL, IDC_VP_STYLE_THICK, IDC_VP_STYLE_NONE};
const ControlGroup kVexaDisabledKeys = {IDC_VP_NO_PAUSE_KEY, IDC_VP_NO_SKIP_KEY,
                                        IDC_VP_NO_CANCEL_KEY};

// /i : window style 0 to 2 (any other value the normal style), plus 100 always on top.
void DecodeVexaWindowStyle(SwitchLine* line, DialogControls* c) {
  // For /i102 the on-top box is checked and 102 % 100 = 2 selects the style without a border
  // entry, IDC_VP_STYLE_NONE; /i7 has no such style and falls back to the normal one.
  const s32 v = line->Number('i', 0);
  c->Checks[IDC_VP_ON_TOP] = v > 99;
  const s32 style = v % 100;
  CheckOneOf(c, kVexaWindowStyles, kVexaWindowStyles[style == 1 || style == 2 ? style : 0]);
}

void EncodeVexaWindowStyle(const DialogControls& c, std::string* out) {
  // With neither the thick nor the none box checked the style counts as 0, normal. Thick and on
  // top together give 101.
  const s32 style = IsChecked(c, IDC_VP_STYLE_THICK) ? 1 : IsChecked(c, IDC_VP_STYLE_NONE) ? 2 : 0;
  AppendNumberIfSet(out, 'i', style + (IsChecked(c, IDC_VP_ON_TOP) ? 100 : 0));
}

// /a : the scaling entry, plus 100 for bit 0 of the planes entry and 1000 for bit 1.
void DecodeVexaScaling(SwitchLine* line, DialogControls* c) {
  // The thousand has to come off first, because 1003 would also pass the test for 100. For /a1103
  // planes becomes 2, then 3, and v ends as 3: "show alpha plane only" with "2x width doubled".
  s32 v = line->Number('a', 0);
  s32 planes = 0;
  if (v >= 1000) {
    planes = 2;
    v -= 1000;
  }
  if (v >= 100) {
    planes += 1;
    v -= 100;
  }
  c->Selections[IDC_VP_SCALING] = EntryOf(v, std::size(kVexaPlayScalingEntries));
  c->Selections[IDC_VP_PLANES] = planes;
}

void EncodeVexaScaling(const DialogControls& c, std::string* out) {
  // The reverse of the decoder: scaling entry 3 with planes entry 3 gives 3 + 100 + 1000 = 1103.
  const s32 planes = SelectedEntry(c, IDC_VP_PLANES);
  AppendNumberIfSet(
      out, 'a',
      SelectedEntry(c, IDC_VP_SCALING) + (planes & 1 ? 100 : 0) + (planes & 2 ? 1000 : 0));
}

// /d : the full-screen mode plus 100 times the depth; nothing without a mode.
void DecodeVexaFullScreen(SwitchLine* line, DialogControls* c) {
  // For /d208 the mode is 8, "640x480 full screen.", and the depth is 2, "at 32-bits".
  const s32 v = line->Number('d', 0);
  c->Selections[IDC_VP_FULL_SCREEN] = EntryOf(v % 100, std::size(kVexaPlayFullScreenEntries));
  c->Selections[IDC_VP_DEPTH] = EntryOf(v / 100, std::size(kVexaPlayDepthEntries));
  // This sets the state when a string is loaded; EnableVexaDepth sets it again after later changes
  // in the dialog.
  c->Enabled[IDC_VP_DEPTH] = v != 0;
}

void EncodeVexaFullScreen(const DialogControls& c, std::string* out) {
  const s32 mode = SelectedEntry(c, IDC_VP_FULL_SCREEN);
  // A depth chosen without a full-screen mode is dropped here and does not come back on the next
  // decode.
  if (mode) AppendSwitch(out, 'd', std::to_string(mode + 100 * SelectedEntry(c, IDC_VP_DEPTH)));
}

// Each row ties one switch letter to its controls, and the custom rows handle values that pack
// several controls into one number. A letter may stand once in this table, but it can mean
// something else in the Plimmer table: r is the black option here and the palette there.
const SwitchRow kVexaRows[] = {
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
    CustomRow(DecodeVexaWindowStyle, EncodeVexaWindowStyle),
    TextRow('x', IDC_VP_LEFT),
    TextRow('y', IDC_VP_TOP),
    TextRow('w', IDC_VP_WIDTH),
    CustomRow(DecodeVexaScaling, EncodeVexaScaling),
    TextRow('h', IDC_VP_HEIGHT),
    TextRow('e', IDC_VP_READ_AHEAD),
    TextRow('m', IDC_VP_READ_SPEED),
    TextRow('t', IDC_VP_TRACK),
    BitsRow('u', kVexaDisabledKeys),
    CustomRow(DecodeVexaFullScreen, EncodeVexaFullScreen),
    ComboRow('b', IDC_VP_BLIT, std::size(kVexaPlayBlitEntries)),
};

// A new full-screen mode: a depth only with one.
void EnableVexaDepth(DialogControls* c) {
  // The selected depth is left as it is, so it shows again when a mode is chosen.
  c->Enabled[IDC_VP_DEPTH] = SelectedEntry(*c, IDC_VP_FULL_SCREEN) != 0;
}

// ---- The Plimmer player's switch table

// The window style boxes in the order of their /i values 0 to 4 (1 is not a style here).
const ControlGroup kPlimStyles = {IDC_PP_STYLE_NORMAL, IDC_PP_STYLE_THICK, IDC_PP_STYLE_THIN,
                                  IDC_PP_STYLE_NONE};
// Matches kPlimStyles by position: normal 0, thick 3, thin 2, none 4. DecodePlimStyle indexes this
// array with the size of kPlimStyles, so both must grow together.
const s32 kPlimStyleValues[] = {0, 3, 2, 4};
const s32 kOnTopAddend = 100;
// Larger than the on-top addend and the highest style together, 104, so the parts of /i can be
// separated again.
const s32 kHideCursorAddend = 1000;
// The blitting style takes the low 7 bits of /v; the zoom the next two, in steps of 128.
const s32 kBlitMask = 127;
// The first bit above kBlitMask. The zoom entries 0, 1 and 2 give 0, 128 and 256, which leaves
// 384, both bits, free as a mark of its own.
const s32 kZoomStep = 128;
// Both zoom bits set: no blit acceleration.
const s32 kNoAcceleration = 128 | 256;
const ControlGroup kPlimDisabledKeys = {IDC_PP_NO_PAUSE_KEY, IDC_PP_NO_SKIP_KEY,
                                        IDC_PP_NO_CANCEL_KEY};

// /i : the style, plus 100 always on top, plus 1000 with the mouse cursor hidden.
void DecodePlimStyle(SwitchLine* line, DialogControls* c) {
  // For /i1103 the cursor box is checked, the rest of 103 checks on top, and 1103 % 100 = 3 finds
  // the thick style.
  const s32 value = line->Number('i', 0);
  c->Checks[IDC_PP_HIDE_CURSOR] = value >= kHideCursorAddend;
  const s32 rest = value >= kHideCursorAddend ? value - kHideCursorAddend : value;
  c->Checks[IDC_PP_ON_TOP] = rest >= kOnTopAddend;
  // Stays normal when the value is not in the table, as with 1.
  int on = IDC_PP_STYLE_NORMAL;
  for (size_t i = 0; i < kPlimStyles.size(); ++i)
    if (kPlimStyleValues[i] == value % kOnTopAddend) on = kPlimStyles[i];
  CheckOneOf(c, kPlimStyles, on);
}

void EncodePlimStyle(const DialogControls& c, std::string* out) {
  // A negative index means that no style box was found checked, and the normal style's 0 is
  // written instead of indexing the value array with it.
  const s32 style = IndexIn(kPlimStyles, FirstChecked(c, kPlimStyles));
  AppendNumberIfSet(out, 'i',
                    (style >= 0 ? kPlimStyleValues[style] : 0) +
                        (IsChecked(c, IDC_PP_ON_TOP) ? kOnTopAddend : 0) +
                        (IsChecked(c, IDC_PP_HIDE_CURSOR) ? kHideCursorAddend : 0));
}

// /v : the blitting style, plus the zoom entry times 128; no blit acceleration sets both zoom
// bits (and loses the zoom).
void DecodePlimBlitting(SwitchLine* line, DialogControls* c) {
  // For /v260 the low bits give blitting entry 4 and the zoom bits give 256 / 128 = 2, "Smoothed
  // pixels".
  const s32 value = line->Number('v', 0);
  c->Selections[IDC_PP_BLITTING] = EntryOf(value & kBlitMask, std::size(kPlimPlayBlittingEntries));
  // Both bits must be set, since a single one is an ordinary zoom. The value 385 therefore means
  // blitting entry 1 without acceleration, with the zoom shown as entry 0.
  const bool noAcceleration = (value & kNoAcceleration) == kNoAcceleration;
  c->Checks[IDC_PP_NO_ACCELERATION] = noAcceleration;
  c->Selections[IDC_PP_ZOOM] = noAcceleration ? 0 : (value & kNoAcceleration) / kZoomStep;
}

void EncodePlimBlitting(const DialogControls& c, std::string* out) {
  s32 value = EntryOf(SelectedEntry(c, IDC_PP_BLITTING), std::size(kPlimPlayBlittingEntries)) +
              EntryOf(SelectedEntry(c, IDC_PP_ZOOM), std::size(kPlimPlayZoomEntries)) * kZoomStep;
  // Set with an OR because a zoom bit may already be there: entry 3 with zoom 1 is 131, and 131 |
  // 384 = 387, whereas adding would give 515.
  if (IsChecked(c, IDC_PP_NO_ACCELERATION)) value |= kNoAcceleration;
  AppendNumberIfSet(out, 'v', value);
}

// Works like the Vexa table, but the letters follow the Plimmer player: g turns filling on here,
// and z selects DirectSound.
const SwitchRow kPlimRows[] = {
    CheckTextRow('l', IDC_PP_LOOP_BOX, IDC_PP_LOOP),
    CheckTextRow('f', IDC_PP_RATE_BOX, IDC_PP_RATE),
    FlagRow('s', IDC_PP_SUMMARY),
    FlagRow('q', IDC_PP_FRAME_NUMBERS),
    FlagRow('n', IDC_PP_NO_SKIP),
    FlagRow('j', IDC_PP_NO_PAUSE),
    FlagRow('z', IDC_PP_DIRECTSOUND),
    FlagRow('o', IDC_PP_SOUND_ONLY),
    FlagRow('p', IDC_PP_PRELOAD),
    FlagRow('g', IDC_PP_FILL),
    CustomRow(DecodePlimStyle, EncodePlimStyle),
    TextRow('x', IDC_PP_LEFT),
    TextRow('y', IDC_PP_TOP),
    TextRow('w', IDC_PP_WIDTH),
    TextRow('h', IDC_PP_HEIGHT),
    TextRow('e', IDC_PP_READ_AHEAD),
    TextRow('m', IDC_PP_READ_SPEED),
    TextRow('t', IDC_PP_TRACKS),
    BitsRow('u', kPlimDisabledKeys),
    ComboRow('d', IDC_PP_RESOLUTION, std::size(kPlimPlayResolutionEntries)),
    ComboRow('r', IDC_PP_PALETTE, std::size(kPlimPlayPaletteEntries)),
    ComboRow('a', IDC_PP_HEIGHT_SCALE, std::size(kPlimPlayHeightScaleEntries)),
    CustomRow(DecodePlimBlitting, EncodePlimBlitting),
};

// Command calls Enable without a null test, so a player with no further dependent controls still
// needs a function.
void EnableNothingMore(DialogControls*) {}

// An object with static storage, so that it can be the reference argument of the TitleOf, InitOf
// and CommandOf templates.
const PlayerKind kVexa = {
    "Vexa Player",   255,         "vap",
    kSwitchVexaPlay, kFamilyVexa, true,
    FrontEndVexaFaq, kVexaRows,   std::size(kVexaRows),
    EnableVexaDepth,
};
// With npos as the title length, substr takes the whole name list.
const PlayerKind kPlim = {
    "Plimmer Player",  std::string::npos, "pap",
    kSwitchPlimPlay,   kFamilyPlimmer,    false,
    FrontEndPlimFaq,   kPlimRows,         std::size(kPlimRows),
    EnableNothingMore,
};

// ---- The dialog

PlayerOptionsSession& Of(ToolDialogContext* context) {
  // The cast holds because Show hands these dialogs a PlayerOptionsSession; running their
  // descriptors with another context type would be undefined behaviour.
  return *static_cast<PlayerOptionsSession*>(context);
}
const PlayerOptionsSession& Of(const ToolDialogContext* context) {
  return *static_cast<const PlayerOptionsSession*>(context);
}

// A number field can be edited only while its box is checked. It serves both players through the
// shared ids.
void EnableFields(DialogControls* c) {
  c->Enabled[IDC_VP_LOOP_COUNT] = IsChecked(*c, IDC_VP_LOOP);
  c->Enabled[IDC_VP_RATE] = IsChecked(*c, IDC_VP_USE_RATE);
}

DialogControls Decode(const PlayerKind& kind, const std::string& switches) {
  DialogControls c;
  SwitchLine line(switches);
  // The rows come before EnableFields, which works from the boxes they check.
  DecodeSwitchRows(kind.Rows, kind.RowCount, &line, &c);
  EnableFields(&c);
  return c;
}

std::string Encode(const PlayerKind& kind, const DialogControls& c) {
  std::string out;
  EncodeSwitchRows(kind.Rows, kind.RowCount, c, &out);
  return out;
}

std::string Title(const PlayerKind& kind, const ToolDialogContext* context) {
  // The cut may fall inside a name, since it counts characters of the raw list.
  const std::string shown = Of(context).NameList.substr(0, kind.TitleListChars);
  return ToolDialogTitle(kind.Caption, FrontEndStripOffsets(shown, '|'));
}

DialogControls Init(const PlayerKind& kind, ToolDialogContext* context) {
  const FrontEnd& fe = *context->Fe;
  // The controls come from the kept switches, so anything that resets those must do it before
  // calling Init.
  DialogControls c = Decode(kind, fe.Switches[kind.Slot]);
  // Without an EXE builder in this build the button would do nothing.
  c.Enabled[IDC_VP_EXE] = fe.Dialogs.ExeBuilder != nullptr;
  return c;
}

bool Gather(const PlayerKind& kind, ToolDialogContext* context, const DialogControls& c) {
  // The && keeps the order: with an unreadable field nothing is encoded or kept. A false result
  // therefore tells the caller not to act on the controls.
  return ToolDialogValuesReadBack(context, c, FirstUnreadableField(kind.Rows, kind.RowCount, c)) &&
         FrontEndKeepSwitchString(*context->Fe, kind.Slot, Encode(kind, c));
}

void Play(const PlayerKind& kind, PlayerOptionsSession* s, const DialogControls& c) {
  FrontEnd& fe = *s->Fe;
  // The command below takes its switches from the slot, so it must not be built unless Gather
  // succeeded.
  if (!Gather(kind, s, c)) return;
  LaunchRun(fe,
            CommandPlayerOptions(fe.ToolsFolder, kind.Family, s->NameList, fe.Switches[kind.Slot],
                                 FrontEndWindowNumber(fe.Frame)),
            kind.Caption);
}

void SetAsQuick(const PlayerKind& kind, PlayerOptionsSession* s, const DialogControls& c) {
  FrontEnd& fe = *s->Fe;
  const s32 answer = fe.Fx->MessageBox(
      s->Window,
      "Do you want to use the current settings as the quick play (Explorer double-click) "
      "settings?",
      "Set the quick options...", kBoxYesNo | kBoxIconQuestion);
  // The question is asked before Gather, so any answer but Yes leaves the kept switches unchanged.
  if (answer != kAnswerYes || !Gather(kind, s, c)) return;
  FrontEndWriteQuickPlay(fe, kind.Vexa, fe.Switches[kind.Slot]);
}

void MakeExe(const PlayerKind& kind, PlayerOptionsSession* s, const DialogControls& c) {
  FrontEnd& fe = *s->Fe;
  // Gather is tested first, so the settings are kept even when there is no builder to call.
  if (!Gather(kind, s, c) || !fe.Dialogs.ExeBuilder) return;
  fe.Dialogs.ExeBuilder(fe, s->Window, s->NameList, fe.Switches[kind.Slot], kind.Vexa);
}

// Shared by both dialogs. Closing is left to Cancel; the other commands, playing included, return
// kToolDialogStays.
s32 Command(const PlayerKind& kind, ToolDialogContext* context, int id, DialogControls* c) {
  PlayerOptionsSession* s = &Of(context);
  FrontEnd& fe = *s->Fe;
  switch (id) {
    case IDC_TOOL_RUN:
      Play(kind, s, *c);
      break;
    case IDC_TOOL_CANCEL:
      // Settings that cannot be kept leave the old ones; the dialog closes all the same.
      Gather(kind, s, *c);
      return kClosed;
    case IDC_TOOL_DEFAULTS:
      // The slot is emptied before Init decodes it, so the controls show what the rows give for
      // missing switches, and the earlier kept ones are gone from the slot at once.
      fe.Switches[kind.Slot].clear();
      *c = Init(kind, context);
      break;
    case IDC_VP_QUICK:
      SetAsQuick(kind, s, *c);
      break;
    case IDC_VP_EXE:
      MakeExe(kind, s, *c);
      break;
    case IDC_VP_HELP:
      FrontEndHelpPage(fe, kind.HelpPage);
      break;
    case IDC_VP_FAQ:
      kind.Faq(fe);
      break;
    default:
      // Any other control may be a box or combo on which another field depends, so the enables are
      // worked out again from the current state.
      EnableFields(c);
      kind.Enable(c);
      break;
  }
  return kToolDialogStays;
}

// The dialog functions of one player's options.
template <const PlayerKind& K>
std::string TitleOf(const ToolDialogContext* context) {
  // The dialog calls its functions with no PlayerKind, so the template argument supplies it and
  // each player gets its own set.
  return Title(K, context);
}
template <const PlayerKind& K>
DialogControls InitOf(ToolDialogContext* context) {
  return Init(K, context);
}
template <const PlayerKind& K>
s32 CommandOf(ToolDialogContext* context, int id, DialogControls* c) {
  return Command(K, context, id, c);
}

// The counts come from the same arrays that the switch rows measure, so the dialog and the decoder
// agree on the number of entries.
const ToolDialogCombo kVexaCombos[] = {
    {IDC_VP_FULL_SCREEN, kVexaPlayFullScreenEntries, std::size(kVexaPlayFullScreenEntries), false},
    {IDC_VP_DEPTH, kVexaPlayDepthEntries, std::size(kVexaPlayDepthEntries), true},
    {IDC_VP_BLIT, kVexaPlayBlitEntries, std::size(kVexaPlayBlitEntries), false},
    {IDC_VP_SCALING, kVexaPlayScalingEntries, std::size(kVexaPlayScalingEntries), false},
    {IDC_VP_PLANES, kVexaPlayPlanesEntries, std::size(kVexaPlayPlanesEntries), false},
};
const ToolDialogCombo kPlimCombos[] = {
    {IDC_PP_RESOLUTION, kPlimPlayResolutionEntries, std::size(kPlimPlayResolutionEntries), false},
    {IDC_PP_BLITTING, kPlimPlayBlittingEntries, std::size(kPlimPlayBlittingEntries), false},
    {IDC_PP_PALETTE, kPlimPlayPaletteEntries, std::size(kPlimPlayPaletteEntries), false},
    {IDC_PP_ZOOM, kPlimPlayZoomEntries, std::size(kPlimPlayZoomEntries), false},
    {IDC_PP_HEIGHT_SCALE, kPlimPlayHeightScaleEntries, std::size(kPlimPlayHeightScaleEntries),
     false},
};

void Show(const ToolDialogDesc& desc, FrontEnd& fe, const std::string& nameList,
          ToolDialogRunner run) {
  // The session lives on this stack frame, so run must be done with it when it returns.
  // FrontEndAdvancedPlay likewise restores borrowed switches once its dialog call is over.
  PlayerOptionsSession s{};
  s.Fe = &fe;
  s.NameList = nameList;
  run(desc, &s);
}

}  // namespace

// The null pointer and zero stand for an empty menu list; these dialogs use combo boxes.
const ToolDialogDesc kVexaPlayDialog = {
    QV_TEMPLATE_VEXAPLAY, kVexaCombos,   std::size(kVexaCombos), nullptr, 0,
    TitleOf<kVexa>,       InitOf<kVexa>, CommandOf<kVexa>,
};
const ToolDialogDesc kPlimPlayDialog = {
    QV_NAME_TEXT(PLIM_TEMPLATE_PLAY_NAME),
    kPlimCombos,
    std::size(kPlimCombos),
    nullptr,
    0,
    TitleOf<kPlim>,
    InitOf<kPlim>,
    CommandOf<kPlim>,
};

// These four work on their arguments alone and leave the switches kept in the FrontEnd untouched.
DialogControls VexaPlayDecode(const std::string& switches) { return Decode(kVexa, switches); }
std::string VexaPlayEncode(const DialogControls& c) { return Encode(kVexa, c); }
DialogControls PlimPlayDecode(const std::string& switches) { return Decode(kPlim, switches); }
std::string PlimPlayEncode(const DialogControls& c) { return Encode(kPlim, c); }

void VexaPlayShow(FrontEnd& fe, const std::string& nameList, ToolDialogRunner run) {
  Show(kVexaPlayDialog, fe, nameList, run);
}

void PlimPlayShow(FrontEnd& fe, const std::string& nameList, ToolDialogRunner run) {
  Show(kPlimPlayDialog, fe, nameList, run);
}
