// Whole files in and out for the imaging kit: the one place that touches the file system
// (stdio natively, Win32 in the Windows build).
#ifndef MEDIA_IMAGING_KIT_FILE_H
#define MEDIA_IMAGING_KIT_FILE_H

#include "media/imaging/kit_bytes.h"

// Files larger than this are refused before they are read.
const u64 kKitMaxFileBytes = 1u << 29;

// The whole file, read once; freed with the holder.
struct KitFileBytes {
  KitBlock<u8> block;
  ByteView view;
};

// 0, KIT_ERR_OPEN, KIT_ERR_SIZE (past kKitMaxFileBytes) or KIT_ERR_MEMORY.
s32 KitReadFile(const char* name, KitFileBytes* file);
// Writes a temporary file beside name and renames it over name, so that name is either the
// complete new file or left as it was. 0 or KIT_ERR_WRITE.
s32 KitWriteFile(const char* name, const u8* data, size_t size);

#endif
