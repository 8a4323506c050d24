/*
 * Builds an RLA file in memory: a fixed 740-byte header, a table of scanline offsets, then the
 * coded channels of each scanline. Multi-byte numbers are stored high byte first.
 */
#include "tests/support/rla_builder.h"

#include <string.h>

namespace {

void PutBe16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  PutBe16(b, at, v >> 16);
  PutBe16(b, at + 2, v & 0xFFFF);
}

}  // namespace

// The channel 5 5 5 7 8 becomes 00 05, 02 05, FE 07 08: the length of the runs, a repeat (count
// less one), then literals (count negated). The length has 16 bits, so the coded runs must stay
// below 65536 bytes.
std::vector<uint8_t> RlaCodeChannel(const RlaChannel& v) {
  std::vector<uint8_t> runs;
  size_t x = 0;
  while (x < v.size()) {
    size_t n = 1;
    while (x + n < v.size() && n < 128 && v[x + n] == v[x]) ++n;
    if (n >= 2) {
      runs.push_back(uint8_t(n - 1));
      runs.push_back(v[x]);
    } else {
      n = 1;
      while (x + n < v.size() && n < 128 && !(x + n + 1 < v.size() && v[x + n] == v[x + n + 1])) ++n;
      runs.push_back(uint8_t(-int(n)));
      runs.insert(runs.end(), v.begin() + x, v.begin() + x + n);
    }
    x += n;
  }
  const size_t coded = runs.size();
  runs.insert(runs.begin(), {uint8_t(coded >> 8), uint8_t(coded)});
  return runs;
}

std::vector<uint8_t> BuildRla(const RlaImageSpec& s) {
  std::vector<uint8_t> b(740, 0);
  // The cast keeps a negative edge as two's complement: -1 is stored as FF FF.
  PutBe16(b, 8, uint16_t(s.left));
  PutBe16(b, 10, uint16_t(s.right));
  PutBe16(b, 12, uint16_t(s.bottom));
  PutBe16(b, 14, uint16_t(s.top));
  PutBe16(b, 20, s.colourChannels);
  PutBe16(b, 22, s.matteChannels);
  PutBe16(b, 26, s.revision);
  memcpy(&b[400], s.program.data(), s.program.size() < 64 ? s.program.size() : 64);
  PutBe16(b, 658, s.colourBits);
  PutBe16(b, 662, s.matteBits);
  const size_t table = b.size();
  b.resize(table + 4 * s.scanlines.size());
  for (size_t i = 0; i < s.scanlines.size(); ++i) {
    // Offsets count from the start of the file. The table has its full size before the first
    // scanline is appended, so they stay right as the file grows.
    PutBe32(b, table + 4 * i, uint32_t(b.size()));
    for (const RlaChannel& c : s.scanlines[i]) {
      const std::vector<uint8_t> coded = RlaCodeChannel(c);
      b.insert(b.end(), coded.begin(), coded.end());
    }
  }
  return b;
}

void RlaAddWordChannels(RlaScanline& line, const std::vector<uint32_t>& values) {
  // The value 0x11223344 gives 11 to the first new channel and 44 to the fourth.
  for (int shift = 24; shift >= 0; shift -= 8) {
    RlaChannel c;
    for (uint32_t v : values) c.push_back(uint8_t(v >> shift));
    line.push_back(c);
  }
}

void RlaAddFloatChannels(RlaScanline& line, const std::vector<float>& values) {
  std::vector<uint32_t> bits;
  for (float f : values) {
    uint32_t u;
    memcpy(&u, &f, 4);
    bits.push_back(u);
  }
  RlaAddWordChannels(line, bits);
}
