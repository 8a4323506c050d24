// The tool dialogs the main window opens. Each dialog module adds its start operation here;
// until then its button does nothing.
#include "frontend/front_end.h"

FrontEndDialogs FrontEndToolDialogs() {
  FrontEndDialogs dialogs = {};
  return dialogs;
}
