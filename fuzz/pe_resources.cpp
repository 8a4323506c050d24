// Any bytes as a program file: the resource reader stays inside the bytes whatever its headers
// and directories say, and any offset it gives lies inside the file.
#include "foundations/pe_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PeMemory memory{data, size};
  const PeSource source = PeSourceOfMemory(&memory);
  u64 offset;
  if (PeEmbeddedVideoOffset(&source, &offset) && offset >= size) __builtin_trap();
  PeResource r;
  if (PeFindResource(&source, 6, 1, &r) && r.Offset + r.Size > size) __builtin_trap();
  return 0;
}
