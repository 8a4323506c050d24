// What the two compressor dialogs (Vexa and Plimmer) share beyond their switch tables: the
// session, the output field and hint at init, the gather of the names and the hint, and the
// start from the main window, which runs the compressor or sends its jobs to the batch editor.
#ifndef FRONTEND_COMPRESSOR_DIALOG_H
#define FRONTEND_COMPRESSOR_DIALOG_H

#include <string>
#include <vector>

#include "frontend/commands.h"
#include "frontend/names.h"
#include "frontend/tool_dialog.h"

struct CompressorSession : ToolDialogContext {
  std::string Input;               // the chosen name; a SequenceName after the user's Yes
  std::vector<std::string> Names;  // batch mode: every selected name
  bool Batch;
  // The input/output text: the input name at first (the selection in batch mode); after a
  // gather for a start the input and output names, each quoted when it holds a blank, or in
  // batch mode the output folder.
  std::string InOut;
};

// What tells the two compressors apart.
struct CompressorKind {
  const char* Caption;  // of the dialog's title and of the compressor's start
  ToolFamily Family;
  FileKind OutputKind;
  SwitchSlot Slot;
  std::string FrontEnd::*Hint;  // the hint text, kept from one opening to the next
  int Output, OutputGroup, HintField;
  const ControlGroup* PaletteFile;  // the palette file's boxes and name; null without one
  DialogControls (*Decode)(const std::string& switches);
  std::string (*Encode)(const DialogControls& c);
  // The first field of the table whose value would not read back whole (0: none).
  int (*UnreadableField)(const DialogControls& c);
};

std::string CompressorTitle(const CompressorKind& kind, const ToolDialogContext* context);
// The switches, the hint, and the output: the input given the output kind, or in batch mode
// the folder (and "Run" disabled).
DialogControls CompressorInit(const CompressorKind& kind, ToolDialogContext* context);
// Rebuilds the switch string and takes the hint and, for a start, the names from the controls;
// false (the user told why) keeps the dialog open.
bool CompressorGather(const CompressorKind& kind, CompressorSession* s, const DialogControls& c,
                      bool forStart);
// The compressor's button of the main window on its selection.
void CompressorStart(const CompressorKind& kind, const ToolDialogDesc& desc, FrontEnd& fe,
                     const std::string& selection, ToolDialogRunner run);

#endif
