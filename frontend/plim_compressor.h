// The Plimmer compressor's dialog (template PLMCOMP): its switch string PlimComp read into the
// controls and written back, the enabling of its fields, the output name and hint it takes,
// and the start from the main window's "Plim" button, which runs the compressor or sends its
// jobs to the batch editor.
#ifndef FRONTEND_PLIM_COMPRESSOR_H
#define FRONTEND_PLIM_COMPRESSOR_H

#include <string>
#include <vector>

#include "frontend/compressor_dialog.h"
#include "frontend/tool_dialog.h"

extern const char kPlimCompDefaults[];  // what "Defaults" sets the switch string to

extern const ToolDialogDesc kPlimCompDialog;

// The controls as a switch string sets them (the enables included; the scaling type lands in
// Menus under the "Scaling type..." button), and the switch string they give.
DialogControls PlimCompDecode(const std::string& switches);
std::string PlimCompEncode(const DialogControls& c);
// Which fields are in use: the chosen rate and peak fields, the audio settings.
void PlimCompDlgEnable(DialogControls* c);
// The audio settings follow "Compress audio:".
void PlimCompDlgEnableAudio(DialogControls* c);

// The "Plim" button of the main window on its selection.
void PlimCompStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run);

#endif
