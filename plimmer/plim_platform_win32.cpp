// The Plimmer reader's files over Win32 handles, and its debug output.
#include <windows.h>

#include "plimmer/plim_file.h"

namespace {

// The file layer stores handles as void pointers, and a Win32 HANDLE is itself a pointer, so the
// cast loses nothing.
HANDLE Win(void* f) { return static_cast<HANDLE>(f); }

u32 Read(void* f, void* dest, u32 bytes) {
  u32 total = 0;
  while (total < bytes) {
    DWORD got = 0;
    // Loops because ReadFile may deliver less than asked. A failed call and the end of the file (0
    // bytes) both end it, so callers see either only as a short count.
    if (!ReadFile(Win(f), static_cast<u8*>(dest) + total, bytes - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

int SeekTo(void* f, u64 position) {
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(position);
  return SetFilePointerEx(Win(f), to, nullptr, FILE_BEGIN) ? 1 : 0;
}

int Position(void* f, u64* position) {
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  // Moving by 0 from the current place leaves the pointer where it is and reports it.
  if (!SetFilePointerEx(Win(f), zero, &at, FILE_CURRENT)) return 0;
  *position = u64(at.QuadPart);
  return 1;
}

int Size(void* f, u64* bytes) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(Win(f), &size)) return 0;
  *bytes = u64(size.QuadPart);
  return 1;
}

void CloseOwned(void* f) { CloseHandle(Win(f)); }
// Stands in for Close where the handle belongs to the caller.
void KeepOpen(void*) {}

const PlimFileOps kOwnedOps = {Read, SeekTo, Position, Size, CloseOwned};
const PlimFileOps kCallersOps = {Read, SeekTo, Position, Size, KeepOpen};

}  // namespace

bool PlimPlatformOpenName(const char* name, PlimFile* file) {
  // Others may read the file while it is open, but not write to it.
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  *file = PlimFile{&kOwnedOps, h};
  return true;
}

bool PlimPlatformAdoptHandle(void* handle, PlimFile* file) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  *file = PlimFile{&kCallersOps, handle};
  return true;
}

bool PlimPlatformDebugOn() {
  // Read once, at the first call, so a later change needs a restart. Only the low byte counts: 257
  // also means on.
  static const bool on = (GetProfileIntA("Plimmer", "Debug", 0) & 0xFF) == 1;
  return on;
}

void PlimPlatformDebugWrite(const char* text) { OutputDebugStringA(text); }
