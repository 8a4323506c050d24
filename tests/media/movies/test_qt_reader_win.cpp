// The QuickTime readers with qorutil's own platform record: the movie toolbox over real files,
// full paths from relative names, the framework's bad-name report, and the hidden idle window
// that the environment makes on the session's display and QORQTShutdown destroys.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "media/movies/qt_platform.h"
#include "media/movies/qt_reader.h"
#include "qorutil.h"
#include "tests/support/mov_writer.h"
#include "tests/support/session_rule.h"
#include "tests/support/vexa_writer.h"

namespace {

std::vector<std::string> g_messages;
// Each message is kept as its level, a colon and its text, so one string compare checks both.
s32 QORAPI Record(const char* text, s32 level) {
  g_messages.push_back(std::to_string(level) + ":" + text);
  return 0;
}

// Each test gets a freshly written movie and starts and ends with the QuickTime side shut down, so
// no idle window or message carries over from another test.
class QtWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    QtPlatformUse(nullptr);
    QORQTShutdown();
    g_messages.clear();
    TestMovMovie m;
    m.Tracks.push_back(TestPictureTrack(5, 3, 32, 30));
    m.Tracks.push_back(TestSoundTrack(TestFourCC("twos"), 2, 16, 11025, 11025));
    // The test compares decoded sound with these source bytes after the local movie is gone, so
    // the track is copied into the fixture.
    sound_ = m.Tracks[1];
    path_ = TestTempPath("qt_movie.mov");
    ASSERT_TRUE(WriteTestFile(path_, BuildMovFile(m)));
  }
  void TearDown() override {
    QORQTShutdown();
    DeleteFileA(path_.c_str());
  }
  std::string path_;
  TestMovTrack sound_;
};

TEST_F(QtWin32Test, ReadsFramesAndSoundOfAFile) {
  QTFile* q = QTFileOpen(path_.c_str(), 0, 0, Record);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Width, 5u);
  EXPECT_EQ(q->Height, 3u);
  EXPECT_EQ(q->FrameCount, 30u);
  EXPECT_EQ(q->HasAlpha, 1u);
  EXPECT_EQ(q->HasSound, 1u);
  QTFileGoto(q, 12);
  QTFileGet(q);
  const u32 argb = TestPixelArgb(12, 4, 2);
  // This is the bottom right pixel of the 5 x 3 frame, x 4 and y 2. Rows are stepped by Pitch,
  // which need not equal 5 * 4 bytes.
  const u8* p = q->Pixels + 2 * q->Pitch + 4 * 4;
  EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16 | u32(p[3]) << 24, argb);
  QTFileClose(q);

  QTSFile* s = QTSFileOpen(path_.c_str(), 0, Record);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->TotalBytes, 11025u * 4);
  std::vector<u8> pcm(s->TotalBytes);
  u32 got = 0;
  // A call may return fewer bytes than asked, so reading continues from where it stopped. The
  // check for zero keeps a stalled reader from looping forever.
  while (got < pcm.size()) {
    const u32 n = QTSFileGet(s, pcm.data() + got, u32(pcm.size()) - got);
    ASSERT_GT(n, 0u);
    got += n;
  }
  // "twos" sound is stored big-endian and the reader returns little-endian samples, so the index
  // swaps each byte pair: output byte 0 matches stored byte 1, and output byte 1 matches stored
  // byte 0.
  for (size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], sound_.Sound[i ^ 1]) << i;
  QTSFileClose(s);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(QtWin32Test, RelativeNamesAreExpanded) {
  char folder[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, folder), 0u);
  const size_t slash = path_.find_last_of('\\');
  ASSERT_TRUE(SetCurrentDirectoryA(path_.substr(0, slash).c_str()));
  QTFile* q = QTFileOpen(path_.substr(slash + 1).c_str(), 0, 0, nullptr);
  // The current folder belongs to the whole process, so it is put back before the assertion can
  // leave the test.
  SetCurrentDirectoryA(folder);
  ASSERT_NE(q, nullptr);
  QTFileClose(q);
}

TEST_F(QtWin32Test, NamesTheFrameworkCannotUseAreReported) {
  EXPECT_EQ(QTFileOpen((path_ + ".missing").c_str(), 0, 0, Record), nullptr);
  EXPECT_TRUE(g_messages.empty()) << "a missing file is not reported";
  // Windows does not allow < and > in file names, so this name fails differently from a missing
  // file and gives exactly one message, at level 4.
  EXPECT_EQ(QTFileOpen((path_ + "<>.mov").c_str(), 0, 0, Record), nullptr);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0], std::string("4:") + kQtBadNameWarning);
}

TEST_F(QtWin32Test, TheIdleWindowLivesUntilShutdown) {
  QTFile* q = QTFileOpen(path_.c_str(), 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  QTFileClose(q);
  HWND idle = static_cast<HWND>(QtIdleWindow());
  QOR_REQUIRE_SERVICE(idle != nullptr, "the display for the idle window");
  EXPECT_EQ(FindWindowA("QORQTIDLE", ""), idle);
  EXPECT_FALSE(IsWindowVisible(idle));
  const LONG style = GetWindowLongA(idle, GWL_STYLE);
  // Only the listed bits are compared, because Windows may add style bits of its own. WS_POPUP is
  // the top bit, hence the cast to the signed LONG.
  EXPECT_EQ(style & (WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN),
            LONG(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN));
  RECT r;
  ASSERT_TRUE(GetWindowRect(idle, &r));
  EXPECT_EQ(r.left, 32);
  EXPECT_EQ(r.top, 32);
  EXPECT_EQ(r.right - r.left, 32);
  EXPECT_EQ(r.bottom - r.top, 32);
  QORQTShutdown();
  EXPECT_FALSE(IsWindow(idle));
  // The next start makes a new one.
  q = QTFileOpen(path_.c_str(), 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  QTFileClose(q);
  EXPECT_TRUE(IsWindow(static_cast<HWND>(QtIdleWindow())));
}

// A quit request that waits when a frame is read stays for the caller's own message loop.
TEST_F(QtWin32Test, AWaitingQuitIsLeftForTheCaller) {
  QTFile* q = QTFileOpen(path_.c_str(), 0, 0, nullptr);
  ASSERT_NE(q, nullptr);
  PostQuitMessage(7);
  QTFileGet(q);
  MSG msg;
  // The quit message is removed here so that it cannot reach a later test on this thread. The exit
  // code 7 comes back in wParam.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  QTFileClose(q);
}

}  // namespace
