// GFileGet over raw frame files whose frame i holds the value i everywhere: rate conversion,
// range, crop, 32-bit and 8-bit output with the source's palette (static colours, remapping) or
// a computed one (interval, alternation), the filters through GFileGet, GFileReset, and the
// path after a fault while a frame is read.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "decoder/allocator.h"
#include "media/filters/best_palette.h"
#include "media/graphics_input/gfile.h"
#include "media/imaging/imaging.h"
#include "tests/media/graphics_input/gfile_fixtures.h"

namespace {

struct RawbClip {
  std::string Name;
  RawbClip(const std::string& leaf, const std::vector<u8>& bytes) : Name(GFileTempName(leaf)) {
    GFileWriteFile(Name, bytes);
  }
  ~RawbClip() { remove(Name.c_str()); }
};

std::vector<u32> DeliveredValues(GFile* g, u32 count) {
  std::vector<u32> values;
  for (u32 i = 0; i < count; ++i) {
    EXPECT_EQ(GFileGetPlain(g), 1);
    values.push_back(GFilePixel8(g, 0, 0));
  }
  return values;
}

TEST(GFilePipeline, RateConversionReadsSkipsAndRepeatsSourceFrames) {
  RawbClip clip("rates.raw", RawbCounting(12, 8, 4, RawbRate(20)));
  struct Case {
    const char* what;
    s32 readNum;
    u32 readDen;
    s32 outNum;
    u32 outDen;
    u32 start, end;
    u32 outputFrames;
    std::vector<u32> values;
  } cases[] = {
      {"same rate", 0, 0, 0, 0, 0, 0, 12, {1, 2, 3, 4, 5, 6}},
      {"20/1 to 10/1 takes every other frame", 0, 0, 10, 1, 0, 0, 6, {1, 3, 5, 7, 9, 11}},
      {"20/1 to 40/1 repeats each frame", 0, 0, 40, 1, 0, 0, 24, {1, 1, 2, 2, 3, 3}},
      {"read as 10/1, delivered at 5/1", 10, 1, 5, 1, 0, 0, 6, {1, 3, 5, 7, 9, 11}},
      {"range 5 to 8", 0, 0, 0, 0, 5, 8, 4, {5, 6, 7, 8, 8, 8}},
      {"start 5 end 2: one frame", 0, 0, 0, 0, 5, 2, 1, {5, 5}},
      {"start past the end: the last frame", 0, 0, 0, 0, 20, 0, 1, {12}},
  };
  for (const Case& c : cases) {
    GFileArgs a;
    a.Name = clip.Name;
    a.Flags = 1;  // 8-bit output, the source's palette
    a.ReadNum = c.readNum, a.ReadDen = c.readDen, a.OutNum = c.outNum, a.OutDen = c.outDen;
    a.Start = c.start, a.End = c.end;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << c.what;
    EXPECT_EQ(g->OutputFrameCount, c.outputFrames) << c.what;
    EXPECT_EQ(DeliveredValues(g, u32(c.values.size())), c.values) << c.what;
    GFileClose(g);
  }
}

// A platform that times 30 frames a second in units of 100 ns reads them at 10000000/333333,
// a hair above 30: converted counts come to the nearest frame (the progress total too), and
// the last output frame shows the source frame the schedule reaches.
TEST(GFilePipeline, ConvertedFrameCountsRoundToTheNearestFrame) {
  RawbClip clip("thirty.raw", RawbCounting(600, 1, 1, RawbRate(30)));
  struct Case {
    s32 outNum;
    u32 outDen;
    u32 outputFrames;
    u32 lastShown;  // 1-based source frame
  } cases[] = {
      {15, 1, 300, 599},      {45, 1, 900, 600},   {30, 1, 600, 600},
      {10000000, 333333, 600, 600}, {30000, 1001, 599, 599}, {1, 1, 20, 571},
      {1, 60, 600, 600},  // a third of a frame comes to none: the read rate
  };
  for (const Case& c : cases) {
    GFileArgs a;
    a.Name = clip.Name;
    a.Flags = 1;
    a.ReadNum = 10000000, a.ReadDen = 333333, a.OutNum = c.outNum, a.OutDen = c.outDen;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << c.outNum << "/" << c.outDen;
    EXPECT_EQ(g->OutputFrameCount, c.outputFrames) << c.outNum << "/" << c.outDen;
    g_gfileMessages.clear();
    u32 delivered = 0;
    while (!GFileStateOf(g)->EndFlag && delivered <= c.outputFrames) delivered += GFileGetPlain(g);
    EXPECT_EQ(delivered, c.outputFrames) << c.outNum << "/" << c.outDen;
    EXPECT_EQ(GFilePixel8(g, 0, 0), c.lastShown % 256) << c.outNum << "/" << c.outDen;
    ASSERT_FALSE(g_gfileMessages.empty());
    const std::string total = " of " + std::to_string(c.outputFrames) + "...";
    EXPECT_NE(g_gfileMessages.back().first.find(total), std::string::npos) << g_gfileMessages.back().first;
    GFileClose(g);
  }
}

TEST(GFilePipeline, ThirtyTwoBitOutputLooksUpTheSourcePalette) {
  RawbClip clip("rgb.raw", RawbCounting(3, 8, 4, RawbRate(30)));
  GFileArgs a;
  a.Name = clip.Name;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Output32, 1u);
  for (u32 frame = 1; frame <= 3; ++frame) {
    ASSERT_EQ(GFileGetPlain(g), 1);
    EXPECT_EQ(GFilePixel32(g, 7, 3), frame << 16 | (255 - frame) << 8 | frame / 2);
  }
  GFileClose(g);
}

TEST(GFilePipeline, CropWindowLeavesBlackBordersWhereItLeavesThePicture) {
  RawbClip clip("crop.raw", RawbCounting(1, 8, 4, RawbRate(30)));
  struct Case {
    s32 x, y;
    u32 w, h;
    u32 blackColumns;  // at the left; then value 1 up to the first column past the picture
    u32 pictureColumns;
  } cases[] = {{-3, 0, 8, 4, 3, 5}, {4, 0, 8, 4, 0, 4}, {-10, 0, 8, 4, 8, 0}, {0, 0, 12, 4, 0, 8}};
  for (const Case& c : cases) {
    GFileArgs a;
    a.Name = clip.Name;
    a.Flags = 1;
    a.CropX = c.x, a.CropY = c.y, a.CropWidth = c.w, a.CropHeight = c.h;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(GFileGetPlain(g), 1);
    for (u32 x = 0; x < c.w; ++x) {
      const bool picture = x >= c.blackColumns && x < c.blackColumns + c.pictureColumns;
      EXPECT_EQ(GFilePixel8(g, x, 2), picture ? 1 : 0) << "crop x " << c.x << " column " << x;
    }
    GFileClose(g);
  }
}

TEST(GFilePipeline, ResetDeliversTheSameBytesAgain) {
  RawbClip clip("reset.raw", RawbCounting(6, 16, 8, RawbRate(25)));
  GFileArgs a;
  a.Name = clip.Name;
  a.Width = 10;  // scaled: through the resampler and a computed palette
  a.Flags = 2;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  auto frames = [&] {
    std::vector<u8> bytes;
    for (u32 i = 0; i < 6; ++i) {
      EXPECT_EQ(GFileGetPlain(g), 1);
      bytes.insert(bytes.end(), g->Output, g->Output + g->OutputPitch * g->Height);
      bytes.insert(bytes.end(), g->OutputPalette, g->OutputPalette + 768);
    }
    return bytes;
  };
  const std::vector<u8> first = frames();
  GFileReset(g);
  EXPECT_EQ(g->OutputFramesDelivered, 0u);
  EXPECT_EQ(frames(), first);
  GFileClose(g);
}

TEST(GFilePipeline, SourcePaletteWithStaticColoursRemapsIndices) {
  // Colour 100 of the source is pure red: with the static colours in place it lands on 249.
  std::vector<u8> palette = RawbPalette();
  palette[300] = 255, palette[301] = 0, palette[302] = 0;
  RawbFrame f{palette, std::vector<u8>(8 * 4, 100)};
  f.Pixels[1] = 128;
  RawbClip clip("static.raw", RawbBytes(8, 4, RawbRate(30), {f}));
  GFileArgs a;
  a.Name = clip.Name;
  a.Flags = 1;
  a.SystemColours = 1;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(GFileGetPlain(g), 1);
  for (u32 i = 0; i < 10; ++i) {
    EXPECT_EQ(0, memcmp(g->OutputPalette + 3 * i, StaticColours[i], 3)) << i;
    EXPECT_EQ(0, memcmp(g->OutputPalette + 3 * (246 + i), StaticColours[10 + i], 3)) << i;
  }
  EXPECT_EQ(GFilePixel8(g, 0, 0), 100);  // its own entry still holds it: distance 0
  EXPECT_EQ(GFilePixel8(g, 1, 0), 128);
  GFileClose(g);

  // Without the static colours and with a range of 128 entries from 128, colour 100 goes to
  // the entry of the range nearest to it.
  a.SystemColours = 2;
  a.First = 128;
  a.Count = 128;
  g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(GFileGetPlain(g), 1);
  const u8 e = GFilePixel8(g, 0, 0);
  EXPECT_GE(e, 128);
  EXPECT_EQ(GFilePixel8(g, 1, 0), 128);
  GFileClose(g);
}

// Frames of two colours each, a different pair per frame, 32 bits deep through scaling.
std::vector<u8> TwoColourFrames(u32 frames) {
  std::vector<RawbFrame> list(frames);
  for (u32 i = 0; i < frames; ++i) {
    list[i].Pixels.assign(16 * 8, u8(10 + 40 * i));
    for (u32 k = 0; k < 64; ++k) list[i].Pixels[k] = u8(30 + 40 * i);
  }
  list[0].Palette = RawbPalette();
  return RawbBytes(16, 8, RawbRate(10), list);
}

TEST(GFilePipeline, ComputedPalettesFollowTheIntervalAndAlternate) {
  RawbClip clip("computed.raw", TwoColourFrames(4));
  GFileArgs a;
  a.Name = clip.Name;
  a.Flags = 2;  // 8-bit, palette mode 1: always computed
  a.Width = -2;
  a.Interval = 1;
  a.Alternation = 128;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->SourceBits, 32u);
  const std::vector<u8> expect = RawbPalette();
  for (u32 i = 0; i < 4; ++i) {
    ASSERT_EQ(GFileGetPlain(g), 1) << i;
    // Even frames compute into entries 0-127, odd frames into 128-255; both colours keep
    // their 6 bits per component.
    for (u32 y : {0u, 7u}) {
      const u8 index = GFilePixel8(g, 0, y);
      EXPECT_EQ(index >= 128, i % 2 == 1) << "frame " << i;
      const u32 colour = y == 0 ? 30 + 40 * i : 10 + 40 * i;
      for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(g->OutputPalette[3 * index + k] >> 2, expect[3 * colour + k] >> 2)
            << "frame " << i << " row " << y;
      }
    }
  }
  GFileClose(g);
}

TEST(GFilePipeline, FiltersApplyThroughGFileGet) {
  RawbClip clip("filters.raw", RawbCounting(1, 8, 4, RawbRate(30)));
  GFileArgs a;
  a.Name = clip.Name;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(GFileGet(g, 0, 0, 0, 200, 1.0f, 0), 1);
  // Colour 1 is red 1, green 254, blue 0: brightness 200 doubles red and caps green.
  EXPECT_EQ(GFilePixel32(g, 3, 1), 2u << 16 | 255u << 8 | 0u);
  GFileReset(g);
  ASSERT_EQ(GFileGet(g, 0, 0, 0, 100, 1.0f, 254), 1);  // threshold: all at most 254
  EXPECT_EQ(GFilePixel32(g, 3, 1), 0u);
  GFileClose(g);
}

// A guard that reports a fault on the chosen calls, as the platform's guard does after the
// call faulted.
u32 g_guardCalls = 0;
u32 g_faultOnCall = 0;
bool FaultingGuard(void (*call)(void*), void* context) {
  call(context);
  return ++g_guardCalls != g_faultOnCall;
}

TEST(GFilePipeline, AfterAFaultThePreviousOutputFrameIsDelivered) {
  RawbClip clip("fault.raw", RawbCounting(5, 8, 4, RawbRate(30)));
  GFileArgs a;
  a.Name = clip.Name;
  a.Width = 16;  // the chain runs: a fault must not leave it reading another size
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  g_gfileMessages.clear();
  g_guardCalls = 0;
  g_faultOnCall = 3;
  const GFileGuardFunc saved = g_gfileGuard;
  g_gfileGuard = FaultingGuard;
  std::vector<u8> firsts;
  for (u32 i = 0; i < 5; ++i) {
    ASSERT_EQ(GFileGetPlain(g), 1);
    firsts.push_back(u8(GFilePixel32(g, 15, 3) >> 16));  // red holds the frame's value
  }
  g_gfileGuard = saved;
  GFileClose(g);
  const std::vector<u8> expect = {1, 2, 2, 4, 5};  // the third read faulted
  EXPECT_EQ(firsts, expect);
  EXPECT_TRUE(GFileMessageSeen(kGFileCrashNotice, MESSAGE_PROGRESS));
  EXPECT_TRUE(GFileMessageSeen(kGFileFaultWarnings[kFaultOther], MESSAGE_WARNING));
}

s32 QORAPI CancelAll(const char*, s32) { return 1; }

TEST(GFilePipeline, ACancelledProgressMessageDeliversNothing) {
  RawbClip clip("cancel.raw", RawbCounting(3, 8, 4, RawbRate(30)));
  GFile* g = GFileOpen(clip.Name.c_str(), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0,
                       2, 2, nullptr, nullptr, CancelAll);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GFileGetPlain(g), 0);
  EXPECT_EQ(g->SourceFramesRead, 0u);
  GFileClose(g);
}

}  // namespace

namespace {

TEST(GFilePipeline, DeinterlaceFlagsRebuildTheFrameFromOneField) {
  std::vector<u8> pixels(8 * 6);
  for (u32 y = 0; y < 6; ++y) memset(&pixels[y * 8], y % 2 ? 20 : 10, 8);
  RawbClip clip("fields.raw", RawbBytes(8, 6, RawbRate(25), {RawbFrame{RawbPalette(), pixels}}));
  struct Case {
    u32 flags;
    u8 red;  // every row: the kept field's colour
  } cases[] = {{GFILE_DEINTERLACE_EVEN, 10}, {GFILE_DEINTERLACE_ODD, 20}};
  for (const Case& c : cases) {
    GFileArgs a;
    a.Name = clip.Name;
    a.Flags = c.flags;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->OpenFlags, c.flags);
    ASSERT_EQ(GFileGetPlain(g), 1);
    for (u32 y = 0; y < 6; ++y) EXPECT_EQ(GFilePixel32(g, 4, y) >> 16, c.red) << c.flags << " row " << y;
    GFileClose(g);
  }
}

TEST(GFilePipeline, PaletteModeTwoEndsAComputationWhereTheSourcePaletteChanges) {
  // Frames 1-3 in one palette, frames 4-6 in another; one index everywhere, scaled to 32 bits.
  std::vector<u8> second = RawbPalette();
  second[3 * 5] = 0, second[3 * 5 + 1] = 0, second[3 * 5 + 2] = 252;
  std::vector<RawbFrame> frames(6);
  for (auto& f : frames) f.Pixels.assign(16, 5);
  frames[0].Palette = RawbPalette();
  frames[3].Palette = second;
  RawbClip clip("modes.raw", RawbBytes(4, 4, RawbRate(25), frames));
  GFileArgs a;
  a.Name = clip.Name;
  a.Flags = 3;  // palette mode 2
  a.Width = 8;
  a.Interval = 100;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  for (u32 i = 0; i < 6; ++i) {
    ASSERT_EQ(GFileGetPlain(g), 1);
    const u8* colour = g->OutputPalette + 3 * GFilePixel8(g, 0, 0);
    const u8 blue = colour[2];
    EXPECT_EQ(blue >> 2, (i < 3 ? 2 : 252) >> 2) << "frame " << i;
  }
  GFileClose(g);
}

TEST(GFilePipeline, APaletteFileGivesTheColours) {
  // The palette file's own palette: colours 0-255 of RawbPalette; the source's colour 7 (its
  // own palette turned round) lands on the entry of the palette file nearest to it.
  RawbClip paletteFile("palette.raw", RawbCounting(1, 4, 4, RawbRate(25)));
  std::vector<u8> own(768);
  const std::vector<u8> base = RawbPalette();
  for (u32 i = 0; i < 256; ++i) memcpy(&own[3 * i], &base[3 * (255 - i)], 3);
  RawbClip clip("paletted.raw", RawbBytes(4, 4, RawbRate(25), {RawbFrame{own, std::vector<u8>(16, 7)}}));
  GFileArgs a;
  a.Name = clip.Name;
  a.Flags = 1;
  a.PaletteFile = paletteFile.Name;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(GFileGetPlain(g), 1);
  EXPECT_EQ(0, memcmp(g->OutputPalette, base.data(), 768));
  EXPECT_EQ(GFilePixel8(g, 2, 2), 248);
  GFileClose(g);
}

}  // namespace

namespace {

u32 g_refusedSize = 0;
int RefuseTheSize(u32 bytes) { return bytes == g_refusedSize; }

TEST(GFilePipeline, AFrameWithoutMemoryIsNotDelivered) {
  // 40 x 12 pixels: every block below has a size of its own.
  RawbClip clip("memory.raw", RawbCounting(3, 40, 12, RawbRate(25)));
  struct Case {
    const char* what;
    u32 flags;
    s32 width;
    u32 systemColours;
    u32 refused;
  } cases[] = {
      {"the 32-bit output buffer", 0, 0, 2, 40 * 4 * 12},
      {"the 8-bit output buffer", 1, 0, 2, 40 * 12},
      {"the remap table", 1, 0, 1, 256},
      {"the colour cache", 2, 0, 2, 262144 * 2},
      {"a work buffer of the chain", 0, -2, 2, 80 * 12 * 4 + 4},
  };
  for (const Case& c : cases) {
    GFileArgs a;
    a.Name = clip.Name;
    a.Flags = c.flags;
    a.Width = c.width;
    a.SystemColours = c.systemColours;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << c.what;
    g_gfileMessages.clear();
    g_refusedSize = c.refused;
    MemSetRefuse(RefuseTheSize);
    EXPECT_EQ(GFileGetPlain(g), 0) << c.what;
    MemSetRefuse(nullptr);
    EXPECT_TRUE(GFileMessageSeen("Out of memory", MESSAGE_ERROR)) << c.what;
    // With memory again the next frame is delivered.
    EXPECT_EQ(GFileGetPlain(g), 1) << c.what;
    EXPECT_NE(g->Output, nullptr) << c.what;
    GFileClose(g);
  }
}

// A still saved by the kit, cut to part of its bytes.
std::string CutStill(const std::string& leaf, s32 (*save)(const char*, const KitImage*, s32)) {
  KitImage image{};
  EXPECT_EQ(allocimage(&image, 64, 64, 24), KIT_OK);
  for (u32 i = 0; i < image.Pitch * image.Height; ++i) image.Pixels[i] = u8(i * 7);
  const std::string name = GFileTempName(leaf);
  EXPECT_EQ(save(name.c_str(), &image, 0), KIT_OK);
  freeimage(&image);
  FILE* f = fopen(name.c_str(), "rb");
  std::vector<u8> bytes(64 * 64 * 3 * 2);
  bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  bytes.resize(bytes.size() / 2);
  GFileWriteFile(name, bytes);
  return name;
}

TEST(GFilePipeline, AStillThatDoesNotLoadIsReportedOnceAndNotDelivered) {
  for (const std::string& name : {CutStill("cut.bmp", savebmp), CutStill("cut.tga", savetga)}) {
    GFileArgs a;
    a.Name = name;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << name;
    g_gfileMessages.clear();
    // Each reset tries the load again; its picture goes each time (the leak check sees it).
    for (u32 i = 0; i < 3; ++i) {
      EXPECT_EQ(GFileGetPlain(g), 0) << name;
      EXPECT_EQ(GFileGetPlain(g), 0) << name;
      GFileReset(g);
    }
    u32 errors = 0;
    for (const auto& m : g_gfileMessages) errors += m.second == MESSAGE_ERROR;
    EXPECT_EQ(errors, 1u) << name;
    EXPECT_TRUE(GFileMessageSeen("Error reading: " + name, MESSAGE_ERROR)) << name;
    GFileClose(g);
    // Through a list the entry's failure is the list's.
    const std::string list = GFileTempName("cut.lst"), line = name + "\n";
    GFileWriteFile(list, std::vector<u8>(line.begin(), line.end()));
    a.Name = list;
    g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << name;
    EXPECT_EQ(GFileGetPlain(g), 0) << name;
    GFileClose(g);
    remove(list.c_str());
    remove(name.c_str());
  }
}

TEST(GFilePipeline, TheBlendBitAloneSoftensVertically) {
  std::vector<u8> pixels(8 * 6);
  for (u32 y = 0; y < 6; ++y) memset(&pixels[y * 8], y % 2 ? 200 : 10, 8);
  RawbClip clip("blend.raw", RawbBytes(8, 6, RawbRate(25), {RawbFrame{RawbPalette(), pixels}}));
  auto frame = [&](u32 flags, u32 soften) {
    GFileArgs a;
    a.Name = clip.Name;
    a.Flags = flags;
    GFile* g = GFileOpenWith(a);
    EXPECT_NE(g, nullptr);
    EXPECT_EQ(GFileGet(g, 0, soften, 0, 100, 1.0f, 0), 1);
    std::vector<u8> bytes(g->Output, g->Output + g->OutputPitch * g->Height);
    GFileClose(g);
    return bytes;
  };
  // The blend bit alone is vertical softening of 50%.
  const std::vector<u8> blended = frame(GFILE_DEINTERLACE_BLEND, 0);
  EXPECT_NE(blended, frame(0, 0));
  EXPECT_EQ(blended, frame(0, 0x3200u << 16));
}

TEST(GFilePipeline, APaletteFileIsAnalysedWithoutTheCallersFilters) {
  // A palette file of two colours analysed frame by frame (interval 1); the input's own frames
  // go through the caller's brightness, the palette does not.
  std::vector<u8> twoColours(16, 40);
  for (u32 k = 0; k < 8; ++k) twoColours[k] = 90;
  RawbClip paletteFile("colours.raw",
                       RawbBytes(4, 4, RawbRate(25), {RawbFrame{RawbPalette(), twoColours}}));
  RawbClip clip("input.raw", RawbCounting(1, 4, 4, RawbRate(25)));
  auto palette = [&](u32 brightness) {
    GFileArgs a;
    a.Name = clip.Name;
    a.Flags = 2;
    a.Interval = 1;
    a.PaletteFile = paletteFile.Name;
    GFile* g = GFileOpenWith(a);
    EXPECT_NE(g, nullptr);
    EXPECT_EQ(GFileGet(g, 0, 0, 0, brightness, 1.0f, 0), 1);
    std::vector<u8> colours(g->OutputPalette, g->OutputPalette + 768);
    GFileClose(g);
    return colours;
  };
  const std::vector<u8> plain = palette(100);
  EXPECT_EQ(palette(200), plain);
  // The palette holds the file's two colours.
  const std::vector<u8> base = RawbPalette();
  bool both[2] = {false, false};
  for (u32 e = 0; e < 256; ++e) {
    for (u32 k = 0; k < 2; ++k) {
      const u32 colour = k ? 90 : 40;
      if (plain[3 * e] >> 2 == base[3 * colour] >> 2 &&
          plain[3 * e + 1] >> 2 == base[3 * colour + 1] >> 2 &&
          plain[3 * e + 2] >> 2 == base[3 * colour + 2] >> 2) {
        both[k] = true;
      }
    }
  }
  EXPECT_TRUE(both[0] && both[1]);
}

}  // namespace
