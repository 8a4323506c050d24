#include "frontend/plim_compressor.h"

#include "frontend/commands.h"
#include "frontend/dialog_actions.h"
#include "frontend/launcher.h"
#include "frontend/names.h"
#include "frontend/plim_dialogs_res.h"
#include "frontend/qorvideo_res.h"
#include "frontend/settings.h"

const char kPlimCompCaption[] = "Plimmer Compressor";
const char kPlimCompDefaults[] = "/l104";

namespace {

const s32 kDefaultRate = 250000;
const s32 kDefaultAudioLevel = 4;
const s32 kAudioOff = -1;
const s32 kVexaAudioAddend = 100;

const std::vector<s32> kRateBoxes = {IDC_PC_RATE_BOX, IDC_PC_PERCENT_BOX, IDC_PC_LOSSLESS};
const PeakRateIds kPeak = {IDC_PC_MULTIPLE_BOX, IDC_PC_SPECIFIC_BOX, IDC_PC_MULTIPLE,
                           IDC_PC_SPECIFIC};
const std::vector<s32> kScalingBoxes = {IDC_PC_INTERLACED, IDC_PC_DOUBLED};
const std::vector<s32> kDeinterlaceBoxes = {IDC_PC_EVEN, IDC_PC_ODD};
const std::vector<s32> kSoundFormats = {IDC_PC_8_MONO, IDC_PC_8_STEREO, IDC_PC_16_MONO,
                                        IDC_PC_16_STEREO};
const PaletteFileIds kPaletteFile = {IDC_PC_PAL_INPUT, IDC_PC_PAL_FILE_BOX, IDC_PC_PAL_FILE};
const std::vector<s32> kSystemColours = {IDC_PC_SYS_NEW, IDC_PC_SYS_ALWAYS, IDC_PC_SYS_NEVER};
const std::vector<s32> kHalftoning = {IDC_PC_HALF_HIGH, IDC_PC_HALF_ALWAYS, IDC_PC_HALF_NEVER};
const std::vector<s32> kEightBitInput = {IDC_PC_PAL_EXISTING, IDC_PC_PAL_CREATE,
                                         IDC_PC_PAL_CHANGES};
// The settings "Compress audio:" switches on and off, their labels included.
const std::vector<s32> kAudioSettings = {
    IDC_PC_AUDIO_LEVEL,       IDC_PC_AUDIO_RATE,      IDC_PC_8_MONO,
    IDC_PC_8_STEREO,          IDC_PC_16_MONO,         IDC_PC_16_STEREO,
    IDC_PC_AUDIO_LEVEL_LABEL, IDC_PC_AUDIO_RATE_LABEL};

// The text rows, each run in the order the string is written.
const std::vector<TextSwitch> kFrameRateRows = {
    {IDC_PC_FORCE, 'f'}, {IDC_PC_ADJUST, 'a'}, {IDC_PC_KEY_CHANGED, 'j'}, {IDC_PC_KEY_EVERY, 'k'}};
const std::vector<TextSwitch> kPictureRows = {
    {IDC_PC_CROP_LEFT, 'x'},   {IDC_PC_CROP_TOP, 'y'},    {IDC_PC_CROP_WIDTH, 'w'},
    {IDC_PC_CROP_HEIGHT, 'h'}, {IDC_PC_SCALE_WIDTH, '('}, {IDC_PC_SCALE_HEIGHT, ')'},
    {IDC_PC_CONTRAST, '{'},    {IDC_PC_BLACK_CLAMP, '}'}, {IDC_PC_BRIGHTNESS, '['},
    {IDC_PC_GAMMA, ']'},       {IDC_PC_SMOOTH, ':'}};
const std::vector<TextSwitch> kRangeRows = {
    {IDC_PC_START, 's'}, {IDC_PC_END, 'e'}, {IDC_PC_AUDIO_RATE, 'r'}};
const std::vector<TextSwitch> kPaletteRows = {{IDC_PC_PAL_USE, 'q'},
                                              {IDC_PC_PAL_BEGIN, 'i'},
                                              {IDC_PC_PAL_ROTATE, '$'},
                                              {IDC_PC_PAL_EVERY, 'u'}};

void DecodeRate(SwitchLine* line, ControlState* c) {
  const s32 rate = TakeNumber(line, 'N', kDefaultRate);
  const s32 on = rate == 0 ? IDC_PC_LOSSLESS : rate > 200 ? IDC_PC_RATE_BOX : IDC_PC_PERCENT_BOX;
  CheckOneOf(c, kRateBoxes, on);
  c->Texts[IDC_PC_RATE] = on == IDC_PC_RATE_BOX ? std::to_string(rate) : "";
  c->Texts[IDC_PC_PERCENT] = on == IDC_PC_PERCENT_BOX ? std::to_string(rate) : "";
}

void EncodeRate(const ControlState& c, std::string* out) {
  if (IsChecked(c, IDC_PC_RATE_BOX))
    PutSwitch(out, 'n', FieldText(c, IDC_PC_RATE));
  else if (IsChecked(c, IDC_PC_LOSSLESS))
    PutSwitch(out, 'n', "0");
  else
    PutSwitch(out, 'n', FieldText(c, IDC_PC_PERCENT));
}

void DecodeAudio(SwitchLine* line, ControlState* c) {
  const s32 level = TakeNumber(line, 'L', 0);
  const bool on = level != kAudioOff;
  c->Checks[IDC_PC_AUDIO] = on;
  c->Checks[IDC_PC_VEXA_AUDIO] = on && level / kVexaAudioAddend != 0;
  const s32 plain = level >= 2 * kVexaAudioAddend ? level - kVexaAudioAddend : level;
  c->Texts[IDC_PC_AUDIO_LEVEL] = on ? std::to_string(plain % kVexaAudioAddend) : "";
}

void EncodeAudio(const ControlState& c, std::string* out) {
  if (!IsChecked(c, IDC_PC_AUDIO)) {
    PutSwitch(out, 'l', std::to_string(kAudioOff));
    return;
  }
  const s64 level = FieldNumber(FieldText(c, IDC_PC_AUDIO_LEVEL), kDefaultAudioLevel) +
                    (IsChecked(c, IDC_PC_VEXA_AUDIO) ? kVexaAudioAddend : 0);
  PutSwitch(out, 'l', std::to_string(level));
}

void DecodePaletteKind(SwitchLine* line, ControlState* c, s32* scalingType) {
  s32 rest = 0;
  *scalingType = SplitScalingType(TakeNumber(line, 'Z', 0), &rest);
  CheckOneOf(c, kEightBitInput,
             rest == 2   ? IDC_PC_PAL_CREATE
             : rest == 3 ? IDC_PC_PAL_CHANGES
                         : IDC_PC_PAL_EXISTING);
}

void EncodePaletteKind(const ControlState& c, s32 scalingType, std::string* out) {
  const s32 kind = IsChecked(c, IDC_PC_PAL_CREATE) ? 2 : IsChecked(c, IDC_PC_PAL_CHANGES) ? 3 : 0;
  const s32 value = kind + ScalingTypeAddend(scalingType);
  if (value) PutSwitch(out, 'z', std::to_string(value));
}

}  // namespace

void PlimCompDecode(const std::string& switches, ControlState* c, s32* scalingType) {
  SwitchLine line = SwitchLineOf(switches);
  DecodeRate(&line, c);
  DecodePeakRate(&line, c, kPeak);
  c->Checks[IDC_PC_OVERWRITE] = TakeFlag(&line, 'O');
  DecodeAudio(&line, c);
  c->Texts[IDC_PC_PREVIEW] = TakeText(&line, 'V', "8");
  DecodeTextSwitches(&line, c, kFrameRateRows);
  const s32 scaling = TakeNumber(&line, 'P', 0);
  CheckOneOf(c, kScalingBoxes, IdAt(kScalingBoxes, scaling - 1, 0));
  DecodeTextSwitches(&line, c, kPictureRows);
  c->Checks[IDC_PC_DENOISE] = TakeNumber(&line, '~', 0) != 0;
  DecodeDeinterlace(&line, c, IDC_PC_EVEN, IDC_PC_ODD, IDC_PC_BLENDED);
  DecodeTextSwitches(&line, c, kRangeRows);
  DecodeCompressorSoundFormat(&line, c, kSoundFormats);
  DecodeTextSwitches(&line, c, kPaletteRows);
  DecodePaletteFile(&line, c, kPaletteFile);
  DecodeChoice(&line, 'D', c, kSystemColours);
  DecodeChoice(&line, 'T', c, kHalftoning);
  DecodePaletteKind(&line, c, scalingType);
}

std::string PlimCompEncode(const ControlState& c, s32 scalingType) {
  std::string out;
  EncodeRate(c, &out);
  EncodePeakRate(c, &out, kPeak);
  if (IsChecked(c, IDC_PC_OVERWRITE)) PutSwitch(&out, 'o', "");
  EncodeAudio(c, &out);
  PutSwitchIfText(&out, 'v', FieldText(c, IDC_PC_PREVIEW));
  EncodeTextSwitches(c, &out, kFrameRateRows);
  const s32 scaling = IndexIn(kScalingBoxes, FirstChecked(c, kScalingBoxes));
  if (scaling >= 0) PutSwitch(&out, 'p', std::to_string(scaling + 1));
  EncodeTextSwitches(c, &out, kPictureRows);
  if (IsChecked(c, IDC_PC_DENOISE)) PutSwitch(&out, '~', "1");
  EncodeDeinterlace(c, &out, IDC_PC_EVEN, IDC_PC_ODD, IDC_PC_BLENDED);
  EncodeTextSwitches(c, &out, kRangeRows);
  EncodeSoundFormat(c, &out, kSoundFormats);
  EncodeTextSwitches(c, &out, kPaletteRows);
  EncodePaletteFile(c, &out, kPaletteFile);
  EncodeChoice(c, 'd', &out, kSystemColours);
  EncodeChoice(c, 't', &out, kHalftoning);
  EncodePaletteKind(c, scalingType, &out);
  return out;
}

void PlimCompDlgInit(FrontEnd& fe, PlimCompDialog* d) {
  ControlState c;
  PlimCompDecode(fe.Switches[kSwitchPlimComp], &c, &d->ScalingType);
  c.Title = ToolDialogTitle(kPlimCompCaption, d->Input);
  c.Texts[IDC_PC_HINT] = fe.PlimCompHint;
  if (d->Batch) {
    c.Texts[IDC_PC_OUTPUT] = fe.Path;
    c.Texts[PLIM_LABEL(IDC_PC_OUTPUT)] = kBatchOutputGroupText;
  } else {
    std::string output = d->Input;
    FrontEndOutputName(&output, kKindPlimmer);
    c.Texts[IDC_PC_OUTPUT] = output;
  }
  c.Enabled[IDC_TOOL_RUN] = !d->Batch;
  d->Controls = c;
  PlimCompDlgEnable(d);
}

void PlimCompDlgEnableAudio(ControlState* c) {
  const bool on = IsChecked(*c, IDC_PC_AUDIO);
  for (s32 id : kAudioSettings) c->Enabled[id] = on;
}

void PlimCompDlgEnable(PlimCompDialog* d) {
  ControlState& c = d->Controls;
  c.Enabled[IDC_PC_RATE] = IsChecked(c, IDC_PC_RATE_BOX);
  c.Enabled[IDC_PC_PERCENT] = IsChecked(c, IDC_PC_PERCENT_BOX);
  EnablePeakRate(&c, kPeak);
  PlimCompDlgEnableAudio(&c);
}

void PlimCompDlgClicked(PlimCompDialog* d, s32 id) {
  for (const std::vector<s32>* group : {&kScalingBoxes, &kDeinterlaceBoxes, &kSoundFormats})
    if (IndexIn(*group, id) >= 0) ClickInGroup(&d->Controls, *group, id);
  PlimCompDlgEnable(d);
}

bool PlimCompDlgGather(FrontEnd& fe, PlimCompDialog* d, bool names) {
  const ControlState& c = d->Controls;
  if (names && !DialogOutputChosen(fe, c, IDC_PC_OUTPUT, "No output name chosen.")) return false;
  if (!DialogPaletteNameIsSafe(fe, c, kPaletteFile)) return false;
  if (!FrontEndKeepSwitchString(fe, kSwitchPlimComp, PlimCompEncode(c, d->ScalingType)))
    return false;
  fe.PlimCompHint = FieldText(c, IDC_PC_HINT);
  const std::string output = FieldText(c, IDC_PC_OUTPUT);
  if (names)
    d->InOut = d->Batch ? output
                        : FrontEndQuoteName(d->Input) + " " +
                              FrontEndQuoteName(WithExtension(output, kKindPlimmer));
  return true;
}

void PlimCompDlgDefaults(FrontEnd& fe, PlimCompDialog* d) {
  fe.Switches[kSwitchPlimComp] = kPlimCompDefaults;
  fe.PlimCompHint.clear();
  PlimCompDlgInit(fe, d);
}

void PlimCompStartWith(FrontEnd& fe, const std::string& selection, const PlimCompRun& run) {
  PlimCompDialog d{};
  if (!DialogTakeSelection(fe, selection, &d.Input, &d.Names, &d.Batch)) return;
  const s32 end = run(fe, d);
  if (end != IDC_TOOL_RUN && end != IDC_TOOL_BATCH) return;
  std::string hint;
  if (!LaunchHintArgument(fe, fe.PlimCompHint, &hint)) return;
  const std::string& switches = fe.Switches[kSwitchPlimComp];
  if (end == IDC_TOOL_RUN) {
    fe.Fx->SetCurrentFolder(fe.Path);
    LaunchRun(fe,
              CommandCompressor(fe.ToolsFolder, kFamilyPlimmer, d.InOut, switches, hint,
                                FrontEndWindowNumber(fe.Frame)),
              kPlimCompCaption);
    return;
  }
  std::vector<std::string> jobs;
  if (!d.Batch) jobs.push_back(BatchLineCompressor(kFamilyPlimmer, d.InOut, switches, hint));
  for (const std::string& name : d.Names)
    jobs.push_back(BatchLineCompressorJob(kFamilyPlimmer, name,
                                          BatchModeOutput(d.InOut, name, kKindPlimmer, fe.Path),
                                          switches, hint));
  SendBatchJobs(fe, jobs);
}
