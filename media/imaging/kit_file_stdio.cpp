// Native build: stdio.
#include <stdio.h>
#include <string.h>

#include "media/imaging/kit_file.h"

namespace {
// Gives an empty file's view a pointer that is not null.
const u8 kNoBytes[1] = {0};

struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) fclose(f);
  }
};
}  // namespace

s32 KitReadFile(const char* name, KitFileBytes* file) {
  if (!name) return KIT_ERR_OPEN;
  FileCloser c{fopen(name, "rb")};
  if (!c.f) return KIT_ERR_OPEN;
  if (fseek(c.f, 0, SEEK_END) != 0) return KIT_ERR_OPEN;
  const long end = ftell(c.f);
  if (end < 0 || fseek(c.f, 0, SEEK_SET) != 0) return KIT_ERR_OPEN;
  const u64 size = static_cast<u64>(end);
  if (size > kKitMaxFileBytes) return KIT_ERR_SIZE;
  // The view is emptied before Take frees any earlier block, so after a failure it does not point
  // at freed memory.
  file->view.data = kNoBytes;
  file->view.size = 0;
  if (size == 0) return KIT_OK;
  if (!file->block.Take(size)) return KIT_ERR_MEMORY;
  if (fread(file->block.p, 1, static_cast<size_t>(size), c.f) != size) return KIT_ERR_OPEN;
  file->view.data = file->block.p;
  file->view.size = size;
  return KIT_OK;
}

s32 KitWriteFile(const char* name, const u8* data, size_t size) {
  // 4000 characters plus ".part" and the terminator fit in temp, so the name is not cut.
  if (!name || strlen(name) > 4000) return KIT_ERR_WRITE;
  char temp[4096];
  snprintf(temp, sizeof(temp), "%s.part", name);
  FILE* f = fopen(temp, "wb");
  if (!f) return KIT_ERR_WRITE;
  bool ok = fwrite(data, 1, size, f) == size;
  // fclose writes out what stdio still buffers, so its failure counts too. It stands first so that
  // the file is closed even after a failed write.
  ok = fclose(f) == 0 && ok;
  if (ok) ok = rename(temp, name) == 0;
  if (!ok) {
    remove(temp);
    return KIT_ERR_WRITE;
  }
  return KIT_OK;
}
