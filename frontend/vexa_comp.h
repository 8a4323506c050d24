// The Vexa compressor's dialog (template VEXACOMP): its switch string read into the controls
// and written back from them, the output name and hint it takes, and the start from the main
// window's "Vexa" button, which runs the compressor or sends its jobs to the batch editor.
#ifndef FRONTEND_VEXA_COMP_H
#define FRONTEND_VEXA_COMP_H

#include <string>
#include <vector>

#include "frontend/compressor_dialog.h"
#include "frontend/tool_dialog.h"

extern const ToolDialogDesc kVexaCompDialog;
// The entries of "Scaling compression:" (the /i value modulo 100).
extern const char* const kVexaCompScalingEntries[6];

// The controls as a switch string sets them (the enables included; the scaling type lands in
// Menus under the "Scaling type..." button), and the switch string they give.
DialogControls VexaCompDecode(const std::string& switches);
std::string VexaCompEncode(const DialogControls& c);
// Which fields are in use: the chosen data rate and peak fields, the audio settings.
void VexaCompEnable(DialogControls* c);

// The "Vexa" button of the main window on its selection.
void VexaCompStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run);

#endif
