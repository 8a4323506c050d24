#include "frontend/tool_dialog_win.h"

#include <string>
#include <vector>

namespace {

// Where a button's popup menu opens: this far right of its left edge and up from its top.
const int kMenuOffset = 16;

template <typename V>
bool SameAt(const std::map<int, V>& before, int id, const V& value) {
  const auto it = before.find(id);
  return it != before.end() && it->second == value;
}

// Only what changed, so a field's caret and selection stay where the user left them.
void ApplyChanges(HWND dialog, const DialogControls& before, const DialogControls& after) {
  DialogControls changed;
  for (const auto& e : after.Checks)
    if (!SameAt(before.Checks, e.first, e.second)) changed.Checks.insert(e);
  for (const auto& e : after.Texts)
    if (!SameAt(before.Texts, e.first, e.second)) changed.Texts.insert(e);
  for (const auto& e : after.Selections)
    if (!SameAt(before.Selections, e.first, e.second)) changed.Selections.insert(e);
  for (const auto& e : after.Enabled)
    if (!SameAt(before.Enabled, e.first, e.second)) changed.Enabled.insert(e);
  ToolDialogApply(dialog, changed);
}

std::string WindowText(HWND w) {
  const int n = GetWindowTextLengthA(w);
  if (n <= 0) return std::string();
  std::vector<char> text(size_t(n) + 1);
  const int got = GetWindowTextA(w, text.data(), n + 1);
  return std::string(text.data(), size_t(got > 0 ? got : 0));
}

// The text before a field in the template's order (its label, or the box it goes with),
// without the '&' that marks a key; empty when no label stands there.
std::string LabelOf(HWND dialog, int id) {
  HWND field = GetDlgItem(dialog, id);
  HWND before = field ? GetWindow(field, GW_HWNDPREV) : nullptr;
  if (!before) return std::string();
  char cls[16] = "";
  GetClassNameA(before, cls, sizeof cls);
  if (lstrcmpiA(cls, "Static") != 0 && lstrcmpiA(cls, "Button") != 0) return std::string();
  const std::string text = WindowText(before);
  std::string label;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && ++i == text.size()) break;
    label += text[i];
  }
  return label;
}

void CentreOnOwner(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  RECT area, box;
  if (owner && IsWindowVisible(owner))
    GetWindowRect(owner, &area);
  else
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  GetWindowRect(dialog, &box);
  const int w = box.right - box.left, h = box.bottom - box.top;
  int x = area.left + (area.right - area.left - w) / 2;
  int y = area.top + (area.bottom - area.top - h) / 2;
  // Never off the top-left of the screen, where the caption could not be reached.
  RECT screen;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
  if (x < screen.left) x = screen.left;
  if (y < screen.top) y = screen.top;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void FillCombos(HWND dialog, const ToolDialogDesc& desc) {
  for (size_t i = 0; i < desc.ComboCount; ++i) {
    const ToolDialogCombo& combo = desc.Combos[i];
    HWND box = GetDlgItem(dialog, combo.Id);
    if (!box) continue;
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    for (size_t e = 0; e < combo.Count; ++e)
      SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(combo.Entries[e]));
    if (combo.WideDropDown) {
      RECT r;
      GetWindowRect(box, &r);
      SendMessageA(box, CB_SETDROPPEDWIDTH, WPARAM((r.right - r.left) * 3 / 2), 0);
    }
  }
}

const ToolDialogMenu* MenuOf(const ToolDialogDesc& desc, int button) {
  for (size_t i = 0; i < desc.MenuCount; ++i)
    if (desc.Menus[i].Button == button) return &desc.Menus[i];
  return nullptr;
}

// The popup beside the button with the current choice checked; the new choice, or -1 when
// the menu is dismissed.
s32 ShowPopupMenu(HWND dialog, const ToolDialogMenu& menu, s32 current) {
  HMENU popup = CreatePopupMenu();
  if (!popup) return -1;
  for (size_t i = 0; i < menu.Count; ++i)
    AppendMenuA(popup, MF_STRING | (s32(i) == current ? MF_CHECKED : 0), UINT_PTR(i + 1),
                menu.Entries[i]);
  RECT r = {0, 0, 0, 0};
  GetWindowRect(GetDlgItem(dialog, menu.Button), &r);
  const int chosen =
      int(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, r.left + kMenuOffset,
                         r.top - kMenuOffset, 0, dialog, nullptr));
  DestroyMenu(popup);
  return chosen - 1;
}

void End(HWND dialog, ToolDialogWindow* w, s32 result) {
  w->Result = result;
  w->Context->Window = nullptr;
  if (w->Modal)
    EndDialog(dialog, result);
  else
    ShowWindow(dialog, SW_HIDE);
}

void OnInit(HWND dialog, ToolDialogWindow* w) {
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(w));
  w->Context->Window = dialog;
  w->Result = kToolDialogStays;
  FillCombos(dialog, *w->Desc);
  SetWindowTextA(dialog, w->Desc->Title(w->Context).c_str());
  w->Shown = w->Desc->Init(w->Context);
  for (const auto& e : w->Shown.Texts) w->Shown.Labels[e.first] = LabelOf(dialog, e.first);
  ToolDialogApply(dialog, w->Shown);
  CentreOnOwner(dialog);
}

// Clicks of buttons and new choices in combo boxes reach the dialog's commands; edits'
// notifications do not.
bool IsCommand(HWND control, UINT code) {
  if (!control) return code == 0;  // a key of the dialog (Enter, Esc)
  char cls[16] = "";
  GetClassNameA(control, cls, sizeof cls);
  if (lstrcmpiA(cls, "ComboBox") == 0) return code == CBN_SELCHANGE;
  return lstrcmpiA(cls, "Button") == 0 && code == BN_CLICKED;
}

void OnCommand(HWND dialog, ToolDialogWindow* w, int id) {
  DialogControls c = w->Shown;
  ToolDialogRead(dialog, &c);
  const DialogControls before = c;
  if (const ToolDialogMenu* menu = MenuOf(*w->Desc, id)) {
    // A dismissed menu keeps the choice and changes nothing.
    const s32 chosen = ShowPopupMenu(dialog, *menu, MenuChoice(c, id));
    if (chosen < 0) return;
    c.Menus[id] = chosen;
  }
  const s32 result = w->Desc->Command(w->Context, id, &c);
  ApplyChanges(dialog, before, c);
  c.Labels = before.Labels;  // the template's labels stay what they are (Defaults runs Init)
  w->Shown = c;
  if (result != kToolDialogStays) End(dialog, w, result);
}

// A disabled control does nothing, though Enter still sends the id of a disabled default
// button.
bool IsEnabledOrAbsent(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  return !control || IsWindowEnabled(control);
}

}  // namespace

INT_PTR CALLBACK ToolDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  ToolDialogWindow* w = reinterpret_cast<ToolDialogWindow*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(dialog, reinterpret_cast<ToolDialogWindow*>(lp));
      return TRUE;
    case WM_COMMAND:
      if (!w || w->Busy || w->Result != kToolDialogStays) return FALSE;
      if (!IsCommand(reinterpret_cast<HWND>(lp), HIWORD(wp))) return FALSE;
      if (!IsEnabledOrAbsent(dialog, LOWORD(wp))) return TRUE;
      w->Busy = true;
      OnCommand(dialog, w, LOWORD(wp));
      w->Busy = false;
      return TRUE;
  }
  return FALSE;
}

s32 ToolDialogRun(const ToolDialogDesc& desc, ToolDialogContext* context) {
  ToolDialogWindow w{&desc, context, true, false, kToolDialogStays, {}};
  const FrontEnd& fe = *context->Fe;
  const INT_PTR result =
      DialogBoxParamA(static_cast<HINSTANCE>(fe.Instance), desc.Template,
                      static_cast<HWND>(fe.Frame), ToolDialogProc, reinterpret_cast<LPARAM>(&w));
  context->Window = nullptr;
  return s32(result);
}

HWND ToolDialogCreate(ToolDialogWindow* w, HWND owner) {
  w->Modal = false;
  w->Busy = false;
  return CreateDialogParamA(static_cast<HINSTANCE>(w->Context->Fe->Instance), w->Desc->Template,
                            owner, ToolDialogProc, reinterpret_cast<LPARAM>(w));
}

void ToolDialogApply(HWND dialog, const DialogControls& c) {
  for (const auto& e : c.Checks)
    CheckDlgButton(dialog, e.first, e.second ? BST_CHECKED : BST_UNCHECKED);
  for (const auto& e : c.Texts) SetDlgItemTextA(dialog, e.first, e.second.c_str());
  for (const auto& e : c.Selections)
    SendDlgItemMessageA(dialog, e.first, CB_SETCURSEL, WPARAM(e.second), 0);
  for (const auto& e : c.Enabled) {
    HWND control = GetDlgItem(dialog, e.first);
    if (control) EnableWindow(control, e.second);
  }
}

void ToolDialogRead(HWND dialog, DialogControls* c) {
  // A control the template lacks keeps its value.
  for (auto& e : c->Checks)
    if (GetDlgItem(dialog, e.first)) e.second = IsDlgButtonChecked(dialog, e.first) == BST_CHECKED;
  for (auto& e : c->Texts)
    if (HWND control = GetDlgItem(dialog, e.first)) e.second = WindowText(control);
  for (auto& e : c->Selections)
    if (GetDlgItem(dialog, e.first))
      e.second = s32(SendDlgItemMessageA(dialog, e.first, CB_GETCURSEL, 0, 0));
  for (auto& e : c->Enabled)
    if (HWND control = GetDlgItem(dialog, e.first)) e.second = IsWindowEnabled(control) != FALSE;
}

void ToolDialogCentre(HWND dialog) { CentreOnOwner(dialog); }
