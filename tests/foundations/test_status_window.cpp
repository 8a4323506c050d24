// The status window on the session's display: its class, showing, questions, the report to the
// notify window, waiting for Done, minimise and restore, and the cancel question. Boxes are
// answered by a watcher thread of the test. The cancel flag lives for the process, so the
// cancel tests run in a process of their own (ctest runs StatusCancel.* separately).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundations/status_window.h"
#include "tests/foundations/box_answerer.h"

namespace {

// Lies in the range Windows leaves to private messages. The status window posts or sends this
// value when it is restored, so both sides must agree on it.
const UINT kRestoredMessage = 0x900;

// The latest report the notify window got by WM_COPYDATA. count adds up over reports, the other
// fields are overwritten; bytes includes the terminating zero, text does not.
struct Report {
  int count = 0;
  ULONG_PTR tag = 0;
  HWND from = nullptr;
  std::string text;
  DWORD bytes = 0;
};

// Global because the window procedure has no access to the fixture; SetUp resets both for each
// test.
Report g_report;
int g_restored = 0;

LRESULT CALLBACK NotifyProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    auto* data = reinterpret_cast<COPYDATASTRUCT*>(lParam);
    ++g_report.count;
    g_report.tag = data->dwData;
    g_report.from = reinterpret_cast<HWND>(wParam);
    g_report.bytes = data->cbData;
    // The sender's memory is valid only during the message, so the text is copied. The terminating
    // zero is left off, and an empty report gives length 0 instead of wrapping below zero.
    g_report.text.assign(static_cast<const char*>(data->lpData), data->cbData ? data->cbData - 1 : 0);
    return TRUE;
  }
  if (message == kRestoredMessage) {
    ++g_restored;
    return 0;
  }
  return DefWindowProcA(w, message, wParam, lParam);
}

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// The name depends on the module's instance, so the lookup has to build it the same way the status
// window does.
std::string ClassName() {
  char name[16];
  StatusClassName(uintptr_t(Instance()), name);
  return name;
}

// The status window of this test program, shown or not.
HWND FindStatusWindow() { return FindWindowA(ClassName().c_str(), nullptr); }

// Gives each test a notify window and cleared counters, and starts with StatusInit's last argument
// true, so that StatusClose does not wait for Done.
class StatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QOR_REQUIRE_DISPLAY();
    // The class stays registered for the life of the process, and registering the same name again
    // would fail.
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = NotifyProc;
      wc.hInstance = Instance();
      wc.lpszClassName = "StatusTestNotify";
      ASSERT_NE(RegisterClassA(&wc), 0);
      registered = true;
    }
    notify_ = CreateWindowExA(0, "StatusTestNotify", "notify", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                              100, nullptr, nullptr, Instance(), nullptr);
    ASSERT_NE(notify_, nullptr);
    g_report = Report();
    g_restored = 0;
    StatusInit(Instance(), notify_, true);
  }
  void TearDown() override {
    // Null when SetUp stopped before the window was made.
    if (notify_) DestroyWindow(notify_);
    MSG msg;
    // Empties the queue so that leftover messages do not reach the next test.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND notify_ = nullptr;
};

TEST(StatusClassName, EachModuleGetsItsOwnClass) {
  struct Row {
    uintptr_t instance;
    const char* name;
  };
  // The low 16 bits become four letters, A for 0 up to P for 15, highest digit first: 0x1234 gives
  // BCDE and 0xABCD gives KLMN. Higher digits do not matter.
  const Row rows[] = {
      {0x00400000, "QORSTATUSAAAA"},
      {0x10001234, "QORSTATUSBCDE"},
      {0x0000ABCD, "QORSTATUSKLMN"},
      {0x7FFFFFFF, "QORSTATUSPPPP"},
  };
  for (const Row& row : rows) {
    char name[16];
    StatusClassName(row.instance, name);
    EXPECT_STREQ(name, row.name) << std::hex << row.instance;
  }
}

TEST_F(StatusTest, OpensHiddenAndStatusSetShowsIt) {
  ASSERT_EQ(StatusOpen("Converting", "clip.vxa", nullptr), 1);
  HWND window = FindStatusWindow();
  ASSERT_NE(window, nullptr) << "no window of class " << ClassName();
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(StatusGetHWND(), notify_);  // boxes go over the notify window while hidden
  EXPECT_EQ(WindowTextOf(window), "Converting");
  EXPECT_NE(GetClassLongPtrA(window, GCLP_HICON), 0u) << "icon 101 of the tool";

  StatusSet("Frame 1");
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(StatusGetHWND(), window);
  HWND button = GetDlgItem(window, IDCANCEL);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(WindowTextOf(button), "&Cancel");

  EXPECT_TRUE(StatusClose(0));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(g_report.count, 1);
  EXPECT_EQ(g_report.tag, 0x1234u);
  // The window is gone by now; its handle serves just for comparison.
  EXPECT_EQ(g_report.from, window);
  // Title and subtitle share the first line; the last status text follows, indented, on the
  // second.
  EXPECT_EQ(g_report.text, "Converting - clip.vxa\r\n  Frame 1");
  EXPECT_EQ(g_report.bytes, g_report.text.size() + 1);
}

TEST_F(StatusTest, SecondOpenFailsUntilClosedAndLeavesTheFirstAlone) {
  ASSERT_EQ(StatusOpen("T", "S", nullptr), 1);
  // The refused open must not replace the title and subtitle of the first, which the report below
  // shows.
  EXPECT_EQ(StatusOpen("Other", "Other subtitle", nullptr), 0);
  StatusSet("X");
  EXPECT_TRUE(StatusClose(0));
  EXPECT_EQ(g_report.text, "T - S\r\n  X");
  EXPECT_EQ(StatusClose(0), false) << "the class was already released";

  ASSERT_EQ(StatusOpen("T2", "S2", nullptr), 1) << "the class can be made again after a close";
  EXPECT_TRUE(StatusClose(0));
  // No StatusSet was made here, so the report carries the starting text.
  EXPECT_EQ(g_report.text, "T2 - S2\r\n  Loading...");
}

TEST_F(StatusTest, LongTextsAreCutNotOverrun) {
  const std::string longText(1000, 'x');
  ASSERT_EQ(StatusOpen(longText.c_str(), longText.c_str(), nullptr), 1);
  StatusSet(longText.c_str());
  EXPECT_TRUE(StatusClose(0));
  // Title, subtitle and status text are cut separately, each with one place kept for the
  // terminating zero.
  const std::string cut(kStatusTextSize - 1, 'x');
  EXPECT_EQ(g_report.text, cut + " - " + cut + "\r\n  " + cut);
}

// The default button depends on defaultNo alone, the result on the button pressed. The rows cover
// the four combinations.
TEST_F(StatusTest, AskCaptionsWithTheTitleAndNotesTheAnswer) {
  struct Row {
    bool defaultNo;
    int answer;
    bool result;
    int defaultButton;
    const char* suffix;
  };
  const Row rows[] = {
      {true, IDNO, false, IDNO, " No."},
      {true, IDYES, true, IDNO, " Yes."},
      {false, IDYES, true, IDYES, " Yes."},
      {false, IDNO, false, IDYES, " No."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.suffix);
    ASSERT_EQ(StatusOpen("T", "S", nullptr), 1);
    StatusSet("working");
    HWND window = FindStatusWindow();
    bool result;
    std::vector<SeenBox> seen;
    {
      // Must be running before the question: StatusAsk does not return until the box is answered,
      // and this thread is the one asking.
      BoxAnswerer answerer({row.answer});
      result = StatusAsk("Keep the old track?", row.defaultNo);
      seen = answerer.Seen();
    }
    EXPECT_EQ(result, row.result);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "T");
    EXPECT_EQ(seen[0].text, "Keep the old track?");
    EXPECT_EQ(seen[0].buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(seen[0].defaultButton, row.defaultButton);
    EXPECT_EQ(seen[0].icon, "question");
    EXPECT_EQ(seen[0].owner, window);
    EXPECT_TRUE(StatusClose(0));
    // The question has replaced "working" as the status text, with the answer added behind it.
    EXPECT_EQ(g_report.text, std::string("T - S\r\n  Keep the old track?") + row.suffix);
  }
}

// With a status window, boxes belong to it and take its title unless one is given. Without one,
// the notify window owns the box and the caption is empty.
TEST_F(StatusTest, MessagesWithAndWithoutAWindow) {
  struct Row {
    bool open;
    bool error;
    const char* caption;  // null: StatusMessage with the window's title
    const char* expectedCaption;
    const char* icon;
  };
  const Row rows[] = {
      {true, true, nullptr, "T", "error"},
      {true, false, nullptr, "T", "information"},
      {true, false, "Notice...", "Notice...", "information"},
      {false, true, nullptr, "", "error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expectedCaption);
    HWND window = nullptr;
    if (row.open) {
      ASSERT_EQ(StatusOpen("T", "S", nullptr), 1);
      StatusSet("working");
      window = FindStatusWindow();
    }
    std::vector<SeenBox> seen;
    s32 result;
    {
      BoxAnswerer answerer({IDOK});
      result = row.caption ? StatusMessageTitle("Disk full.", row.caption, row.error)
                           : StatusMessage("Disk full.", row.error);
      seen = answerer.Seen();
    }
    EXPECT_EQ(result, 0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, row.expectedCaption);
    EXPECT_EQ(seen[0].text, "Disk full.");
    EXPECT_EQ(seen[0].icon, row.icon);
    EXPECT_EQ(seen[0].owner, row.open ? window : notify_);
    if (row.open) {
      // Showing a message leaves the status window open and visible.
      EXPECT_TRUE(IsWindowVisible(window));
      EXPECT_TRUE(StatusClose(0));
    }
  }
}

// Presses "&Done" of the status window when it shows up within the time given; notes whether
// StatusClose was still waiting then.
class DonePresser {
 public:
  // The thread starts in the constructor body, when the members it uses are already set up.
  explicit DonePresser(const std::atomic<bool>* closed) : closed_(closed) {
    thread_ = std::thread([this] { Run(); });
  }
  // Run sees the flag on its next turn, so the join also returns when Done never shows up.
  ~DonePresser() {
    stop_ = true;
    thread_.join();
  }
  bool pressed() const { return pressed_; }
  bool closedBeforePress() const { return closedBeforePress_; }

 private:
  // Done is the Cancel button under another text, so the text tells whether StatusClose is
  // waiting.
  void Run() {
    while (!stop_) {
      HWND window = FindStatusWindow();
      HWND button = window ? GetDlgItem(window, IDCANCEL) : nullptr;
      if (button && WindowTextOf(button) == "&Done") {
        // Still waiting a while later: StatusClose really waits for the press.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Read before the press, since afterwards StatusClose is free to return.
        closedBeforePress_ = closed_->load();
        // Posted, not sent, so this thread does not wait for the window's thread to handle it.
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(button));
        pressed_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // Borrowed from the test, which has to keep it alive until the destructor has joined the thread.
  const std::atomic<bool>* closed_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> pressed_{false};
  std::atomic<bool> closedBeforePress_{false};
  std::thread thread_;
};

TEST_F(StatusTest, CloseWaitsForDoneOnlyWhenAskedAndNotKeptOpen) {
  struct Row {
    bool keepOpen;
    u32 wait;
    bool waits;
  };
  // Waiting needs both: a nonzero wait and keepOpen false.
  const Row rows[] = {
      {true, 1, false},
      {false, 0, false},
      {false, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "keepOpen " << row.keepOpen << " wait " << row.wait);
    StatusInit(Instance(), notify_, row.keepOpen);
    ASSERT_EQ(StatusOpen("T", "S", nullptr), 1);
    StatusSet("X");
    HWND window = FindStatusWindow();
    std::atomic<bool> closed{false};
    bool released;
    std::vector<SeenBox> seen;
    {
      BoxAnswerer answerer({IDNO});  // pressing Done must not ask anything
      DonePresser presser(&closed);
      released = StatusClose(row.wait);
      // Set right after the return, so the presser reads false for as long as StatusClose is still
      // waiting.
      closed = true;
      EXPECT_EQ(presser.pressed(), row.waits);
      if (row.waits) {
        EXPECT_FALSE(presser.closedBeforePress());
      }
      seen = answerer.Seen();
    }
    EXPECT_TRUE(released);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(g_report.text, "T - S\r\n  X");
  }
}

TEST_F(StatusTest, MinimiseAndRestoreTellTheNotifyWindow) {
  ASSERT_EQ(StatusOpen("T", "S", nullptr), 1);
  StatusSet("X");
  HWND window = FindStatusWindow();
  HMENU menu = GetSystemMenu(window, FALSE);
  // Looks entries up by position, so it relies on the standard order of the system menu.
  auto grayed = [&](UINT position) {
    return (GetMenuState(menu, position, MF_BYPOSITION) & MF_GRAYED) != 0;
  };
  EXPECT_TRUE(grayed(0));   // restore
  EXPECT_FALSE(grayed(1));  // move
  EXPECT_TRUE(grayed(2));   // size
  EXPECT_FALSE(grayed(3));  // minimise
  EXPECT_TRUE(grayed(4));   // maximise

  SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  StatusCheck();
  EXPECT_TRUE(IsIconic(window));
  // Minimising is not counted; the single notice comes with the restore below.
  EXPECT_EQ(g_restored, 0);
  // Restore and minimise swap: the one that would change nothing is grayed.
  EXPECT_FALSE(grayed(0));
  EXPECT_TRUE(grayed(3));

  SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
  StatusCheck();
  EXPECT_EQ(g_restored, 1);
  EXPECT_FALSE(IsIconic(window));
  EXPECT_TRUE(grayed(0));
  EXPECT_FALSE(grayed(3));
  EXPECT_TRUE(StatusClose(0));
}

// Not reset by the fixture; it counts from the start of the process.
int g_cancelCalls = 0;
void QORAPI CountCancel() { ++g_cancelCalls; }

// The cancel flag, once set, stays set for the process: these run in a process of their own.
class StatusCancel : public StatusTest {};

TEST_F(StatusCancel, AsksOnceThenStaysCancelled) {
  ASSERT_EQ(StatusOpen("T", "S", CountCancel), 1);
  StatusSet("X");
  HWND window = FindStatusWindow();
  std::vector<SeenBox> seen;
  {
    // One answer per expected box: No for the close box, No for the first StatusDoCancel and Yes
    // for the second. A further question would show as a fourth box in the count below.
    BoxAnswerer answerer({IDNO, IDNO, IDYES});
    // The close box asks too; No keeps the window.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(StatusDoCancel());
    EXPECT_EQ(g_cancelCalls, 0);
    EXPECT_TRUE(StatusDoCancel());
    EXPECT_EQ(g_cancelCalls, 1);
    // From now on nothing asks: the button, StatusDoCancel and the close box.
    EXPECT_TRUE(StatusDoCancel());
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(g_cancelCalls, 1);
    // Once cancelled, the close box destroys the window without a question.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    seen = answerer.Seen();
  }
  ASSERT_EQ(seen.size(), 3u);
  for (const SeenBox& box : seen) {
    EXPECT_EQ(box.caption, "T");
    EXPECT_EQ(box.text, "Do you want to cancel?");
    EXPECT_EQ(box.defaultButton, IDNO);
  }
  // The window is already gone, but StatusClose still succeeds and does not call the cancel
  // function again.
  EXPECT_TRUE(StatusClose(0));
  EXPECT_EQ(g_cancelCalls, 1);
}

}  // namespace
