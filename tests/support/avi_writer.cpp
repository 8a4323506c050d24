// RIFF chunks little-endian, each padded to an even size. The index gives each chunk's offset
// from the 'movi' list type, as AVI readers expect.
#include "tests/support/avi_writer.h"

#include <string.h>

#include <algorithm>

namespace {

// Growing byte string for the file. U16 keeps the low 16 bits of its argument, which lets U32 pass
// the whole value first and the upper half second.
struct Riff {
  std::vector<u8> b;
  void U16(u32 v) { b.push_back(u8(v)), b.push_back(u8(v >> 8)); }
  void U32(u32 v) { U16(v), U16(v >> 16); }
  void Tag(const char* t) { b.insert(b.end(), t, t + 4); }
  void Add(const std::vector<u8>& more) { b.insert(b.end(), more.begin(), more.end()); }
};

std::vector<u8> Chunk(const char* tag, const std::vector<u8>& data) {
  Riff r;
  r.Tag(tag);
  // The size field counts the data without the padding byte: 3 bytes of data store a size of 3 but
  // take 12 bytes in the file.
  r.U32(u32(data.size()));
  r.Add(data);
  if (data.size() & 1) r.b.push_back(0);
  return r.b;
}

// The type tag goes in front of the content and is part of the data, so the stored size is 4 more
// than the content's.
std::vector<u8> List(const char* type, const std::vector<u8>& content) {
  Riff r;
  r.Tag(type);
  r.Add(content);
  return Chunk("LIST", r.b);
}

u32 BlockAlign(const TestAviAudio& a) { return a.Channels * a.Bits / 8; }

std::vector<u8> WaveFormat(const TestAviAudio& a) {
  Riff f;
  f.U16(1);
  f.U16(a.Channels);
  f.U32(a.Rate);
  f.U32(a.Rate * BlockAlign(a));
  f.U16(BlockAlign(a));
  f.U16(a.Bits);
  return f.b;
}

// Scale comes before rate, and rate / scale is the number of units per second. Video therefore
// passes RateDen and then RateNum, while PCM sound passes 1 and the sample rate, with one unit per
// sample frame.
std::vector<u8> StreamHeader(const char* type, u32 scale, u32 rate, u32 length, u32 buffer,
                             u32 sampleSize, u32 width, u32 height) {
  Riff h;
  h.Tag(type);
  h.U32(0);  // handler
  h.U32(0);  // flags
  h.U16(0), h.U16(0);
  h.U32(0);  // initial frames
  h.U32(scale), h.U32(rate), h.U32(0), h.U32(length), h.U32(buffer), h.U32(0xFFFFFFFF);
  h.U32(sampleSize);
  h.U16(0), h.U16(0), h.U16(width), h.U16(height);
  return h.b;
}

}  // namespace

// Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, which gives 16 bytes.
u32 TestDibStride(u32 width, u32 bits) { return (width * bits + 31) / 32 * 4; }

TestAviVideo TestAviFrames(u32 width, u32 height, u32 bits, u32 frames) {
  TestAviVideo v;
  v.Width = width;
  v.Height = height;
  v.Bits = bits;
  const u32 bytes = TestDibStride(width, bits) * height;
  for (u32 f = 0; f < frames; ++f) {
    std::vector<u8> frame(bytes);
    for (u32 k = 0; k < bytes; ++k) frame[k] = u8(f * 37 + k * 3);
    v.Frames.push_back(frame);
  }
  if (bits == 8)
    for (u32 i = 0; i < 256; ++i) v.Palette.insert(v.Palette.end(), {u8(i), u8(255 - i), u8(i / 2), 0});
  return v;
}

TestAviAudio TestAviSound(u32 rate, u32 channels, u32 bits, u32 sampleFrames) {
  TestAviAudio a;
  a.Rate = rate;
  a.Channels = channels;
  a.Bits = bits;
  a.Pcm.resize(size_t(sampleFrames) * BlockAlign(a));
  // 251 is prime, so the pattern does not repeat in step with power-of-two buffer sizes and a
  // misplaced block shows.
  for (size_t i = 0; i < a.Pcm.size(); ++i) a.Pcm[i] = u8(i % 251 + 1);
  return a;
}

std::vector<u8> BuildAviFile(const TestAviVideo* video, const TestAviAudio* audio) {
  const u32 frames = video ? u32(video->Frames.size()) : 0;
  const u32 frameBytes = video ? TestDibStride(video->Width, video->Bits) * video->Height : 0;
  const u32 align = audio ? BlockAlign(*audio) : 1;
  // Whole sample frames only; odd bytes at the end of Pcm are not written to the AVI file.
  const u32 soundFrames = audio ? u32(audio->Pcm.size() / align) : 0;
  // Sound for each video frame (all of it in one chunk without video).
  const u32 soundPerFrame =
      audio && video ? (soundFrames + frames - 1) / std::max(frames, 1u) : soundFrames;

  Riff streams;
  if (video) {
    Riff bih;
    bih.U32(40);
    bih.U32(video->Width);
    // A top-down image stores its height negated in two's complement: 8 becomes 0xFFFFFFF8.
    bih.U32(video->TopDown ? u32(-s32(video->Height)) : video->Height);
    bih.U16(1);
    bih.U16(video->Bits);
    bih.U32(0);
    bih.U32(frameBytes);
    bih.U32(0), bih.U32(0);
    bih.U32(video->Bits == 8 ? 256 : 0);
    bih.U32(0);
    // The palette must follow the 40-byte header directly, inside the same strf chunk. It is empty
    // for TestAviFrames depths other than 8.
    bih.Add(video->Palette);
    Riff strl;
    strl.Add(Chunk("strh", StreamHeader("vids", video->RateDen, video->RateNum, frames, frameBytes,
                                        0, video->Width, video->Height)));
    strl.Add(Chunk("strf", bih.b));
    streams.Add(List("strl", strl.b));
  }
  if (audio) {
    Riff strl;
    strl.Add(Chunk("strh", StreamHeader("auds", 1, audio->Rate, soundFrames, soundPerFrame * align,
                                        align, 0, 0)));
    strl.Add(Chunk("strf", WaveFormat(*audio)));
    streams.Add(List("strl", strl.b));
  }
  Riff avih;
  // Microseconds per frame, 40000 at 25/1. The 64-bit constant keeps the product with RateDen from
  // overflowing.
  avih.U32(video ? u32(1000000ull * video->RateDen / video->RateNum) : 0);
  avih.U32(0), avih.U32(0), avih.U32(0x10);
  avih.U32(frames), avih.U32(0), avih.U32((video ? 1 : 0) + (audio ? 1 : 0));
  avih.U32(std::max(frameBytes, soundPerFrame * align));
  avih.U32(video ? video->Width : 0), avih.U32(video ? video->Height : 0);
  avih.U32(0), avih.U32(0), avih.U32(0), avih.U32(0);
  Riff hdrl;
  hdrl.Add(Chunk("avih", avih.b));
  hdrl.Add(streams.b);

  Riff movi, index;
  // The digits are the stream number and must match the order of the strl lists above: sound is
  // stream 1 after video, or stream 0 alone.
  const char* soundTag = video ? "01wb" : "00wb";
  auto add = [&](const char* tag, const std::vector<u8>& data) {
    index.Tag(tag);
    index.U32(0x10);
    // Taken before the chunk is appended, so it is the chunk's own start. The 4 stands for the
    // 'movi' tag, which List adds later: the first entry is 4, and after a 384-byte frame the next
    // is 4 + 392 = 396.
    index.U32(u32(4 + movi.b.size()));
    index.U32(u32(data.size()));
    movi.Add(Chunk(tag, data));
  };
  u32 soundAt = 0;
  for (u32 f = 0; f < std::max(frames, 1u); ++f) {
    if (video && f < frames) add("00db", video->Frames[f]);
    if (audio && soundAt < soundFrames) {
      // The share per frame is rounded up, so the last chunk may be shorter: 100 sample frames
      // over 8 video frames give seven chunks of 13 and one of 9.
      const u32 n = std::min(soundPerFrame, soundFrames - soundAt);
      add(soundTag, std::vector<u8>(audio->Pcm.begin() + size_t(soundAt) * align,
                                    audio->Pcm.begin() + size_t(soundAt + n) * align));
      soundAt += n;
    }
  }
  Riff avi;
  avi.Tag("AVI ");
  avi.Add(List("hdrl", hdrl.b));
  avi.Add(List("movi", movi.b));
  avi.Add(Chunk("idx1", index.b));
  return Chunk("RIFF", avi.b);
}

std::vector<u8> BuildWaveFile(const TestAviAudio& audio) {
  Riff wave;
  wave.Tag("WAVE");
  wave.Add(Chunk("fmt ", WaveFormat(audio)));
  wave.Add(Chunk("data", audio.Pcm));
  return Chunk("RIFF", wave.b);
}
