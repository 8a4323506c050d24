/*
 * Translates between the compressor's switch string and its dialog's controls, and supplies the
 * callbacks that run the dialog. The table kRows drives both directions: VexaCompDecode fills a
 * DialogControls record from the string and VexaCompEncode builds the string from the record.
 * kKind packs these functions with the names and ids that the shared compressor code needs, and
 * Title, Init and Command pass it on. Command edits the record it is given, and VexaCompEnable has
 * to follow each change of a choice that decides which fields are in use.
 */
#include "frontend/vexa_comp.h"

#include <iterator>

#include "frontend/commands.h"
#include "frontend/dialog_actions.h"
#include "frontend/launcher.h"
#include "frontend/names.h"
#include "frontend/settings.h"
#include "frontend/vexa_dialogs_res.h"
#include "frontend/web_pages.h"

namespace {

const char kCaption[] = "Vexa Compressor";
const char kHelpPage[] = "cwv";

// The data rate below which /d is a percentage of the original.
const s32 kLargestPercent = 200;

const ControlGroup kDeinterlaceLines = {IDC_VC_EVEN_LINES, IDC_VC_ODD_LINES};
const ControlGroup kDeinterlace = {IDC_VC_EVEN_LINES, IDC_VC_ODD_LINES, IDC_VC_BLENDED};
const ControlGroup kSoundFormats = {IDC_VC_TO_8_MONO, IDC_VC_TO_8_STEREO, IDC_VC_TO_16_MONO,
                                    IDC_VC_TO_16_STEREO};
const ControlGroup kPeak = {IDC_VC_PEAK_BY_MULTIPLE, IDC_VC_PEAK_BY_RATE, IDC_VC_PEAK_MULTIPLE,
                            IDC_VC_PEAK_RATE};
// What "Compress audio:" turns on and off.
const ControlGroup kAudioSettings = {
    IDC_VC_AUDIO_LEVEL,       IDC_VC_SOUND_RATE,       IDC_VC_TO_8_MONO,
    IDC_VC_TO_8_STEREO,       IDC_VC_TO_16_MONO,       IDC_VC_TO_16_STEREO,
    IDC_VC_AUDIO_LEVEL_LABEL, IDC_VC_SOUND_RATE_LABEL, IDC_VC_SOUND_FORMAT_LABEL};

// The cast is unchecked: the callbacks below may only be run with a CompressorSession as their
// context.
CompressorSession& Of(ToolDialogContext* context) {
  return *static_cast<CompressorSession*>(context);
}

// ---- The switch table, in the order the switches are written

void DecodeDataRate(SwitchLine* line, DialogControls* c) {
  const s32 v = line->Number('d', 400000);
  // One switch serves two fields, and the size of the number picks between them: 200 goes to the
  // percent field, 201 to the data rate field. The other field is blanked so that a single value
  // shows.
  const bool bytes = v > kLargestPercent;
  c->Checks[IDC_VC_BY_DATA_RATE] = bytes;
  c->Checks[IDC_VC_BY_PERCENT] = !bytes;
  c->Texts[IDC_VC_DATA_RATE] = bytes ? std::to_string(v) : "";
  c->Texts[IDC_VC_PERCENT] = bytes ? "" : std::to_string(v);
}

// The field that /d is taken from. With neither choice checked it is the percent field.
int DataRateField(const DialogControls& c) {
  return IsChecked(c, IDC_VC_BY_DATA_RATE) ? IDC_VC_DATA_RATE : IDC_VC_PERCENT;
}

void EncodeDataRate(const DialogControls& c, std::string* out) {
  AppendSwitch(out, 'd', FieldText(c, DataRateField(c)));
}

void DecodeAudio(SwitchLine* line, DialogControls* c) {
  const s32 level = line->Number('l', 4);
  // -1 stands for no audio compression. It clears the check box and leaves the level blank instead
  // of showing -1.
  c->Checks[IDC_VC_COMPRESS_AUDIO] = level != -1;
  c->Texts[IDC_VC_AUDIO_LEVEL] = level == -1 ? "" : std::to_string(level);
}

// 0 means no field: the level is not in use while the box is off.
int AudioLevelField(const DialogControls& c) {
  return IsChecked(c, IDC_VC_COMPRESS_AUDIO) ? IDC_VC_AUDIO_LEVEL : 0;
}

void EncodeAudio(const DialogControls& c, std::string* out) {
  if (!IsChecked(c, IDC_VC_COMPRESS_AUDIO)) {
    // Off has to be written out as -1, the one value DecodeAudio takes as off. A checked box with
    // a blank level writes no switch at all.
    AppendSwitch(out, 'l', "-1");
    return;
  }
  const std::string level = FieldText(c, IDC_VC_AUDIO_LEVEL);
  if (!level.empty()) AppendSwitch(out, 'l', level);
}

// /z : 100 bi-linear, 200 dupes or drops (0 bi-cubic), plus 1000 with the alpha plane.
void DecodeScaling(SwitchLine* line, DialogControls* c) {
  s32 v = line->Number('z', 0);
  // The alpha plane's 1000 comes off first, so that the scaling type is split from the bare
  // remainder: 1200 checks the box and passes on 200.
  c->Checks[IDC_VC_ALPHA] = v >= 1000;
  if (v >= 1000) v -= 1000;
  s32 rest = 0;
  // The type has no control of its own. It is kept in Menus under the id of the button that opens
  // its popup menu, and EncodeScaling finds it there.
  c->Menus[IDC_VC_SCALING_TYPE] = SplitScalingType(v, &rest);
}

void EncodeScaling(const DialogControls& c, std::string* out) {
  AppendNumberIfSet(out, 'z',
                    ScalingTypeAddend(MenuChoice(c, IDC_VC_SCALING_TYPE)) +
                        (IsChecked(c, IDC_VC_ALPHA) ? 1000 : 0));
}

// /i : the scaling compression entry, plus 100 for grayscale.
void DecodeScaledCompression(SwitchLine* line, DialogControls* c) {
  const s32 v = line->Number('i', 0);
  c->Checks[IDC_VC_GRAYSCALE] = v > 99;
  const s32 entry = v % 100;
  // 103 gives grayscale and entry 3, "2x width doubled". 107 keeps grayscale but falls back to
  // entry 0, as the list ends at 5. A negative value leaves a negative remainder, which also ends
  // as entry 0.
  c->Selections[IDC_VC_SCALED_COMPRESSION] = entry >= 0 && entry <= 5 ? entry : 0;
}

void EncodeScaledCompression(const DialogControls& c, std::string* out) {
  AppendNumberIfSet(
      out, 'i',
      SelectedEntry(c, IDC_VC_SCALED_COMPRESSION) + (IsChecked(c, IDC_VC_GRAYSCALE) ? 100 : 0));
}

// Each row ties a switch to its controls for reading and writing alike, so a new control needs
// just one row here. Moving a row changes the order of the switches in the string. The custom rows
// cover switches whose one number feeds several controls.
const SwitchRow kRows[] = {
    CustomRow(DecodeDataRate, EncodeDataRate, DataRateField),
    PeakRateRow(kPeak),
    FlagRow('o', IDC_VC_OVERWRITE),
    CustomRow(DecodeAudio, EncodeAudio, AudioLevelField),
    TextRow('p', IDC_VC_PREVIEW, "8"),
    TextRow('{', IDC_VC_CONTRAST),
    TextRow('}', IDC_VC_BLACK_CLAMP),
    TextRow('[', IDC_VC_BRIGHTNESS),
    TextRow(']', IDC_VC_GAMMA),
    TextRow(':', IDC_VC_SMOOTH),
    CheckNumberRow('~', IDC_VC_DENOISE),
    DeinterlaceRow(kDeinterlace),
    TextRow('f', IDC_VC_FORCE_RATE),
    TextRow('a', IDC_VC_ADJUST_RATE),
    TextRow('j', IDC_VC_KEY_CHANGED),
    TextRow('k', IDC_VC_KEY_EVERY),
    CustomRow(DecodeScaling, EncodeScaling),
    CustomRow(DecodeScaledCompression, EncodeScaledCompression),
    TextRow('x', IDC_VC_CROP_LEFT),
    TextRow('y', IDC_VC_CROP_TOP),
    TextRow('w', IDC_VC_CROP_WIDTH),
    TextRow('h', IDC_VC_CROP_HEIGHT),
    TextRow('(', IDC_VC_SCALE_WIDTH),
    TextRow(')', IDC_VC_SCALE_HEIGHT),
    TextRow('s', IDC_VC_START),
    TextRow('e', IDC_VC_END),
    TextRow('r', IDC_VC_SOUND_RATE),
    CompressorSoundFormatRow(kSoundFormats),
};

int UnreadableField(const DialogControls& c) { return FirstUnreadableField(kRows, c); }

// ---- The dialog

const CompressorKind kKind = {
    kCaption,       kFamilyVexa,         kKindVexa,   kSwitchVexaComp, &FrontEnd::VexaCompHint,
    IDC_VC_OUTPUT,  IDC_VC_OUTPUT_GROUP, IDC_VC_HINT, nullptr,         VexaCompDecode,
    VexaCompEncode, UnreadableField,
};

std::string Title(const ToolDialogContext* context) { return CompressorTitle(kKind, context); }
DialogControls Init(ToolDialogContext* context) { return CompressorInit(kKind, context); }

s32 Command(ToolDialogContext* context, int id, DialogControls* c) {
  CompressorSession* s = &Of(context);
  FrontEnd& fe = *s->Fe;
  switch (id) {
    case IDC_TOOL_RUN:
    case IDC_TOOL_BATCH:
    case IDC_TOOL_CANCEL:
      // The gather callback holds s and c by reference, so it is good only while this call lasts.
      return MainButtonResult(
          id, s->Batch, [&](bool forStart) { return CompressorGather(kKind, s, *c, forStart); });
    case IDC_TOOL_DEFAULTS:
      // The stored switches and hint are emptied before Init runs, so that it cannot pick the old
      // values up again.
      fe.Switches[kSwitchVexaComp].clear();
      fe.VexaCompHint.clear();
      *c = Init(context);
      break;
    case IDC_VC_HELP:
      FrontEndHelpPage(fe, kHelpPage);
      break;
    case IDC_VC_FAQ:
      FrontEndVexaFaq(fe);
      break;
    case IDC_VC_BROWSE:
      DialogBrowseOutput(s, c, IDC_VC_OUTPUT, s->Batch, kKindVexa,
                         "Choose the output Vexa filename...");
      break;
    case IDC_VC_BY_DATA_RATE:
    case IDC_VC_BY_PERCENT:
    case IDC_VC_PEAK_BY_MULTIPLE:
    case IDC_VC_PEAK_BY_RATE:
    case IDC_VC_COMPRESS_AUDIO:
      // The click has already changed the checks, and the fields that depend on them are switched
      // on or off to match.
      VexaCompEnable(c);
      break;
    case IDC_VC_EVEN_LINES:
    case IDC_VC_ODD_LINES:
      // Just the even and odd boxes go in as a group. The blended box is not part of it and has no
      // case here, so a click on it leaves these two as they are.
      ClickInGroup(c, kDeinterlaceLines, id);
      break;
    case IDC_VC_TO_8_MONO:
    case IDC_VC_TO_8_STEREO:
    case IDC_VC_TO_16_MONO:
    case IDC_VC_TO_16_STEREO:
      ClickInGroup(c, kSoundFormats, id);
      break;
  }
  return kToolDialogStays;
}

const ToolDialogCombo kCombos[] = {
    {IDC_VC_SCALED_COMPRESSION, kVexaCompScalingEntries, std::size(kVexaCompScalingEntries), false},
};
const ToolDialogMenu kMenus[] = {
    {IDC_VC_SCALING_TYPE, kScalingTypeEntries, std::size(kScalingTypeEntries)},
};

}  // namespace

// The position of an entry is its number in /i, so "2x width & height doubled" is 4. Reordering
// the list would change what stored strings mean, and a longer one needs the limit in
// DecodeScaledCompression raised too.
const char* const kVexaCompScalingEntries[6] = {
    "No scaling",       "2x height doubled",         "2x height interlaced",
    "2x width doubled", "2x width & height doubled", "2x width & height interlaced",
};

const ToolDialogDesc kVexaCompDialog = {
    QV_TEMPLATE_VEXACOMP,
    kCombos,
    std::size(kCombos),
    kMenus,
    std::size(kMenus),
    Title,
    Init,
    Command,
};

DialogControls VexaCompDecode(const std::string& switches) {
  DialogControls c = DecodeSwitchTable(kRows, switches);
  // The rows set values and checks; the enables are worked out from the checks, so this comes
  // last.
  VexaCompEnable(&c);
  return c;
}

std::string VexaCompEncode(const DialogControls& c) { return EncodeSwitchTable(kRows, c); }

// Sets the enables from the checks alone and leaves the texts of the rate and audio fields in
// place, so a field switched off and on again still has its value. It can be called any number of
// times.
void VexaCompEnable(DialogControls* c) {
  c->Enabled[IDC_VC_DATA_RATE] = IsChecked(*c, IDC_VC_BY_DATA_RATE);
  c->Enabled[IDC_VC_PERCENT] = IsChecked(*c, IDC_VC_BY_PERCENT);
  EnablePeakRate(c, kPeak);
  const bool audio = IsChecked(*c, IDC_VC_COMPRESS_AUDIO);
  for (int id : kAudioSettings) c->Enabled[id] = audio;
}

// The dialog is shown through run, which keeps this code free of the window layer.
void VexaCompStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run) {
  CompressorStart(kKind, kVexaCompDialog, fe, selection, run);
}
