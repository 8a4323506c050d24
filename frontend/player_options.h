// The player options dialogs of advanced play (templates VEXAPLAY and PLMPLAY): each player's
// switch string read into the controls and written back, and the buttons both share: play the
// names with these switches (the dialog stays open), keep them as the quick-play switches,
// build a stand-alone player.
#ifndef FRONTEND_PLAYER_OPTIONS_H
#define FRONTEND_PLAYER_OPTIONS_H

#include <string>

#include "frontend/tool_dialog.h"

struct PlayerOptionsSession : ToolDialogContext {
  std::string NameList;  // quoted names, each a plain name or name|offset
};

extern const ToolDialogDesc kVexaPlayDialog;
extern const ToolDialogDesc kPlimPlayDialog;

// The entries of the combo boxes, in the order of the players' switch values.
extern const char* const kVexaPlayFullScreenEntries[14];
extern const char* const kVexaPlayDepthEntries[7];
extern const char* const kVexaPlayBlitEntries[11];
extern const char* const kVexaPlayScalingEntries[8];
extern const char* const kVexaPlayPlanesEntries[4];
extern const char* const kPlimPlayResolutionEntries[5];
extern const char* const kPlimPlayBlittingEntries[5];
extern const char* const kPlimPlayPaletteEntries[3];
extern const char* const kPlimPlayZoomEntries[3];
extern const char* const kPlimPlayHeightScaleEntries[4];

// The controls as a switch string sets them (the enables included), and the switch string they
// give.
DialogControls VexaPlayDecode(const std::string& switches);
std::string VexaPlayEncode(const DialogControls& c);
DialogControls PlimPlayDecode(const std::string& switches);
std::string PlimPlayEncode(const DialogControls& c);

// Advanced play's dialog on its name list; it ends only by Cancel.
void VexaPlayShow(FrontEnd& fe, const std::string& nameList, ToolDialogRunner run);
void PlimPlayShow(FrontEnd& fe, const std::string& nameList, ToolDialogRunner run);

#endif
