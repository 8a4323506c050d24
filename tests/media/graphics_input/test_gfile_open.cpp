// GFileOpen: the probe chain's order and jumps through the reader table, the finish step's
// arithmetic (range, size rule, crop, bits, rates), every portable kind opened from files the
// project's own writers make, list files and sequences, and the refusals.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "decoder/allocator.h"
#include "media/graphics_input/gfile.h"
#include "media/imaging/imaging.h"
#include "tests/media/graphics_input/gfile_fixtures.h"
#include "tests/media/graphics_input/probe_switch.h"
#include "tests/support/avi_writer.h"
#include "tests/support/rla_builder.h"
#include "tests/support/vexa_writer.h"
#if !defined(_WIN32)
#include "plimmer/plim_format.h"
#include "tests/support/plimmer_writer.h"
#endif

namespace {

// ---- The probe chain through the reader table.
std::vector<std::string> g_probed;

// Refusing makes the chain go on to its next step, so one open records the name each enabled probe
// is given, with the default extension already added.
int RecordingProbe(GFileState*, const char* name) {
  g_probed.push_back(name);
  return kProbeRefused;
}

// Puts the recorder in place of all probes while it lives. The table belongs to the whole process,
// so the entries must go back before another test opens a file.
struct RecordingTable {
  std::vector<GFileProbe> saved;
  RecordingTable() {
    u32 n;
    GFileProbe* t = GFileProbeTable(&n);
    saved.assign(t, t + n);
    for (u32 i = 0; i < n; ++i) t[i].Try = RecordingProbe;
  }
  ~RecordingTable() {
    u32 n;
    GFileProbe* t = GFileProbeTable(&n);
    // Whole entries are copied back, not just Try, which also undoes changes to Enabled and probes
    // put in through Set.
    for (u32 i = 0; i < n; ++i) t[i] = saved[i];
  }
  // Call it after the object is constructed, because the constructor overwrites Try in all
  // entries.
  static void Set(char step, int (*probe)(GFileState*, const char*)) {
    u32 n;
    GFileProbe* t = GFileProbeTable(&n);
    for (u32 i = 0; i < n; ++i) {
      if (t[i].Step == step) t[i].Try = probe;
    }
  }
};

// A name without an extension is not looked up on disk first; each probe gets it with its own
// default extension, and those that have none get the bare name. When all of them refuse, the open
// fails with a message that holds the name as it was given.
TEST(GFileOpen, ProbesRunInOrderWithTheirDefaultExtensions) {
  RecordingTable table;
  g_probed.clear();
  g_gfileMessages.clear();
  GFileArgs a;
  a.Name = "clip";
  EXPECT_EQ(GFileOpenWith(a), nullptr);
  const std::vector<std::string> expect = {
      "clip.wav", "clip", "clip.plm", "clip.vxa", "clip", "clip.rla", "clip.bmp", "clip.pcx",
      "clip.tga", "clip.gif", "clip.wmv", "clip.avi", "clip.tif", "clip.jpg", "clip.mov",
      "clip.png", "clip", "clip.raw"};
  EXPECT_EQ(g_probed, expect);
  EXPECT_TRUE(GFileMessageSeen("Error opening: clip", MESSAGE_ERROR));
}

int JumpToTiff(GFileState* g, const char* name) {
  RecordingProbe(g, name);
  // A step letter as the result sends the chain on to that step. From 'k', which is tried with
  // .wmv, to 'm', tried with .tif, this passes over the .avi probe in between.
  return 'm';
}

// Three names drop out of the 18 of the test before: the two switched-off steps, which get the
// bare name there, and the .avi step that the jump passes over. That leaves 15, with the bare name
// once instead of three times.
TEST(GFileOpen, AProbeMayJumpAheadAndProbesSwitchOff) {
  RecordingTable table;
  RecordingTable::Set('k', JumpToTiff);  // as DirectShow does for JPEG names
  u32 n;
  GFileProbe* t = GFileProbeTable(&n);
  for (u32 i = 0; i < n; ++i) {
    if (t[i].Step == 'b' || t[i].Step == 'q') t[i].Enabled = false;
  }
  g_probed.clear();
  GFileArgs a;
  a.Name = "dir.x/clip";  // a '.' in a folder is no extension
  EXPECT_EQ(GFileOpenWith(a), nullptr);
  for (u32 i = 0; i < n; ++i) t[i].Enabled = true;
  const std::vector<std::string> expect = {
      "dir.x/clip.wav", "dir.x/clip.plm", "dir.x/clip.vxa", "dir.x/clip", "dir.x/clip.rla",
      "dir.x/clip.bmp", "dir.x/clip.pcx", "dir.x/clip.tga", "dir.x/clip.gif", "dir.x/clip.wmv",
      "dir.x/clip.tif", "dir.x/clip.jpg", "dir.x/clip.mov", "dir.x/clip.png", "dir.x/clip.raw"};
  EXPECT_EQ(g_probed, expect);
}

// With an extension given there is nothing to add, so a missing file ends the open before the
// first probe is called, and the error message is still sent.
TEST(GFileOpen, AMissingFileWithAnExtensionFailsAtOnce) {
  RecordingTable table;
  g_probed.clear();
  g_gfileMessages.clear();
  GFileArgs a;
  a.Name = GFileTempName("clip.avi");
  EXPECT_EQ(GFileOpenWith(a), nullptr);
  EXPECT_TRUE(g_probed.empty());
  EXPECT_TRUE(GFileMessageSeen("Error opening: " + a.Name, MESSAGE_ERROR));
}

// The message must hold the name whole, here 134 characters. A shortened name could stand for
// another file.
TEST(GFileOpen, NamesThatDoNotFitFailInsteadOfBeingCut) {
  g_gfileMessages.clear();
  GFileArgs a;
  a.Name = std::string(130, 'n') + ".raw";
  EXPECT_EQ(GFileOpenWith(a), nullptr);
  EXPECT_TRUE(GFileMessageSeen("Error opening: " + a.Name, MESSAGE_ERROR));
  // A sequence number that makes the name too long.
  a.Name = std::string(120, 'n') + "???????*1";
  EXPECT_EQ(GFileOpenWith(a), nullptr);
}

// ---- The finish step.
struct FileOnDisk {
  std::string Name;
  FileOnDisk(const std::string& leaf, const std::vector<u8>& bytes) : Name(GFileTempName(leaf)) {
    GFileWriteFile(Name, bytes);
  }
  ~FileOnDisk() { remove(Name.c_str()); }
};

// All cases start from 10 frames of 320 x 240 at 25 a second, a frame time of -4000 in 1/100000 s.
// At 15/1 out, 10 x 15 / 25 gives 6 frames of 100000 / 15, cut to 6666. A width of -1 with height
// 120 follows the aspect: 320 x 120 / 240 = 160. An 8-bit row of 101 pixels takes 104 bytes, the
// next multiple of 4. Where the picture is scaled, SourceBits rises from 8 to 32.
TEST(GFileOpen, FinishAppliesRangeSizeCropAndRates) {
  FileOnDisk clip("finish.raw", RawbCounting(10, 320, 240, RawbRate(25)));
  struct Case {
    const char* what;
    GFileArgs args;
    u32 frames, scaledW, scaledH, width, height, pitch, bits;
    s32 frameTime;
  };
  // Starts from the defaults with the clip's name filled in, so each case spells out just the
  // arguments it changes.
  auto args = [&](auto change) {
    GFileArgs a;
    a.Name = clip.Name;
    change(a);
    return a;
  };
  const Case cases[] = {
      {"as it is", args([](GFileArgs&) {}), 10, 320, 240, 320, 240, 1280, 8, -4000},
      {"start 5 end 2", args([](GFileArgs& a) { a.Start = 5, a.End = 2; }), 1, 320, 240, 320,
       240, 1280, 8, -4000},
      {"aspect from the height", args([](GFileArgs& a) { a.Width = -1, a.Height = 120; }), 10,
       160, 120, 160, 120, 640, 32, -4000},
      {"half by the switch form", args([](GFileArgs& a) { a.Width = -1500; }), 10, 160, 240, 160,
       240, 640, 32, -4000},
      {"twice", args([](GFileArgs& a) { a.Width = -2, a.Height = -2; }), 10, 640, 480, 640, 480,
       2560, 32, -4000},
      {"halving flags", args([](GFileArgs& a) { a.Flags = GFILE_HALF_WIDTH | GFILE_HALF_HEIGHT; }),
       10, 160, 120, 160, 120, 640, 32, -4000},
      {"8-bit pitch rounded up", args([](GFileArgs& a) { a.Flags = 1, a.CropWidth = 101; }), 10,
       320, 240, 101, 240, 104, 8, -4000},
      {"15/1 out", args([](GFileArgs& a) { a.OutNum = 15, a.OutDen = 1; }), 6, 320, 240, 320,
       240, 1280, 8, -6666},
      // 11.988 frames come to the nearest: 12.
      {"NTSC out", args([](GFileArgs& a) { a.OutNum = 30000, a.OutDen = 1001; }), 12, 320, 240,
       320, 240, 1280, 8, -3336},
  };
  for (const Case& c : cases) {
    GFile* g = GFileOpenWith(c.args);
    ASSERT_NE(g, nullptr) << c.what;
    EXPECT_EQ(g->OutputFrameCount, c.frames) << c.what;
    EXPECT_EQ(g->ScaledWidth, c.scaledW) << c.what;
    EXPECT_EQ(g->ScaledHeight, c.scaledH) << c.what;
    EXPECT_EQ(g->Width, c.width) << c.what;
    EXPECT_EQ(g->Height, c.height) << c.what;
    EXPECT_EQ(g->OutputPitch, c.pitch) << c.what;
    EXPECT_EQ(g->SourceBits, c.bits) << c.what;
    EXPECT_EQ(g->FrameTime, c.frameTime) << c.what;
    // The range and the output rate change OutputFrameCount but leave the count of the source as
    // it is.
    EXPECT_EQ(g->TotalSourceFrames, 10u) << c.what;
    GFileClose(g);
  }
}

// Both rate forms come to the same 25/1: 100000 / 4000 and 1000 / 40. The overflowing size is
// 0x10000 x 0x10001 = 4295032832, which in 32 bits wraps to 65536 and would pass for a small
// picture.
TEST(GFileOpen, RawFrameFileRatesAndSizesAreChecked) {
  struct Case {
    const char* what;
    u32 width, height;
    s32 rate;
    bool opens;
    s32 num;
    u32 den;
  } cases[] = {
      {"1/100000 s per frame", 4, 4, 4000, true, 25, 1},
      {"milliseconds per frame", 4, 4, -40, true, 25, 1},
      {"a rate of 0 plays at 15/1", 4, 4, 0, true, 15, 1},
      {"no pixels", 0, 4, 4000, false, 0, 0},
      {"a size that overflows 32 bits", 0x10000, 0x10001, 4000, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<RawbFrame> frames;
    // The refused sizes get no pixels, because a vector for the overflowing one would take over 4
    // GB. The header still declares one frame, through the last argument of RawbBytes.
    if (c.opens) frames.push_back(RawbFrame{{}, std::vector<u8>(size_t(c.width) * c.height, 1)});
    FileOnDisk clip("sizes.raw", RawbBytes(c.width, c.height, c.rate, frames, 1));
    GFileArgs a;
    a.Name = clip.Name;
    GFile* g = GFileOpenWith(a);
    EXPECT_EQ(g != nullptr, c.opens) << c.what;
    if (!g) continue;
    EXPECT_EQ(g->SourceRate.Num, c.num) << c.what;
    EXPECT_EQ(g->SourceRate.Den, c.den) << c.what;
    EXPECT_EQ(g->Kind, u32(GFILE_RAW));
    EXPECT_STREQ(g->FormatName, "");
    GFileClose(g);
  }
}

u32 g_largestAsked = 0;
// Notes the largest request and lets it through by returning 0, so the allocations of the open
// take place as usual.
int RecordLargest(u32 bytes) {
  if (bytes > g_largestAsked) g_largestAsked = bytes;
  return 0;
}

// The header takes 20 bytes and each tag 4. The first file is 20 + 4 + 100 = 124 bytes but
// declares 268435456 pixels. With two frames declared and one there, the file has 20 + 4 + 16 = 40
// bytes where at least 20 + 2 x 4 + 16 = 44 are needed. The last case needs 20 + 3 x 4 + 16 = 48
// and has 820, most of it palette.
TEST(GFileOpen, RawFrameHeadersTheFileCannotHoldAreRefusedBeforeAllocating) {
  // Each frame takes at least its tag, and the file must hold one frame's pixels.
  struct Case {
    const char* what;
    u32 width, height, countField;
    std::vector<RawbFrame> frames;
    bool opens;
  };
  const std::vector<u8> small(16, 1);
  const Case cases[] = {
      {"16384 x 16384 in a 124-byte file", 16384, 16384, 1,
       {RawbFrame{{}, std::vector<u8>(100, 1)}}, false},
      {"a thousand frames declared, one there", 4, 4, 1000, {RawbFrame{{}, small}}, false},
      {"two frames declared, one there", 4, 4, 2, {RawbFrame{{}, small}}, false},
      {"no frame there at all", 4, 4, 1, {}, false},
      {"one frame of pixels, two keeping it", 4, 4, 3, {RawbFrame{RawbPalette(), small}, {}, {}},
       true},
  };
  for (const Case& c : cases) {
    FileOnDisk clip("fit.raw", RawbBytes(c.width, c.height, RawbRate(25), c.frames, c.countField));
    GFileArgs a;
    a.Name = clip.Name;
    g_largestAsked = 0;
    // The hook is in place for the open alone, so the files and strings of the test itself do not
    // count.
    MemSetRefuse(RecordLargest);
    GFile* g = GFileOpenWith(a);
    MemSetRefuse(nullptr);
    EXPECT_EQ(g != nullptr, c.opens) << c.what;
    if (!c.opens) {
      // The limit leaves room for the small buffers of an open and is far below the 268435456
      // bytes the first header asks for.
      EXPECT_LT(g_largestAsked, 65536u) << c.what;
    }
    if (!g) continue;
    EXPECT_EQ(g->OutputFrameCount, c.countField) << c.what;
    // The second and third frames hold just the tag that keeps the picture, so all three reads
    // must deliver the first frame's pixels.
    for (u32 i = 0; i < c.countField; ++i) {
      ASSERT_EQ(GFileGetPlain(g), 1) << c.what;
      EXPECT_EQ(GFilePixel32(g, 3, 3), 0x01FE00u) << c.what;  // colour 1 of RawbPalette
    }
    GFileClose(g);
  }
}

// ---- Kinds from the project's writers.
std::string SaveStill(const std::string& leaf, s32 (*save)(const char*, const KitImage*, s32),
                      u32 bits) {
  // One 6 x 4 picture serves all the still formats, so that one expected pixel fits several of
  // them. The caller's bits must suit the save function: 8 writes indices and a palette, and other
  // values are filled as 24-bit.
  KitImage image{};
  EXPECT_EQ(allocimage(&image, 6, 4, s32(bits)), KIT_OK);
  for (u32 y = 0; y < 4; ++y) {
    for (u32 x = 0; x < 6; ++x) {
      u8* p = image.Pixels + size_t(3 - y) * image.Pitch;  // bottom-up rows
      if (bits == 8) {
        // Pixel (1, 1) gets index 2, whose palette entry is blue 2, green 4, red 253, which reads
        // back as 0xFD0402.
        p[x] = u8(x + 1);
      } else {
        // The bytes stand in the order blue, green, red. Pixel (1, 1) is 10, 20, 200 and reads
        // back as 0xC8140A.
        p[3 * x] = u8(10 * x), p[3 * x + 1] = u8(20 * y), p[3 * x + 2] = 200;
      }
    }
  }
  if (bits == 8) {
    for (u32 i = 0; i < 256; ++i) image.Palette[i] = KitRgbQuad{u8(i), u8(i * 2), u8(255 - i), 0};
    image.Colours = 256;
  }
  const std::string name = GFileTempName(leaf);
  EXPECT_EQ(save(name.c_str(), &image, 0), KIT_OK) << leaf;
  freeimage(&image);
  return name;
}

// Gives savejpg the signature SaveStill calls and puts 100 in place of the third argument, to keep
// the loss small.
s32 SaveJpegBest(const char* name, const KitImage* image, s32) { return savejpg(name, image, 100); }

// Frame k is filled with index k + 7, and palette entry v is the grey v, so the first frame reads
// back as 0x070707. The frame time of -4000 makes 25 frames a second. Written 6 wide, the file is
// expected to open with a source width of 8.
std::string WriteFlic(const std::string& leaf) {
  const std::string name = GFileTempName(leaf);
  QOROFlic* f = QOROFlicCreate(name.c_str(), 6, 4, -4000);
  EXPECT_NE(f, nullptr);
  std::vector<u8> palette(768);
  for (u32 i = 0; i < 768; ++i) palette[i] = u8(i / 3);
  for (u32 frame = 0; frame < 3; ++frame) {
    std::vector<u8> pixels(24, u8(frame + 7));
    // Frames after the first pass no palette, and the one set by the first stays in force.
    QOROFlicPutNext(f, pixels.data(), frame == 0 ? palette.data() : nullptr);
  }
  EXPECT_NE(QOROFlicClose(f), 0u);
  return name;
}

std::string WriteRla(const std::string& leaf) {
  RlaImageSpec spec;
  // The edges are inclusive, so right 5 and top 3 make a picture of 6 x 4, the size of the other
  // stills.
  spec.right = 5;
  spec.top = 3;
  for (u32 y = 0; y < 4; ++y) {
    spec.scanlines.push_back({RlaChannel(6, 200), RlaChannel(6, 100), RlaChannel(6, 50)});
  }
  const std::string name = GFileTempName(leaf);
  GFileWriteFile(name, BuildRla(spec));
  return name;
}

std::string WriteWave(const std::string& leaf) {
  const std::string name = GFileTempName(leaf);
  // At 8000 samples a second 16000 samples last 2 seconds. Opened as sound alone at 15/1, this is
  // expected to give 31 frames of 4 x 4 pixels.
  GFileWriteFile(name, BuildWaveFile(TestAviSound(8000, 1, 16, 16000)));  // 2 seconds
  return name;
}

#if !defined(_WIN32)
std::vector<u8> PlimmerBytes() {
  PlimTestMovie movie;
  movie.Width = 8;
  movie.Height = 8;
  movie.FrameTime = -10000;
  std::vector<u8> black(768, 0), palette(768, 0);
  // The components have 6 bits. Entry 3, which fills the first frame, comes from bytes 9 to 11:
  // 63, 70 and 77 masked to 63, 6 and 13. Widened to 8 bits they are 0xFF, 0x18 and 0x34, the
  // pixel the table of kinds expects.
  for (u32 i = 0; i < 768; ++i) palette[i] = u8((i * 7) & 63);
  for (u32 f = 0; f < 3; ++f) {
    std::vector<u8> picture(64, u8(f + 3));
    PlimTestFrame frame;
    frame.Runs = PlimRunsFromPicture(picture.data(), nullptr, 8, 8, false);
    if (f == 0) frame.PaletteChunk = PlimPaletteChunk(black.data(), palette.data());
    movie.Frames.push_back(frame);
  }
  return BuildPlimFile(movie);
}
#endif

// The table gives for each file the reader that must take it and what the finished open must
// report. Stills have no rate of their own and come out as one frame at 15/1.
TEST(GFileOpen, EveryPortableKindOpensAndDelivers) {
  // Video for Windows and QuickTime are tested on their own; DirectShow stays on, as users run
  // it, and must pass the stills after it (PNG, TIFF) on to their readers.
  u32 n;
  GFileProbe* t = GFileProbeTable(&n);
  for (u32 i = 0; i < n; ++i) {
    if (t[i].Step == 'l' || t[i].Step == 'o') t[i].Enabled = false;
  }
  struct Case {
    std::string name;
    u32 kind;
    const char* format;
    u32 width, height, frames;
    s32 rateNum;
    u32 rateDen;
    u32 pixel;  // the first delivered frame's pixel (1, 1) as 32-bit output
  };
  std::vector<Case> cases = {
      {SaveStill("s24.bmp", savebmp, 24), GFILE_BMP, "BMP still image", 6, 4, 1, 15, 1,
       0x00C8140Au},
      {SaveStill("s8.bmp", savebmp, 8), GFILE_BMP, "BMP still image", 6, 4, 1, 15, 1,
       0x00FD0402u},
      {SaveStill("s.png", savepng, 24), GFILE_PNG, "PNG still image", 6, 4, 1, 15, 1,
       0x00C8140Au},
      {SaveStill("s.tga", savetga, 24), GFILE_TGA, "TGA still image", 6, 4, 1, 15, 1,
       0x00C8140Au},
      {SaveStill("s.tif", savetif, 24), GFILE_TIFF, "TIF still image", 6, 4, 1, 15, 1,
       0x00C8140Au},
      {SaveStill("s.pcx", savepcx, 8), GFILE_PCX, "PCX still image", 6, 4, 1, 15, 1,
       0x00FD0402u},
      {SaveStill("s.gif", savegif, 8), GFILE_GIF, "GIF still image", 6, 4, 1, 15, 1,
       0x00FD0402u},
      {WriteFlic("f.flc"), GFILE_FLIC, "Flic", 8, 4, 3, 25, 1, 0x00070707u},
      {WriteRla("r.rla"), GFILE_RLA, "RLA still image", 6, 4, 1, 15, 1, 0x00C86432u},
      {WriteWave("w.wav"), GFILE_SOUND_ONLY, "Sound-only", 4, 4, 31, 15, 1, 0},
  };
#if !defined(_WIN32)
  const std::string plm = GFileTempName("p.plm");
  GFileWriteFile(plm, PlimmerBytes());
  cases.push_back({plm, GFILE_PLIMMER, "Plimmer", 8, 8, 3, 10, 1, 0x00FF1834u});
#endif
  for (const Case& c : cases) {
    GFileArgs a;
    a.Name = c.name;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << c.name;
    EXPECT_EQ(g->Kind, c.kind) << c.name;
    EXPECT_STREQ(g->FormatName, c.format) << c.name;
    EXPECT_EQ(g->SourceWidth, c.width) << c.name;
    EXPECT_EQ(g->SourceHeight, c.height) << c.name;
    EXPECT_EQ(g->OutputFrameCount, c.frames) << c.name;
    EXPECT_EQ(g->SourceRate.Num, c.rateNum) << c.name;
    EXPECT_EQ(g->SourceRate.Den, c.rateDen) << c.name;
    EXPECT_EQ(g->HasSound, c.kind == GFILE_SOUND_ONLY ? 1u : 0u) << c.name;
    // One frame is read as well, because an open that reports the right kind and size does not yet
    // show that the reader decodes.
    ASSERT_EQ(GFileGetPlain(g), 1) << c.name;
    EXPECT_EQ(GFilePixel32(g, 1, 1), c.pixel) << c.name;
    GFileClose(g);
    remove(c.name.c_str());
  }
  // The table outlives the test, so the two steps switched off at the start have to come on again
  // here.
  for (u32 i = 0; i < n; ++i) t[i].Enabled = true;
}

// JPEG loses detail, so no exact pixel can be expected. Red is 200 all over the picture and
// therefore survives best; it is compared with a margin of 12.
TEST(GFileOpen, AJpegDeliversItsPictureClosely) {
  const std::string name = SaveStill("s.jpg", SaveJpegBest, 24);
  GFileArgs a;
  a.Name = name;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_JPEG));
  ASSERT_EQ(GFileGetPlain(g), 1);
  const u32 p = GFilePixel32(g, 1, 1);
  EXPECT_NEAR(double((p >> 16) & 255), 200, 12);
  GFileClose(g);
  remove(name.c_str());
}

#if !defined(_WIN32)
TEST(GFileOpen, AJpegOfOnePointFiveMillionBytesIsNoStill) {
  // Noise at the best quality: well over 1,500,000 bytes. Without the platform's readers
  // nothing after the still probe takes it.
  KitImage image{};
  ASSERT_EQ(allocimage(&image, 1200, 1200, 24), KIT_OK);
  u32 seed = 7;
  for (u32 i = 0; i < image.Pitch * image.Height; ++i) {
    // A fixed start value makes the same noise on every run, so the size of the file does not vary
    // between runs.
    seed = seed * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short periods,
    // and a pattern would compress.
    image.Pixels[i] = u8(seed >> 24);
  }
  const std::string name = GFileTempName("big.jpg");
  ASSERT_EQ(savejpg(name.c_str(), &image, 100), KIT_OK);
  freeimage(&image);
  FILE* f = fopen(name.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  fseek(f, 0, SEEK_END);
  // Confirms that the file has reached the limit; a smaller one would make the refusal below prove
  // nothing.
  EXPECT_GE(ftell(f), 1500000L);
  fclose(f);
  GFileArgs a;
  a.Name = name;
  EXPECT_EQ(GFileOpenWith(a), nullptr);
  remove(name.c_str());
}
#endif

// ---- Lists and sequences.
std::string WriteCounting(const std::string& leaf, u32 frames, u8 first, u32 fps = 25) {
  // Needs at least one frame, since the palette goes into list[0]. Frame i is filled with first +
  // i, so files with different first values can be told apart in a joined list: 1 to 20 from one
  // file, 101 to 103 from another.
  std::vector<RawbFrame> list(frames);
  for (u32 i = 0; i < frames; ++i) list[i].Pixels.assign(16, u8(first + i));
  list[0].Palette = RawbPalette();
  const std::string name = GFileTempName(leaf);
  GFileWriteFile(name, RawbBytes(4, 4, RawbRate(fps), list));
  return name;
}

std::string WriteText(const std::string& leaf, const std::string& text) {
  const std::string name = GFileTempName(leaf);
  // The text goes out byte for byte, so a test decides itself between CR LF and LF.
  GFileWriteFile(name, std::vector<u8>(text.begin(), text.end()));
  return name;
}

// Reads the whole output as one number per frame. It needs an 8-bit open, which the tests ask for
// with flags 1; the output then holds the file's own indices, and the value is the frame's number
// as WriteCounting set it.
std::vector<u32> AllValues(GFile* g) {
  std::vector<u32> values;
  for (u32 i = 0; i < g->OutputFrameCount; ++i) {
    EXPECT_EQ(GFileGetPlain(g), 1);
    values.push_back(GFilePixel8(g, 0, 0));
  }
  return values;
}

// S10 and E12 take values 10 to 12 of the first file and L2 plays them twice, so with the three
// frames of the second file there are 9. A start of 5 counts over the joined list: its fifth frame
// is 11, in the second play of the first line.
TEST(GFileOpen, ListFileEntriesWithTheirSwitches) {
  const std::string a = WriteCounting("la.raw", 20, 1), b = WriteCounting("lb.raw", 3, 101);
  const std::string list = GFileTempName("clips.lst");
  const std::string text = "# a comment\r\n" + a + " /S10 /E12 /L2\r\n\r\n" + b + "\n";
  GFileWriteFile(list, std::vector<u8>(text.begin(), text.end()));
  g_gfileMessages.clear();
  GFileArgs args;
  args.Name = list;
  args.Flags = 1;
  GFile* g = GFileOpenWith(args);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_LIST));
  EXPECT_STREQ(g->FormatName, "List");
  const std::vector<u32> expect = {10, 11, 12, 10, 11, 12, 101, 102, 103};
  EXPECT_EQ(AllValues(g), expect);
  // Names are reported entry by entry, so the second file must show up in the messages too and not
  // just the list.
  EXPECT_TRUE(GFileMessageSeen("Opening " + b + "...", MESSAGE_PROGRESS));
  // Reset gives the same frames; a start frame skips into the list.
  GFileReset(g);
  // Frames from all entries must come again, so the reset has to take the walk back to the first
  // line of the list.
  EXPECT_EQ(AllValues(g), expect);
  GFileClose(g);
  args.Start = 5;
  g = GFileOpenWith(args);
  ASSERT_NE(g, nullptr);
  const std::vector<u32> fromFifth = {11, 12, 101, 102, 103};
  EXPECT_EQ(AllValues(g), fromFifth);
  GFileClose(g);
  remove(a.c_str());
  remove(b.c_str());
  remove(list.c_str());
}

// File number n holds the value n + 1. S4 and E1 are positions in 0-99, so files 3 down to 0 give
// 4, 3, 2, 1. The pattern with 7 alone runs on through 8 and 9 and ends at 10, which does not
// exist.
TEST(GFileOpen, SequencesRunForwardsBackwardsAndToTheFirstMissingNumber) {
  std::vector<std::string> files;
  for (u32 n = 0; n <= 9; ++n) {
    char leaf[32];
    snprintf(leaf, sizeof leaf, "img%02u.raw", n);
    files.push_back(WriteCounting(leaf, 1, u8(n + 1)));
  }
  const std::string pattern = GFileTempName("img??.raw");
  struct Case {
    std::string name;
    std::vector<u32> values;
  } cases[] = {
      {pattern + "*5-8", {6, 7, 8, 9}},
      {pattern + "*8-5", {9, 8, 7, 6}},
      {pattern + "*0-99 /S4 /E1", {4, 3, 2, 1}},
      {pattern + "*0-0", {1}},
      {pattern + "*7", {8, 9, 10}},  // no last number: up to the first missing one
  };
  for (const Case& c : cases) {
    GFileArgs a;
    a.Name = c.name;
    a.Flags = 1;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << c.name;
    EXPECT_EQ(AllValues(g), c.values) << c.name;
    GFileClose(g);
  }
  for (const std::string& f : files) remove(f.c_str());
}

// The two failures have messages of their own: a list with nothing but a comment is reported as
// having no files, while a missing entry is reported under the entry's name.
TEST(GFileOpen, AListWithoutFramesOrWithAFailingEntryFails) {
  const std::string empty = GFileTempName("empty.lst"), bad = GFileTempName("bad.lst");
  GFileWriteFile(empty, {'#', '\n'});
  const std::string text = GFileTempName("nothing.raw") + "\n";
  GFileWriteFile(bad, std::vector<u8>(text.begin(), text.end()));
  g_gfileMessages.clear();
  GFileArgs a;
  a.Name = empty;
  EXPECT_EQ(GFileOpenWith(a), nullptr);
  EXPECT_TRUE(GFileMessageSeen("No files in the list file.", MESSAGE_ERROR));
  a.Name = bad;
  EXPECT_EQ(GFileOpenWith(a), nullptr);
  EXPECT_TRUE(GFileMessageSeen("Error opening: " + GFileTempName("nothing.raw"), MESSAGE_ERROR));
  remove(empty.c_str());
  remove(bad.c_str());
}

// Going from 20 to 10 frames a second takes every second frame: 18 frames give 9 outputs, 1 to 17,
// and 4 give 101 and 103. Conversion begins anew at each entry. A start of 3 is the third output,
// value 5, and not source frame 3; a start of 10 is the first output of the second file.
TEST(GFileOpen, ListEntriesKeepTheRateConversionWhileFramesAreRead) {
  const std::string a = WriteCounting("ra.raw", 18, 1, 20), b = WriteCounting("rb.raw", 4, 101, 20);
  const std::string list = WriteText("rates.lst", a + "\n" + b + "\n");
  struct Case {
    u32 start;
    std::vector<u32> values;
  } cases[] = {
      {0, {1, 3, 5, 7, 9, 11, 13, 15, 17, 101, 103}},
      {3, {5, 7, 9, 11, 13, 15, 17, 101, 103}},  // the start counts output frames
      {10, {101, 103}},
  };
  for (const Case& c : cases) {
    GFileArgs args;
    args.Name = list;
    args.Flags = 1;
    args.OutNum = 10, args.OutDen = 1;
    args.Start = c.start;
    GFile* g = GFileOpenWith(args);
    ASSERT_NE(g, nullptr) << c.start;
    EXPECT_EQ(AllValues(g), c.values) << "start " << c.start;
    GFileClose(g);
  }
  remove(a.c_str());
  remove(b.c_str());
  remove(list.c_str());
}

// Every frame of an open, as its output buffer and palette hold them.
std::vector<std::vector<u8>> AllFrames(GFile* g) {
  // Whole rows are taken, with the bytes that pad them to the pitch, so two opens compare equal
  // only if their buffers match in full.
  std::vector<std::vector<u8>> frames;
  for (u32 i = 0; i < g->OutputFrameCount; ++i) {
    EXPECT_EQ(GFileGetPlain(g), 1);
    std::vector<u8> bytes(g->Output, g->Output + size_t(g->OutputPitch) * g->Height);
    // In 8-bit output the same indices under another palette are another picture, so the palette
    // is compared along with them.
    if (!g->Output32) bytes.insert(bytes.end(), g->OutputPalette, g->OutputPalette + 768);
    frames.push_back(bytes);
  }
  return frames;
}

// A list must hand its size, crop and colour arguments on so that an entry comes out just as the
// file does when opened by itself. Each case opens the still through a list or sequence and then
// alone with the same arguments, and compares the bytes.
TEST(GFileOpen, ListAndSequenceEntriesAreScaledAsOpenedAlone) {
  const std::string still = SaveStill("q1.bmp", savebmp, 24);
  // The second file is a copy of the first, so both entries of a sequence must equal the same
  // single open. The buffer of 4096 bytes is ample for a 24-bit picture of 6 x 4.
  GFileWriteFile(GFileTempName("q2.bmp"), [&] {
    FILE* f = fopen(still.c_str(), "rb");
    std::vector<u8> bytes(4096);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
    return bytes;
  }());
  const std::string list = WriteText("still.lst", still + "\n");
  const std::string sequence = GFileTempName("q?.bmp");
  struct Case {
    const char* what;
    std::string name;
    u32 flags;
    s32 width, height, cropX, cropY;
    u32 cropWidth, cropHeight;
    u32 entries;  // frames of the still the list holds
  } cases[] = {
      {"list, 32-bit, larger", list, 0, 12, 8, 0, 0, 0, 0, 1},
      {"list, 32-bit, smaller and cropped", list, 0, 3, 2, -1, 0, 6, 4, 1},
      {"sequence of one, 8-bit computed palette", sequence + "*1-1", 2, 12, 8, 0, 0, 0, 0, 1},
      {"sequence of two, 32-bit", sequence + "*1-2", 0, -1, 6, 1, 1, 5, 5, 2},
      {"sequence of two, 8-bit, smaller and cropped", sequence + "*1-2", 2, 3, 2, 0, 0, 6, 4, 2},
  };
  for (const Case& c : cases) {
    GFileArgs a;
    a.Name = c.name;
    a.Flags = c.flags;
    a.Width = c.width, a.Height = c.height;
    a.CropX = c.cropX, a.CropY = c.cropY, a.CropWidth = c.cropWidth, a.CropHeight = c.cropHeight;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << c.what;
    const std::vector<std::vector<u8>> frames = AllFrames(g);
    GFileClose(g);
    a.Name = still;
    g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << c.what;
    const std::vector<u8> alone = AllFrames(g)[0];
    GFileClose(g);
    ASSERT_EQ(frames.size(), c.entries) << c.what;
    // A computed palette over two entries is the list's own: only the sizes are compared.
    for (const std::vector<u8>& f : frames) {
      // With 32-bit output no palette is computed, and with one entry it is computed from the same
      // picture as in the single open, so the bytes can be compared exactly.
      if (c.flags == 0 || c.entries == 1) {
        EXPECT_EQ(f, alone) << c.what;
      } else {
        EXPECT_EQ(f.size(), alone.size()) << c.what;
      }
    }
  }
  remove(still.c_str());
  remove(GFileTempName("q2.bmp").c_str());
  remove(list.c_str());
}

// Nothing ends such a chain by itself, so the open has to stop at some depth, free what it opened
// and fail. One list names itself directly, the other comes back to itself through a second list.
TEST(GFileOpen, ListsThatNameThemselvesOrEachOtherFail) {
  const std::string self = GFileTempName("self.lst"), one = GFileTempName("one.lst"),
                    two = GFileTempName("two.lst");
  const std::string clip = WriteCounting("cycle.raw", 2, 1);
  // The names returned here are not needed: GFileTempName gives the same name for the same leaf,
  // so the lists could be named above before any of them was written.
  WriteText("self.lst", clip + "\n" + self + "\n");
  WriteText("one.lst", two + "\n");
  WriteText("two.lst", clip + "\n" + one + "\n");
  for (const std::string& name : {self, one}) {
    g_gfileMessages.clear();
    GFileArgs a;
    a.Name = name;
    EXPECT_EQ(GFileOpenWith(a), nullptr) << name;
    u32 errors = 0;
    for (const auto& m : g_gfileMessages) errors += m.second == MESSAGE_ERROR;
    EXPECT_EQ(errors, 1u) << name;  // the open too deep says so; the lists above it fail quietly
    // Where two lists name each other, either may be the one that is too deep, so both names are
    // accepted.
    EXPECT_TRUE(GFileMessageSeen("Error opening: " + name, MESSAGE_ERROR) ||
                GFileMessageSeen("Error opening: " + two, MESSAGE_ERROR))
        << name;
  }
  // Lists within lists that end are read.
  const std::string inner = WriteText("inner.lst", clip + "\n"),
                    outer = WriteText("outer.lst", inner + "\n" + inner + "\n");
  GFileArgs a;
  a.Name = outer;
  a.Flags = 1;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  // The inner list stands twice in the outer one, and a list used again after it has ended is no
  // cycle.
  const std::vector<u32> expect = {1, 2, 1, 2};
  EXPECT_EQ(AllValues(g), expect);
  GFileClose(g);
  for (const std::string& f : {self, one, two, clip, inner, outer}) remove(f.c_str());
}

// A repeat count must not cost an open per play, or the huge counts here would not finish. Frames
// are numbered from 1 over all plays of a two-frame clip, so odd numbers give 1 and even ones 2:
// frame 4294967290 gives 2, and the fifth, 4294967294, gives 2 again.
TEST(GFileOpen, ARepeatedLineIsOpenedOnceAndCountedByItsPlays) {
  const std::string two = WriteCounting("two.raw", 2, 1), three = WriteCounting("three.raw", 3, 1);
  struct Case {
    const char* what;
    std::string line;
    u32 start, end;
    bool opens;
    u32 frames;
    std::vector<u32> first;  // the first frames delivered
  } cases[] = {
      {"ten plays", two + " /L10", 0, 0, true, 20, {1, 2, 1, 2}},
      {"the most plays a switch holds", two + " /L4294967295", 4294967290u, 4294967294u, true, 5,
       {2, 1, 2, 1, 2}},
      {"more frames than a count holds", three + " /L4294967295", 0, 0, false, 0, {}},
  };
  for (const Case& c : cases) {
    const std::string list = WriteText("plays.lst", c.line + "\n");
    g_gfileMessages.clear();
    GFileArgs a;
    a.Name = list;
    a.Flags = 1;
    a.Start = c.start, a.End = c.end;
    GFile* g = GFileOpenWith(a);
    EXPECT_EQ(g != nullptr, c.opens) << c.what;
    u32 opening = 0;
    // Counts the messages that begin with the word; rfind from position 0 can match only at the
    // start of the text.
    for (const auto& m : g_gfileMessages) opening += m.first.rfind("Opening ", 0) == 0;
    EXPECT_LE(opening, 1u) << c.what;
    if (!g) {
      EXPECT_TRUE(GFileMessageSeen("Error opening: " + list, MESSAGE_ERROR)) << c.what;
      continue;
    }
    EXPECT_EQ(g->OutputFrameCount, c.frames) << c.what;
    std::vector<u32> values;
    for (size_t i = 0; i < c.first.size(); ++i) {
      EXPECT_EQ(GFileGetPlain(g), 1) << c.what;
      values.push_back(GFilePixel8(g, 0, 0));
    }
    EXPECT_EQ(values, c.first) << c.what;
    GFileClose(g);
    remove(list.c_str());
  }
  remove(two.c_str());
  remove(three.c_str());
}

// ---- A video stream a probe found and could not read.
// The AVI probe as it finds a video stream that nothing decodes, and as it finds none.
int FindsUnreadVideo(GFileState* g, const char* name) {
  // The name left in the state is a note for the end of the chain and sends no message by itself:
  // if a later probe reads the file, no warning comes, as the case with the raw file shows.
  snprintf(g->UnreadVideo, sizeof g->UnreadVideo, "%s", name);
  // Goes on at 'o', past the .tif and .jpg steps, which a file known to hold video need not see.
  return 'o';
}
// Goes on at the very next step and leaves no name behind, so the sound is opened without a
// warning.
int FindsNoVideo(GFileState*, const char*) { return 'm'; }

// Every output frame, and every one again after a reset.
void ReadAllTwice(GFile* g) {
  // The second pass makes a list open its entries again, which is where a repeated warning would
  // come from.
  for (u32 pass = 0; pass < 2; ++pass) {
    for (u32 i = 0; i < g->OutputFrameCount; ++i) ASSERT_EQ(GFileGetPlain(g), 1);
    GFileReset(g);
  }
}

// The warning names the file and says what is lost; it is sent once, at the open, and not again
// when a list's entries are opened for their frames or a second open reads the frames for
// palettes (flags 2).
TEST(GFileOpen, AnInputLeftWithItsSoundAloneWarnsOnceThatItsVideoIsLost) {
  // Must stay in scope for all cases; with the first step on, the WAVE files would be taken before
  // the replaced AVI probe is asked.
  ProbesOff noWaveProbe({'a'});  // so that the WAVE files reach the probes of video files
  const std::string one = WriteWave("lost1.wav"), two = WriteWave("lost2.wav");
  const std::string raw = WriteCounting("kept.raw", 3, 1);
  // The last line is played twice and the file between the two sounds is read in full, so a
  // warning per file gives two, in the order of the lines.
  const std::string list = WriteText("lost.lst", one + "\n" + raw + "\n" + two + " /L2\n");
  struct Case {
    const char* what;
    std::string name;
    u32 flags;
    int (*avi)(GFileState*, const char*);
    u32 kind;
    std::vector<std::string> named;  // the files the warnings name, in order
  } cases[] = {
      {"sound only", one, 0, FindsUnreadVideo, GFILE_SOUND_ONLY, {one}},
      {"sound only, 8-bit with computed palettes", one, 2, FindsUnreadVideo, GFILE_SOUND_ONLY,
       {one}},
      {"no video stream", one, 0, FindsNoVideo, GFILE_SOUND_ONLY, {}},
      {"read by a later probe", raw, 0, FindsUnreadVideo, GFILE_RAW, {}},
      {"a list", list, 0, FindsUnreadVideo, GFILE_LIST, {one, two}},
      {"a list, 8-bit with computed palettes", list, 2, FindsUnreadVideo, GFILE_LIST, {one, two}},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so the true probe is back in the table before the next case saves
    // it.
    ProbeReplaced avi('l', c.avi);
    g_gfileMessages.clear();
    GFileArgs a;
    a.Name = c.name;
    a.Flags = c.flags;
    GFile* g = GFileOpenWith(a);
    ASSERT_NE(g, nullptr) << c.what;
    EXPECT_EQ(g->Kind, c.kind) << c.what;
    ReadAllTwice(g);
    GFileClose(g);
    // Gathered after both passes and the close, so a warning sent late would be counted as well.
    const std::vector<std::string> warnings = GFileMessagesAt(MESSAGE_WARNING);
    ASSERT_EQ(warnings.size(), c.named.size()) << c.what;
    for (size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_NE(warnings[i].find(c.named[i]), std::string::npos) << c.what << ": " << warnings[i];
      EXPECT_NE(warnings[i].find("only its sound"), std::string::npos) << c.what;
    }
  }
  for (const std::string& f : {one, two, raw, list}) remove(f.c_str());
}

}  // namespace

namespace {

// The test writer's packets carry no picture of interest; what they decode to is checked where
// the compressor makes the file (the Windows tests).
TEST(GFileOpen, AVexaFileOpensThroughTheDecoderCore) {
  TestMovie spec;
  spec.Width = 32;
  spec.Height = 16;
  for (u32 f = 0; f < 5; ++f) {
    TestFrame frame;
    // All frames are key frames, so none of them needs the one before it to be decoded.
    frame.Key = true;
    frame.Video = ComposeVideoPacket('i', {}, std::vector<u8>(1024, u8(16 * f)),
                                     std::vector<u8>(64, 0), std::vector<u8>(64, 0));
    spec.Frames.push_back(frame);
  }
  const std::string name = GFileTempName("movie.vxa");
  GFileWriteFile(name, BuildVexaFile(spec));
  GFileArgs a;
  // Cuts off the four characters of .vxa. The chain adds them again at the Vexa step, and the open
  // input must then report the full name it found.
  a.Name = name.substr(0, name.size() - 4);  // found with the default extension
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_VEXA));
  EXPECT_STREQ(g->FormatName, "Vexa");
  EXPECT_EQ(g->Name, name);
  EXPECT_EQ(g->SourceWidth, 32u);
  EXPECT_EQ(g->SourceHeight, 16u);
  EXPECT_EQ(g->OutputFrameCount, 5u);
  EXPECT_EQ(g->SourceRate.Num, 10);
  EXPECT_EQ(g->SourceBits, 32u);
  for (u32 i = 0; i < 5; ++i) ASSERT_EQ(GFileGetPlain(g), 1);
  EXPECT_EQ(g->SourceFramesRead, 5u);
  GFileReset(g);
  // The reset takes the decoder back to before the first frame, not just the output counter, and
  // the next read must work from there.
  EXPECT_EQ(g->SourceFramesRead, 0u);
  ASSERT_EQ(GFileGetPlain(g), 1);
  GFileClose(g);
  // A start frame skips through the decoder and reports each skipped frame.
  g_gfileMessages.clear();
  // A start of 3 passes over frames 1 and 2. The first skip is sent at the level that opens a pass
  // and the second as plain progress.
  a.Start = 3;
  g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(GFileGetPlain(g), 1);
  EXPECT_TRUE(GFileMessageSeen("Skipping frame 1...", MESSAGE_FIRST_OF_PASS));
  EXPECT_TRUE(GFileMessageSeen("Skipping frame 2...", MESSAGE_PROGRESS));
  GFileClose(g);
  remove(name.c_str());
}

}  // namespace
