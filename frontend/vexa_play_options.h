// The Vexa player options dialog (template VEXAPLAY) of advanced play: the player's switch
// string read into the controls and written back, and its buttons: play with these switches,
// keep them as the quick-play switches, build a stand-alone player.
#ifndef FRONTEND_VEXA_PLAY_OPTIONS_H
#define FRONTEND_VEXA_PLAY_OPTIONS_H

#include <string>

#include "frontend/tool_dialog.h"

struct VexaPlaySession : ToolDialogContext {
  std::string NameList;  // quoted names, each a plain name or name|offset
};

extern const ToolDialogDesc kVexaPlayDialog;
// The entries of the combo boxes, in the order of the player's switch values.
extern const char* const kVexaPlayFullScreenEntries[14];
extern const char* const kVexaPlayDepthEntries[7];
extern const char* const kVexaPlayBlitEntries[11];
extern const char* const kVexaPlayScalingEntries[8];
extern const char* const kVexaPlayPlanesEntries[4];

DialogControls VexaPlayDecode(const std::string& switches);
std::string VexaPlayEncode(const DialogControls& c);

// Advanced play's dialog on its name list; it ends only by Cancel.
void VexaPlayShow(FrontEnd& fe, const std::string& nameList, ToolDialogRunner run);

#endif
