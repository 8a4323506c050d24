/*
 * Serves a block of memory through the file operations table, with the read position kept in the
 * caller's PlimMemoryFile.
 */
#include "plimmer/plim_file.h"

#include <string.h>

namespace {

PlimMemoryFile* Memory(void* f) { return static_cast<PlimMemoryFile*>(f); }

u32 MemoryRead(void* f, void* dest, u32 bytes) {
  PlimMemoryFile* m = Memory(f);
  // A seek may leave At past Size; the test then gives 0 instead of a wrapped subtraction.
  const u64 left = m->At < m->Size ? m->Size - m->At : 0;
  const u32 n = left < bytes ? u32(left) : bytes;
  if (n) memcpy(dest, m->Data + m->At, n);
  m->At += n;
  return n;
}

int MemorySeekTo(void* f, u64 position) {
  Memory(f)->At = position;
  return 1;
}

int MemoryPosition(void* f, u64* position) {
  *position = Memory(f)->At;
  return 1;
}

int MemorySize(void* f, u64* bytes) {
  *bytes = Memory(f)->Size;
  return 1;
}

// Nothing to release: the caller owns both the record and the bytes.
void MemoryClose(void*) {}

const PlimFileOps kMemoryOps = {MemoryRead, MemorySeekTo, MemoryPosition, MemorySize, MemoryClose};

}  // namespace

PlimFile PlimFileOfMemory(PlimMemoryFile* memory, const void* data, u64 size) {
  memory->Data = static_cast<const u8*>(data);
  memory->Size = size;
  memory->At = 0;
  return PlimFile{&kMemoryOps, memory};
}
