// File-name helpers that ask the file system, and the WM_COPYDATA sender.
#include "foundations/filenames.h"

#include <string.h>
#include <windows.h>

#include "foundations/cmdline.h"

namespace {

const size_t kPartBuffer = 256;  // what the exported forms' callers provide

// The full path of name into out (outSize bytes); false when it cannot be made or is too long.
bool FullPath(const char* name, char* out, size_t outSize) {
  DWORD n = GetFullPathNameA(name, DWORD(outSize), out, nullptr);
  return n > 0 && n < outSize;
}

}  // namespace

void ExpandFileNameN(char* name, size_t size) {
  char full[MAX_PATH + 1];
  if (!FullPath(name, full, sizeof full)) return;
  if (strlen(full) + 1 > size) return;
  memcpy(name, full, strlen(full) + 1);
}

bool IsDirectoryN(char* path, size_t size) {
  Trim(path);
  // A trailing "\*" makes the full path of "C:" the current folder of drive C, and of "dir\"
  // the folder itself; cutting it again leaves a root with its backslash.
  char work[MAX_PATH + 3];
  size_t n = strlen(path);
  if (n + 3 > sizeof work) return false;
  memcpy(work, path, n + 1);
  if (n == 0 || (work[n - 1] != ':' && work[n - 1] != '\\')) work[n++] = '\\';
  work[n++] = '*';
  work[n] = 0;
  char full[MAX_PATH + 1];
  if (!FullPath(work, full, sizeof full)) return false;
  size_t len = strlen(full);
  full[len > 4 ? len - 2 : len - 1] = 0;
  if (strlen(full) + 1 <= size) memcpy(path, full, strlen(full) + 1);
  DWORD attributes = GetFileAttributesA(full);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void GetFilePiecesN(char* path, size_t size, bool drive, bool dir, bool name, bool ext) {
  Trim(path);
  if (!path[0]) return;
  ExpandFileNameN(path, size);
  char work[MAX_PATH + 8];
  CopyBounded(work, sizeof work, path);
  bool isFolder = IsDirectoryN(work, sizeof work);
  if (isFolder) {
    // The whole path is the folder: the name and extension pieces are empty.
    AddBackslashN(work, sizeof work);
    size_t n = strlen(work);
    if (n + 4 <= sizeof work) memcpy(work + n, "*.*", 4);
  }
  FilePieces pieces;
  SplitFilePieces(work, &pieces);
  JoinFilePieces(path, size, pieces, drive, dir, name && !isFolder, ext && !isFolder);
}

char GetDriveN(char* name, size_t size) {
  ExpandFileNameN(name, size);
  char c = name[0];
  if (name[1] != ':') return 0;
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

extern "C" void QORAPI ExpandFileName(char* name) { ExpandFileNameN(name, kPartBuffer); }

extern "C" bool QORAPI IsDirectory(char* path, bool stay) { return IsDirectoryN(path, kPartBuffer); }

extern "C" void QORAPI GetFilePieces(char* path, bool drive, bool dir, bool name, bool ext) {
  GetFilePiecesN(path, kPartBuffer, drive, dir, name, ext);
}

extern "C" char QORAPI GetDrive(char* name) { return GetDriveN(name, kPartBuffer); }

extern "C" intptr_t QORAPI CopyData(void* to, uintptr_t from, u32 dwData, u32 cbData,
                                    void* lpData) {
  COPYDATASTRUCT data;
  data.dwData = dwData;
  data.cbData = cbData;
  data.lpData = lpData;
  return intptr_t(SendMessageA(static_cast<HWND>(to), WM_COPYDATA, WPARAM(from),
                               reinterpret_cast<LPARAM>(&data)));
}
