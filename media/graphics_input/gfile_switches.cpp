/*
 * Turns a line of single-character switches into the caller's variables. GFileCommandLine fetches
 * the values one by one; fractions then pass through the rate or size rule, and two packed numbers
 * become flag bits. A null output is skipped, except that a rate needs both of its parts. No state
 * is kept between calls.
 */
#include "media/graphics_input/gfile_switches.h"

#include "foundations/cmdline.h"
#include "qorutil.h"

// The sign of the truncated quotient picks the rule: -40/1 becomes 1000/40 and reduces to 25/1,
// while -3000/1 becomes 100000/3000, then 100/3. A quotient of 0 or more, such as -1/2, is only
// reduced.
void GFileRateSwitch(s32* num, u32* den) {
  if (*den != 0) {
    const s64 q = s64(*num) / s64(s32(*den));
    const u64 absNum = u64(*num < 0 ? -s64(*num) : s64(*num));
    const u64 absDen = u64(s32(*den) < 0 ? -s64(s32(*den)) : s64(s32(*den)));
    u64 n = 0, d = 0;
    if (q < -1500) {
      n = absDen * 100000;
      d = absNum;
    } else if (q < 0) {
      n = absDen * 1000;
      d = absNum;
    }
    // The products are 64-bit and can outgrow the outputs: 100000 x 21475 already exceeds an s32.
    // Halving both parts together roughly keeps the ratio.
    if (q < 0) {
      while (n > 0x7FFFFFFF || d > 0xFFFFFFFFu) {
        n >>= 1;
        d >>= 1;
      }
      *num = s32(n);
      *den = u32(d);
    }
  }
  u32 n = u32(*num);
  GCDNums(&n, den);
  *num = s32(n);
}

s32 GFileSizeSwitch(s32 num, u32 den) {
  // Tested first because the formula below would turn -1/1 into -2000.
  if (num == -1 && den == 1) return -1;
  if (num < 0 && den) {
    // -3/2 gives -1500 - 1000 = -2500; the 64-bit product cannot overflow before the clamp.
    const s64 v = s64(num) * 1000 / s64(den) - 1000;
    return v < INT32_MIN ? INT32_MIN : s32(v);
  }
  if (num && den) return s32(s64(num) / s64(den));
  return 0;
}

// Decimal digits carry the options: 1203 sets keep-alpha, then the box filter, and leaves 3 for
// the palette bits. Negative values count as 0.
u32 GFileFlagsOfZ(s32 z) {
  u32 v = z < 0 ? 0 : u32(z);
  u32 flags = 0;
  if (v >= 1000) {
    flags |= GFILE_KEEP_ALPHA;
    v %= 1000;
  }
  if (v >= 200) {
    flags |= GFILE_FILTER_BOX;
    v %= 200;
  } else if (v >= 100) {
    flags |= GFILE_FILTER_TRIANGLE;
    v -= 100;
  }
  return flags | (v & GFILE_PALETTE_BITS);
}

u32 GFileFlagsOfDeinterlace(s32 v) {
  u32 flags = 0;
  // The low three bits are compared as a number, so 3 to 7 select neither field; 8 combines
  // freely, as in 9 for even plus blend.
  if ((v & 7) == 1) flags |= GFILE_DEINTERLACE_EVEN;
  if ((v & 7) == 2) flags |= GFILE_DEINTERLACE_ODD;
  if (v & 8) flags |= GFILE_DEINTERLACE_BLEND;
  return flags;
}

namespace {

template <class T>
void Number(char* line, char letter, T* out, s32 defaultValue) {
  if (out) *out = T(GetSwitchNum(line, letter, defaultValue));
}

void Size(char* line, char letter, s32* out) {
  if (!out) return;
  s32 num;
  u32 den;
  GetSwitchFractional(line, letter, &num, &den, 0, 0);
  *out = GFileSizeSwitch(num, den);
}

void Rate(char* line, char letter, s32* num, u32* den) {
  if (!num || !den) return;
  GetSwitchFractional(line, letter, num, den, 0, 0);
  GFileRateSwitch(num, den);
}

}  // namespace

extern "C" void QORAPI GFileCommandLine(
    char* line, u32* flags, s32* readRateNum, u32* readRateDen, s32* outputRateNum,
    u32* outputRateDen, u32* median, u32* soften, u32* contrastClip, u32* brightnessPercent,
    float* gamma, u32* threshold, s32* width, s32* height, s32* cropX, s32* cropY,
    u32* cropWidth, u32* cropHeight, u32* startFrame, u32* endFrame, u32* paletteInterval,
    u32* paletteFirst, u32* paletteCount, u32* paletteAlternation, u8* systemColourMode,
    u8* ditherMode, char* paletteFile) {
  Number(line, 'S', startFrame, 0);
  Number(line, 'E', endFrame, 0);
  Number(line, 'X', cropX, 0);
  Number(line, 'Y', cropY, 0);
  Number(line, 'W', cropWidth, 0);
  Number(line, 'H', cropHeight, 0);
  Size(line, '(', width);
  Size(line, ')', height);
  Number(line, ':', soften, 0);
  Number(line, '{', contrastClip, 0);
  Number(line, '}', threshold, 0);
  Number(line, '[', brightnessPercent, 100);
  Number(line, '~', median, 0);
  if (gamma) {
    s32 num;
    u32 den;
    GetSwitchFractional(line, ']', &num, &den, 1, 1);
    *gamma = den ? float(num) / float(den) : 1.0f;
  }
  if (flags) {
    *flags = GFileFlagsOfZ(GetSwitchNum(line, 'Z', 0));
    *flags |= GFileFlagsOfDeinterlace(GetSwitchNum(line, ';', 0));
  }
  // Stays 256 when paletteCount is null, since the first-entry code below depends on it.
  s32 count = 256;
  if (paletteCount) {
    count = GetSwitchNum(line, 'Q', 256);
    if (count <= 0 || count > 256) count = 256;
    *paletteCount = u32(count);
  }
  if (paletteFirst) {
    // The default centres the range: 100 entries start at 78. A start of 200 would run past the
    // end and is pulled back to 156.
    s32 first = GetSwitchNum(line, 'I', (256 - count) / 2);
    if (first < 0) first = 0;
    if (first + count > 256) first = 256 - count;
    *paletteFirst = u32(first);
  }
  if (paletteInterval) {
    const s32 v = GetSwitchNum(line, 'U', 65536);
    *paletteInterval = v <= 0 || v > 65536 ? 65536 : u32(v);
  }
  Rate(line, 'F', readRateNum, readRateDen);
  Rate(line, 'A', outputRateNum, outputRateDen);
  Number(line, '$', paletteAlternation, 0);
  Number(line, 'T', ditherMode, 0);
  Number(line, 'D', systemColourMode, 0);
  // The limit of 128 is fixed here, so the caller's buffer must have that much room.
  if (paletteFile) GetSwitchStrN(line, '&', paletteFile, 128, "");
}
