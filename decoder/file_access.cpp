/*
 * Wraps a read-only file as an opaque pointer, a Win32 HANDLE under _WIN32 and a stdio FILE
 * elsewhere. Seeks and reads share the handle's single position, so a read starts where the last
 * call left it. Seek, position and size calls return 1 or 0 and write their output only on
 * success.
 */
#include "decoder/file_access.h"

#if defined(_WIN32)
#include <windows.h>

void* FileOpenForReading(const char* name) {
  const DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, attributes, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Another program may be writing the file (a compressor flushing as it goes).
    h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    attributes, nullptr);
  }
  // Win32 marks failure with INVALID_HANDLE_VALUE, which is not null; mapping it gives callers the
  // same null test as fopen.
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

int FileSeekTo(void* file, u64 position) {
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(position);
  return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) ? 1 : 0;
}

u32 FileReadBytes(void* file, void* dest, u32 bytes) {
  u32 total = 0;
  while (total < bytes) {
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with got == 0, so without that test the loop would
    // never finish.
    if (!ReadFile(file, static_cast<u8*>(dest) + total, bytes - total, &got, nullptr) || got == 0) break;
    total += got;
  }
  return total;
}

int FileCurrentPosition(void* file, u64* position) {
  LARGE_INTEGER zero, at;
  zero.QuadPart = 0;
  // A move of 0 from the current position changes nothing but reports where the file stands.
  if (!SetFilePointerEx(file, zero, &at, FILE_CURRENT)) return 0;
  *position = u64(at.QuadPart);
  return 1;
}

int FileTotalBytes(void* file, u64* bytes) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return 0;
  *bytes = u64(size.QuadPart);
  return 1;
}

void FileCloseHandle(void* file) { CloseHandle(file); }
void ThreadYieldNow() { Sleep(0); }

#else
#include <sched.h>
#include <stdio.h>

void* FileOpenForReading(const char* name) { return fopen(name, "rb"); }

int FileSeekTo(void* file, u64 position) {
  return fseeko(static_cast<FILE*>(file), off_t(position), SEEK_SET) == 0 ? 1 : 0;
}

u32 FileReadBytes(void* file, void* dest, u32 bytes) {
  return u32(fread(dest, 1, bytes, static_cast<FILE*>(file)));
}

int FileCurrentPosition(void* file, u64* position) {
  off_t at = ftello(static_cast<FILE*>(file));
  if (at < 0) return 0;
  *position = u64(at);
  return 1;
}

int FileTotalBytes(void* file, u64* bytes) {
  FILE* f = static_cast<FILE*>(file);
  off_t at = ftello(f);
  if (at < 0 || fseeko(f, 0, SEEK_END) != 0) return 0;
  off_t end = ftello(f);
  // Goes back before end is checked, so a failed ftello does not leave the file at its end.
  fseeko(f, at, SEEK_SET);
  if (end < 0) return 0;
  *bytes = u64(end);
  return 1;
}

void FileCloseHandle(void* file) { fclose(static_cast<FILE*>(file)); }
void ThreadYieldNow() { sched_yield(); }
#endif
