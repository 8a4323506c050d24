// What the main window does with the selection: plain and advanced play, the mixer choice,
// the check every tool makes of the selection, and the name given on the command line.
#ifndef FRONTEND_PLAY_H
#define FRONTEND_PLAY_H

#include <string>

#include "frontend/front_end.h"

// The texts for a selection without a name and with more than one.
extern const char kNoFileMessage[];
extern const char kOneFileOnlyMessage[];

// Vexa files go to the player and Plimmer files to the Plimmer player, each list with one
// command; anything else to the shell; a list file to the list editor.
void FrontEndPlay(FrontEnd& fe, const std::string& selection);
// The player options dialog of the selection's format, on the names (a video inside a player
// program as name|offset, with that program's own switches for the dialog's time).
void FrontEndAdvancedPlay(FrontEnd& fe, const std::string& selection);
// 1 for the Vexa mixer, 0 for the Plimmer mixer (asked when the selection holds both).
s32 FrontEndChooseMixer(FrontEnd& fe, const std::string& selection);
void FrontEndMixSound(FrontEnd& fe, const std::string& selection);
// One name (into first), or with batch not null several names the user chose to batch
// process (batch set). False, after telling the user, otherwise.
bool FrontEndCheckSelection(FrontEnd& fe, const std::string& selection, std::string* first,
                            bool* batch);
// The name from the command line: a list file to the list editor, anything else to advanced
// play.
void FrontEndOpenStartupName(FrontEnd& fe);

#endif
