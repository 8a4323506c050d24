// The dialog host on the session's display: closing by the work's result, "&Done", closing
// while the work runs, the question and message boxes, placement over the parent, the timer
// and filter, and a missing dialog template. Boxes are answered by a watcher thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundations/dialog_host.h"
#include "tests/foundations/box_answerer.h"

namespace {

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// The work and command of the dialog under test, as plain functions around std::function.
std::function<s32(HWND)> g_work;
std::function<s32(s32, HWND)> g_command;
// Ids given to Command, oldest first. Tests compare the whole list, so each run that checks it
// must start with an empty one.
std::vector<s32> g_commands;

// The host takes plain function pointers, which a capturing lambda cannot become, so the call is
// passed on through g_work. With g_work unset the result is 0.
s32 QORAPI Work(u32 userValue, void* dialog) {
  return g_work ? g_work(static_cast<HWND>(dialog)) : 0;
}

// The id is recorded before g_command is consulted, so a question is logged whatever the answer.
// With g_command unset the answer is 1.
s32 QORAPI Command(s32 id, void* dialog) {
  g_commands.push_back(id);
  return g_command ? g_command(id, static_cast<HWND>(dialog)) : 1;
}

// Polls every 10 ms and checks once more after the last sleep, so a condition met during that
// sleep still counts. It gives false on timeout instead of failing the test. The calling thread
// only sleeps and handles no messages meanwhile.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class DialogHostTest : public ::testing::Test {
 protected:
  // The globals outlive a test. Resetting them keeps a lambda that refers to an earlier test's
  // dead locals from being called.
  void SetUp() override {
    QOR_REQUIRE_DISPLAY();
    g_work = nullptr;
    g_command = nullptr;
    g_commands.clear();
  }
  // Blocks until the dialog is gone, then gives the work's result. Helper threads and g_work must
  // therefore be set up before the call.
  s32 Run(HWND parent, bool autoClose) {
    return QORDialogInit(Instance(), parent, 0, SW_SHOWNORMAL, autoClose, Work, Command);
  }
};

TEST_F(DialogHostTest, WorkResultDecidesWhetherTheDialogClosesByItself) {
  struct Row {
    bool autoClose;
    s32 workResult;
  };
  // Either a non-zero result or autoClose is enough to end the dialog. The remaining pair, false
  // with 0, would wait here for a user and has its own test.
  const Row rows[] = {{false, 7}, {true, 0}, {true, 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "autoClose " << row.autoClose << " work " << row.workResult);
    g_commands.clear();
    HWND seen = nullptr;
    std::string className, title;
    bool visible = false, hasIcon = false;
    // The window is examined from inside the work because it no longer exists once Run returns.
    g_work = [&](HWND dialog) {
      seen = dialog;
      hasIcon = GetClassLongPtrA(dialog, GCLP_HICON) != 0;  // the tool's icon "Vexa"
      className = ClassOf(dialog);
      title = WindowTextOf(dialog);
      visible = IsWindowVisible(dialog);
      return row.workResult;
    };
    EXPECT_EQ(Run(nullptr, row.autoClose), row.workResult);
    EXPECT_EQ(className, "QORClass");
    EXPECT_EQ(title, "Converter");
    EXPECT_TRUE(visible);
    EXPECT_TRUE(hasIcon);
    EXPECT_FALSE(IsWindow(seen));
    EXPECT_TRUE(g_commands.empty());
  }
}

TEST_F(DialogHostTest, WorkOfZeroLeavesDoneUntilTheUserCloses) {
  // The user ends it with the Done button (the tool's command answers 0) or the close box
  // (after the work, a close is a close: the command is not asked).
  struct Row {
    const char* how;
    UINT message;
    std::vector<s32> commands;
  };
  const Row rows[] = {
      {"Done button", WM_COMMAND, {IDCANCEL}},
      {"close box", WM_CLOSE, {}},
  };
  // The focus belongs to a thread's input queue, so the user thread needs this id to ask about the
  // dialog's thread.
  const DWORD dialogThread = GetCurrentThreadId();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.how);
    g_commands.clear();
    // The answer 0 lets the dialog go. The Done row expects this call, while the close box row
    // expects none.
    g_command = [](s32, HWND) { return 0; };
    HWND dialog = nullptr;
    g_work = [&](HWND d) {
      dialog = d;
      return 0;
    };
    std::string title, button;
    HWND focus = nullptr, doneButton = nullptr;
    // Started before Run, which blocks until this thread closes the dialog. The handle stays null
    // until the work has run, hence the test of dialog before its title is read.
    std::thread user([&] {
      WaitFor([&] { return dialog && WindowTextOf(dialog) == "Converter - Done!"; });
      // Focus and button are stored on each poll, so the checks after the join see the last pair.
      // A timeout does not stop the thread: it still closes the dialog, and the mismatch is
      // reported afterwards.
      WaitFor([&] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(dialogThread, &info);
        focus = info.hwndFocus;
        doneButton = GetDlgItem(dialog, IDCANCEL);
        return focus == doneButton;
      });
      title = WindowTextOf(dialog);
      button = WindowTextOf(GetDlgItem(dialog, IDCANCEL));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (IsWindow(dialog)) {
        if (row.message == WM_COMMAND) {
          // The form a real click takes: the control's id in the low word, BN_CLICKED in the high
          // word and the button's handle in lParam.
          PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                       LPARAM(GetDlgItem(dialog, IDCANCEL)));
        } else {
          PostMessageA(dialog, WM_CLOSE, 0, 0);
        }
      }
    });
    const s32 result = Run(nullptr, false);
    // The join comes before the checks because the thread writes title, button, focus and
    // doneButton.
    user.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(title, "Converter - Done!");
    EXPECT_EQ(button, "&Done");
    EXPECT_NE(doneButton, nullptr);
    EXPECT_EQ(focus, doneButton) << "the focus is on Done";
    EXPECT_EQ(g_commands, row.commands);
    EXPECT_FALSE(IsWindow(dialog));
  }
}

TEST_F(DialogHostTest, ClosingDuringTheWorkAsksTheToolAndKeepsTheDialog) {
  // Atomic because the work waits on it while the command raises it on another thread: the wait
  // handles no messages, so the posted close must be served elsewhere.
  std::atomic<int> asked{0};
  g_command = [&](s32 id, HWND) {
    ++asked;
    return 1;  // the tool keeps working
  };
  bool keptAfterClose = false, keptAfterEndSession = false;
  // Starts at a value that is neither TRUE nor FALSE, so a refusal cannot be mistaken for a
  // message that was never answered.
  LRESULT endSessionAnswer = -1;
  g_work = [&](HWND dialog) {
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    WaitFor([&] { return asked >= 1; });
    // The count rises before the command has returned its 1. The pause gives the dialog time to
    // act on that answer before its state is read.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    keptAfterClose = IsWindow(dialog) && IsWindowVisible(dialog);
    // Sent, not posted, because the answer itself is checked: FALSE refuses the end of the
    // session.
    endSessionAnswer = SendMessageA(dialog, WM_QUERYENDSESSION, 0, 0);
    keptAfterEndSession = IsWindow(dialog);
    return 5;
  };
  EXPECT_EQ(Run(nullptr, false), 5);
  EXPECT_TRUE(keptAfterClose);
  EXPECT_EQ(endSessionAnswer, FALSE) << "the tool did not agree to stop";
  EXPECT_TRUE(keptAfterEndSession);
  // One entry from WM_CLOSE and one from WM_QUERYENDSESSION: both reach the command as IDCANCEL.
  EXPECT_EQ(g_commands, (std::vector<s32>{IDCANCEL, IDCANCEL}));
}

TEST_F(DialogHostTest, QuestionAndMessageBoxes) {
  struct Row {
    bool ask;
    u32 flags;
    int answer;
    std::vector<int> buttons;
    int defaultButton;
    s32 result;
  };
  // In the question rows Yes gives 1, No 0 and Cancel 2; in the message rows OK gives 0 and Cancel
  // 2. The low digit picks the default: for a question 0 is No, 1 is Yes and 2 is Cancel. So 0x22
  // shows three buttons with Cancel as default, while 1 shows two with Yes as default.
  const Row rows[] = {
      {true, 0x20, IDNO, {IDCANCEL, IDYES, IDNO}, IDNO, 0},
      {true, 0x20, IDCANCEL, {IDCANCEL, IDYES, IDNO}, IDNO, 2},
      {true, 0x22, IDYES, {IDCANCEL, IDYES, IDNO}, IDCANCEL, 1},
      {true, 0x21, IDYES, {IDCANCEL, IDYES, IDNO}, IDYES, 1},
      {true, 1, IDYES, {IDYES, IDNO}, IDYES, 1},
      {true, 0, IDNO, {IDYES, IDNO}, IDNO, 0},
      {true, 0x40, IDYES, {IDYES, IDNO}, IDNO, 1},  // only exactly 0x20 adds Cancel
      {false, 0, IDOK, {IDOK}, IDOK, 0},
      {false, 0x20, IDCANCEL, {IDOK, IDCANCEL}, IDOK, 2},
      {false, 0x22, IDOK, {IDOK, IDCANCEL}, IDCANCEL, 0},
  };
  std::vector<int> answers;
  // All boxes come up in one dialog run, so the answers must stand in the same order as the rows.
  for (const Row& row : rows) answers.push_back(row.answer);
  std::vector<s32> results;
  HWND dialog = nullptr;
  std::vector<SeenBox> seen;
  {
    BoxAnswerer answerer(answers);
    g_work = [&](HWND d) {
      dialog = d;
      for (const Row& row : rows) {
        results.push_back(row.ask ? QORDialogAsk("Replace the sound?", row.flags)
                                  : QORDialogMessage("Replace the sound?", row.flags));
      }
      return 1;
    };
    Run(nullptr, false);
    seen = answerer.Seen();
  }
  // Must stop the test on a mismatch, since the loop indexes seen by row.
  ASSERT_EQ(seen.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(testing::Message() << (row.ask ? "ask " : "message ") << std::hex << row.flags);
    EXPECT_EQ(results[i], row.result);
    EXPECT_EQ(seen[i].caption, "Converter");
    EXPECT_EQ(seen[i].text, "Replace the sound?");
    EXPECT_EQ(seen[i].buttons, row.buttons);
    EXPECT_EQ(seen[i].defaultButton, row.defaultButton);
    EXPECT_EQ(seen[i].icon, row.ask ? "question" : "information");
    EXPECT_EQ(seen[i].owner, dialog);
  }
}

TEST_F(DialogHostTest, PlacedOverTheParentAndKeptOnTheScreen) {
  const LONG screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const LONG screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // The dialog's size, from a first run without a parent.
  RECT own = {};
  g_work = [&](HWND dialog) {
    GetWindowRect(dialog, &own);
    return 1;
  };
  Run(nullptr, false);
  const LONG width = own.right - own.left, height = own.bottom - own.top;
  ASSERT_GT(width, 100);
  ASSERT_GT(height, 50);

  struct Row {
    const char* what;
    RECT parent;
    LONG x, y;
  };
  const LONG narrow = width;  // 1.5 dialog widths do not fit
  // With a dialog of 400 by 200, the wide parent spans 50 to 1250, so centring gives x = 50 + 400
  // = 450 and y = 40 + (400 - 200) / 2 = 140. The narrow parent ends at 410, so x = 410 - 20 =
  // 390. The last three rows would leave the screen and are pushed back: the short parent at the
  // top would give y = (100 - 200) / 2 = -50, which becomes 0.
  const Row rows[] = {
      {"wide parent: centred", {50, 40, 50 + 3 * width, 40 + 2 * height},
       50 + width, 40 + height / 2},
      {"narrow parent: at its right edge", {10, 30, 10 + narrow, 30 + 3 * height},
       10 + narrow - 20, 30 + height},
      {"narrow parent at the screen's right edge",
       {screenWidth - narrow, 30, screenWidth, 30 + 3 * height}, screenWidth - width, 30 + height},
      {"parent low on the screen", {10, screenHeight - height / 2, 10 + narrow, screenHeight + height / 2},
       10 + narrow - 20, screenHeight - height},
      {"tall dialog over a short parent at the top", {10, 0, 10 + 3 * width, height / 2},
       10 + width, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A popup without WS_VISIBLE is never shown but still has the rectangle that placement needs.
    // "Static" is a system class, so nothing has to be registered.
    HWND parent = CreateWindowExA(0, "Static", "parent", WS_POPUP, row.parent.left, row.parent.top,
                                  row.parent.right - row.parent.left,
                                  row.parent.bottom - row.parent.top, nullptr, nullptr,
                                  Instance(), nullptr);
    ASSERT_NE(parent, nullptr);
    RECT placed = {};
    g_work = [&](HWND dialog) {
      GetWindowRect(dialog, &placed);
      return 1;
    };
    Run(parent, false);
    DestroyWindow(parent);
    EXPECT_EQ(placed.left, row.x);
    EXPECT_EQ(placed.top, row.y);
    EXPECT_EQ(placed.right - placed.left, width);
  }
}

int g_ticks = 0;
HWND g_tickDialog = nullptr;
void QORAPI Tick(void* dialog) {
  ++g_ticks;
  g_tickDialog = static_cast<HWND>(dialog);
}

LRESULT g_swallowed = 0;
// Returning 0 lets a message continue to the dialog; 1 marks the close as handled and stops it
// there.
intptr_t QORAPI SwallowClose(void* window, u32 message, uintptr_t wParam, intptr_t lParam) {
  if (message != WM_CLOSE) return 0;
  ++g_swallowed;
  return 1;
}

TEST_F(DialogHostTest, TimerStartedFromTheWorkAndFilterSeesMessagesFirst) {
  g_ticks = 0;
  g_swallowed = 0;
  // Setting a filter returns the previous one: null here, and SwallowClose when it is removed
  // below. Without that removal, later dialogs would lose their WM_CLOSE.
  EXPECT_EQ(QORDialogSetFilter(SwallowClose), nullptr);
  uintptr_t timer = 0;
  std::atomic<bool> ticked{false};
  HWND dialog = nullptr;
  g_work = [&](HWND d) {
    dialog = d;
    timer = QORDialogSetTimer(Tick, 20);
    // Three ticks show that the timer repeats and that it runs while the work is still busy.
    ticked = WaitFor([] { return g_ticks >= 3; });
    // SendMessageA returns only after the close was handled, so the count is settled before the
    // work ends. Had the filter let it through, the command would have been asked and g_commands
    // would not be empty.
    SendMessageA(d, WM_CLOSE, 0, 0);
    return 1;
  };
  Run(nullptr, false);
  EXPECT_EQ(QORDialogSetFilter(nullptr), SwallowClose);
  EXPECT_NE(timer, 0u);
  EXPECT_TRUE(ticked);
  EXPECT_EQ(g_tickDialog, dialog);
  EXPECT_EQ(g_swallowed, 1);
  EXPECT_TRUE(g_commands.empty()) << "the filter answered the close";
}

TEST_F(DialogHostTest, MissingTemplateSaysSoAndRunsNoWork) {
  HWND parent = CreateWindowExA(0, "Static", "parent", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                Instance(), nullptr);
  bool ran = false;
  g_work = [&](HWND) {
    ran = true;
    return 1;
  };
  std::vector<SeenBox> seen;
  s32 result;
  {
    // The error box waits for a button, so the answerer must exist before QORDialogInit is called.
    BoxAnswerer answerer({IDOK});
    // A module without the dialog template.
    result = QORDialogInit(GetModuleHandleA("kernel32.dll"), parent, 0, SW_SHOWNORMAL, false,
                           Work, Command);
    seen = answerer.Seen();
  }
  DestroyWindow(parent);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(ran);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].text, "Couldn't create window.");
  EXPECT_EQ(seen[0].icon, "information");
  // No dialog was created, so the box belongs to the window passed as parent.
  EXPECT_EQ(seen[0].owner, parent);
}

}  // namespace
