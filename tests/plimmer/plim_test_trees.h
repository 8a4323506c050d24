// Test helpers for the Plimmer trees: hand-written tree bits and a built tree block.
#ifndef TESTS_PLIMMER_PLIM_TEST_TREES_H
#define TESTS_PLIMMER_PLIM_TEST_TREES_H

#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "plimmer/plim_trees.h"
#include "tests/support/bit_writer.h"

// A tree block built from tree bits; null when the builder refuses them.
struct TreeBlockDeleter {
  void operator()(PlimTreeBlock* b) const { free(b); }
};
using TreeBlockPtr = std::unique_ptr<PlimTreeBlock, TreeBlockDeleter>;

inline TreeBlockPtr BuildTrees(const std::vector<u8>& bits, const u32 sizes[kPlimTreeCount]) {
  size_t bytes = PlimDecTreeHeaderSize();
  for (u32 t = 0; t < kPlimTreeCount; t++) bytes += sizes[t];
  // An exact copy of the bits, so that the sanitizers see any read past them.
  std::vector<u8> exact(bits);
  TreeBlockPtr block(static_cast<PlimTreeBlock*>(calloc(1, bytes)));
  if (!PlimDecBuildTrees(exact.empty() ? nullptr : exact.data(), exact.size(), block.get(), sizes)) return nullptr;
  return block;
}

// Tree bits in preorder from a shape: '1' an inner node, 'L' a leaf that takes the next value
// (its 8 bits; a 16-bit tree's leaf puts the value's byte codes instead, given as text), then
// the closing 0.
inline void PutByteTree(TestBitWriter& w, const std::string& shape, const std::vector<u32>& values) {
  size_t next = 0;
  for (char c : shape) {
    if (c == '1') {
      w.PutBit(1);
    } else {
      w.PutBit(0).Put(values[next++], 8);
    }
  }
  w.PutBit(0);
}

inline void PutWordTree(TestBitWriter& w, const std::string& shape, const std::vector<std::string>& leafCodes) {
  size_t next = 0;
  for (char c : shape) {
    if (c == '1') {
      w.PutBit(1);
    } else {
      w.PutBit(0).PutCode(leafCodes[next++]);
    }
  }
  w.PutBit(0);
}

#endif
