#include "compressor/quantise.h"

#include "decoder/codec_tables.h"
#include "decoder/cpu_features.h"

namespace {

struct QuantTables {
  u32 Intra[kQuantLevels][64];
  u32 Inter[kQuantLevels][64];
};

// The rounded quotient 2^35 / D keeps every product M x D within 2^35 by far less than one part
// in ten thousand (D is at least 21472).
void BuildFrom(const u32* (*dequant)(u32), u32 out[kQuantLevels][64]) {
  const u64 one = u64(1) << 35;
  for (u32 q = 0; q < kQuantLevels; ++q) {
    const u32* d = dequant(q);
    for (u32 i = 0; i < 64; ++i) out[q][i] = u32((one + d[i] / 2) / d[i]);
  }
}

const QuantTables& Tables() {
  static const QuantTables* tables = [] {
    static QuantTables t;
    BuildFrom(DequantIntra, t.Intra);
    BuildFrom(DequantInter, t.Inter);
    return &t;
  }();
  return *tables;
}

// Chosen once, when the module is loaded.
void (*const g_quantise)(const u32*, const s32*, s16*) =
    CpuFeaturesGet().Avx2 ? QuantiseAvx2 : QuantiseScalar;

inline void Quantise(const u32* m, const s32 transform[64], s16 out[64]) { g_quantise(m, transform, out); }

}  // namespace

void QuantiseScalar(const u32* m, const s32 transform[64], s16 out[64]) {
  const s64 bias = (s64(1) << 29) - 1;
  for (int i = 0; i < 64; ++i) out[i] = s16((s64(transform[i]) * m[i] + bias) >> 30);
}

bool QuantHaveAvx2() { return CpuFeaturesGet().Avx2 != 0; }

const u32* QuantIntraTable(u32 level) { return Tables().Intra[level & 15]; }
const u32* QuantInterTable(u32 level) { return Tables().Inter[level & 15]; }

void QuantIntra(u32 level, const s32 transform[64], s16 out[64]) {
  Quantise(QuantIntraTable(level), transform, out);
}

void QuantInter(u32 level, const s32 transform[64], s16 out[64]) {
  Quantise(QuantInterTable(level), transform, out);
  // An all -128 residue would give -1024, which the start field cannot carry.
  if (out[0] < kInterDcMin) out[0] = s16(kInterDcMin);
}

bool QuantHasAc(const s16 coeffs[64]) {
  for (int i = 1; i < 64; ++i)
    if (coeffs[i]) return true;
  return false;
}
