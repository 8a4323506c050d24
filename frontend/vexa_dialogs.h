// The Vexa tool dialogs as the main window opens them: the compressor ("Vexa"), the mixer
// ("Mix in sound" for Vexa files) and the player options (advanced play), each run modally on
// the frame window.
#ifndef FRONTEND_VEXA_DIALOGS_H
#define FRONTEND_VEXA_DIALOGS_H

#include <string>

#include "frontend/front_end.h"

void VexaCompDlgStart(FrontEnd& fe, const std::string& selection);
void VexaMixDlgStart(FrontEnd& fe, const std::string& selection);
void VexaPlayDlgShow(FrontEnd& fe, const std::string& nameList);

#endif
