// The byte files the media readers and writers work on: a file opened for reading, a file
// created for writing, or (for tests and fuzzing) a block of memory read as a file. In the
// Windows builds files go through QORFile; in the native build through the C library, so the
// format code above this layer is tested and fuzzed natively.
#ifndef MEDIA_COMMON_MEDIA_FILE_H
#define MEDIA_COMMON_MEDIA_FILE_H

#include <stddef.h>

#include "qor_types.h"

struct MediaFile;

// Room for a file's name, terminator included.
enum { kMediaNameRoom = 260 };

// name with ext (".flc") added when it has no extension, into out; false when it does not fit.
bool MediaNameWithExtension(char* out, size_t size, const char* name, const char* ext);

// A writer replaces a file whole or not at all: it writes "<target>.tmp" beside the target and,
// once that is closed without an error, puts it in the target's place in one step (at every
// moment the old file or the new one is under the target's name). The temporary name into out;
// false when it does not fit.
bool MediaTempName(char* out, size_t size, const char* target);
// Moves temp to the target's name, replacing the file there; false when it could not.
bool MediaFileReplace(const char* target, const char* temp);
// Removes the file; false when it is still there.
bool MediaFileErase(const char* name);

// Null when the file cannot be opened or created, or memory runs out.
MediaFile* MediaFileOpenRead(const char* name, u32 bufferBytes);
MediaFile* MediaFileCreate(const char* name, u32 bufferBytes);
// Reads the caller's bytes, which must stay in place until the close.
MediaFile* MediaFileOpenMemory(const void* data, size_t bytes, const char* name);

// Bytes delivered: fewer than asked at the end or on an error.
u32 MediaFileRead(MediaFile* f, void* dest, u32 bytes);
// Bytes accepted; a short write marks the file as failed.
u32 MediaFileWrite(MediaFile* f, const void* src, u32 bytes);
bool MediaFileSeek(MediaFile* f, u64 position);
u64 MediaFilePosition(MediaFile* f);
u64 MediaFileSize(MediaFile* f);
// Whether a write has failed so far (buffered bytes not yet written cannot have failed).
bool MediaFileFailed(MediaFile* f);
// The name the file was opened with.
const char* MediaFileName(MediaFile* f);
// Closes and frees; false when any write since the open failed, the last buffered bytes
// included (a full disk), so a writer can report it instead of success. Null is ignored.
bool MediaFileClose(MediaFile* f);

#endif
