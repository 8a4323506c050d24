// Test helpers for windows and boxes of the test program itself: a watcher thread that records
// each message box the program shows (caption, text, buttons, default button, icon, owner) and
// answers it. Tests that show boxes start with QOR_REQUIRE_DISPLAY() of
// tests/support/session_rule.h, the one rule for a missing display.
#ifndef TESTS_FOUNDATIONS_BOX_ANSWERER_H
#define TESTS_FOUNDATIONS_BOX_ANSWERER_H

#include <windows.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/session_rule.h"

struct SeenBox {
  std::string caption;
  std::string text;
  std::vector<int> buttons;  // ids of the visible buttons, in id order
  int defaultButton = 0;
  std::string icon;  // "question", "information", "error", "" for none or another
  HWND owner = nullptr;
};

inline std::string WindowTextOf(HWND w) {
  char buf[1024];
  const int n = GetWindowTextA(w, buf, sizeof buf);
  return std::string(buf, n > 0 ? size_t(n) : 0);
}

inline std::string ClassOf(HWND w) {
  char buf[256];
  const int n = GetClassNameA(w, buf, sizeof buf);
  return std::string(buf, n > 0 ? size_t(n) : 0);
}

// Answers the boxes of this process in the order they appear with the given button ids (the
// last id answers any further box) and keeps what it saw.
class BoxAnswerer {
 public:
  explicit BoxAnswerer(std::vector<int> answers) : answers_(std::move(answers)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~BoxAnswerer() {
    stop_ = true;
    thread_.join();
  }
  std::vector<SeenBox> Seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }

 private:
  static BOOL CALLBACK FindBox(HWND w, LPARAM param) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != GetCurrentProcessId() || !IsWindowVisible(w) || ClassOf(w) != "#32770") return TRUE;
    *reinterpret_cast<HWND*>(param) = w;
    return FALSE;
  }

  static BOOL CALLBACK ReadChild(HWND w, LPARAM param) {
    auto* box = reinterpret_cast<SeenBox*>(param);
    const std::string cls = ClassOf(w);
    const LONG style = GetWindowLongA(w, GWL_STYLE);
    if (lstrcmpiA(cls.c_str(), "Static") == 0) {
      if ((style & SS_TYPEMASK) == SS_ICON) {
        HICON icon = reinterpret_cast<HICON>(SendMessageA(w, STM_GETICON, 0, 0));
        if (icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32514))) box->icon = "question";
        if (icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32516))) box->icon = "information";
        if (icon == LoadIconA(nullptr, MAKEINTRESOURCEA(32513))) box->icon = "error";
      } else if (!WindowTextOf(w).empty()) {
        box->text += WindowTextOf(w);
      }
    }
    return TRUE;
  }

  static SeenBox Read(HWND w) {
    SeenBox box;
    box.caption = WindowTextOf(w);
    box.owner = GetWindow(w, GW_OWNER);
    EnumChildWindows(w, ReadChild, reinterpret_cast<LPARAM>(&box));
    for (int id = IDOK; id <= IDNO; ++id) {
      HWND button = GetDlgItem(w, id);
      if (!button || !IsWindowVisible(button)) continue;
      box.buttons.push_back(id);
      if ((GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
        box.defaultButton = id;
    }
    return box;
  }

  void Run() {
    while (!stop_) {
      HWND box = nullptr;
      EnumWindows(FindBox, reinterpret_cast<LPARAM>(&box));
      if (!box) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let it lay out its texts
      SeenBox seen = Read(box);
      size_t index;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        index = seen_.size();
        seen_.push_back(seen);
      }
      const int id = answers_.empty() ? IDCANCEL : answers_[index < answers_.size() ? index : answers_.size() - 1];
      PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
      for (int i = 0; i < 250 && IsWindow(box); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::vector<int> answers_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<SeenBox> seen_;
  std::thread thread_;
};

#endif
