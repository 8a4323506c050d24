// The dialog host: QORDialogInit shows the tool's dialog, runs the tool's work in a second
// thread and runs the dialog's messages on the calling thread until the dialog is gone.
// The work thread reaches the dialog only through window calls and boxes; what it hands over
// (result, finished, auto-close) is atomic and written before the dialog hears of the end.
#include "foundations/dialog_host.h"

#include <atomic>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "foundations/cmdline.h"

namespace {

const UINT kWorkFinishedMessage = 0x8C88;
const UINT_PTR kTimerId = 1;
const int kCaptionSize = 256;
const char kClassName[] = "QORClass";

struct DialogHostState {
  HINSTANCE instance;
  HWND parent;
  u32 userValue;
  QORDialogWork work;
  QORDialogCommand command;
  QORDialogTimer timer;
  QORDialogFilter filter;
  std::atomic<HWND> dialog;
  char caption[kCaptionSize];
  std::atomic<bool> autoClose;
  std::atomic<s32> result;
  std::atomic<bool> finished;
};

DialogHostState g_host;

// Timers belong to the thread of their window: a timer asked for from the work thread is
// started by the dialog's thread through this message.
UINT StartTimerMessage() {
  static const UINT message = RegisterWindowMessageA("QORDialogStartTimer");
  return message;
}

s32 Command(s32 id, HWND dialog) { return g_host.command ? g_host.command(id, dialog) : 0; }

// Centred on a wide parent, else from 20 pixels left of its right edge; vertically centred;
// then moved in so that the whole dialog, its caption first, is on the screen.
void PlaceOverParent(HWND dialog) {
  RECT parent, own;
  if (!GetWindowRect(g_host.parent, &parent) || !GetWindowRect(dialog, &own)) return;
  const LONG width = own.right - own.left;
  const LONG height = own.bottom - own.top;
  const LONG parentWidth = parent.right - parent.left;
  LONG x = (3 * width < 2 * parentWidth) ? parent.left + (parentWidth - width) / 2
                                         : parent.right - 20;
  LONG y = parent.top + (parent.bottom - parent.top - height) / 2;
  const LONG screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const LONG screenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (x + width > screenWidth) x = screenWidth - width;
  if (y + height > screenHeight) y = screenHeight - height;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

struct DefaultButtonSearch {
  HWND defaultButton;
  HWND first;
};

BOOL CALLBACK FindDefaultButton(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<DefaultButtonSearch*>(param);
  if (GetParent(child) != GetAncestor(child, GA_PARENT)) return TRUE;
  if (!search->first) search->first = child;
  char className[16];
  const LONG style = GetWindowLongA(child, GWL_STYLE);
  if (GetClassNameA(child, className, sizeof className) && lstrcmpiA(className, "Button") == 0 &&
      (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
    search->defaultButton = child;
    return FALSE;
  }
  return TRUE;
}

void FocusDefaultChild(HWND dialog) {
  DefaultButtonSearch search = {nullptr, nullptr};
  EnumChildWindows(dialog, FindDefaultButton, reinterpret_cast<LPARAM>(&search));
  HWND target = search.defaultButton ? search.defaultButton : search.first;
  if (target) SetFocus(target);
}

LRESULT CALLBACK DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_host.filter) {
    LRESULT answer = g_host.filter(window, message, wParam, lParam);
    if (answer) return answer;
  }
  switch (message) {
    case WM_CREATE:
      if (g_host.parent) PlaceOverParent(window);
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      g_host.dialog = nullptr;
      break;
    case WM_SETFOCUS:
      FocusDefaultChild(window);
      return 0;
    case WM_CLOSE:
      if (g_host.finished) break;
      Command(IDCANCEL, window);  // the tool decides how its work stops
      return 0;
    case WM_QUERYENDSESSION:
      if (g_host.finished) return TRUE;
      return Command(IDCANCEL, window) == 0 ? TRUE : FALSE;
    case WM_COMMAND:
      if (Command(LOWORD(wParam), window) == 0) DestroyWindow(window);
      return 0;
    case WM_TIMER:
      if (wParam == kTimerId && g_host.timer) g_host.timer(window);
      return 0;
    case kWorkFinishedMessage:
      if (g_host.autoClose) {
        DestroyWindow(window);
      } else {
        SetFocus(window);
      }
      return 0;
    default:
      if (message == StartTimerMessage()) return LRESULT(SetTimer(window, kTimerId, UINT(wParam), nullptr));
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI WorkThread(LPVOID) {
  HWND dialog = g_host.dialog;
  const s32 result = g_host.work ? g_host.work(g_host.userValue, dialog) : 0;
  g_host.result = result;
  if (IsWindow(dialog)) {
    if (result) {
      g_host.autoClose = true;
    } else {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (cancel) SetWindowTextA(cancel, "&Done");
      char title[kCaptionSize + 16];
      snprintf(title, sizeof title, "%s - Done!", g_host.caption);
      SetWindowTextA(dialog, title);
    }
  }
  // Finished before the dialog hears of it: a close that follows is then the real close.
  g_host.finished = true;
  PostMessageA(dialog, kWorkFinishedMessage, WPARAM(dialog), 0);
  return 0;
}

void RegisterDialogClass() {
  WNDCLASSA wc = {};
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = DialogWindowProc;
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hInstance = g_host.instance;
  wc.hIcon = LoadIconA(g_host.instance, "Vexa");
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  wc.hbrBackground = reinterpret_cast<HBRUSH>(intptr_t(COLOR_BTNFACE + 1));
  wc.lpszClassName = kClassName;
  // Already registered by an earlier dialog of this module: that class serves again.
  RegisterClassA(&wc);
}

void RunMessages(HWND dialog) {
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    HWND current = g_host.dialog;
    if (current && IsDialogMessageA(current, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

s32 DialogHostBox(const char* text, u32 type) {
  HWND dialog = g_host.dialog;
  return MessageBoxA(dialog ? dialog : g_host.parent, text ? text : "", g_host.caption, type);
}

extern "C" s32 QORAPI QORDialogInit(void* instance, void* parent, u32 userValue, s32 nCmdShow,
                                    bool autoClose, QORDialogWork work,
                                    QORDialogCommand command) {
  g_host.instance = static_cast<HINSTANCE>(instance);
  g_host.parent = static_cast<HWND>(parent);
  g_host.userValue = userValue;
  g_host.autoClose = autoClose;
  g_host.work = work;
  g_host.command = command;
  g_host.result = 0;
  g_host.finished = false;
  g_host.caption[0] = 0;
  RegisterDialogClass();

  HWND dialog = CreateDialogParamA(g_host.instance, "QORDialog", nullptr, nullptr, 0);
  if (!dialog) {
    MessageBoxA(g_host.parent, "Couldn't create window.", g_host.caption, MB_OK | MB_ICONINFORMATION);
    return 0;
  }
  g_host.dialog = dialog;
  GetWindowTextA(dialog, g_host.caption, kCaptionSize);
  ShowWindow(dialog, nCmdShow);
  UpdateWindow(dialog);
  SetFocus(dialog);

  HANDLE thread = CreateThread(nullptr, 0, WorkThread, nullptr, 0, nullptr);
  if (!thread) {
    DestroyWindow(dialog);
    RunMessages(dialog);
    return 0;
  }
  RunMessages(dialog);
  // The result is the work's only once the work has ended; the next dialog must not meet a
  // work thread still running either.
  // Window calls the work makes meanwhile are still answered, so that it cannot hang on us.
  while (MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE) ==
         WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  CloseHandle(thread);
  return g_host.result;
}

extern "C" s32 QORAPI QORDialogAsk(const char* text, u32 flags) {
  const u32 low = flags & 31;
  UINT type = MB_ICONQUESTION | (((flags & ~31u) == 0x20) ? MB_YESNOCANCEL : MB_YESNO);
  if (low == 0) {
    type |= MB_DEFBUTTON2;
  } else if (low == 2) {
    type |= MB_DEFBUTTON3;
  }
  const s32 answer = DialogHostBox(text, type);
  if (answer == IDYES) return 1;
  if (answer == IDNO) return 0;
  return 2;
}

extern "C" s32 QORAPI QORDialogMessage(const char* text, u32 flags) {
  UINT type = MB_ICONINFORMATION | (((flags & ~31u) == 0x20) ? MB_OKCANCEL : MB_OK);
  if ((flags & 31) == 2) type |= MB_DEFBUTTON2;
  return DialogHostBox(text, type) == IDOK ? 0 : 2;
}

extern "C" QORDialogFilter QORAPI QORDialogSetFilter(QORDialogFilter filter) {
  QORDialogFilter previous = g_host.filter;
  g_host.filter = filter;
  return previous;
}

extern "C" uintptr_t QORAPI QORDialogSetTimer(QORDialogTimer timer, u32 ms) {
  g_host.timer = timer;
  HWND dialog = g_host.dialog;
  if (!dialog) return 0;
  if (GetWindowThreadProcessId(dialog, nullptr) == GetCurrentThreadId())
    return uintptr_t(SetTimer(dialog, kTimerId, ms, nullptr));
  return uintptr_t(SendMessageA(dialog, StartTimerMessage(), WPARAM(ms), 0));
}
