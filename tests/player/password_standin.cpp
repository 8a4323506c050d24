// A stand-in for the system's password panel: exports VerifyScreenSavePwd, answering what the
// environment variable QOR_PASSWORD_ANSWER says (1 accept, anything else refuse), and counts
// the questions in QOR_PASSWORD_ASKED.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

extern "C" BOOL WINAPI VerifyScreenSavePwd(HWND) {
  char text[16];
  DWORD n = GetEnvironmentVariableA("QOR_PASSWORD_ASKED", text, sizeof text);
  const int asked = (n > 0 && n < sizeof text) ? atoi(text) : 0;
  snprintf(text, sizeof text, "%d", asked + 1);
  SetEnvironmentVariableA("QOR_PASSWORD_ASKED", text);
  n = GetEnvironmentVariableA("QOR_PASSWORD_ANSWER", text, sizeof text);
  return n == 1 && text[0] == '1';
}
