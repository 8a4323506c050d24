/*
 * Precomputes the arithmetic of the YUV to RGB conversion, so that converting a pixel takes table
 * reads and additions. The general tables and the set of 16-bit layouts are separate
 * function-local statics, each filled when first asked for, and callers get pointers into them
 * that last as long as the program. The one value that changes later is the index of the selected
 * layout, an atomic that serves copies whose flags name no 16-bit format.
 */
#include "presentation/yuv_tables.h"

#include <atomic>

#include "presentation/dest_format.h"

namespace {

// Going through u16 stops a negative value's sign bits from spilling into the upper half: -2
// becomes 0xFFFEFFFE.
u32 BothHalves(s32 v) { return (u32)(u16)v | ((u32)(u16)v << 16); }

u32 Clamp8(s32 v) { return v < 0 ? 0 : (v > 255 ? 255 : (u32)v); }

// Integer gray level: black up to luma 16, white from 235.
u32 GrayLevel(int y) {
  // The upper test is needed as well as the lower: the formula gives 254 at luma 234 but 256 at
  // 235, which no longer fits a byte.
  if (y <= 16) return 0;
  if (y >= 235) return 255;
  return (u32)((y - 16) * 38329 / 32768);
}

void BuildTables(YuvTables* t) {
  for (int c = 0; c < 256; ++c) {
    // Division truncates toward zero, where a right shift would round negative terms down: c = 0
    // gives -204, not -205.
    t->RFromCr[c] = (c - 128) * 52291 / 32768;
    t->GFromCb[c] = (128 - c) * 12827 / 32768;
    t->GFromCr[c] = (128 - c) * 26656 / 32768;
    t->BFromCb[c] = (c - 128) * 66120 / 32768;
    t->RFromCrMmx[c] = BothHalves(t->RFromCr[c]);
    t->GFromCbMmx[c] = BothHalves(t->GFromCb[c]);
    t->GFromCrMmx[c] = BothHalves(t->GFromCr[c]);
    t->BFromCbMmx[c] = BothHalves(t->BFromCb[c]);
  }
  for (int y = 0; y < 256; ++y) {
    // This term and the blue one set the clamp range: -18 + -258 = -276 at the low end and 278 +
    // 256 = 534 at the high end. Changing a coefficient means checking kClampMin and kClampMax
    // again.
    t->LumaIndex32[y] = (38146 * y - 593953) / 32768;
    u32 v = GrayLevel(y);
    t->Gray32[y] = v | v << 8 | v << 16;
    t->LumaIndex16[y] = (s32)v;
    t->Alpha4444[y] = (u32)(y >> 4) << 12;
  }
  for (int i = 0; i < kClampEntries; ++i) t->SaturateStore[i] = Clamp8(i + kClampMin);
  // kClampMin is negative, so this points 276 entries into the store and Saturate[-276] is its
  // first entry. The pointer refers to this same object, so a copied struct would still read the
  // original's store.
  t->Saturate = t->SaturateStore - kClampMin;
}

struct LayoutSpec {
  u32 DestFormat, BlueDrop, GreenDrop, GreenPos, RedDrop, RedPos;
  u16 Replicate, Scale, Clamp;
};

// Row order must match the indices LayoutIndex returns and the starting value of g_selectedLayout.
const LayoutSpec kLayouts[] = {
    {kDest4444, 4, 4, 4, 4, 8, 0x0111, 0x12A1, 0x7FF0},
    {kDest5551, 3, 3, 5, 3, 10, 0x0421, 0x2542, 0x7FE0},  // also 5:5:5
    {kDest565, 3, 2, 5, 3, 11, 0x0841, 0x2542, 0x7FE0},
    {kDest655, 2, 3, 6, 3, 11, 0x0842, 0x2542, 0x7FE0},
    {kDest664, 2, 2, 6, 4, 12, 0x1104, 0x12A1, 0x7FF0},
};
const int kLayoutCount = 5;

void BuildLayout(const LayoutSpec& spec, Layout16* l) {
  l->DestFormat = spec.DestFormat;
  l->BlueDrop = spec.BlueDrop;
  l->GreenDrop = spec.GreenDrop;
  l->RedDrop = spec.RedDrop;
  l->BluePos = 0;
  l->GreenPos = spec.GreenPos;
  l->RedPos = spec.RedPos;
  l->GrayReplicate16 = spec.Replicate;
  l->GrayScale16 = spec.Scale;
  l->GrayClamp16 = spec.Clamp;
  const u32 drop[3] = {l->BlueDrop, l->GreenDrop, l->RedDrop};
  const u32 pos[3] = {l->BluePos, l->GreenPos, l->RedPos};
  for (int ch = 0; ch < 3; ++ch) {
    for (int i = 0; i < kClampEntries; ++i) {
      // Clamp, drop the low bits, then shift into place: green 200 in 5:6:5 becomes 50, then 50 <<
      // 5 = 0x640. The fields do not overlap, so three lookups can be combined into a pixel.
      u32 field = (Clamp8(i + kClampMin) >> drop[ch]) << pos[ch];
      l->Channel16Store[ch][i] = field;
      l->Channel16PairStore[ch][i] = field | field << 16;
    }
    l->Channel16[ch] = l->Channel16Store[ch] - kClampMin;
    l->Channel16Pair[ch] = l->Channel16PairStore[ch] - kClampMin;
  }
  for (int y = 0; y < 256; ++y) {
    u32 v = GrayLevel(y);
    u32 g = (v >> l->RedDrop) << l->RedPos | (v >> l->GreenDrop) << l->GreenPos | v >> l->BlueDrop;
    l->Gray16[y] = g;
    l->Gray16Pair[y] = g | g << 16;
  }
}

struct AllLayouts {
  Layout16 Layouts[kLayoutCount];
  AllLayouts() {
    // Built in place because each layout holds pointers into its own stores.
    for (int i = 0; i < kLayoutCount; ++i) BuildLayout(kLayouts[i], &Layouts[i]);
  }
};

const AllLayouts& Layouts() {
  static const AllLayouts layouts;  // built once on first use; thread-safe
  return layouts;
}

int LayoutIndex(u32 destFormat) {
  switch (destFormat) {
    case kDest4444: return 0;
    case kDest5551: case kDest555: return 1;
    case kDest565: return 2;
    case kDest655: return 3;
    case kDest664: return 4;
    default: return -1;
  }
}

std::atomic<int> g_selectedLayout{1};

}  // namespace

const YuvTables* YuvTablesGet() {
  static const YuvTables* tables = [] {
    static YuvTables t;
    // Other threads making the first call wait for the outer static, so none sees half-filled
    // tables.
    BuildTables(&t);
    return &t;
  }();
  return tables;
}

const Layout16* Layout16ForFormat(u32 destFormat) {
  int i = LayoutIndex(destFormat);
  return i < 0 ? nullptr : &Layouts().Layouts[i];
}

void Layout16Select(u32 destFormat) {
  int i = LayoutIndex(destFormat);
  // Relaxed order is enough: the index publishes no other data, and the layouts have their own
  // guarded initialisation.
  if (i >= 0) g_selectedLayout.store(i, std::memory_order_relaxed);
}

const Layout16* Layout16ForFlags(u32 copyFlags) {
  int i = LayoutIndex(DestFormatOf(copyFlags));
  // The stored index is valid from the start and only valid ones replace it, so unlike
  // Layout16ForFormat this does not return null.
  if (i < 0) i = g_selectedLayout.load(std::memory_order_relaxed);
  return &Layouts().Layouts[i];
}
