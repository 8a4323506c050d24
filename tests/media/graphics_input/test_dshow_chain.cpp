// The probe chains of the graphics and sound inputs under wine with every platform probe on, as
// users run them, where the DirectShow probe (before AVI, TIFF, JPEG, QuickTime, PNG and the
// sound-only probe) meets what it reads badly: PNG stills and a PNG sequence reach the PNG
// reader with their pixels, a GStreamer-made clip at 15 frames a second gives all 15 frames,
// and a DirectShow open that hangs is given up, so that both inputs go on to the next reader.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/imaging/imaging.h"
#include "media/movies/dshow_reader.h"
#include "qorutil.h"
#include "tests/media/graphics_input/gfile_fixtures.h"
#include "tests/media/graphics_input/probe_switch.h"
#include "tests/support/avi_writer.h"
#include "tests/support/session_rule.h"

namespace {

const char kDirectShow[] = "wine's DirectShow with the GStreamer base and good plugins";

// Pixel (x, y) of still k: red 40 x, green 50 y, blue 60 k.
u32 StillPixel(u32 k, u32 x, u32 y) { return u32(40 * x) << 16 | u32(50 * y) << 8 | u32(60 * k); }

std::string SavePng(const std::string& leaf, u32 k) {
  KitImage image{};
  EXPECT_EQ(allocimage(&image, 5, 3, 24), KIT_OK);
  for (u32 y = 0; y < 3; ++y) {
    u8* row = image.Pixels + size_t(2 - y) * image.Pitch;  // bottom-up rows
    for (u32 x = 0; x < 5; ++x) {
      const u32 p = StillPixel(k, x, y);
      row[3 * x] = u8(p), row[3 * x + 1] = u8(p >> 8), row[3 * x + 2] = u8(p >> 16);
    }
  }
  const std::string name = GFileTempName(leaf);
  EXPECT_EQ(savepng(name.c_str(), &image, 0), KIT_OK);
  freeimage(&image);
  return name;
}

void ExpectStill(GFile* g, u32 k) {
  ASSERT_EQ(GFileGetPlain(g), 1) << "still " << k;
  for (u32 y = 0; y < 3; ++y)
    for (u32 x = 0; x < 5; ++x) ASSERT_EQ(GFilePixel32(g, x, y), StillPixel(k, x, y)) << k << " at " << x << "," << y;
}

// A DirectShow open that works: the platform is there.
bool DirectShowOpens(const std::string& name) {
  DShowVideo* v = DShowReaderOpenVideo(name.c_str());
  DShowReaderCloseVideo(v);
  return v != nullptr;
}

std::string WindowsName(const char* dir, const std::string& leaf) {
  std::string name = std::string("Z:") + dir + "/" + leaf;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

class DShowChain : public testing::Test {
 protected:
  void SetUp() override {
    video_ = TestAviFrames(8, 4, 24, 3);
    sound_ = TestAviSound(8000, 1, 16, 8000 * 3 / 25);
    avi_ = GFileTempName("chain.avi");
    GFileWriteFile(avi_, BuildAviFile(&video_, &sound_));
  }
  void TearDown() override { remove(avi_.c_str()); }
  TestAviVideo video_;
  TestAviAudio sound_;
  std::string avi_;
};

TEST_F(DShowChain, PngStillsAndAPngSequenceReachThePngReader) {
  QOR_REQUIRE_SERVICE(DirectShowOpens(avi_), kDirectShow);
  std::vector<std::string> names;
  for (u32 k = 1; k <= 3; ++k) names.push_back(SavePng("seq" + std::to_string(k) + ".png", k));
  GFileArgs a;
  a.Name = names[1];
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_PNG));
  EXPECT_STREQ(g->FormatName, "PNG still image");
  ExpectStill(g, 2);
  GFileClose(g);

  a.Name = GFileTempName("seq?.png*1-3");
  g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_LIST));
  EXPECT_EQ(g->OutputFrameCount, 3u);
  for (u32 k = 1; k <= 3; ++k) ExpectStill(g, k);
  GFileClose(g);
  for (const std::string& n : names) remove(n.c_str());

  // GStreamer's own PNG too.
  const char* dir = getenv("QOR_GST_MEDIA");
  QOR_REQUIRE_SERVICE(dir && *dir,
                      "the files GStreamer made (tests/media/movies/make-gst-media, run by ctest)");
  a.Name = WindowsName(dir, "still.png");
  g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_PNG));
  ASSERT_EQ(GFileGetPlain(g), 1);
  u32 lit = 0;
  for (u32 y = 0; y < g->Height; ++y)
    for (u32 x = 0; x < g->Width; ++x) lit += GFilePixel32(g, x, y) != 0;
  EXPECT_GT(lit, 0u) << "not a black frame";
  GFileClose(g);
}

TEST_F(DShowChain, AClipAtFifteenFramesASecondGivesEveryFrame) {
  const char* dir = getenv("QOR_GST_MEDIA");
  QOR_REQUIRE_SERVICE(dir && *dir,
                      "the files GStreamer made (tests/media/movies/make-gst-media, run by ctest)");
  const std::string clip = WindowsName(dir, "clip15.avi");
  QOR_REQUIRE_SERVICE(DirectShowOpens(clip), kDirectShow);
  GFileArgs a;
  a.Name = clip;
  GFile* g = GFileOpenWith(a);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_DIRECTSHOW));
  EXPECT_EQ(g->OutputFrameCount, 15u);
  std::vector<u32> rows;
  for (u32 f = 0; f < 15; ++f) {
    ASSERT_EQ(GFileGetPlain(g), 1) << f;
    rows.push_back(GFilePixel32(g, 3, 3) ^ GFilePixel32(g, 7, 9) << 1 ^ GFilePixel32(g, 12, 5) << 2);
  }
  EXPECT_NE(rows[14], rows[13]) << "the fifteenth frame is the last frame, not the one before";
  GFileClose(g);
}

// All the PCM of a sound input.
std::vector<u8> AllSound(const std::string& name) {
  std::vector<u8> pcm;
  SFile* s = SFileOpen(name.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_NE(s, nullptr) << name;
  if (!s) return pcm;
  u8 buffer[4096];
  for (u32 got; (got = SFileGet(s, buffer, sizeof buffer)) != 0;) {
    pcm.insert(pcm.end(), buffer, buffer + got);
  }
  SFileClose(s);
  return pcm;
}

// GStreamer's AVIs of MJPEG, PNG and I420 video beside a second of 16-bit sound: DirectShow
// reads their video. Where Video for Windows alone reads AVIs, what it has no decompressor for
// (MJPEG and PNG on this platform) opens as its sound with one warning that names the file;
// what it reads gives none.
TEST_F(DShowChain, GStreamerAvisOfVideoThatVideoForWindowsCannotRead) {
  const char* dir = getenv("QOR_GST_MEDIA");
  QOR_REQUIRE_SERVICE(dir && *dir,
                      "the files GStreamer made (tests/media/movies/make-gst-media, run by ctest)");
  struct Case {
    const char* leaf;
    bool undecodable;  // Video for Windows has no decompressor for it
  } cases[] = {{"mjpeg-sound.avi", true}, {"png-sound.avi", true}, {"i420-sound.avi", false}};
  for (const Case& c : cases) {
    const std::string clip = WindowsName(dir, c.leaf);
    QOR_REQUIRE_SERVICE(DirectShowOpens(clip), kDirectShow);
    for (bool directShow : {true, false}) {
      ProbesOff off(directShow ? std::vector<char>{} : std::vector<char>{'k'});
      const std::string what = clip + (directShow ? "" : " without DirectShow");
      g_gfileMessages.clear();
      GFileArgs a;
      a.Name = clip;
      GFile* g = GFileOpenWith(a);
      ASSERT_NE(g, nullptr) << what;
      EXPECT_EQ(g->HasSound, 1u) << what;
      const std::vector<std::string> warnings = GFileMessagesAt(MESSAGE_WARNING);
      if (directShow) {
        EXPECT_EQ(g->Kind, u32(GFILE_DIRECTSHOW)) << what;
      } else if (c.undecodable) {
        EXPECT_EQ(g->Kind, u32(GFILE_SOUND_ONLY)) << what;
      }
      if (g->Kind == GFILE_SOUND_ONLY) {
        ASSERT_EQ(warnings.size(), 1u) << what;
        EXPECT_NE(warnings[0].find(clip), std::string::npos) << what << ": " << warnings[0];
      } else {
        EXPECT_TRUE(warnings.empty()) << what << ": " << (warnings.empty() ? "" : warnings[0]);
      }
      GFileClose(g);
    }
    const std::vector<u8> pcm = AllSound(clip);
    EXPECT_EQ(pcm.size(), 16000u) << clip;
    EXPECT_NE(std::count(pcm.begin(), pcm.end(), u8(0)), ptrdiff_t(pcm.size()))
        << clip << " is silent";
  }
}

HANDLE g_gate;
void WaitAtTheGate() { WaitForSingleObject(g_gate, INFINITE); }

// A hung DirectShow open costs its limit, and both inputs go on: the graphics input to Video
// for Windows, the sound input to its AVI reader.
TEST_F(DShowChain, AHungDirectShowOpenGoesOnToTheNextReader) {
  QOR_REQUIRE_SERVICE(DirectShowOpens(avi_), kDirectShow);
  g_gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DShowReaderSetOpenHook(WaitAtTheGate);
  const u32 limit = DShowReaderSetOpenLimit(300);
  GFileArgs a;
  a.Name = avi_;
  GFile* g = GFileOpenWith(a);
  SFile* s = SFileOpen(avi_.c_str(), 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  DShowReaderSetOpenHook(nullptr);
  DShowReaderSetOpenLimit(limit);
  SetEvent(g_gate);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->Kind, u32(GFILE_AVI));
  ASSERT_EQ(GFileGetPlain(g), 1);
  const u8* p = video_.Frames[0].data() + size_t(3 - 1) * 24 + 2 * 3;  // (2, 1), bottom-up rows
  EXPECT_EQ(GFilePixel32(g, 2, 1), u32(p[2]) << 16 | u32(p[1]) << 8 | p[0]);
  GFileClose(g);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->FormatName, "AVI");
  std::vector<u8> pcm(sound_.Pcm.size() + 64);
  EXPECT_EQ(SFileGet(s, pcm.data(), u32(pcm.size())), u32(sound_.Pcm.size()));
  pcm.resize(sound_.Pcm.size());
  EXPECT_EQ(pcm, sound_.Pcm);
  SFileClose(s);
  for (int i = 0; i < 1200 && DShowReaderOpensLeftRunning() != 0; ++i) Sleep(50);
  EXPECT_EQ(DShowReaderOpensLeftRunning(), 0u);
  CloseHandle(g_gate);
}

}  // namespace
