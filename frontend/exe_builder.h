// The EXE builder dialog (template QOR2EXE): turns videos into programs that play them. It
// collects the inputs, the output file, the player switches and the target system, and starts
// the builder program (outside this system) or sends its jobs to the batch editor. Opened by
// "Make EXE" of the Vexa and Plimmer player options dialogs with their names and switches.
#ifndef FRONTEND_EXE_BUILDER_H
#define FRONTEND_EXE_BUILDER_H

#include <string>

#include "frontend/tool_dialog.h"
#include "qor_types.h"

// The systems a built program runs on.
enum ExeTarget : s32 { kTargetWindows, kTargetWindows31, kTargetDos };

struct ExeBuilderSession : ToolDialogContext {
  void* Owner;              // the player options dialog that opened the builder
  std::string Inputs;       // the names, without "|offset" parts
  std::string Output;       // a file, or in batch mode a folder
  std::string SwitchText;   // the player switches
  bool Batch;               // one program per input
  bool Vexa;                // the Vexa player, else the Plimmer player
};

extern const ToolDialogDesc kExeBuilderDialog;

// The player program a build copies, by target and player kind (without ".exe").
const char* Qor2ExeDlgPlayerName(s32 target, bool vexa);

DialogControls Qor2ExeDlgInit(ToolDialogContext* context);
// Takes output, inputs, switches, overwrite and target from the controls; whether both an
// output and inputs are there.
bool Qor2ExeDlgGather(ExeBuilderSession* s, const DialogControls& c);
void Qor2ExeDlgBrowseOutput(ExeBuilderSession* s, DialogControls* c);
void Qor2ExeDlgBrowseInput(ExeBuilderSession* s, DialogControls* c);
// "Create screen saver": the output's extension follows the box.
void Qor2ExeDlgScreenSaver(const ExeBuilderSession* s, DialogControls* c);

// "Make EXE" of a player options dialog (owner) with its name list and player switches.
void Qor2ExeDlgStart(FrontEnd& fe, void* owner, const std::string& nameList,
                     const std::string& playerSwitches, bool vexa, ToolDialogRunner run);

#endif
