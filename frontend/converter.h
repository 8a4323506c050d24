// The converter dialog (template VEXACONV): its switch string VexaConv in and out of the
// controls, the output type that decides the output's kind and which groups of controls are
// in use, and its start from "Convert a file": the selection, the dialog, then the converter
// or the batch editor. The dialog itself is run by the caller.
#ifndef FRONTEND_CONVERTER_H
#define FRONTEND_CONVERTER_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "frontend/dialog_state.h"
#include "frontend/front_end.h"
#include "frontend/names.h"

extern const char kConvCaption[];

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
extern const std::vector<std::string> kConvOutputTypeItems;

struct ConvDialog {
  std::string Input;               // the chosen input (a SequenceName when the user chose one)
  std::vector<std::string> Names;  // batch mode: every selected name
  bool Batch;
  std::string Output;  // the proposed output name; gathered, with its kind's extension
  FileKind Kind;       // the output's kind, from the output type and the groups in use
  s32 OutputType;      // ConvOutputType
  ControlState Controls;
  s32 ScalingType;  // 0 to 2, chosen with the "Scaling type..." menu
};

void VexaConvDecode(const std::string& switches, ControlState* state, s32* scalingType);
std::string VexaConvEncode(const ControlState& state, s32 scalingType);

// What the enable logic makes of the dialog: the enabled flag of every id of the video,
// palette and audio groups, the output kind, and the output field's text (outside batch mode
// the field's name given the kind, with "New_" in front exactly when that would be the
// input's own name).
struct ConvEnableResult {
  std::map<s32, bool> Enabled;
  FileKind Kind;
  std::string Output;
};
ConvEnableResult VexaConvEnableOf(const ConvDialog& d);
// Applies the enable logic to the dialog.
void VexaConvDlgEnable(ConvDialog* d);

// Init: the caption, the output field (the folder in batch mode), the switches, the enabling.
void VexaConvDlgInit(FrontEnd& fe, ConvDialog* d);
// A choice of the output type menu, and what it implies for the groups in use.
void VexaConvDlgChooseOutputType(ConvDialog* d, s32 type);
// A click on a box (after the click itself): the output type and the enabling follow it.
void VexaConvDlgClicked(ConvDialog* d, s32 id);
// Keeps the switch string; with names (the main buttons) the output is needed first. False,
// after telling the user, keeps the dialog open.
bool VexaConvDlgGather(FrontEnd& fe, ConvDialog* d, bool names);
// "Defaults": an empty switch string and every control at its default; the output type stays.
void VexaConvDlgDefaults(FrontEnd& fe, ConvDialog* d);
// The browse buttons of the output and the palette file.
void VexaConvDlgBrowseOutput(FrontEnd& fe, void* owner, ConvDialog* d);
void VexaConvDlgBrowsePalette(FrontEnd& fe, void* owner, ConvDialog* d);

using ConvRun = std::function<s32(FrontEnd& fe, ConvDialog& d)>;
void VexaConvStartWith(FrontEnd& fe, const std::string& selection, const ConvRun& run);

#endif
