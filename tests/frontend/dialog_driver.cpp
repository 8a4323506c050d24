// Drives a tool dialog of the front end from outside, as a user would, for the end-to-end
// tests. A dialog is the visible dialog window whose title starts with TITLE (the whole title
// names it exactly).
// usage: qorvideo_dialog_driver COMMAND TITLE [ARGS]
//   wait TITLE SECONDS       wait for the dialog; prints its whole title
//   gone TITLE SECONDS       wait until the dialog has gone
//   click TITLE ID           press the button or box with that control id
//   type TITLE ID TEXT       put TEXT into the control
//   choose TITLE ID ENTRY    choose the entry of a combo box, as the user's pick reports it
//   text TITLE ID            print the control's text
//   state TITLE ID           print "checked" or "unchecked", then "enabled" or "disabled"
//   select TITLE ID LINE     select a line of a list box, as the user's click reports it
//   lines TITLE ID           print the lines of a list box, one each
// Exits 0 on success, 1 when the dialog or the control is not there.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>

namespace {

// How long a control may take to handle what it is sent (a box it opens holds the answer).
const UINT kAnswerMs = 10000;

struct Search {
  const char* Prefix;
  HWND Found;
};

BOOL CALLBACK MatchTitle(HWND w, LPARAM lp) {
  Search* s = reinterpret_cast<Search*>(lp);
  char cls[16] = "", title[1024] = "";
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, title, sizeof title);
  if (strcmp(cls, "#32770") == 0 && IsWindowVisible(w) &&
      strncmp(title, s->Prefix, strlen(s->Prefix)) == 0) {
    s->Found = w;
    return FALSE;
  }
  return TRUE;
}

HWND FindDialog(const char* prefix) {
  Search s = {prefix, nullptr};
  EnumWindows(MatchTitle, reinterpret_cast<LPARAM>(&s));
  return s.Found;
}

// Sends and waits until the dialog has handled the message, or until the time is up.
LRESULT Ask(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(w, msg, wp, lp, SMTO_NORMAL, kAnswerMs, &result);
  return LRESULT(result);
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
  if ((command == "wait" || command == "gone") && argc == 4) {
    const bool appear = command == "wait";
    for (int i = 0; i < int(atof(argv[3]) * 20); ++i) {
      HWND d = FindDialog(title);
      if (appear && d) {
        char whole[1024] = "";
        GetWindowTextA(d, whole, sizeof whole);
        printf("%s\n", whole);
        return 0;
      }
      if (!appear && !d) return 0;
      Sleep(50);
    }
    return Fail(appear ? "no such dialog" : "the dialog is still there");
  }
  HWND dialog = FindDialog(title);
  if (!dialog) return Fail("no such dialog");
  if (argc < 4) return Fail("no control id");
  HWND control = GetDlgItem(dialog, atoi(argv[3]));
  if (!control) return Fail("no such control");
  if (command == "click" && argc == 4) {
    Ask(control, BM_CLICK, 0, 0);
    return 0;
  }
  if (command == "type" && argc == 5) {
    Ask(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[4]));
    return 0;
  }
  if (command == "choose" && argc == 5) {
    Ask(control, CB_SETCURSEL, WPARAM(atoi(argv[4])), 0);
    Ask(dialog, WM_COMMAND, MAKEWPARAM(atoi(argv[3]), CBN_SELCHANGE),
        reinterpret_cast<LPARAM>(control));
    return 0;
  }
  if (command == "text" && argc == 4) {
    // Asked of the control itself: the system keeps no copy of a field's text for another
    // process to read.
    char text[1024] = "";
    Ask(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    printf("%s\n", text);
    return 0;
  }
  if (command == "state" && argc == 4) {
    printf("%s %s\n", Ask(control, BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked" : "unchecked",
           IsWindowEnabled(control) ? "enabled" : "disabled");
    return 0;
  }
  if (command == "select" && argc == 5) {
    Ask(control, LB_SETCURSEL, WPARAM(atoi(argv[4])), 0);
    Ask(dialog, WM_COMMAND, MAKEWPARAM(atoi(argv[3]), LBN_SELCHANGE),
        reinterpret_cast<LPARAM>(control));
    return 0;
  }
  if (command == "lines" && argc == 4) {
    // Asked in UTF-16: the list box keeps its lines so, and hands them to another process
    // that way.
    const LRESULT count = Ask(control, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      const LRESULT length = Ask(control, LB_GETTEXTLEN, WPARAM(i), 0);
      std::wstring wide(size_t(length > 0 ? length : 0) + 1, L'\0');
      DWORD_PTR got = 0;
      SendMessageTimeoutW(control, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(&wide[0]),
                          SMTO_NORMAL, kAnswerMs, &got);
      char line[4096] = "";
      WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, line, sizeof line, nullptr, nullptr);
      printf("%s\n", line);
    }
    return 0;
  }
  return Fail("unknown command");
}
