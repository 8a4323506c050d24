// The allocator's two calls for the movie-box tests, in place of the decoder's: every block is
// exactly as large as asked (aligned to 32, as the allocator promises), with nothing behind it,
// so that the sanitizers see a read or write one byte past any table or buffer the reader takes.
#include <stdlib.h>
#if defined(_WIN32)
#include <malloc.h>
#endif

#include "decoder/allocator.h"

void* MemAlloc(u32 bytes) {
  if (bytes == 0 || bytes == 0xFFFFFFFFu) return nullptr;
#if defined(_WIN32)
  return _aligned_malloc(bytes, 32);
#else
  void* block = nullptr;
  return posix_memalign(&block, 32, bytes) == 0 ? block : nullptr;
#endif
}

void MemFree(void* block) {
#if defined(_WIN32)
  _aligned_free(block);
#else
  free(block);
#endif
}
