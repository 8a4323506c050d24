/*
 * Moves a ControlState between memory and a dialog's window controls, and supplies the menu,
 * placement and ending steps around it. ReadControls refreshes the ids the state already holds;
 * after a change, ApplyControls compares the new state with the copy taken before it and writes
 * the differences. Menus and endings go through the ToolDialogHost, whose fields decide which menu
 * function runs and whether EndDialog is called.
 */
#include "frontend/dialog_controls_win.h"

namespace {

// Where the popup menus open: right of the button's left edge and above its top.
const int kMenuOffset = 16;

std::string WindowText(HWND control) {
  const int length = GetWindowTextLengthA(control);
  if (length <= 0) return "";
  // One more than the length, because GetWindowTextA also stores the terminating zero.
  std::vector<char> text(size_t(length) + 1);
  GetWindowTextA(control, text.data(), length + 1);
  return text.data();
}

}  // namespace

s32 PopupMenuBeside(HWND dialog, int button, const std::vector<std::string>& items, s32 checked) {
  RECT r = {0, 0, 0, 0};
  GetWindowRect(GetDlgItem(dialog, button), &r);
  HMENU menu = CreatePopupMenu();
  if (!menu) return -1;
  // Item ids start at 1 because TrackPopupMenu with TPM_RETURNCMD returns 0 for a dismissed menu.
  // Subtracting 1 at the end turns id 3 into index 2 and a dismissal into -1.
  for (size_t i = 0; i < items.size(); ++i)
    AppendMenuA(menu, MF_STRING | (s32(i) == checked ? MF_CHECKED : 0), UINT_PTR(i + 1),
                items[i].c_str());
  const int chosen =
      int(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_LEFTBUTTON, r.left + kMenuOffset,
                         r.top - kMenuOffset, 0, dialog, nullptr));
  DestroyMenu(menu);
  return chosen - 1;
}

void ToolDialogEnd(HWND dialog, ToolDialogHost* host, s32 code) {
  // Recorded in both modes, since a modeless dialog has no other way to report its code; EndDialog
  // is only for dialogs made by the modal call.
  host->EndCode = code;
  if (!host->Modeless) EndDialog(dialog, code);
}

s32 ToolDialogMenu(HWND dialog, ToolDialogHost* host, int button,
                   const std::vector<std::string>& items, s32 checked) {
  return (host->ChooseFromMenu ? host->ChooseFromMenu : PopupMenuBeside)(dialog, button, items,
                                                                         checked);
}

void ApplyControls(HWND dialog, const ControlState* before, const ControlState& after) {
  if (!after.Title.empty() && (!before || before->Title != after.Title))
    SetWindowTextA(dialog, after.Title.c_str());
  // Unchanged texts are skipped, because setting an edit field's text again would move its caret
  // and send change notifications.
  for (const auto& t : after.Texts) {
    if (before) {
      const auto was = before->Texts.find(t.first);
      if (was != before->Texts.end() && was->second == t.second) continue;
    }
    SetDlgItemTextA(dialog, t.first, t.second.c_str());
  }
  for (const auto& c : after.Checks)
    if (!before || !before->Checks.count(c.first) || IsChecked(*before, c.first) != c.second)
      CheckDlgButton(dialog, c.first, c.second ? BST_CHECKED : BST_UNCHECKED);
  // The combo must have its items by now: CB_SETCURSEL with an index past the end clears the
  // selection.
  for (const auto& s : after.Choices)
    if (!before || !before->Choices.count(s.first) || ChoiceOf(*before, s.first) != s.second)
      SendDlgItemMessageA(dialog, s.first, CB_SETCURSEL, WPARAM(s.second), 0);
  // Compared with the window itself and not with `before`, so a control enabled or disabled by
  // other means is also brought in line.
  for (const auto& e : after.Enabled) {
    HWND control = GetDlgItem(dialog, e.first);
    if (control && (IsWindowEnabled(control) != FALSE) != e.second) EnableWindow(control, e.second);
  }
}

// An id without a control in this dialog keeps its stored value, so a state may hold more than the
// template shows.
void ReadControls(HWND dialog, ControlState* state) {
  for (auto& t : state->Texts)
    if (HWND control = GetDlgItem(dialog, t.first)) t.second = WindowText(control);
  for (auto& c : state->Checks)
    if (GetDlgItem(dialog, c.first)) c.second = IsDlgButtonChecked(dialog, c.first) == BST_CHECKED;
  for (auto& s : state->Choices)
    if (GetDlgItem(dialog, s.first))
      s.second = s32(SendDlgItemMessageA(dialog, s.first, CB_GETCURSEL, 0, 0));
}

void FillCombo(HWND dialog, int id, const std::vector<std::string>& items) {
  SendDlgItemMessageA(dialog, id, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items)
    SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void CentreOnOwner(HWND dialog) {
  RECT self, around;
  GetWindowRect(dialog, &self);
  HWND owner = GetWindow(dialog, GW_OWNER);
  // Without an owner the work area stands in for its rectangle, so the centring below is the same
  // for both cases.
  if (!owner || !GetWindowRect(owner, &around))
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &around, 0);
  const LONG width = self.right - self.left, height = self.bottom - self.top;
  LONG x = around.left + (around.right - around.left - width) / 2;
  LONG y = around.top + (around.bottom - around.top - height) / 2;
  // Kept on the screen, its caption first.
  RECT screen;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
  // Right and bottom are limited before left and top. With a work area from 0 to 1024 and a width
  // of 1100, x first becomes -76 and then 0, which keeps the left edge visible.
  if (x + width > screen.right) x = screen.right - width;
  if (y + height > screen.bottom) y = screen.bottom - height;
  if (x < screen.left) x = screen.left;
  if (y < screen.top) y = screen.top;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool IsClick(WPARAM wp) { return HIWORD(wp) == BN_CLICKED; }

bool IsEnabledOrAbsent(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // An absent control counts as enabled, so an id sent without a button, such as Cancel from the
  // Esc key, still reaches the command function.
  return !control || IsWindowEnabled(control);
}

s32 RunModal(FrontEnd& fe, const char* templateName, DLGPROC proc, void* window) {
  return s32(DialogBoxParamA(static_cast<HINSTANCE>(fe.Instance), templateName,
                             static_cast<HWND>(fe.Frame), proc, reinterpret_cast<LPARAM>(window)));
}
