/*
 * Runs kitinit and AVIFileInit at most once each, behind a static flag set before the call,
 * whatever its outcome.
 */
#include "media/common/one_time_init.h"

#include <windows.h>
#include <vfw.h>

#include "media/imaging/imaging.h"

namespace {
bool g_kitInitialised = false;
bool g_aviInitialised = false;
}  // namespace

extern "C" s32 QORAPI QORVICInit(void) {
  if (g_kitInitialised) return 1;
  g_kitInitialised = true;
  return kitinit();
}

extern "C" void QORAPI QORAVIInit(void) {
  if (g_aviInitialised) return;
  g_aviInitialised = true;
  AVIFileInit();
}
