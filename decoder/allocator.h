// The allocator of the decoder core: 32-byte aligned blocks from a private heap, and planned
// groups of blocks taken as one.
#ifndef DECODER_ALLOCATOR_H
#define DECODER_ALLOCATOR_H

#include "qor_types.h"

// A block of at least `bytes`, aligned to 32; null for 0, 0xFFFFFFFF or when the heap is out.
void* MemAlloc(u32 bytes);
// Returns a block of MemAlloc or MemCommit; null is ignored.
void MemFree(void* block);

// Records that *where should receive a part of `bytes` bytes at the next MemCommit.
void MemPlan(void** where, u32 bytes);
// Takes one block for `extra` bytes of the caller followed by every planned part, stores each
// part's address into its variable, empties the plan and returns the block (null on failure,
// the plan is lost and no variable is written).
void* MemCommit(u32 extra);
// Bytes planned so far (after rounding and stagger), as MemCommit will take them.
u32 MemPlannedTotal();

// For tests: a function asked before every allocation of the heap, which refuses it by
// answering 1 (null: none). It lets tests reach the paths of a full heap.
typedef int (*MemRefuseFunc)(u32 bytes);
void MemSetRefuse(MemRefuseFunc refuse);

// Typed convenience for MemPlan.
template <typename T>
inline void MemPlanFor(T** where, u32 bytes) {
  MemPlan(reinterpret_cast<void**>(where), bytes);
}

// Owns one block of MemAlloc until the scope ends, unless Release hands it on: a function that
// takes a block has one cleanup path whichever way it leaves.
class MemBlock {
 public:
  explicit MemBlock(u32 bytes) : block_(MemAlloc(bytes)) {}
  ~MemBlock() { MemFree(block_); }
  MemBlock(const MemBlock&) = delete;
  MemBlock& operator=(const MemBlock&) = delete;

  template <typename T>
  T* As() const {
    return static_cast<T*>(block_);
  }
  explicit operator bool() const { return block_ != nullptr; }
  void* Release() {
    void* b = block_;
    block_ = nullptr;
    return b;
  }

 private:
  void* block_;
};

#endif
