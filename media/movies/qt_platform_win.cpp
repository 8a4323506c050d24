// The platform record qorutil's QuickTime readers use on Win32: the movie toolbox over Win32
// files, and the host's full paths, idle window and message dispatch.
#include <windows.h>

#include "media/movies/mov_toolbox.h"
#include "media/movies/qt_platform.h"
#include "qorutil.h"

const QtPlatform* QtPlatformDefault();

namespace {

const char kIdleClass[] = "QORQTIDLE";

bool IsBadNameError(DWORD error) {
  return error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME ||
         error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_DIRECTORY;
}

// A name that does not exist fails here; a name Windows cannot use is left to the open, which
// reports it as a bad name.
s32 CheckFile(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kQtFileNotFound
                                                                           : kQtNoError;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? kQtFileNotFound : kQtNoError;
}

int ReadAt(void* context, u64 offset, void* dst, u32 bytes) {
  HANDLE file = static_cast<HANDLE>(context);
  LARGE_INTEGER at;
  at.QuadPart = LONGLONG(offset);
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return 0;
  u8* out = static_cast<u8*>(dst);
  while (bytes) {
    DWORD got = 0;
    if (!ReadFile(file, out, bytes, &got, nullptr) || got == 0) return 0;
    out += got;
    bytes -= got;
  }
  return 1;
}

s32 OpenFile(const char* path, MovSource* source) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return IsBadNameError(GetLastError()) ? kQtBadName : kQtFileNotFound;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return kQtFileNotFound;
  }
  source->Context = file;
  source->Read = ReadAt;
  source->Size = u64(size.QuadPart);
  return kQtNoError;
}

void CloseFile(MovSource* source) { CloseHandle(static_cast<HANDLE>(source->Context)); }

const MovFileSystem kWin32Files = {CheckFile, OpenFile, CloseFile};

void ExpandPath(char* name) { ExpandFileName(name); }

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

// A hidden window for the framework's idle time; the class stays registered for a later start.
void* CreateIdleWindow() {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = ThisModule();
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kIdleClass;
  RegisterClassA(&wc);
  return CreateWindowExA(0, kIdleClass, "",
                         WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, 32,
                         32, 32, 32, nullptr, nullptr, wc.hInstance, nullptr);
}

void DestroyIdleWindow(void* window) {
  if (window) DestroyWindow(static_cast<HWND>(window));
}

// Dispatches what waits for this thread's windows. A quit request is put back for the
// caller's own loop instead of being used up here.
void DispatchWaitingMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int(msg.wParam));
      return;
    }
    DispatchMessageA(&msg);
  }
}

}  // namespace

const QtPlatform* QtPlatformDefault() {
  static QtPlatform platform;
  static bool filled = false;
  if (!filled) {
    MovToolboxFill(&platform, &kWin32Files);
    platform.ExpandPath = ExpandPath;
    platform.CreateIdleWindow = CreateIdleWindow;
    platform.DestroyIdleWindow = DestroyIdleWindow;
    platform.DispatchWaitingMessages = DispatchWaitingMessages;
    filled = true;
  }
  return &platform;
}
