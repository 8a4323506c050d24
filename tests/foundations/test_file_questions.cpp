// overwrite and CheckForDup on the session's display: who asks, with which text, caption,
// owner and default, and what the answers give. Boxes are answered by a watcher thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <stdio.h>
#include <string>
#include <vector>

#include "foundations/dialog_host.h"
#include "foundations/file_questions.h"
#include "foundations/status_window.h"
#include "tests/foundations/box_answerer.h"

namespace {

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// A file of this test in the current folder, removed at the end.
class TempFile {
 public:
  // The process id in the name keeps runs that share a folder apart. If the file cannot be created
  // the constructor says nothing; the test then fails because no question appears.
  explicit TempFile(const char* stem) {
    char name[64];
    snprintf(name, sizeof name, "%s_%lu.vxa", stem, GetCurrentProcessId());
    name_ = name;
    FILE* f = fopen(name, "wb");
    if (f) {
      fputs("x", f);
      fclose(f);
    }
  }
  ~TempFile() { DeleteFileA(name_.c_str()); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// Resolves the name as text against the current folder, so the file does not have to exist.
std::string FullPath(const std::string& name) {
  char full[MAX_PATH];
  GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  return full;
}

std::string Upper(std::string s) {
  // The cast matters: toupper is undefined for the negative values a signed char can hold.
  for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
  return s;
}

class FileQuestions : public ::testing::Test {
 protected:
  void SetUp() override {
    QOR_REQUIRE_DISPLAY();
    StatusInit(Instance(), nullptr, true);
  }
};

TEST_F(FileQuestions, MissingFileNeedsNoQuestion) {
  std::vector<SeenBox> seen;
  {
    // No box is expected. The prepared No keeps an unwanted one from hanging the test, and would
    // also turn the result to false.
    BoxAnswerer answerer({IDNO});
    EXPECT_TRUE(overwrite("no_such_file_here.vxa", 0));
    EXPECT_TRUE(overwrite("no_such_file_here.vxa", 1));
    seen = answerer.Seen();
  }
  EXPECT_TRUE(seen.empty());
}

// What the dialog's work saw and answered.
struct DialogRun {
  std::string name;
  int mode;
  bool result;
  HWND dialog;
};

// Carries name and mode into AskFromWork, and result and window back out, because the work is a
// plain function. It is filled anew before each dialog.
DialogRun g_run;

s32 QORAPI AskFromWork(u32 userValue, void* dialog) {
  g_run.dialog = static_cast<HWND>(dialog);
  g_run.result = overwrite(g_run.name.c_str(), g_run.mode);
  // Non-zero, so the dialog closes by itself once the question is answered.
  return 1;
}

TEST_F(FileQuestions, ExistingFileIsAskedAboutWithNoAsTheDefault) {
  TempFile file("overwrite");
  const std::string question = "File " + file.name() + " exists, overwrite?";
  struct Row {
    int mode;
    int answer;
    bool result;
  };
  // Mode 0 asks over the status window under its caption "Convert"; mode 1 asks from a running
  // dialog under "Converter". Each is tried with both answers, and only Yes allows the overwrite.
  const Row rows[] = {{0, IDYES, true}, {0, IDNO, false}, {1, IDYES, true}, {1, IDNO, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << " answer " << row.answer);
    bool result = false;
    HWND owner = nullptr;
    std::string caption;
    std::vector<SeenBox> seen;
    {
      BoxAnswerer answerer({row.answer});
      if (row.mode == 0) {
        ASSERT_EQ(StatusOpen("Convert", "clip", nullptr), 1);
        StatusSet("Writing");
        // Taken while the status window is open, to be compared later with the owner the answerer
        // saw.
        owner = static_cast<HWND>(StatusGetHWND());
        caption = "Convert";
        result = overwrite(file.name().c_str(), row.mode);
        EXPECT_TRUE(StatusClose(0));
      } else {
        g_run = DialogRun{file.name(), row.mode, false, nullptr};
        QORDialogInit(Instance(), nullptr, 0, SW_SHOWNORMAL, false, AskFromWork, nullptr);
        result = g_run.result;
        owner = g_run.dialog;
        caption = "Converter";
      }
      seen = answerer.Seen();
    }
    EXPECT_EQ(result, row.result);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, question);
    EXPECT_EQ(seen[0].caption, caption);
    EXPECT_EQ(seen[0].owner, owner);
    EXPECT_EQ(seen[0].buttons, (std::vector<int>{IDYES, IDNO}));
    // With No as the default, pressing Enter without reading keeps the existing file.
    EXPECT_EQ(seen[0].defaultButton, IDNO);
    EXPECT_EQ(seen[0].icon, "question");
  }
}

TEST_F(FileQuestions, CheckForDupComparesFullNamesWithoutCase) {
  // 604 characters, far beyond MAX_PATH (260), to cover names that do not fit an ordinary path
  // buffer.
  const std::string longName = std::string(600, 'x') + ".vxa";
  struct Row {
    std::string out, in;
    bool different;
  };
  // Names are the same if their full paths match without regard to case, so "sub\..\clip.vxa"
  // equals "clip.vxa" although the text differs. In the last row only the 605th character differs,
  // which shows that long names are compared to their end.
  const Row rows[] = {
      {"clip.vxa", "CLIP.VXA", false},
      {"clip.vxa", Upper(FullPath("clip.vxa")), false},
      {"sub\\..\\clip.vxa", "clip.vxa", false},
      {"clip.vxa", "clip2.vxa", true},
      {"a\\clip.vxa", "b\\clip.vxa", true},
      {longName, longName, false},
      {longName, longName + "x", true},
  };
  for (const Row& row : rows) {
    // Cut to 40 characters so that the long names do not flood the failure output.
    SCOPED_TRACE(row.out.substr(0, 40) + " / " + row.in.substr(0, 40));
    bool result;
    std::vector<SeenBox> seen;
    {
      // Every row gets an answer ready, but only equal names should use it: they give false and an
      // error box, while different names give true without one.
      BoxAnswerer answerer({IDOK});
      result = CheckForDup(row.out.c_str(), row.in.c_str());
      seen = answerer.Seen();
    }
    EXPECT_EQ(result, row.different);
    if (row.different) {
      EXPECT_TRUE(seen.empty());
    } else {
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_EQ(seen[0].text, "Output filename must be different than the input filename.");
      EXPECT_EQ(seen[0].icon, "error");
    }
  }
}

}  // namespace
