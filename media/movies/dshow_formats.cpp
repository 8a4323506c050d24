// Field offsets are those of the Windows records: VIDEOINFOHEADER (two RECTs, bit rate, error
// rate, AvgTimePerFrame, then the BITMAPINFOHEADER at 48), MPEG1VIDEOINFO (its sequence
// header length at 92 and the header at 96), MPEG2VIDEOINFO (at 116 and 132, after the 112
// bytes of VIDEOINFOHEADER2) and WAVEFORMATEX.
#include "media/movies/dshow_formats.h"

#include <string.h>

#include "media/common/muldiv.h"
#include "media/movies/flic_format.h"

namespace {

u32 Le16(const u8* p) { return u32(p[0]) | u32(p[1]) << 8; }
u32 Le32(const u8* p) { return Le16(p) | Le16(p + 2) << 16; }
u64 Le64(const u8* p) { return u64(Le32(p)) | u64(Le32(p + 4)) << 32; }

const u32 kBitmapHeaderAt = 48;
const u64 kUnitsPerSecond = 10000000;

}  // namespace

bool DShowParseVideoInfo(const u8* format, u32 bytes, bool alphaSubtype, DShowVideoFormat* out) {
  memset(out, 0, sizeof *out);
  if (!format || bytes < kVideoInfoHeaderBytes) return false;
  const u8* bmi = format + kBitmapHeaderAt;
  const u32 headerBytes = Le32(bmi);
  const s32 width = s32(Le32(bmi + 4)), height = s32(Le32(bmi + 8));
  const u32 bits = Le16(bmi + 14), sizeImage = Le32(bmi + 20), used = Le32(bmi + 32);
  if (width <= 0 || height == 0 || height == INT32_MIN) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  out->Width = u32(width);
  out->Height = u32(height < 0 ? -height : height);
  out->TopDown = height < 0;
  out->Bits = bits;
  out->Alpha = alphaSubtype && bits == 32;
  out->AvgTimePerFrame = s64(Le64(format + 40));
  // The stored size per row, but never less than a row of the picture needs.
  const u64 row = (u64(out->Width) * bits + 31) / 32 * 4;
  const u64 stored = sizeImage / out->Height;
  const u64 stride = stored >= row ? stored : row;
  if (stride * out->Height > 0x7FFFFFFF) return false;
  out->Stride = u32(stride);
  if (bits <= 8) {
    const u32 tableAt = kBitmapHeaderAt + (headerBytes >= 40 ? headerBytes : 40);
    const u32 wanted = used && used < (1u << bits) ? used : (1u << bits);
    const u32 present = bytes > tableAt ? (bytes - tableAt) / 4 : 0;
    const u32 n = present < wanted ? present : wanted;
    if (n) {
      memcpy(out->Colours, format + tableAt, size_t(n) * 4);
    } else {
      // No table: a grey ramp of 2^bits entries, counted modulo 256 (none for 8 bits).
      for (u32 i = 0; i < ((1u << bits) & 0xFF); ++i)
        out->Colours[i * 4] = out->Colours[i * 4 + 1] = out->Colours[i * 4 + 2] = u8(i);
    }
  }
  return true;
}

bool DShowParseWaveFormat(const u8* format, u32 bytes, DShowAudioFormat* out) {
  memset(out, 0, sizeof *out);
  if (!format || bytes < 16) return false;
  out->Channels = Le16(format + 2);
  out->Rate = Le32(format + 4);
  out->Bits = Le16(format + 14);
  return out->Channels && out->Rate && out->Bits && out->Bits % 8 == 0;
}

bool DShowMpegFrameRate(u32 code, u32* num, u32* den) {
  static const u32 kRates[9][2] = {{0, 0},  {24000, 1001}, {24, 1}, {25, 1},   {30000, 1001},
                                   {30, 1}, {50, 1},       {60000, 1001}, {60, 1}};
  *num = *den = 0;
  if (code == 0 || code > 8) return false;
  *num = kRates[code][0];
  *den = kRates[code][1];
  return true;
}

bool DShowMpegFormatRate(const u8* format, u32 bytes, bool mpeg2, u32* num, u32* den) {
  *num = *den = 0;
  const u32 lengthAt = mpeg2 ? 116 : 92, headerAt = mpeg2 ? 132 : 96;
  if (!format || bytes < headerAt) return false;
  const u32 length = Le32(format + lengthAt);
  if (length < 8 || length > bytes - headerAt) return false;
  DShowMpegFrameRate(format[headerAt + 7] & 0x0F, num, den);
  return true;
}

FrameRatePair DShowChooseRate(bool mpegHeader, u32 headerNum, u32 headerDen, s64 avgTimePerFrame) {
  const FrameRatePair fallback = {30000, 1001};
  u64 num = headerNum, den = headerDen;
  if (!mpegHeader) {
    num = avgTimePerFrame > 0 ? kUnitsPerSecond : 0;
    den = avgTimePerFrame > 0 ? u64(avgTimePerFrame) : 0;
  }
  for (u64 a = num, b = den; b;) {
    const u64 r = a % b;
    a = b;
    b = r;
    if (b == 0 && a > 1) num /= a, den /= a;
  }
  if (num == 0 || den == 0 || num > 0x7FFFFFFF || den > 0xFFFFFFFF) return fallback;
  return FrameRatePair{s32(num), u32(den)};
}

// The rate comes from the whole 100 ns units of a frame's duration (666667 at 15 a second), so
// duration x rate falls a hair short of a whole count as often as not: it is rounded to the
// nearest frame, which keeps the last frame within reach.
u32 DShowFramesOfDuration(s64 duration, FrameRatePair rate) {
  if (duration <= 0 || rate.Num <= 0 || rate.Den == 0) return 1;
  const u64 frames = MulDivRound64(u64(duration), u64(rate.Num), u64(rate.Den) * kUnitsPerSecond);
  return frames == 0 ? 1 : frames > 0xFFFFFFFFu ? 0xFFFFFFFFu : u32(frames);
}

s64 DShowFrameTime(u32 index, u32 rateNum, u32 rateDen, s64 duration, u32 frames) {
  const u64 byRate = rateNum ? MulDivRound64(u64(index) * rateDen, kUnitsPerSecond, rateNum) : 0;
  const u64 byLength = frames && duration > 0 ? MulDivRound64(index, u64(duration), frames) : 0;
  const u64 t = byRate > byLength ? byRate : byLength;
  return t > u64(INT64_MAX) ? INT64_MAX : s64(t);
}

// Durations come in whole 100 ns units, so a stream's last sample frame may end a fraction of
// a unit later: the count of frames is rounded to the nearest.
u32 DShowAudioTotal(s64 duration, const DShowAudioFormat& f) {
  const u64 frameBytes = u64(f.Channels) * f.Bits / 8;
  if (duration <= 0 || frameBytes == 0) return 0;
  const u64 frames = MulDivRound64(u64(duration), f.Rate, kUnitsPerSecond);
  const u64 most = 0xFFFFFFFFu / frameBytes;
  return u32((frames < most ? frames : most) * frameBytes);
}

bool DShowLeftToOwnReaders(const u8* head, u32 bytes) {
  static const u8 kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes >= 8 && memcmp(head, kPng, 8) == 0) return true;
  if (bytes >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return true;
  if (bytes < kFlicOffMagic + 2) return false;
  const u32 magic = Le16(head + kFlicOffMagic);
  return magic == kFlicMagicFli || magic == kFlicMagicFlc;
}
