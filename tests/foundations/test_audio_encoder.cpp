#include "foundations/audio_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "decoder/allocator.h"
#include "decoder/audio_decoder.h"
#include "decoder/audio_tables.h"
#include "foundations/steady_math.h"
#include "tests/support/md5.h"

namespace {

const double kPi = 3.14159265358979323846;

struct Encoded {
  std::vector<std::vector<u8>> Blocks;
  std::vector<u32> Consumed;
};

// Feeds PCM through an encoder the way its callers do: a whole block first, then what fits
// behind the kept overlap, until every input byte is accounted for.
Encoded Encode(const std::vector<s16>& pcm, u32 rate, u32 channels, u32 flags, u32 level) {
  AudioEncoder* e = AudioEncOpen(rate, channels, flags);
  EXPECT_NE(e, nullptr);
  Encoded out;
  if (!e) return out;
  const u8* src = reinterpret_cast<const u8*>(pcm.data());
  const u32 total = u32(pcm.size() * 2);
  u32 placed = 0, done = 0;
  while (done < total) {
    u32 at = e->FirstBlock ? 0 : e->OverlapBytes;
    u32 room = e->BlockBytes - at;
    u32 n = total - placed < room ? total - placed : room;
    memcpy(e->Input + at, src + placed, n);
    placed += n;
    const u8* data;
    u32 size, consumed;
    AudioEncPut(n, e, level, &data, &size, &consumed);
    EXPECT_EQ(size % 4, 0u);
    out.Blocks.emplace_back(data, data + size);
    out.Consumed.push_back(consumed);
    done += consumed;
    if (out.Blocks.size() > 100000) break;
  }
  MemFree(e);
  return out;
}

std::vector<s16> Decode(const Encoded& enc, u32 rate, u32 channels, u32 cosine) {
  AudioDecoder* d = AudioDecOpen(rate, channels, cosine);
  EXPECT_NE(d, nullptr);
  std::vector<s16> out;
  for (const auto& block : enc.Blocks) {
    const u8* pcm;
    const u8* next;
    u32 bytes;
    AudioDecDecode(d, &pcm, &bytes, block.data(), block.data() + block.size(), &next);
    EXPECT_EQ(next, block.data() + block.size());  // the decoder reads exactly what was written
    const s16* s = reinterpret_cast<const s16*>(pcm);
    out.insert(out.end(), s, s + bytes / 2);
  }
  MemFree(d);
  return out;
}

double SnrDb(const std::vector<s16>& ref, const std::vector<s16>& got, size_t skip) {
  double signal = 0, noise = 0;
  size_t n = std::min(ref.size(), got.size());
  for (size_t i = skip; i < n; i++) {
    signal += double(ref[i]) * ref[i];
    double d = double(ref[i]) - got[i];
    noise += d * d;
  }
  return 10 * std::log10(signal / (noise + 1e-9));
}

std::vector<s16> Sine(u32 rate, u32 channels, double seconds, double hz, double amplitude) {
  size_t frames = size_t(rate * seconds);
  std::vector<s16> v(frames * channels);
  for (size_t i = 0; i < frames; i++) {
    for (u32 c = 0; c < channels; c++) {
      // The right channel a little quieter: interleaved coding keeps near-mono sound best.
      v[i * channels + c] = s16(amplitude * (1 - 0.2 * c) * std::sin(2 * kPi * hz * double(i) / rate));
    }
  }
  return v;
}

TEST(AudioEncoder, OpenValues) {
  struct Case {
    u32 rate, channels, flags, length, blockBytes, overlap, transforms, bands, nyquist;
    float snrBase;
  };
  const Case cases[] = {
      {11025, 1, kAudioEncCosine, 512, 1024, 64, 1, 20, 5513, 12},
      {44100, 2, 0, 4096, 8192, 512, 1, 25, 44100, 24},
      {22050, 1, kAudioEncCosine, 1024, 2048, 128, 1, 23, 11025, 12},
      {22050, 2, kAudioEncCosine, 1024, 4096, 256, 2, 23, 11025, 12},
      {48000, 1, 0, 2048, 4096, 256, 1, 25, 24000, 12},
  };
  for (const Case& c : cases) {
    AudioEncoder* e = AudioEncOpen(c.rate, c.channels, c.flags);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FrameLength, c.length) << c.rate;
    EXPECT_EQ(e->BlockBytes, c.blockBytes) << c.rate;
    EXPECT_EQ(e->OverlapBytes, c.overlap) << c.rate;
    EXPECT_EQ(e->Transforms, c.transforms) << c.rate;
    EXPECT_EQ(e->Bands, c.bands) << c.rate;
    EXPECT_EQ(e->Nyquist, c.nyquist) << c.rate;
    EXPECT_EQ(e->SnrBase, c.snrBase) << c.rate;
    EXPECT_EQ(e->BandEdges[e->Bands], c.length / 2);
    MemFree(e);
  }
  AudioEncoder* clamped = AudioEncOpen(22050, 6, 0);
  ASSERT_NE(clamped, nullptr);
  EXPECT_EQ(clamped->Channels, 2u);
  MemFree(clamped);
  EXPECT_EQ(AudioEncOpen(0, 1, 0), nullptr);
}

TEST(AudioEncoder, LevelOffsets) {
  const std::pair<u32, u32> cases[] = {{0, 0}, {1, 9}, {4, 36}, {5, 36}, {50, 65}, {99, 96}, {250, 96}};
  for (auto [level, offset] : cases) EXPECT_EQ(AudioEncLevelOffset(level), offset) << level;
}

TEST(AudioEncoder, PackedFloatsRoundTripThroughTheDecoder) {
  const float values[] = {0.0f, 1.0f, -1.0f, 0.3f, -0.0001f, 1234.567f, -2000000.0f, 8388607.0f, 1023.9999f, 0.49f};
  for (float v : values) {
    u32 word = AudioEncPackFloat(v);
    EXPECT_EQ(word >> 29, 0u) << v;
    float back = PackedFloatValue(word);
    // 23 mantissa bits: below 0.5 they are absolute (exponent 0), above that relative.
    EXPECT_NEAR(back, v, std::max(std::fabs(v) * 2.4e-7, 6.0e-8)) << v;
  }
  EXPECT_EQ(AudioEncPackFloat(8388607.0f), 23u | (8388607u << 5));
}

// The coded coefficient is the value times the table's 10^(-0.0664 i); dividing by the step
// 10^(0.0664 i) instead lands on the other side of a half in these cases.
TEST(AudioEncoder, FinalCoefficientsAreMultipliedByTheInverseStep) {
  struct Case {
    float Value;
    u32 Index;
    s32 Coded;
    s32 Divided;  // what dividing by the step would give
  };
  const Case cases[] = {
      {0x1.bf6fbp+0f, 1, 1, 2},
      {-0x1.bf6fbp+0f, 1, -1, -2},
      {0x1.11b47ap+17f, 37, 489, 490},
      {0x1.1a3596p+31f, 128, 8, 7},
      {0x1.084892p+49f, 200, 31, 30},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AudioEncQuantiseCoefficient(c.Value, c.Index), c.Coded) << c.Value << " " << c.Index;
    EXPECT_EQ(s32(std::round(double(c.Value / kAudioQuantiser[c.Index]))), c.Divided);
  }
  EXPECT_EQ(AudioEncQuantiseCoefficient(2.5f, 0), 3);  // half away from zero
  EXPECT_EQ(AudioEncQuantiseCoefficient(-2.5f, 0), -3);
  EXPECT_EQ(AudioEncQuantiseCoefficient(1e9f, 0), 32767);
  EXPECT_EQ(AudioEncQuantiseCoefficient(-1e9f, 0), -32767);
}

TEST(AudioEncoder, SilenceAt11025MonoIs32BytesABlock) {
  std::vector<s16> silence(11025 * 2, 0);
  Encoded enc = Encode(silence, 11025, 1, kAudioEncCosine, 50);
  ASSERT_GT(enc.Blocks.size(), 10u);
  for (const auto& b : enc.Blocks) EXPECT_EQ(b.size(), 32u);
  std::vector<s16> back = Decode(enc, 11025, 1, 1);
  for (s16 s : back) ASSERT_EQ(s, 0);
}

TEST(AudioEncoder, ConsumesExactlyItsInputWithAShortLastBlock) {
  // 10000 bytes at 11025 mono: blocks account for 960 bytes each, the last for what is left.
  std::vector<s16> pcm = Sine(11025, 1, 5000.0 / 11025, 440, 8000);
  pcm.resize(5000);
  Encoded enc = Encode(pcm, 11025, 1, kAudioEncCosine, 20);
  u32 total = 0;
  for (size_t i = 0; i + 1 < enc.Consumed.size(); i++) {
    EXPECT_EQ(enc.Consumed[i], 960u);
    total += enc.Consumed[i];
  }
  total += enc.Consumed.back();
  EXPECT_EQ(total, 10000u);
  EXPECT_EQ(enc.Consumed.back(), 10000u - 960u * u32(enc.Consumed.size() - 1));
  std::vector<s16> back = Decode(enc, 11025, 1, 1);
  EXPECT_GE(back.size(), pcm.size());
}

struct Signal {
  const char* name;
  u32 rate, channels, flags;
  std::vector<s16> (*make)(u32 rate, u32 channels);
  double bestSnr;  // at level 0
};

std::vector<s16> MakeSine(u32 rate, u32 channels) { return Sine(rate, channels, 1.0, 997, 12000); }
std::vector<s16> MakeChirp(u32 rate, u32 channels) {
  size_t frames = rate;
  std::vector<s16> v(frames * channels);
  for (size_t i = 0; i < frames; i++) {
    double t = double(i) / rate;
    double s = 10000 * std::sin(2 * kPi * (100 * t + 2000 * t * t));
    for (u32 c = 0; c < channels; c++) v[i * channels + c] = s16(s);
  }
  return v;
}
std::vector<s16> MakeNoise(u32 rate, u32 channels) {
  std::mt19937 rng(5);
  std::vector<s16> v(size_t(rate) * channels);
  for (auto& s : v) s = s16(int(rng() % 16001) - 8000);
  return v;
}
std::vector<s16> MakeTransient(u32 rate, u32 channels) {
  std::vector<s16> v(size_t(rate) * channels, 0);
  for (size_t i = v.size() / 2; i < v.size() / 2 + 200 * channels; i++) v[i] = s16((i % 7) * 4000 - 12000);
  return v;
}

const Signal kSignals[] = {
    {"sine_44100_stereo_fourier", 44100, 2, 0, MakeSine, 15},
    {"sine_22050_mono_cosine", 22050, 1, kAudioEncCosine, MakeSine, 15},
    {"chirp_22050_stereo_cosine", 22050, 2, kAudioEncCosine, MakeChirp, 15},
    {"noise_11025_mono_fourier", 11025, 1, 0, MakeNoise, 15},
    {"transient_44100_mono_cosine", 44100, 1, kAudioEncCosine, MakeTransient, 5},
};

class AudioRoundTrip : public ::testing::TestWithParam<Signal> {};

TEST_P(AudioRoundTrip, SmallerAndNoisierAsTheLevelRises) {
  const Signal& s = GetParam();
  std::vector<s16> pcm = s.make(s.rate, s.channels);
  size_t previousBytes = ~size_t(0);
  double previousSnr = 1e9;
  for (u32 level : {0u, 30u, 70u, 99u}) {
    Encoded enc = Encode(pcm, s.rate, s.channels, s.flags, level);
    std::vector<s16> back = Decode(enc, s.rate, s.channels, (s.flags & kAudioEncCosine) ? 1 : 0);
    ASSERT_GE(back.size(), pcm.size());
    size_t bytes = 0;
    for (const auto& b : enc.Blocks) bytes += b.size();
    double snr = SnrDb(pcm, back, 0);
    EXPECT_LE(bytes, previousBytes) << s.name << " level " << level;
    EXPECT_LE(snr, previousSnr + 0.5) << s.name << " level " << level;
    if (level == 0) {
      EXPECT_GT(snr, s.bestSnr) << s.name;
    }
    previousBytes = bytes;
    previousSnr = snr;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, AudioRoundTrip, ::testing::ValuesIn(kSignals),
                         [](const ::testing::TestParamInfo<Signal>& i) { return std::string(i.param.name); });

// Power of one channel of interleaved stereo at `hz`, through a Hann window over frames
// [from, to): the window keeps a tone 560 Hz away far below the figures measured here.
double TonePower(const std::vector<s16>& pcm, u32 channel, u32 rate, double hz, size_t from, size_t to) {
  double re = 0, im = 0;
  for (size_t i = from; i < to; i++) {
    double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i - from) / double(to - from));
    double a = 2 * kPi * hz * double(i) / rate;
    re += w * pcm[2 * i + channel] * std::cos(a);
    im += w * pcm[2 * i + channel] * std::sin(a);
  }
  return re * re + im * im;
}

// A tone on each channel, coded as one interleaved transform at level 4 (the sound writer's
// default): each channel keeps its own tone and little of the other's. Were the channels'
// difference, which lies in the upper half of the interleaved spectrum, held to the hearing
// thresholds of the frequencies near the interleaved Nyquist, it would be quantised away and
// both channels would come back as (L + R) / 2: 0 dB apart and 3 dB SNR at 44100 and 48000 Hz.
// The bounds lie a little below what the coding reaches (at 22050 Hz, where the difference
// was coded before, below what it reached then: 49.8 and 48.9 dB, 23.1 dB SNR). What is left of
// the other channel's tone comes from the quantisation of the channels' common part, the lower
// half, which is coded as it was.
TEST(AudioEncoder, InterleavedStereoKeepsTheChannelsApart) {
  struct Case {
    u32 Rate;
    double MinSeparationDb;  // each channel's tone over the other's, in that channel
    double MinSnrDb;
  };
  const Case cases[] = {
      {22050, 48, 22.5},
      {44100, 40, 22.5},
      {48000, 38.5, 22.5},
  };
  const double left = 440, right = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rate);
    const size_t frames = c.Rate;
    std::vector<s16> pcm(2 * frames);
    for (size_t i = 0; i < frames; i++) {
      pcm[2 * i] = s16(std::lround(8000 * std::sin(2 * kPi * left * double(i) / c.Rate)));
      pcm[2 * i + 1] = s16(std::lround(8000 * std::sin(2 * kPi * right * double(i) / c.Rate)));
    }
    std::vector<s16> back = Decode(Encode(pcm, c.Rate, 2, 0, 4), c.Rate, 2, 0);
    ASSERT_GE(back.size(), pcm.size());
    // A tenth of a second left out at each end: the first blocks have no spectrum history.
    const size_t from = frames / 10, to = frames - frames / 10;
    auto power = [&](u32 channel, double hz) { return TonePower(back, channel, c.Rate, hz, from, to); };
    EXPECT_GE(10 * std::log10(power(0, left) / (power(0, right) + 1e-9)), c.MinSeparationDb) << "left";
    EXPECT_GE(10 * std::log10(power(1, right) / (power(1, left) + 1e-9)), c.MinSeparationDb) << "right";
    EXPECT_GE(SnrDb(pcm, back, 2 * from), c.MinSnrDb);
  }
}

// In interleaved stereo a coefficient of the upper half takes the threshold of its mirror,
// coefficient L - j; the middle one is its own mirror and 0 Hz stays out of hearing. From 44100
// Hz the last band holds the whole upper half and so takes the least threshold of all as its
// floor (at 22050 Hz the upper half begins inside the band of 11025 Hz).
TEST(AudioEncoder, InterleavedStereoThresholdsMirrorTheUpperHalf) {
  for (u32 rate : {22050u, 44100u, 48000u}) {
    SCOPED_TRACE(rate);
    AudioEncoder* e = AudioEncOpen(rate, 2, 0);
    ASSERT_NE(e, nullptr);
    const u32 L = e->FrameLength;
    EXPECT_TRUE(std::isinf(e->ThresholdDb[0]));
    EXPECT_TRUE(std::isfinite(e->ThresholdDb[L / 2]));
    EXPECT_GT(e->ThresholdDb[L / 2], e->ThresholdDb[L / 2 - 1]);  // rising towards 1/4 of the rate
    for (u32 j = L / 2 + 1; j < L; j++) ASSERT_EQ(e->ThresholdDb[j], e->ThresholdDb[L - j]) << j;
    const float least = *std::min_element(e->ThresholdDb, e->ThresholdDb + L);
    EXPECT_LT(least, 0.0f);
    if (rate >= 44100) {
      EXPECT_LE(2 * e->BandEdges[e->Bands - 1], L / 2);
      EXPECT_EQ(e->BandThresholdMin[e->Bands - 1], least);
    }
    MemFree(e);
  }
}

u64 Fnv1a(const Encoded& enc) {
  u64 h = 1469598103934665603ull;
  for (const auto& b : enc.Blocks) {
    for (u8 c : b) {
      h ^= c;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// Every build (32-bit, 64-bit, native) must write the same bytes: the model's arithmetic is
// IEEE single and double precision with no contraction and no library math.
// Integer-made sound (a sweeping triangle, a square and noise), so that the input itself is the
// same everywhere.
std::vector<s16> SteadyTestSound(u32 frames) {
  std::vector<s16> v(size_t(frames) * 2);
  u32 phase = 0, noise = 12345;
  for (u32 i = 0; i < frames; i++) {
    phase += 40000 + i * 3;
    s32 triangle = s32((phase >> 16) & 0x7FFF) - 16384;
    noise = noise * 1103515245u + 12345u;
    s32 square = (i / 37) % 2 ? 3000 : -3000;
    v[2 * i] = s16(triangle / 2 + s32(noise >> 20) - 2048);
    v[2 * i + 1] = s16(triangle / 3 + square);
  }
  return v;
}

TEST(AudioEncoder, SameBytesInEveryBuild) {
  std::vector<s16> pcm = SteadyTestSound(22050);
  Encoded cosine = Encode(pcm, 22050, 2, kAudioEncCosine, 40);
  Encoded fourier = Encode(pcm, 22050, 2, 0, 10);
  EXPECT_EQ(Fnv1a(cosine), 0x3769e672a26876a9ull) << std::hex << Fnv1a(cosine);
  EXPECT_EQ(Fnv1a(fourier), 0xe7fad021a11b9149ull) << std::hex << Fnv1a(fourier);
}

std::string Md5Of(const Encoded& enc) {
  Md5 sum;
  for (const auto& b : enc.Blocks) sum.Update(b.data(), b.size());
  return sum.Hex();
}

// The bytes of mono and of cosine-coded sound at several rates, held so that work on the
// interleaved stereo model leaves them alone.
TEST(AudioEncoder, MonoAndCosineBytesStayAsTheyWere) {
  struct Case {
    u32 Rate, Channels, Flags, Level;
    const char* Md5;
  };
  const Case cases[] = {
      {11025, 1, kAudioEncCosine, 20, "80640a88b507e89589fa6f4c2583080b"},
      {22050, 1, 0, 4, "0c0ee2d31c66d6289f36d41ee45b5b65"},
      {32000, 2, kAudioEncCosine, 60, "74672cbc83576ed15fbdfd9873a5b9bc"},
      {44100, 1, kAudioEncCosine, 4, "1005e4634daa10b97c4c23f08069172e"},
      {44100, 2, kAudioEncCosine, 4, "3da0aef3e132e26ee863eb8bb51b7ee6"},
      {48000, 1, 0, 99, "2c1a312a663c3535186500042807dcb1"},
      {48000, 2, kAudioEncCosine, 30, "8deaddb2928911d3db551abac77121bf"},
  };
  for (const Case& c : cases) {
    // 0.4 s: the test sound's pairs of samples read as one channel or as two.
    const std::vector<s16> pcm = SteadyTestSound(c.Rate * c.Channels / 5);
    Encoded enc = Encode(pcm, c.Rate, c.Channels, c.Flags, c.Level);
    EXPECT_EQ(Md5Of(enc), c.Md5) << c.Rate << " Hz, " << c.Channels << " channels, flags " << c.Flags;
  }
}

TEST(SteadyMath, AgreesWithTheLibraryClosely) {
  for (double x : {1e-6, 0.001, 0.5, 0.7071, 1.0, 2.0, 3.3, 10.0, 1234.5, 1e12}) {
    EXPECT_NEAR(SteadyLog(x), std::log(x), 1e-14 * std::fabs(std::log(x)) + 1e-15) << x;
  }
  for (double x : {-700.0, -20.0, -1.0, -0.3, 0.0, 0.25, 1.0, 5.5, 80.0, 700.0}) {
    EXPECT_NEAR(SteadyExp(x) / std::exp(x), 1.0, 1e-14) << x;
  }
  for (double y : {-3.0, -1.0, -0.01, 0.0, 0.5, 2.0}) {
    for (double x : {-2.0, -0.5, 0.0, 0.001, 1.0, 7.0}) {
      EXPECT_NEAR(SteadyAtan2(y, x), std::atan2(y, x), 1e-14) << y << " " << x;
    }
  }
}

}  // namespace
