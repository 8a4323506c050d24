// The audio mixer dialogs (templates VEXAMIX and PLIMMIX), which share their controls and
// their switch table but for the compression level: the switch string read into the controls
// and written back, the sound and output names they take, and the start from the main
// window's "Mix in sound", which runs the chosen mixer or sends its job to the batch editor.
#ifndef FRONTEND_MIXER_H
#define FRONTEND_MIXER_H

#include <string>

#include "frontend/tool_dialog.h"

struct MixSession : ToolDialogContext {
  std::string Video;   // the file mixed into
  std::string Sound;   // the sound to mix in; "-" removes the track
  std::string Output;  // after a gather for a start: the output name
};

extern const ToolDialogDesc kVexaMixDialog;
extern const ToolDialogDesc kPlimMixDialog;

DialogControls VexaMixDecode(const std::string& switches);
std::string VexaMixEncode(const DialogControls& c);
DialogControls PlimMixDecode(const std::string& switches);
std::string PlimMixEncode(const DialogControls& c);

// The mixer on the main window's selection: a video of the mixer's format and a sound file,
// in either order.
void VexaMixStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run);
void PlimMixStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run);

#endif
