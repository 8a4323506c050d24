/*
 * Implements the front end's effects with Windows calls and offers them as one table of function
 * pointers, kWindowsEffects. Callers get the table from FrontEndWindowsEffects and pass windows as
 * void pointers, which Hwnd casts back. Two window handles are shared state:
 * FrontEndWindowsEffectsAttach sets them, and until then WinPost and WinCloseMainWindow do
 * nothing. Functions that return a result through a pointer write it only on success, apart from
 * WinReadFileBytes, which fills the caller's buffer directly.
 */
#include "frontend/win_effects.h"

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "frontend/names.h"
#include "common/profile_keys.h"
#include "qorutil.h"

namespace {

// The front end's constants go to MessageBoxA and come back from it without translation, so a
// mismatch must stop the build.
static_assert(kBoxYesNo == MB_YESNO && kBoxYesNoCancel == MB_YESNOCANCEL &&
                  kBoxIconError == MB_ICONERROR && kBoxIconQuestion == MB_ICONQUESTION &&
                  kBoxIconInfo == MB_ICONINFORMATION,
              "box styles are the Windows values");
static_assert(kAnswerYes == IDYES && kAnswerNo == IDNO && kAnswerCancel == IDCANCEL &&
                  kAnswerOk == IDOK,
              "answers are the Windows values");

// Large because a multiple selection returns the folder and all chosen names in this one buffer.
const size_t kOpenBufferChars = 65536;
const u32 kHintBufferBytes = 1024;
// The wait ends early if the receiver hangs, and the calling thread handles no other requests
// meanwhile.
const u32 kSendFlags = SMTO_ABORTIFHUNG | SMTO_BLOCK;

HWND g_frame, g_hook;

HWND Hwnd(void* w) { return static_cast<HWND>(w); }

// For Windows parameters where null means "use the default", which an empty string would not.
const char* OrNull(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }

s32 WinMessageBox(void* owner, const std::string& text, const char* caption, u32 style) {
  return MessageBoxA(Hwnd(owner), text.c_str(), caption, style);
}

void WinPost(u32 message, const char* text) {
  // Posting returns before the message is handled, so the text must stay valid until the hook
  // window has read it.
  if (g_hook) PostMessageA(g_hook, message, 0, reinterpret_cast<LPARAM>(text));
}

// The parts of a file dialog both kinds share.
struct DialogFields {
  // Once filled, this points into the filter and file members below, so the struct must stay in
  // place and alive until the dialog has returned.
  OPENFILENAMEA ofn;
  std::string filter;
  std::vector<char> file;
};

void FillDialog(const FileDialogRequest& r, size_t fileChars, DialogFields* d) {
  d->filter = FrontEndFilterText(r.Filter);
  d->file.assign(fileChars, 0);
  // The buffer serves both ways: it carries the suggested name in and the chosen path out. A
  // longer name is cut to fit.
  snprintf(d->file.data(), fileChars, "%s", r.Name.c_str());
  OPENFILENAMEA& ofn = d->ofn;
  memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = Hwnd(r.Owner);
  ofn.lpstrFilter = r.Filter.empty() ? nullptr : d->filter.c_str();
  ofn.nFilterIndex = r.FilterIndex;
  ofn.lpstrFile = d->file.data();
  ofn.nMaxFile = DWORD(fileChars);
  ofn.lpstrInitialDir = OrNull(r.Folder);
  ofn.lpstrTitle = OrNull(r.Title);
  ofn.lpstrDefExt = OrNull(r.DefaultExtension);
}

bool WinOpenFiles(const FileDialogRequest& r, std::vector<std::string>* chosen) {
  DialogFields d;
  FillDialog(r, kOpenBufferChars, &d);
  d.ofn.Flags = OFN_EXPLORER | OFN_LONGNAMES | OFN_ENABLESIZING | OFN_HIDEREADONLY |
                OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | (r.MultiSelect ? OFN_ALLOWMULTISELECT : 0);
  if (!GetOpenFileNameA(&d.ofn)) return false;
  // One file: its path. Several: the folder, then each name, each ended by a zero byte.
  chosen->clear();
  // For a.avi and b.avi picked in C:\clips the list gets three entries: C:\clips, a.avi, b.avi. An
  // empty string ends the walk, so the first entry is a folder whenever there is more than one.
  for (const char* p = d.file.data(); *p; p += strlen(p) + 1) chosen->push_back(p);
  return !chosen->empty();
}

bool WinSaveFile(const FileDialogRequest& r, std::string* name) {
  DialogFields d;
  FillDialog(r, MAX_PATH, &d);
  // OFN_NOCHANGEDIR restores the current folder if the user browsed elsewhere, and
  // OFN_OVERWRITEPROMPT makes the dialog itself ask before an existing file is chosen.
  d.ofn.Flags = OFN_EXPLORER | OFN_LONGNAMES | OFN_ENABLESIZING | OFN_HIDEREADONLY |
                OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameA(&d.ofn)) return false;
  *name = d.file.data();
  return true;
}

bool WinChooseFolder(void* owner, const std::string& title, std::string* folder) {
  BROWSEINFOA bi;
  memset(&bi, 0, sizeof bi);
  bi.hwndOwner = Hwnd(owner);
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosen = SHBrowseForFolderA(&bi);
  if (!chosen) return false;
  char path[MAX_PATH];
  const bool ok = SHGetPathFromIDListA(chosen, path) != FALSE;
  // The shell allocated the item list and the caller owns it, so it is freed whether or not it
  // could be turned into a path.
  CoTaskMemFree(chosen);
  if (ok) *folder = path;
  return ok;
}

bool WinShellOpen(void* owner, const char* verb, const std::string& target,
                  const std::string& folder) {
  const HINSTANCE result =
      ShellExecuteA(Hwnd(owner), verb, target.c_str(), nullptr, OrNull(folder), SW_SHOWNORMAL);
  // ShellExecuteA returns a number dressed as a handle; values up to 32 are errors.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool WinStartProcess(const std::string& commandLine, const std::string& folder) {
  STARTUPINFOA si;
  memset(&si, 0, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi;
  // CreateProcessA takes a writable command line, hence the copy with its own zero byte. With no
  // program name given separately, the program is the first word of this line.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, OrNull(folder),
                      &si, &pi))
    return false;
  // Closing the handles does not end the process; it runs on by itself and nothing here waits for
  // it.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// A negative state means the high bit is set, which is how GetKeyState reports a key held down.
bool WinShiftOrCtrl() { return GetKeyState(VK_SHIFT) < 0 || GetKeyState(VK_CONTROL) < 0; }

CalendarDate WinLocalDate() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return CalendarDate{t.wYear, t.wMonth, t.wDay};
}

bool WinWriteTempFile(const std::string& text, std::string* path) {
  char folder[MAX_PATH + 1], name[MAX_PATH];
  const DWORD n = GetTempPathA(sizeof folder, folder);
  // GetTempFileNameA with 0 as its number picks a unique name and creates the file, so the failure
  // paths below have to delete it.
  if (n == 0 || n > MAX_PATH || !GetTempFileNameA(folder, "", 0, name)) return false;
  QORFileHandle* f = QORFileCreate(s32(kHintBufferBytes), name);
  if (!f) {
    DeleteFileA(name);
    return false;
  }
  QORFilePut(f, text.data(), u32(text.size()));
  // Flushing first brings out errors from data still in the buffer, and WriteError is read while
  // the handle is still open. On success the file stays, and removing it is up to the caller.
  QORFileFlush(f, false);
  const bool written = f->WriteError == 0;
  QORFileClose(f);
  if (!written) {
    DeleteFileA(name);
    return false;
  }
  *path = name;
  return true;
}

void WinCopyToClipboard(void* owner, const std::string& text) {
  if (!OpenClipboard(Hwnd(owner))) return;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  if (block) {
    memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    // After a successful call the block belongs to the system and must not be freed; it is still
    // ours only when the call fails.
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
  }
  CloseClipboard();
}

std::string WinProfileRead(const char* key, const char* defaultValue, size_t bufferSize) {
  // At least one byte, so there is always room for the ending zero. Longer values are cut to the
  // buffer.
  std::vector<char> buf(bufferSize ? bufferSize : 1);
  GetProfileStringA(PROFILE_SECTION, key, defaultValue, buf.data(), DWORD(buf.size()));
  return buf.data();
}

void WinProfileWrite(const char* key, const std::string& value) {
  WriteProfileStringA(PROFILE_SECTION, key, value.c_str());
}

void* WinFindTopWindow(void* after, const char* title) {
  // Passing the last window found continues the search behind it, so a caller can step through
  // windows of the same title; null starts at the top.
  return FindWindowExA(nullptr, Hwnd(after), nullptr, title);
}

bool WinSendQuery(void* window, u32 message, u32 timeoutMs, intptr_t* reply) {
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutA(Hwnd(window), message, 0, 0, kSendFlags, timeoutMs, &r)) return false;
  *reply = intptr_t(r);
  return true;
}

bool WinSendCopyData(void* window, void* from, u32 dataKind, const std::string& text, u32 timeoutMs,
                     intptr_t* reply) {
  COPYDATASTRUCT data;
  data.dwData = dataKind;
  // The ending zero is sent too: "abc" counts as 4 bytes. WM_COPYDATA has to be sent, not posted,
  // because data and text need only live for this call.
  data.cbData = DWORD(text.size() + 1);
  data.lpData = const_cast<char*>(text.c_str());
  DWORD_PTR r = 0;
  if (!SendMessageTimeoutA(Hwnd(window), WM_COPYDATA, reinterpret_cast<WPARAM>(from),
                           reinterpret_cast<LPARAM>(&data), kSendFlags, timeoutMs, &r))
    return false;
  *reply = intptr_t(r);
  return true;
}

void WinBringToForeground(void* window) { SetForegroundWindow(Hwnd(window)); }
u32 WinTimerRead() { return QORTimerRead(); }
void WinSleep(u32 ms) { Sleep(ms); }

// Returns -1 if the file cannot be opened, 0 if seeking or reading fails or the offset is at or
// past the end, and otherwise the bytes read, which may be fewer than count.
s32 WinReadFileBytes(const std::string& name, u64 offset, u8* out, u32 count) {
  HANDLE f = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (f == INVALID_HANDLE_VALUE) return -1;
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(offset);
  DWORD got = 0;
  // An offset above the signed maximum would turn negative in QuadPart, so it is refused before
  // the seek.
  const bool ok = offset <= u64(0x7FFFFFFFFFFFFFFFll) &&
                  SetFilePointerEx(f, to, nullptr, FILE_BEGIN) &&
                  ReadFile(f, out, count, &got, nullptr);
  CloseHandle(f);
  return ok ? s32(got) : 0;
}

bool WinFileExists(const std::string& name) {
  // The test is an actual open for reading, so a folder, or a file that cannot be opened this way,
  // counts as not there.
  HANDLE f =
      CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  CloseHandle(f);
  return true;
}

// String-table blocks are numbered by their first string's id / 16 + 1.
bool WinReadStringBlock(const std::string& programFile, std::vector<u16>* units) {
  // Loaded as data only, so none of the program's code runs.
  HMODULE m = LoadLibraryExA(programFile.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!m) return false;
  // Block 2 holds string ids 16 to 31 and block 1 ids 0 to 15; the second is tried only when the
  // first is absent.
  HRSRC block = FindResourceA(m, MAKEINTRESOURCEA(2), RT_STRING);
  if (!block) block = FindResourceA(m, MAKEINTRESOURCEA(1), RT_STRING);
  bool found = false;
  if (block) {
    const DWORD bytes = SizeofResource(m, block);
    HGLOBAL loaded = LoadResource(m, block);
    const u16* text = loaded ? static_cast<const u16*>(LockResource(loaded)) : nullptr;
    if (text) {
      // Copied here because the resource memory goes away with FreeLibrary. The size is in bytes
      // and the text in 16-bit units, hence the half.
      units->assign(text, text + bytes / 2);
      found = true;
    }
  }
  FreeLibrary(m);
  return found;
}

void WinShowWaitCursor() { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }

void WinSetCurrentFolder(const std::string& folder) {
  if (!folder.empty()) SetCurrentDirectoryA(folder.c_str());
}

void WinCloseMainWindow() {
  // Acts as if the user had cancelled the main window, so its own closing code runs. The message
  // is posted, so this returns before the window closes.
  if (g_frame) PostMessageA(g_frame, WM_COMMAND, IDCANCEL, 0);
}

// Matched by position with the members of FrontEndEffects. WinShowWaitCursor and
// WinCloseMainWindow have the same type, so swapping them would still compile.
const FrontEndEffects kWindowsEffects = {
    WinMessageBox,
    WinPost,
    WinOpenFiles,
    WinSaveFile,
    WinChooseFolder,
    WinShellOpen,
    WinStartProcess,
    WinShiftOrCtrl,
    WinLocalDate,
    WinWriteTempFile,
    WinCopyToClipboard,
    WinProfileRead,
    WinProfileWrite,
    WinFindTopWindow,
    WinSendQuery,
    WinSendCopyData,
    WinBringToForeground,
    WinTimerRead,
    WinSleep,
    WinReadFileBytes,
    WinFileExists,
    WinReadStringBlock,
    WinShowWaitCursor,
    WinSetCurrentFolder,
    WinCloseMainWindow,
};

}  // namespace

const FrontEndEffects* FrontEndWindowsEffects() { return &kWindowsEffects; }

void FrontEndWindowsEffectsAttach(void* frame, void* hook) {
  // The handles are only borrowed: nothing here destroys the windows, and a later call replaces
  // both.
  g_frame = Hwnd(frame);
  g_hook = Hwnd(hook);
}
