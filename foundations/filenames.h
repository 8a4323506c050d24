// File-name helpers that ask the file system: full paths, folders, drive letters.
// The exported forms (qorutil.h) work on 256-byte buffers; these take the buffer's size.
#ifndef FOUNDATIONS_FILENAMES_H
#define FOUNDATIONS_FILENAMES_H

#include <stddef.h>

#include "qor_types.h"
#include "qorutil.h"

// Replaces name by its full path; the name stays as it is when the full path cannot be made
// or does not fit into size bytes.
void ExpandFileNameN(char* name, size_t size);
// Whether path names an existing folder (by its attributes; the current folder is left
// alone). path is left trimmed and expanded, without a trailing backslash but for a root.
bool IsDirectoryN(char* path, size_t size);
void GetFilePiecesN(char* path, size_t size, bool drive, bool dir, bool name, bool ext);
char GetDriveN(char* name, size_t size);

#endif
