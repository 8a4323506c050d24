// The tool dialogs the main window opens. Each dialog module adds its start operation here;
// until then its button does nothing.
#include "frontend/front_end.h"
#include "frontend/vexa_dialogs.h"

FrontEndDialogs FrontEndToolDialogs() {
  FrontEndDialogs dialogs = {};
  dialogs.VexaCompressor = VexaCompDlgStart;
  dialogs.VexaMixer = VexaMixDlgStart;
  dialogs.VexaPlayerOptions = VexaPlayDlgShow;
  return dialogs;
}
