// Stands in for the batch editor: a top-level window titled "QOR Batch Editor" that answers
// the front end's identification message and takes job lines by WM_COPYDATA. It writes to
// batch.log beside itself "started|<command line>" once and "line|<text>" per line taken, and
// ends when its window is closed (or after two minutes, so a failed test leaves nothing).
#include <windows.h>

#include <string>

#include "frontend/launcher.h"

namespace {

const UINT_PTR kLifetimeTimer = 1;
const UINT kLifetimeMs = 120000;
std::string g_log;

void Append(const std::string& line) {
  HANDLE log = CreateFileA(g_log.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return;
  DWORD wrote = 0;
  const std::string text = line + "\n";
  WriteFile(log, text.data(), DWORD(text.size()), &wrote, nullptr);
  CloseHandle(log);
}

LRESULT CALLBACK EditorProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kBatchIdentifyMessage) return LRESULT(kBatchIdentifyReply);
  switch (msg) {
    case WM_COPYDATA: {
      const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (data->dwData != kBatchLineDataKind || data->cbData == 0) return 0;
      const char* text = static_cast<const char*>(data->lpData);
      Append("line|" + std::string(text, strnlen(text, data->cbData)));
      return 1;
    }
    case WM_TIMER:
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  char self[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  std::string folder(self, n < sizeof self ? n : 0);
  folder.resize(folder.find_last_of('\\') + 1);
  g_log = folder + "batch.log";
  Append(std::string("started|") + GetCommandLineA());
  WNDCLASSA wc = {};
  wc.lpfnWndProc = EditorProc;
  wc.hInstance = instance;
  wc.lpszClassName = "QorBatchStub";
  if (!RegisterClassA(&wc)) return 1;
  HWND w = CreateWindowA("QorBatchStub", BATCH_EDITOR_TITLE, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                         CW_USEDEFAULT, 240, 120, nullptr, nullptr, instance, nullptr);
  if (!w) return 1;
  ShowWindow(w, SW_SHOWNOACTIVATE);
  SetTimer(w, kLifetimeTimer, kLifetimeMs, nullptr);
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return 0;
}
