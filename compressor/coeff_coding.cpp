#include "compressor/coeff_coding.h"

#include "decoder/residue.h"

void CoeffWrite(const s16 coeffs[64], BitWriter* w) {
  BitWriterPort port{w};
  CoeffWalk(port, const_cast<s16*>(coeffs));
}

u32 CoeffBitCount(const s16 coeffs[64]) {
  BitCounterPort port{0};
  CoeffWalk(port, const_cast<s16*>(coeffs));
  return u32(port.Bits);
}

u32 ResidueWrite(const s8 residue[64], BitWriter* w) {
  s16 values[64];
  for (int i = 0; i < 64; ++i) values[i] = residue[i];
  BitWriterPort port{w};
  return ResidueWalk(port, values, 0xFFFFFFFFu);
}

void ResidueReadBack(BitReader* r, u32 limit, s16 residue[64]) {
  for (int i = 0; i < 64; ++i) residue[i] = 0;
  BitReaderPort port{r};
  ResidueWalk(port, residue, limit);
}

namespace {

u32 ErrorOf(const u8 motion[64], const s16 residue[64], const u8 source[64]) {
  u32 sum = 0;
  for (int i = 0; i < 64; ++i) {
    const int v = u8(motion[i] + residue[i]) - source[i];
    sum += u32(v < 0 ? -v : v);
  }
  return sum;
}

// A reading port that notices each event of the walk: every event changes the residue right
// after the bit that caused it, so a change seen at the next field (or at the end) marks one.
struct SweepPort {
  static constexpr bool kWrites = false;
  BitReader* Reader;
  const s16* Live;
  s16 Seen[64];
  const u8* Motion;
  const u8* Source;
  ResidueStep* Steps;
  u32 Count, Max;

  void Notice() {
    if (memcmp(Seen, Live, sizeof(Seen)) == 0) return;
    memcpy(Seen, Live, sizeof(Seen));
    if (Count < Max) Steps[Count++] = ResidueStep{u32(BitsConsumed(Reader)), ErrorOf(Motion, Live, Source)};
  }
  u32 Put(u32 /*value*/, u32 n) {
    Notice();
    return BitsGet(Reader, n);
  }
};

}  // namespace

u32 ResidueSweep(const u8* written, u32 bits, const u8 motion[64], const u8 source[64],
                 ResidueStep* steps, u32 maxSteps) {
  BitReader r;
  BitsInit(&r, written, written + (bits + 31) / 32 * 4);
  s16 residue[64] = {};
  SweepPort port;
  port.Reader = &r;
  port.Live = residue;
  memset(port.Seen, 0, sizeof(port.Seen));
  port.Motion = motion;
  port.Source = source;
  port.Steps = steps;
  port.Count = 0;
  port.Max = maxSteps;
  ResidueWalk(port, residue, maxSteps ? maxSteps - 1 : 0);
  port.Notice();
  return port.Count;
}
