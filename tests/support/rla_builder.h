// Builds RLA files for the reader's tests: the header fields the reader looks at, the scanline
// offset table and run-length coded byte channels.
#ifndef TESTS_SUPPORT_RLA_BUILDER_H
#define TESTS_SUPPORT_RLA_BUILDER_H

#include <stdint.h>

#include <string>
#include <vector>

using RlaChannel = std::vector<uint8_t>;
// The byte channels of one stored scanline, in the order they are stored.
using RlaScanline = std::vector<RlaChannel>;

struct RlaImageSpec {
  int16_t left = 0, right = 0, bottom = 0, top = 0;
  uint16_t colourChannels = 3, matteChannels = 0, revision = 0xFFFE;
  uint16_t colourBits = 8, matteBits = 8;
  std::string program;  // the program text, e.g. "renderer (ZU)"
  std::vector<RlaScanline> scanlines;  // in file order
};

// The channel coded as the format's runs: repeats of 2 or more, literals otherwise.
std::vector<uint8_t> RlaCodeChannel(const RlaChannel& values);
std::vector<uint8_t> BuildRla(const RlaImageSpec& spec);

// Four byte channels, most significant byte first, of 32-bit values or floats.
void RlaAddWordChannels(RlaScanline& line, const std::vector<uint32_t>& values);
void RlaAddFloatChannels(RlaScanline& line, const std::vector<float>& values);

#endif
