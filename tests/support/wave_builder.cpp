/*
 * Assembles WAVE files in memory from chunks that carry their own id, content and claimed size.
 * The chunk makers only fill in a WaveTestChunk; BuildWave alone writes heads, pad bytes and the
 * outer RIFF size, which it takes from the bytes really written.
 */
#include "tests/support/wave_builder.h"

namespace {

void Put16(std::vector<u8>& out, u32 v) {
  out.push_back(u8(v));
  out.push_back(u8(v >> 8));
}

void Put32(std::vector<u8>& out, u32 v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

void PutId(std::vector<u8>& out, const std::string& id) {
  for (size_t i = 0; i < 4; i++) out.push_back(u8(i < id.size() ? id[i] : ' '));
}

}  // namespace

std::vector<u8> BuildWave(const std::vector<WaveTestChunk>& chunks) {
  std::vector<u8> body;
  PutId(body, "WAVE");
  for (const WaveTestChunk& c : chunks) {
    PutId(body, c.Id);
    Put32(body, c.Size == kWaveTestTrueSize ? u32(c.Content.size()) : u32(c.Size));
    body.insert(body.end(), c.Content.begin(), c.Content.end());
    // The pad byte follows the real content, not the claimed size, and only the RIFF size counts
    // it: 3 bytes of content take 8 + 3 + 1 = 12.
    if (c.Pad && c.Content.size() % 2) body.push_back(0);
  }
  std::vector<u8> out;
  PutId(out, "RIFF");
  Put32(out, u32(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

WaveTestChunk WaveFormatChunk(u32 tag, u32 channels, u32 rate, u32 bits, u32 bytes) {
  WaveTestChunk c;
  c.Id = "fmt ";
  // Bytes per sample frame: 2 channels of 16 bits give 4, and at 44100 Hz a byte rate of 176400.
  const u32 align = channels * bits / 8;
  Put16(c.Content, tag);
  Put16(c.Content, channels);
  Put32(c.Content, rate);
  Put32(c.Content, rate * align);
  Put16(c.Content, align);
  Put16(c.Content, bits);
  c.Content.resize(bytes, 0);
  return c;
}

WaveTestChunk WaveDataChunk(const std::vector<u8>& pcm) {
  WaveTestChunk c;
  c.Id = "data";
  c.Content = pcm;
  return c;
}

WaveTestChunk WaveListChunk(u32 bytes) {
  WaveTestChunk c;
  c.Id = "LIST";
  for (u32 i = 0; i < bytes; i++) c.Content.push_back(u8('a' + i % 26));
  return c;
}

std::vector<u8> BuildPcmWave(u32 channels, u32 rate, u32 bits, const std::vector<u8>& pcm) {
  return BuildWave({WaveFormatChunk(1, channels, rate, bits), WaveDataChunk(pcm)});
}
