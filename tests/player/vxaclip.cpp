// Writes small decodable Vexa clips for the player's tests, and the picture of the built-in logo:
// every frame is made of flat 8x8 blocks (Fill blocks), so the decoded picture is known exactly.
//
// usage: vxaclip OUT.vxa [--size WxH] [--frames N] [--rate NUM[/DEN]] [--tone HZ] [--logo]
//   --size    picture size (default 64x48)
//   --frames  frame count (default 10)
//   --rate    frames per second (default 10)
//   --tone    one 16-bit mono 22050 Hz track with a sine of HZ for the clip's whole length
//   --logo    the logo picture: 224 x 252, one frame, 10 frames per second, no sound
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "decoder/allocator.h"
#include "decoder/codec_tables.h"
#include "decoder/vexa_format.h"
#include "decoder/video_decoder.h"
#include "foundations/audio_encoder.h"
#include "tests/player/clip_picture.h"
#include "tests/support/bit_writer.h"
#include "tests/support/vexa_writer.h"

namespace {

// A plane of w x h (multiples of 8) whose 8x8 blocks each take one value: all code tables of
// shape 0, and per row of blocks one refill of the block types (all Fill) and of the colours.
std::vector<u8> FillPlane(u32 w, u32 h, u32 plane, u32 frame, const ClipPicture& pic) {
  TestBitWriter b;
  for (int i = 0; i < 23; ++i) b.Put(0, 4);
  const u32 cols = w / 8;
  for (u32 by = 0; by < h / 8; ++by) {
    b.Put(cols, BundleCountWidth(kBundleBlockTypes, w)).Put(1, 1).Put(kBlockFill, 4);
    if (by == 0) b.Put(0, BundleCountWidth(kBundleSubBlockTypes, w));
    b.Put(cols, BundleCountWidth(kBundleColours, w)).Put(0, 1);
    for (u32 bx = 0; bx < cols; ++bx) {
      const u8 c = ClipBlockValue(pic, plane, frame, bx, by);
      b.Put(c >> 4, 4).Put(c & 15, 4);
    }
    if (by == 0)
      for (u32 k = kBundlePatterns; k <= kBundleRuns; ++k) b.Put(0, BundleCountWidth(k, w));
  }
  return b.Bytes();
}

u32 RoundUp8(u32 v) { return (v + 7) / 8 * 8; }

struct EncodedSound {
  std::vector<std::vector<u8>> Blocks;
  u32 BlockOutput = 0;  // PCM bytes each block decodes to
};

EncodedSound EncodeTone(double hz, u32 rate, double seconds) {
  EncodedSound out;
  const u32 samples = u32(seconds * rate);
  std::vector<s16> pcm(samples);
  for (u32 i = 0; i < samples; ++i) pcm[i] = s16(12000.0 * sin(2.0 * 3.14159265358979323846 * hz * i / rate));
  AudioEncoder* e = AudioEncOpen(rate, 1, kAudioEncCosine);
  if (!e) return out;
  out.BlockOutput = e->BlockBytes - e->OverlapBytes;
  const u8* src = reinterpret_cast<const u8*>(pcm.data());
  const u32 total = samples * 2;
  u32 placed = 0, done = 0;
  while (done < total && out.Blocks.size() < 100000) {
    const u32 at = e->FirstBlock ? 0 : e->OverlapBytes;
    const u32 room = e->BlockBytes - at;
    const u32 n = total - placed < room ? total - placed : room;
    if (n) memcpy(e->Input + at, src + placed, n);
    if (n < room) memset(e->Input + at + n, 0, room - n);
    placed += n;
    const u8* data;
    u32 size, consumed;
    AudioEncPut(n ? n : room, e, 10, &data, &size, &consumed);
    out.Blocks.emplace_back(data, data + size);
    done += consumed ? consumed : room;
  }
  MemFree(e);
  return out;
}

bool ParseSize(const char* text, u32* w, u32* h) { return sscanf(text, "%ux%u", w, h) == 2 && *w && *h; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: vxaclip OUT.vxa [--size WxH] [--frames N] [--rate NUM[/DEN]] [--tone HZ] [--logo]\n");
    return 2;
  }
  TestMovie m;
  m.Width = 64;
  m.Height = 48;
  m.RateNum = 10;
  m.RateDen = 1;
  u32 frames = 10;
  double tone = 0;
  ClipPicture pic = kClipBars;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--size" && ParseSize(v, &m.Width, &m.Height)) {
      ++i;
    } else if (a == "--frames") {
      frames = u32(atoi(v));
      ++i;
    } else if (a == "--rate") {
      if (sscanf(v, "%u/%u", &m.RateNum, &m.RateDen) < 1) return 2;
      if (!m.RateDen) m.RateDen = 1;
      ++i;
    } else if (a == "--tone") {
      tone = atof(v);
      ++i;
    } else if (a == "--logo") {
      pic = kClipLogo;
      m.Width = 224;
      m.Height = 252;
      frames = 1;
      m.RateNum = 10;
      m.RateDen = 1;
    } else {
      fprintf(stderr, "vxaclip: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (frames == 0) return 2;
  const u32 lw = RoundUp8(m.Width), lh = RoundUp8(m.Height);
  const u32 cw = RoundUp8((m.Width + 1) / 2), ch = RoundUp8((m.Height + 1) / 2);

  EncodedSound sound;
  const u32 soundRate = 22050;
  if (tone > 0) {
    sound = EncodeTone(tone, soundRate, double(frames) * m.RateDen / m.RateNum);
    m.Tracks = {{0, kTrackDct | kTrack16Bit | soundRate, 0}};
  }
  // Each frame carries the blocks that keep the decoded sound 0.75 s ahead of its time.
  size_t nextBlock = 0;
  u64 decoded = 0;
  u32 maxDecoded = 0;
  for (u32 k = 0; k < frames; ++k) {
    TestFrame f;
    f.Key = true;
    f.Video = ComposeVideoPacket('i', {}, FillPlane(lw, lh, 0, k, pic), FillPlane(cw, ch, 1, k, pic),
                                 FillPlane(cw, ch, 2, k, pic));
    if (tone > 0) {
      const u64 target = u64(soundRate) * 2 * (k + 1) * m.RateDen / m.RateNum + soundRate * 2 * 3 / 4;
      TestAudioPacket p;
      while (nextBlock < sound.Blocks.size() && decoded < target) {
        const std::vector<u8>& blk = sound.Blocks[nextBlock++];
        p.Blocks.insert(p.Blocks.end(), blk.begin(), blk.end());
        p.DecodedBytes += sound.BlockOutput;
        decoded += sound.BlockOutput;
      }
      p.Present = p.DecodedBytes != 0;
      if (p.DecodedBytes > maxDecoded) maxDecoded = p.DecodedBytes;
      f.Audio.push_back(p);
    }
    m.Frames.push_back(f);
  }
  if (tone > 0) m.Tracks[0].MaxDecodedBytes = maxDecoded;
  if (!WriteTestFile(argv[1], BuildVexaFile(m))) {
    fprintf(stderr, "vxaclip: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
