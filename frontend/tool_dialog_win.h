// The window layer of the tool dialogs: one dialog procedure for every ToolDialogDesc. It
// fills the combo boxes, moves the DialogControls into the controls and back, shows the
// buttons' popup menus and ends the dialog with the result the dialog's commands give.
#ifndef FRONTEND_TOOL_DIALOG_WIN_H
#define FRONTEND_TOOL_DIALOG_WIN_H

#include <windows.h>

#include "frontend/tool_dialog.h"

// One dialog window and what it shows. Result stays kToolDialogStays until a command ends it.
struct ToolDialogWindow {
  const ToolDialogDesc* Desc;
  ToolDialogContext* Context;
  bool Modal;
  bool Busy;  // inside a command: what arrives meanwhile (from a box's loop) is not taken
  s32 Result;
  DialogControls Shown;  // the ids the dialog reads back, with their values as last set
};

INT_PTR CALLBACK ToolDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Modal on the frame window and centred on it; the dialog's result (-1 when it could not be
// made). A ToolDialogRunner.
s32 ToolDialogRun(const ToolDialogDesc& desc, ToolDialogContext* context);
// The same dialog without a modal loop (the tests drive it); w must outlive the window, which
// hides itself when a command ends it.
HWND ToolDialogCreate(ToolDialogWindow* w, HWND owner);

// Centres a dialog on its owner (on the work area without a visible owner), never off the
// top-left of the screen.
void ToolDialogCentre(HWND dialog);

// The controls' values into the controls, and back (only the ids the record holds; Menus are
// not controls and stay).
void ToolDialogApply(HWND dialog, const DialogControls& c);
void ToolDialogRead(HWND dialog, DialogControls* c);

#endif
