// The copy to buffer: every destination format against the reference formulas in every
// scaling mode, the SIMD routines at each level against their scalar model, the changed-block path, the
// packed and planar YUV formats and the strategy votes.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decoder/cpu_features.h"
#include "decoder/mmx_check.h"
#include "presentation/copy_driver.h"
#include "presentation/copy_rgb.h"
#include "presentation/copy_rgb16.h"
#include "presentation/copy_yuv.h"
#include "presentation/yuv_tables.h"
#include "tests/presentation/copy_reference.h"

using namespace copytest;

namespace {

const u8 kSentinel = 0xA5;
const size_t kGuard = 64;

u64 g_tick;
u64 ConstantTicks() { return 1000; }
u64 CountingTicks() { return g_tick++; }

struct CopyTest : ::testing::Test {
  void SetUp() override {
    CopySetTickSourceForTest(ConstantTicks, 1);
    CopySelectSimd(CopyBestSimd());
  }
  void TearDown() override {
    CopySetTickSourceForTest(nullptr, 1);
    CopySelectSimd(CopyBestSimd());
  }
};

void Entry(int fmt, u8* dest, u32 destX, u32 destY, ptrdiff_t pitch, PlaneSet* planes, u32 srcX,
           u32 srcY, u32 width, u32 height, u32 flags) {
  const bool alpha = planes->Planes[kPlaneAlpha].Present != 0;
  const s32 p = (s32)pitch;
  switch (fmt) {
    case 1: YUV_blit_24bpp(dest, destX, destY, p, planes, srcX, srcY, width, height, flags); break;
    case 2: YUV_blit_24rbpp(dest, destX, destY, p, planes, srcX, srcY, width, height, flags); break;
    case 3: YUV_blit_32bpp(dest, destX, destY, p, planes, srcX, srcY, width, height, flags); break;
    case 4: YUV_blit_32rbpp(dest, destX, destY, p, planes, srcX, srcY, width, height, flags); break;
    case 5:
      (alpha ? YUV_blit_32abpp : YUV_blit_32bpp)(dest, destX, destY, p, planes, srcX, srcY, width, height, flags);
      break;
    case 6:
      (alpha ? YUV_blit_32rabpp : YUV_blit_32rbpp)(dest, destX, destY, p, planes, srcX, srcY, width, height, flags);
      break;
    case 7:
      (alpha ? YUV_blit_4444 : YUV_blit_16bpp)(dest, destX, destY, p, planes, srcX, srcY, width, height, flags);
      break;
    case 8:
      (alpha ? YUV_blit_5551 : YUV_blit_16bpp)(dest, destX, destY, p, planes, srcX, srcY, width, height, flags);
      break;
    case 13: YUV_blit_YUY2(dest, destX, destY, p, planes, srcX, srcY, width, height, flags); break;
    case 14: YUV_blit_UYVY(dest, destX, destY, p, planes, srcX, srcY, width, height, flags); break;
    default: YUV_blit_16bpp(dest, destX, destY, p, planes, srcX, srcY, width, height, flags); break;
  }
}

u32 FlagsOf(const CopyCase& c, bool mmx) {
  return (u32)c.Format | c.Mode << 28 | (c.Gray ? u32(kCopyGray) : 0u) | (c.Swap ? u32(kCopySwapChroma) : 0u) |
         (c.AlphaPicture ? u32(kCopyAlphaAsPicture) : 0u) | (mmx ? 0u : u32(kCopyNoMmx));
}

// A destination with guard bands: line 0 at Dest, lines at Pitch (negative: bottom-up).
struct Target {
  std::vector<u8> Buffer;
  u8* Dest;
  ptrdiff_t Pitch;
  size_t Line0;  // offset of line 0 in Buffer
};

Target MakeTarget(const CopyCase& c, u32 offset, bool negative) {
  Target t;
  const u32 lines = c.DestY + c.Height * 2 + 2;
  const ptrdiff_t pitch = ((c.DestX + 2 * c.Width) * 4 + 8 + 3) / 4 * 4;
  t.Buffer.assign(2 * kGuard + lines * pitch + 4, kSentinel);
  t.Line0 = kGuard + offset + (negative ? (lines - 1) * pitch : 0);
  t.Dest = t.Buffer.data() + t.Line0;
  t.Pitch = negative ? -pitch : pitch;
  return t;
}

// The packed YUV entries first make x and width even (and move a destination 2 bytes past a
// 4-byte boundary down to it).
CopyCase PackedAdjusted(CopyCase c, uintptr_t dest) {
  const u32 shift = (dest & 3) == 2 ? 1 : 0;
  u32 x = c.DestX + shift;
  if (x & 1) {
    x += 1;
    c.Width -= c.Width ? 1 : 0;
    if (c.SrcX & 1) c.SrcX += 1;
  } else if (c.SrcX & 1) {
    c.SrcX += 1;
    c.Width -= c.Width ? 1 : 0;
  }
  c.Width &= ~1u;
  c.DestX = x - shift;
  return c;
}

// Runs one case and checks it against the reference: exactly with the integer routines; with
// the MMX-era routines every pixel has one of the two formulas' values. Returns the buffer.
std::vector<u8> RunCase(TestPlanes& p, const CopyCase& c, bool mmx, u32 offset, bool negative) {
  Target t = MakeTarget(c, offset, negative);
  YUV_init((u32)c.Format);
  Entry(c.Format, t.Dest, c.DestX, c.DestY, t.Pitch, &p.Set, c.SrcX, c.SrcY, c.Width, c.Height,
        FlagsOf(c, mmx));
  const bool packed = c.Format == 13 || c.Format == 14;
  const CopyCase rc = packed ? PackedAdjusted(c, (uintptr_t)t.Dest) : c;
  std::vector<RefPixel> ref = ReferenceCopy(p, rc, t.Pitch);
  std::vector<u8> written(t.Buffer.size(), 0);
  for (const RefPixel& px : ref) {
    const u8* got = t.Buffer.data() + t.Line0 + px.Offset;
    const bool isInt = memcmp(got, px.Int, px.Bytes) == 0;
    const bool isMmx = mmx && memcmp(got, px.Mmx, px.Bytes) == 0;
    EXPECT_TRUE(isInt || isMmx) << "format " << c.Format << " mode " << c.Mode << " offset "
                                << px.Offset << " got " << (int)got[0] << "," << (int)got[1]
                                << " want " << (int)px.Int[0] << "," << (int)px.Int[1];
    if (!(isInt || isMmx)) return t.Buffer;
    memset(written.data() + t.Line0 + px.Offset, 1, px.Bytes);
  }
  for (size_t i = 0; i < t.Buffer.size(); ++i) {
    if (!written[i] && t.Buffer[i] != kSentinel) {
      ADD_FAILURE() << "format " << c.Format << " mode " << c.Mode << " wrote outside at "
                    << (ptrdiff_t)(i - t.Line0) << " w " << c.Width << " h " << c.Height
                    << " srcX " << c.SrcX << " destX " << c.DestX << " offset " << offset;
      break;
    }
  }
  return t.Buffer;
}

// The votes carry over from copy to copy and decide which pixels the integer edge routines
// convert; two runs that are compared start from the same votes.
void ResetAllStrategies() {
  const CopyRoutineTable* all[] = {&g_copy24, &g_copy24r, &g_copy32, &g_copy32r, &g_copy32a, &g_copy32ra,
                                   &g_copy16, &g_copy4444, &g_copy5551, &g_copyYuy2, &g_copyUyvy};
  for (const CopyRoutineTable* t : all) CopyResetStrategies(t);
}

// The SIMD levels this processor runs, each compared with the scalar model.
std::vector<CopySimd> SimdLevels() {
  std::vector<CopySimd> levels;
  for (int level = kSimdSse2; level <= CopyBestSimd(); ++level) levels.push_back((CopySimd)level);
  return levels;
}

// The model's routine of a slot, then each SIMD level's whose routine is its own (a level
// without one runs the lower level's, which is compared already).
struct LevelSlot {
  CopySimd Level;
  const CopyMainSlot* Slot;
};
std::vector<LevelSlot> DistinctSlots(const CopyRoutineTable* table, u32 slot) {
  std::vector<LevelSlot> slots = {{kSimdModel, CopySlotFor(table, slot, kSimdModel)}};
  for (CopySimd level : SimdLevels()) {
    const CopyMainSlot* s = CopySlotFor(table, slot, level);
    if (s->Routine != slots.back().Slot->Routine) slots.push_back({level, s});
  }
  return slots;
}

const char* LevelName(CopySimd level) {
  switch (level) {
    case kSimdSse2: return "SSE2";
    case kSimdSsse3: return "SSSE3";
    case kSimdAvx2: return "AVX2";
    default: return "model";
  }
}

CopyCase RandomCase(u32* s, int fmt, const TestPlanes& p) {
  CopyCase c;
  c.Format = fmt;
  c.Mode = NextRandom(s) % 8;
  c.SrcX = NextRandom(s) % 5;
  c.SrcY = NextRandom(s) % 3;
  const u32 widths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 38, 67, 75};
  c.Width = widths[NextRandom(s) % 17];
  c.Height = 1 + NextRandom(s) % 9;
  if (c.SrcX + c.Width > p.Width) c.Width = p.Width - c.SrcX;
  if (c.SrcY + c.Height > p.Height) c.Height = p.Height - c.SrcY;
  c.DestX = NextRandom(s) % 4;
  c.DestY = NextRandom(s) % 3;
  c.Gray = NextRandom(s) % 4 == 0;
  c.Swap = NextRandom(s) % 2 == 0;
  c.AlphaPicture = NextRandom(s) % 4 == 0;
  return c;
}

void Sweep(int fmt, bool alpha, int cases) {
  TestPlanes p;
  MakePlanes(&p, 80, 20, 1234u + (u32)fmt, alpha);
  u32 s = 99u * (u32)fmt + (alpha ? 7 : 0);
  for (int i = 0; i < cases; ++i) {
    const CopyCase c = RandomCase(&s, fmt, p);
    const u32 offset = NextRandom(&s) % 4;
    const bool negative = NextRandom(&s) % 3 == 0;
    RunCase(p, c, false, offset, negative);
    CopySelectSimd(kSimdModel);
    ResetAllStrategies();
    g_tick = 0;
    std::vector<u8> model = RunCase(p, c, true, offset, negative);
    for (CopySimd level : SimdLevels()) {
      CopySelectSimd(level);
      ResetAllStrategies();
      g_tick = 0;
      std::vector<u8> simd = RunCase(p, c, true, offset, negative);
      if (model != simd) {
        size_t at = 0;
        while (model[at] == simd[at]) ++at;
        FAIL() << LevelName(level) << " differs from its model: format " << fmt << " mode " << c.Mode
               << " case " << i << " byte " << at << " model " << (int)model[at] << " simd " << (int)simd[at]
               << " w " << c.Width << " h " << c.Height << " srcX " << c.SrcX << " destX " << c.DestX
               << " gray " << c.Gray;
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
}

TEST_F(CopyTest, EveryFormatMatchesTheReferenceInEveryMode) {
  for (int fmt = 1; fmt <= 14; ++fmt) {
    SCOPED_TRACE(fmt);
    Sweep(fmt, false, 250);
    if (fmt >= 5 && fmt <= 8) Sweep(fmt, true, 250);
    if (HasFailure()) return;
  }
}

// The same sweep whatever the strategy votes decide: no counter (scratch steps, align4
// lead-ins) and a counter whose timings differ from call to call.
TEST_F(CopyTest, StrategiesDoNotChangeWhatIsWritten) {
  CopySetTickSourceForTest(ConstantTicks, 0);
  Sweep(3, false, 150);
  Sweep(1, false, 100);
  CopySetTickSourceForTest(CountingTicks, 1);
  Sweep(3, false, 150);
  Sweep(10, false, 100);
  Sweep(13, false, 100);
}

// The processor check reads the right bits: on Linux the system's own list of the processor's
// features (which leaves out AVX2 where the system does not keep the YMM registers) must agree.
TEST(CpuFeatures, AgreeWithTheSystemsList) {
  const CpuFeatures& cpu = CpuFeaturesGet();
  EXPECT_EQ(cpu.Avx2 ? kSimdAvx2 : cpu.Ssse3 ? kSimdSsse3 : kSimdSse2, CopyBestSimd());
#if defined(__x86_64__)
  EXPECT_EQ(1u, cpu.Mmx);  // every 64-bit x86 processor has MMX and SSE2
  EXPECT_EQ(1u, cpu.Sse2);
#endif
#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
  std::ifstream list("/proc/cpuinfo");
  std::string line;
  while (std::getline(list, line) && line.rfind("flags", 0) != 0) {
  }
  ASSERT_EQ(0u, line.rfind("flags", 0)) << "no flags line";
  std::istringstream words(line.substr(line.find(':') + 1));
  std::set<std::string> flags{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
  const struct {
    const char* Name;
    u32 Has;
  } features[] = {{"mmx", cpu.Mmx}, {"tsc", cpu.Tsc}, {"sse2", cpu.Sse2}, {"ssse3", cpu.Ssse3}, {"avx2", cpu.Avx2}};
  for (const auto& f : features) EXPECT_EQ(flags.count(f.Name), f.Has) << f.Name;
#endif
}

TEST_F(CopyTest, TablesHoldTheirDefiningValues) {
  YUV_init(3);
  const YuvTables* t = YuvTablesGet();
  EXPECT_EQ(-204, t->RFromCr[0]);
  EXPECT_EQ(202, t->RFromCr[255]);
  EXPECT_EQ(50, t->GFromCb[0]);
  EXPECT_EQ(-49, t->GFromCb[255]);
  EXPECT_EQ(104, t->GFromCr[0]);
  EXPECT_EQ(-103, t->GFromCr[255]);
  EXPECT_EQ(-258, t->BFromCb[0]);
  EXPECT_EQ(256, t->BFromCb[255]);
  EXPECT_EQ(0xFEFEFEFEu, t->BFromCbMmx[0]);
  EXPECT_EQ(0x00CA00CAu, t->RFromCrMmx[255]);
  const int luma[][2] = {{0, -18}, {15, 0}, {16, 0}, {17, 1}, {128, 130}, {235, 255}, {255, 278}};
  for (auto& l : luma) EXPECT_EQ(l[1], t->LumaIndex32[l[0]]) << l[0];
  const int gray[][2] = {{0, 0}, {16, 0}, {17, 1}, {128, 131}, {234, 254}, {235, 255}, {255, 255}};
  for (auto& g : gray) {
    EXPECT_EQ((u32)g[1] * 0x010101u, t->Gray32[g[0]]) << g[0];
    EXPECT_EQ(g[1], t->LumaIndex16[g[0]]);
  }
  EXPECT_EQ(0u, t->Saturate[kClampMin]);
  EXPECT_EQ(255u, t->Saturate[kClampMax]);
  EXPECT_EQ(77u, t->Saturate[77]);
  EXPECT_EQ(0xF000u, t->Alpha4444[0xFF]);
  EXPECT_EQ(0x1000u, t->Alpha4444[0x10]);
  EXPECT_EQ(0u, t->Alpha4444[0x0F]);
}

TEST_F(CopyTest, SixteenBitLayouts) {
  struct Row {
    u32 fmt, bd, gd, gp, rd, rp, rep, scale, clamp, white;
  } rows[] = {
      {7, 4, 4, 4, 4, 8, 0x0111, 0x12A1, 0x7FF0, 0x0FFF},  {8, 3, 3, 5, 3, 10, 0x0421, 0x2542, 0x7FE0, 0x7FFF},
      {9, 3, 3, 5, 3, 10, 0x0421, 0x2542, 0x7FE0, 0x7FFF}, {10, 3, 2, 5, 3, 11, 0x0841, 0x2542, 0x7FE0, 0xFFFF},
      {11, 2, 3, 6, 3, 11, 0x0842, 0x2542, 0x7FE0, 0xFFFF}, {12, 2, 2, 6, 4, 12, 0x1104, 0x12A1, 0x7FF0, 0xFFFF},
  };
  for (const Row& r : rows) {
    const Layout16* l = Layout16ForFormat(r.fmt);
    ASSERT_TRUE(l);
    EXPECT_EQ(r.bd, l->BlueDrop);
    EXPECT_EQ(r.gd, l->GreenDrop);
    EXPECT_EQ(r.gp, l->GreenPos);
    EXPECT_EQ(r.rd, l->RedDrop);
    EXPECT_EQ(r.rp, l->RedPos);
    EXPECT_EQ(0u, l->BluePos);
    EXPECT_EQ(r.rep, l->GrayReplicate16);
    EXPECT_EQ(r.scale, l->GrayScale16);
    EXPECT_EQ(r.clamp, l->GrayClamp16);
    EXPECT_EQ(r.white, l->Gray16[235]) << r.fmt;
    EXPECT_EQ(0u, l->Gray16[16]);
    EXPECT_EQ(r.white * 0x10001u, l->Gray16Pair[255]);
    EXPECT_EQ(0u, l->Channel16[kChannelRed][-5]);
    EXPECT_EQ((255u >> r.rd) << r.rp, l->Channel16[kChannelRed][300]);
  }
  EXPECT_EQ(nullptr, Layout16ForFormat(3));
  // Red at full strength: the 6-bit field is green in 5:6:5, blue in 6:5:5; 6:6:4 has 4 bits red.
  EXPECT_EQ(0xF800u, Layout16ForFormat(10)->Channel16[kChannelRed][255]);
  EXPECT_EQ(0x07E0u, Layout16ForFormat(10)->Channel16[kChannelGreen][255]);
  EXPECT_EQ(0x003Fu, Layout16ForFormat(11)->Channel16[kChannelBlue][255]);
  EXPECT_EQ(0xF000u, Layout16ForFormat(12)->Channel16[kChannelRed][255]);
}

// An 8x2 picture of one (Y, Cb, Cr) through the main routine.
std::vector<u8> SolidCopy(int fmt, u8 y, u8 cb, u8 cr, bool mmx, u32 extraFlags = 0) {
  TestPlanes p;
  MakePlanes(&p, 16, 2, 1, false);
  memset(p.Y.data(), y, p.Y.size());
  memset(p.C1.data(), cr, p.C1.size());
  memset(p.C2.data(), cb, p.C2.size());
  std::vector<u8> out(64, 0);
  YUV_init((u32)fmt);
  Entry(fmt, out.data(), 0, 0, 32, &p.Set, 0, 0, 8, 2, (u32)fmt | extraFlags | (mmx ? 0u : u32(kCopyNoMmx)));
  return out;
}

TEST_F(CopyTest, GoldenPixelsSeparateTheIntegerAndTheMmxPath) {
  std::vector<u8> i = SolidCopy(3, 235, 128, 128, false), m = SolidCopy(3, 235, 128, 128, true);
  EXPECT_EQ(255, i[0]);
  EXPECT_EQ(255, i[2]);
  EXPECT_EQ(0, i[3]);
  EXPECT_EQ(254, m[0]);
  EXPECT_EQ(254, m[2]);
  // Below luma 16 the integer term falls under zero, the MMX term stays at 0.
  EXPECT_EQ(TermR(200) - 18, SolidCopy(3, 0, 128, 200, false)[2]);
  EXPECT_EQ(TermR(200), SolidCopy(3, 0, 128, 200, true)[2]);
  // 16-bit gray at luma 235: the integer ramp gives white, the MMX level misses the low bit of
  // the wider green field.
  std::vector<u8> gi = SolidCopy(10, 235, 128, 128, false, kCopyGray);
  std::vector<u8> gm = SolidCopy(10, 235, 128, 128, true, kCopyGray);
  EXPECT_EQ(0xFFFF, gi[0] | gi[1] << 8);
  EXPECT_EQ(0xFFDF, gm[0] | gm[1] << 8);
}

// A movie opened with "never MMX" decodes its frames beside other movies: its choice holds for
// its own copies only, whichever thread decodes or copies.
TEST_F(CopyTest, OneMoviesNoMmxChoiceLeavesOtherCopiesAlone) {
  MmxCheck(0);  // a frame decode of a movie that may use MMX
  const std::vector<u8> mmx = SolidCopy(3, 0, 128, 200, true);
  const std::vector<u8> integer = SolidCopy(3, 0, 128, 200, false);
  ASSERT_NE(mmx, integer);  // luma below 16 tells the two paths apart
  MmxCheck(kCopyNoMmx);     // a frame decode of the movie opened without MMX
  EXPECT_EQ(mmx, SolidCopy(3, 0, 128, 200, true));
  MmxCheck(0);
  EXPECT_EQ(integer, SolidCopy(3, 0, 128, 200, false));

  std::atomic<bool> stop{false};
  std::thread decoding([&] {
    while (!stop.load()) MmxCheck(kCopyNoMmx);
  });
  for (int i = 0; i < 200; ++i) ASSERT_EQ(mmx, SolidCopy(3, 0, 128, 200, true)) << i;
  stop = true;
  decoding.join();
}

TEST_F(CopyTest, AlphaFieldsOnBothPaths) {
  TestPlanes p;
  MakePlanes(&p, 24, 2, 5, true);
  const u8 alpha[] = {0x0F, 0x10, 0xFF, 127, 128, 0, 0x80, 0x7F};
  for (size_t i = 0; i < p.A.size(); ++i) p.A[i] = alpha[i % 8];
  for (int mmx = 0; mmx < 2; ++mmx) {
    const u32 path = mmx ? 0u : u32(kCopyNoMmx);
    std::vector<u16> out(64);
    YUV_init(7);
    YUV_blit_4444((u8*)out.data(), 0, 0, 64, &p.Set, 0, 0, 19, 2, 7 | path);
    for (int x = 0; x < 19; ++x) EXPECT_EQ(alpha[x % 8] >> 4, out[x] >> 12) << x;
    YUV_init(8);
    YUV_blit_5551((u8*)out.data(), 0, 0, 64, &p.Set, 0, 0, 19, 2, 8 | path);
    for (int x = 0; x < 19; ++x) EXPECT_EQ(alpha[x % 8] >> 7, out[x] >> 15) << x;
  }
}

// Every (Y, Cb, Cr) through the SIMD main routines and their model, even and odd start (and
// gray), at every SIMD level the processor has.
TEST_F(CopyTest, SimdKernelEqualsTheModelForEveryTriple) {
  const CopyRoutineTable* tables[] = {&g_copy32, &g_copy24r, &g_copy16, &g_copy32ra};
  const u32 formats[] = {3, 2, 10, 6};
  std::vector<u8> luma(257), alpha(257), cb(130), cr(130), out[8];
  for (int i = 0; i < 257; ++i) {
    luma[i] = (u8)i;
    alpha[i] = (u8)(255 - i);
  }
  for (auto& o : out) o.resize(256 * 4);
  for (int t = 0; t < 4; ++t) {
    YUV_init(formats[t]);
    for (int slot = kSlotColourEven; slot <= kSlotGray; ++slot) {
      const std::vector<LevelSlot> sets = DistinctSlots(tables[t], slot);
      const int impls = (int)sets.size();
      const int chromas = slot == kSlotGray ? 1 : 256;
      for (int b = 0; b < chromas; ++b) {
        memset(cb.data(), b, cb.size());
        for (int r = 0; r < chromas; ++r) {
          memset(cr.data(), r, cr.size());
          for (int impl = 0; impl < impls; ++impl) {
            CopyState s;
            memset(&s, 0, sizeof s);
            s.Tables = YuvTablesGet();
            s.Layout = Layout16ForFormat(formats[t] >= 7 ? formats[t] : 10);
            s.LumaRow0 = luma.data();
            s.LumaRow1 = luma.data() + 1;
            s.AlphaRow0 = alpha.data();
            s.AlphaRow1 = alpha.data() + 1;
            s.ChromaA = cb.data();
            s.ChromaB = cr.data();
            out[2 * impl].assign(out[2 * impl].size(), 0);
            out[2 * impl + 1].assign(out[2 * impl + 1].size(), 0);
            s.OutRow0 = out[2 * impl].data();
            s.OutRow1 = out[2 * impl + 1].data();
            sets[impl].Slot->Routine(&s, 64);
          }
          for (int impl = 1; impl < impls; ++impl) {
            ASSERT_EQ(out[0], out[2 * impl]) << LevelName(sets[impl].Level) << " table " << t << " slot " << slot << " cb " << b << " cr " << r;
            ASSERT_EQ(out[1], out[2 * impl + 1]) << LevelName(sets[impl].Level) << " table " << t << " slot " << slot << " cb " << b << " cr " << r;
          }
        }
      }
    }
  }
}

// Every main slot of the 24- and 32-bit and packed YUV families at every SIMD level the
// processor has against their model, over span lengths that end in each of the wide steps, the
// 16-pixel steps and the scalar remainder, with the sources and the destination starting at
// several offsets within a vector (odd ones included): the same bytes, nothing written past the
// span, and the same pointer advance. The odd slots are the spans from an odd column.
TEST_F(CopyTest, SimdFormsEqualTheModelOverSpanLengthsAndOffsets) {
  struct Family {
    const CopyRoutineTable* Table;
    u32 Format;
    u32 OutBytesPerPixel;
  };
  const Family families[] = {{&g_copy24, 1, 3},   {&g_copy24r, 2, 3},  {&g_copy32, 3, 4},
                             {&g_copy32ra, 6, 4}, {&g_copyYuy2, 13, 2}, {&g_copyUyvy, 14, 2}};
  const u32 groupCounts[] = {1, 2, 3, 4, 6, 7, 8, 9, 12, 15, 16, 20, 24, 25, 31, 40};
  const u32 offsets[] = {0, 1, 2, 3, 17, 31};
  const u32 maxPixels = 4 * 40, maxOffset = 31;
  std::vector<u8> luma(2 * (maxPixels + maxOffset) + 8), alpha(luma.size()), chroma(maxPixels + 2 * maxOffset + 8);
  u32 seed = 4242;
  for (u8& v : luma) v = (u8)NextRandom(&seed);
  for (u8& v : alpha) v = (u8)NextRandom(&seed);
  for (u8& v : chroma) v = (u8)NextRandom(&seed);
  for (const Family& f : families) {
    YUV_init(f.Format);
    for (int slot = 0; slot < kMainSlots; ++slot) {
      const std::vector<LevelSlot> sets = DistinctSlots(f.Table, slot);
      const bool wide = slot >= kSlotWideColourEven;
      for (u32 offset : offsets) {
        for (u32 groups : groupCounts) {
          if (sets[0].Slot->UnitShift == 3 && (groups & 1)) continue;
          const size_t bytes = 4 * groups * f.OutBytesPerPixel * (wide ? 2 : 1);
          std::vector<std::vector<u8>> out[2];
          std::vector<CopyState> after;
          for (const LevelSlot& set : sets) {
            CopyState s;
            memset(&s, 0, sizeof s);
            s.Tables = YuvTablesGet();
            s.Layout = Layout16ForFormat(10);  // the lane constants read it whatever the family
            s.LumaRow0 = luma.data() + offset;
            s.LumaRow1 = luma.data() + maxPixels + maxOffset + 3 + offset;
            s.AlphaRow0 = alpha.data() + offset;
            s.AlphaRow1 = alpha.data() + maxPixels + maxOffset + 5 + offset;
            s.ChromaA = chroma.data() + offset;
            s.ChromaB = chroma.data() + maxPixels / 2 + maxOffset + 5 + offset;
            for (int row = 0; row < 2; ++row) out[row].emplace_back(offset + bytes + kGuard, kSentinel);
            s.OutRow0 = out[0].back().data() + offset;
            s.OutRow1 = out[1].back().data() + offset;
            set.Slot->Routine(&s, groups);
            after.push_back(s);
          }
          for (size_t impl = 1; impl < sets.size(); ++impl) {
            SCOPED_TRACE(::testing::Message() << LevelName(sets[impl].Level) << " format " << f.Format << " slot "
                                              << slot << " offset " << offset << " groups " << groups);
            ASSERT_EQ(out[0][0], out[0][impl]);
            ASSERT_EQ(out[1][0], out[1][impl]);
            EXPECT_EQ(after[0].LumaRow0, after[impl].LumaRow0);
            EXPECT_EQ(after[0].ChromaA, after[impl].ChromaA);
            EXPECT_EQ(after[0].AlphaRow1, after[impl].AlphaRow1);
            EXPECT_EQ(after[0].OutRow1 - out[1][0].data(), after[impl].OutRow1 - out[1][impl].data());
          }
          // The model itself stops at the span's end and writes all of it.
          ASSERT_EQ(after[0].OutRow0, out[0][0].data() + offset + bytes);
          for (size_t k = 0; k < out[0][0].size(); ++k) {
            if (k < offset || k >= offset + bytes) {
              ASSERT_EQ(out[0][0][k], kSentinel) << k;
            }
          }
        }
      }
    }
  }
}

// ---- Changed blocks.

TEST_F(CopyTest, ChangedBlocksConvertOnlyMarkedBlocksAndTheRemainders) {
  TestPlanes p;
  MakePlanes(&p, 100, 60, 77, false);
  const u32 blocksPerRow = 7;
  std::vector<u8> map(blocksPerRow * 4 + 16, 0);
  const int marked[][2] = {{0, 0}, {1, 0}, {3, 0}, {4, 1}, {5, 2}, {2, 2}, {6, 1}};
  for (auto& m : marked) map[m[1] * blocksPerRow + m[0]] = 1;
  for (int fmt : {3, 1, 10, 13}) {
    for (u32 mode : {0u, 4u, 6u}) {
      SCOPED_TRACE(fmt * 100 + (int)mode);
      const u32 bpp = (u32)BytesPerPixel(fmt > 12 ? 9 : fmt);
      const ptrdiff_t pitch = 200 * bpp + 8;
      std::vector<u8> got(pitch * 124, kSentinel);
      const u32 flags = (u32)fmt | mode << 28 | kCopyNoMmx;
      YUV_init((u32)fmt);
      if (fmt == 3) YUV_blit_32bpp_changed(got.data(), 0, 0, (s32)pitch, map.data(), blocksPerRow, &p.Set, 0, 0, 100, 60, flags);
      if (fmt == 1) YUV_blit_24bpp_changed(got.data(), 0, 0, (s32)pitch, map.data(), blocksPerRow, &p.Set, 0, 0, 100, 60, flags);
      if (fmt == 10) YUV_blit_16bpp_changed(got.data(), 0, 0, (s32)pitch, map.data(), blocksPerRow, &p.Set, 0, 0, 100, 60, flags);
      if (fmt == 13) YUV_blit_YUY2_changed(got.data(), 0, 0, (s32)pitch, map.data(), blocksPerRow, &p.Set, 0, 0, 100, 60, flags);
      CopyCase c{fmt, mode, 0, 0, 100, 60, 0, 0, false, false, false};
      for (const RefPixel& px : ReferenceCopy(p, c, pitch)) {
        const u32 bands = (mode == 6 ? 30u : 60u) / 16;
        bool changed = true;
        if (px.SrcX < 96 && px.Row < bands * 16) {
          const u32 bx = px.SrcX / 16;
          if (mode == 6) changed = map[2 * (px.Row / 16) * blocksPerRow + bx] || map[(2 * (px.Row / 16) + 1) * blocksPerRow + bx];
          else changed = map[px.Row / 16 * blocksPerRow + bx] != 0;
        }
        const u32 line = (u32)(px.Offset / pitch), col = px.SrcX;
        const u8* at = got.data() + px.Offset;
        if (changed) {
          ASSERT_EQ(0, memcmp(at, px.Int, px.Bytes)) << "line " << line << " col " << col;
        } else {
          for (int k = 0; k < px.Bytes; ++k) ASSERT_EQ(kSentinel, at[k]) << "line " << line << " col " << col;
        }
      }
    }
  }
}

// ---- YUY2, UYVY, YV12.

TEST_F(CopyTest, PackedEntriesMakeTheRectangleEven) {
  TestPlanes p;
  MakePlanes(&p, 24, 2, 3, false);
  YUV_init(13);
  // YUY2 at destination x 3, source x 0, width 10: destination x 4, 8 pixels from source x 0.
  std::vector<u8> out(128, kSentinel);
  YUV_blit_YUY2(out.data(), 3, 0, 64, &p.Set, 0, 0, 10, 1, 13 | kCopyNoMmx);
  for (int i = 0; i < 64; ++i) {
    const bool inside = i >= 8 && i < 24;
    if (!inside) {
      EXPECT_EQ(kSentinel, out[i]) << i;
    }
  }
  EXPECT_EQ(p.Y[0], out[8]);
  EXPECT_EQ(p.C2[0], out[9]);
  EXPECT_EQ(p.Y[1], out[10]);
  EXPECT_EQ(p.C1[0], out[11]);
  EXPECT_EQ(p.Y[7], out[22]);
  // UYVY with source x 5 and width 7 at destination x 0: source x 6, 6 pixels.
  std::vector<u8> u(128, kSentinel);
  YUV_init(14);
  YUV_blit_UYVY(u.data(), 0, 0, 64, &p.Set, 5, 0, 7, 1, 14 | kCopyNoMmx);
  EXPECT_EQ(p.C2[3], u[0]);
  EXPECT_EQ(p.Y[6], u[1]);
  EXPECT_EQ(p.C1[3], u[2]);
  EXPECT_EQ(p.Y[7], u[3]);
  EXPECT_EQ(p.Y[11], u[11]);
  EXPECT_EQ(kSentinel, u[12]);
  // 2x-wide YUY2 of a 2-pixel source: two macropixels, each with one luma value twice.
  std::vector<u8> w(64, kSentinel);
  YUV_blit_YUY2(w.data(), 0, 0, 32, &p.Set, 0, 0, 2, 1, 13 | 3u << 28 | kCopyNoMmx);
  const u8 want[] = {p.Y[0], p.C2[0], p.Y[0], p.C1[0], p.Y[1], p.C2[0], p.Y[1], p.C1[0]};
  EXPECT_EQ(0, memcmp(w.data(), want, 8));
  EXPECT_EQ(kSentinel, w[8]);
}

TEST_F(CopyTest, PackedEdgesNeverWritePastAnOddCount) {
  TestPlanes p;
  MakePlanes(&p, 40, 40, 8, false);
  std::vector<u8> map(3 * 3 + 16, 1);
  std::vector<u8> out(80 * 2 * 40 + 64, kSentinel);
  YUV_init(13);
  // 37 x 37: the right remainder is 5 columns wide and the bottom one 5 rows high.
  YUV_blit_YUY2_changed(out.data(), 0, 0, 160, map.data(), 3, &p.Set, 0, 0, 37, 37, 13);
  for (int line = 0; line < 40; ++line) {
    for (int b = 0; b < 160; ++b) {
      const bool inside = line < 37 && b < 74;
      if (!inside) {
        ASSERT_EQ(kSentinel, out[line * 160 + b]) << line << " " << b;
      }
    }
  }
}

struct Yv12Buffer {
  std::vector<u8> Bytes;
  u32 Pitch, Height;
  u8* Y() { return Bytes.data(); }
  u8* V() { return Bytes.data() + Pitch * Height; }
  u8* U() { return V() + Pitch / 2 * (Height / 2); }
};

TEST_F(CopyTest, Yv12CopiesPlanesRowByRow) {
  TestPlanes p;
  MakePlanes(&p, 32, 16, 21, false);
  for (int variant = 0; variant < 3; ++variant) {
    Yv12Buffer b{std::vector<u8>(64 * 20 + 32 * 10 * 2, kSentinel), 64, 20};
    const u32 flags = 15 | (variant == 1 ? u32(kCopySwapChroma) : 0u) | (variant == 2 ? u32(kCopyGray) : 0u);
    // Odd destY and srcX: the copy starts one line lower and one column right; one row and one
    // column are dropped, and the chroma stays with its luma.
    YUV_blit_YV12(b.Bytes.data(), 2, 3, 64, 20, &p.Set, 1, 2, 20, 10, flags);
    const ptrdiff_t lp = p.Set.Planes[0].Pitch, cp = p.Set.Planes[1].Pitch;
    for (u32 r = 0; r < 20; ++r) {
      for (u32 x = 0; x < 64; ++x) {
        const bool inside = r >= 4 && r < 12 && x >= 2 && x < 20;
        const u8 want = inside ? p.Y[(r - 4 + 2) * lp + x] : kSentinel;
        ASSERT_EQ(want, b.Y()[r * 64 + x]) << r << " " << x;
      }
    }
    for (u32 r = 0; r < 10; ++r) {
      for (u32 x = 0; x < 32; ++x) {
        const bool inside = r >= 2 && r < 6 && x >= 1 && x < 10;
        const u32 src = inside ? (r - 2 + 1) * cp + (x - 1 + 1) : 0;
        const u8 v = variant == 2 ? 128 : (variant == 1 ? p.C2[src] : p.C1[src]);
        const u8 u = variant == 2 ? 128 : (variant == 1 ? p.C1[src] : p.C2[src]);
        ASSERT_EQ(inside ? v : kSentinel, b.V()[r * 32 + x]) << variant << " " << r << " " << x;
        ASSERT_EQ(inside ? u : kSentinel, b.U()[r * 32 + x]) << variant << " " << r << " " << x;
      }
    }
  }
  // A negative pitch copies nothing.
  Yv12Buffer b{std::vector<u8>(64 * 20 * 2, kSentinel), 64, 20};
  YUV_blit_YV12(b.Bytes.data() + 64 * 19, 0, 0, -64, 20, &p.Set, 0, 0, 16, 16, 15);
  for (u8 v : b.Bytes) ASSERT_EQ(kSentinel, v);
}

// Planes whose rows follow each other without a gap, into a buffer of the same pitch: each
// plane arrives whole, and nothing is written past the U plane.
TEST_F(CopyTest, Yv12WholeFramesOfMatchingPitch) {
  TestPlanes p;
  MakePlanes(&p, 48, 16, 48, false);
  // Rows without padding: pitch = width.
  for (u32 i = 0; i < 3; ++i) p.Set.Planes[i].Pitch = i ? 24 : 48;
  for (int variant = 0; variant < 3; ++variant) {
    const u32 flags = 15 | (variant == 1 ? u32(kCopySwapChroma) : 0u) | (variant == 2 ? u32(kCopyGray) : 0u);
    Yv12Buffer b{std::vector<u8>(48 * 16 + 24 * 8 * 2 + 16, kSentinel), 48, 16};
    YUV_blit_YV12(b.Bytes.data(), 0, 0, 48, 16, &p.Set, 0, 0, 48, 16, flags);
    for (u32 i = 0; i < 48 * 16; ++i) ASSERT_EQ(p.Y[i], b.Y()[i]) << variant << " " << i;
    for (u32 i = 0; i < 24 * 8; ++i) {
      const u8 v = variant == 2 ? 128 : variant == 1 ? p.C2[i] : p.C1[i];
      const u8 u = variant == 2 ? 128 : variant == 1 ? p.C1[i] : p.C2[i];
      ASSERT_EQ(v, b.V()[i]) << variant << " " << i;
      ASSERT_EQ(u, b.U()[i]) << variant << " " << i;
    }
    for (u32 i = 48 * 16 + 24 * 8 * 2; i < b.Bytes.size(); ++i) ASSERT_EQ(kSentinel, b.Bytes[i]) << i;
  }
}

TEST_F(CopyTest, EmptyRectanglesWriteNothing) {
  TestPlanes p;
  MakePlanes(&p, 16, 4, 2, true);
  std::vector<u8> out(256, kSentinel);
  for (int fmt = 1; fmt <= 14; ++fmt) {
    YUV_init((u32)fmt);
    Entry(fmt, out.data(), 1, 1, 64, &p.Set, 0, 0, 0, 4, (u32)fmt);
    Entry(fmt, out.data(), 1, 1, 64, &p.Set, 0, 0, 4, 0, (u32)fmt | 6u << 28);
    Entry(fmt, out.data(), 1, 1, 64, &p.Set, 0, 0, 4, 1, (u32)fmt | 6u << 28);
  }
  YUV_blit_YV12(out.data(), 0, 0, 64, 2, &p.Set, 0, 0, 1, 1, 15);
  for (u8 v : out) ASSERT_EQ(kSentinel, v);
}

// ---- Strategy votes.

// Ticks that make the parity lead-in faster: the align4 timing spans 100, the parity one 10.
u64 g_scriptTicks;
int g_scriptCall;
u64 ParityFaster() {
  const int call = g_scriptCall++;
  if (call % 2 == 1) g_scriptTicks += (call % 4 == 1) ? 100 : 10;
  return g_scriptTicks;
}

TEST_F(CopyTest, AlignVoteDecidesForTheFasterLeadIn) {
  TestPlanes p;
  MakePlanes(&p, 16, 200, 4, false);
  std::vector<u8> out(64 * 200, 0);
  YUV_init(3);
  CopyResetStrategies(&g_copy32);
  g_scriptTicks = 0;
  g_scriptCall = 0;
  CopySetTickSourceForTest(ParityFaster, 1);
  // Source x 1 and destination x 0: the lead-ins differ (1 pixel against none). 17 parity wins
  // of two timed row pairs each decide the vote.
  YUV_blit_32bpp(out.data(), 0, 0, 64, &p.Set, 1, 0, 8, 66, 3 | kCopyNoMmx);
  EXPECT_EQ(0u, g_copy32.Align[0].Decided.load());
  YUV_blit_32bpp(out.data(), 0, 0, 64, &p.Set, 1, 0, 8, 4, 3 | kCopyNoMmx);
  EXPECT_EQ(1u, g_copy32.Align[0].Decided.load());
  EXPECT_EQ(1u, g_copy32.Align[0].Parity.load());
  // Equal timings: align4 wins ties, 16 wins decide.
  CopyResetStrategies(&g_copy32);
  CopySetTickSourceForTest(ConstantTicks, 1);
  YUV_blit_32bpp(out.data(), 0, 0, 64, &p.Set, 1, 0, 8, 64, 3 | kCopyNoMmx);
  EXPECT_EQ(1u, g_copy32.Align[0].Decided.load());
  EXPECT_EQ(0u, g_copy32.Align[0].Parity.load());
  // A decision is renewed after about 2048 rows.
  for (int i = 0; i < 11; ++i) YUV_blit_32bpp(out.data(), 0, 0, 64, &p.Set, 1, 0, 8, 200, 3 | kCopyNoMmx);
  EXPECT_EQ(1u, g_copy32.Align[0].Decided.load());
  EXPECT_LT(g_copy32.Align[0].Rows.load(), 2048u + 200u);
}

TEST_F(CopyTest, TallVoteRestartsEveryCopyUntilDecided) {
  TestPlanes p;
  MakePlanes(&p, 16, 200, 4, false);
  std::vector<u8> out(64 * 400, 0);
  YUV_init(3);
  CopyResetStrategies(&g_copy32);
  CopySetTickSourceForTest(ConstantTicks, 1);
  // Ties go to the direct step; 32 wins of two timed row pairs each: 64 pairs in one copy.
  YUV_blit_32bpp(out.data(), 0, 0, 64, &p.Set, 0, 0, 8, 126, 3 | 1u << 28 | kCopyNoMmx);
  EXPECT_EQ(0u, g_copy32.Tall[0].Decided.load());
  YUV_blit_32bpp(out.data(), 0, 0, 64, &p.Set, 0, 0, 8, 128, 3 | 1u << 28 | kCopyNoMmx);
  EXPECT_EQ(1u, g_copy32.Tall[0].Decided.load());
  EXPECT_EQ(0u, g_copy32.Tall[0].Scratch.load());
}

// Two threads converting at once with the exported entry get what one thread gets.
TEST_F(CopyTest, ConcurrentExportedCopiesAreIndependent) {
  TestPlanes p;
  MakePlanes(&p, 64, 48, 6, true);
  CopySetTickSourceForTest(ConstantTicks, 0);
  YUV_init(3);
  YUV_init(5);
  std::vector<u8> want3(256 * 96), want5(256 * 96);
  YUV_blit_32bpp(want3.data(), 0, 0, 256, &p.Set, 1, 1, 61, 45, 3 | 4u << 28);
  YUV_blit_32abpp(want5.data(), 0, 0, 256, &p.Set, 0, 0, 64, 48, 5 | 1u << 28);
  std::vector<u8> got3(want3.size()), got5(want5.size());
  std::thread a([&] {
    for (int i = 0; i < 20; ++i) YUV_blit_32bpp(got3.data(), 0, 0, 256, &p.Set, 1, 1, 61, 45, 3 | 4u << 28);
  });
  std::thread b([&] {
    for (int i = 0; i < 20; ++i) YUV_blit_32abpp(got5.data(), 0, 0, 256, &p.Set, 0, 0, 64, 48, 5 | 1u << 28);
  });
  a.join();
  b.join();
  EXPECT_EQ(want3, got3);
  EXPECT_EQ(want5, got5);
}

}  // namespace
