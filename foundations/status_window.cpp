// The progress status window: a title bar, a centred status line, a subtitle and a Cancel
// button. Everything runs on the thread that opened the window; the tool keeps it alive by
// calling StatusSet and StatusCheck between steps.
#include "foundations/status_window.h"

#include <string.h>
#include <windows.h>

#include "foundations/cmdline.h"

namespace {

const UINT kRestoredMessage = 0x900;  // tells the notify window that the window came back
const ULONG_PTR kReportTag = 0x1234;  // dwData of the WM_COPYDATA report
// The Escape key also reaches the Cancel path: IsDialogMessageA turns it into a WM_COMMAND with
// IDCANCEL and a zero high word, which equals BN_CLICKED.
const int kButtonId = IDCANCEL;

// The state of the single status window, shared by the window procedure and the exported
// functions. A null window means that none is open, or that its WM_QUIT has been fetched.
struct StatusState {
  HINSTANCE instance;
  HWND notify;
  bool keepOpen;
  HWND window;
  HWND button;
  char className[16];
  char text[kStatusTextSize];
  char subtitle[kStatusTextSize];
  StatusCancelFunction cancel;
  bool cancelled;  // set once, never cleared
  u8 activity;     // goes up at every cancel attempt; StatusClose watches it for Done
  HMENU systemMenu;
  RECT client;
  HICON icon;
  HFONT subtitleFont;
};

StatusState g_status;

// A minimised window counts as shown too, since IsWindowVisible only looks at the visible style.
bool WindowShown() { return g_status.window && IsWindowVisible(g_status.window); }

HWND BoxOwner() { return WindowShown() ? g_status.window : g_status.notify; }

// Leaves an empty string when there is no window; size must be at least 1.
void Title(char* out, size_t size) {
  out[0] = 0;
  if (g_status.window) GetWindowTextA(g_status.window, out, int(size));
}

void SetStatusText(const char* text) { CopyBounded(g_status.text, sizeof g_status.text, text); }

// Text that does not fit the rest of the buffer is cut.
void AppendStatusText(const char* tail) {
  size_t n = strlen(g_status.text);
  CopyBounded(g_status.text + n, sizeof g_status.text - n, tail);
}

// Positions follow the standard system menu: 0 Restore, 1 Move, 2 Size, 3 Minimize, 4 Maximize.
void EnableSystemItem(UINT position, bool enable) {
  if (g_status.systemMenu)
    EnableMenuItem(g_status.systemMenu, position, MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
}

// Leaves g_status.window set on purpose: WM_DESTROY posts a WM_QUIT, and HandleOneMessage clears
// the handle when it fetches that. Clearing it here would end the loop in StatusClose early and
// leave the WM_QUIT in the queue for the thread's next message loop.
void DestroyStatusWindow() {
  if (g_status.button) DestroyWindow(g_status.button);
  g_status.button = nullptr;
  if (g_status.window) DestroyWindow(g_status.window);
}

// One waiting message: false when the queue is empty. A WM_QUIT (posted when the window is
// destroyed) makes the window forgotten.
bool HandleOneMessage(bool* quit) {
  MSG msg;
  // The null window handle takes messages for every window of the thread and also WM_QUIT, which
  // belongs to no window.
  if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
  if (msg.message == WM_QUIT) {
    g_status.window = nullptr;
    g_status.button = nullptr;
    g_status.systemMenu = nullptr;
    *quit = true;
    return true;
  }
  // Gives the button its keyboard handling (Tab, Enter, Escape). A message handled here has
  // already been dispatched, so it must not go through DispatchMessageA again.
  if (g_status.window && IsDialogMessageA(g_status.window, &msg)) return true;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

void FocusButton() {
  if (g_status.button) SetFocus(g_status.button);
}

// Both lines are centred on a baseline at a fraction of the client height: with a height of 270
// the status text sits at 80 and the subtitle at 247.
void Paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  SetBkColor(dc, RGB(192, 192, 192));
  SetTextAlign(dc, TA_BASELINE | TA_CENTER);
  // ETO_OPAQUE fills the whole client area along with the text, which is why WM_ERASEBKGND can
  // report the background as done.
  ExtTextOutA(dc, width / 2, height * 8 / 27, ETO_OPAQUE, &client, g_status.text,
              UINT(strlen(g_status.text)), nullptr);
  // Made at the first paint, as tall as the default font of the device context, and kept until
  // StatusClose. If creation fails, the subtitle is drawn in the default font.
  if (!g_status.subtitleFont) {
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    g_status.subtitleFont = CreateFontA(metrics.tmHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                        ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                        "MS Sans Serif");
  }
  HGDIOBJ old = g_status.subtitleFont ? SelectObject(dc, g_status.subtitleFont) : nullptr;
  TextOutA(dc, width / 2, height * 11 / 12, g_status.subtitle, int(strlen(g_status.subtitle)));
  if (old) SelectObject(dc, old);
  EndPaint(window, &ps);
}

LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_SETFOCUS:
      FocusButton();
      return 0;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) StatusDoCancel();
      return 0;
    // Not passed on to DefWindowProcA, which would destroy the window even after the user answered
    // No.
    case WM_CLOSE:
      if (StatusDoCancel()) DestroyStatusWindow();
      return 0;
    case WM_QUERYENDSESSION:
      // The session may end only when the tool gives up its work.
      return StatusDoCancel() ? TRUE : FALSE;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam internally, so they are masked off before the
      // comparison.
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        EnableSystemItem(0, true);
        EnableSystemItem(3, false);
      } else if ((wParam & 0xFFF0) == SC_RESTORE) {
        if (g_status.notify && IsWindow(g_status.notify))
          SendMessageA(g_status.notify, kRestoredMessage, 0, 0);
        EnableSystemItem(0, false);
        EnableSystemItem(3, true);
      }
      // DefWindowProcA still has to run, as it does the actual minimising or restoring.
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int Box(const char* text, const char* caption, UINT type) {
  return MessageBoxA(BoxOwner(), text ? text : "", caption ? caption : "", type);
}

// Brings the window back to the front after a box, with the focus on its button.
void AfterBox() {
  if (!WindowShown()) return;
  SetForegroundWindow(g_status.window);
  SetActiveWindow(g_status.window);
  FocusButton();
  UpdateWindow(g_status.window);
}

}  // namespace

// Appends the low 16 bits of instance as four letters, A for 0 to P for 15, highest digit first:
// 0x12AB gives QORSTATUSBCKL. out needs 14 bytes.
void StatusClassName(uintptr_t instance, char* out) {
  memcpy(out, "QORSTATUS", 9);
  const unsigned low = unsigned(instance & 0xFFFF);
  for (int i = 0; i < 4; ++i) out[9 + i] = char('A' + ((low >> (12 - 4 * i)) & 15));
  out[13] = 0;
}

// Must come before StatusOpen, which uses the instance for the class name, the icon and the
// window. No window is created here.
extern "C" void* QORAPI StatusInit(void* instance, void* notify, bool keepOpen) {
  g_status.instance = static_cast<HINSTANCE>(instance);
  g_status.notify = static_cast<HWND>(notify);
  g_status.keepOpen = keepOpen;
  return instance;
}

// Returns 1 on success and 0 on failure. The window is created hidden; the first StatusSet shows
// it.
extern "C" s16 QORAPI StatusOpen(const char* title, const char* subtitle,
                                 StatusCancelFunction cancel) {
  char className[16];
  StatusClassName(uintptr_t(g_status.instance), className);
  HICON icon = static_cast<HICON>(
      LoadImageA(g_status.instance, MAKEINTRESOURCEA(101), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
  WNDCLASSA wc = {};
  wc.lpfnWndProc = StatusWindowProc;
  wc.hInstance = g_status.instance;
  wc.hIcon = icon;
  wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  wc.lpszClassName = className;
  if (!RegisterClassA(&wc)) {
    // Most often the window of an earlier open is still there: leave its state alone.
    if (icon) DestroyIcon(icon);
    return 0;
  }
  memcpy(g_status.className, className, sizeof className);
  g_status.icon = icon;
  g_status.cancel = cancel;
  CopyBounded(g_status.subtitle, sizeof g_status.subtitle, subtitle ? subtitle : "");

  // The size follows the system's title bar metrics: a button width of 36 and a caption height of
  // 23 give 1152 by 161, placed at x = 384 on a screen 1920 wide.
  const int width = GetSystemMetrics(SM_CXSIZE) * 32;
  const int height = GetSystemMetrics(SM_CYCAPTION) * 7;
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  HWND window = CreateWindowExA(WS_EX_DLGMODALFRAME, className, title ? title : "",
                                WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, x, y,
                                width, height, nullptr, nullptr, g_status.instance, nullptr);
  if (!window) {
    // A class left registered would make the next StatusOpen fail at RegisterClassA.
    UnregisterClassA(className, g_status.instance);
    if (icon) DestroyIcon(icon);
    g_status.icon = nullptr;
    return 0;
  }
  g_status.window = window;
  // Starting at 7/16 of the width and 2/16 wide, the button leaves 7/16 on its right as well.
  g_status.button = CreateWindowExA(
      0, "Button", "&Cancel", WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON,
      width * 7 / 16, height * 8 / 21, width / 8, height / 5, window,
      reinterpret_cast<HMENU>(intptr_t(kButtonId)), g_status.instance, nullptr);
  GetClientRect(window, &g_status.client);
  g_status.systemMenu = GetSystemMenu(window, FALSE);
  EnableSystemItem(0, false);
  EnableSystemItem(2, false);
  EnableSystemItem(4, false);
  EnableSystemItem(1, true);
  EnableSystemItem(3, true);
  SetStatusText("Loading...");
  StatusCheck();
  FocusButton();
  return 1;
}

extern "C" void QORAPI StatusSet(const char* text) {
  if (!g_status.window) return;
  // Shows a window that is still hidden, but leaves a minimised one as the user put it.
  if (!IsIconic(g_status.window) && !IsWindowVisible(g_status.window)) {
    StatusCheck();
    ShowWindow(g_status.window, SW_SHOWNORMAL);
    SetForegroundWindow(g_status.window);
    SetActiveWindow(g_status.window);
    StatusCheck();
  }
  if (!g_status.window) return;  // a WM_QUIT came in meanwhile
  SetStatusText(text ? text : "");
  // Only marks the window for painting; the StatusCheck that follows fetches the WM_PAINT.
  InvalidateRect(g_status.window, nullptr, FALSE);
  StatusCheck();
}

// Empties the message queue without waiting. Returns 1 once the window's WM_QUIT is met, otherwise
// 0; a cancel is not reported here but through the cancel function, which can run inside this
// call.
extern "C" s32 QORAPI StatusCheck(void) {
  bool quit = false;
  while (HandleOneMessage(&quit)) {
    if (quit) return 1;
  }
  return 0;
}

// The question and its answer stay in the window as the status text, for example "Do you want to
// cancel? No.", until the next text is set. Any result but IDYES, a failed box included, counts as
// No.
extern "C" bool QORAPI StatusAsk(const char* text, bool defaultNo) {
  char caption[kStatusTextSize];
  Title(caption, sizeof caption);
  SetStatusText(text ? text : "");
  const int answer =
      Box(text, caption, MB_YESNO | MB_ICONQUESTION | (defaultNo ? MB_DEFBUTTON2 : 0));
  const bool yes = answer == IDYES;
  AppendStatusText(yes ? " Yes." : " No.");
  if (WindowShown()) {
    FocusButton();
    InvalidateRect(g_status.window, nullptr, FALSE);
    UpdateWindow(g_status.window);
  }
  StatusCheck();
  return yes;
}

// Returns whether the work is cancelled. The attempt is counted before the early return, because
// StatusClose sets cancelled itself and then relies on the count to notice the press of Done.
extern "C" bool QORAPI StatusDoCancel(void) {
  ++g_status.activity;
  if (g_status.cancelled) return true;
  if (StatusAsk("Do you want to cancel?", true)) {
    // Set before the callback, so that a call to StatusDoCancel from inside it returns true at
    // once instead of asking again.
    g_status.cancelled = true;
    if (g_status.cancel) g_status.cancel();
  }
  return g_status.cancelled;
}

extern "C" s32 QORAPI StatusMessageTitle(const char* text, const char* caption, bool error) {
  Box(text, caption, error ? MB_ICONERROR : MB_ICONINFORMATION);
  AfterBox();
  return StatusCheck();
}

extern "C" s32 QORAPI StatusMessage(const char* text, bool error) {
  char caption[kStatusTextSize];
  Title(caption, sizeof caption);
  return StatusMessageTitle(text, caption, error);
}

extern "C" void* QORAPI StatusGetHWND(void) { return BoxOwner(); }

// Reports the final texts to the notify window, waits for Done if asked to, then destroys the
// window and releases what StatusOpen acquired. Returns whether the window class was unregistered.
extern "C" bool QORAPI StatusClose(u32 wait) {
  if (g_status.window && IsWindow(g_status.window) && g_status.notify && IsWindow(g_status.notify)) {
    char title[kStatusTextSize];
    Title(title, sizeof title);
    // Title, subtitle and text take at most 3 * kStatusTextSize - 3 characters, the separators 7
    // and the terminator 1, so the report fits uncut.
    char report[3 * kStatusTextSize + 8];
    CopyBounded(report, sizeof report, title);
    const char* pieces[] = {" - ", g_status.subtitle, "\r\n  ", g_status.text};
    for (const char* piece : pieces) {
      size_t n = strlen(report);
      CopyBounded(report + n, sizeof report - n, piece);
    }
    COPYDATASTRUCT data;
    data.dwData = kReportTag;
    data.cbData = DWORD(strlen(report) + 1);
    data.lpData = report;
    // Sent rather than posted: the report lives on this stack and must stay valid until the
    // receiver has handled it.
    SendMessageA(g_status.notify, WM_COPYDATA, WPARAM(g_status.window),
                 reinterpret_cast<LPARAM>(&data));
  }
  bool waiting = !g_status.keepOpen && wait && WindowShown();
  const u8 activityBefore = g_status.activity;
  if (waiting) {
    // A press of the button now only counts as Done: it no longer asks.
    g_status.cancelled = true;
    if (g_status.button) SetWindowTextA(g_status.button, "&Done");
  } else {
    DestroyStatusWindow();
  }
  // Runs without waiting for the user as well, since the WM_QUIT of the destroyed window must be
  // taken out of the queue.
  while (g_status.window) {
    bool quit = false;
    if (!HandleOneMessage(&quit)) {
      // Sleeps until a new message arrives, so that waiting for Done does not use the processor.
      WaitMessage();
      continue;
    }
    if (quit) break;
    if (waiting && g_status.activity != activityBefore) {
      DestroyStatusWindow();
      waiting = false;
    }
  }
  // Works only once no window of the class exists, hence after the loop; it lets a later
  // StatusOpen register the name again.
  const bool released = UnregisterClassA(g_status.className, g_status.instance) != 0;
  if (g_status.icon) DestroyIcon(g_status.icon);
  g_status.icon = nullptr;
  if (g_status.subtitleFont) DeleteObject(g_status.subtitleFont);
  g_status.subtitleFont = nullptr;
  return released;
}
