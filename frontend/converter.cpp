/*
 * Runs the converter dialog: a table of switch rows translates between the kept switch string and
 * the controls, and the enable logic keeps boxes, output type and output name consistent.
 * VexaConvStart fills a ConvSession and runs the dialog, whose events arrive at Command. Changes
 * to the boxes or the type end in VexaConvDlgEnable, which also refreshes the session's Kind;
 * browsing, gathering and the batch jobs depend on that value. VexaConvDlgGather stores the result
 * in the FrontEnd and the session, from where the start builds either a command or batch lines.
 */
#include "frontend/converter.h"

#include <iterator>

#include "foundations/compare_nocase.h"
#include "frontend/commands.h"
#include "frontend/converter_res.h"
#include "frontend/dialog_actions.h"
#include "frontend/launcher.h"
#include "frontend/qorvideo_res.h"
#include "frontend/settings.h"
#include "frontend/web_pages.h"

// The chosen menu position is used as the type number itself, so the order must match the kConv
// values. Type tests such as IsImageSequence and the step from type to file kind also rely on it.
const char* const kConvOutputTypeEntries[kConvOutputTypeCount] = {
    "Default",    "AVI file",  "WAV file",   "FLC file",  "BMP files", "GIF files",
    "JPEG files", "TGA files", "TIFF files", "PCX files", "PNG files"};

namespace {

const char kCaption[] = "Vexa Converter";
const char kTemplate[] = QV_NAME_TEXT(CONV_TEMPLATE_NAME);
const char kHelpPage[] = "con";
const char kNewPrefix[] = "New_";
const s32 kTrackOff = -1;

const ControlGroup kSoundFormats = {IDC_CV_TO_8_MONO, IDC_CV_TO_8_STEREO, IDC_CV_TO_16_MONO,
                                    IDC_CV_TO_16_STEREO};
const ControlGroup kTreatAs = {IDC_CV_AS_8_MONO, IDC_CV_AS_8_STEREO, IDC_CV_AS_16_MONO,
                               IDC_CV_AS_16_STEREO};
// The pair handed to ClickInGroups on a click. The blended box is left out of it, while the switch
// row below takes all three.
const ControlGroup kDeinterlaceLines = {IDC_CV_EVEN, IDC_CV_ODD};
const ControlGroup kDeinterlace = {IDC_CV_EVEN, IDC_CV_ODD, IDC_CV_BLENDED};
const ControlGroup kPaletteFile = {IDC_CV_PAL_INPUT, IDC_CV_PAL_FILE_BOX, IDC_CV_PAL_FILE};
const ControlGroup kSystemColours = {IDC_CV_SYS_NEW, IDC_CV_SYS_ALWAYS, IDC_CV_SYS_NEVER};
const ControlGroup kHalftoning = {IDC_CV_HALF_HIGH, IDC_CV_HALF_ALWAYS, IDC_CV_HALF_NEVER};
const ControlGroup kPaletteKinds = {IDC_CV_PAL_EXISTING, IDC_CV_PAL_CREATE, IDC_CV_PAL_CHANGES};
// Kept out of kRows because writing it depends on the palette box; the two halftoning functions
// wrap this single row with that condition.
const SwitchRow kHalftoningRow = ChoiceRow('t', kHalftoning);

ConvSession& Of(ToolDialogContext* context) { return *static_cast<ConvSession*>(context); }
const ConvSession& Of(const ToolDialogContext* context) {
  return *static_cast<const ConvSession*>(context);
}

// ---- The switch table, in the order the switches are written

// /v : a bare /v leaves the video out.
void DecodeVideo(SwitchLine* line, DialogControls* c) {
  // The box means the opposite of the switch, so a string without /v leaves the video ticked.
  c->Checks[IDC_CV_VIDEO] = !line->Flag('v');
}
void EncodeVideo(const DialogControls& c, std::string* out) {
  if (!IsChecked(c, IDC_CV_VIDEO)) AppendSwitch(out, 'v');
}

// /n : -1 leaves the audio out; a track above 0 fills its field.
void DecodeTrack(SwitchLine* line, DialogControls* c) {
  // Without the switch the track is 0: audio ticked, field blank. A value of 2 ticks audio and
  // shows "2"; -1 clears the box and the field.
  const s32 track = line->Number('n', 0);
  c->Checks[IDC_CV_AUDIO] = track != kTrackOff;
  c->Texts[IDC_CV_TRACK] = track > 0 ? std::to_string(track) : "";
}

// Tells the read-back check which field to look at. With the audio off EncodeTrack ignores the
// field, so 0 is returned and its text cannot block the gather.
int TrackField(const DialogControls& c) { return IsChecked(c, IDC_CV_AUDIO) ? IDC_CV_TRACK : 0; }

void EncodeTrack(const DialogControls& c, std::string* out) {
  if (!IsChecked(c, IDC_CV_AUDIO)) {
    AppendSwitch(out, 'n', std::to_string(kTrackOff));
    return;
  }
  const std::string track = FieldText(c, IDC_CV_TRACK);
  // A blank field writes no switch, which DecodeTrack reads as audio on with no track chosen.
  if (!track.empty()) AppendSwitch(out, 'n', track);
}

// /t : the halftoning, written only for 256-colour output.
void DecodeHalftoning(SwitchLine* line, DialogControls* c) {
  DecodeSwitchRows(&kHalftoningRow, 1, line, c);
}
void EncodeHalftoning(const DialogControls& c, std::string* out) {
  if (IsChecked(c, IDC_CV_PALETTE)) EncodeSwitchRows(&kHalftoningRow, 1, c, out);
}

// /z : with 256 colours 1, 2 create new or 3 new on changes; plus 100 or 200 for the scaling
// type.
void DecodePaletteKind(SwitchLine* line, DialogControls* c) {
  // The number carries two choices. 102 splits into a scaling type and a rest of 2, which ticks
  // the palette box and, at index 1 of the group, "create". A rest of 0 clears the palette box,
  // and the index of -1 leaves the existing palette as the choice.
  s32 rest = 0;
  c->Menus[IDC_CV_SCALING_TYPE] = SplitScalingType(line->Number('z', 0), &rest);
  c->Checks[IDC_CV_PALETTE] = rest != 0;
  CheckOneOf(c, kPaletteKinds, IdAt(kPaletteKinds, rest - 1, IDC_CV_PAL_EXISTING));
}

void EncodePaletteKind(const DialogControls& c, std::string* out) {
  // The reverse of DecodePaletteKind: a scaling type worth 100 and new palettes on changes give
  // 103. If neither of the other two boxes is ticked, the palette counts as 1, so a ticked palette
  // box is never written as 0.
  s32 value = ScalingTypeAddend(MenuChoice(c, IDC_CV_SCALING_TYPE));
  if (IsChecked(c, IDC_CV_PALETTE))
    value += IsChecked(c, IDC_CV_PAL_CREATE) ? 2 : IsChecked(c, IDC_CV_PAL_CHANGES) ? 3 : 1;
  AppendNumberIfSet(out, 'z', value);
}

// One table serves decoding, encoding and the read-back check, so a switch added as one row is
// known to all three. The custom rows cover switches whose value depends on more than one control.
const SwitchRow kRows[] = {
    FlagRow('o', IDC_CV_OVERWRITE),
    TextRow('f', IDC_CV_FORCE),
    TextRow('a', IDC_CV_ADJUST),
    TextRow('s', IDC_CV_START),
    TextRow('e', IDC_CV_END),
    TextRow('x', IDC_CV_CROP_LEFT),
    TextRow('y', IDC_CV_CROP_TOP),
    TextRow('w', IDC_CV_CROP_WIDTH),
    TextRow('h', IDC_CV_CROP_HEIGHT),
    TextRow('(', IDC_CV_SCALE_WIDTH),
    TextRow(')', IDC_CV_SCALE_HEIGHT),
    TextRow('{', IDC_CV_CONTRAST),
    TextRow('}', IDC_CV_BLACK_CLAMP),
    TextRow('[', IDC_CV_BRIGHTNESS),
    TextRow(']', IDC_CV_GAMMA),
    TextRow(':', IDC_CV_SMOOTH),
    CheckNumberRow('~', IDC_CV_DENOISE),
    DeinterlaceRow(kDeinterlace),
    CustomRow(DecodeVideo, EncodeVideo),
    TextRow('j', IDC_CV_INPUT_START),
    TextRow('k', IDC_CV_INPUT_END),
    TextRow('m', IDC_CV_SKIP),
    TextRow('r', IDC_CV_RATE),
    SoundFormatRow(kSoundFormats),
    TextRow('g', IDC_CV_INPUT_RATE),
    GroupPlaceRow('l', kTreatAs),
    CustomRow(DecodeTrack, EncodeTrack, TrackField),
    TextRow('q', IDC_CV_PAL_USE),
    TextRow('i', IDC_CV_PAL_BEGIN),
    TextRow('$', IDC_CV_PAL_ROTATE),
    TextRow('u', IDC_CV_PAL_EVERY),
    PaletteFileRow(kPaletteFile),
    ChoiceRow('d', kSystemColours),
    CustomRow(DecodeHalftoning, EncodeHalftoning),
    CustomRow(DecodePaletteKind, EncodePaletteKind),
};

// ---- The enable logic

void EnableRange(std::map<int, bool>* enabled, int first, int last, bool on) {
  // Both ends are included, and the ids between them must belong together: a control numbered into
  // the range is switched with it.
  for (int id = first; id <= last; ++id) (*enabled)[id] = on;
}

// The extension comes without its dot: a.avi gives avi. A name without one gives an empty string,
// since the comparison also covers a position at or past the end.
std::string ExtensionOf(const std::string& name) {
  const size_t dot = FrontEndFindExtension(name);
  return dot < name.size() ? name.substr(dot + 1) : std::string();
}

// The name without a "New_" in front of its file part.
std::string WithoutNewPrefix(const std::string& name) {
  // For C:\x\New_a.avi the file part starts at 5, the four characters there match, and C:\x\a.avi
  // is returned. The length test comes first so that a short file part is returned unchanged; case
  // does not matter.
  const size_t cut = name.find_last_of("\\:");
  const size_t file = cut == std::string::npos ? 0 : cut + 1;
  const size_t n = sizeof kNewPrefix - 1;
  if (name.size() - file < n) return name;
  if (CompareNoCase(name.substr(file, n).c_str(), kNewPrefix) != 0) return name;
  return name.substr(0, file) + name.substr(file + n);
}

// Holds because the image types stand together at the end of the type list; GIF is among them.
bool IsImageSequence(s32 type) { return type >= kConvBmp; }

// ---- The dialog

std::string Title(const ToolDialogContext* context) {
  return ToolDialogTitle(kCaption, Of(context).Input);
}

// Decoding comes first, since it replaces all the controls, and the enabling last, since it reads
// the output type and the name set in between.
DialogControls VexaConvDlgInit(ToolDialogContext* context) {
  ConvSession* s = &Of(context);
  const FrontEnd& fe = *s->Fe;
  DialogControls c = VexaConvDecode(fe.Switches[kSwitchVexaConv]);
  c.Menus[IDC_CV_OUTPUT_TYPE] = fe.ConvOutputType;
  c.Texts[IDC_CV_OUTPUT] = s->Batch ? fe.Path : s->Output;
  if (s->Batch) c.Texts[IDC_CV_OUTPUT_GROUP] = kBatchOutputGroupText;
  c.Enabled[IDC_TOOL_RUN] = !s->Batch;
  VexaConvDlgEnable(s, &c);
  return c;
}

// Rebuilds the switch string and keeps the output type; for a start the output must be
// there. False (the user told why) keeps the dialog open.
bool VexaConvDlgGather(ConvSession* s, const DialogControls& c, bool forStart) {
  FrontEnd& fe = *s->Fe;
  if (forStart && !DialogOutputChosen(s, c, IDC_CV_OUTPUT, "No output filename chosen."))
    return false;
  // The checks run before anything is stored, and the first failure ends the gather. The output
  // type is therefore kept only together with a switch string that was accepted.
  if (!DialogPaletteNameIsSafe(s, c, kPaletteFile)) return false;
  if (!ToolDialogValuesReadBack(s, c, FirstUnreadableField(kRows, c))) return false;
  if (!FrontEndKeepSwitchString(fe, kSwitchVexaConv, VexaConvEncode(c))) return false;
  fe.ConvOutputType = MenuChoice(c, IDC_CV_OUTPUT_TYPE);
  const std::string output = FieldText(c, IDC_CV_OUTPUT);
  // Kind is the one from the last VexaConvDlgEnable, so the extension follows the chosen type. In
  // batch mode the text is a folder and must not get an extension.
  if (forStart) s->Output = s->Batch ? output : WithExtension(output, s->Kind);
  return true;
}

// A click on a box: the output type and the enabling follow it.
void Clicked(ConvSession* s, DialogControls* c, int id) {
  // Choosing a type sets these boxes, so a click on one of them departs from what the type asked
  // for, and the menu returns to Default. With GIF chosen, for example, a click on the palette box
  // does this.
  const s32 type = MenuChoice(*c, IDC_CV_OUTPUT_TYPE);
  if ((id == IDC_CV_VIDEO && type == kConvAvi) ||
      (id == IDC_CV_PALETTE && (type == kConvFlc || type == kConvGif)) ||
      (id == IDC_CV_AUDIO && (type == kConvFlc || IsImageSequence(type))))
    c->Menus[IDC_CV_OUTPUT_TYPE] = kConvDefault;
  ClickInGroups(c, {&kSoundFormats, &kTreatAs, &kDeinterlaceLines}, id);
  // Runs after the menu and the groups have settled, because kind and output name are derived from
  // them.
  VexaConvDlgEnable(s, c);
}

// The output browse: the folder in batch mode, else a name of the output's kind.
void VexaConvDlgBrowseOutput(ConvSession* s, DialogControls* c) {
  DialogBrowseOutput(s, c, IDC_CV_OUTPUT, s->Batch, s->Kind, "Choose the output filename...");
}

void VexaConvDlgBrowsePalette(ConvSession* s, DialogControls* c) {
  DialogBrowsePalette(s, c, IDC_CV_PAL_FILE);
}

// Edits the controls in place and keeps the dialog open, except that the three main buttons return
// what MainButtonResult makes of them and of the gather.
s32 Command(ToolDialogContext* context, int id, DialogControls* c) {
  ConvSession* s = &Of(context);
  FrontEnd& fe = *s->Fe;
  switch (id) {
    case IDC_TOOL_RUN:
    case IDC_TOOL_BATCH:
    case IDC_TOOL_CANCEL:
      return MainButtonResult(id, s->Batch,
                              [&](bool forStart) { return VexaConvDlgGather(s, *c, forStart); });
    case IDC_TOOL_DEFAULTS: {
      // The output type stays.
      const s32 type = MenuChoice(*c, IDC_CV_OUTPUT_TYPE);
      // Must come before VexaConvDlgInit, which decodes this very string. The kept switches are
      // thus gone at once, not when the dialog closes, and the output text goes back to its
      // opening value.
      fe.Switches[kSwitchVexaConv].clear();
      *c = VexaConvDlgInit(context);
      // The init has just loaded the type kept in the FrontEnd, which may be older than the one on
      // screen. Putting the latter back changes the kind, hence the second enabling.
      c->Menus[IDC_CV_OUTPUT_TYPE] = type;
      VexaConvDlgEnable(s, c);
      break;
    }
    case IDC_CV_HELP:
      FrontEndHelpPage(fe, kHelpPage);
      break;
    case IDC_CV_FAQ:
      FrontEndVexaFaq(fe);
      break;
    case IDC_CV_BROWSE:
      VexaConvDlgBrowseOutput(s, c);
      break;
    case IDC_CV_PAL_BROWSE:
      VexaConvDlgBrowsePalette(s, c);
      break;
    case IDC_CV_OUTPUT_TYPE:
      VexaConvDlgChooseOutputType(s, c, MenuChoice(*c, IDC_CV_OUTPUT_TYPE));
      break;
    // Nothing else in the dialog depends on the scaling type; EncodePaletteKind reads it when the
    // switches are built.
    case IDC_CV_SCALING_TYPE:
      break;
    default:
      Clicked(s, c, id);
      break;
  }
  return kToolDialogStays;
}

const ToolDialogMenu kMenus[] = {
    {IDC_CV_OUTPUT_TYPE, kConvOutputTypeEntries, std::size(kConvOutputTypeEntries)},
    {IDC_CV_SCALING_TYPE, kScalingTypeEntries, std::size(kScalingTypeEntries)},
};

}  // namespace

const ToolDialogDesc kVexaConvDialog = {
    kTemplate, nullptr, 0, kMenus, std::size(kMenus), Title, VexaConvDlgInit, Command,
};

DialogControls VexaConvDecode(const std::string& switches) {
  return DecodeSwitchTable(kRows, switches);
}

std::string VexaConvEncode(const DialogControls& c) { return EncodeSwitchTable(kRows, c); }

// Works out the new state without touching session or controls; VexaConvDlgEnable is what applies
// it.
ConvEnableResult VexaConvDlgEnableOf(const ConvSession& s, const DialogControls& c) {
  const bool video = IsChecked(c, IDC_CV_VIDEO);
  // The palette controls need the video as well, so they go grey with it even while their own box
  // stays ticked.
  const bool palette = video && IsChecked(c, IDC_CV_PALETTE);
  const bool audio = IsChecked(c, IDC_CV_AUDIO);
  const bool paletteFile = palette && IsChecked(c, IDC_CV_PAL_FILE_BOX);
  ConvEnableResult r;
  EnableRange(&r.Enabled, IDC_CV_VIDEO_FIRST, IDC_CV_VIDEO_LAST, video);
  EnableRange(&r.Enabled, IDC_CV_VIDEO_MORE_FIRST, IDC_CV_VIDEO_MORE_LAST, video);
  EnableRange(&r.Enabled, IDC_CV_PALETTE_FIRST, IDC_CV_PALETTE_LAST, palette);
  // Set after the ranges so that this narrower condition has the last word on the two controls.
  r.Enabled[IDC_CV_PAL_FILE] = r.Enabled[IDC_CV_PAL_BROWSE] = paletteFile;
  EnableRange(&r.Enabled, IDC_CV_AUDIO_FIRST, IDC_CV_AUDIO_LAST, audio);
  const s32 type = MenuChoice(c, IDC_CV_OUTPUT_TYPE);
  // The file kinds run in the order of the types, two places further on: BMP, at position 4, gives
  // FileKind 6. Default follows the boxes instead, WAV for audio alone and AVI otherwise.
  if (type > kConvDefault && type < kConvOutputTypeCount)
    r.Kind = FileKind(type + 2);
  else
    r.Kind = audio && !video ? kKindWav : kKindAvi;
  r.Output = FieldText(c, IDC_CV_OUTPUT);
  // A folder or an empty field is left as it is. Otherwise the old New_ comes off before the name
  // is worked out again, so that repeated calls neither pile up prefixes nor keep one that a new
  // type has made needless.
  if (!s.Batch && !r.Output.empty()) {
    // Compared with the input of the same extension, so that New_ stands in front exactly
    // when the output would be the input itself.
    r.Output = WithoutNewPrefix(r.Output);
    FrontEndSetExtension(&r.Output, ExtensionOf(s.Input));
    FrontEndOutputName(&r.Output, r.Kind);
  }
  return r;
}

// Copies the result into controls and session. Only a single job's output text is rewritten; in
// batch mode the field keeps the folder.
void VexaConvDlgEnable(ConvSession* s, DialogControls* c) {
  const ConvEnableResult r = VexaConvDlgEnableOf(*s, *c);
  for (const auto& e : r.Enabled) c->Enabled[e.first] = e.second;
  s->Kind = r.Kind;
  if (!s->Batch) c->Texts[IDC_CV_OUTPUT] = r.Output;
}

void VexaConvDlgChooseOutputType(ConvSession* s, DialogControls* c, s32 type) {
  // A menu without a choice, or any other number outside the list, changes nothing.
  if (type < 0 || type >= kConvOutputTypeCount) return;
  c->Menus[IDC_CV_OUTPUT_TYPE] = type;
  std::map<int, bool>& checks = c->Checks;
  // The type forces the boxes it needs: PNG ticks the video and clears the audio, GIF ticks the
  // palette too, and WAV swaps video for audio. AVI leaves the audio box alone, and Default leaves
  // them all.
  if (type == kConvAvi || type >= kConvFlc) checks[IDC_CV_VIDEO] = true;
  if (type >= kConvFlc) checks[IDC_CV_AUDIO] = false;
  if (type == kConvWav) {
    checks[IDC_CV_VIDEO] = false;
    checks[IDC_CV_AUDIO] = true;
  }
  if (type == kConvFlc || type == kConvGif) checks[IDC_CV_PALETTE] = true;
  // Comes last, since the kind and the enabled controls are read from the boxes just set.
  VexaConvDlgEnable(s, c);
}

void VexaConvStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run) {
  ConvSession s{};
  s.Fe = &fe;
  if (!DialogTakeSelection(fe, selection, &s.Input, &s.Names, &s.Batch)) return;
  s.Kind = kKindAvi;
  if (!s.Batch) {
    // The name the dialog opens with: the input renamed for AVI, until the enabling adapts it to
    // the chosen type.
    s.Output = s.Input;
    FrontEndOutputName(&s.Output, kKindAvi);
  }
  const s32 result = run(kVexaConvDialog, &s);
  // For any other result nothing is started or sent.
  if (result != IDC_TOOL_RUN && result != IDC_TOOL_BATCH) return;
  const std::string& switches = fe.Switches[kSwitchVexaConv];
  if (result == IDC_TOOL_RUN) {
    // Set before the launch, so that relative names in the command refer to fe.Path.
    fe.Fx->SetCurrentFolder(fe.Path);
    LaunchRun(fe,
              CommandConverter(fe.ToolsFolder, s.Input, s.Output, switches,
                               FrontEndWindowNumber(fe.Frame)),
              kCaption);
    return;
  }
  std::vector<std::string> jobs;
  // A single job has its full output name in Output. In batch mode Output is the folder, and each
  // name gets its own output there, with the kind last chosen in the dialog.
  if (!s.Batch) jobs.push_back(BatchLineConverter(s.Input, s.Output, switches));
  for (const std::string& name : s.Names)
    jobs.push_back(
        BatchLineConverterJob(name, BatchModeOutput(s.Output, name, s.Kind, fe.Path), switches));
  SendBatchLines(fe, jobs);
}
