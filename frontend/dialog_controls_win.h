// The Windows side every tool dialog shares: moving a ControlState in and out of a dialog's
// controls, filling combo boxes, centring on the owner, the popup menus beside a button, and
// ending a dialog that may run modal (the program) or modeless (a test program).
#ifndef FRONTEND_DIALOG_CONTROLS_WIN_H
#define FRONTEND_DIALOG_CONTROLS_WIN_H

#include <windows.h>

#include <string>
#include <vector>

#include "frontend/dialog_state.h"
#include "frontend/front_end.h"

// Shows items as a popup menu beside the button, `checked` marked; the chosen index, or -1
// when the menu was dismissed.
using MenuChooser = s32 (*)(HWND dialog, int button, const std::vector<std::string>& items,
                            s32 checked);
s32 PopupMenuBeside(HWND dialog, int button, const std::vector<std::string>& items, s32 checked);

// What a tool dialog's procedure needs besides its own state.
struct ToolDialogHost {
  FrontEnd* Fe;
  // Made with CreateDialogParam: ending only records the code (a test destroys the window).
  bool Modeless;
  s32 EndCode;                 // the id the dialog ended with; -1 while it runs
  MenuChooser ChooseFromMenu;  // null: PopupMenuBeside
};
void ToolDialogEnd(HWND dialog, ToolDialogHost* host, s32 code);
s32 ToolDialogMenu(HWND dialog, ToolDialogHost* host, int button,
                   const std::vector<std::string>& items, s32 checked);

// The procedure's record of a dialog, kept in DWLP_USER from WM_INITDIALOG on.
template <typename Window>
Window* DialogWindowOf(HWND dialog, UINT msg, LPARAM lp) {
  if (msg == WM_INITDIALOG) SetWindowLongPtrA(dialog, DWLP_USER, lp);
  return reinterpret_cast<Window*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// Whether a WM_COMMAND is a button's click (edit fields send their changes with their id).
bool IsClick(WPARAM wp);
bool IsEnabledOrAbsent(HWND dialog, int id);
// Centres the dialog on its owner (on the screen without one).
void CentreOnOwner(HWND dialog);

// The messages every tool dialog's procedure handles: at WM_INITDIALOG the record is kept,
// the dialog centred and `init` run; every click goes to `command`, but for a disabled
// control (Enter still sends the id of a disabled default button).
template <typename Window>
INT_PTR ToolDialogMessage(HWND dialog, UINT msg, WPARAM wp, LPARAM lp, void (*init)(HWND, Window*),
                          void (*command)(HWND, Window*, int)) {
  Window* w = DialogWindowOf<Window>(dialog, msg, lp);
  if (!w) return FALSE;
  switch (msg) {
    case WM_INITDIALOG:
      CentreOnOwner(dialog);
      init(dialog, w);
      return TRUE;
    case WM_COMMAND:
      if (IsClick(wp) && IsEnabledOrAbsent(dialog, LOWORD(wp))) command(dialog, w, LOWORD(wp));
      return TRUE;
  }
  return FALSE;
}

// Writes every control of `after` that differs from `before` (all of them without before).
void ApplyControls(HWND dialog, const ControlState* before, const ControlState& after);
// Reads back the texts, checks and selections of the ids the state holds.
void ReadControls(HWND dialog, ControlState* state);
void FillCombo(HWND dialog, int id, const std::vector<std::string>& items);

// Runs a state change: the controls read, the change made, what changed written back.
template <typename Change>
void ChangeControls(HWND dialog, ControlState* state, const Change& change) {
  ReadControls(dialog, state);
  const ControlState before = *state;
  change();
  ApplyControls(dialog, &before, *state);
}

// A modal dialog on the frame window from one of the program's templates; the code it ended
// with (-1 when it could not be made).
s32 RunModal(FrontEnd& fe, const char* templateName, DLGPROC proc, void* window);

#endif
