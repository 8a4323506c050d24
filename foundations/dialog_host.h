// The dialog host: a tool's dialog on the calling thread and its work in a second thread. The
// exported functions (QORDialogInit ... QORDialogSetTimer) are declared in qorutil.h.
#ifndef FOUNDATIONS_DIALOG_HOST_H
#define FOUNDATIONS_DIALOG_HOST_H

#include "qor_types.h"
#include "qorutil.h"

// A message box of the tool: owned by the dialog (or, without one, by the parent given to
// QORDialogInit) and captioned with the dialog's caption. type is the box's MB_ flags; the
// result is the button pressed (IDYES, IDNO, ...).
s32 DialogHostBox(const char* text, u32 type);

#endif
