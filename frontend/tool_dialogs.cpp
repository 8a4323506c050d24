// The tool dialogs the main window opens. Each dialog module adds its start operation here;
// until then its button does nothing.
#include "frontend/converter_dialog_win.h"
#include "frontend/front_end.h"
#include "frontend/exe_builder_win.h"
#include "frontend/list_edit_win.h"
#include "frontend/plim_dialogs_win.h"
#include "frontend/vexa_dialogs.h"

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
