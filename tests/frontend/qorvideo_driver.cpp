// Drives the front end's main window from outside, as a user would, for the end-to-end tests.
// usage: qorvideo_driver COMMAND [ARGS]
//   wait SECONDS            wait for the main window; prints its handle in decimal
//   type TEXT               put TEXT into the file-name box
//   click ID                press the button with that control id (Play is 1)
//   move X Y W H            move and size the main window
//   close                   press Close
//   gone SECONDS [TITLE]    wait until the main window (or the window with that title) has gone
//   controls                print "id|class|text|visible" of every control of the button group
//   rect                    print "X Y W H" of the main window
//   text ID                 print the text of the control with that id
//   redraw                  redraw the main window and everything in it
//   reshow                  hide the button group and show it again
//   sysmenu                 print the frame's size and box styles, then each system menu item
//   title TITLE SECONDS     wait for a top-level window with that title; prints its handle
//   send-close TITLE        ask the window with that title to close
//   pick NAME               select the file NAME in the browser's file list as a user typing
//                           its name there does; prints the file-name box's text
// Exits 0 on success, 1 when the window or control is not there.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "frontend/qorvideo_res.h"

namespace {

const char kTitle[] = "QOR Video Tools";
const int kFileNameCombo = 0x47c, kFileNameEdit = 0x480;

HWND MainWindow() { return FindWindowA("#32770", kTitle); }

HWND WaitFor(const char* title, double seconds, bool dialog) {
  for (int i = 0; i < int(seconds * 20); ++i) {
    HWND w = FindWindowA(dialog ? "#32770" : nullptr, title);
    if (w && IsWindowVisible(w)) return w;
    Sleep(50);
  }
  return nullptr;
}

struct FindControl {
  int id;
  HWND found;
};

BOOL CALLBACK FindById(HWND w, LPARAM lp) {
  FindControl* f = reinterpret_cast<FindControl*>(lp);
  if (GetDlgCtrlID(w) == f->id && !f->found) f->found = w;
  return TRUE;
}

// The dialog's own control first, then those of the button group inside it.
HWND Control(HWND frame, int id) {
  if (HWND own = GetDlgItem(frame, id)) return own;
  FindControl f = {id, nullptr};
  EnumChildWindows(frame, FindById, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

BOOL CALLBACK PrintGroupControl(HWND w, LPARAM) {
  const int id = GetDlgCtrlID(w);
  if (id != IDC_MAIN_GROUP && (id < IDC_MAIN_ABOUT_COMMAND || id > IDC_MAIN_PLIM_LABEL))
    return TRUE;
  char cls[64], text[256];
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, text, sizeof text);
  printf("%d|%s|%s|%s\n", id, cls, text, IsWindowVisible(w) ? "visible" : "hidden");
  return TRUE;
}

BOOL CALLBACK FindFileList(HWND w, LPARAM lp) {
  char cls[32] = "";
  GetClassNameA(w, cls, sizeof cls);
  if (strcmp(cls, "SysListView32") != 0) return TRUE;
  *reinterpret_cast<HWND*>(lp) = w;
  return FALSE;
}

std::string FileNameBoxText(HWND frame) {
  HWND box = Control(frame, kFileNameCombo);
  if (!box) box = Control(frame, kFileNameEdit);
  char text[512] = "";
  // The text of another program's control comes through the message; GetWindowText gives
  // only the window's own title.
  if (box) SendMessageA(box, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

// The list's type-ahead selects the first item that starts with the letters typed; the
// browser then puts the selected file's name into the file-name box. The letters are typed
// again while the list may still be filling in; a pause of a second starts a new search.
bool PickFile(HWND frame, const char* name) {
  HWND list = nullptr;
  EnumChildWindows(frame, FindFileList, reinterpret_cast<LPARAM>(&list));
  if (!list) return false;
  // The list takes the focus, as it does when the user clicks into it, so that the selection
  // shows as the user sees it.
  SendMessageA(frame, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
  for (int attempt = 0; attempt < 10; ++attempt) {
    for (const char* c = name; *c; ++c)
      SendMessageA(list, WM_CHAR, WPARAM(static_cast<unsigned char>(*c)), 1);  // repeat count 1
    for (int i = 0; i < 25; ++i) {
      if (_stricmp(FileNameBoxText(frame).c_str(), name) == 0) return true;
      Sleep(50);
    }
  }
  return false;
}

int Fail(const char* what) {
  fprintf(stderr, "qorvideo_driver: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Fail("no command");
  const std::string command = argv[1];
  if (command == "wait" && argc == 3) {
    HWND w = WaitFor(kTitle, atof(argv[2]), true);
    if (!w) return Fail("no main window");
    printf("%d\n", int(intptr_t(w)));
    return 0;
  }
  if (command == "title" && argc == 4) {
    HWND w = WaitFor(argv[2], atof(argv[3]), false);
    if (!w) return Fail("no such window");
    printf("%d\n", int(intptr_t(w)));
    return 0;
  }
  if (command == "send-close" && argc == 3) {
    HWND w = FindWindowA(nullptr, argv[2]);
    if (!w) return Fail("no such window");
    PostMessageA(w, WM_CLOSE, 0, 0);
    return 0;
  }
  if (command == "gone" && (argc == 3 || argc == 4)) {
    for (int i = 0; i < int(atof(argv[2]) * 20); ++i) {
      if (!(argc == 4 ? FindWindowA(nullptr, argv[3]) : MainWindow())) return 0;
      Sleep(50);
    }
    return Fail("the window is still there");
  }
  HWND frame = MainWindow();
  if (!frame) return Fail("no main window");
  if (command == "type" && argc == 3) {
    HWND box = Control(frame, kFileNameCombo);
    if (!box) box = Control(frame, kFileNameEdit);
    if (!box) return Fail("no file-name box");
    SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[2]));
    return 0;
  }
  if (command == "pick" && argc == 3) {
    const bool picked = PickFile(frame, argv[2]);
    printf("%s\n", FileNameBoxText(frame).c_str());
    return picked ? 0 : Fail("the file was not selected");
  }
  if (command == "click" && argc == 3) {
    HWND button = Control(frame, atoi(argv[2]));
    if (!button) return Fail("no such control");
    PostMessageA(button, BM_CLICK, 0, 0);
    return 0;
  }
  if (command == "move" && argc == 6) {
    SetWindowPos(frame, nullptr, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
  }
  if (command == "close") {
    PostMessageA(frame, WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  if (command == "text" && argc == 3) {
    HWND control = Control(frame, atoi(argv[2]));
    if (!control) return Fail("no such control");
    char text[256];
    GetWindowTextA(control, text, sizeof text);
    printf("%s\n", text);
    return 0;
  }
  if (command == "rect") {
    RECT r;
    GetWindowRect(frame, &r);
    printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (command == "reshow") {
    HWND button = Control(frame, IDC_MAIN_VEXA);
    if (!button) return Fail("no button group");
    HWND group = GetParent(button);
    ShowWindow(group, SW_HIDE);
    Sleep(200);
    ShowWindow(group, SW_SHOW);
    return 0;
  }
  if (command == "sysmenu") {
    const LONG_PTR style = GetWindowLongPtrA(frame, GWL_STYLE);
    printf("%s%s%s\n", style & WS_THICKFRAME ? "sizable " : "",
           style & WS_MINIMIZEBOX ? "minimize-box " : "",
           style & WS_MAXIMIZEBOX ? "maximize-box" : "");
    HMENU menu = GetSystemMenu(frame, FALSE);
    for (int i = 0, n = GetMenuItemCount(menu); i < n; ++i) {
      char text[128] = "";
      GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
      if (text[0]) printf("%s\n", text);
    }
    return 0;
  }
  if (command == "redraw") {
    RedrawWindow(frame, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return 0;
  }
  if (command == "controls") {
    EnumChildWindows(frame, PrintGroupControl, 0);
    return 0;
  }
  return Fail("unknown command");
}
