// The tool dialogs the main window opens. Each dialog module adds its start operation here;
// until then its button does nothing.
#include "frontend/front_end.h"

#include "frontend/converter_dialog_win.h"
#include "frontend/plim_dialogs_win.h"

FrontEndDialogs FrontEndToolDialogs() {
  FrontEndDialogs dialogs = {};
  dialogs.PlimCompressor = PlimCompDlgStart;
  dialogs.PlimMixer = PlimMixDlgStart;
  dialogs.PlimPlayerOptions = PlimPlayDlgShow;
  dialogs.Converter = VexaConvDlgStart;
  return dialogs;
}
