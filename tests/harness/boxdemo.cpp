// Shows one message box and exits with the box's answer (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7),
// so the box watcher can be tested against a known caption, text and button.
// usage: boxdemo.exe [CAPTION [TEXT [ok|okcancel|yesno]]]   ("\n" in TEXT starts a new line)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const char* caption = argc > 1 ? argv[1] : "Harness box";
  std::string text = argc > 2 ? argv[2] : "First line of the box.\\nSecond line.";
  for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
  const char* kind = argc > 3 ? argv[3] : "yesno";
  UINT type = MB_YESNO | MB_ICONQUESTION;
  if (std::strcmp(kind, "ok") == 0) type = MB_OK | MB_ICONINFORMATION;
  else if (std::strcmp(kind, "okcancel") == 0) type = MB_OKCANCEL | MB_ICONWARNING;
  const int answer = MessageBoxA(nullptr, text.c_str(), caption, type);
  std::printf("boxdemo: answer %d\n", answer);
  return answer;
}
