// QORFile: buffered files with 64-bit positions that read and write bytes, little-endian
// values and bit fields (least significant bit first), and switch between reading and writing
// on one handle. The exported functions and the handle record are declared in qorutil.h.
#ifndef FOUNDATIONS_QORFILE_H
#define FOUNDATIONS_QORFILE_H

#include <stddef.h>

#include "qor_types.h"
#include "qorutil.h"

// Move the Windows file pointer of h (not the buffered position); the new position, or all
// ones on failure or for a closed handle.
u64 QORFileSeekSet(QORFileHandle* h, u64 position);
u64 QORFileSeekCurrent(QORFileHandle* h, s64 distance);
u64 QORFileSeekEnd(QORFileHandle* h, s64 distance);

// QORFileSetPos with one 64-bit position.
u64 QORFileSetPos64(QORFileHandle* h, u64 position);

// Moves the file `source` to the name `target` in one step, replacing a file of that name, so
// that at every moment the old file or the new one is under the target name.
enum : u32 {
  kQORFileReplaced = 0,
  kQORFileTargetKept = 1,  // a file is under the target name and could not be replaced
  kQORFileMoveFailed = 2,  // anything else (the source is missing, the folder is gone, ...)
};
u32 QORFileReplace(const char* target, const char* source);

// Copies the name into dst (size bytes, truncated); returns the handle's name (null when closed).
const char* QORFileGetNameN(QORFileHandle* h, char* dst, size_t size);

#endif
