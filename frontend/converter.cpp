#include "frontend/converter.h"

#include "foundations/compare_nocase.h"
#include "frontend/commands.h"
#include "frontend/converter_res.h"
#include "frontend/dialog_actions.h"
#include "frontend/launcher.h"
#include "frontend/qorvideo_res.h"
#include "frontend/settings.h"

const char kConvCaption[] = "Vexa Converter";

const std::vector<std::string> kConvOutputTypeItems = {
    "Default",    "AVI file",  "WAV file",   "FLC file",  "BMP files", "GIF files",
    "JPEG files", "TGA files", "TIFF files", "PCX files", "PNG files"};

namespace {

const char kNewPrefix[] = "New_";
const s32 kTrackOff = -1;

const std::vector<s32> kSoundFormats = {IDC_CV_TO_8_MONO, IDC_CV_TO_8_STEREO, IDC_CV_TO_16_MONO,
                                        IDC_CV_TO_16_STEREO};
const std::vector<s32> kTreatAs = {IDC_CV_AS_8_MONO, IDC_CV_AS_8_STEREO, IDC_CV_AS_16_MONO,
                                   IDC_CV_AS_16_STEREO};
const std::vector<s32> kDeinterlaceBoxes = {IDC_CV_EVEN, IDC_CV_ODD};
const PaletteFileIds kPaletteFile = {IDC_CV_PAL_INPUT, IDC_CV_PAL_FILE_BOX, IDC_CV_PAL_FILE};
const std::vector<s32> kSystemColours = {IDC_CV_SYS_NEW, IDC_CV_SYS_ALWAYS, IDC_CV_SYS_NEVER};
const std::vector<s32> kHalftoning = {IDC_CV_HALF_HIGH, IDC_CV_HALF_ALWAYS, IDC_CV_HALF_NEVER};
const std::vector<s32> kPaletteKinds = {IDC_CV_PAL_EXISTING, IDC_CV_PAL_CREATE, IDC_CV_PAL_CHANGES};

// The text rows, each run in the order the string is written.
const std::vector<TextSwitch> kVideoRows = {
    {IDC_CV_FORCE, 'f'},        {IDC_CV_ADJUST, 'a'},      {IDC_CV_START, 's'},
    {IDC_CV_END, 'e'},          {IDC_CV_CROP_LEFT, 'x'},   {IDC_CV_CROP_TOP, 'y'},
    {IDC_CV_CROP_WIDTH, 'w'},   {IDC_CV_CROP_HEIGHT, 'h'}, {IDC_CV_SCALE_WIDTH, '('},
    {IDC_CV_SCALE_HEIGHT, ')'}, {IDC_CV_CONTRAST, '{'},    {IDC_CV_BLACK_CLAMP, '}'},
    {IDC_CV_BRIGHTNESS, '['},   {IDC_CV_GAMMA, ']'},       {IDC_CV_SMOOTH, ':'}};
const std::vector<TextSwitch> kAudioRows = {
    {IDC_CV_INPUT_START, 'j'}, {IDC_CV_INPUT_END, 'k'}, {IDC_CV_SKIP, 'm'}, {IDC_CV_RATE, 'r'}};
const std::vector<TextSwitch> kInputRateRows = {{IDC_CV_INPUT_RATE, 'g'}};
const std::vector<TextSwitch> kPaletteRows = {{IDC_CV_PAL_USE, 'q'},
                                              {IDC_CV_PAL_BEGIN, 'i'},
                                              {IDC_CV_PAL_ROTATE, '$'},
                                              {IDC_CV_PAL_EVERY, 'u'}};

void DecodeTrack(SwitchLine* line, ControlState* c) {
  const s32 track = TakeNumber(line, 'N', 0);
  c->Checks[IDC_CV_AUDIO] = track != kTrackOff;
  c->Texts[IDC_CV_TRACK] = track > 0 ? std::to_string(track) : "";
}

void EncodeTrack(const ControlState& c, std::string* out) {
  if (IsChecked(c, IDC_CV_AUDIO))
    PutSwitchIfText(out, 'n', FieldText(c, IDC_CV_TRACK));
  else
    PutSwitch(out, 'n', std::to_string(kTrackOff));
}

void DecodePalette(SwitchLine* line, ControlState* c, s32* scalingType) {
  s32 rest = 0;
  *scalingType = SplitScalingType(TakeNumber(line, 'Z', 0), &rest);
  c->Checks[IDC_CV_PALETTE] = rest != 0;
  CheckOneOf(c, kPaletteKinds, IdAt(kPaletteKinds, rest - 1, IDC_CV_PAL_EXISTING));
}

void EncodePalette(const ControlState& c, s32 scalingType, std::string* out) {
  s32 value = ScalingTypeAddend(scalingType);
  if (IsChecked(c, IDC_CV_PALETTE))
    value += IsChecked(c, IDC_CV_PAL_CREATE) ? 2 : IsChecked(c, IDC_CV_PAL_CHANGES) ? 3 : 1;
  if (value) PutSwitch(out, 'z', std::to_string(value));
}

void EnableRange(std::map<s32, bool>* enabled, s32 first, s32 last, bool on) {
  for (s32 id = first; id <= last; ++id) (*enabled)[id] = on;
}

std::string ExtensionOf(const std::string& name) {
  const size_t dot = FrontEndFindExtension(name);
  return dot < name.size() ? name.substr(dot + 1) : std::string();
}

// The name without a "New_" in front of its file part.
std::string WithoutNewPrefix(const std::string& name) {
  const size_t cut = name.find_last_of("\\:");
  const size_t file = cut == std::string::npos ? 0 : cut + 1;
  const size_t n = sizeof kNewPrefix - 1;
  if (name.size() - file < n) return name;
  if (CompareNoCase(name.substr(file, n).c_str(), kNewPrefix) != 0) return name;
  return name.substr(0, file) + name.substr(file + n);
}

bool IsImageSequence(s32 type) { return type >= kConvBmp; }

}  // namespace

void VexaConvDecode(const std::string& switches, ControlState* c, s32* scalingType) {
  SwitchLine line = SwitchLineOf(switches);
  c->Checks[IDC_CV_OVERWRITE] = TakeFlag(&line, 'O');
  DecodeTextSwitches(&line, c, kVideoRows);
  c->Checks[IDC_CV_DENOISE] = TakeNumber(&line, '~', 0) != 0;
  DecodeDeinterlace(&line, c, IDC_CV_EVEN, IDC_CV_ODD, IDC_CV_BLENDED);
  c->Checks[IDC_CV_VIDEO] = !TakeFlag(&line, 'V');
  DecodeTextSwitches(&line, c, kAudioRows);
  DecodeSoundFormat(&line, c, kSoundFormats);
  DecodeTextSwitches(&line, c, kInputRateRows);
  CheckOneOf(c, kTreatAs, IdAt(kTreatAs, TakeNumber(&line, 'L', 0) - 1, 0));
  DecodeTrack(&line, c);
  DecodeTextSwitches(&line, c, kPaletteRows);
  DecodePaletteFile(&line, c, kPaletteFile);
  DecodeChoice(&line, 'D', c, kSystemColours);
  DecodeChoice(&line, 'T', c, kHalftoning);
  DecodePalette(&line, c, scalingType);
}

std::string VexaConvEncode(const ControlState& c, s32 scalingType) {
  std::string out;
  if (IsChecked(c, IDC_CV_OVERWRITE)) PutSwitch(&out, 'o', "");
  EncodeTextSwitches(c, &out, kVideoRows);
  if (IsChecked(c, IDC_CV_DENOISE)) PutSwitch(&out, '~', "1");
  EncodeDeinterlace(c, &out, IDC_CV_EVEN, IDC_CV_ODD, IDC_CV_BLENDED);
  if (!IsChecked(c, IDC_CV_VIDEO)) PutSwitch(&out, 'v', "");
  EncodeTextSwitches(c, &out, kAudioRows);
  EncodeSoundFormat(c, &out, kSoundFormats);
  EncodeTextSwitches(c, &out, kInputRateRows);
  const s32 treat = IndexIn(kTreatAs, FirstChecked(c, kTreatAs));
  if (treat >= 0) PutSwitch(&out, 'l', std::to_string(treat + 1));
  EncodeTrack(c, &out);
  EncodeTextSwitches(c, &out, kPaletteRows);
  EncodePaletteFile(c, &out, kPaletteFile);
  EncodeChoice(c, 'd', &out, kSystemColours);
  if (IsChecked(c, IDC_CV_PALETTE)) EncodeChoice(c, 't', &out, kHalftoning);
  EncodePalette(c, scalingType, &out);
  return out;
}

ConvEnableResult VexaConvEnableOf(const ConvDialog& d) {
  const ControlState& c = d.Controls;
  const bool video = IsChecked(c, IDC_CV_VIDEO);
  const bool palette = video && IsChecked(c, IDC_CV_PALETTE);
  const bool audio = IsChecked(c, IDC_CV_AUDIO);
  const bool paletteFile = palette && IsChecked(c, IDC_CV_PAL_FILE_BOX);
  ConvEnableResult r;
  EnableRange(&r.Enabled, IDC_CV_VIDEO_FIRST, IDC_CV_VIDEO_LAST, video);
  EnableRange(&r.Enabled, IDC_CV_VIDEO_MORE_FIRST, IDC_CV_VIDEO_MORE_LAST, video);
  EnableRange(&r.Enabled, IDC_CV_PALETTE_FIRST, IDC_CV_PALETTE_LAST, palette);
  r.Enabled[IDC_CV_PAL_FILE] = r.Enabled[IDC_CV_PAL_BROWSE] = paletteFile;
  EnableRange(&r.Enabled, IDC_CV_AUDIO_FIRST, IDC_CV_AUDIO_LAST, audio);
  if (d.OutputType > kConvDefault && d.OutputType < kConvOutputTypeCount)
    r.Kind = FileKind(d.OutputType + 2);
  else
    r.Kind = audio && !video ? kKindWav : kKindAvi;
  r.Output = FieldText(c, IDC_CV_OUTPUT);
  if (!d.Batch && !r.Output.empty()) {
    // Compared with the input of the same extension, so that New_ stands in front exactly
    // when the output would be the input itself.
    r.Output = WithoutNewPrefix(r.Output);
    FrontEndSetExtension(&r.Output, ExtensionOf(d.Input));
    FrontEndOutputName(&r.Output, r.Kind);
  }
  return r;
}

void VexaConvDlgEnable(ConvDialog* d) {
  ConvEnableResult r = VexaConvEnableOf(*d);
  for (const auto& e : r.Enabled) d->Controls.Enabled[e.first] = e.second;
  d->Kind = r.Kind;
  if (!d->Batch) d->Controls.Texts[IDC_CV_OUTPUT] = r.Output;
}

void VexaConvDlgInit(FrontEnd& fe, ConvDialog* d) {
  ControlState c;
  VexaConvDecode(fe.Switches[kSwitchVexaConv], &c, &d->ScalingType);
  c.Title = ToolDialogTitle(kConvCaption, d->Input);
  c.Texts[IDC_CV_OUTPUT] = d->Batch ? fe.Path : d->Output;
  if (d->Batch) c.Texts[IDC_CV_OUTPUT_GROUP] = kBatchOutputGroupText;
  c.Enabled[IDC_TOOL_RUN] = !d->Batch;
  d->Controls = c;
  VexaConvDlgEnable(d);
}

void VexaConvDlgChooseOutputType(ConvDialog* d, s32 type) {
  if (type < 0 || type >= kConvOutputTypeCount) return;
  d->OutputType = type;
  std::map<s32, bool>& checks = d->Controls.Checks;
  if (type == kConvAvi || type >= kConvFlc) checks[IDC_CV_VIDEO] = true;
  if (type >= kConvFlc) checks[IDC_CV_AUDIO] = false;
  if (type == kConvWav) {
    checks[IDC_CV_VIDEO] = false;
    checks[IDC_CV_AUDIO] = true;
  }
  if (type == kConvFlc || type == kConvGif) checks[IDC_CV_PALETTE] = true;
  VexaConvDlgEnable(d);
}

void VexaConvDlgClicked(ConvDialog* d, s32 id) {
  const s32 type = d->OutputType;
  if ((id == IDC_CV_VIDEO && type == kConvAvi) ||
      (id == IDC_CV_PALETTE && (type == kConvFlc || type == kConvGif)) ||
      (id == IDC_CV_AUDIO && (type == kConvFlc || IsImageSequence(type))))
    d->OutputType = kConvDefault;
  for (const std::vector<s32>* group : {&kSoundFormats, &kTreatAs, &kDeinterlaceBoxes})
    if (IndexIn(*group, id) >= 0) ClickInGroup(&d->Controls, *group, id);
  VexaConvDlgEnable(d);
}

bool VexaConvDlgGather(FrontEnd& fe, ConvDialog* d, bool names) {
  const ControlState& c = d->Controls;
  if (names && !DialogOutputChosen(fe, c, IDC_CV_OUTPUT, "No output filename chosen."))
    return false;
  if (!DialogPaletteNameIsSafe(fe, c, kPaletteFile)) return false;
  if (!FrontEndKeepSwitchString(fe, kSwitchVexaConv, VexaConvEncode(c, d->ScalingType)))
    return false;
  const std::string output = FieldText(c, IDC_CV_OUTPUT);
  if (names) d->Output = d->Batch ? output : WithExtension(output, d->Kind);
  return true;
}

void VexaConvDlgDefaults(FrontEnd& fe, ConvDialog* d) {
  fe.Switches[kSwitchVexaConv].clear();
  VexaConvDlgInit(fe, d);
}

void VexaConvDlgBrowseOutput(FrontEnd& fe, void* owner, ConvDialog* d) {
  DialogBrowseOutput(fe, owner, &d->Controls, IDC_CV_OUTPUT, d->Batch, d->Kind,
                     "Choose the output filename...");
}

void VexaConvDlgBrowsePalette(FrontEnd& fe, void* owner, ConvDialog* d) {
  DialogBrowsePalette(fe, owner, &d->Controls, IDC_CV_PAL_FILE);
}

void VexaConvStartWith(FrontEnd& fe, const std::string& selection, const ConvRun& run) {
  ConvDialog d{};
  if (!DialogTakeSelection(fe, selection, &d.Input, &d.Names, &d.Batch)) return;
  d.Kind = kKindAvi;
  d.OutputType = fe.ConvOutputType;
  if (!d.Batch) {
    d.Output = d.Input;
    FrontEndOutputName(&d.Output, kKindAvi);
  }
  const s32 end = run(fe, d);
  fe.ConvOutputType = d.OutputType;
  if (end != IDC_TOOL_RUN && end != IDC_TOOL_BATCH) return;
  const std::string& switches = fe.Switches[kSwitchVexaConv];
  if (end == IDC_TOOL_RUN) {
    fe.Fx->SetCurrentFolder(fe.Path);
    LaunchRun(fe,
              CommandConverter(fe.ToolsFolder, d.Input, d.Output, switches,
                               FrontEndWindowNumber(fe.Frame)),
              kConvCaption);
    return;
  }
  std::vector<std::string> jobs;
  if (!d.Batch) jobs.push_back(BatchLineConverter(d.Input, d.Output, switches));
  for (const std::string& name : d.Names)
    jobs.push_back(
        BatchLineConverterJob(name, BatchModeOutput(d.Output, name, d.Kind, fe.Path), switches));
  SendBatchJobs(fe, jobs);
}
