/*
 * Runs one audio mixer dialog in two forms, Vexa and Plimmer, from a single set of functions that
 * take a MixerKind for the differences. Start sorts the selection into video and sound, runs the
 * dialog on a MixSession, and then launches the mixer or sends a batch line. Inside the dialog,
 * Init turns the stored switch string into controls, and Gather turns the controls back into the
 * string and the session's names. The switch string belongs to the front end, under the kind's
 * slot, so it outlasts the session; the names live in the session.
 */
#include "frontend/mixer.h"

#include <utility>
#include <vector>

#include "frontend/commands.h"
#include "frontend/dialog_actions.h"
#include "frontend/identify.h"
#include "frontend/launcher.h"
#include "frontend/mixer_res.h"
#include "frontend/names.h"
#include "frontend/play.h"
#include "frontend/plim_compressor.h"
#include "frontend/plim_dialogs_res.h"
#include "frontend/sequence.h"
#include "frontend/settings.h"
#include "frontend/vexa_dialogs_res.h"
#include "frontend/web_pages.h"

namespace {

// What tells the two mixers apart.
struct MixerKind {
  const char* DialogCaption;
  const char* LaunchCaption;
  const char* HelpPage;
  SwitchSlot Slot;
  const char* Defaults;  // the switch string "Defaults" sets
  FileKind OutputKind;
  VideoKind Video;
  ToolFamily Family;
  void (*Faq)(FrontEnd& fe);
  const char* TooManyFiles;
  const char* NoVideo;
  const char* NoNames;
  const char* OutputTitle;
  const std::vector<SwitchRow>* Rows;
};

const s32 kPlimDefaultLevel = 4;
const s32 kVexaAudioAddend = 100;

const ControlGroup kOutputFormats = {IDC_MIX_TO_8_MONO, IDC_MIX_TO_8_STEREO, IDC_MIX_TO_16_MONO,
                                     IDC_MIX_TO_16_STEREO};
const ControlGroup kInputFormats = {IDC_MIX_AS_8_MONO, IDC_MIX_AS_8_STEREO, IDC_MIX_AS_16_MONO,
                                    IDC_MIX_AS_16_STEREO, IDC_MIX_AS_NON_SOUND};

// The Plimmer mixer's /l : the level (4 for an empty field), plus 100 with the Vexa audio
// coding; always written.
void DecodePlimLevel(SwitchLine* line, DialogControls* c) {
  // One number carries two controls: 104 sets the Vexa audio box and shows level 4, while 4 shows
  // the same level with the box clear.
  const s32 level = line->Number('l', 0);
  c->Checks[IDC_MIX_VEXA_AUDIO] = level / kVexaAudioAddend != 0;
  const s32 plain = level >= 2 * kVexaAudioAddend ? level - kVexaAudioAddend : level;
  c->Texts[IDC_MIX_LEVEL] = std::to_string(plain % kVexaAudioAddend);
}

void EncodePlimLevel(const DialogControls& c, std::string* out) {
  // An empty field with the box checked gives 4 + 100 = 104, which DecodePlimLevel splits again
  // into level 4 and the checked box.
  const s64 level = FieldNumber(FieldText(c, IDC_MIX_LEVEL), kPlimDefaultLevel) +
                    (IsChecked(c, IDC_MIX_VEXA_AUDIO) ? kVexaAudioAddend : 0);
  AppendSwitch(out, 'l', std::to_string(level));
}

// The switch table of both mixers, the compression level its third row.
std::vector<SwitchRow> MixRows(const SwitchRow& level) {
  return {
      FlagRow('o', IDC_MIX_OVERWRITE),
      FlagRow('p', IDC_MIX_LOOP),
      level,
      TextRow('t', IDC_MIX_TRACK),
      TextRow('f', IDC_MIX_FRAME_RATE),
      TextRow('n', IDC_MIX_START_FRAME),
      TextRow('r', IDC_MIX_OUT_RATE),
      SoundFormatRow(kOutputFormats),
      TextRow('d', IDC_MIX_IN_RATE),
      TextRow('s', IDC_MIX_IN_START),
      TextRow('e', IDC_MIX_IN_END),
      TextRow('i', IDC_MIX_IN_TRACK),
      TextRow('k', IDC_MIX_IN_SKIP),
      GroupPlaceRow('y', kInputFormats),
  };
}

// The Vexa level fills one control, so a text row does; the Plimmer level shares its switch with a
// check box and needs the custom pair. Objects of one source file are initialised from top to
// bottom, so the control groups that MixRows reads have to stay above these.
const std::vector<SwitchRow> kVexaRows = MixRows(TextRow('l', IDC_MIX_LEVEL, "4"));
const std::vector<SwitchRow> kPlimRows = MixRows(CustomRow(DecodePlimLevel, EncodePlimLevel));

const MixerKind kVexa = {
    "Vexa Audio Mixer",
    "Vexa Mixer",
    "mav",
    kSwitchVexaMix,
    "",
    kKindVexa,
    kVideoVexa,
    kFamilyVexa,
    FrontEndVexaFaq,
    "You have selected too many files - highlight just a Vexa file and/or a sound file.",
    "You didn't select a Vexa or Plimmer file to mix.",
    "No input sound filename and/or output Vexa filename chosen.",
    "Choose the output Vexa filename...",
    &kVexaRows,
};
const MixerKind kPlim = {
    "Plimmer Audio Mixer",
    "Plimmer Mixer",
    "mxp",
    kSwitchPlimMix,
    kPlimCompDefaults,
    kKindPlimmer,
    kVideoPlimmer,
    kFamilyPlimmer,
    FrontEndPlimFaq,
    "You have selected too many files - highlight just a Plimmer file and/or a sound file.",
    "You didn't select a Plimmer file to mix from.",
    "No input sound filename and/or output Plimmer filename chosen.",
    "Choose the output Plimmer filename...",
    &kPlimRows,
};

// The cast is unchecked: a context reaching these functions must be a MixSession, as the one Start
// passes to run is.
MixSession& Of(ToolDialogContext* context) { return *static_cast<MixSession*>(context); }
const MixSession& Of(const ToolDialogContext* context) {
  return *static_cast<const MixSession*>(context);
}

// Covers just the controls in the switch table; the sound and output names aren't switches, so
// Init fills them in.
DialogControls Decode(const MixerKind& kind, const std::string& switches) {
  DialogControls c;
  SwitchLine line(switches);
  DecodeSwitchRows(kind.Rows->data(), kind.Rows->size(), &line, &c);
  return c;
}

std::string Encode(const MixerKind& kind, const DialogControls& c) {
  std::string out;
  EncodeSwitchRows(kind.Rows->data(), kind.Rows->size(), c, &out);
  return out;
}

std::string Title(const MixerKind& kind, const ToolDialogContext* context) {
  return ToolDialogTitle(kind.DialogCaption, Of(context).Video);
}

DialogControls Init(const MixerKind& kind, ToolDialogContext* context) {
  const MixSession& s = Of(context);
  DialogControls c = Decode(kind, s.Fe->Switches[kind.Slot]);
  // The proposed output is derived from the video: clip.plm in the Plimmer mixer would name the
  // input itself, so FrontEndOutputName makes it New_clip.plm.
  std::string output = s.Video;
  FrontEndOutputName(&output, kind.OutputKind);
  c.Texts[IDC_MIX_SOUND] = s.Sound;
  c.Texts[IDC_MIX_OUTPUT] = output;
  return c;
}

// Rebuilds the switch string and, for a start, takes the sound and output names, which must
// both be there; false (the user told why) keeps the dialog open.
bool Gather(const MixerKind& kind, MixSession* s, const DialogControls& c, bool forStart) {
  if (!ToolDialogValuesReadBack(s, c, FirstUnreadableField(kind.Rows->data(), kind.Rows->size(), c)))
    return false;
  // The switches are kept before the names are looked at, so they stay kept even when a missing or
  // refused name holds the dialog open.
  if (!FrontEndKeepSwitchString(*s->Fe, kind.Slot, Encode(kind, c))) return false;
  if (!forStart) return true;
  if (FieldText(c, IDC_MIX_OUTPUT).empty() || FieldText(c, IDC_MIX_SOUND).empty()) {
    ToolDialogTell(s, kind.NoNames);
    return false;
  }
  if (!DialogNameFieldIsSafe(s, c, IDC_MIX_SOUND) || !DialogNameFieldIsSafe(s, c, IDC_MIX_OUTPUT))
    return false;
  // Neither name is stored until both have passed, so a refused start leaves the session's names
  // as they were.
  s->Sound = FieldText(c, IDC_MIX_SOUND);
  s->Output = WithExtension(FieldText(c, IDC_MIX_OUTPUT), kind.OutputKind);
  return true;
}

s32 Command(const MixerKind& kind, ToolDialogContext* context, int id, DialogControls* c) {
  MixSession* s = &Of(context);
  FrontEnd& fe = *s->Fe;
  switch (id) {
    case IDC_TOOL_RUN:
    case IDC_TOOL_BATCH:
    case IDC_TOOL_CANCEL:
      // Only these three buttons can give a result that ends the dialog; the other cases all fall
      // through to kToolDialogStays.
      return MainButtonResult(id, false,
                              [&](bool forStart) { return Gather(kind, s, *c, forStart); });
    case IDC_TOOL_DEFAULTS:
      // Init reads the slot just written. It also refills both name fields from the session, so
      // names typed but not yet gathered are replaced.
      fe.Switches[kind.Slot] = kind.Defaults;
      *c = Init(kind, context);
      break;
    case IDC_MIX_HELP:
      FrontEndHelpPage(fe, kind.HelpPage);
      break;
    case IDC_MIX_FAQ:
      kind.Faq(fe);
      break;
    case IDC_MIX_BROWSE_SOUND:
      MixDlgBrowseSound(s, c, IDC_MIX_SOUND);
      break;
    case IDC_MIX_BROWSE_OUTPUT:
      DialogBrowseOutput(s, c, IDC_MIX_OUTPUT, false, kind.OutputKind, kind.OutputTitle);
      break;
    default:
      ClickInGroups(c, {&kOutputFormats, &kInputFormats}, id);
      break;
  }
  return kToolDialogStays;
}

// The dialog functions of one kind of mixer.
template <const MixerKind& K>
std::string TitleOf(const ToolDialogContext* context) {
  return Title(K, context);
}
template <const MixerKind& K>
DialogControls InitOf(ToolDialogContext* context) {
  return Init(K, context);
}
template <const MixerKind& K>
s32 CommandOf(ToolDialogContext* context, int id, DialogControls* c) {
  return Command(K, context, id, c);
}

VideoKind IdentifyName(FrontEnd& fe, const std::string& name) {
  return FrontEndIdentify(fe, "\"" + name + "\"", true);
}

// The video and the sound of the selection, the mixer's kind of video first; false after
// telling the user.
bool TakeNames(const MixerKind& kind, FrontEnd& fe, const std::string& selection, MixSession* s) {
  const std::vector<std::string> names = FrontEndSplitNames(selection);
  if (names.empty()) {
    FrontEndTell(fe, kNoFileMessage);
    return false;
  }
  if (names.size() > 2) {
    FrontEndTell(fe, kind.TooManyFiles);
    return false;
  }
  s->Video = names[0];
  s->Sound = names.size() > 1 ? names[1] : std::string();
  // The first name wins when both are of the mixer's kind. With song.wav and clip.vxa in the Vexa
  // mixer the first test fails, the second matches, and the swap puts clip.vxa into Video. A
  // single name that doesn't match goes straight to the message, because the empty Sound skips the
  // second test.
  if (IdentifyName(fe, s->Video) == kind.Video) return true;
  if (!s->Sound.empty() && IdentifyName(fe, s->Sound) == kind.Video) {
    std::swap(s->Video, s->Sound);
    return true;
  }
  FrontEndTell(fe, kind.NoVideo);
  return false;
}

void Start(const MixerKind& kind, const ToolDialogDesc& desc, FrontEnd& fe,
           const std::string& selection, ToolDialogRunner run) {
  MixSession s{};
  s.Fe = &fe;
  if (!TakeNames(kind, fe, selection, &s)) return;
  SeqDetectPrompt(fe, &s.Video);
  if (!s.Sound.empty()) SeqDetectPrompt(fe, &s.Sound);
  const s32 result = run(desc, &s);
  // Output is filled by Gather only for a start, so after another result there is nothing to run.
  if (result != IDC_TOOL_RUN && result != IDC_TOOL_BATCH) return;
  // A video inside a player program goes to the mixer by its offset in that program.
  std::string video = s.Video;
  // Identified again for its effect on EmbeddedOffset, the result dropped, because the prompts and
  // the dialog ran since TakeNames. An offset of 4096 turns player.exe into player.exe|4096, while
  // s.Video stays plain.
  IdentifyName(fe, video);
  if (fe.EmbeddedOffset != 0) video += "|" + std::to_string(fe.EmbeddedOffset);
  // Read after the dialog, so both the batch line and the command line get the string Gather kept.
  const std::string& switches = fe.Switches[kind.Slot];
  if (result == IDC_TOOL_BATCH) {
    SendBatchLines(fe, {BatchLineMixer(kind.Family, video, s.Sound, s.Output, switches)});
    return;
  }
  fe.Fx->SetCurrentFolder(fe.Path);
  LaunchRun(fe,
            CommandMixer(fe.ToolsFolder, kind.Family, video, s.Sound, s.Output, switches,
                         FrontEndWindowNumber(fe.Frame)),
            kind.LaunchCaption);
}

}  // namespace

// A ToolDialogDesc takes plain functions with no argument for the kind, so the kind is bound as a
// template argument, giving each mixer its own instance of the three functions. This needs kVexa
// and kPlim to be objects with static storage.
const ToolDialogDesc kVexaMixDialog = {
    QV_TEMPLATE_VEXAMIX, nullptr, 0, nullptr, 0, TitleOf<kVexa>, InitOf<kVexa>, CommandOf<kVexa>,
};
const ToolDialogDesc kPlimMixDialog = {
    QV_NAME_TEXT(PLIM_TEMPLATE_MIX_NAME),
    nullptr,
    0,
    nullptr,
    0,
    TitleOf<kPlim>,
    InitOf<kPlim>,
    CommandOf<kPlim>,
};

DialogControls VexaMixDecode(const std::string& switches) { return Decode(kVexa, switches); }
std::string VexaMixEncode(const DialogControls& c) { return Encode(kVexa, c); }
DialogControls PlimMixDecode(const std::string& switches) { return Decode(kPlim, switches); }
std::string PlimMixEncode(const DialogControls& c) { return Encode(kPlim, c); }

void VexaMixStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run) {
  Start(kVexa, kVexaMixDialog, fe, selection, run);
}

void PlimMixStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run) {
  Start(kPlim, kPlimMixDialog, fe, selection, run);
}
