/*
 * Converts the player's switch string to control state and back, and carries out the buttons of
 * the options dialog. Playing, setting the quick options and making a program first gather, which
 * encodes the controls into fe.Switches[kSwitchPlimPlay], and then take the switches from there;
 * they stop if the string cannot be kept. Several controls share one number in /I, /U and /V, so
 * their encode and decode steps have to change together. A combined number or listed combo entry
 * of 0 is not written, since a missing switch decodes as 0.
 */
#include "frontend/plim_player.h"

#include "frontend/commands.h"
#include "frontend/dialog_actions.h"
#include "frontend/launcher.h"
#include "frontend/names.h"
#include "frontend/plim_dialogs_res.h"
#include "frontend/settings.h"

const char kPlimPlayCaption[] = "Plimmer Player";

// The position of an entry is the number that goes into the switch string, so "800x600" is 3.
// Reordering a list changes what stored strings mean. The list sizes also bound the values
// accepted by Entry.
const std::vector<ComboItems> kPlimPlayCombos = {
    {IDC_PP_RESOLUTION, {"Current", "640x400", "640x480", "800x600", "1024x768"}},
    {IDC_PP_BLITTING,
     {"Choose automatically", "320x240 DispDIB", "320x200 DispDIB", "Standard DIBs",
      "DIBSection or WinG"}},
    {IDC_PP_PALETTE, {"Remap if necessary", "Remap to system", "Never remap"}},
    {IDC_PP_ZOOM, {"Doubled pixels", "Interlaced pixels", "Smoothed pixels"}},
    {IDC_PP_HEIGHT_SCALE,
     {"As compressed", "Height interlaced", "Height doubled", "Force no scaling"}},
};

namespace {

// The window style boxes in the order of their /I values 0 to 4 (1 is not a style here).
const std::vector<s32> kStyles = {IDC_PP_STYLE_NORMAL, IDC_PP_STYLE_THICK, IDC_PP_STYLE_THIN,
                                  IDC_PP_STYLE_NONE};
// Matched to kStyles by position: normal 0, thick 3, thin 2, none 4. Both lists need the same
// length and order.
const s32 kStyleValues[] = {0, 3, 2, 4};
const s32 kOnTopAddend = 100;
const s32 kHideCursorAddend = 1000;

// The blitting style takes the low 7 bits of /V; the zoom the next two, in steps of 128.
const s32 kBlitMask = 127;
// Zoom entries 0 to 2 give 0, 128 and 256. A fourth entry would give 384, which already means no
// acceleration, so the zoom list cannot grow.
const s32 kZoomStep = 128;
// Both zoom bits set: no blit acceleration.
const s32 kNoAcceleration = 128 | 256;

// The position is the bit number in /U: pause 1, skip 2, cancel 4.
const std::vector<s32> kDisabledKeys = {IDC_PP_NO_PAUSE_KEY, IDC_PP_NO_SKIP_KEY,
                                        IDC_PP_NO_CANCEL_KEY};

struct FlagRow {
  s32 Id;
  char Letter;
};
const FlagRow kFlags[] = {{IDC_PP_SUMMARY, 's'},     {IDC_PP_FRAME_NUMBERS, 'q'},
                          {IDC_PP_NO_SKIP, 'n'},     {IDC_PP_NO_PAUSE, 'j'},
                          {IDC_PP_DIRECTSOUND, 'z'}, {IDC_PP_SOUND_ONLY, 'o'},
                          {IDC_PP_PRELOAD, 'p'},     {IDC_PP_FILL, 'g'}};
const std::vector<TextSwitch> kPlaceRows = {
    {IDC_PP_LEFT, 'x'}, {IDC_PP_TOP, 'y'}, {IDC_PP_WIDTH, 'w'}, {IDC_PP_HEIGHT, 'h'}};
const std::vector<TextSwitch> kReadRows = {
    {IDC_PP_READ_AHEAD, 'e'}, {IDC_PP_READ_SPEED, 'm'}, {IDC_PP_TRACKS, 't'}};
// The combo boxes written as their entry, in the order of the string.
struct ComboRow {
  s32 Id;
  char Letter;
};
// Blitting and zoom are not listed here because they share /V and need their own packing.
const ComboRow kComboRows[] = {
    {IDC_PP_RESOLUTION, 'd'}, {IDC_PP_PALETTE, 'r'}, {IDC_PP_HEIGHT_SCALE, 'a'}};

size_t ComboSize(s32 id) {
  for (const ComboItems& combo : kPlimPlayCombos)
    if (combo.Id == id) return combo.Items.size();
  return 0;
}

// An entry of the combo, 0 for a value it does not have.
s32 Entry(s32 id, s32 value) { return value >= 0 && size_t(value) < ComboSize(id) ? value : 0; }

// A box with a field: the switch with or without a value checks the box, a value fills it.
void DecodeBoxedValue(SwitchLine* line, char letter, ControlState* c, s32 box, s32 field) {
  bool valued = false;
  // With a value of 5 the field gets "5" and the box is checked. The bare switch is looked for
  // only when no value was found; it checks the box and leaves the field empty.
  c->Texts[field] = TakeText(line, letter, "", &valued);
  c->Checks[box] = valued || TakeFlag(line, letter);
}

// A checked box with an empty field writes the bare letter, which decodes to the same state. With
// the box clear, text left in the field is dropped.
void EncodeBoxedValue(const ControlState& c, char letter, std::string* out, s32 box, s32 field) {
  if (IsChecked(c, box)) PutSwitch(out, letter, FieldText(c, field));
}

void DecodeStyle(SwitchLine* line, ControlState* c) {
  const s32 value = TakeNumber(line, 'I', 0);
  // 1103 is taken apart as 1000 for the hidden cursor, 100 for on top and 3 for the thick style.
  c->Checks[IDC_PP_HIDE_CURSOR] = value >= kHideCursorAddend;
  const s32 rest = value >= kHideCursorAddend ? value - kHideCursorAddend : value;
  c->Checks[IDC_PP_ON_TOP] = rest >= kOnTopAddend;
  s32 on = IDC_PP_STYLE_NORMAL;
  // A remainder that matches no style, such as 1, leaves the normal style chosen.
  for (size_t i = 0; i < kStyles.size(); ++i)
    if (kStyleValues[i] == value % kOnTopAddend) on = kStyles[i];
  CheckOneOf(c, kStyles, on);
}

void EncodeStyle(const ControlState& c, std::string* out) {
  // No checked style counts as 0, the same as the normal one.
  const s32 style = IndexIn(kStyles, FirstChecked(c, kStyles));
  const s32 value = (style >= 0 ? kStyleValues[style] : 0) +
                    (IsChecked(c, IDC_PP_ON_TOP) ? kOnTopAddend : 0) +
                    (IsChecked(c, IDC_PP_HIDE_CURSOR) ? kHideCursorAddend : 0);
  if (value) PutSwitch(out, 'i', std::to_string(value));
}

void DecodeBlitting(SwitchLine* line, ControlState* c) {
  const s32 value = TakeNumber(line, 'V', 0);
  // 258 is 2 + 256: blitting entry 2, and 256 / 128 gives zoom entry 2. In 384 both zoom bits are
  // set, so the no-acceleration box is checked and the zoom falls back to entry 0.
  c->Choices[IDC_PP_BLITTING] = Entry(IDC_PP_BLITTING, value & kBlitMask);
  const bool noAcceleration = (value & kNoAcceleration) == kNoAcceleration;
  c->Checks[IDC_PP_NO_ACCELERATION] = noAcceleration;
  c->Choices[IDC_PP_ZOOM] = noAcceleration ? 0 : (value & kNoAcceleration) / kZoomStep;
}

void EncodeBlitting(const ControlState& c, std::string* out) {
  s32 value = Entry(IDC_PP_BLITTING, ChoiceOf(c, IDC_PP_BLITTING)) +
              Entry(IDC_PP_ZOOM, ChoiceOf(c, IDC_PP_ZOOM)) * kZoomStep;
  // The bits are set with OR, not added: zoom entry 1 has already put in 128, and adding 384 would
  // give 512. The zoom choice is lost in the string while this box is checked.
  if (IsChecked(c, IDC_PP_NO_ACCELERATION)) value |= kNoAcceleration;
  if (value) PutSwitch(out, 'v', std::to_string(value));
}

}  // namespace

void PlimPlayDecode(const std::string& switches, ControlState* c) {
  SwitchLine line = SwitchLineOf(switches);
  DecodeBoxedValue(&line, 'L', c, IDC_PP_LOOP_BOX, IDC_PP_LOOP);
  DecodeBoxedValue(&line, 'F', c, IDC_PP_RATE_BOX, IDC_PP_RATE);
  for (const FlagRow& row : kFlags) c->Checks[row.Id] = TakeFlag(&line, row.Letter);
  DecodeStyle(&line, c);
  DecodeTextSwitches(&line, c, kPlaceRows);
  DecodeTextSwitches(&line, c, kReadRows);
  // 5 has bits 0 and 2 set, so it checks the pause and cancel boxes and clears the skip box.
  const s32 keys = TakeNumber(&line, 'U', 0);
  for (size_t i = 0; i < kDisabledKeys.size(); ++i)
    c->Checks[kDisabledKeys[i]] = (keys & (1 << i)) != 0;
  for (const ComboRow& row : kComboRows)
    c->Choices[row.Id] = Entry(row.Id, TakeNumber(&line, row.Letter, 0));
  DecodeBlitting(&line, c);
}

std::string PlimPlayEncode(const ControlState& c) {
  std::string out;
  EncodeBoxedValue(c, 'l', &out, IDC_PP_LOOP_BOX, IDC_PP_LOOP);
  EncodeBoxedValue(c, 'f', &out, IDC_PP_RATE_BOX, IDC_PP_RATE);
  for (const FlagRow& row : kFlags)
    if (IsChecked(c, row.Id)) PutSwitch(&out, row.Letter, "");
  EncodeStyle(c, &out);
  EncodeTextSwitches(c, &out, kPlaceRows);
  EncodeTextSwitches(c, &out, kReadRows);
  s32 keys = 0;
  for (size_t i = 0; i < kDisabledKeys.size(); ++i)
    if (IsChecked(c, kDisabledKeys[i])) keys |= 1 << i;
  if (keys) PutSwitch(&out, 'u', std::to_string(keys));
  for (const ComboRow& row : kComboRows) {
    // A choice outside the list counts as 0 and is left out like the first entry.
    const s32 entry = Entry(row.Id, ChoiceOf(c, row.Id));
    if (entry) PutSwitch(&out, row.Letter, std::to_string(entry));
  }
  EncodeBlitting(c, &out);
  return out;
}

void PlimPlayDlgInit(FrontEnd& fe, PlimPlayDialog* d) {
  ControlState c;
  PlimPlayDecode(fe.Switches[kSwitchPlimPlay], &c);
  // Only the caption loses the offsets after '|'; d->NameList keeps them for the player's command.
  c.Title = ToolDialogTitle(kPlimPlayCaption, FrontEndStripOffsets(d->NameList, '|'));
  d->Controls = c;
  // Runs last, as it reads the boxes from d->Controls.
  PlimPlayDlgEnable(d);
}

void PlimPlayDlgEnable(PlimPlayDialog* d) {
  ControlState& c = d->Controls;
  c.Enabled[IDC_PP_LOOP] = IsChecked(c, IDC_PP_LOOP_BOX);
  c.Enabled[IDC_PP_RATE] = IsChecked(c, IDC_PP_RATE_BOX);
}

bool PlimPlayDlgGather(FrontEnd& fe, PlimPlayDialog* d) {
  return FrontEndKeepSwitchString(fe, kSwitchPlimPlay, PlimPlayEncode(d->Controls));
}

// The stored string is emptied at once, so closing the dialog afterwards does not bring the old
// options back.
void PlimPlayDlgDefaults(FrontEnd& fe, PlimPlayDialog* d) {
  fe.Switches[kSwitchPlimPlay].clear();
  PlimPlayDlgInit(fe, d);
}

void PlimPlayDlgPlay(FrontEnd& fe, PlimPlayDialog* d) {
  if (!PlimPlayDlgGather(fe, d)) return;
  LaunchRun(fe,
            CommandPlayerOptions(fe.ToolsFolder, kFamilyPlimmer, d->NameList,
                                 fe.Switches[kSwitchPlimPlay], FrontEndWindowNumber(fe.Frame)),
            kPlimPlayCaption);
}

void PlimPlayDlgSetQuick(FrontEnd& fe, PlimPlayDialog* d) {
  // Asked before gathering, so any answer but yes leaves both the stored string and the quick
  // options as they were.
  if (FrontEndAsk(fe,
                  "Do you want to use the current settings as the quick play (Explorer "
                  "double-click) settings?",
                  "Set the quick options...", kBoxYesNo) != kAnswerYes)
    return;
  if (PlimPlayDlgGather(fe, d)) FrontEndWriteQuickPlay(fe, false, fe.Switches[kSwitchPlimPlay]);
}

void PlimPlayDlgMakeExe(FrontEnd& fe, PlimPlayDialog* d) {
  // The gather stands first in the test, so the options are kept even when no exe builder is set,
  // and the builder is called only when there is one.
  if (PlimPlayDlgGather(fe, d) && fe.Dialogs.ExeBuilder)
    fe.Dialogs.ExeBuilder(fe, nullptr, d->NameList, fe.Switches[kSwitchPlimPlay], false);
}
