/*
 * Decodes one chunk of difference-coded sound into PCM in a ring buffer. The leading bits choose
 * the format, which fixes how many trees follow; the first frame then seeds the running samples in
 * s, and each later frame adds decoded differences to them before they are written. One bit reader
 * serves all the steps, so their order must match the stream.
 */
#include "plimmer/plim_audio.h"

#include "plimmer/plim_bits.h"
#include "plimmer/plim_trees.h"

namespace {

const u32 kMaxTrees = 4;

struct Ring {
  u8* Start;
  u8* End;
  u8* At;
  void Put(u8 b) {
    *At++ = b;
    // Wrapping straight after the store keeps At inside the ring, so the next Put needs no check.
    if (At == End) At = Start;
  }
};

struct Format {
  bool Stereo;
  bool Wide;  // 16-bit samples
  u32 Channels() const { return Stereo ? 2 : 1; }
  u32 FrameBytes() const { return Channels() * (Wide ? 2 : 1); }
  u32 Trees() const { return Channels() * (Wide ? 2 : 1); }
};

void PutSilence(Ring& out, Format f, u32 frames) {
  const u8 silence = f.Wide ? 0 : 0x80;
  for (u64 i = 0; i < u64(frames) * f.FrameBytes(); i++) out.Put(silence);
}

// Samples in output order (left first).
void PutFrame(Ring& out, Format f, const u32* s) {
  for (u32 ch = 0; ch < f.Channels(); ch++) {
    out.Put(u8(s[ch]));
    if (f.Wide) out.Put(u8(s[ch] >> 8));
  }
}

// The first frame: right before left, high byte before low byte.
void GetFirstFrame(PlimBits32& in, Format f, u32* s) {
  for (u32 k = f.Channels(); k-- > 0;) {
    s[k] = 0;
    if (f.Wide) s[k] = in.Get(8) << 8;
    s[k] |= in.Get(8);
  }
}

void DecodeDifferences(PlimBits32& in, Format f, const u32 (*trees)[kPlimByteTreeCells], u32* s) {
  for (u32 ch = 0; ch < f.Channels(); ch++) {
    if (!f.Wide) {
      s[ch] = (s[ch] + PlimDecodeByte(in, trees[ch])) & 0xFF;
      continue;
    }
    const u32 lo = PlimDecodeByte(in, trees[2 * ch]);
    const u32 hi = PlimDecodeByte(in, trees[2 * ch + 1]);
    // Samples wrap modulo 65536, and a low-byte carry reaches the high byte: 0x12FF with lo 1 and
    // hi 2 gives 0x1500.
    s[ch] = (s[ch] + lo + (hi << 8)) & 0xFFFF;
  }
}

}  // namespace

u32 PlimDecAudioChunk(const u8* data, size_t length, u32 decodedBytes, u8* ringStart, u8* ringEnd,
                      u8* write) {
  PlimBits32 in;
  in.Start(data, length);
  if (!in.Bit()) return 0;
  Format f;
  f.Stereo = in.Bit() != 0;
  f.Wide = in.Bit() != 0;
  // Rounds down: 10 bytes of 16-bit stereo make 2 frames, so 8 bytes are written.
  const u32 frames = decodedBytes / f.FrameBytes();
  if (ringEnd <= ringStart || write < ringStart || write >= ringEnd) return 0;
  Ring out{ringStart, ringEnd, write};

  u32 trees[kMaxTrees][kPlimByteTreeCells];
  for (u32 t = 0; t < f.Trees(); t++) {
    if (!in.Bit()) {
      trees[t][0] = kPlimByteLeaf;  // no tree: every difference is 0
    } else if (!PlimReadByteTree(in, trees[t])) {
      PutSilence(out, f, frames);
      return frames * f.FrameBytes();
    }
  }
  if (frames == 0) return 0;
  u32 s[2];
  GetFirstFrame(in, f, s);
  PutFrame(out, f, s);
  for (u32 i = 1; i < frames; i++) {
    DecodeDifferences(in, f, trees, s);
    PutFrame(out, f, s);
  }
  return frames * f.FrameBytes();
}
