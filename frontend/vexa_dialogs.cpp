/*
 * Ties the Vexa tool dialogs to the window layer: each function passes its arguments on to the
 * matching start function, with ToolDialogRun as the runner.
 */
#include "frontend/vexa_dialogs.h"

#include "frontend/tool_dialog_win.h"
#include "frontend/vexa_comp.h"
#include "frontend/vexa_mix.h"
#include "frontend/vexa_play_options.h"

void VexaCompDlgStart(FrontEnd& fe, const std::string& selection) {
  VexaCompStart(fe, selection, ToolDialogRun);
}

void VexaMixDlgStart(FrontEnd& fe, const std::string& selection) {
  VexaMixStart(fe, selection, ToolDialogRun);
}

void VexaPlayDlgShow(FrontEnd& fe, const std::string& nameList) {
  VexaPlayShow(fe, nameList, ToolDialogRun);
}
