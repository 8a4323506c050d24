#include "frontend/vexa_comp.h"

#include <iterator>

#include "frontend/commands.h"
#include "frontend/file_dialogs.h"
#include "frontend/launcher.h"
#include "frontend/names.h"
#include "frontend/play.h"
#include "frontend/sequence.h"
#include "frontend/settings.h"
#include "frontend/vexa_dialogs_res.h"
#include "frontend/web_pages.h"

namespace {

const char kCaption[] = "Vexa Compressor";
const char kHelpPage[] = "cwv";
const char kBatchGroupText[] = " &Output directory info: ";

// The data rate below which /d is a percentage of the original.
const s32 kLargestPercent = 200;
// The largest peak rate shown as a multiple of the overall rate.
const s64 kLargestMultiple = 10;

const int kDeinterlaceLines[] = {IDC_VC_EVEN_LINES, IDC_VC_ODD_LINES};
const int kSoundFormats[] = {IDC_VC_TO_8_MONO, IDC_VC_TO_8_STEREO, IDC_VC_TO_16_MONO,
                             IDC_VC_TO_16_STEREO};
// What "Compress audio:" turns on and off.
const int kAudioSettings[] = {IDC_VC_AUDIO_LEVEL,       IDC_VC_SOUND_RATE,
                              IDC_VC_TO_8_MONO,         IDC_VC_TO_8_STEREO,
                              IDC_VC_TO_16_MONO,        IDC_VC_TO_16_STEREO,
                              IDC_VC_AUDIO_LEVEL_LABEL, IDC_VC_SOUND_RATE_LABEL,
                              IDC_VC_SOUND_FORMAT_LABEL};

VexaCompSession& Of(ToolDialogContext* context) { return *static_cast<VexaCompSession*>(context); }
const VexaCompSession& Of(const ToolDialogContext* context) {
  return *static_cast<const VexaCompSession*>(context);
}

// ---- The switch table, in the order the switches are written

void DecodeDataRate(SwitchLine* line, DialogControls* c) {
  const s32 v = line->Number('d', 400000);
  const bool bytes = v > kLargestPercent;
  c->Checks[IDC_VC_BY_DATA_RATE] = bytes;
  c->Checks[IDC_VC_BY_PERCENT] = !bytes;
  c->Texts[IDC_VC_DATA_RATE] = bytes ? std::to_string(v) : "";
  c->Texts[IDC_VC_PERCENT] = bytes ? "" : std::to_string(v);
}

void EncodeDataRate(const DialogControls& c, std::string* out) {
  AppendSwitch(out, 'd',
               FieldText(c, IsChecked(c, IDC_VC_BY_DATA_RATE) ? IDC_VC_DATA_RATE : IDC_VC_PERCENT));
}

void DecodePeakRate(SwitchLine* line, DialogControls* c) {
  s32 num;
  u32 den;
  line->Fraction('m', &num, &den, 3, 1);
  if (den == 0) den = 1;
  const bool multiple = s64(num) <= kLargestMultiple * s64(den);
  c->Checks[IDC_VC_PEAK_BY_MULTIPLE] = multiple;
  c->Checks[IDC_VC_PEAK_BY_RATE] = !multiple;
  c->Texts[IDC_VC_PEAK_MULTIPLE] = multiple ? FormatTenths(num, den) : "";
  c->Texts[IDC_VC_PEAK_RATE] = multiple ? "" : std::to_string(s64(num) / s64(den));
}

void EncodePeakRate(const DialogControls& c, std::string* out) {
  AppendSwitch(out, 'm',
               FieldText(c, IsChecked(c, IDC_VC_PEAK_BY_MULTIPLE) ? IDC_VC_PEAK_MULTIPLE
                                                                  : IDC_VC_PEAK_RATE));
}

void DecodeAudio(SwitchLine* line, DialogControls* c) {
  const s32 level = line->Number('l', 4);
  c->Checks[IDC_VC_COMPRESS_AUDIO] = level != -1;
  c->Texts[IDC_VC_AUDIO_LEVEL] = level == -1 ? "" : std::to_string(level);
}

void EncodeAudio(const DialogControls& c, std::string* out) {
  if (!IsChecked(c, IDC_VC_COMPRESS_AUDIO)) {
    AppendSwitch(out, 'l', "-1");
    return;
  }
  const std::string level = FieldText(c, IDC_VC_AUDIO_LEVEL);
  if (!level.empty()) AppendSwitch(out, 'l', level);
}

// /; : 1 even lines, 2 odd lines (in the low three bits), plus 8 blended.
void DecodeDeinterlace(SwitchLine* line, DialogControls* c) {
  const s32 v = line->Number(';', 0);
  c->Checks[IDC_VC_EVEN_LINES] = (v & 7) == 1;
  c->Checks[IDC_VC_ODD_LINES] = (v & 7) == 2;
  c->Checks[IDC_VC_BLENDED] = (v & 8) != 0;
}

void EncodeDeinterlace(const DialogControls& c, std::string* out) {
  s32 n = IsChecked(c, IDC_VC_ODD_LINES) ? 2 : IsChecked(c, IDC_VC_EVEN_LINES) ? 1 : 0;
  if (IsChecked(c, IDC_VC_BLENDED)) n += 8;
  if (n) AppendSwitch(out, ';', std::to_string(n));
}

// /z : 100 bi-linear, 200 dupes or drops (0 bi-cubic), plus 1000 with the alpha plane.
void DecodeScaling(SwitchLine* line, DialogControls* c) {
  s32 v = line->Number('z', 0);
  c->Checks[IDC_VC_ALPHA] = v >= 1000;
  if (v >= 1000) v -= 1000;
  c->Menus[IDC_VC_SCALING_TYPE] = v >= 200 ? 2 : v >= 100 ? 1 : 0;
}

void EncodeScaling(const DialogControls& c, std::string* out) {
  const auto type = c.Menus.find(IDC_VC_SCALING_TYPE);
  const s32 t = type == c.Menus.end() ? 0 : type->second;
  s32 n = t == 1 ? 100 : t == 2 ? 200 : 0;
  if (IsChecked(c, IDC_VC_ALPHA)) n += 1000;
  if (n) AppendSwitch(out, 'z', std::to_string(n));
}

// /i : the scaling compression entry, plus 100 for grayscale.
void DecodeScaledCompression(SwitchLine* line, DialogControls* c) {
  const s32 v = line->Number('i', 0);
  c->Checks[IDC_VC_GRAYSCALE] = v > 99;
  const s32 entry = v % 100;
  c->Selections[IDC_VC_SCALED_COMPRESSION] = entry >= 0 && entry <= 5 ? entry : 0;
}

void EncodeScaledCompression(const DialogControls& c, std::string* out) {
  const s32 n =
      SelectedEntry(c, IDC_VC_SCALED_COMPRESSION) + (IsChecked(c, IDC_VC_GRAYSCALE) ? 100 : 0);
  if (n) AppendSwitch(out, 'i', std::to_string(n));
}

// /b and /c : 8 or 16 bits, mono or stereo; /c alone is 8-bit.
void DecodeSoundFormat(SwitchLine* line, DialogControls* c) {
  const s32 bits = line->Number('b', 0);
  const s32 channels = line->Number('c', 0);
  const s32 place = channels == 1 || channels == 2 ? (bits == 16 ? 2 : 0) + channels : 0;
  CheckOneOf(c, kSoundFormats, std::size(kSoundFormats), place ? kSoundFormats[place - 1] : 0);
}

void EncodeSoundFormat(const DialogControls& c, std::string* out) {
  AppendSoundFormat(c, kSoundFormats, out);
}

const SwitchRow kRows[] = {
    CustomRow(DecodeDataRate, EncodeDataRate),
    CustomRow(DecodePeakRate, EncodePeakRate),
    FlagRow('o', IDC_VC_OVERWRITE),
    CustomRow(DecodeAudio, EncodeAudio),
    TextRow('p', IDC_VC_PREVIEW, "8"),
    TextRow('{', IDC_VC_CONTRAST),
    TextRow('}', IDC_VC_BLACK_CLAMP),
    TextRow('[', IDC_VC_BRIGHTNESS),
    TextRow(']', IDC_VC_GAMMA),
    TextRow(':', IDC_VC_SMOOTH),
    CheckNumberRow('~', IDC_VC_DENOISE),
    CustomRow(DecodeDeinterlace, EncodeDeinterlace),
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
    CustomRow(DecodeSoundFormat, EncodeSoundFormat),
};

// ---- The dialog

std::string Title(const ToolDialogContext* context) {
  return std::string(kCaption) + " - " + Of(context).InOut + " ...";
}

DialogControls Init(ToolDialogContext* context) {
  const VexaCompSession& s = Of(context);
  const FrontEnd& fe = *s.Fe;
  DialogControls c = VexaCompDecode(fe.Switches[kSwitchVexaComp]);
  c.Texts[IDC_VC_HINT] = fe.VexaCompHint;
  c.Enabled[IDC_TOOL_RUN] = !s.Batch;
  if (s.Batch) {
    c.Texts[IDC_VC_OUTPUT] = fe.Path;
    c.Texts[IDC_VC_OUTPUT_GROUP] = kBatchGroupText;
  } else {
    std::string output = s.Input;
    FrontEndOutputName(&output, kKindVexa);
    c.Texts[IDC_VC_OUTPUT] = output;
  }
  return c;
}

// Rebuilds the switch string and takes the hint and the names from the controls. For a start
// the names must be there; false (the user told why) keeps the dialog open.
bool Gather(VexaCompSession* s, const DialogControls& c, bool forStart) {
  FrontEnd& fe = *s->Fe;
  fe.VexaCompHint = FieldText(c, IDC_VC_HINT);
  const bool kept = FrontEndKeepSwitchString(fe, kSwitchVexaComp, VexaCompEncode(c));
  if (!forStart || !kept) return kept;
  std::string output = FieldText(c, IDC_VC_OUTPUT);
  if (output.empty()) {
    ToolDialogTell(s, "No output name chosen.");
    return false;
  }
  if (!FrontEndCheckNameField(fe, output)) return false;
  if (s->Batch) {
    s->InOut = output;
    return true;
  }
  if (FrontEndFindExtension(output) == output.size()) output += ".vxa";
  s->InOut = FrontEndQuoteName(s->Input) + " " + FrontEndQuoteName(output);
  return true;
}

void BrowseOutput(VexaCompSession* s, DialogControls* c) {
  FrontEnd& fe = *s->Fe;
  std::string name = FieldText(*c, IDC_VC_OUTPUT);
  bool chosen;
  if (s->Batch) {
    chosen = FrontEndChooseFolder(fe, s->Window, "Choose the output directory...", &name);
  } else {
    // Without its extension, so the proposal is the name with .vxa and no second New_.
    name.resize(FrontEndFindExtension(name));
    chosen = FrontEndSaveDialog(fe, &name, kKindVexa, "Choose the output Vexa filename...",
                                s->Window);
  }
  if (chosen) c->Texts[IDC_VC_OUTPUT] = name;
}

s32 Command(ToolDialogContext* context, int id, DialogControls* c) {
  VexaCompSession* s = &Of(context);
  FrontEnd& fe = *s->Fe;
  switch (id) {
    case IDC_TOOL_RUN:
      if (s->Batch) return kToolDialogStays;
      return Gather(s, *c, true) ? id : kToolDialogStays;
    case IDC_TOOL_BATCH:
      return Gather(s, *c, true) ? id : kToolDialogStays;
    case IDC_TOOL_CANCEL:
      Gather(s, *c, false);
      return id;
    case IDC_TOOL_DEFAULTS:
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
      BrowseOutput(s, c);
      break;
    case IDC_VC_BY_DATA_RATE:
    case IDC_VC_BY_PERCENT:
    case IDC_VC_PEAK_BY_MULTIPLE:
    case IDC_VC_PEAK_BY_RATE:
    case IDC_VC_COMPRESS_AUDIO:
      VexaCompEnable(c);
      break;
    case IDC_VC_EVEN_LINES:
    case IDC_VC_ODD_LINES:
      ClickInGroup(c, kDeinterlaceLines, std::size(kDeinterlaceLines), id);
      break;
    case IDC_VC_TO_8_MONO:
    case IDC_VC_TO_8_STEREO:
    case IDC_VC_TO_16_MONO:
    case IDC_VC_TO_16_STEREO:
      ClickInGroup(c, kSoundFormats, std::size(kSoundFormats), id);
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

void SendJobs(FrontEnd& fe, const VexaCompSession& s, const std::string& hint) {
  const std::string& switches = fe.Switches[kSwitchVexaComp];
  std::vector<std::string> lines = {BatchLineFolder(fe.Path)};
  if (!s.Batch) lines.push_back(BatchLineCompressor(kFamilyVexa, s.InOut, switches, hint));
  for (const std::string& input : s.Batch ? s.Names : std::vector<std::string>()) {
    const std::string output = BatchModeOutput(s.InOut, input, kKindVexa, fe.Path);
    lines.push_back(BatchLineCompressorJob(kFamilyVexa, input, output, switches, hint));
  }
  SendBatchLines(fe, lines);
}

}  // namespace

const char* const kVexaCompScalingEntries[6] = {
    "No scaling",        "2x height doubled",         "2x height interlaced",
    "2x width doubled",  "2x width & height doubled", "2x width & height interlaced",
};

const ToolDialogDesc kVexaCompDialog = {
    QV_TEMPLATE_VEXACOMP, kCombos, std::size(kCombos), kMenus, std::size(kMenus), Title, Init,
    Command,
};

DialogControls VexaCompDecode(const std::string& switches) {
  DialogControls c;
  DecodeSwitchRows(kRows, switches, &c);
  VexaCompEnable(&c);
  return c;
}

std::string VexaCompEncode(const DialogControls& c) { return EncodeSwitchRows(kRows, c); }

void VexaCompEnable(DialogControls* c) {
  c->Enabled[IDC_VC_DATA_RATE] = IsChecked(*c, IDC_VC_BY_DATA_RATE);
  c->Enabled[IDC_VC_PERCENT] = IsChecked(*c, IDC_VC_BY_PERCENT);
  c->Enabled[IDC_VC_PEAK_MULTIPLE] = IsChecked(*c, IDC_VC_PEAK_BY_MULTIPLE);
  c->Enabled[IDC_VC_PEAK_RATE] = IsChecked(*c, IDC_VC_PEAK_BY_RATE);
  const bool audio = IsChecked(*c, IDC_VC_COMPRESS_AUDIO);
  for (int id : kAudioSettings) c->Enabled[id] = audio;
}

void VexaCompStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run) {
  VexaCompSession s{};
  s.Fe = &fe;
  std::string first;
  if (!FrontEndCheckSelection(fe, selection, &first, &s.Batch)) return;
  if (s.Batch) {
    s.Names = FrontEndSplitNames(selection);
    s.InOut = FrontEndTrimmed(selection);
  } else {
    SeqDetectPrompt(fe, &first);
    s.Input = s.InOut = first;
  }
  const s32 result = run(kVexaCompDialog, &s);
  if (result != IDC_TOOL_RUN && result != IDC_TOOL_BATCH) return;
  std::string hint;
  if (!LaunchHintArgument(fe, fe.VexaCompHint, &hint)) return;
  if (result == IDC_TOOL_BATCH) {
    SendJobs(fe, s, hint);
    return;
  }
  fe.Fx->SetCurrentFolder(fe.Path);
  LaunchRun(fe,
            CommandCompressor(fe.ToolsFolder, kFamilyVexa, s.InOut, fe.Switches[kSwitchVexaComp],
                              hint, FrontEndWindowNumber(fe.Frame)),
            kCaption);
}
