// The screensaver password check of the Windows 9x family: when the desktop settings ask for a
// password, the system's password panel is asked before the saver may end.
#ifndef PLAYER_SAVER_PASSWORD_H
#define PLAYER_SAVER_PASSWORD_H

#include <windows.h>

// 1 when the saver may end. A passed check is remembered for the rest of the process.
int PlayerCheckSaverPassword(HWND window);

// Tests: the platform taken for the 9x family, the registry value taken as set, and the panel
// library loaded in place of PASSWORD.CPL (null keeps it); forgets a passed check.
void PlayerSaverPasswordForTest(int win9x, int passwordSet, const char* library);

#endif
