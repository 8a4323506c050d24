// The front end's settings in the profile section "QOR Video Tools": the switch string of each
// tool dialog, the browser's folder and the main window's placement, read once at start and
// written back at the end; the quick-play strings are written when they change.
#ifndef FRONTEND_SETTINGS_H
#define FRONTEND_SETTINGS_H

#include <string>

#include "frontend/front_end.h"
#include "qor_types.h"

// The longest switch string the profile keeps and the player reads back whole.
const size_t kSwitchStringChars = 255;

struct SwitchKey {
  const char* Key;
  const char* Default;
};
extern const SwitchKey kSwitchKeys[kSwitchSlotCount];

void FrontEndReadSettings(FrontEnd& fe);
void FrontEndWriteSettings(FrontEnd& fe);

// Keeps a tool's new switch string; one longer than kSwitchStringChars is refused with a box
// and the old one stays.
bool FrontEndKeepSwitchString(FrontEnd& fe, SwitchSlot slot, const std::string& switches);
// Writes the quick-play switches of the Vexa or the Plimmer player, refused the same way.
bool FrontEndWriteQuickPlay(FrontEnd& fe, bool vexa, const std::string& switches);

// The frame window's normal rectangle for the kept placement: the kept size only when the
// window is sizable and both W and H are set, else its own size moved to X, Y.
struct WindowBounds {
  s32 Left, Top, Right, Bottom;
};
WindowBounds FrontEndPlacedRect(const WindowBounds& normal, const FrontEnd& fe);

#endif
