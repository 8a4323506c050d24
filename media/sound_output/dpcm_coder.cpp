#include "media/sound_output/dpcm_coder.h"

namespace {

struct Shape {
  u32 Channels;
  u32 SampleBytes;
  u32 Full;  // 0xFF or 0xFFFF: differences and samples wrap there
  u32 FrameBytes() const { return Channels * SampleBytes; }
};

Shape ShapeOf(bool stereo, bool wide) { return Shape{stereo ? 2u : 1u, wide ? 2u : 1u, wide ? 0xFFFFu : 0xFFu}; }

u32 Sample(const DpcmBlock& b, const Shape& s, u32 frame, u32 channel) {
  const u8* p = b.Pcm + size_t(frame) * s.FrameBytes() + channel * s.SampleBytes;
  return s.SampleBytes == 2 ? u32(p[0]) | (u32(p[1]) << 8) : u32(p[0]);
}

// How far a rebuilt sample lies from the input: 8-bit samples as unsigned bytes, 16-bit ones
// as signed values.
u32 Distance(const Shape& s, u32 rebuilt, u32 input) {
  const s32 a = s.SampleBytes == 2 ? s32(s16(u16(rebuilt))) : s32(rebuilt);
  const s32 b = s.SampleBytes == 2 ? s32(s16(u16(input))) : s32(input);
  return u32(a > b ? a - b : b - a);
}

// The one walk over a block's differences, in coding order, for the count and the code: each
// channel predicted from its own rebuilt sample; a 16-bit difference goes out as its low byte
// (low tree) and its high byte (high tree).
template <typename Use>
void WalkDifferences(const DpcmBlock& b, const Shape& s, HuffEncoder* const* trees, Use&& use) {
  if (b.Frames == 0) return;
  u32 prediction[2] = {};
  for (u32 ch = 0; ch < s.Channels; ch++) prediction[ch] = Sample(b, s, 0, ch);
  for (u32 f = 1; f < b.Frames; f++) {
    for (u32 ch = 0; ch < s.Channels; ch++) {
      const u32 input = Sample(b, s, f, ch);
      const u32 d = (input - prediction[ch]) & s.Full;
      u32 q = d & b.Mask;
      if (Distance(s, (prediction[ch] + q) & s.Full, input) > b.Threshold) q = d;
      prediction[ch] = (prediction[ch] + q) & s.Full;
      HuffEncoder* const* own = trees + ch * s.SampleBytes;
      use(own[0], q & 0xFF);
      if (s.SampleBytes == 2) use(own[1], q >> 8);
    }
  }
}

void PutHead(QORFileHandle* out, bool stereo, bool wide) {
  QORFilePutBits(out, 1, 1);  // present
  QORFilePutBits(out, stereo ? 1 : 0, 1);
  QORFilePutBits(out, wide ? 1 : 0, 1);
}

// The first frame as plain bytes: right before left, the high byte before the low byte.
void PutFirstFrame(QORFileHandle* out, const Shape& s, const u32* samples) {
  for (u32 ch = s.Channels; ch-- > 0;) {
    if (s.SampleBytes == 2) QORFilePutBits(out, samples[ch] >> 8, 8);
    QORFilePutBits(out, samples[ch] & 0xFF, 8);
  }
}

}  // namespace

bool DpcmCode(HuffEncoder* const* trees, QORFileHandle* out, const DpcmBlock& b) {
  const Shape s = ShapeOf(b.Stereo, b.Wide);
  const u32 count = DpcmTreeCount(b.Stereo, b.Wide);
  for (u32 t = 0; t < count; t++) HuffInitStats(trees[t]);
  WalkDifferences(b, s, trees, [](HuffEncoder* t, u32 v) { HuffAddStat(t, v); });
  PutHead(out, b.Stereo, b.Wide);
  for (u32 t = 0; t < count; t++)
    if (HuffStartEncode(trees[t]) < 0) return false;
  if (b.Frames == 0) return true;
  u32 first[2] = {};
  for (u32 ch = 0; ch < s.Channels; ch++) first[ch] = Sample(b, s, 0, ch);
  PutFirstFrame(out, s, first);
  WalkDifferences(b, s, trees, [](HuffEncoder* t, u32 v) { HuffEncode(t, v); });
  return true;
}

void DpcmCodeSilence(QORFileHandle* out, bool stereo, bool wide) {
  const Shape s = ShapeOf(stereo, wide);
  PutHead(out, stereo, wide);
  for (u32 t = 0; t < DpcmTreeCount(stereo, wide); t++) {
    // Present, a leaf (0) holding the value 0, the closing 0.
    QORFilePutBits(out, 1, 1);
    QORFilePutBits(out, 0, 1);
    QORFilePutBits(out, 0, 8);
    QORFilePutBits(out, 0, 1);
  }
  const u32 silent = wide ? 0 : 0x80;
  const u32 first[2] = {silent, silent};
  PutFirstFrame(out, s, first);
}
