// An AudioBlock holds, per transform, two packed floats for coefficients 0 and 1, one
// quantiser index per critical band and the other coefficients in run-grouped widths; the
// decoder reads them into its float work area, transforms each segment in place and converts
// the result to 16-bit PCM, cross-faded with the tail of the block before.
#include "decoder/audio_decoder.h"

#include <math.h>
#include <string.h>

#include "decoder/allocator.h"
#include "decoder/audio_tables.h"
#include "decoder/transforms.h"

namespace {

// Bits of a block, least significant first from little-endian 32-bit words. Nothing at or past
// the end of the packet is read: missing bits count as 0.
struct BlockBits {
  const u8* base;
  size_t length;  // bytes that may be read
  size_t offset;  // next word to load; may pass length
  u64 cache;
  u32 count;
};

inline void BitsLoad(BlockBits* b) {
  u8 w[4] = {0, 0, 0, 0};
  if (b->offset + 4 <= b->length) {
    memcpy(w, b->base + b->offset, 4);
  } else if (b->offset < b->length) {
    memcpy(w, b->base + b->offset, b->length - b->offset);
  }
  u32 word = u32(w[0]) | (u32(w[1]) << 8) | (u32(w[2]) << 16) | (u32(w[3]) << 24);
  b->cache |= u64(word) << b->count;
  b->count += 32;
  b->offset += 4;
}

// An n-bit field, n at most 32.
inline u32 BitsTake(BlockBits* b, u32 n) {
  if (b->count < n) BitsLoad(b);
  u32 v = u32(b->cache & ((u64(1) << n) - 1));
  b->cache >>= n;
  b->count -= n;
  return v;
}

// Bytes of the whole words the block's bits came from.
inline size_t BitsWordBytes(const BlockBits* b) {
  u64 bits = u64(b->offset) * 8 - b->count;
  return size_t((bits + 31) / 32) * 4;
}

// One transform's coefficients into seg (L floats).
void AudioDecReadCoefficients(const AudioDecoder* d, BlockBits* bits, float* seg) {
  const u32 length = d->TransformLength;
  seg[0] = PackedFloatValue(BitsTake(bits, kPackedFloatBits));
  seg[1] = PackedFloatValue(BitsTake(bits, kPackedFloatBits));
  float quantiser[kAudioBandEdgeCount];
  for (u32 k = 0; k < d->BandCount; k++) {
    quantiser[k] = kAudioQuantiser[BitsTake(bits, kAudioQuantiserBits)];
  }
  // The band of coefficient j: 2 x BandEdges[k] <= j < 2 x BandEdges[k + 1].
  u32 band = 0;
  float step = d->BandCount ? quantiser[0] : 0.0f;
  u32 bandEnd = d->BandCount ? 2 * d->BandEdges[1] : length;
  u32 j = 2;
  while (j < length) {
    u32 count = kAudioGroupSize;
    if (BitsTake(bits, kAudioRunFlagBits)) {
      count = kAudioRunGroups[BitsTake(bits, kAudioRunCodeBits)] * kAudioGroupSize;
    }
    u32 end = length - j < count ? length : j + count;
    u32 width = BitsTake(bits, kAudioWidthBits);
    if (width == 0) {
      memset(seg + j, 0, (end - j) * sizeof(float));
      j = end;
      continue;
    }
    for (; j < end; j++) {
      while (j >= bandEnd && band + 1 < d->BandCount) {
        band++;
        step = quantiser[band];
        bandEnd = 2 * d->BandEdges[band + 1];
      }
      u32 v = BitsTake(bits, width);
      float value = 0.0f;
      if (v) {
        value = float(v) * step;
        if (BitsTake(bits, 1)) value = -value;
      }
      seg[j] = value;
    }
  }
}

// Floor of a / c for c > 0.
inline s32 FloorDiv(s32 a, s32 c) { return a >= 0 ? a / c : -((-a + c - 1) / c); }

inline s16 ToSample(float v) {
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  // Adding and taking away 1.5 x 2^23 rounds to the nearest integer, ties to even, in the
  // default rounding mode, with the same result on every build.
  const float kRound = 12582912.0f;
  float r = (v + kRound) - kRound;
  return s16(s32(r));
}

}  // namespace

void AudioDecToPcm(const float* values, u32 count, float scale, s16* out) {
  for (u32 i = 0; i < count; i++) out[i] = ToSample(values[i] * scale);
}

void AudioDecToPcmInterleaved(const float* left, const float* right, u32 count, float scale,
                              s16* out) {
  for (u32 i = 0; i < count; i++) {
    out[2 * i] = ToSample(left[i] * scale);
    out[2 * i + 1] = ToSample(right[i] * scale);
  }
}

AudioDecoder* AudioDecOpen(u32 sampleRate, u32 channels, u32 cosine) {
  if (channels < 1 || channels > 2) return nullptr;
  AudioGeometry g;
  AudioGeometryCompute(sampleRate, channels, cosine, &g);
  const u32 length = g.TransformLength;
  const u32 indexWords = FftIndexWords(length);
  const u32 tableFloats = cosine ? FftCosineTableFloats(length) : FftRealTableFloats(length);

  u32* edges = nullptr;
  s32* ip = nullptr;
  float* table = nullptr;
  s16* tail = nullptr;
  s16* output = nullptr;
  float* work = nullptr;
  MemPlanFor(&edges, (g.BandCount + 1) * sizeof(u32));
  MemPlanFor(&ip, indexWords * sizeof(s32));
  MemPlanFor(&table, tableFloats * sizeof(float));
  MemPlanFor(&tail, g.OverlapBytes);
  MemPlanFor(&output, g.BlockBytes);
  MemPlanFor(&work, g.Transforms * length * sizeof(float));
  AudioDecoder* d = static_cast<AudioDecoder*>(MemCommit(sizeof(AudioDecoder)));
  if (!d) return nullptr;
  memset(d, 0, sizeof(*d));

  d->TransformLength = length;
  d->Scale = float(2.0 / sqrt(double(length)));
  d->BlockBytes = g.BlockBytes;
  d->OverlapBytes = g.OverlapBytes;
  d->Transforms = g.Transforms;
  d->Output = output;
  d->FirstBlock = 1;
  d->BandCount = g.BandCount;
  d->BandEdges = edges;
  d->TransformIndex = ip;
  d->TransformTable = table;
  d->Tail = tail;
  d->Flags = cosine ? u32(kAudioDecCosine) : 0u;
  d->Coefficients = work;
  d->Channels = channels;
  d->SampleRate = sampleRate;

  for (u32 k = 0; k < g.BandCount; k++) edges[k] = g.BandEdges[k] ? g.BandEdges[k] : 1;
  edges[g.BandCount] = g.BandEdges[g.BandCount];
  memset(ip, 0, indexWords * sizeof(s32));  // word 0 = 0: the tables are built on first use
  return d;
}

u32 AudioDecBlock(AudioDecoder* d, const u8* input, const u8* inputEnd) {
  BlockBits bits = {input, size_t(inputEnd - input), 0, 0, 0};
  const u32 length = d->TransformLength;
  const bool cosine = (d->Flags & kAudioDecCosine) != 0;
  if (cosine) BitsTake(&bits, kAudioCosineLeadBits);
  for (u32 t = 0; t < d->Transforms; t++) {
    float* seg = d->Coefficients + size_t(t) * length;
    AudioDecReadCoefficients(d, &bits, seg);
    if (cosine) {
      FftCosineTransform(s32(length), 1, seg, d->TransformIndex, d->TransformTable);
    } else {
      FftRealTransform(s32(length), -1, seg, d->TransformIndex, d->TransformTable);
    }
  }
  if (d->Transforms == 2) {
    AudioDecToPcmInterleaved(d->Coefficients, d->Coefficients + length, length, d->Scale,
                             d->Output);
  } else {
    AudioDecToPcm(d->Coefficients, length, d->Scale, d->Output);
  }
  size_t used = BitsWordBytes(&bits);
  return u32(used < bits.length ? used : bits.length);
}

u32 AudioDecDecode(AudioDecoder* d, const u8** pcm, u32* bytes, const u8* input,
                   const u8* inputEnd, const u8** next) {
  *pcm = reinterpret_cast<const u8*>(d->Output);
  *bytes = 0;
  *next = input;
  if (!input || !inputEnd || input >= inputEnd || size_t(inputEnd - input) < 4) return 0;

  u32 used = AudioDecBlock(d, input, inputEnd);
  const s32 c = s32(d->OverlapBytes / 2);
  s16* out = d->Output;
  if (!d->FirstBlock) {
    for (s32 i = 0; i < c; i++) out[i] = s16(FloorDiv(d->Tail[i] * (c - i) + out[i] * i, c));
  }
  d->FirstBlock = 0;
  const u32 kept = d->BlockBytes - d->OverlapBytes;
  memcpy(d->Tail, reinterpret_cast<const u8*>(out) + kept, d->OverlapBytes);
  *bytes = kept;
  *next = input + used;
  return kept;
}
