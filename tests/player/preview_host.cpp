// Plays the part of the display settings' preview: creates a window, starts a screensaver with
// "/p" and the window's number, waits for the saver's window to appear as a child of it, lets it
// play for a while, then destroys the window and waits for the saver to end.
// usage: preview_host SAVER.scr WIDTH HEIGHT PLAY_MS
// Prints "child: ..." when the saver's window is found and "saver exit code: N" at the end;
// exits 0 when the child appeared with the expected style and place and the saver ended with 0
// within 10 seconds of the window's end, 1 otherwise.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

namespace {

const char kHostTitle[] = "Preview host";
const DWORD kChildWaitMs = 30000;
const DWORD kEndWaitMs = 10000;

LRESULT CALLBACK HostProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ERASEBKGND) return 1;
  return DefWindowProcA(w, msg, wp, lp);
}

// Serves this thread's messages (the child's creation sends to its parent) for up to `ms`, or
// until the process ends when one is given.
void Pump(DWORD ms, HANDLE process) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    const DWORD spent = GetTickCount() - start;
    if (spent >= ms) return;
    const DWORD n = process ? 1 : 0;
    if (MsgWaitForMultipleObjects(n, &process, FALSE, ms - spent < 20 ? ms - spent : 20, QS_ALLINPUT) ==
        WAIT_OBJECT_0 && process)
      return;
  }
}

HWND WaitForChild(HWND parent, HANDLE process) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < kChildWaitMs) {
    HWND child = FindWindowExA(parent, nullptr, "VexaWin", nullptr);
    if (child && IsWindowVisible(child)) return child;
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return nullptr;
    Pump(50, nullptr);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: preview_host SAVER.scr WIDTH HEIGHT PLAY_MS\n");
    return 2;
  }
  const int width = atoi(argv[2]), height = atoi(argv[3]);
  const DWORD playMs = DWORD(atoi(argv[4]));
  WNDCLASSA wc = {};
  wc.lpfnWndProc = HostProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = "QorPreviewHost";
  if (!RegisterClassA(&wc)) return 1;
  HWND parent = CreateWindowExA(0, wc.lpszClassName, kHostTitle, WS_POPUP | WS_VISIBLE, 100, 100,
                                width, height, nullptr, nullptr, wc.hInstance, nullptr);
  if (!parent) return 1;
  Pump(200, nullptr);

  char line[MAX_PATH + 64];
  snprintf(line, sizeof line, "\"%s\" /p %llu", argv[1],
           static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(parent)));
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    fprintf(stderr, "cannot start %s\n", argv[1]);
    return 1;
  }
  int ok = 1;
  HWND child = WaitForChild(parent, pi.hProcess);
  if (!child) {
    printf("no child window appeared\n");
    ok = 0;
  } else {
    const LONG_PTR style = GetWindowLongPtrA(child, GWL_STYLE);
    RECT r, host;
    GetWindowRect(child, &r);
    GetClientRect(parent, &host);
    POINT origin = {0, 0};
    ClientToScreen(parent, &origin);
    const bool isChild = (style & WS_CHILD) && !(style & WS_POPUP);
    const bool ownParent = GetParent(child) == parent;
    const bool atCorner = r.left == origin.x && r.top == origin.y;
    const bool covers = r.right - r.left >= host.right && r.bottom - r.top >= host.bottom;
    printf("child: style %s, parent %s, at %ld,%ld of the host, %s\n",
           isChild ? "WS_CHILD" : "not WS_CHILD alone", ownParent ? "the host" : "another window",
           r.left - origin.x, r.top - origin.y, covers ? "covering it" : "not covering it");
    fflush(stdout);
    if (!isChild || !ownParent || !atCorner || !covers) ok = 0;
    Pump(playMs, pi.hProcess);
    if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
      printf("the saver ended while its window was still there\n");
      ok = 0;
    }
  }
  DestroyWindow(parent);
  Pump(kEndWaitMs, pi.hProcess);
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
    printf("the saver did not end after its window was destroyed\n");
    TerminateProcess(pi.hProcess, 3);
    WaitForSingleObject(pi.hProcess, 5000);
    ok = 0;
  }
  GetExitCodeProcess(pi.hProcess, &code);
  printf("saver exit code: %lu\n", code);
  if (code != 0) ok = 0;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ok ? 0 : 1;
}
