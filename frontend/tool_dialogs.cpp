// The tool dialogs the main window opens, each run modally on the frame window through the
// one window layer: the compressors ("Vexa", "Plim"), the mixers ("Mix in sound"), the player
// options (advanced play) and the converter ("Convert a file"); besides them the list file
// editor ("List files...") and the EXE builder ("Make EXE" of the player options).
#include "frontend/converter.h"
#include "frontend/exe_builder_win.h"
#include "frontend/front_end.h"
#include "frontend/list_edit_win.h"
#include "frontend/mixer.h"
#include "frontend/player_options.h"
#include "frontend/plim_compressor.h"
#include "frontend/tool_dialog_win.h"
#include "frontend/vexa_comp.h"

namespace {

void VexaCompDlgStart(FrontEnd& fe, const std::string& selection) {
  VexaCompStart(fe, selection, ToolDialogRun);
}

void VexaMixDlgStart(FrontEnd& fe, const std::string& selection) {
  VexaMixStart(fe, selection, ToolDialogRun);
}

void VexaPlayDlgShow(FrontEnd& fe, const std::string& nameList) {
  VexaPlayShow(fe, nameList, ToolDialogRun);
}

void PlimCompDlgStart(FrontEnd& fe, const std::string& selection) {
  PlimCompStart(fe, selection, ToolDialogRun);
}

void PlimMixDlgStart(FrontEnd& fe, const std::string& selection) {
  PlimMixStart(fe, selection, ToolDialogRun);
}

void PlimPlayDlgShow(FrontEnd& fe, const std::string& nameList) {
  PlimPlayShow(fe, nameList, ToolDialogRun);
}

void VexaConvDlgStart(FrontEnd& fe, const std::string& selection) {
  VexaConvStart(fe, selection, ToolDialogRun);
}

}  // namespace

FrontEndDialogs FrontEndToolDialogs() {
  FrontEndDialogs dialogs = {};
  dialogs.VexaCompressor = VexaCompDlgStart;
  dialogs.VexaMixer = VexaMixDlgStart;
  dialogs.VexaPlayerOptions = VexaPlayDlgShow;
  dialogs.ListEditor = ListEditDlgShow;
  dialogs.ExeBuilder = Qor2ExeDlgShow;
  dialogs.PlimCompressor = PlimCompDlgStart;
  dialogs.PlimMixer = PlimMixDlgStart;
  dialogs.PlimPlayerOptions = PlimPlayDlgShow;
  dialogs.Converter = VexaConvDlgStart;
  return dialogs;
}
