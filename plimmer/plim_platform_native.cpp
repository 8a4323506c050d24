// The Plimmer reader's files over stdio where there is no Win32 (native tests, fuzzing and the
// test tools); a "handle" here is an open FILE*. There is no debug output.
#include <stdio.h>

#include "plimmer/plim_file.h"

namespace {

FILE* Stream(void* f) { return static_cast<FILE*>(f); }

u32 Read(void* f, void* dest, u32 bytes) { return u32(fread(dest, 1, bytes, Stream(f))); }

int SeekTo(void* f, u64 position) { return fseeko(Stream(f), off_t(position), SEEK_SET) == 0 ? 1 : 0; }

int Position(void* f, u64* position) {
  const off_t at = ftello(Stream(f));
  if (at < 0) return 0;
  *position = u64(at);
  return 1;
}

int Size(void* f, u64* bytes) {
  FILE* s = Stream(f);
  const off_t at = ftello(s);
  if (at < 0 || fseeko(s, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(s);
  if (fseeko(s, at, SEEK_SET) != 0 || end < 0) return 0;
  *bytes = u64(end);
  return 1;
}

void CloseOwned(void* f) { fclose(Stream(f)); }
void KeepOpen(void*) {}

const PlimFileOps kOwnedOps = {Read, SeekTo, Position, Size, CloseOwned};
const PlimFileOps kCallersOps = {Read, SeekTo, Position, Size, KeepOpen};

}  // namespace

bool PlimPlatformOpenName(const char* name, PlimFile* file) {
  FILE* f = fopen(name, "rb");
  if (!f) return false;
  *file = PlimFile{&kOwnedOps, f};
  return true;
}

bool PlimPlatformAdoptHandle(void* handle, PlimFile* file) {
  if (!handle) return false;
  *file = PlimFile{&kCallersOps, handle};
  return true;
}

bool PlimPlatformDebugOn() { return false; }
void PlimPlatformDebugWrite(const char*) {}
