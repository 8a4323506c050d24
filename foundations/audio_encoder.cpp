/*
 * Turns blocks of 16-bit PCM into a transform-coded bitstream whose quantisers follow a model of
 * hearing. AudioEncOpen sizes the buffers and fills the band and threshold tables, and AudioEncPut
 * then codes one block per call from Input to Output. A transform is done twice: a windowed real
 * spectrum in Analysis only steers the choice of quantisers, while the unwindowed one in Final
 * supplies the coefficients that are written. Magnitude and phase history and the overlap samples
 * carry over between calls, so one encoder serves one stream, with its blocks given in order.
 */
#include "foundations/audio_encoder.h"

#include <cmath>
#include <limits>
#include <string.h>

#include "decoder/allocator.h"
#include "decoder/audio_tables.h"
#include "decoder/bitwriter.h"
#include "decoder/transforms.h"
#include "foundations/steady_math.h"

namespace {

const u32 kMaxBands = kAudioBandEdgeCount;
// WriteCoefficients sizes a stack array by this limit, so AudioEncOpen refuses a longer transform.
const u32 kMaxFrameLength = 4096;  // 2048 samples a channel, two channels interleaved

// How much of band j's energy counts in band k, by d = k - j from -3 to 7.
const int kSpreadFirst = -3;
const int kSpreadLast = 7;
// Entry 3 is d = 0, the band itself with weight 1; a band gets 0.07875 of the energy of the band
// just below it and 0.13477 of that just above.
const float kSpread[kSpreadLast - kSpreadFirst + 1] = {
    0.0000038f, 0.0010497f, 0.13477f, 1.0f, 0.07875f, 0.0146941f,
    0.0052495f, 0.0005273f, 0.0000507f, 0.0000048f, 0.0000004f,
};

float Spread(int d) { return (d < kSpreadFirst || d > kSpreadLast) ? 0.0f : kSpread[d - kSpreadFirst]; }

const float kInfinity = std::numeric_limits<float>::infinity();

// Threshold of hearing in dB at x kHz; infinite at 0 Hz.
float HearingThresholdDb(double x) {
  if (x <= 0) return kInfinity;
  // The curve dips near 3.3 kHz, to about -5 dB; at 1 kHz it gives about 3.4 dB, and the fourth
  // power takes over at high frequencies.
  double d = x - 3.3;
  return float(3.64 * SteadyPow(x, -0.8) - 6.5 * SteadyExp(-0.6 * d * d) + 0.001 * x * x * x * x);
}

s32 RoundAway(double v) { return s32(std::round(v)); }

// The range is symmetric so that a magnitude takes at most 15 bits; -32768 would need a sixteenth.
// The cast truncates, so callers round first.
s32 Clamp16(double v) {
  if (v > 32767) return 32767;
  if (v < -32767) return -32767;
  return s32(v);
}

s32 QuantiseValue(float value, float step) { return Clamp16(std::round(double(value / step))); }

// The coefficient whose frequency sets coefficient j's threshold of hearing. One transform of
// two interleaved channels holds what they have in common in its lower half and what sets them
// apart in its upper half, mirrored: coefficient L - j carries the channels' difference at
// coefficient j's frequency. Taken as sound near the interleaved Nyquist frequency, the upper
// half would lie far above hearing and every difference would be quantised away.
u32 HearingCoefficient(const AudioEncoder* e, u32 j) {
  const bool interleavedStereo = !(e->Flags & kAudioEncCosine) && e->Channels == 2;
  return interleavedStereo && j > e->FrameLength / 2 ? e->FrameLength - j : j;
}

// BandEdges count complex bins, 0 to half, whereas ThresholdDb has one entry per float of the
// spectrum. That is why band b covers the floats from 2 * BandEdges[b] up to 2 * BandEdges[b + 1],
// here and in the quantiser loops.
void FillOpenTables(AudioEncoder* e, u32 sampleRate) {
  const u32 half = e->FrameLength / 2;
  for (u32 i = 0; i < e->Bands; i++) e->BandEdges[i] = u32(u64(kAudioBandEdgesHz[i]) * half / e->Nyquist);
  // The extra edge closes the last band at the end of the spectrum, so loops can read BandEdges[b
  // + 1] for the last band too.
  e->BandEdges[e->Bands] = half;
  for (u32 b = 0; b < e->Bands; b++) {
    // The weights reaching a band do not add up to 1, and bands near either end have fewer
    // neighbours. The reciprocal of the sum lets AllowNoise undo the gain that spreading adds.
    float sum = 0;
    for (u32 j = 0; j < e->Bands; j++) sum += Spread(int(b) - int(j));
    e->BandNorm[b] = 1.0f / sum;
  }
  const bool interleaved = !(e->Flags & kAudioEncCosine);
  for (u32 j = 0; j < e->FrameLength; j++) {
    u32 f = u32(u64(HearingCoefficient(e, j)) * e->Nyquist / e->FrameLength);
    double x = f / 1000.0;
    // Interleaving puts Channels samples in each sampling instant, so the transform's frequency
    // scale is stretched by that factor and is divided back to real kHz.
    if (interleaved) x /= e->Channels;
    e->ThresholdDb[j] = HearingThresholdDb(x);
  }
  for (u32 b = 0; b < e->Bands; b++) {
    // The finite start keeps the infinite threshold at 0 Hz out of the minimum. A band without
    // coefficients keeps 1000, which HearingFloor turns into index 255.
    float least = 1000;
    for (u32 j = 2 * e->BandEdges[b]; j < 2 * e->BandEdges[b + 1]; j++) {
      if (e->ThresholdDb[j] < least) least = e->ThresholdDb[j];
    }
    e->BandThresholdMin[b] = least;
  }
}

// The samples of one transform as floats, padded with the last one.
void ReadSamples(const AudioEncoder* e, u32 transform, u32 samples, float* out) {
  const s16* pcm = reinterpret_cast<const s16*>(e->Input);
  const u32 stride = e->Transforms;
  float last = 0;
  // Transform t takes samples t, t + stride, t + 2 * stride and so on; a single transform reads
  // the interleaved samples straight through. With no samples at all the output is silence, as
  // last starts at 0.
  for (u32 i = 0; i < e->FrameLength; i++) {
    if (i < samples) {
      s16 v;
      memcpy(&v, pcm + size_t(i) * stride + transform, 2);
      last = float(v);
    }
    out[i] = last;
  }
}

// Fades the first and last 1/32 of the block with the smooth curve 3c^2 - 2c^3. For a length of
// 2048 the ramps are 64 long: x[0] becomes 0, x[32] is halved and the middle is untouched.
void ApplyWindow(float* x, u32 length) {
  const u32 n = length / 32;
  for (u32 i = 0; i < n; i++) {
    float c = float(i) / float(n);
    x[i] *= 3 * c * c - 2 * c * c * c;
    float d = float(n - i) / float(n);
    x[length - n + i] *= 3 * d * d - 2 * d * d * d;
  }
  for (u32 i = 0; i < length; i++) {
    if (std::fabs(x[i]) <= 0.001f) x[i] = 0;
  }
}

struct BandModel {
  float Energy[kMaxBands];
  float Tonality[kMaxBands];
  float AllowedNoise[kMaxBands];
};

// Energy and tonality of each band from the analysis spectrum; moves the spectrum history on.
void MeasureBands(AudioEncoder* e, u32 transform, BandModel* model) {
  const u32 half = e->FrameLength / 2;
  float* m1 = e->Magnitude1 + size_t(transform) * half;
  float* m2 = e->Magnitude2 + size_t(transform) * half;
  float* p1 = e->Phase1 + size_t(transform) * half;
  float* p2 = e->Phase2 + size_t(transform) * half;
  const float* s = e->Analysis;
  for (u32 b = 0; b < e->Bands; b++) {
    float energy = 0, weighted = 0, magnitudes = 0;
    u32 bins = e->BandEdges[b + 1] - e->BandEdges[b];
    for (u32 k = e->BandEdges[b]; k < e->BandEdges[b + 1]; k++) {
      // Bin 0 keeps energy 1 and phase 0 whatever the signal: its two floats are not a complex
      // pair in the real transform's packing.
      float E = 1, phase = 0;
      if (k > 0) {
        float re = s[2 * k], im = s[2 * k + 1];
        E = re * re + im * im;
        if (E <= 0.0005f) {
          E = 0.0005f;
        } else {
          phase = float(SteadyAtan2(-im, re));
        }
      }
      energy += E;
      float r = std::sqrt(E);
      // Magnitude and phase are extrapolated in a straight line from the last two blocks: 3 then 5
      // predicts 7. The history is moved on only after both predictions are made, and m2 must take
      // m1's old value before m1 is overwritten.
      float predictedMagnitude = 2 * m1[k] - m2[k];
      float predictedPhase = 2 * p1[k] - p2[k];
      m2[k] = m1[k];
      m1[k] = r;
      p2[k] = p1[k];
      p1[k] = phase;
      float c = 0.5f;
      float size = r + std::fabs(predictedMagnitude);
      if (size >= 2.5f) {
        float dp = predictedPhase - phase, dm = predictedMagnitude - r;
        c = std::sqrt(dp * dp + dm * dm) / size;
        // Unpredictable bins count as noise-like: outside 0.05..0.5 the measure is taken as
        // 0.5. This only steers the encoder's choices; keeping it keeps the output unchanged.
        if (c > 0.5f || c < 0.05f) c = 0.5f;
      }
      // Maps c to roughly 0..1: c = 0.5 gives about 0.01, noise-like, and c = 0.05 gives about 1,
      // a steady tone.
      float tonality = float(-0.43 * SteadyLog(c) - 0.29);
      weighted += r * tonality;
      magnitudes += r;
    }
    model->Energy[b] = energy;
    // The tonality is a mean weighted by magnitude. Empty bands and those averaging below 2.5 per
    // bin count as noise.
    model->Tonality[b] = (bins == 0 || magnitudes < 2.5f * float(bins)) ? 0.0f : weighted / magnitudes;
  }
}

// Derives the noise each band may carry from the energy spread into it. Tones demand a larger
// distance than noise: in band 10, before SnrBase and levelCut, a pure tone asks for 24.5 dB and
// noise for 5.5 dB. The level offset lowers the demand by up to 12 dB, reached at offset 48.
void AllowNoise(const AudioEncoder* e, u32 offset, BandModel* model) {
  const float levelCut = offset < 48 ? float(offset) / 4.0f : 12.0f;
  for (u32 k = 0; k < e->Bands; k++) {
    float spreadEnergy = 0, spreadTonal = 0;
    for (u32 j = 0; j < e->Bands; j++) {
      float w = Spread(int(k) - int(j));
      spreadEnergy += model->Energy[j] * w;
      spreadTonal += model->Energy[j] * model->Tonality[j] * w;
    }
    float d = 0;
    if (spreadEnergy > 0.0005f) {
      d = spreadTonal / spreadEnergy;
      d = d < 0 ? 0 : (d > 1 ? 1 : d);
    }
    float snr = e->SnrBase + d * (float(k) + 14.5f) + (1 - d) * 5.5f - levelCut;
    float level = float(10 * SteadyLog10(spreadEnergy));
    // A level under the required distance allows no noise, so SearchQuantiser then accepts only a
    // zero error. Otherwise the surplus is turned back into energy: 40 dB above gives 10000 times
    // BandNorm.
    model->AllowedNoise[k] = level < snr ? 0.0f : float(SteadyPow10((level - snr) / 10)) * e->BandNorm[k];
  }
}

float QuantisationError(const float* c, u32 from, u32 to, float step) {
  float error = 0;
  for (u32 j = from; j < to; j++) {
    float back = float(QuantiseValue(c[j], step)) * step;
    float d = c[j] - back;
    error += d * d;
  }
  return error;
}

// The coarsest quantiser whose noise stays within what the band may carry.
u32 SearchQuantiser(const AudioEncoder* e, u32 band, float allowed) {
  const u32 from = 2 * e->BandEdges[band], to = 2 * e->BandEdges[band + 1];
  // Bisects the indices 0 to 255; high = 256 is never tested itself. The error need not rise
  // steadily with the step, so the accepted index with the largest error is remembered, a tie
  // going to the later and coarser one. If none is accepted the result is 0, and an empty band
  // ends at 255.
  u32 low = 0, high = 256, index = 128, chosen = 0;
  float largestKept = -1;
  for (;;) {
    float error = QuantisationError(e->Analysis, from, to, kAudioQuantiser[index]);
    if (error > allowed) {
      high = index;
    } else {
      low = index;
      if (error >= largestKept) {
        largestKept = error;
        chosen = index;
      }
    }
    u32 next = (low + high) / 2;
    if (next == index) break;
    index = next;
  }
  return chosen;
}

// Raises the index where the step would be finer than hearing can use. An index is worth 0.664 dB
// on this scale, and adding about half of that before rounding makes the result round up: x = 20
// with index 10 gives 30.62, so 31.
u32 HearingFloor(const AudioEncoder* e, u32 band, u32 index, u32 offset) {
  if (index >= 255) return index;
  float x = float(offset) / 2.0f + e->BandThresholdMin[band];
  if (x > 0.664f * float(index)) {
    s32 raised = RoundAway((double(x) + 0.3319) * 1.5060241);
    index = raised > 255 ? 255 : u32(raised);
  }
  return index;
}

void FinalTransform(AudioEncoder* e, u32 transform, u32 samples) {
  float* x = e->Final;
  ReadSamples(e, transform, samples, x);
  if (e->Flags & kAudioEncCosine) {
    FftCosineTransform(s32(e->FrameLength), -1, x, e->CosineIndex, e->CosineTable);
    x[0] *= 0.5f;
  } else {
    FftRealTransform(s32(e->FrameLength), 1, x, e->RealIndex, e->RealTable);
  }
  for (u32 i = 0; i < e->FrameLength; i++) x[i] *= e->Scale;
}

void QuantiseAll(AudioEncoder* e, const u32* indices, u32 offset) {
  for (u32 b = 0; b < e->Bands; b++) {
    for (u32 j = 2 * e->BandEdges[b]; j < 2 * e->BandEdges[b + 1]; j++) {
      float c = e->Final[j];
      // The threshold is in dB of power, so it is compared with the square of the coefficient.
      // Inaudible coefficients become 0 whatever the band's quantiser, which narrows the groups
      // written later.
      float floor = float(SteadyPow10((double(offset) + e->ThresholdDb[j]) / 10));
      e->Quantised[j] = (c * c < floor) ? 0 : AudioEncQuantiseCoefficient(c, indices[b]);
    }
  }
}

u32 BitLength(u32 v) {
  u32 n = 0;
  while (v) {
    n++;
    v >>= 1;
  }
  return n;
}

// Widths of the groups of 8 from coefficient 2, then runs of equal width.
void WriteCoefficients(const AudioEncoder* e, BitWriter* w) {
  const u32 length = e->FrameLength;
  // Rounds up, so the last group may be short: a length of 2048 leaves 2046 coefficients in 256
  // groups, the last holding 6. Coefficients 0 and 1 are left out because EncodeTransform writes
  // them as packed floats.
  const u32 groups = (length - 2 + kAudioGroupSize - 1) / kAudioGroupSize;
  u8 width[kMaxFrameLength / kAudioGroupSize + 1];
  for (u32 g = 0; g < groups; g++) {
    u32 largest = 0;
    for (u32 j = 2 + g * kAudioGroupSize; j < 2 + (g + 1) * kAudioGroupSize && j < length; j++) {
      u32 m = u32(e->Quantised[j] < 0 ? -e->Quantised[j] : e->Quantised[j]);
      if (m > largest) largest = m;
    }
    width[g] = u8(BitLength(largest));
  }
  for (u32 start = 0; start < groups;) {
    u32 runGroups = 1;
    s32 code = -1;
    // Tries the run codes in table order and keeps the last one whose groups share the first
    // group's width. A run may reach past the final group; the loops stop at groups and length, so
    // only real coefficients are written. With no match the group goes alone, behind a 0 bit.
    for (u32 step = 0; step < kAudioRunCodes; step++) {
      u32 candidate = kAudioRunGroups[step];
      bool same = true;
      for (u32 g = start + runGroups; g < start + candidate && g < groups; g++) {
        if (width[g] != width[start]) same = false;
      }
      if (!same) break;
      runGroups = candidate;
      code = s32(step);
      if (start + runGroups >= groups) break;
    }
    if (code < 0) {
      BitsPut(w, 0, 1);
    } else {
      BitsPut(w, 1, 1);
      BitsPut(w, u32(code), kAudioRunCodeBits);
    }
    const u32 bits = width[start];
    BitsPut(w, bits, kAudioWidthBits);
    // A width of 0 says that the whole run is zero, so no coefficient bits follow.
    if (bits) {
      u64 end = 2 + u64(start + runGroups) * kAudioGroupSize;
      for (u32 j = 2 + start * kAudioGroupSize; j < end && j < length; j++) BitsPutSigned(w, e->Quantised[j], bits);
    }
    start += runGroups;
  }
}

void EncodeTransform(AudioEncoder* e, u32 transform, u32 samples, u32 offset, BitWriter* w) {
  ReadSamples(e, transform, samples, e->Analysis);
  ApplyWindow(e->Analysis, e->FrameLength);
  FftRealTransform(s32(e->FrameLength), 1, e->Analysis, e->RealIndex, e->RealTable);
  for (u32 i = 0; i < e->FrameLength; i++) e->Analysis[i] *= e->Scale;
  // Overwrites the two unpaired floats of the real transform, so that they do not sway the
  // quantiser search.
  e->Analysis[0] = 1;
  e->Analysis[1] = 0;

  BandModel model;
  MeasureBands(e, transform, &model);
  AllowNoise(e, offset, &model);
  u32 indices[kMaxBands];
  for (u32 b = 0; b < e->Bands; b++) {
    indices[b] = HearingFloor(e, b, SearchQuantiser(e, b, model.AllowedNoise[b]), offset);
  }

  // Reads the samples again, since windowing and the transform worked in place on Analysis. The
  // writes below fix the stream order: two packed floats, one index per band, then the
  // coefficients.
  FinalTransform(e, transform, samples);
  BitsPut(w, AudioEncPackFloat(e->Final[0]), kPackedFloatBits);
  BitsPut(w, AudioEncPackFloat(e->Final[1]), kPackedFloatBits);
  for (u32 b = 0; b < e->Bands; b++) BitsPut(w, indices[b], kAudioQuantiserBits);
  QuantiseAll(e, indices, offset);
  WriteCoefficients(e, w);
}

}  // namespace

// The coded value is the coefficient times 10^(-0.0664 index) from the table, not divided by
// the step: the two differ in the last bit and so round differently at halfway values.
s32 AudioEncQuantiseCoefficient(float value, u32 index) {
  return Clamp16(std::round(double(value * kAudioQuantiserInverse[index & (kAudioQuantiserCount - 1)])));
}

u32 AudioEncLevelOffset(u32 level) {
  if (level > 99) level = 99;
  // Levels 0 to 4 step by 9 and the rest spread 60 over 95 levels in whole numbers: 4 gives 36, 50
  // gives 65 and 99 gives 96.
  return level <= 4 ? 9 * level : 36 + (level - 4) * 60 / 95;
}

u32 AudioEncPackFloat(float value) {
  double a = std::fabs(double(value));
  u32 n = u32(std::round(a) > 2147483647.0 ? 2147483647.0 : std::round(a));
  // The exponent is the bit length of the rounded magnitude and the mantissa scales the value by
  // 2^(23 - exponent): 5.0 gives exponent 3 and mantissa 5242880, and 0.25 gives exponent 0 and
  // mantissa 2097152. Magnitudes from 2^30 up saturate.
  u32 exponent = BitLength(n);
  if (exponent > 30) exponent = 30;
  double mantissa = std::round(std::ldexp(a, 23 - int(exponent)));
  // A value just below a power of two can round up to 2^23: keep it inside its 23 bits.
  u32 m = mantissa >= 8388607.0 ? 8388607u : u32(mantissa);
  u32 word = exponent | (m << kPackedMantissaShift);
  if (value < 0) word |= kPackedSignBit;
  return word;
}

AudioEncoder* AudioEncOpen(u32 sampleRate, u32 channels, u32 flags) {
  if (sampleRate == 0) return nullptr;
  if (channels < 1) channels = 1;
  if (channels > 2) channels = 2;
  AudioGeometry g;
  const u32 cosine = (flags & kAudioEncCosine) ? 1 : 0;
  AudioGeometryCompute(sampleRate, channels, cosine, &g);
  if (g.Nyquist == 0 || g.TransformLength > kMaxFrameLength) return nullptr;

  AudioEncoder e;
  memset(&e, 0, sizeof(e));
  e.FrameLength = g.TransformLength;
  e.BlockBytes = g.BlockBytes;
  e.OverlapBytes = g.OverlapBytes;
  e.Transforms = g.Transforms;
  e.Flags = cosine ? u32(kAudioEncCosine) : 0u;
  e.Scale = 1.0f / std::sqrt(float(e.FrameLength));
  e.SnrBase = cosine ? 12.0f : 12.0f * float(channels);
  e.FirstBlock = 1;
  e.Bands = g.BandCount;
  e.Channels = channels;
  e.Nyquist = g.Nyquist;

  const u32 L = e.FrameLength;
  // Bytes for one float per bin and transform; MeasureBands indexes the four history buffers by
  // transform * half.
  const u32 history = e.Transforms * (L / 2) * 4;
  MemPlanFor(&e.Input, e.BlockBytes);
  MemPlanFor(&e.Output, e.BlockBytes + e.BlockBytes / 2);
  MemPlanFor(&e.BandEdges, 4 * (e.Bands + 1));
  MemPlanFor(&e.BandNorm, 4 * (e.Bands ? e.Bands : 1));
  MemPlanFor(&e.RealIndex, 4 * FftIndexWords(L));
  MemPlanFor(&e.RealTable, 4 * FftRealTableFloats(L));
  MemPlanFor(&e.CosineIndex, 4 * FftIndexWords(L));
  MemPlanFor(&e.CosineTable, 4 * FftCosineTableFloats(L));
  MemPlanFor(&e.Magnitude1, history);
  MemPlanFor(&e.Magnitude2, history);
  MemPlanFor(&e.Phase1, history);
  MemPlanFor(&e.Phase2, history);
  MemPlanFor(&e.ThresholdDb, 4 * L);
  MemPlanFor(&e.BandThresholdMin, 4 * (e.Bands ? e.Bands : 1));
  MemPlanFor(&e.Analysis, 4 * L);
  MemPlanFor(&e.Final, 4 * L);
  MemPlanFor(&e.Quantised, 4 * L);
  u32 planned = MemPlannedTotal();
  u8* block = static_cast<u8*>(MemCommit(sizeof(AudioEncoder)));
  if (!block) return nullptr;
  // Clears the buffers behind the header, whose size is rounded up to 32 bytes. The first block's
  // predictions rely on the zeroed history.
  memset(block + ((sizeof(AudioEncoder) + 31) & ~size_t(31)), 0, planned);
  AudioEncoder* enc = reinterpret_cast<AudioEncoder*>(block);
  // The plan was given the addresses of the local struct's pointer fields, so the struct is copied
  // only after MemCommit.
  memcpy(enc, &e, sizeof(e));
  FillOpenTables(enc, sampleRate);
  return enc;
}

// The caller has already placed the new bytes in Input, at its start for the first block and
// behind the OverlapBytes kept there afterwards. *data points into Output, which the next call
// overwrites.
u32 AudioEncPut(u32 newBytes, AudioEncoder* e, u32 level, const u8** data, u32* size, u32* consumed) {
  const u32 offset = AudioEncLevelOffset(level);
  const u32 room = e->FirstBlock ? e->BlockBytes : e->BlockBytes - e->OverlapBytes;
  if (newBytes > room) newBytes = room;
  e->BytesIn += newBytes;
  u32 taken = newBytes + (e->FirstBlock ? 0 : e->OverlapBytes);
  u32 samples = taken / (2 * e->Transforms);

  BitWriter w;
  BitWriterInit(&w, e->Output, e->BlockBytes + e->BlockBytes / 2);
  if (e->Flags & kAudioEncCosine) BitsPut(&w, 0, kAudioCosineLeadBits);
  for (u32 t = 0; t < e->Transforms; t++) EncodeTransform(e, t, samples, offset, &w);
  BitWriterFinish(&w);

  // A block accounts for its length without the overlap, capped by what is still pending. With
  // 8192-byte blocks and 512 of overlap, a full first call consumes 7680; a call with no new bytes
  // then codes and consumes the last 512.
  u32 accounted = e->BlockBytes - e->OverlapBytes;
  if (accounted > e->BytesIn - e->BytesDone) accounted = e->BytesIn - e->BytesDone;
  e->BytesDone += accounted;
  e->FirstBlock = 0;
  // Must follow the encoding, as it overwrites the start of Input with the tail that opens the
  // next block.
  memmove(e->Input, e->Input + e->BlockBytes - e->OverlapBytes, e->OverlapBytes);

  *data = e->Output;
  *size = u32(w.Offset);
  *consumed = accounted;
  return *size;
}
