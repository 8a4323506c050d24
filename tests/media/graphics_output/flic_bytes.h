// Builds FLIC files byte by byte for the reading forms the writer never makes, and walks the
// frames and chunks of a written file.
#ifndef TESTS_MEDIA_GRAPHICS_OUTPUT_FLIC_BYTES_H
#define TESTS_MEDIA_GRAPHICS_OUTPUT_FLIC_BYTES_H

#include <stdint.h>

#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Stores the low byte first and drops everything above bit 15, so a negative value can be passed
// as its 16-bit pattern: 0x10000 - 2 is stored as FE FF.
inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// Neither getter checks its offset, so the caller must know that two or four bytes lie there.
inline uint32_t Get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
inline uint32_t Get32(const Bytes& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

// The data excludes the 6 header bytes, both when a chunk is built and when WalkFrames cuts one
// out.
struct FlicChunk {
  uint32_t type;
  Bytes data;
};

// The size field counts its own 6-byte header: 8 bytes of pixels give a size of 14.
inline Bytes ChunkBytes(const FlicChunk& c) {
  Bytes b;
  Put32(b, uint32_t(c.data.size() + 6));
  Put16(b, c.type);
  b.insert(b.end(), c.data.begin(), c.data.end());
  return b;
}

inline Bytes FrameBytes(const std::vector<FlicChunk>& chunks) {
  Bytes body;
  for (const FlicChunk& c : chunks) {
    Bytes cb = ChunkBytes(c);
    body.insert(body.end(), cb.begin(), cb.end());
  }
  Bytes b;
  Put32(b, uint32_t(body.size() + 16));
  Put16(b, 0xF1FA);
  Put16(b, uint32_t(chunks.size()));
  // Eight bytes are written so far. The resize fills the 16-byte frame header with zeros and has
  // to come before the body is appended.
  b.resize(16, 0);
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

struct FlicHeaderFields {
  uint32_t magic = 0xAF12;
  uint32_t frames = 1;
  uint32_t width = 16, height = 8, depth = 8;
  uint32_t speed = 50;
  int32_t precise = 0;
};

// The frame count comes from the header fields and not from the frames given, so a test can state
// more frames than the file holds.
inline Bytes FlicFile(const FlicHeaderFields& h, const std::vector<Bytes>& frames) {
  Bytes b(128, 0);
  auto set16 = [&](size_t at, uint32_t v) { b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8); };
  auto set32 = [&](size_t at, uint32_t v) { set16(at, v & 0xFFFF), set16(at + 2, v >> 16); };
  set16(4, h.magic);
  set16(6, h.frames);
  set16(8, h.width);
  set16(10, h.height);
  set16(12, h.depth);
  set32(16, h.speed);
  set32(26, uint32_t(h.precise));
  set32(80, 128);
  for (const Bytes& f : frames) b.insert(b.end(), f.begin(), f.end());
  // The total is known only now that the frames are appended.
  set32(0, uint32_t(b.size()));
  return b;
}

inline void WriteFile(const std::string& name, const Bytes& b) {
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}

inline Bytes ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The frames of a FLIC file, each as its chunks, from the first frame to the end of the file.
inline std::vector<std::vector<FlicChunk>> WalkFrames(const Bytes& file) {
  std::vector<std::vector<FlicChunk>> frames;
  size_t at = Get32(file, 80);
  while (at + 16 <= file.size()) {
    const uint32_t size = Get32(file, at);
    const uint32_t count = Get16(file, at + 6);
    std::vector<FlicChunk> chunks;
    size_t c = at + 16;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t cs = Get32(file, c);
      chunks.push_back({Get16(file, c + 4), Bytes(file.begin() + c + 6, file.begin() + c + cs)});
      c += cs;
    }
    frames.push_back(chunks);
    // The step is the frame's stated size and not the end of its last chunk, so spare bytes after
    // the chunks are passed over.
    at += size;
  }
  return frames;
}

#endif
