// Test-only bit writer for hand-built plane bitstreams: fields go into little-endian 32-bit
// words, least significant bit first, as the decoder reads them.
#ifndef TESTS_SUPPORT_BIT_WRITER_H
#define TESTS_SUPPORT_BIT_WRITER_H

#include <stdint.h>

#include <string>
#include <vector>

class TestBitWriter {
 public:
  // Appends the low n bits of v (n up to 32), first bit = least significant.
  TestBitWriter& Put(uint32_t v, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) PutBit((v >> i) & 1);
    return *this;
  }
  // Appends a magnitude in n bits and, when it is not 0, a sign bit (1 = negative).
  TestBitWriter& PutSigned(int32_t v, uint32_t n) {
    Put(uint32_t(v < 0 ? -v : v), n);
    if (v != 0) PutBit(v < 0);
    return *this;
  }
  // Appends bits written as text in reading order, e.g. "0110"; other characters are ignored.
  TestBitWriter& PutCode(const std::string& bits) {
    for (char c : bits)
      if (c == '0' || c == '1') PutBit(c == '1');
    return *this;
  }
  TestBitWriter& PutBit(uint32_t b) {
    if (bits_ % 32 == 0) words_.push_back(0);
    if (b) words_.back() |= 1u << (bits_ % 32);
    ++bits_;
    return *this;
  }
  // Pads to the next word boundary with zero bits.
  TestBitWriter& Align() {
    while (bits_ % 32) PutBit(0);
    return *this;
  }
  uint64_t Bits() const { return bits_; }
  // The words written so far as bytes (the last word padded with zeros).
  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    for (uint32_t w : words_)
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
  }

 private:
  std::vector<uint32_t> words_;
  uint64_t bits_ = 0;
};

#endif
