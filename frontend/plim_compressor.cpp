/*
 * Describes the Plimmer compressor dialog to the shared compressor code: its switch table, its
 * control groups and its own commands. Decoding reads a switch string through the row table and
 * then sets the enables; encoding goes through the same table. The kind record ties those
 * conversions to the kept switches and the hint, and the title, initial controls, gathering and
 * start are forwarded with it. Changes in the dialog recompute the enables with the function that
 * decoding uses, so both ways lead to the same state.
 */
#include "frontend/plim_compressor.h"

#include <iterator>

#include "frontend/commands.h"
#include "frontend/dialog_actions.h"
#include "frontend/launcher.h"
#include "frontend/names.h"
#include "frontend/plim_dialogs_res.h"
#include "frontend/qorvideo_res.h"
#include "frontend/settings.h"
#include "frontend/web_pages.h"

// Decodes to audio compression on, level 4, with the Vexa audio coding, since 104 / 100 is 1 and
// 104 % 100 is 4.
const char kPlimCompDefaults[] = "/l104";

namespace {

const char kCaption[] = "Plimmer Compressor";
const char kTemplate[] = QV_NAME_TEXT(PLIM_TEMPLATE_COMP_NAME);
const char kHelpPage[] = "cwp";

// Used when /n is missing, so a string without it selects the data rate box.
const s32 kDefaultRate = 250000;
// The data rate below which /n is a percentage of the original.
const s32 kLargestPercent = 200;
const s32 kDefaultAudioLevel = 4;
const s32 kAudioOff = -1;
const s32 kVexaAudioAddend = 100;

const ControlGroup kRateBoxes = {IDC_PC_RATE_BOX, IDC_PC_PERCENT_BOX, IDC_PC_LOSSLESS};
// The two boxes come first and their fields follow in the same order. The switch row and
// EnablePeakRate share this group.
const ControlGroup kPeak = {IDC_PC_MULTIPLE_BOX, IDC_PC_SPECIFIC_BOX, IDC_PC_MULTIPLE,
                            IDC_PC_SPECIFIC};
const ControlGroup kScalingBoxes = {IDC_PC_INTERLACED, IDC_PC_DOUBLED};
// Clicks are handled for the even and odd boxes alone; the switch row takes the group below, which
// adds blended.
const ControlGroup kDeinterlaceLines = {IDC_PC_EVEN, IDC_PC_ODD};
const ControlGroup kDeinterlace = {IDC_PC_EVEN, IDC_PC_ODD, IDC_PC_BLENDED};
const ControlGroup kSoundFormats = {IDC_PC_8_MONO, IDC_PC_8_STEREO, IDC_PC_16_MONO,
                                    IDC_PC_16_STEREO};
const ControlGroup kPaletteFile = {IDC_PC_PAL_INPUT, IDC_PC_PAL_FILE_BOX, IDC_PC_PAL_FILE};
const ControlGroup kSystemColours = {IDC_PC_SYS_NEW, IDC_PC_SYS_ALWAYS, IDC_PC_SYS_NEVER};
const ControlGroup kHalftoning = {IDC_PC_HALF_HIGH, IDC_PC_HALF_ALWAYS, IDC_PC_HALF_NEVER};
const ControlGroup kEightBitInput = {IDC_PC_PAL_EXISTING, IDC_PC_PAL_CREATE, IDC_PC_PAL_CHANGES};
// The settings "Compress audio:" switches on and off, their labels included.
const ControlGroup kAudioSettings = {
    IDC_PC_AUDIO_LEVEL,       IDC_PC_AUDIO_RATE,      IDC_PC_8_MONO,
    IDC_PC_8_STEREO,          IDC_PC_16_MONO,         IDC_PC_16_STEREO,
    IDC_PC_AUDIO_LEVEL_LABEL, IDC_PC_AUDIO_RATE_LABEL};

// Valid only for a context that really is a CompressorSession.
CompressorSession& Of(ToolDialogContext* context) {
  return *static_cast<CompressorSession*>(context);
}

// ---- The switch table, in the order the switches are written

// /n : 0 losslessly, above 200 a data rate in bytes, else a percentage of the original.
void DecodeRate(SwitchLine* line, DialogControls* c) {
  // 0 means lossless, 150 is a percentage and 900 a data rate; 200 itself still counts as a
  // percentage. The field that does not apply is emptied.
  const s32 rate = line->Number('n', kDefaultRate);
  const int on = rate == 0                ? IDC_PC_LOSSLESS
                 : rate > kLargestPercent ? IDC_PC_RATE_BOX
                                          : IDC_PC_PERCENT_BOX;
  CheckOneOf(c, kRateBoxes, on);
  c->Texts[IDC_PC_RATE] = on == IDC_PC_RATE_BOX ? std::to_string(rate) : "";
  c->Texts[IDC_PC_PERCENT] = on == IDC_PC_PERCENT_BOX ? std::to_string(rate) : "";
}

// Names the field from which EncodeRate takes /n, or 0 for lossless, which needs no field. Both
// functions must test the boxes in the same way.
int RateField(const DialogControls& c) {
  if (IsChecked(c, IDC_PC_RATE_BOX)) return IDC_PC_RATE;
  return IsChecked(c, IDC_PC_LOSSLESS) ? 0 : IDC_PC_PERCENT;
}

// Lossless is written out as 0, because a missing /n would read back as the default data rate.
// With no box checked the percentage field is used.
void EncodeRate(const DialogControls& c, std::string* out) {
  if (IsChecked(c, IDC_PC_RATE_BOX))
    AppendSwitch(out, 'n', FieldText(c, IDC_PC_RATE));
  else if (IsChecked(c, IDC_PC_LOSSLESS))
    AppendSwitch(out, 'n', "0");
  else
    AppendSwitch(out, 'n', FieldText(c, IDC_PC_PERCENT));
}

// /l : -1 no audio compression; else the level, plus 100 with the Vexa audio coding.
void DecodeAudio(SwitchLine* line, DialogControls* c) {
  // A missing /l counts as 0, which is audio compression on at level 0, not off.
  const s32 level = line->Number('l', 0);
  const bool on = level != kAudioOff;
  c->Checks[IDC_PC_AUDIO] = on;
  c->Checks[IDC_PC_VEXA_AUDIO] = on && level / kVexaAudioAddend != 0;
  const s32 plain = level >= 2 * kVexaAudioAddend ? level - kVexaAudioAddend : level;
  // For 104 the text is 4. With audio off the field is left empty.
  c->Texts[IDC_PC_AUDIO_LEVEL] = on ? std::to_string(plain % kVexaAudioAddend) : "";
}

void EncodeAudio(const DialogControls& c, std::string* out) {
  // Off needs its own value, because leaving the switch out would read back as on.
  if (!IsChecked(c, IDC_PC_AUDIO)) {
    AppendSwitch(out, 'l', std::to_string(kAudioOff));
    return;
  }
  // Level 4 with the Vexa audio coding gives 104.
  const s64 level = FieldNumber(FieldText(c, IDC_PC_AUDIO_LEVEL), kDefaultAudioLevel) +
                    (IsChecked(c, IDC_PC_VEXA_AUDIO) ? kVexaAudioAddend : 0);
  AppendSwitch(out, 'l', std::to_string(level));
}

// /z : 2 create new, 3 new on changes (0 or 1 the existing palette), plus 100 or 200 for the
// scaling type.
void DecodePaletteKind(SwitchLine* line, DialogControls* c) {
  s32 rest = 0;
  c->Menus[IDC_PC_SCALING_TYPE] = SplitScalingType(line->Number('z', 0), &rest);
  // A rest of 0 or 1, or any unknown one, selects the existing palette.
  CheckOneOf(c, kEightBitInput,
             rest == 2   ? IDC_PC_PAL_CREATE
             : rest == 3 ? IDC_PC_PAL_CHANGES
                         : IDC_PC_PAL_EXISTING);
}

void EncodePaletteKind(const DialogControls& c, std::string* out) {
  // The existing palette is written as 0, so a 1 that was read does not come back as 1.
  const s32 kind = IsChecked(c, IDC_PC_PAL_CREATE) ? 2 : IsChecked(c, IDC_PC_PAL_CHANGES) ? 3 : 0;
  AppendNumberIfSet(out, 'z', kind + ScalingTypeAddend(MenuChoice(c, IDC_PC_SCALING_TYPE)));
}

// Decoding, encoding and the search for unreadable fields all run over this table, so a row added
// here takes part in all three.
const SwitchRow kRows[] = {
    CustomRow(DecodeRate, EncodeRate, RateField),
    PeakRateRow(kPeak),
    FlagRow('o', IDC_PC_OVERWRITE),
    CustomRow(DecodeAudio, EncodeAudio),
    TextRow('v', IDC_PC_PREVIEW, "8"),
    TextRow('f', IDC_PC_FORCE),
    TextRow('a', IDC_PC_ADJUST),
    TextRow('j', IDC_PC_KEY_CHANGED),
    TextRow('k', IDC_PC_KEY_EVERY),
    GroupPlaceRow('p', kScalingBoxes),
    TextRow('x', IDC_PC_CROP_LEFT),
    TextRow('y', IDC_PC_CROP_TOP),
    TextRow('w', IDC_PC_CROP_WIDTH),
    TextRow('h', IDC_PC_CROP_HEIGHT),
    TextRow('(', IDC_PC_SCALE_WIDTH),
    TextRow(')', IDC_PC_SCALE_HEIGHT),
    TextRow('{', IDC_PC_CONTRAST),
    TextRow('}', IDC_PC_BLACK_CLAMP),
    TextRow('[', IDC_PC_BRIGHTNESS),
    TextRow(']', IDC_PC_GAMMA),
    TextRow(':', IDC_PC_SMOOTH),
    CheckNumberRow('~', IDC_PC_DENOISE),
    DeinterlaceRow(kDeinterlace),
    TextRow('s', IDC_PC_START),
    TextRow('e', IDC_PC_END),
    TextRow('r', IDC_PC_AUDIO_RATE),
    CompressorSoundFormatRow(kSoundFormats),
    TextRow('q', IDC_PC_PAL_USE),
    TextRow('i', IDC_PC_PAL_BEGIN),
    TextRow('$', IDC_PC_PAL_ROTATE),
    TextRow('u', IDC_PC_PAL_EVERY),
    PaletteFileRow(kPaletteFile),
    ChoiceRow('d', kSystemColours),
    ChoiceRow('t', kHalftoning),
    CustomRow(DecodePaletteKind, EncodePaletteKind),
};

int UnreadableField(const DialogControls& c) { return FirstUnreadableField(kRows, c); }

// ---- The dialog

const CompressorKind kKind = {
    kCaption,
    kFamilyPlimmer,
    kKindPlimmer,
    kSwitchPlimComp,
    &FrontEnd::PlimCompHint,
    IDC_PC_OUTPUT,
    PLIM_LABEL(IDC_PC_OUTPUT),
    IDC_PC_HINT,
    &kPaletteFile,
    PlimCompDecode,
    PlimCompEncode,
    UnreadableField,
};

// Plain functions that supply kKind, since the dialog passes nothing but its context.
std::string Title(const ToolDialogContext* context) { return CompressorTitle(kKind, context); }
DialogControls Init(ToolDialogContext* context) { return CompressorInit(kKind, context); }

s32 Command(ToolDialogContext* context, int id, DialogControls* c) {
  CompressorSession* s = &Of(context);
  FrontEnd& fe = *s->Fe;
  switch (id) {
    case IDC_TOOL_RUN:
    case IDC_TOOL_BATCH:
    case IDC_TOOL_CANCEL:
      // Gathering is handed over as a callback, so MainButtonResult decides whether it runs and if
      // it is for a start. The lambda refers to locals and must not outlive this call.
      return MainButtonResult(
          id, s->Batch, [&](bool forStart) { return CompressorGather(kKind, s, *c, forStart); });
    case IDC_TOOL_DEFAULTS:
      // Switches and hint are reset before Init builds the controls again. The default is not an
      // empty string, because that would decode to level 0 without the Vexa audio coding.
      fe.Switches[kSwitchPlimComp] = kPlimCompDefaults;
      fe.PlimCompHint.clear();
      *c = Init(context);
      break;
    case IDC_PC_HELP:
      FrontEndHelpPage(fe, kHelpPage);
      break;
    case IDC_PC_FAQ:
      FrontEndPlimFaq(fe);
      break;
    case IDC_PC_BROWSE:
      DialogBrowseOutput(s, c, IDC_PC_OUTPUT, s->Batch, kKindPlimmer,
                         "Choose the output Plimmer filename...");
      break;
    case IDC_PC_PAL_BROWSE:
      DialogBrowsePalette(s, c, IDC_PC_PAL_FILE);
      break;
    default:
      // Clicks in these three groups are settled first; the enables are then worked out from the
      // boxes as they stand.
      ClickInGroups(c, {&kScalingBoxes, &kDeinterlaceLines, &kSoundFormats}, id);
      PlimCompDlgEnable(c);
      break;
  }
  return kToolDialogStays;
}

const ToolDialogMenu kMenus[] = {
    {IDC_PC_SCALING_TYPE, kScalingTypeEntries, std::size(kScalingTypeEntries)},
};

}  // namespace

// The null pointer and zero mean no combo boxes; the scaling type is a menu.
const ToolDialogDesc kPlimCompDialog = {
    kTemplate, nullptr, 0, kMenus, std::size(kMenus), Title, Init, Command,
};

// The enables are part of the result, so a caller gets controls that are ready to show.
DialogControls PlimCompDecode(const std::string& switches) {
  DialogControls c = DecodeSwitchTable(kRows, switches);
  PlimCompDlgEnable(&c);
  return c;
}

std::string PlimCompEncode(const DialogControls& c) { return EncodeSwitchTable(kRows, c); }

void PlimCompDlgEnableAudio(DialogControls* c) {
  const bool on = IsChecked(*c, IDC_PC_AUDIO);
  // Texts and checks are left alone, so switching audio back on in the open dialog brings the
  // earlier settings back.
  for (int id : kAudioSettings) c->Enabled[id] = on;
}

// The rate and percentage fields each follow their own box, so both are disabled for lossless.
void PlimCompDlgEnable(DialogControls* c) {
  c->Enabled[IDC_PC_RATE] = IsChecked(*c, IDC_PC_RATE_BOX);
  c->Enabled[IDC_PC_PERCENT] = IsChecked(*c, IDC_PC_PERCENT_BOX);
  EnablePeakRate(c, kPeak);
  PlimCompDlgEnableAudio(c);
}

// Passes on this dialog's kind and descriptor; what happens to the selection and the runner is up
// to CompressorStart.
void PlimCompStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run) {
  CompressorStart(kKind, kPlimCompDialog, fe, selection, run);
}
