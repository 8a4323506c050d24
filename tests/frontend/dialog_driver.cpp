// Drives a tool dialog of the front end from outside, as a user would, for the end-to-end
// tests. The dialog is the visible top-level window with exactly that title.
// usage: qorvideo_dialog_driver COMMAND TITLE [ARGS]
//   wait TITLE SECONDS        wait for the dialog; prints its handle in decimal
//   gone TITLE SECONDS        wait until it has gone
//   click TITLE ID            press the button or box with that control id
//   settext TITLE ID TEXT     put TEXT into the control
//   text TITLE ID             print the control's text
//   state TITLE ID            print "checked" or "unchecked", then "enabled" or "disabled"
// Exits 0 on success, 1 when the dialog or control is not there.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

namespace {

HWND Find(const char* title) {
  HWND w = FindWindowA("#32770", title);
  return w && IsWindowVisible(w) ? w : nullptr;
}

HWND WaitFor(const char* title, double seconds) {
  for (int i = 0; i < int(seconds * 20); ++i) {
    if (HWND w = Find(title)) return w;
    Sleep(50);
  }
  return nullptr;
}

int Fail(const char* what) {
  fprintf(stderr, "qorvideo_dialog_driver: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: COMMAND TITLE [ARGS]");
  const std::string command = argv[1];
  const char* title = argv[2];
  if (command == "wait" && argc == 4) {
    HWND w = WaitFor(title, atof(argv[3]));
    if (!w) return Fail("no such dialog");
    printf("%d\n", int(intptr_t(w)));
    return 0;
  }
  if (command == "gone" && argc == 4) {
    for (int i = 0; i < int(atof(argv[3]) * 20); ++i) {
      if (!FindWindowA("#32770", title)) return 0;
      Sleep(50);
    }
    return Fail("the dialog is still there");
  }
  HWND dialog = Find(title);
  if (!dialog) return Fail("no such dialog");
  if (argc < 4) return Fail("no control id");
  HWND control = GetDlgItem(dialog, atoi(argv[3]));
  if (!control) return Fail("no such control");
  if (command == "click" && argc == 4) {
    // Waits until the dialog has handled the click (a box it opens would end the wait).
    DWORD_PTR result = 0;
    SendMessageTimeoutA(control, BM_CLICK, 0, 0, SMTO_NORMAL, 10000, &result);
    return 0;
  }
  if (command == "settext" && argc == 5) {
    SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]));
    return 0;
  }
  if (command == "text" && argc == 4) {
    // Asked of the control itself: the text of another program's edit field is not its
    // window caption.
    char text[1024] = "";
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                        SMTO_NORMAL, 10000, &copied);
    printf("%s\n", text);
    return 0;
  }
  if (command == "state" && argc == 4) {
    const bool checked = SendMessageA(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    printf("%s %s\n", checked ? "checked" : "unchecked",
           IsWindowEnabled(control) ? "enabled" : "disabled");
    return 0;
  }
  return Fail("unknown command");
}
