/*
 * Decides whether a running saver may end by asking a function of the password library on the 9x
 * family with the password setting on, and by agreeing at once otherwise, with g_check keeping a
 * passed answer and the replies that tests force.
 */
#include "player/saver_password.h"

namespace {

// The calling convention must match the exported function, or a 32-bit call would leave the stack
// unbalanced.
typedef BOOL(WINAPI* VerifyPasswordFunc)(HWND);

struct PasswordCheck {
  int Passed;
  int Forced;  // tests: the two answers below instead of the system's
  int Win9x;
  int PasswordSet;
  const char* Library;
};
PasswordCheck g_check = {0, 0, 0, 0, "PASSWORD.CPL"};

int IsWin9xFamily() {
  if (g_check.Forced) return g_check.Win9x;
  OSVERSIONINFOA info;
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&info)) return 0;
#pragma GCC diagnostic pop
  return info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

int PasswordIsSet() {
  if (g_check.Forced) return g_check.PasswordSet;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key) != ERROR_SUCCESS)
    return 0;
  DWORD value = 0, size = sizeof value, type = 0;
  const LONG r = RegQueryValueExA(key, "ScreenSaveUsePassword", nullptr, &type,
                                  reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A missing value or one that is not four bytes long counts as no password.
  return r == ERROR_SUCCESS && size == sizeof value && value != 0;
}

}  // namespace

int PlayerCheckSaverPassword(HWND window) {
  if (g_check.Passed) return 1;
  if (!IsWin9xFamily() || !PasswordIsSet()) {
    g_check.Passed = 1;
    return 1;
  }
  HMODULE panel = LoadLibraryA(g_check.Library);
  // Without the panel there is nothing to ask: the saver must still be able to end.
  int ok = 1;
  if (panel) {
    VerifyPasswordFunc verify =
        reinterpret_cast<VerifyPasswordFunc>(reinterpret_cast<void (*)()>(GetProcAddress(panel, "VerifyScreenSavePwd")));
    if (verify) ok = verify(window) ? 1 : 0;
    // Unloaded after the call, as verify points into the library.
    FreeLibrary(panel);
  }
  // A refusal is stored as 0, so the next call asks again.
  g_check.Passed = ok;
  return ok;
}

void PlayerSaverPasswordForTest(int win9x, int passwordSet, const char* library) {
  g_check.Passed = 0;
  g_check.Forced = 1;
  g_check.Win9x = win9x;
  g_check.PasswordSet = passwordSet;
  g_check.Library = library ? library : "PASSWORD.CPL";
}
