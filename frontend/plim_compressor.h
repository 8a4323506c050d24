// The Plimmer compressor dialog (template PLMCOMP): its switch string PlimComp in and out of
// the controls, the enabling of its fields, its buttons, and its start from the main window's
// "Plim" button: the selection, the dialog, the hint file, then the compressor or the batch
// editor. The dialog itself is run by the caller (the Windows dialog, or a test's script).
#ifndef FRONTEND_PLIM_COMPRESSOR_H
#define FRONTEND_PLIM_COMPRESSOR_H

#include <functional>
#include <string>
#include <vector>

#include "frontend/dialog_state.h"
#include "frontend/front_end.h"

extern const char kPlimCompCaption[];
extern const char kPlimCompDefaults[];  // what "Defaults" sets the switch string to

struct PlimCompDialog {
  std::string Input;               // the chosen input (a SequenceName when the user chose one)
  std::vector<std::string> Names;  // batch mode: every selected name
  bool Batch;
  ControlState Controls;
  s32 ScalingType;  // 0 to 2, chosen with the "Scaling type..." menu
  // Gathered for the main buttons: the input and output names, each quoted when it holds a
  // blank, or in batch mode the output folder.
  std::string InOut;
};

// The codec: every control the switch string sets, and the string the controls give, in the
// dialog's fixed order. Switches the dialog does not know are dropped.
void PlimCompDecode(const std::string& switches, ControlState* state, s32* scalingType);
std::string PlimCompEncode(const ControlState& state, s32 scalingType);

// Init: the caption, the output field (the input given the Plimmer extension, or the folder in
// batch mode), the hint, the switches, the enabling.
void PlimCompDlgInit(FrontEnd& fe, PlimCompDialog* d);
// The rate fields follow their boxes; the audio settings follow "Compress audio:".
void PlimCompDlgEnable(PlimCompDialog* d);
void PlimCompDlgEnableAudio(ControlState* state);
// A click on a box or button that changes other controls (after the click itself).
void PlimCompDlgClicked(PlimCompDialog* d, s32 id);
// Keeps the switch string and the hint; with names (the main buttons) the output is needed
// first. False, after telling the user, keeps the dialog open.
bool PlimCompDlgGather(FrontEnd& fe, PlimCompDialog* d, bool names);
// "Defaults": the string back to "/l104", the hint gone, every control at its default.
void PlimCompDlgDefaults(FrontEnd& fe, PlimCompDialog* d);

// Runs the dialog on d and gives the id it ended with (1, 620 or 2).
using PlimCompRun = std::function<s32(FrontEnd& fe, PlimCompDialog& d)>;
void PlimCompStartWith(FrontEnd& fe, const std::string& selection, const PlimCompRun& run);

#endif
