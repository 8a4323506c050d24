// Windows build: Win32 files, ANSI names as the rest of the library takes them.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "media/imaging/kit_file.h"

namespace {
const u8 kNoBytes[1] = {0};

struct HandleCloser {
  HANDLE h;
  ~HandleCloser() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

// Writes in pieces of at most 16 MiB, since WriteFile takes a 32-bit count. A short write counts
// as failure.
bool WriteAll(HANDLE h, const u8* data, size_t size) {
  while (size > 0) {
    DWORD chunk = size > (1u << 24) ? (1u << 24) : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(h, data, chunk, &done, nullptr) || done != chunk) return false;
    data += chunk;
    size -= chunk;
  }
  return true;
}
}  // namespace

s32 KitReadFile(const char* name, KitFileBytes* file) {
  if (!name) return KIT_ERR_OPEN;
  // Other programs may read the file meanwhile, but not open it for writing, so the size measured
  // below stays valid during the read.
  HandleCloser c{CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (c.h == INVALID_HANDLE_VALUE) return KIT_ERR_OPEN;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(c.h, &size) || size.QuadPart < 0) return KIT_ERR_OPEN;
  if (static_cast<u64>(size.QuadPart) > kKitMaxFileBytes) return KIT_ERR_SIZE;
  const u64 bytes = static_cast<u64>(size.QuadPart);
  file->view.data = kNoBytes;
  file->view.size = 0;
  if (bytes == 0) return KIT_OK;
  if (!file->block.Take(bytes)) return KIT_ERR_MEMORY;
  u64 done = 0;
  while (done < bytes) {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(bytes - done > (1u << 24) ? (1u << 24) : bytes - done);
    // Reading zero bytes before the expected size is an error; without that test the loop would
    // not end. The view is still empty at this point.
    if (!ReadFile(c.h, file->block.p + done, want, &got, nullptr) || got == 0) return KIT_ERR_OPEN;
    done += got;
  }
  file->view.data = file->block.p;
  file->view.size = bytes;
  return KIT_OK;
}

s32 KitWriteFile(const char* name, const u8* data, size_t size) {
  if (!name || strlen(name) > MAX_PATH) return KIT_ERR_WRITE;
  // The 16 spare bytes hold ".part" and the terminator even for a name of MAX_PATH characters.
  char temp[MAX_PATH + 16];
  snprintf(temp, sizeof(temp), "%s.part", name);
  HANDLE h = CreateFileA(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return KIT_ERR_WRITE;
  bool ok = WriteAll(h, data, size);
  // The handle was opened without sharing, so it must be closed before the move. CloseHandle
  // stands first so that it runs even after a failed write.
  ok = CloseHandle(h) && ok;
  if (ok) ok = MoveFileExA(temp, name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  if (!ok) {
    DeleteFileA(temp);
    return KIT_ERR_WRITE;
  }
  return KIT_OK;
}
