/*
 * Checks the helpers that expand, classify and cut up file names, and the one that sends text to
 * another window. Most of them rewrite the name in the caller's buffer, so each case copies its
 * path into a fresh Buffer, makes the call and compares the text left behind. Expected paths are
 * built from the real current and temporary folders, so the tests hold on any machine. The message
 * test stands apart: its own window procedure turns what arrives into a string.
 */
#include "foundations/filenames.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "foundations/cmdline.h"
#include "tests/support/session_rule.h"

namespace {

std::string CurrentFolder() {
  char dir[MAX_PATH];
  GetCurrentDirectoryA(sizeof dir, dir);
  return dir;
}

std::string TempFolder() {
  char dir[MAX_PATH];
  GetTempPathA(sizeof dir, dir);
  return dir;  // ends in a backslash
}

// A writable copy for functions that edit in place. Text longer than 255 characters is cut off,
// not overrun.
struct Buffer {
  char text[256];
  explicit Buffer(const std::string& s) { snprintf(text, sizeof text, "%s", s.c_str()); }
};

TEST(FileNames, ExpandFileName) {
  Buffer relative("x.vxa");
  ExpandFileName(relative.text);
  EXPECT_EQ(std::string(relative.text), CurrentFolder() + "\\x.vxa");

  // A full path longer than the buffer leaves the name as it was.
  std::string deep(200, 'd');
  // 200 + 1 + 50 = 251 characters fit into 256, but a current folder below the drive root adds at
  // least 5 in front, and with the closing null that is 257.
  Buffer tooLong(deep + "\\" + deep.substr(0, 50));
  std::string before = tooLong.text;
  ExpandFileName(tooLong.text);
  EXPECT_EQ(std::string(tooLong.text), before);

  char small[8] = "a.b";
  ExpandFileNameN(small, sizeof small);
  EXPECT_STREQ(small, "a.b");
}

TEST(FileNames, IsDirectoryLeavesTheCurrentFolderAlone) {
  std::string temp = TempFolder();
  std::string file = temp + "qor_isdir_" + std::to_string(GetCurrentProcessId()) + ".tmp";
  HANDLE f = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  const std::string here = CurrentFolder();
  // A folder comes back as a full path without leading blanks or closing backslash, except that
  // "C:\" keeps its own, since "C:" would mean something else. Paths that are not folders come
  // back unchanged.
  const struct {
    std::string path;
    bool folder;
    std::string after;
  } rows[] = {
      {" " + temp, true, temp.substr(0, temp.size() - 1)},
      {temp.substr(0, temp.size() - 1), true, temp.substr(0, temp.size() - 1)},
      {file, false, file},
      {temp + "missing_folder", false, temp + "missing_folder"},
      {"C:\\", true, "C:\\"},
      {".", true, here},
  };
  for (const auto& r : rows) {
    // Both values of the flag must leave the current folder where it was.
    for (bool stay : {false, true}) {
      Buffer path(r.path);
      EXPECT_EQ(IsDirectory(path.text, stay), r.folder) << r.path;
      EXPECT_EQ(std::string(path.text), r.after) << r.path;
      EXPECT_EQ(CurrentFolder(), here);
    }
  }
  DeleteFileA(file.c_str());
}

TEST(FileNames, PiecesOfFilesAndFolders) {
  std::string temp = TempFolder();
  const struct {
    std::string path;
    bool drive, dir, name, ext;
    std::string result;
  } rows[] = {
      {temp + "clip.final.vxa", true, true, false, false, temp},
      {temp + "clip.final.vxa", false, false, true, true, "clip.final.vxa"},
      {temp + "clip.final.vxa", false, false, false, true, ".vxa"},
      {temp + "clip", false, false, true, true, "clip"},
      {temp, true, true, true, true, temp},  // a folder: never a name
      {"   ", true, true, true, true, ""},
  };
  for (const auto& r : rows) {
    Buffer path(r.path);
    GetFilePieces(path.text, r.drive, r.dir, r.name, r.ext);
    EXPECT_EQ(std::string(path.text), r.result) << r.path;
  }
  Buffer drive(temp + "x");
  GetFilePieces(drive.text, true, false, false, false);
  // The drive is the letter and its colon, without the backslash.
  EXPECT_EQ(std::string(drive.text), temp.substr(0, 2));
}

TEST(FileNames, DriveLetter) {
  Buffer lower("c:\\x\\y.vxa");
  EXPECT_EQ(GetDrive(lower.text), 'C');
  EXPECT_STREQ(lower.text, "c:\\x\\y.vxa");
  Buffer relative("y.vxa");
  char here = CurrentFolder()[0];
  // The answer is upper case even if the current folder is reported in lower case: 'c' is 99, and
  // 99 - 32 = 67 is 'C'.
  EXPECT_EQ(GetDrive(relative.text), char(here >= 'a' ? here - 32 : here));
  Buffer share("\\\\server\\share\\y.vxa");
  EXPECT_EQ(GetDrive(share.text), 0);
}

LRESULT CALLBACK CopyReceiver(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COPYDATA) {
    const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lp);
    // The test stores the address of its string in the window's user data, which must happen
    // before the first WM_COPYDATA.
    std::string* got = reinterpret_cast<std::string*>(GetWindowLongPtrA(w, GWLP_USERDATA));
    *got = std::to_string(wp) + ":" + std::to_string(data->dwData) + ":" +
           std::string(static_cast<const char*>(data->lpData), data->cbData);
    return 77;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

TEST(FileNames, CopyDataSendsWmCopyData) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = CopyReceiver;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "QorCopyDataTest";
  RegisterClassA(&wc);
  // A message-only window: it is never shown but still receives sent messages.
  HWND w = CreateWindowA("QorCopyDataTest", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                         wc.hInstance, nullptr);
  QOR_REQUIRE_SERVICE(w != nullptr, "a window (the display)");
  std::string got;
  SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&got));
  char text[] = "line one";
  // 1234 arrives as wParam, 5 as dwData and 8 as the byte count, which is "line one" without its
  // null. The receiver's 77 comes back as the result.
  EXPECT_EQ(CopyData(w, 1234, 5, 8, text), 77);
  EXPECT_EQ(got, "1234:5:line one");
  DestroyWindow(w);
}

}  // namespace
