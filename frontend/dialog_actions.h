// What the tool dialogs do besides reading and writing their controls: the browse buttons
// (over the front end's file dialogs), the caption, the texts of batch mode, and sending a
// dialog's jobs to the batch editor.
#ifndef FRONTEND_DIALOG_ACTIONS_H
#define FRONTEND_DIALOG_ACTIONS_H

#include <string>
#include <vector>

#include "frontend/dialog_state.h"
#include "frontend/front_end.h"
#include "frontend/names.h"

// In batch mode the output group box reads this, and the output browse chooses a folder.
extern const char kBatchOutputGroupText[];
extern const char kChooseOutputFolderTitle[];

// "<caption> - <subject> ...".
std::string ToolDialogTitle(const char* caption, const std::string& subject);

// The output browse: in batch mode the folder chooser; otherwise the Save dialog of the kind
// on the field's name without its extension (so the proposal has the kind's extension and no
// "New_"). A choice replaces the field.
bool DialogBrowseOutput(FrontEnd& fe, void* owner, ControlState* state, s32 field, bool batch,
                        FileKind kind, const char* title);
// A palette file from the graphics files, into the field.
bool DialogBrowsePalette(FrontEnd& fe, void* owner, ControlState* state, s32 field);
// The mixers' sound browse: one file of the sound files, into the field.
bool MixDlgBrowseSound(FrontEnd& fe, void* owner, ControlState* state, s32 field);

// A name typed into a field of a command line: false, after telling the user, when it holds
// a double quote.
bool DialogNameFieldIsSafe(FrontEnd& fe, const ControlState& state, s32 field);
// The output field for a main button: false, after telling the user, when it is empty
// (`missing` says so) or holds a double quote.
bool DialogOutputChosen(FrontEnd& fe, const ControlState& state, s32 field, const char* missing);
// The palette file name goes into the switch string: checked the same way while "File:" is.
bool DialogPaletteNameIsSafe(FrontEnd& fe, const ControlState& state, const PaletteFileIds& ids);

// A tool's selection: one name, offered as a sequence when it is one of numbered files, or
// several names the user chose to batch process (all of them in batchNames). False, after
// telling the user, otherwise.
bool DialogTakeSelection(FrontEnd& fe, const std::string& selection, std::string* input,
                         std::vector<std::string>* batchNames, bool* batch);

// The folder line, then the jobs, each sent to the batch editor; the rest is dropped when one
// is not taken.
void SendBatchJobs(FrontEnd& fe, const std::vector<std::string>& jobs);

// The name given the extension when it has none.
std::string WithExtension(const std::string& name, FileKind kind);

#endif
