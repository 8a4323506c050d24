// Small program images for the tests and seeds of the resource reader: a PE32+ file with one
// ".rsrc" section holding one string-table block.
#ifndef TESTS_MEDIA_GRAPHICS_INPUT_PE_IMAGE_H
#define TESTS_MEDIA_GRAPHICS_INPUT_PE_IMAGE_H

#include <string.h>

#include <string>
#include <vector>

#include "qor_types.h"

// Block `block` of the string table holds `text` as UTF-16 units (string 0 of the block, with
// its length unit before it); `tail` bytes of zeros follow the image. The resource directory
// starts at file offset 0x200; its string data at 0x258.
inline std::vector<u8> TestPeImage(u32 block, const std::string& text, u32 tail) {
  std::vector<u8> f(0x258, 0);
  auto put16 = [&](size_t at, u32 v) { f[at] = u8(v), f[at + 1] = u8(v >> 8); };
  auto put32 = [&](size_t at, u32 v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  f[0] = 'M', f[1] = 'Z';
  put32(0x3C, 64);
  memcpy(&f[64], "PE\0\0", 4);
  put16(68, 0x8664);
  put16(70, 1);    // sections
  put16(84, 240);  // optional header bytes
  put16(88, 0x20B);
  put32(88 + 108, 16);  // data directories
  const u32 units = 1 + u32(text.size());
  const u32 rsrcBytes = 0x58 + 2 * units;
  put32(88 + 112 + 16, 0x1000);  // resource directory
  put32(88 + 112 + 20, rsrcBytes);
  const size_t section = 88 + 240;
  memcpy(&f[section], ".rsrc", 5);
  put32(section + 8, rsrcBytes);
  put32(section + 12, 0x1000);
  put32(section + 16, rsrcBytes);
  put32(section + 20, 0x200);
  const size_t r = 0x200;
  put16(r + 14, 1);
  put32(r + 16, 6);
  put32(r + 20, 0x80000000u | 0x18);
  put16(r + 0x18 + 14, 1);
  put32(r + 0x18 + 16, block);
  put32(r + 0x18 + 20, 0x80000000u | 0x30);
  put16(r + 0x30 + 14, 1);
  put32(r + 0x30 + 16, 0x409);
  put32(r + 0x30 + 20, 0x48);
  put32(r + 0x48, 0x1000 + 0x58);
  put32(r + 0x48 + 4, 2 * units);
  f.resize(r + 0x58 + 2 * units, 0);
  put16(r + 0x58, u32(text.size()));
  for (size_t i = 0; i < text.size(); ++i) put16(r + 0x58 + 2 + 2 * i, u8(text[i]));
  f.resize(f.size() + tail, 0);
  return f;
}

#endif
