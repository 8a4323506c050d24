// Drives the tool dialogs of the front end's core without windows: a runner that opens a
// dialog's controls from its Init and plays a script of edits and button presses, and a short
// notation for what the controls must show.
#ifndef TESTS_FRONTEND_TOOL_DIALOG_SCRIPT_H
#define TESTS_FRONTEND_TOOL_DIALOG_SCRIPT_H

#include <functional>
#include <string>
#include <vector>

#include "frontend/tool_dialog.h"

// A dialog while a script runs: its controls as the user would change them, and its commands.
struct DialogScript {
  const ToolDialogDesc* Desc;
  ToolDialogContext* Context;
  DialogControls Controls;
  s32 Press(int id) { return Desc->Command(Context, id, &Controls); }
};

// The window that owns the scripted dialog's boxes.
void* const kScriptedWindow = reinterpret_cast<void*>(intptr_t(0x5151));

// What the next dialogs run by ScriptedRunner do; without a script they are cancelled. Each
// run writes "dialog <title>" to the fake world's log.
void SetDialogScript(std::function<s32(DialogScript&)> script);
s32 ScriptedRunner(const ToolDialogDesc& desc, ToolDialogContext* context);

// Checks the controls against expectations, one per text:
//   "on ID", "off ID"             the box is checked or not
//   "text ID=VALUE"               the field's text
//   "sel ID=N"                    the combo box's entry
//   "enabled ID", "disabled ID"   the control's enabling
//   "menu ID=N"                   the choice of a button's popup menu
// The entries of the popup menu a dialog's button shows; none for a button without one.
std::vector<std::string> MenuEntries(const ToolDialogDesc& desc, int button);
// The entries of "Scaling type..." as they are printed for the user.
extern const std::vector<std::string> kPrintedScalingTypes;

void ExpectControls(const DialogControls& c, const std::vector<std::string>& expectations,
                    const std::string& context);

#endif
