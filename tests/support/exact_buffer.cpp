/*
 * Copies bytes into an owned heap block; both vector constructors delegate to the pointer one,
 * which skips memcpy for size 0.
 */
#include "tests/support/exact_buffer.h"

#include <string.h>

ExactBuffer::ExactBuffer(const void* first, size_t size) : bytes_(new u8[size]), size_(size) {
  if (size) memcpy(bytes_.get(), first, size);
}

ExactBuffer::ExactBuffer(const std::vector<u8>& bytes, size_t size)
    : ExactBuffer(bytes.data(), size < bytes.size() ? size : bytes.size()) {}

ExactBuffer::ExactBuffer(const std::vector<u8>& bytes) : ExactBuffer(bytes.data(), bytes.size()) {}
