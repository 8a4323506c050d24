/*
 * Connects a ListEditor to its dialog and gives it list files on disk. WM_INITDIALOG ties a
 * ListEditWindow to the dialog and fills the controls; after that, notifications go through
 * OnCommand, which changes the editor first and then updates the controls from it, unless the
 * command closes the window. The editor holds the data and the controls show it. Busy and Result,
 * both in the ListEditWindow, decide which notifications are acted on.
 */
#include "frontend/list_edit_win.h"

#include <string.h>

#include <vector>

#include "frontend/list_edit_res.h"
#include "frontend/names.h"
#include "frontend/tool_dialog_win.h"
#include "qorutil.h"

namespace {

// Positions match the editor's Fields array, so index i names both a control and its text.
const int kFieldIds[kListEditFieldCount] = {IDC_LE_START, IDC_LE_END, IDC_LE_LOOP};
// ExpandFileName works in a buffer of this size.
const size_t kExpandChars = 256;

// ---- The files

std::string DiskFullName(const std::string& name, const std::string& folder) {
  std::string full = FrontEndJoinFolder(folder, name);
  // The buffer also needs the zero byte, so 255 characters is the longest name expanded; a longer
  // one comes back joined but not expanded.
  if (full.size() >= kExpandChars) return full;
  char buf[kExpandChars];
  memcpy(buf, full.c_str(), full.size() + 1);
  ExpandFileName(buf);
  return buf;
}

bool DiskRead(const std::string& name, std::string* bytes) {
  QORFileHandle* h = QORFileOpen(4096, name.c_str(), QORFILE_READ);
  if (!h) return false;
  const u64 size = QORFileSize(h);
  // The size is checked before it is narrowed to u32 and before memory is taken for it. An empty
  // file succeeds without a read; a short read fails, though bytes has been resized by then.
  bool ok = size <= kListFileLargest;
  if (ok) {
    bytes->assign(size_t(size), '\0');
    ok = size == 0 || QORFileGet(h, &(*bytes)[0], u32(size)) == u32(size);
  }
  QORFileClose(h);
  return ok;
}

bool WriteWhole(const std::string& name, const std::string& bytes) {
  QORFileHandle* h = QORFileCreate(1024, name.c_str());
  if (!h) return false;
  const bool put = bytes.empty() || QORFilePut(h, bytes.data(), u32(bytes.size())) == bytes.size();
  // The close stands first so that it runs even after a failed write, and its own failure counts
  // as a failed write too.
  return QORFileClose(h) && put;
}

bool DiskReplace(const std::string& name, const std::string& bytes) {
  if (name.empty() || bytes.size() > kListFileLargest) return false;
  const size_t cut = name.find_last_of("\\:");
  std::string folder = cut == std::string::npos ? std::string(".") : name.substr(0, cut + 1);
  char temp[MAX_PATH + 1];
  // GetTempFileName takes folders of at most MAX_PATH - 14 characters, and with 0 as its number it
  // creates the file itself, so a failure after this has to delete it. The folder is the target's
  // own because MoveFileEx without MOVEFILE_COPY_ALLOWED can't move a file to another volume.
  if (folder.size() + 14 > MAX_PATH || !GetTempFileNameA(folder.c_str(), "lst", 0, temp))
    return false;
  const bool ok = WriteWhole(temp, bytes) &&
                  MoveFileExA(temp, name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) DeleteFileA(temp);
  return ok;
}

// ---- The window

ListEditWindow* Of(HWND dialog) {
  // Null until OnInit has stored the pointer; a dialog gets messages such as WM_SETFONT before
  // WM_INITDIALOG.
  return reinterpret_cast<ListEditWindow*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

std::string ControlText(HWND control) {
  const int n = GetWindowTextLengthA(control);
  if (n <= 0) return std::string();
  std::vector<char> text(size_t(n) + 1);
  const int got = GetWindowTextA(control, text.data(), n + 1);
  return std::string(text.data(), size_t(got > 0 ? got : 0));
}

// Wide enough to scroll to the end of the longest line.
void SetScrollWidth(HWND box, const std::vector<std::string>& lines) {
  HDC dc = GetDC(box);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(box, WM_GETFONT, 0, 0)));
  LONG widest = 0;
  for (const std::string& line : lines) {
    SIZE size;
    if (GetTextExtentPoint32A(dc, line.c_str(), int(line.size()), &size) && size.cx > widest)
      widest = size.cx;
  }
  SelectObject(dc, old);
  ReleaseDC(box, dc);
  SendMessageA(box, LB_SETHORIZONTALEXTENT, WPARAM(widest + 8), 0);
}

void ShowLines(HWND dialog, const ListEditor& e) {
  HWND box = GetDlgItem(dialog, IDC_LE_LINES);
  SendMessageA(box, WM_SETREDRAW, FALSE, 0);
  SendMessageA(box, LB_RESETCONTENT, 0, 0);
  for (const std::string& line : e.Lines)
    SendMessageA(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  SendMessageA(box, LB_SETCURSEL, WPARAM(e.Selected), 0);
  SetScrollWidth(box, e.Lines);
  SendMessageA(box, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(box, nullptr, TRUE);
}

void ShowFields(HWND dialog, ListEditWindow* w) {
  // SetDlgItemText sends EN_CHANGE before it returns; without Busy, filling one field would
  // rewrite the selected line while the other fields still show old text.
  ++w->Busy;
  for (u32 i = 0; i < kListEditFieldCount; ++i)
    SetDlgItemTextA(dialog, kFieldIds[i], w->Editor->Fields[i].c_str());
  --w->Busy;
}

void ShowAll(HWND dialog, ListEditWindow* w) {
  SetWindowTextA(dialog, w->Editor->Title.c_str());
  ShowLines(dialog, *w->Editor);
  ShowFields(dialog, w);
}

void OnInit(HWND dialog, ListEditWindow* w) {
  SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(w));
  w->Editor->Window = dialog;
  w->Result = 0;
  ShowAll(dialog, w);
  ToolDialogCentre(dialog);
}

void Close(HWND dialog, ListEditWindow* w, int id) {
  // Result is set first: from here on the dialog procedure ignores commands, also those reaching a
  // window that is only hidden.
  w->Result = id;
  w->Editor->Window = nullptr;
  if (w->Modal)
    EndDialog(dialog, id);
  else
    ShowWindow(dialog, SW_HIDE);
}

// A field's new text rewrites the selected line in place.
void OnFieldChange(HWND dialog, ListEditWindow* w, u32 field) {
  ListEditor& e = *w->Editor;
  if (e.Selected < 0) return;
  e.Fields[field] = ControlText(GetDlgItem(dialog, kFieldIds[field]));
  ListEditUpdateLine(&e);
  HWND box = GetDlgItem(dialog, IDC_LE_LINES);
  const WPARAM at = WPARAM(e.Selected);
  // A list box has no message to change a string in place, so the line is deleted and inserted at
  // the same index, and the selection lost with it is set again. LB_SETCURSEL sends no
  // LBN_SELCHANGE, so this doesn't come back through OnCommand.
  SendMessageA(box, LB_DELETESTRING, at, 0);
  SendMessageA(box, LB_INSERTSTRING, at, reinterpret_cast<LPARAM>(e.Lines[at].c_str()));
  SendMessageA(box, LB_SETCURSEL, at, 0);
  SetScrollWidth(box, e.Lines);
}

bool OnCommand(HWND dialog, ListEditWindow* w, int id, UINT code) {
  ListEditor& e = *w->Editor;
  if (id == IDC_LE_LINES) {
    if (code != LBN_SELCHANGE) return false;
    ListEditSelect(&e, s32(SendDlgItemMessageA(dialog, IDC_LE_LINES, LB_GETCURSEL, 0, 0)));
    ShowFields(dialog, w);
    return true;
  }
  for (u32 i = 0; i < kListEditFieldCount; ++i)
    if (id == kFieldIds[i]) {
      if (code == EN_CHANGE && !w->Busy) OnFieldChange(dialog, w, i);
      return true;
    }
  // Buttons, and Enter and Esc (code 0 without a control).
  if (code != BN_CLICKED) return false;
  ++w->Busy;
  const bool closes = ListEditCommand(&e, id);
  --w->Busy;
  if (closes) {
    Close(dialog, w, id);
    return true;
  }
  ShowAll(dialog, w);
  return true;
}

}  // namespace

const ListFileStore kListFileDisk = {DiskFullName, DiskRead, DiskReplace};

INT_PTR CALLBACK ListEditDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  ListEditWindow* w = Of(dialog);
  switch (msg) {
    case WM_INITDIALOG:
      OnInit(dialog, reinterpret_cast<ListEditWindow*>(lp));
      return TRUE;
    case WM_COMMAND:
      if (!w || w->Result) return FALSE;
      // While a command runs only the fields' notifications of its own refilling arrive.
      if (w->Busy && HIWORD(wp) != EN_CHANGE) return TRUE;
      return OnCommand(dialog, w, LOWORD(wp), HIWORD(wp)) ? TRUE : FALSE;
  }
  return FALSE;
}

void ListEditRun(ListEditor* editor) {
  // w can live on the stack because DialogBoxParam returns only once the dialog has ended.
  ListEditWindow w{editor, 0, true, 0};
  const FrontEnd& fe = *editor->Fe;
  DialogBoxParamA(static_cast<HINSTANCE>(fe.Instance), QV_TEMPLATE_LISTFILE,
                  static_cast<HWND>(fe.Frame), ListEditDialogProc, reinterpret_cast<LPARAM>(&w));
  editor->Window = nullptr;
}

HWND ListEditCreate(ListEditWindow* w, HWND owner) {
  w->Modal = false;
  w->Busy = 0;
  return CreateDialogParamA(static_cast<HINSTANCE>(w->Editor->Fe->Instance), QV_TEMPLATE_LISTFILE,
                            owner, ListEditDialogProc, reinterpret_cast<LPARAM>(w));
}

void ListEditDlgShow(FrontEnd& fe, const std::string& listText) {
  ListEditShow(fe, listText, kListFileDisk, ListEditRun);
}
