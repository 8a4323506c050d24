// Shows a window filled with one colour, so a screenshot can be checked against a known pixel.
// Prints "ready" once the window has been painted; exits after LIFETIME_MS or when closed.
// usage: colourwin.exe TITLE RRGGBB [LIFETIME_MS]
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

COLORREF g_colour;
bool g_announced;

LRESULT CALLBACK WindowProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(w, &ps);
      HBRUSH brush = CreateSolidBrush(g_colour);
      RECT r;
      GetClientRect(w, &r);
      FillRect(dc, &r, brush);
      DeleteObject(brush);
      EndPaint(w, &ps);
      if (!g_announced) {
        GdiFlush();
        g_announced = true;
        std::printf("ready\n");
        std::fflush(stdout);
      }
      return 0;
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

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: colourwin.exe TITLE RRGGBB [LIFETIME_MS]\n");
    return 2;
  }
  const unsigned long rgb = std::strtoul(argv[2], nullptr, 16);
  g_colour = RGB((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255);
  const UINT lifetime = argc > 3 ? UINT(std::strtoul(argv[3], nullptr, 10)) : 30000;

  WNDCLASSA wc = {};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "QorHarnessColour";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(WS_EX_TOPMOST, wc.lpszClassName, argv[1], WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                           40, 40, 320, 240, nullptr, nullptr, wc.hInstance, nullptr);
  if (!w) {
    std::fprintf(stderr, "colourwin: CreateWindow failed (%lu)\n", GetLastError());
    return 1;
  }
  SetTimer(w, 1, lifetime, nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return 0;
}
