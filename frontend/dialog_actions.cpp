/*
 * Connects dialog fields to the front end's file dialogs, name checks, selection handling and
 * batch editor. The browse functions write a field only after the user has chosen something, so a
 * cancelled dialog leaves the text as it was. The check functions return false to stop a start,
 * and DialogTakeSelection settles between one input and a batch before a dialog works on names.
 */
#include "frontend/dialog_actions.h"

#include "frontend/commands.h"
#include "frontend/file_dialogs.h"
#include "frontend/launcher.h"
#include "frontend/play.h"
#include "frontend/sequence.h"

const char kBatchOutputGroupText[] = " &Output directory info: ";

namespace {

// Filter indexes of the main filter list.
const u32 kGraphicsFilter = 2;
const u32 kSoundFilter = 3;

bool BrowseInput(ToolDialogContext* context, DialogControls* c, int field, u32 filter,
                 const char* title) {
  std::string name;
  if (!FrontEndOpenDialog(*context->Fe, filter, &name, title, context->Window)) return false;
  c->Texts[field] = name;
  return true;
}

}  // namespace

bool DialogBrowseOutput(ToolDialogContext* context, DialogControls* c, int field, bool batch,
                        FileKind kind, const char* title) {
  FrontEnd& fe = *context->Fe;
  // A local copy is edited, so removing the extension below does not touch the field when the user
  // cancels.
  std::string name = FieldText(*c, field);
  bool chosen;
  if (batch) {
    chosen = FrontEndChooseFolder(fe, context->Window, "Choose the output directory...", &name);
  } else {
    FrontEndSetExtension(&name, "");
    chosen = FrontEndSaveDialog(fe, &name, kind, title, context->Window);
  }
  if (chosen) c->Texts[field] = name;
  return chosen;
}

bool DialogBrowsePalette(ToolDialogContext* context, DialogControls* c, int field) {
  return BrowseInput(context, c, field, kGraphicsFilter, "Choose the input palette filename...");
}

bool MixDlgBrowseSound(ToolDialogContext* context, DialogControls* c, int field) {
  return BrowseInput(context, c, field, kSoundFilter, "Choose the input sound filename...");
}

bool DialogNameFieldIsSafe(const ToolDialogContext* context, const DialogControls& c, int field) {
  return FrontEndCheckNameField(*context->Fe, FieldText(c, field));
}

bool DialogOutputChosen(const ToolDialogContext* context, const DialogControls& c, int field,
                        const char* missing) {
  // FieldText trims, so a field of blanks counts as empty and gets the `missing` message before
  // the name check.
  if (FieldText(c, field).empty()) {
    ToolDialogTell(context, missing);
    return false;
  }
  return DialogNameFieldIsSafe(context, c, field);
}

bool DialogPaletteNameIsSafe(const ToolDialogContext* context, const DialogControls& c,
                             const ControlGroup& paletteFile) {
  // The name is checked only while its box is checked; an unused name left in the field cannot
  // block a start.
  return !IsChecked(c, paletteFile[kPaletteFileBox]) ||
         DialogNameFieldIsSafe(context, c, paletteFile[kPaletteName]);
}

bool DialogTakeSelection(FrontEnd& fe, const std::string& selection, std::string* input,
                         std::vector<std::string>* batchNames, bool* batch) {
  // Cleared first, so names of an earlier batch do not survive a failed or single selection.
  batchNames->clear();
  if (!FrontEndCheckSelection(fe, selection, input, batch)) return false;
  if (*batch)
    *batchNames = FrontEndSplitNames(selection);
  else
    SeqDetectPrompt(fe, input);
  return true;
}

void SendBatchLines(FrontEnd& fe, const std::vector<std::string>& jobs) {
  // The folder line has to arrive before the jobs, and when it is refused no job is sent.
  if (!LaunchSendBatchLine(fe, BatchLineFolder(fe.Path))) return;
  for (const std::string& job : jobs)
    if (!LaunchSendBatchLine(fe, job)) return;
}

std::string WithExtension(const std::string& name, FileKind kind) {
  // An extension position below the name's size means that the name already has one. The bound on
  // kind comes before the table lookup, and a kind with an empty extension adds nothing, not even
  // the dot.
  if (FrontEndFindExtension(name) < name.size() || kind >= kFileKindCount ||
      !*kFileKinds[kind].Extension)
    return name;
  return name + "." + kFileKinds[kind].Extension;
}
