// Test-only builder of WAVE files chunk by chunk, for the WAVE parser and the sound readers:
// chunks in any order, odd sizes with or without their pad byte, sizes that differ from the
// content, "fmt " chunks of any length and format tag.
#ifndef TESTS_SUPPORT_WAVE_BUILDER_H
#define TESTS_SUPPORT_WAVE_BUILDER_H

#include <string>
#include <vector>

#include "qor_types.h"

const u64 kWaveTestTrueSize = ~u64(0);

struct WaveTestChunk {
  std::string Id;  // four characters
  std::vector<u8> Content;
  u64 Size = kWaveTestTrueSize;  // the size the chunk's head gives; kWaveTestTrueSize: the content's
  bool Pad = true;               // an odd content is followed by its pad byte
};

// "RIFF", the size of what follows, "WAVE", then the chunks as they are given.
std::vector<u8> BuildWave(const std::vector<WaveTestChunk>& chunks);

// A "fmt " chunk: tag, channels, rate, byte rate, block align, bits, then zeros up to `bytes`
// (fewer than 16 cut the fields short).
WaveTestChunk WaveFormatChunk(u32 tag, u32 channels, u32 rate, u32 bits, u32 bytes = 16);
WaveTestChunk WaveDataChunk(const std::vector<u8>& pcm);
// A "LIST" chunk holding `bytes` bytes of text.
WaveTestChunk WaveListChunk(u32 bytes);

// The plain file: "fmt " (PCM) and "data".
std::vector<u8> BuildPcmWave(u32 channels, u32 rate, u32 bits, const std::vector<u8>& pcm);

#endif
