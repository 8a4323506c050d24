// Stands in for any program the front end starts: appends one line to echo.log beside itself,
// "<its file name>|<its current folder>|<its command line>", and ends. A GUI program, so that
// no console opens.
#include <windows.h>

#include <string>

namespace {

std::string ModuleName() {
  char name[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameA(nullptr, name, sizeof name);
  return std::string(name, n < sizeof name ? n : 0);
}

}  // namespace

int main() {
  const std::string self = ModuleName();
  const size_t cut = self.find_last_of('\\');
  const std::string folder = self.substr(0, cut + 1), file = self.substr(cut + 1);
  char current[MAX_PATH * 4] = "";
  GetCurrentDirectoryA(sizeof current, current);
  const std::string line = file + "|" + current + "|" + GetCommandLineA() + "\n";
  // One write per line, appended, so programs started together do not mix their lines.
  HANDLE log = CreateFileA((folder + "echo.log").c_str(), FILE_APPEND_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return 1;
  DWORD wrote = 0;
  WriteFile(log, line.data(), DWORD(line.size()), &wrote, nullptr);
  CloseHandle(log);
  return wrote == line.size() ? 0 : 1;
}
