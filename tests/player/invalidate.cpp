// Asks a window for a full repaint, as the system does when a window that covered it goes away
// (the virtual display keeps the pictures of uncovered windows itself and would not ask).
// usage: invalidate CLASS — the first top-level window of that class; exits 1 when there is none.
#include <windows.h>

#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: invalidate CLASS\n");
    return 2;
  }
  HWND w = FindWindowA(argv[1], nullptr);
  if (!w) {
    fprintf(stderr, "invalidate: no window of class %s\n", argv[1]);
    return 1;
  }
  return RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE) ? 0 : 1;
}
