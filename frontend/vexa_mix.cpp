/*
 * Takes a video and a sound from the selection, lets the user set the mix in a dialog, and runs
 * the mixer or queues the job. VexaMixStart fills a VexaMixSession on its stack and hands it to
 * the runner, whose callbacks Title, Init and Command share it. A start goes through Gather, which
 * stores the switch string in the front end and the chosen names in the session. VexaMixStart
 * reads both once the dialog has ended with Run or Batch.
 */
#include "frontend/vexa_mix.h"

#include <iterator>
#include <utility>
#include <vector>

#include "frontend/commands.h"
#include "frontend/file_dialogs.h"
#include "frontend/identify.h"
#include "frontend/launcher.h"
#include "frontend/names.h"
#include "frontend/play.h"
#include "frontend/sequence.h"
#include "frontend/settings.h"
#include "frontend/vexa_dialogs_res.h"
#include "frontend/web_pages.h"

namespace {

const char kDialogCaption[] = "Vexa Audio Mixer";
const char kLaunchCaption[] = "Vexa Mixer";
const char kHelpPage[] = "mav";
// The filter of the main filter list that holds every sound file.
const u32 kSoundFilter = 3;

// The order is part of the format: DecodeOutputFormat computes a position in this list, with mono
// before stereo and 8 bits before 16.
const int kOutputFormats[] = {IDC_VM_TO_8_MONO, IDC_VM_TO_8_STEREO, IDC_VM_TO_16_MONO,
                              IDC_VM_TO_16_STEREO};
// The position, counted from 1, is the number written in /y, so non-sound is 5.
const int kInputFormats[] = {IDC_VM_AS_8_MONO, IDC_VM_AS_8_STEREO, IDC_VM_AS_16_MONO,
                             IDC_VM_AS_16_STEREO, IDC_VM_AS_NON_SOUND};

VexaMixSession& Of(ToolDialogContext* context) { return *static_cast<VexaMixSession*>(context); }
const VexaMixSession& Of(const ToolDialogContext* context) {
  return *static_cast<const VexaMixSession*>(context);
}

// /b and /c : /b8 is entry 1, /b16 entry 3, and /c adds half its value (stereo the next one).
void DecodeOutputFormat(SwitchLine* line, DialogControls* c) {
  const s32 bits = line->Number('b', 0);
  const s32 channels = line->Number('c', 0);
  // /b16 with /c2 gives 3 + 1 = 4, 16-bit stereo; /b8 with /c1 gives 1 + 0 = 1, 8-bit mono. /b16
  // with /c4 gives 5, which is past the list, so no box is checked.
  const s32 entry = (bits == 8 ? 1 : bits == 16 ? 3 : 0) + channels / 2;
  const bool listed = entry >= 1 && entry <= s32(std::size(kOutputFormats));
  CheckOneOf(c, kOutputFormats, std::size(kOutputFormats), listed ? kOutputFormats[entry - 1] : 0);
}

void EncodeOutputFormat(const DialogControls& c, std::string* out) {
  AppendSoundFormat(c, kOutputFormats, out);
}

// /y : how the input is taken, 1 to 5.
void DecodeInputFormat(SwitchLine* line, DialogControls* c) {
  const s32 v = line->Number('y', 0);
  const bool listed = v >= 1 && v <= s32(std::size(kInputFormats));
  CheckOneOf(c, kInputFormats, std::size(kInputFormats), listed ? kInputFormats[v - 1] : 0);
}

void EncodeInputFormat(const DialogControls& c, std::string* out) {
  const s32 place = CheckedPlace(c, kInputFormats, std::size(kInputFormats));
  // Places count from 1, so 0 means that no box is checked and the switch is left out.
  if (place) AppendSwitch(out, 'y', std::to_string(place));
}

// The letters belong to this tool alone: /p is the loop flag here but the preview in the
// compressor's table. The two switch strings are kept apart for that reason.
const SwitchRow kRows[] = {
    FlagRow('o', IDC_VM_OVERWRITE),
    FlagRow('p', IDC_VM_LOOP),
    TextRow('l', IDC_VM_LEVEL, "4"),
    TextRow('t', IDC_VM_TRACK),
    TextRow('f', IDC_VM_FRAME_RATE),
    TextRow('n', IDC_VM_START_FRAME),
    TextRow('r', IDC_VM_OUT_RATE),
    CustomRow(DecodeOutputFormat, EncodeOutputFormat),
    TextRow('d', IDC_VM_IN_RATE),
    TextRow('s', IDC_VM_IN_START),
    TextRow('e', IDC_VM_IN_END),
    TextRow('i', IDC_VM_IN_TRACK),
    TextRow('k', IDC_VM_IN_SKIP),
    CustomRow(DecodeInputFormat, EncodeInputFormat),
};

std::string Title(const ToolDialogContext* context) {
  return std::string(kDialogCaption) + " - " + Of(context).Video + " ...";
}

// The options come from the stored switch string, but the names come from the session, with the
// output name derived from the video's. The Defaults button runs this again, so names typed since
// the dialog opened are replaced too.
DialogControls Init(ToolDialogContext* context) {
  const VexaMixSession& s = Of(context);
  DialogControls c = VexaMixDecode(s.Fe->Switches[kSwitchVexaMix]);
  std::string output = s.Video;
  FrontEndOutputName(&output, kKindVexa);
  c.Texts[IDC_VM_SOUND] = s.Sound;
  c.Texts[IDC_VM_OUTPUT] = output;
  return c;
}

// Rebuilds the switch string and, for a start, takes the sound and output names, which must
// both be there; false (the user told why) keeps the dialog open.
bool Gather(VexaMixSession* s, const DialogControls& c, bool forStart) {
  FrontEnd& fe = *s->Fe;
  const bool kept = FrontEndKeepSwitchString(fe, kSwitchVexaMix, VexaMixEncode(c));
  // A cancel stops here with the options already stored. A start also stops if the string could
  // not be kept.
  if (!forStart || !kept) return kept;
  std::string output = FieldText(c, IDC_VM_OUTPUT);
  const std::string sound = FieldText(c, IDC_VM_SOUND);
  if (output.empty() || sound.empty()) {
    ToolDialogTell(s, "No input sound filename and/or output Vexa filename chosen.");
    return false;
  }
  if (!FrontEndCheckNameField(fe, sound) || !FrontEndCheckNameField(fe, output)) return false;
  // The extension's position equals the length when there is none, so "mixed" becomes "mixed.vxa"
  // and "mixed.avi" stays.
  if (FrontEndFindExtension(output) == output.size()) output += ".vxa";
  // The session is written only after every check has passed, so a refused start leaves its names
  // as they were.
  s->Sound = sound;
  s->Output = output;
  return true;
}

void BrowseOutput(VexaMixSession* s, DialogControls* c) {
  std::string name = FieldText(*c, IDC_VM_OUTPUT);
  // The dialog starts from the name without its extension. The field itself changes only when a
  // name is chosen.
  name.resize(FrontEndFindExtension(name));
  if (FrontEndSaveDialog(*s->Fe, &name, kKindVexa, "Choose the output Vexa filename...",
                         s->Window))
    c->Texts[IDC_VM_OUTPUT] = name;
}

s32 Command(ToolDialogContext* context, int id, DialogControls* c) {
  VexaMixSession* s = &Of(context);
  FrontEnd& fe = *s->Fe;
  switch (id) {
    case IDC_TOOL_RUN:
    case IDC_TOOL_BATCH:
      // The button's id is the dialog's result, which VexaMixStart compares with Run and Batch. A
      // failed gather keeps the dialog open for another try.
      return Gather(s, *c, true) ? id : kToolDialogStays;
    case IDC_TOOL_CANCEL:
      // The answer is ignored on purpose here: the options are stored if possible, but Cancel
      // closes the dialog either way.
      Gather(s, *c, false);
      return id;
    case IDC_TOOL_DEFAULTS:
      // Init decodes this string, so it must be empty before the call for the defaults to appear.
      fe.Switches[kSwitchVexaMix].clear();
      *c = Init(context);
      break;
    case IDC_VM_HELP:
      FrontEndHelpPage(fe, kHelpPage);
      break;
    case IDC_VM_FAQ:
      FrontEndVexaFaq(fe);
      break;
    case IDC_VM_BROWSE_SOUND: {
      std::string sound;
      if (MixDlgBrowseSound(context, &sound)) c->Texts[IDC_VM_SOUND] = sound;
      break;
    }
    case IDC_VM_BROWSE_OUTPUT:
      BrowseOutput(s, c);
      break;
    case IDC_VM_TO_8_MONO:
    case IDC_VM_TO_8_STEREO:
    case IDC_VM_TO_16_MONO:
    case IDC_VM_TO_16_STEREO:
      ClickInGroup(c, kOutputFormats, std::size(kOutputFormats), id);
      break;
    case IDC_VM_AS_8_MONO:
    case IDC_VM_AS_8_STEREO:
    case IDC_VM_AS_16_MONO:
    case IDC_VM_AS_16_STEREO:
    case IDC_VM_AS_NON_SOUND:
      ClickInGroup(c, kInputFormats, std::size(kInputFormats), id);
      break;
  }
  return kToolDialogStays;
}

// The call also matters for what it leaves in the front end: VexaMixStart reads EmbeddedOffset
// after it.
VideoKind IdentifyName(FrontEnd& fe, const std::string& name) {
  return FrontEndIdentify(fe, "\"" + name + "\"", true);
}

// The video and the sound of the selection, the Vexa file first; false after telling the user.
bool TakeNames(FrontEnd& fe, const std::string& selection, VexaMixSession* s) {
  const std::vector<std::string> names = FrontEndSplitNames(selection);
  if (names.empty()) {
    FrontEndTell(fe, kNoFileMessage);
    return false;
  }
  if (names.size() > 2) {
    FrontEndTell(fe,
                 "You have selected too many files - highlight just a Vexa file and/or a sound "
                 "file.");
    return false;
  }
  s->Video = names[0];
  // A single name leaves the sound empty. That is accepted here, and Gather insists on a sound
  // later.
  s->Sound = names.size() > 1 ? names[1] : std::string();
  // The first name wins: with two Vexa files the first is the video and the second stays as the
  // sound. Only when the first is something else is the second tried and the pair swapped.
  if (IdentifyName(fe, s->Video) == kVideoVexa) return true;
  if (!s->Sound.empty() && IdentifyName(fe, s->Sound) == kVideoVexa) {
    std::swap(s->Video, s->Sound);
    return true;
  }
  FrontEndTell(fe, "You didn't select a Vexa or Plimmer file to mix.");
  return false;
}

}  // namespace

// The empty pairs stand for no combo boxes and no popup menus.
const ToolDialogDesc kVexaMixDialog = {
    QV_TEMPLATE_VEXAMIX, nullptr, 0, nullptr, 0, Title, Init, Command,
};

DialogControls VexaMixDecode(const std::string& switches) {
  DialogControls c;
  DecodeSwitchRows(kRows, switches, &c);
  return c;
}

std::string VexaMixEncode(const DialogControls& c) { return EncodeSwitchRows(kRows, c); }

// Needs only the base context, not a VexaMixSession, so another mixer's dialog can call it with
// its own session.
bool MixDlgBrowseSound(ToolDialogContext* context, std::string* sound) {
  return FrontEndOpenDialog(*context->Fe, kSoundFilter, sound, "Choose the input sound filename...",
                            context->Window);
}

void VexaMixStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run) {
  VexaMixSession s{};
  s.Fe = &fe;
  if (!TakeNames(fe, selection, &s)) return;
  // This works on the session's own names and comes before the dialog, so that the title and the
  // fields show the names as they stand afterwards.
  SeqDetectPrompt(fe, &s.Video);
  if (!s.Sound.empty()) SeqDetectPrompt(fe, &s.Sound);
  // The session lives on this stack, so run must not return before the dialog has finished with
  // it.
  const s32 result = run(kVexaMixDialog, &s);
  if (result != IDC_TOOL_RUN && result != IDC_TOOL_BATCH) return;
  // A video inside a player program goes to the mixer by its offset in that program.
  std::string video = s.Video;
  // Identified again for the offset alone, since the last file looked at may have been another
  // one. The kind it returns is not needed.
  IdentifyName(fe, video);
  // With an offset of 4096, "show.exe" becomes "show.exe|4096". An offset of 0 leaves the plain
  // name.
  if (fe.EmbeddedOffset != 0) video += "|" + std::to_string(fe.EmbeddedOffset);
  const std::string& switches = fe.Switches[kSwitchVexaMix];
  if (result == IDC_TOOL_BATCH) {
    // The folder line goes ahead of the job, in the place that setting the current folder has
    // before a direct launch.
    SendBatchLines(fe, {BatchLineFolder(fe.Path),
                        BatchLineMixer(kFamilyVexa, video, s.Sound, s.Output, switches)});
    return;
  }
  fe.Fx->SetCurrentFolder(fe.Path);
  LaunchRun(fe,
            CommandMixer(fe.ToolsFolder, kFamilyVexa, video, s.Sound, s.Output, switches,
                         FrontEndWindowNumber(fe.Frame)),
            kLaunchCaption);
}
