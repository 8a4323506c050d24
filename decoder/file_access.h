// The few file-system calls the reader needs, over Win32 handles (or stdio natively, where the
// portable modules are tested and fuzzed).
#ifndef DECODER_FILE_ACCESS_H
#define DECODER_FILE_ACCESS_H

#include "qor_types.h"

// Opens an existing file for reading, sequential access; tries once more sharing writes.
void* FileOpenForReading(const char* name);
int FileSeekTo(void* file, u64 position);
// Bytes read; fewer than asked at the end of the file or on an error.
u32 FileReadBytes(void* file, void* dest, u32 bytes);
int FileCurrentPosition(void* file, u64* position);
int FileTotalBytes(void* file, u64* bytes);
void FileCloseHandle(void* file);
// Gives up the rest of the time slice.
void ThreadYieldNow();

#endif
