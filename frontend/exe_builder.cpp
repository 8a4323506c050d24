/*
 * Turns a list of video names and a string of player switches into a command for the EXE builder
 * program or into lines for the batch editor. Qor2ExeDlgStart fills an ExeBuilderSession and hands
 * it to the runner with kExeBuilderDialog, whose callbacks fill the controls and answer the
 * clicks. Qor2ExeDlgGather has to run before the dialog ends, because the launch and the batch
 * lines are built from what it stored. Inputs, output and switches live in the session for one
 * dialog, while target and overwrite live in the FrontEnd and carry over to the next one.
 */
#include "frontend/exe_builder.h"

#include <vector>

#include "frontend/commands.h"
#include "frontend/dialog_actions.h"
#include "frontend/exe_builder_res.h"
#include "frontend/file_dialogs.h"
#include "frontend/launcher.h"
#include "frontend/names.h"
#include "frontend/web_pages.h"

namespace {

const char kCaption[] = "QOR Video to EXE Compiler...";
const char kToolCaption[] = "QOR Video Compiler";
const char kHelpPage[] = "2ex";
const char kNothingChosen[] = "No input video filename and/or output EXE filename chosen.";
// The input browse's filters of the main list: Vexa files, Plimmer files.
const u32 kVexaFilter = 4;
const u32 kPlimmerFilter = 5;

// In the order of ExeTarget, because Qor2ExeDlgInit indexes this group with the target: kTargetDos
// is 2 and gives IDC_EB_DOS.
const ControlGroup kTargets = {IDC_EB_WINDOWS, IDC_EB_WINDOWS31, IDC_EB_DOS};

// The downcast holds only when the dialog was run with an ExeBuilderSession as its context.
ExeBuilderSession& Of(ToolDialogContext* context) {
  return *static_cast<ExeBuilderSession*>(context);
}

s32 TargetOf(const DialogControls& c) {
  return IsChecked(c, IDC_EB_DOS) ? kTargetDos : IsChecked(c, IDC_EB_WINDOWS31) ? kTargetWindows31
                                                                               : kTargetWindows;
}

FileKind OutputKind(const DialogControls& c) {
  return IsChecked(c, IDC_EB_SCREEN_SAVER) ? kKindScr : kKindExe;
}

// The quotes keep switches with blanks together as one argument.
std::string QuotedSwitches(const ExeBuilderSession& s) { return "\"" + s.SwitchText + "\""; }

std::string Title(const ToolDialogContext*) { return kCaption; }

void ShowPlayerList(ExeBuilderSession* s, const DialogControls& c) {
  FrontEnd& fe = *s->Fe;
  const std::string command = CommandExeBuilderList(
      fe.ToolsFolder, Qor2ExeDlgPlayerName(TargetOf(c), s->Vexa), FrontEndWindowNumber(s->Window));
  if (LaunchStart(fe, command) == kLaunchFailed) ToolDialogTell(s, "Error loading the player.");
}

s32 Command(ToolDialogContext* context, int id, DialogControls* c) {
  ExeBuilderSession* s = &Of(context);
  FrontEnd& fe = *s->Fe;
  switch (id) {
    case IDC_TOOL_RUN:
      if (s->Batch) return kToolDialogStays;
      [[fallthrough]];
    case IDC_TOOL_BATCH:
      // Gathering comes first: it fills the session that SendJobs or the launch reads once the
      // dialog has closed.
      if (Qor2ExeDlgGather(s, *c) && DialogNameFieldIsSafe(s, *c, IDC_EB_OUTPUT)) return id;
      // Tested again because the name check can fail too, and then nothing is missing.
      if (s->Output.empty() || s->Inputs.empty()) ToolDialogTell(s, kNothingChosen);
      break;
    case IDC_TOOL_CANCEL:
      // The result is ignored, but the overwrite and target choices still reach the FrontEnd and
      // survive a cancel.
      Qor2ExeDlgGather(s, *c);
      return id;
    case IDC_EB_BROWSE_INPUTS:
      Qor2ExeDlgBrowseInput(s, c);
      break;
    case IDC_EB_BROWSE_OUTPUT:
      Qor2ExeDlgBrowseOutput(s, c);
      break;
    case IDC_EB_SCREEN_SAVER:
      Qor2ExeDlgScreenSaver(s, c);
      break;
    case IDC_EB_LIST:
      ShowPlayerList(s, *c);
      break;
    case IDC_EB_HELP:
      FrontEndHelpPage(fe, kHelpPage);
      break;
    case IDC_EB_FAQ:
      FrontEndVexaFaq(fe);
      break;
  }
  return kToolDialogStays;
}

void SendJobs(FrontEnd& fe, const ExeBuilderSession& s) {
  const std::string name = Qor2ExeDlgPlayerName(fe.ExeTarget, s.Vexa);
  std::vector<std::string> lines;
  if (!s.Batch)
    lines.push_back(BatchLineExeBuilder(fe.ToolsFolder, name, s.Output, QuotedSwitches(s),
                                        fe.ExeOverwrite, s.Inputs));
  // Outside batch mode this walks an empty list. In batch mode three inputs give three lines, each
  // with its own output made from s.Output and the input's name.
  for (const std::string& input : s.Batch ? FrontEndSplitNames(s.Inputs) : std::vector<std::string>()) {
    const std::string output = BatchModeOutput(s.Output, input, kKindExe, fe.Path);
    lines.push_back(BatchLineExeBuilderJob(fe.ToolsFolder, name, output, QuotedSwitches(s),
                                           fe.ExeOverwrite, input));
  }
  SendBatchLines(fe, lines);
}

}  // namespace

const ToolDialogDesc kExeBuilderDialog = {
    QV_TEMPLATE_QOR2EXE, nullptr, 0, nullptr, 0, Title, Qor2ExeDlgInit, Command,
};

// The vexa flag counts only for kTargetWindows and values outside the enum; the other two targets
// return before it is looked at.
const char* Qor2ExeDlgPlayerName(s32 target, bool vexa) {
  switch (target) {
    case kTargetWindows31:
      return "PlimPw6";
    case kTargetDos:
      return "PlimPly";
  }
  return vexa ? "VexaPlay" : "PlimPlw";
}

DialogControls Qor2ExeDlgInit(ToolDialogContext* context) {
  ExeBuilderSession& s = Of(context);
  FrontEnd& fe = *s.Fe;
  DialogControls c;
  c.Texts[IDC_EB_INPUTS] = s.Inputs;
  c.Enabled[IDC_TOOL_RUN] = !s.Batch;
  if (s.Batch) {
    c.Texts[IDC_EB_OUTPUT_GROUP] = kBatchOutputGroupText;
    c.Texts[IDC_EB_OUTPUT] = fe.Path;
  } else {
    std::string output;
    FrontEndNextName(s.Inputs.c_str(), &output);
    FrontEndOutputName(&output, kKindExe);
    c.Texts[IDC_EB_OUTPUT] = output;
  }
  c.Texts[IDC_EB_SWITCHES] = s.SwitchText;
  c.Checks[IDC_EB_OVERWRITE] = fe.ExeOverwrite;
  // Vexa programs run on the 32-bit systems only.
  if (s.Vexa) fe.ExeTarget = kTargetWindows;
  // A stored target outside 0 to 2, say 7, falls back to kTargetWindows, which keeps the index
  // into kTargets in range.
  const s32 target = fe.ExeTarget >= kTargetWindows && fe.ExeTarget <= kTargetDos ? fe.ExeTarget
                                                                                   : kTargetWindows;
  CheckOneOf(&c, kTargets, kTargets[size_t(target)]);
  c.Enabled[IDC_EB_WINDOWS31] = c.Enabled[IDC_EB_DOS] = !s.Vexa;
  c.Checks[IDC_EB_SCREEN_SAVER] = false;
  c.Enabled[IDC_EB_SCREEN_SAVER] = s.Vexa;
  return c;
}

// Stores the fields even when it returns false, so Command can see which is empty; a field of
// blanks counts as empty because FieldText trims it. The EXE extension is for a file name only: in
// batch mode the output is a folder and stays as typed.
bool Qor2ExeDlgGather(ExeBuilderSession* s, const DialogControls& c) {
  FrontEnd& fe = *s->Fe;
  s->Output = FieldText(c, IDC_EB_OUTPUT);
  if (!s->Batch && !s->Output.empty()) s->Output = WithExtension(s->Output, kKindExe);
  s->Inputs = FieldText(c, IDC_EB_INPUTS);
  s->SwitchText = FieldText(c, IDC_EB_SWITCHES);
  fe.ExeOverwrite = IsChecked(c, IDC_EB_OVERWRITE);
  fe.ExeTarget = TargetOf(c);
  return !s->Output.empty() && !s->Inputs.empty();
}

void Qor2ExeDlgBrowseOutput(ExeBuilderSession* s, DialogControls* c) {
  DialogBrowseOutput(s, c, IDC_EB_OUTPUT, s->Batch, OutputKind(*c),
                     "Choose the output EXE filename...");
}

void Qor2ExeDlgBrowseInput(ExeBuilderSession* s, DialogControls* c) {
  std::string list;
  // The flag shares the index's word: 4 becomes 0x80000004, which FrontEndOpenDialog takes apart
  // again. A cancelled dialog leaves the field alone.
  if (FrontEndOpenDialog(*s->Fe, (s->Vexa ? kVexaFilter : kPlimmerFilter) | kOpenMultiSelect,
                         &list, "Choose the input video files...", s->Window))
    c->Texts[IDC_EB_INPUTS] = list;
}

void Qor2ExeDlgScreenSaver(const ExeBuilderSession* s, DialogControls* c) {
  // In batch mode the field names a folder, which keeps its name.
  if (s->Batch) return;
  std::string name = FieldText(*c, IDC_EB_OUTPUT);
  if (name.empty()) return;
  FrontEndOutputName(&name, OutputKind(*c));
  c->Texts[IDC_EB_OUTPUT] = name;
}

void Qor2ExeDlgStart(FrontEnd& fe, void* owner, const std::string& nameList,
                     const std::string& playerSwitches, bool vexa, ToolDialogRunner run) {
  ExeBuilderSession s{};
  s.Fe = &fe;
  s.Owner = owner ? owner : fe.Frame;
  s.Vexa = vexa;
  // Only a list of two or more names raises the question. No leaves Batch false, as the
  // initialization set it, and all inputs go into one program.
  if (FrontEndSplitNames(nameList).size() > 1) {
    const s32 answer = fe.Fx->MessageBox(
        s.Owner,
        "You have selected multiple files, do you want to convert in them into separate EXE "
        "files (if no, then we will convert them into one big EXE file)?",
        "Batch process?", kBoxYesNoCancel | kBoxIconQuestion);
    if (answer == kAnswerCancel) return;
    s.Batch = answer == kAnswerYes;
  }
  s.Inputs = FrontEndTrimmed(FrontEndStripOffsets(nameList, '|'));
  if (s.Inputs.empty()) {
    fe.Fx->MessageBox(s.Owner, "You haven't highlighted a file.", "Notice...",
                      kBoxOk | kBoxIconError);
    return;
  }
  s.SwitchText = FrontEndTrimmed(playerSwitches);
  // The runner returns the id that Command ended the dialog with; anything but Batch or Run, such
  // as Cancel, starts nothing.
  const s32 result = run(kExeBuilderDialog, &s);
  if (result == IDC_TOOL_BATCH) {
    SendJobs(fe, s);
    return;
  }
  if (result != IDC_TOOL_RUN) return;
  // Names picked by the input browse are relative to fe.Path, so the builder has to start from
  // there.
  fe.Fx->SetCurrentFolder(fe.Path);
  LaunchRun(fe,
            CommandExeBuilder(fe.ToolsFolder, Qor2ExeDlgPlayerName(fe.ExeTarget, s.Vexa),
                              s.Output, QuotedSwitches(s), fe.ExeOverwrite, s.Inputs,
                              FrontEndWindowNumber(s.Owner)),
            kToolCaption);
}
