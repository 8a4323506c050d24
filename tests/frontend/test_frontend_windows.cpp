// The front end's effects over the real Windows calls: identification of a player program
// built with a video (its string block loaded as data), file reads, the hint file, starting a
// program in the browser's folder, the clipboard, and the batch editor link with a stub editor.
// usage: test_frontend_windows PLAYER.exe VIDEO.vxa TOOLS_DIR (TOOLS_DIR holds the stub
// programs). Window cases need the test session's display: without it they skip, unless CI is
// set or the session is there, where a missing display is a failure.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/identify.h"
#include "frontend/launcher.h"
#include "frontend/play.h"
#include "frontend/win_effects.h"
#include "qorutil.h"
#include "tests/support/session_rule.h"

namespace {

std::string g_player, g_video, g_tools;

std::vector<char> ReadAll(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool WriteAll(const std::string& name, const std::vector<char>& bytes) {
  std::ofstream f(name, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(f);
}

std::string ReadText(const std::string& name) {
  const std::vector<char> bytes = ReadAll(name);
  return std::string(bytes.begin(), bytes.end());
}

// A fresh folder for one test, removed with everything in it.
struct ScratchFolder {
  std::string Path;
  ScratchFolder() {
    char base[MAX_PATH], name[MAX_PATH];
    GetTempPathA(sizeof base, base);
    GetTempFileNameA(base, "qfe", 0, name);
    DeleteFileA(name);
    CreateDirectoryA(name, nullptr);
    Path = name;
  }
  ~ScratchFolder() {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((Path + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
      do DeleteFileA((Path + "\\" + found.cFileName).c_str());
      while (FindNextFileA(h, &found));
      FindClose(h);
    }
    RemoveDirectoryA(Path.c_str());
  }
  std::string operator/(const std::string& name) const { return Path + "\\" + name; }
};

// What the test's effects record besides the real calls.
std::vector<std::string> g_log;
s32 LoggedBox(void*, const std::string& text, const char* caption, u32) {
  g_log.push_back(std::string("box ") + caption + ": " + text);
  return IDOK;
}
void LoggedPost(u32 message, const char* text) {
  g_log.push_back("post " + std::to_string(message) + " " + (text ? text : ""));
}
bool ShiftHeld() { return true; }

FrontEndEffects TestEffects() {
  FrontEndEffects fx = *FrontEndWindowsEffects();
  fx.MessageBox = LoggedBox;
  fx.PostToMainWindow = LoggedPost;
  return fx;
}

FrontEnd TestFrontEnd(const FrontEndEffects* fx, const std::string& path) {
  FrontEnd fe{};
  fe.Fx = fx;
  fe.Path = path;
  fe.ToolsFolder = path + "\\";
  g_log.clear();
  return fe;
}

// A stand-alone player: the player program with "/l3 /q:<offset>" in its 512-character
// string 16 (the rest '~') and the video appended at that offset.
size_t BuildPlayer(const std::string& out) {
  std::vector<char> exe = ReadAll(g_player);
  const std::vector<char> video = ReadAll(g_video);
  const size_t offset = exe.size();
  const std::string text = "/l3 /q:" + std::to_string(offset);
  size_t run = 0, at = std::string::npos;
  for (size_t i = 0; i + 1 < exe.size() && at == std::string::npos; i += 2) {
    run = (exe[i] == '~' && exe[i + 1] == 0) ? run + 2 : 0;
    if (run == 1024) at = i + 2 - 1024;
  }
  if (at == std::string::npos) return 0;
  for (size_t i = 0; i < text.size(); ++i) exe[at + 2 * i] = text[i];
  exe.insert(exe.end(), video.begin(), video.end());
  return WriteAll(out, exe) ? offset : 0;
}

std::vector<std::string> g_dialogLists;
void RecordPlayerDialog(FrontEnd& fe, const std::string& list) {
  g_dialogLists.push_back(list + " with " + fe.Switches[kSwitchVexaPlay]);
}

TEST(FrontEndWindows, StandAlonePlayerIsIdentifiedByItsStringBlock) {
  ScratchFolder dir;
  const size_t offset = BuildPlayer(dir / "x.exe");
  ASSERT_NE(offset, 0u) << "no player fixture";
  ASSERT_TRUE(CopyFileA(g_player.c_str(), (dir / "plain.exe").c_str(), FALSE));
  const FrontEndEffects fx = TestEffects();
  FrontEnd fe = TestFrontEnd(&fx, dir.Path);
  fe.Dialogs.VexaPlayerOptions = RecordPlayerDialog;
  fe.Switches[kSwitchVexaPlay] = " /s";
  FrontEndAdvancedPlay(fe, "\"x.exe\"");
  EXPECT_EQ(g_dialogLists,
            std::vector<std::string>{"\"x.exe|" + std::to_string(offset) + "\" with /l3 /q"});
  EXPECT_EQ(fe.Switches[kSwitchVexaPlay], " /s");
  // The shipped player carries no video: its string is all padding, its first bytes "MZ".
  FrontEndAdvancedPlay(fe, "plain.exe");
  EXPECT_EQ(g_log, std::vector<std::string>{"box Notice...: Advanced playback options are only "
                                            "available for Vexa and Plimmer files."});
}

TEST(FrontEndWindows, FileReads) {
  ScratchFolder dir;
  WriteAll(dir / "three.vxa", {'V', 'X', 'A'});
  WriteAll(dir / "p.plm", {'P', 'L', 'M', '4', 0});
  const FrontEndEffects fx = TestEffects();
  FrontEnd fe = TestFrontEnd(&fx, dir.Path);
  EXPECT_EQ(FrontEndIdentify(fe, "three.vxa", true), kVideoNone);
  EXPECT_EQ(FrontEndIdentify(fe, "p.plm", true), kVideoPlimmer);
  EXPECT_EQ(FrontEndIdentify(fe, "\"" + (dir / "p.plm") + "\"", true), kVideoPlimmer);
  EXPECT_EQ(FrontEndIdentify(fe, "missing.vxa", true), kVideoNone);
  u8 bytes[4];
  EXPECT_EQ(fx.ReadFileBytes(dir / "p.plm", 3, bytes, 4), 2);
  EXPECT_EQ(fx.ReadFileBytes(dir / "p.plm", 99, bytes, 4), 0);
  EXPECT_EQ(fx.ReadFileBytes(dir / "missing", 0, bytes, 4), -1);
  EXPECT_TRUE(fx.FileExists(dir / "p.plm"));
  EXPECT_FALSE(fx.FileExists(dir / "P.plx"));
}

TEST(FrontEndWindows, HintFileHoldsTheTextUnchanged) {
  const FrontEndEffects fx = TestEffects();
  FrontEnd fe = TestFrontEnd(&fx, "C:\\");
  const std::string hint = "keyframes 1 20 40\r\nquality 80\n\xe9";
  std::string argument;
  ASSERT_TRUE(LaunchHintArgument(fe, hint, &argument));
  ASSERT_EQ(argument.substr(0, 4), "/@\"*");
  ASSERT_EQ(argument.back(), '"');
  const std::string path = argument.substr(4, argument.size() - 5);
  EXPECT_EQ(ReadText(path), hint);
  DeleteFileA(path.c_str());
}

// Waits until the file holds at least `lines` lines; its text.
std::string WaitForLines(const std::string& name, size_t lines) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text = ReadText(name);
    if (size_t(std::count(text.begin(), text.end(), '\n')) >= lines) break;
    Sleep(50);
  }
  return text;
}

// Deletes a program file, retrying for up to 20 seconds while the program still runs.
bool DeleteWhenEnded(const std::string& name) {
  for (int i = 0; i < 200; ++i) {
    if (DeleteFileA(name.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND) return true;
    Sleep(100);
  }
  return false;
}

TEST(FrontEndWindows, ProgramsStartInTheBrowsersFolder) {
  ScratchFolder tools, media;
  ASSERT_TRUE(
      CopyFileA((g_tools + "\\qorvideo_echo.exe").c_str(), (tools / "QORSIw.EXE").c_str(), FALSE));
  const FrontEndEffects fx = TestEffects();
  FrontEnd fe = TestFrontEnd(&fx, media.Path);
  fe.ToolsFolder = tools.Path + "\\";
  fe.Frame = reinterpret_cast<void*>(intptr_t(4660));
  LaunchSystemInfo(fe);
  EXPECT_EQ(WaitForLines(tools / "echo.log", 1),
            "QORSIw.EXE|" + media.Path + "|\"" + tools.Path + "\\QORSIw.EXE\" /#4660\n");
  // A program that is not there is reported. The echo program may still be ending after it
  // wrote its line, and a running program cannot be deleted: wait until it can.
  ASSERT_TRUE(DeleteWhenEnded(tools / "QORSIw.EXE"));
  LaunchSystemInfo(fe);
  EXPECT_EQ(g_log, std::vector<std::string>{"post 1160 Error loading QOR system info."});
}

TEST(FrontEndWindows, ShiftShowsTheCommandAndPutsItOnTheClipboard) {
  QOR_REQUIRE_DISPLAY();
  FrontEndEffects fx = TestEffects();
  fx.ShiftOrCtrlDown = ShiftHeld;
  FrontEnd fe = TestFrontEnd(&fx, "C:\\");
  LaunchRun(fe, "\"C:\\T\\VexaConv.EXE\" \"a.vxa\" \"b.avi\"  /z /#1234", "Vexa Converter");
  const std::string shown = "\"C:\\T\\VexaConv.EXE\" \"a.vxa\" \"b.avi\"  /z ";
  EXPECT_EQ(g_log, std::vector<std::string>{"box Vexa Converter command:: " + shown});
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_TEXT);
  const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
  EXPECT_EQ(std::string(text ? text : "(none)"), shown);
  if (text) GlobalUnlock(data);
  CloseClipboard();
}

TEST(FrontEndWindows, BatchEditorReceivesTheLinesInOrder) {
  QOR_REQUIRE_DISPLAY();
  ScratchFolder tools, media;
  ASSERT_TRUE(CopyFileA((g_tools + "\\qorvideo_batch_stub.exe").c_str(),
                        (tools / "QORBatch.EXE").c_str(), FALSE));
  const FrontEndEffects fx = TestEffects();
  FrontEnd fe = TestFrontEnd(&fx, media.Path);
  fe.ToolsFolder = tools.Path + "\\";
  fe.Frame = reinterpret_cast<void*>(intptr_t(4660));
  const std::vector<std::string> lines = {"cd " + media.Path, "Vexa a.avi a.vxa  /q50",
                                          "Vexa \"b c.avi\" \"b c.vxa\"  /q50"};
  // The first search starts the editor; a loaded machine may take longer than the search
  // waits for a new program's window, so the lines go once the window is there.
  LaunchFindBatchEditor(fe);
  for (int i = 0; i < 400 && !FindWindowA(nullptr, BATCH_EDITOR_TITLE); ++i) Sleep(50);
  bool allSent = true;
  for (const std::string& line : lines) allSent = LaunchSendBatchLine(fe, line) && allSent;
  const std::string log = WaitForLines(tools / "batch.log", 1 + lines.size());
  HWND editor = FindWindowA(nullptr, BATCH_EDITOR_TITLE);
  if (editor) PostMessageA(editor, WM_CLOSE, 0, 0);
  EXPECT_TRUE(allSent);
  EXPECT_EQ(log, "started|\"" + tools.Path + "\\QORBatch.EXE\" \"" + tools.Path +
                     "\\Default.qlst\" /#4660 /D\nline|" + lines[0] + "\nline|" + lines[1] +
                     "\nline|" + lines[2] + "\n");
  EXPECT_EQ(g_log, std::vector<std::string>{});
  for (int i = 0; i < 100 && FindWindowA(nullptr, BATCH_EDITOR_TITLE); ++i) Sleep(50);
}

TEST(FrontEndWindows, BatchLinkGivesUpAfterASecond) {
  QOR_REQUIRE_DISPLAY();
  ASSERT_EQ(FindWindowA(nullptr, BATCH_EDITOR_TITLE), nullptr) << "an editor is still running";
  ScratchFolder tools;
  const FrontEndEffects fx = TestEffects();
  FrontEnd fe = TestFrontEnd(&fx, tools.Path);
  fe.ToolsFolder = tools.Path + "\\";
  const u32 start = QORTimerRead();
  EXPECT_FALSE(LaunchSendBatchLine(fe, "cd C:\\media"));
  const u32 took = QORTimerRead() - start;
  printf("gave up after %u ms\n", took);
  EXPECT_GE(took, kBatchWaitMs);
  EXPECT_LT(took, 10 * kBatchWaitMs) << "never gave up";
  EXPECT_EQ(g_log, std::vector<std::string>{"post 1160 Error loading the QOR scheduler."});
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 4) {
    fprintf(stderr, "usage: test_frontend_windows PLAYER.exe VIDEO.vxa TOOLS_DIR\n");
    return 2;
  }
  g_player = argv[1];
  g_video = argv[2];
  g_tools = argv[3];
  return RUN_ALL_TESTS();
}
