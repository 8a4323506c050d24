/*
 * Takes one or two selected names through the mixer dialog to a launched mixer or a batch job.
 * PlimMixStartWith sorts the names into video and sound and runs the dialog through a callback.
 * Meanwhile the init decodes the switch string in fe.Switches into control state, and the gather
 * encodes the state back into it. The job is built from that stored string and the gathered names,
 * so a gather has to succeed before the dialog ends with a main button.
 */
#include "frontend/plim_mixer.h"

#include <utility>

#include "frontend/commands.h"
#include "frontend/dialog_actions.h"
#include "frontend/identify.h"
#include "frontend/launcher.h"
#include "frontend/names.h"
#include "frontend/play.h"
#include "frontend/plim_compressor.h"
#include "frontend/plim_dialogs_res.h"
#include "frontend/qorvideo_res.h"
#include "frontend/sequence.h"
#include "frontend/settings.h"

const char kPlimMixCaption[] = "Plimmer Audio Mixer";

namespace {

const char kLaunchCaption[] = "Plimmer Mixer";
const s32 kDefaultLevel = 4;
// Added to the level in /L when the Vexa audio box is checked, so one number carries both: 104 is
// level 4 with the box on.
const s32 kVexaAudioAddend = 100;

const std::vector<s32> kConvertTo = {IDC_PM_TO_8_MONO, IDC_PM_TO_8_STEREO, IDC_PM_TO_16_MONO,
                                     IDC_PM_TO_16_STEREO};
// The position plus one is the /Y value, from 1 for IDC_PM_AS_8_MONO to 5 for IDC_PM_NON_SOUND;
// reordering the list changes what stored strings mean.
const std::vector<s32> kTreatAs = {IDC_PM_AS_8_MONO, IDC_PM_AS_8_STEREO, IDC_PM_AS_16_MONO,
                                   IDC_PM_AS_16_STEREO, IDC_PM_NON_SOUND};
const std::vector<TextSwitch> kMixRows = {
    {IDC_PM_TRACK, 't'}, {IDC_PM_FORCE_RATE, 'f'}, {IDC_PM_START_AT, 'n'}, {IDC_PM_RATE, 'r'}};
const std::vector<TextSwitch> kInputRows = {{IDC_PM_INPUT_RATE, 'd'},
                                            {IDC_PM_INPUT_START, 's'},
                                            {IDC_PM_INPUT_END, 'e'},
                                            {IDC_PM_INPUT_TRACK, 'i'},
                                            {IDC_PM_SKIP, 'k'}};

// Besides giving the kind, the call sets fe.EmbeddedOffset for the file looked at, which
// PlimMixStartWith uses.
VideoKind IdentifyName(FrontEnd& fe, const std::string& name) {
  return FrontEndIdentify(fe, "\"" + name + "\"", true);
}

}  // namespace

void PlimMixDecode(const std::string& switches, ControlState* c) {
  SwitchLine line = SwitchLineOf(switches);
  c->Checks[IDC_PM_OVERWRITE] = TakeFlag(&line, 'O');
  c->Checks[IDC_PM_LOOP] = TakeFlag(&line, 'P');
  const s32 level = TakeNumber(&line, 'L', 0);
  // For 104 the quotient is 1, so the box is checked, and the remainder 4 fills the field. 204
  // gives the same, as the hundreds are dropped; a plain 4 leaves the box clear.
  c->Checks[IDC_PM_VEXA_AUDIO] = level / kVexaAudioAddend != 0;
  const s32 plain = level >= 2 * kVexaAudioAddend ? level - kVexaAudioAddend : level;
  c->Texts[IDC_PM_LEVEL] = std::to_string(plain % kVexaAudioAddend);
  DecodeTextSwitches(&line, c, kMixRows);
  DecodeSoundFormat(&line, c, kConvertTo);
  DecodeTextSwitches(&line, c, kInputRows);
  // /Y3 checks kTreatAs[2]; a value outside 1 to 5 passes 0, which is no box of the group.
  const s32 treat = TakeNumber(&line, 'Y', 0);
  CheckOneOf(c, kTreatAs,
             treat >= 1 && treat <= s32(kTreatAs.size()) ? kTreatAs[size_t(treat - 1)] : 0);
}

std::string PlimMixEncode(const ControlState& c) {
  std::string out;
  if (IsChecked(c, IDC_PM_OVERWRITE)) PutSwitch(&out, 'o', "");
  if (IsChecked(c, IDC_PM_LOOP)) PutSwitch(&out, 'p', "");
  const s64 level = FieldNumber(FieldText(c, IDC_PM_LEVEL), kDefaultLevel) +
                    (IsChecked(c, IDC_PM_VEXA_AUDIO) ? kVexaAudioAddend : 0);
  PutSwitch(&out, 'l', std::to_string(level));
  EncodeTextSwitches(c, &out, kMixRows);
  EncodeSoundFormat(c, &out, kConvertTo);
  EncodeTextSwitches(c, &out, kInputRows);
  const s32 treat = IndexIn(kTreatAs, FirstChecked(c, kTreatAs));
  if (treat >= 0) PutSwitch(&out, 'y', std::to_string(treat + 1));
  return out;
}

void PlimMixDlgInit(FrontEnd& fe, PlimMixDialog* d) {
  ControlState c;
  PlimMixDecode(fe.Switches[kSwitchPlimMix], &c);
  c.Title = ToolDialogTitle(kPlimMixCaption, d->Video);
  c.Texts[IDC_PM_SOUND] = d->Sound;
  // Works on a copy, as the name is changed in place and d->Video must stay the input.
  std::string output = d->Video;
  FrontEndOutputName(&output, kKindPlimmer);
  c.Texts[IDC_PM_OUTPUT] = output;
  d->Controls = c;
}

void PlimMixDlgClicked(PlimMixDialog* d, s32 id) {
  for (const std::vector<s32>* group : {&kConvertTo, &kTreatAs})
    if (IndexIn(*group, id) >= 0) ClickInGroup(&d->Controls, *group, id);
}

// The names are tested before the switch string is stored, so a refused name leaves the old string
// alone. d->Sound and d->Output are written last, once the string has been kept.
bool PlimMixDlgGather(FrontEnd& fe, PlimMixDialog* d, bool names) {
  const ControlState& c = d->Controls;
  if (names) {
    if (FieldText(c, IDC_PM_OUTPUT).empty() || FieldText(c, IDC_PM_SOUND).empty()) {
      FrontEndTell(fe, "No input sound filename and/or output Plimmer filename chosen.");
      return false;
    }
    if (!DialogNameFieldIsSafe(fe, c, IDC_PM_SOUND) || !DialogNameFieldIsSafe(fe, c, IDC_PM_OUTPUT))
      return false;
  }
  if (!FrontEndKeepSwitchString(fe, kSwitchPlimMix, PlimMixEncode(c))) return false;
  if (names) {
    d->Sound = FieldText(c, IDC_PM_SOUND);
    d->Output = WithExtension(FieldText(c, IDC_PM_OUTPUT), kKindPlimmer);
  }
  return true;
}

// The stored string is replaced at once, so a later Cancel does not bring the old switches back.
// The name fields also return to what d->Video and d->Sound give, dropping edits.
void PlimMixDlgDefaults(FrontEnd& fe, PlimMixDialog* d) {
  fe.Switches[kSwitchPlimMix] = kPlimCompDefaults;
  PlimMixDlgInit(fe, d);
}

void PlimMixStartWith(FrontEnd& fe, const std::string& selection, const PlimMixRun& run) {
  const std::vector<std::string> names = FrontEndSplitNames(selection);
  if (names.empty()) {
    FrontEndTell(fe, kNoFileMessage);
    return;
  }
  if (names.size() > 2) {
    FrontEndTell(fe,
                 "You have selected too many files - highlight just a Plimmer file and/or a "
                 "sound file.");
    return;
  }
  PlimMixDialog d{};
  d.Video = names[0];
  if (names.size() > 1) d.Sound = names[1];
  // The two names may come in either order: with the sound first, the second test finds the video
  // and they are swapped. When both are Plimmer files the first stays the video.
  if (IdentifyName(fe, d.Video) != kVideoPlimmer) {
    if (d.Sound.empty() || IdentifyName(fe, d.Sound) != kVideoPlimmer) {
      FrontEndTell(fe, "You didn't select a Plimmer file to mix from.");
      return;
    }
    std::swap(d.Video, d.Sound);
  }
  SeqDetectPrompt(fe, &d.Video);
  if (!d.Sound.empty()) SeqDetectPrompt(fe, &d.Sound);
  const s32 end = run(fe, d);
  if (end != IDC_TOOL_RUN && end != IDC_TOOL_BATCH) return;
  // A video inside a player program is mixed from where it lies in that file.
  std::string video = d.Video;
  // Identified again because the offset belongs to the last file looked at, which may be the sound
  // by now. An offset of 5000 adds "|5000" to the name; 0 adds nothing.
  IdentifyName(fe, video);
  if (fe.EmbeddedOffset != 0) video += "|" + std::to_string(fe.EmbeddedOffset);
  const std::string& switches = fe.Switches[kSwitchPlimMix];
  if (end == IDC_TOOL_RUN) {
    fe.Fx->SetCurrentFolder(fe.Path);
    LaunchRun(fe,
              CommandMixer(fe.ToolsFolder, kFamilyPlimmer, video, d.Sound, d.Output, switches,
                           FrontEndWindowNumber(fe.Frame)),
              kLaunchCaption);
    return;
  }
  SendBatchJobs(fe, {BatchLineMixer(kFamilyPlimmer, video, d.Sound, d.Output, switches)});
}
