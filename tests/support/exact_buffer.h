// A copy of a byte range in a heap block of exactly its size: a reader given it that reads one
// byte past the end reads past the block, which the address sanitizer reports (a vector's
// storage may be larger than its size, and a short view of a longer buffer hides it whole).
#ifndef TESTS_SUPPORT_EXACT_BUFFER_H
#define TESTS_SUPPORT_EXACT_BUFFER_H

#include <stddef.h>

#include <memory>
#include <vector>

#include "qor_types.h"

class ExactBuffer {
 public:
  ExactBuffer(const void* first, size_t size);
  // The first `size` bytes of `bytes` (all of them when size is larger).
  ExactBuffer(const std::vector<u8>& bytes, size_t size);
  explicit ExactBuffer(const std::vector<u8>& bytes);

  u8* data() { return bytes_.get(); }
  const u8* data() const { return bytes_.get(); }
  const u8* end() const { return bytes_.get() + size_; }
  size_t size() const { return size_; }

 private:
  std::unique_ptr<u8[]> bytes_;
  size_t size_;
};

#endif
