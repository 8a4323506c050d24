// Test-only writers of uncompressed AVI files (a 'vids' stream of DIB frames and a PCM 'auds'
// stream, interleaved frame by frame, with an idx1 index) and of WAVE files.
#ifndef TESTS_SUPPORT_AVI_WRITER_H
#define TESTS_SUPPORT_AVI_WRITER_H

#include <vector>

#include "qor_types.h"

struct TestAviVideo {
  u32 Width = 16, Height = 8, Bits = 24;
  bool TopDown = false;  // a negative height: the first stored row is the top one
  u32 RateNum = 25, RateDen = 1;
  std::vector<std::vector<u8>> Frames;  // each TestDibStride x Height bytes, as stored
  std::vector<u8> Palette;              // 8 bits: 256 entries of blue, green, red, 0
};

struct TestAviAudio {
  u32 Rate = 8000, Channels = 1, Bits = 16;
  std::vector<u8> Pcm;
};

u32 TestDibStride(u32 width, u32 bits);
// Frames whose bytes tell their frame and place: byte k of frame f is (f * 37 + k * 3) & 0xFF.
TestAviVideo TestAviFrames(u32 width, u32 height, u32 bits, u32 frames);
// PCM whose bytes run 1, 2, 3, ... modulo 251 (never 0).
TestAviAudio TestAviSound(u32 rate, u32 channels, u32 bits, u32 sampleFrames);

// Either part may be null.
std::vector<u8> BuildAviFile(const TestAviVideo* video, const TestAviAudio* audio);
std::vector<u8> BuildWaveFile(const TestAviAudio& audio);

#endif
