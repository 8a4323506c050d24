// The converter dialog (template VEXACONV): its switch string VexaConv read into the controls
// and written back, the output type that decides the output's kind and which groups of
// controls are in use, and the start from "Convert a file", which runs the converter or sends
// its jobs to the batch editor.
#ifndef FRONTEND_CONVERTER_H
#define FRONTEND_CONVERTER_H

#include <map>
#include <string>
#include <vector>

#include "frontend/names.h"
#include "frontend/tool_dialog.h"

// Output types, in the order of the "Output type..." menu. A type above Default gives the
// output kind type + 2 (kKindAvi up to kKindPng).
enum ConvOutputType : s32 {
  kConvDefault,
  kConvAvi,
  kConvWav,
  kConvFlc,
  kConvBmp,
  kConvGif,
  kConvJpeg,
  kConvTga,
  kConvTiff,
  kConvPcx,
  kConvPng,
  kConvOutputTypeCount
};
extern const char* const kConvOutputTypeEntries[kConvOutputTypeCount];

struct ConvSession : ToolDialogContext {
  std::string Input;               // the chosen name; a SequenceName after the user's Yes
  std::vector<std::string> Names;  // batch mode: every selected name
  bool Batch;
  std::string Output;  // the proposed output name; after a gather for a start, the output
  FileKind Kind;       // the output's kind, from the output type and the groups in use
};

extern const ToolDialogDesc kVexaConvDialog;

// The controls as a switch string sets them (the scaling type lands in Menus under the
// "Scaling type..." button), and the switch string they give.
DialogControls VexaConvDecode(const std::string& switches);
std::string VexaConvEncode(const DialogControls& c);

// What the enable logic makes of the dialog: the enabled flag of every id of the video,
// palette and audio groups, the output kind, and the output field's text (outside batch mode
// the field's name given the kind, with "New_" in front exactly when that would be the
// input's own name). The output type is the choice of the "Output type..." menu.
struct ConvEnableResult {
  std::map<int, bool> Enabled;
  FileKind Kind;
  std::string Output;
};
ConvEnableResult VexaConvDlgEnableOf(const ConvSession& s, const DialogControls& c);
// Applies the enable logic to the controls and the session's output kind.
void VexaConvDlgEnable(ConvSession* s, DialogControls* c);
// A choice of the output type menu, and what it implies for the groups in use.
void VexaConvDlgChooseOutputType(ConvSession* s, DialogControls* c, s32 type);

// "Convert a file" on the main window's selection.
void VexaConvStart(FrontEnd& fe, const std::string& selection, ToolDialogRunner run);

#endif
