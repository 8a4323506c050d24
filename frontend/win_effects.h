// The front end's effects over the real Windows calls.
#ifndef FRONTEND_WIN_EFFECTS_H
#define FRONTEND_WIN_EFFECTS_H

#include "frontend/effects.h"

const FrontEndEffects* FrontEndWindowsEffects();
// The main window: its own messages go to the hook window, closing goes to the frame.
void FrontEndWindowsEffectsAttach(void* frame, void* hook);

#endif
