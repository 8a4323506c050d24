// The graphics input without the Windows platform: no Video for Windows, DirectShow or
// QuickTime readers, and frame reads run unguarded.
#include "media/graphics_input/gfile.h"
#include "media/imaging/imaging.h"

const GFilePlatformProbes kGFilePlatformProbes = {nullptr, nullptr, nullptr};

bool GFilePlatformGuard(void (*call)(void* context), void* context) {
  call(context);
  return true;
}

void GFilePlatformKitInit() {
  static bool initialised = false;
  if (!initialised) kitinit();
  initialised = true;
}
