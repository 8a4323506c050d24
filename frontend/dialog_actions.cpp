#include "frontend/dialog_actions.h"

#include "frontend/commands.h"
#include "frontend/file_dialogs.h"
#include "frontend/launcher.h"
#include "frontend/play.h"
#include "frontend/sequence.h"

const char kBatchOutputGroupText[] = " &Output directory info: ";
const char kChooseOutputFolderTitle[] = "Choose the output directory...";

namespace {

// Filter indexes of the main filter list.
const u32 kGraphicsFilter = 2;
const u32 kSoundFilter = 3;

bool BrowseInput(FrontEnd& fe, void* owner, ControlState* state, s32 field, u32 filter,
                 const char* title) {
  std::string name;
  if (!FrontEndOpenDialog(fe, filter, &name, title, owner)) return false;
  state->Texts[field] = name;
  return true;
}

}  // namespace

std::string ToolDialogTitle(const char* caption, const std::string& subject) {
  return std::string(caption) + " - " + subject + " ...";
}

bool DialogBrowseOutput(FrontEnd& fe, void* owner, ControlState* state, s32 field, bool batch,
                        FileKind kind, const char* title) {
  std::string name = FieldText(*state, field);
  bool chosen;
  if (batch) {
    chosen = FrontEndChooseFolder(fe, owner, kChooseOutputFolderTitle, &name);
  } else {
    FrontEndSetExtension(&name, "");
    chosen = FrontEndSaveDialog(fe, &name, kind, title, owner);
  }
  if (chosen) state->Texts[field] = name;
  return chosen;
}

bool DialogBrowsePalette(FrontEnd& fe, void* owner, ControlState* state, s32 field) {
  return BrowseInput(fe, owner, state, field, kGraphicsFilter,
                     "Choose the input palette filename...");
}

bool MixDlgBrowseSound(FrontEnd& fe, void* owner, ControlState* state, s32 field) {
  return BrowseInput(fe, owner, state, field, kSoundFilter, "Choose the input sound filename...");
}

bool DialogNameFieldIsSafe(FrontEnd& fe, const ControlState& state, s32 field) {
  return FrontEndCheckNameField(fe, FieldText(state, field));
}

bool DialogOutputChosen(FrontEnd& fe, const ControlState& state, s32 field, const char* missing) {
  if (FieldText(state, field).empty()) {
    FrontEndTell(fe, missing);
    return false;
  }
  return DialogNameFieldIsSafe(fe, state, field);
}

bool DialogPaletteNameIsSafe(FrontEnd& fe, const ControlState& state, const PaletteFileIds& ids) {
  return !IsChecked(state, ids.FileBox) || DialogNameFieldIsSafe(fe, state, ids.Name);
}

bool DialogTakeSelection(FrontEnd& fe, const std::string& selection, std::string* input,
                         std::vector<std::string>* batchNames, bool* batch) {
  batchNames->clear();
  if (!FrontEndCheckSelection(fe, selection, input, batch)) return false;
  if (*batch)
    *batchNames = FrontEndSplitNames(selection);
  else
    SeqDetectPrompt(fe, input);
  return true;
}

void SendBatchJobs(FrontEnd& fe, const std::vector<std::string>& jobs) {
  if (!LaunchSendBatchLine(fe, BatchLineFolder(fe.Path))) return;
  for (const std::string& job : jobs)
    if (!LaunchSendBatchLine(fe, job)) return;
}

std::string WithExtension(const std::string& name, FileKind kind) {
  if (FrontEndFindExtension(name) < name.size() || kind >= kFileKindCount ||
      !*kFileKinds[kind].Extension)
    return name;
  return name + "." + kFileKinds[kind].Extension;
}
