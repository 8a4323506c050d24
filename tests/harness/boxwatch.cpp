// Watches for a message box (or any dialog) of another program, records its caption and text,
// and presses one of its buttons, so that GUI programs can be tested unattended.
//
// usage: boxwatch.exe CAPTION TIMEOUT_MS BUTTON OUTFILE
//   CAPTION  the dialog's exact caption, or "*" for any dialog box
//   BUTTON   IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDCLOSE, IDTRYAGAIN,
//            IDCONTINUE (the "ID" may be left out, any case) or a number
//   OUTFILE  receives the caption on the first line and the dialog's texts below, UTF-8
// exit: 0 box found and closed by the button; 1 no box within the timeout; 2 usage;
//       3 box found and recorded but still open after the button was pressed; 4 OUTFILE not written.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <string>

namespace {

struct NamedButton {
  const wchar_t* name;
  int id;
};
const NamedButton kButtons[] = {
    {L"OK", IDOK},         {L"CANCEL", IDCANCEL},     {L"ABORT", IDABORT},
    {L"RETRY", IDRETRY},   {L"IGNORE", IDIGNORE},     {L"YES", IDYES},
    {L"NO", IDNO},         {L"CLOSE", IDCLOSE},       {L"TRYAGAIN", IDTRYAGAIN},
    {L"CONTINUE", IDCONTINUE},
};

int ButtonId(std::wstring name) {
  for (auto& c : name) c = wchar_t(std::towupper(c));
  if (name.compare(0, 2, L"ID") == 0) name.erase(0, 2);
  for (const auto& b : kButtons) {
    if (name == b.name) return b.id;
  }
  wchar_t* end = nullptr;
  const long id = std::wcstol(name.c_str(), &end, 10);
  return (!name.empty() && *end == 0 && id > 0 && id < 65536) ? int(id) : 0;
}

std::wstring WindowText(HWND w) {
  wchar_t buf[4096];
  const int n = GetWindowTextW(w, buf, int(sizeof buf / sizeof buf[0]));
  return std::wstring(buf, n > 0 ? size_t(n) : 0);
}

std::wstring ClassName(HWND w) {
  wchar_t buf[256];
  const int n = GetClassNameW(w, buf, int(sizeof buf / sizeof buf[0]));
  return std::wstring(buf, n > 0 ? size_t(n) : 0);
}

struct Search {
  const std::wstring* caption;  // null: any dialog
  HWND found;
};

BOOL CALLBACK FindDialog(HWND w, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid == GetCurrentProcessId() || !IsWindowVisible(w)) return TRUE;
  if (ClassName(w) != L"#32770") return TRUE;
  if (s->caption && WindowText(w) != *s->caption) return TRUE;
  s->found = w;
  return FALSE;
}

// The texts a user reads in the box: its static controls other than icons and pictures.
BOOL CALLBACK CollectText(HWND w, LPARAM param) {
  auto* text = reinterpret_cast<std::wstring*>(param);
  if (_wcsicmp(ClassName(w).c_str(), L"Static") != 0) return TRUE;
  const LONG type = GetWindowLongW(w, GWL_STYLE) & SS_TYPEMASK;
  if (type == SS_ICON || type == SS_BITMAP || type == SS_ENHMETAFILE) return TRUE;
  std::wstring t = WindowText(w);
  if (t.empty()) return TRUE;
  if (!text->empty()) text->push_back(L'\n');
  text->append(t);
  return TRUE;
}

std::string Utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) {
    if (c == L'\r') continue;  // one line end: "\n"
    char buf[8];
    const int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, buf, sizeof buf, nullptr, nullptr);
    out.append(buf, n > 0 ? size_t(n) : 0);
  }
  return out;
}

bool WriteRecord(const std::wstring& path, const std::wstring& caption, const std::wstring& text) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  const std::string body = Utf8(caption) + "\n" + Utf8(text) + "\n";
  const bool ok = std::fwrite(body.data(), 1, body.size(), f) == body.size();
  return std::fclose(f) == 0 && ok;
}

bool GoneWithin(HWND box, DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    if (!IsWindow(box) || !IsWindowVisible(box)) return true;
    Sleep(20);
  }
  return false;
}

void Press(HWND box, int id) {
  HWND button = GetDlgItem(box, id);
  DWORD_PTR unused = 0;
  if (button && IsWindowEnabled(button)) {
    SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 2000, &unused);
    if (GoneWithin(box, 1000)) return;
  }
  // No such button, or the click did not reach it: send the command the button would send.
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(button));
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const int id = argc == 5 ? ButtonId(argv[3]) : 0;
  wchar_t* end = nullptr;
  const long timeout = argc == 5 ? std::wcstol(argv[2], &end, 10) : -1;
  if (argc != 5 || id == 0 || timeout < 0 || *end != 0) {
    std::fprintf(stderr, "usage: boxwatch.exe CAPTION TIMEOUT_MS BUTTON OUTFILE\n");
    return 2;
  }
  const std::wstring caption = argv[1];
  const std::wstring outFile = argv[4];

  Search search = {caption == L"*" ? nullptr : &caption, nullptr};
  const DWORD start = GetTickCount();
  for (;;) {
    EnumWindows(FindDialog, LPARAM(&search));
    if (search.found) break;
    if (GetTickCount() - start >= DWORD(timeout)) {
      std::fprintf(stderr, "boxwatch: no box within %ld ms\n", timeout);
      return 1;
    }
    Sleep(50);
  }
  HWND box = search.found;
  Sleep(100);  // let the box finish laying out its texts
  std::wstring text;
  EnumChildWindows(box, CollectText, LPARAM(&text));
  const std::wstring boxCaption = WindowText(box);
  const bool written = WriteRecord(outFile, boxCaption, text);
  if (!written) std::fprintf(stderr, "boxwatch: cannot write the record file\n");

  Press(box, id);
  if (!GoneWithin(box, 3000)) {
    std::fprintf(stderr, "boxwatch: the box is still open after pressing button %d\n", id);
    return 3;
  }
  std::printf("boxwatch: pressed button %d of \"%s\"\n", id, Utf8(boxCaption).c_str());
  return written ? 0 : 4;
}
