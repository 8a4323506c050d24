// Bounded reading of a file held in memory, and a growing output block for the savers.
#ifndef MEDIA_IMAGING_KIT_BYTES_H
#define MEDIA_IMAGING_KIT_BYTES_H

#include <string.h>

#include "decoder/allocator.h"
#include "media/imaging/imaging.h"

// A read-only view of bytes; every read names its offset and is checked against the size
// (offsets and lengths in 64 bits, so no sum can wrap).
struct ByteView {
  const u8* data = nullptr;
  u64 size = 0;

  bool Has(u64 offset, u64 count) const { return offset <= size && count <= size - offset; }
  ByteView Sub(u64 offset, u64 count) const {  // the caller has checked Has(offset, count)
    ByteView v;
    v.data = data + offset;
    v.size = count;
    return v;
  }
  u8 U8(u64 at) const { return data[at]; }
  u32 Le16(u64 at) const { return data[at] | (data[at + 1] << 8); }
  u32 Be16(u64 at) const { return (data[at] << 8) | data[at + 1]; }
  u32 Le32(u64 at) const { return Le16(at) | (Le16(at + 2) << 16); }
  u32 Be32(u64 at) const { return (Be16(at) << 16) | Be16(at + 2); }
};

// Receives decoded bytes; returns false once it wants no more.
struct KitSink {
  void* context;
  bool (*put)(void* context, const u8* bytes, u32 count);
};

// A block from the library allocator, freed when the owner goes.
template <typename T>
struct KitBlock {
  T* p = nullptr;
  KitBlock() = default;
  KitBlock(const KitBlock&) = delete;
  KitBlock& operator=(const KitBlock&) = delete;
  ~KitBlock() { MemFree(p); }
  // count elements, zero-filled; false when count is 0, too large or the heap is out.
  bool Take(u64 count) {
    MemFree(p);
    p = nullptr;
    u64 bytes = count * sizeof(T);
    if (count == 0 || count > 0x7FFFFFFFu / sizeof(T)) return false;
    p = static_cast<T*>(MemAlloc(static_cast<u32>(bytes)));
    if (p) memset(p, 0, static_cast<size_t>(bytes));
    return p != nullptr;
  }
};

// Output of a saver: bytes appended to a block that grows; after a failed growth every later
// append is dropped and Failed() stays true.
class OutBuffer {
 public:
  OutBuffer() = default;
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;
  ~OutBuffer() { MemFree(data_); }

  const u8* Data() const { return data_; }
  size_t Size() const { return size_; }
  bool Failed() const { return failed_; }

  // Room for count more bytes at the end; null (and failed) when it cannot be had.
  u8* Grow(u64 count) {
    if (failed_ || !Reserve(count)) return nullptr;
    u8* at = data_ + size_;
    size_ += static_cast<size_t>(count);
    return at;
  }
  void Put(const void* src, size_t count) {
    u8* at = Grow(count);
    if (at && count) memcpy(at, src, count);
  }
  void Put8(u32 v) {
    u8 b = static_cast<u8>(v);
    Put(&b, 1);
  }
  void PutLe16(u32 v) {
    u8 b[2] = {static_cast<u8>(v), static_cast<u8>(v >> 8)};
    Put(b, 2);
  }
  void PutLe32(u32 v) {
    PutLe16(v & 0xFFFF);
    PutLe16(v >> 16);
  }
  void PutBe32(u32 v) {
    u8 b[4] = {static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8), static_cast<u8>(v)};
    Put(b, 4);
  }
  // Drops the last count bytes (room taken with Grow but not used).
  void Shrink(size_t count) { size_ -= count < size_ ? count : size_; }
  // Overwrites bytes already written (a header field known only at the end).
  void SetLe32(size_t at, u32 v) {
    if (failed_ || at + 4 > size_) return;
    for (int i = 0; i < 4; i++) data_[at + i] = static_cast<u8>(v >> (8 * i));
  }

 private:
  bool Reserve(u64 count) {
    const u64 kMax = 0x7FFF0000u;
    if (count > kMax || size_ > kMax - count) return Fail();
    if (size_ + count <= room_) return true;
    u64 room = room_ ? room_ : 4096;
    while (room < size_ + count) room *= 2;
    if (room > kMax) room = kMax;
    u8* grown = static_cast<u8*>(MemAlloc(static_cast<u32>(room)));
    if (!grown) return Fail();
    if (size_) memcpy(grown, data_, size_);
    MemFree(data_);
    data_ = grown;
    room_ = static_cast<size_t>(room);
    return true;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }

  u8* data_ = nullptr;
  size_t size_ = 0;
  size_t room_ = 0;
  bool failed_ = false;
};

#endif
