/*
 * Initialises the AVIFile library; a flag turns later calls into no-ops.
 */
#include "media/avi_init.h"

#include <windows.h>
#include <vfw.h>

namespace {
bool gAviReady = false;
}

extern "C" void QORAPI QORAVIInit(void) {
  if (gAviReady) return;
  AVIFileInit();
  gAviReady = true;
}
