// The about box, the help and FAQ pages on the maker's web site, and the version-check
// reminder over the front end's effects.
#ifndef FRONTEND_WEB_PAGES_H
#define FRONTEND_WEB_PAGES_H

#include "frontend/front_end.h"
#include "common/version_reminder.h"

void FrontEndAbout(FrontEnd& fe);
// The help page of a window or dialog ("lp2" for the main window).
void FrontEndHelpPage(FrontEnd& fe, const char* pageCode);
void FrontEndVexaFaq(FrontEnd& fe);
void FrontEndPlimFaq(FrontEnd& fe);

// The reminder's view of the front end: its questions on the frame window, and closing the
// main window to end the program (the settings are then still written).
VersionCheckHost FrontEndVersionHost(FrontEnd& fe);
// Message 1163 (the answer is not needed: a Yes closes the main window).
void FrontEndRemind(FrontEnd& fe);
// The "New version?" button.
void FrontEndAskNewVersion(FrontEnd& fe);

#endif
