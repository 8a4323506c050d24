/*
 * Takes a compressor dialog from the main window's selection to a started program or a set of
 * batch jobs, with a CompressorKind supplying what differs between the two. CompressorStart fills
 * the session and runs the dialog; CompressorInit turns the kept switch string into controls, and
 * CompressorGather turns the controls back into switches, hint and names. The start reads those
 * results from the FrontEnd and the session, so a gather for a start has to succeed first.
 */
#include "frontend/compressor_dialog.h"

#include "frontend/dialog_actions.h"
#include "frontend/launcher.h"
#include "frontend/settings.h"

namespace {

// The cast is unchecked: the context must be a CompressorSession.
const CompressorSession& Of(const ToolDialogContext* context) {
  return *static_cast<const CompressorSession*>(context);
}

// InOut has two meanings here: the finished pair of names for a single job, or the output folder
// from which each batch name gets its own output.
void SendJobs(const CompressorKind& kind, FrontEnd& fe, const CompressorSession& s,
              const std::string& hint) {
  const std::string& switches = fe.Switches[kind.Slot];
  std::vector<std::string> jobs;
  if (!s.Batch) jobs.push_back(BatchLineCompressor(kind.Family, s.InOut, switches, hint));
  for (const std::string& input : s.Names) {
    const std::string output = BatchModeOutput(s.InOut, input, kind.OutputKind, fe.Path);
    jobs.push_back(BatchLineCompressorJob(kind.Family, input, output, switches, hint));
  }
  SendBatchLines(fe, jobs);
}

}  // namespace

std::string CompressorTitle(const CompressorKind& kind, const ToolDialogContext* context) {
  return ToolDialogTitle(kind.Caption, Of(context).InOut);
}

DialogControls CompressorInit(const CompressorKind& kind, ToolDialogContext* context) {
  const CompressorSession& s = Of(context);
  const FrontEnd& fe = *s.Fe;
  DialogControls c = kind.Decode(fe.Switches[kind.Slot]);
  // Set after Decode, which replaces all the controls; the hint is not part of the switch string.
  c.Texts[kind.HintField] = fe.*kind.Hint;
  c.Enabled[IDC_TOOL_RUN] = !s.Batch;
  if (s.Batch) {
    c.Texts[kind.Output] = fe.Path;
    c.Texts[kind.OutputGroup] = kBatchOutputGroupText;
  } else {
    std::string output = s.Input;
    FrontEndOutputName(&output, kind.OutputKind);
    c.Texts[kind.Output] = output;
  }
  return c;
}

bool CompressorGather(const CompressorKind& kind, CompressorSession* s, const DialogControls& c,
                      bool forStart) {
  FrontEnd& fe = *s->Fe;
  if (forStart && !DialogOutputChosen(s, c, kind.Output, "No output name chosen.")) return false;
  if (kind.PaletteFile && !DialogPaletteNameIsSafe(s, c, *kind.PaletteFile)) return false;
  if (!ToolDialogValuesReadBack(s, c, kind.UnreadableField(c))) return false;
  // Comes after the checks, so a refused value leaves the kept switches and the hint as they were.
  if (!FrontEndKeepSwitchString(fe, kind.Slot, kind.Encode(c))) return false;
  fe.*kind.Hint = FieldText(c, kind.HintField);
  if (!forStart) return true;
  const std::string output = FieldText(c, kind.Output);
  // The pair goes into the command unquoted, so each name is quoted here. The batch folder stays
  // bare because BatchModeOutput appends file names to it.
  s->InOut = s->Batch ? output
                      : FrontEndQuoteName(s->Input) + " " +
                            FrontEndQuoteName(WithExtension(output, kind.OutputKind));
  return true;
}

void CompressorStart(const CompressorKind& kind, const ToolDialogDesc& desc, FrontEnd& fe,
                     const std::string& selection, ToolDialogRunner run) {
  CompressorSession s{};
  s.Fe = &fe;
  if (!DialogTakeSelection(fe, selection, &s.Input, &s.Names, &s.Batch)) return;
  s.InOut = s.Batch ? FrontEndTrimmed(selection) : s.Input;
  const s32 result = run(desc, &s);
  if (result != IDC_TOOL_RUN && result != IDC_TOOL_BATCH) return;
  std::string hint;
  // Worked out only now because the dialog may have changed the hint.
  if (!LaunchHintArgument(fe, fe.*kind.Hint, &hint)) return;
  if (result == IDC_TOOL_BATCH) {
    SendJobs(kind, fe, s, hint);
    return;
  }
  fe.Fx->SetCurrentFolder(fe.Path);
  LaunchRun(fe,
            CommandCompressor(fe.ToolsFolder, kind.Family, s.InOut, fe.Switches[kind.Slot], hint,
                              FrontEndWindowNumber(fe.Frame)),
            kind.Caption);
}
