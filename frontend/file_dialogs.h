// The Open, Save and folder dialogs the tool dialogs run, and the check of a typed name. Each
// puts the process's current folder back to the browser's folder afterwards.
#ifndef FRONTEND_FILE_DIALOGS_H
#define FRONTEND_FILE_DIALOGS_H

#include <string>

#include "frontend/front_end.h"
#include "frontend/names.h"
#include "qor_types.h"

// The top bit of FrontEndOpenDialog's filter index: several files may be chosen.
const u32 kOpenMultiSelect = 0x80000000u;

// Proposes the name with the kind's extension ("New_" in front when that is the name itself);
// on a choice the name is the chosen one.
bool FrontEndSaveDialog(FrontEnd& fe, std::string* name, FileKind kind, const std::string& title,
                        void* owner);
bool FrontEndChooseFolder(FrontEnd& fe, void* owner, const std::string& title, std::string* folder);
// Input names from the main filter list (index 1 to 6, with kOpenMultiSelect): one name made
// relative to the browser's folder, or a list of several.
bool FrontEndOpenDialog(FrontEnd& fe, u32 filterIndex, std::string* list, const std::string& title,
                        void* owner);

// A file name typed into a field may not hold a double quote, which would end the name in a
// command line; false after telling the user.
bool FrontEndCheckNameField(FrontEnd& fe, const std::string& text);

#endif
