// The Plimmer reader's file layer: a record of the few operations it needs of an open file, a
// memory-backed implementation (portable), and the platform's opens of a file by name and of a
// file handle the caller holds (plim_platform_*.cpp: Win32 files on Windows, stdio natively).
#ifndef PLIMMER_PLIM_FILE_H
#define PLIMMER_PLIM_FILE_H

#include <stddef.h>

#include "qor_types.h"

struct PlimFileOps {
  // Bytes read at the file position: fewer at the end of the file or on an error.
  u32 (*Read)(void* file, void* dest, u32 bytes);
  int (*SeekTo)(void* file, u64 position);  // 1 when done
  int (*Position)(void* file, u64* position);
  int (*Size)(void* file, u64* bytes);
  void (*Close)(void* file);
};

struct PlimFile {
  const PlimFileOps* Ops;
  void* File;
};

// Bytes in memory read as a file (the state lives in `memory`, which must outlive the file).
struct PlimMemoryFile {
  const u8* Data;
  u64 Size;
  u64 At;
};
PlimFile PlimFileOfMemory(PlimMemoryFile* memory, const void* data, u64 size);

// ---- The platform's part.
// Opens an existing file for reading, shared for reading, for sequential access.
bool PlimPlatformOpenName(const char* name, PlimFile* file);
// A file handle the caller opened and keeps (a Windows HANDLE; natively a FILE*); false for an
// invalid handle. Closing the PlimFile leaves the handle open.
bool PlimPlatformAdoptHandle(void* handle, PlimFile* file);
// The debug switch of the reader (the low byte of the profile value "Debug" of section
// "Plimmer" is 1), and the debug line's output.
bool PlimPlatformDebugOn();
void PlimPlatformDebugWrite(const char* text);

#endif
