#include "media/sound_input/sfile_convert.h"

namespace {

const s32 kStepOne = 1024;  // the interpolation's unit: 1/1024 of the way between two values

s32 Mono(SFileStereo f) { return (f.Left + f.Right) / 2; }

// Source frames x output rate / source rate, in 64 bits: the output frames the source frames
// consumed so far stand for.
u64 OutputFor(const SFileConverter* c, u64 sourceFrames) {
  return sourceFrames * c->OutputRate / c->SourceRate;
}

void Put(SFileConverter* c, SFileStereo f, u8** out) {
  SFileEncodeFrame(f, c->OutputBits, c->OutputChannels, *out);
  *out += SFileFrameBytes(c->OutputBits, c->OutputChannels);
  ++c->Produced;
}

bool Take(SFileConverter* c, SFileNextFrame next, void* context, SFileStereo* f) {
  if (c->Ended || !next(context, f)) {
    c->Ended = 1;
    return false;
  }
  ++c->Consumed;
  return true;
}

// Lower output rate: the average of the source frames this output frame covers, at least one.
bool Average(SFileConverter* c, SFileNextFrame next, void* context, SFileStereo* f) {
  s64 left = 0, right = 0, count = 0;
  SFileStereo s;
  do {
    if (!Take(c, next, context, &s)) break;
    left += s.Left;
    right += s.Right;
    ++count;
  } while (OutputFor(c, c->Consumed) < c->Produced + 1);
  if (count == 0) return false;
  f->Left = s32(left / count);
  f->Right = s32(right / count);
  return true;
}

// Higher output rate. The value At walks toward the latest source frame taken (the target) in
// equal steps, one per output frame, and each output frame is At after its step, / 1024
// truncated toward zero:
// - before the first output frame the first source frame is taken: At = it x 1024, no step;
// - when the output frames produced P reach C x output rate / source rate (C the source
//   frames consumed), the next source frame becomes the target: C grows by one, and the step
//   is (target x 1024 - At) / (C x output rate / source rate - P), truncated toward zero;
// - the output ends when a target is due and the source has no more frames.
// So the first C x output rate / source rate frames repeat the first source frame, and each
// later run ends within its length x 1/1024 of its target.
bool Interpolate(SFileConverter* c, SFileNextFrame next, void* context, SFileStereo* f) {
  SFileStereo target;
  if (c->Consumed == 0) {
    if (!Take(c, next, context, &target)) return false;
    c->AtLeft = target.Left * kStepOne;
    c->AtRight = target.Right * kStepOne;
    c->StepLeft = c->StepRight = 0;
  }
  if (c->Produced >= OutputFor(c, c->Consumed)) {
    if (!Take(c, next, context, &target)) return false;
    const s64 frames = s64(OutputFor(c, c->Consumed) - c->Produced);
    c->StepLeft = s32((s64(target.Left) * kStepOne - c->AtLeft) / frames);
    c->StepRight = s32((s64(target.Right) * kStepOne - c->AtRight) / frames);
  }
  c->AtLeft += c->StepLeft;
  c->AtRight += c->StepRight;
  f->Left = c->AtLeft / kStepOne;
  f->Right = c->AtRight / kStepOne;
  return true;
}

}  // namespace

void SFileConverterStart(SFileConverter* c, u32 sourceRate, u32 outputRate, u32 outputBits, u32 outputChannels) {
  *c = SFileConverter{};
  c->SourceRate = sourceRate ? sourceRate : 1;
  c->OutputRate = outputRate ? outputRate : c->SourceRate;
  c->OutputBits = outputBits;
  c->OutputChannels = outputChannels;
}

u32 SFileConvert(SFileConverter* c, SFileNextFrame next, void* context, u8* out, u32 frames) {
  u32 written = 0;
  SFileStereo f;
  for (; written < frames; ++written) {
    bool got;
    if (c->OutputRate == c->SourceRate) {
      got = Take(c, next, context, &f);
    } else if (c->OutputRate < c->SourceRate) {
      got = Average(c, next, context, &f);
    } else {
      got = Interpolate(c, next, context, &f);
    }
    if (!got) break;
    Put(c, f, &out);
  }
  return written;
}

u64 SFileConvertedFrames(u64 sourceFrames, u32 sourceRate, u32 outputRate) {
  if (sourceFrames == 0 || sourceRate == 0 || outputRate == 0 || outputRate == sourceRate) return sourceFrames;
  // Down: one more output frame starts with each source frame past a whole output frame's
  // share; up: every source frame adds its share, the last one included.
  if (outputRate < sourceRate) return (sourceFrames - 1) * outputRate / sourceRate + 1;
  return sourceFrames * outputRate / sourceRate;
}

SFileStereo SFileDecodeFrame(const u8* b, u32 bits, u32 channels) {
  SFileStereo f;
  if (bits == 16) {
    f.Left = s16(u16(b[0] | b[1] << 8));
    f.Right = channels == 2 ? s16(u16(b[2] | b[3] << 8)) : f.Left;
  } else {
    f.Left = (s32(b[0]) - 128) * 256;
    f.Right = channels == 2 ? (s32(b[1]) - 128) * 256 : f.Left;
  }
  return f;
}

void SFileEncodeFrame(SFileStereo f, u32 bits, u32 channels, u8* out) {
  const s32 values[2] = {channels == 2 ? f.Left : Mono(f), f.Right};
  for (u32 k = 0; k < channels; ++k) {
    if (bits == 16) {
      out[2 * k] = u8(values[k]);
      out[2 * k + 1] = u8(u32(values[k]) >> 8);
    } else {
      out[k] = u8(values[k] / 256 + 128);
    }
  }
}
