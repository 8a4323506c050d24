// The Vexa audio mixer's dialog (template VEXAMIX): its switch string read into the controls
// and written back, the sound and output names it takes, and the start from the main window's
// "Mix in sound" button, which runs the mixer or sends its job to the batch editor.
#ifndef FRONTEND_VEXA_MIX_H
#define FRONTEND_VEXA_MIX_H

#include <string>

#include "frontend/tool_dialog.h"

struct VexaMixSession : ToolDialogContext {
  std::string Video;   // a Vexa file
  std::string Sound;   // the sound to mix in; "-" removes the track
  std::string Output;  // after a gather: the output name
};

extern const ToolDialogDesc kVexaMixDialog;

DialogControls VexaMixDecode(const std::string& switches);
std::string VexaMixEncode(const DialogControls& c);

// The Open dialog of the sound to mix in ("All sound files"); the mixers of both formats use
// it. True with the chosen name.
bool MixDlgBrowseSound(ToolDialogContext* context, std::string* sound);

// The mixer on the main window's selection: a Vexa file and a sound file, in either order.
void VexaMixStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run);

#endif
