// What the tool dialogs do besides reading and writing their controls: the browse buttons
// (over the front end's file dialogs), the checks of the names a tool's command line takes,
// the selection a tool starts on, and sending a dialog's jobs to the batch editor.
#ifndef FRONTEND_DIALOG_ACTIONS_H
#define FRONTEND_DIALOG_ACTIONS_H

#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "frontend/names.h"
#include "frontend/tool_dialog.h"

// In batch mode the output group box reads this, and the output browse chooses a folder.
extern const char kBatchOutputGroupText[];

// The output browse: in batch mode the folder chooser; otherwise the Save dialog of the kind
// on the field's name without its extension (so the proposal has the kind's extension and no
// "New_"). A choice replaces the field.
bool DialogBrowseOutput(ToolDialogContext* context, DialogControls* c, int field, bool batch,
                        FileKind kind, const char* title);
// A palette file from the graphics files, into the field.
bool DialogBrowsePalette(ToolDialogContext* context, DialogControls* c, int field);
// The mixers' sound browse: one file of the sound files, into the field.
bool MixDlgBrowseSound(ToolDialogContext* context, DialogControls* c, int field);

// A name typed into a field of a command line: false, after telling the user, when it holds
// a double quote.
bool DialogNameFieldIsSafe(const ToolDialogContext* context, const DialogControls& c, int field);
// The output field for a main button: false, after telling the user, when it is empty
// (`missing` says so) or holds a double quote.
bool DialogOutputChosen(const ToolDialogContext* context, const DialogControls& c, int field,
                        const char* missing);
// The palette file name goes into the switch string: checked the same way while "File:" is.
bool DialogPaletteNameIsSafe(const ToolDialogContext* context, const DialogControls& c,
                             const ControlGroup& paletteFile);

// A tool's selection: one name, offered as a sequence when it is one of numbered files, or
// several names the user chose to batch process (all of them in batchNames; input is the
// first). False, after telling the user, otherwise.
bool DialogTakeSelection(FrontEnd& fe, const std::string& selection, std::string* input,
                         std::vector<std::string>* batchNames, bool* batch);

// The folder line, then the jobs, each sent to the batch editor; the rest is dropped when one
// is not taken.
void SendBatchLines(FrontEnd& fe, const std::vector<std::string>& jobs);

// The name given the kind's extension when it has none.
std::string WithExtension(const std::string& name, FileKind kind);

#endif
