/*
 * Implements the front end's table of effects over one scripted, in-memory world, so the core runs
 * without real windows, files or waiting. A test calls FakeFrontEnd first, which resets the world
 * and hands out a front end bound to the table, then scripts the world through World, PutFile and
 * PutPlayerProgram. The core's calls read their results from that shared state, and many also
 * append a line to its log. TakeLog hands those lines to the test for comparison.
 */
#include "tests/frontend/fake_effects.h"

#include <algorithm>

#include "foundations/compare_nocase.h"

namespace {

FakeWorld g_world;

void Note(const std::string& line) { g_world.Log.push_back(line); }

// A linear search, because the map orders its keys by case and its own find would miss a name
// spelled in another case. If two keys differ only in case, the first in map order wins.
const std::string* FindFile(const std::string& name) {
  for (const auto& f : g_world.Files)
    if (CompareNoCase(f.first.c_str(), name.c_str()) == 0) return &f.second;
  return nullptr;
}

s32 FakeMessageBox(void* owner, const std::string& text, const char* caption, u32 style) {
  g_world.OpenedWindow = owner;
  Note("box " + std::string(caption) + ": " + text);
  // The low four bits of the style hold the button set. A box with only OK answers OK and leaves
  // the queue alone, so tests script answers just for boxes that offer a choice.
  s32 answer = (style & 0xF) == kBoxOk ? kAnswerOk : kAnswerYes;
  if (!g_world.Answers.empty() && (style & 0xF) != kBoxOk) {
    answer = g_world.Answers.front();
    g_world.Answers.pop_front();
  }
  return answer;
}

void FakePost(u32 message, const char* text) {
  Note("post " + std::to_string(message) + (text ? std::string(" ") + text : std::string()));
}

bool FakeOpenFiles(const FileDialogRequest& r, std::vector<std::string>* chosen) {
  Note("open dialog " + r.Title + " index " + std::to_string(r.FilterIndex) + " in " + r.Folder +
       (r.MultiSelect ? " multi" : ""));
  *chosen = g_world.Chosen;
  return !chosen->empty();
}

bool FakeSaveFile(const FileDialogRequest& r, std::string* name) {
  Note("save dialog " + r.Title + " proposing " + r.Name + " in " + r.Folder + " ext " +
       r.DefaultExtension + " filter " + (r.Filter.empty() ? "none" : r.Filter[0]));
  *name = g_world.SaveChoice;
  return !name->empty();
}

// Shares SaveChoice with the save dialog, so a test that opens both must set it between them.
bool FakeChooseFolder(void*, const std::string& title, std::string* folder) {
  Note("folder dialog " + title);
  *folder = g_world.SaveChoice;
  return !folder->empty();
}

bool FakeShellOpen(void*, const char* verb, const std::string& target, const std::string& folder) {
  Note("shell " + std::string(verb ? verb : "(default)") + " " + target +
       (folder.empty() ? "" : " in " + folder));
  return !g_world.ShellFails;
}

bool FakeStart(const std::string& command, const std::string& folder) {
  Note("start " + command + " in " + folder);
  // A failed start is already in the log but never reaches Started.
  if (g_world.StartFails) return false;
  g_world.Started.push_back(command);
  // The new window is listed at once but stays hidden from FakeFindTopWindow until the clock
  // reaches its time: started at 500 with a delay of 200, it is found from 700 on.
  if (g_world.StartedEditorAppearsAfterMs >= 0 &&
      command.find("QORBatch.EXE") != std::string::npos) {
    g_world.Windows.push_back({"QOR Batch Editor",
                               0x51424544,
                               g_world.Now + u32(g_world.StartedEditorAppearsAfterMs),
                               {},
                               false});
  }
  return true;
}

bool FakeShift() { return g_world.ShiftDown; }
CalendarDate FakeDate() { return g_world.Today; }

bool FakeTempFile(const std::string& text, std::string* path) {
  Note("temp file " + text);
  // The path is fixed and no file is added to the world, so FindFile does not see it.
  if (g_world.TempFileFails) return false;
  *path = "C:\\Temp\\ABC1.tmp";
  return true;
}

void FakeClipboard(void*, const std::string& text) { Note("clipboard " + text); }

std::string FakeProfileRead(const char* key, const char* defaultValue, size_t bufferSize) {
  auto it = g_world.Profile.find(key);
  const std::string value = it == g_world.Profile.end() ? defaultValue : it->second;
  // Keeps one place for the terminator, as a C buffer would: size 4 cuts "abcdef" to "abc", and
  // size 0 gives an empty string.
  return value.substr(0, bufferSize ? bufferSize - 1 : 0);
}

void FakeProfileWrite(const char* key, const std::string& value) {
  Note("profile " + std::string(key) + "=" + value);
  g_world.Profile[key] = value;
}

u32 FakeTimer() {
  const u32 now = g_world.Now;
  // The reading is taken before the step, so with the default tick the first calls return 0, 1, 2.
  // A loop that only polls the clock therefore still reaches its deadline, unless TickMs is 0.
  g_world.Now += g_world.TickMs;
  return now;
}

// The offset keeps the handle of window 0 from being null, which would mean "not found". Handles
// are positions in Windows, so removing or reordering entries changes what they refer to.
void* WindowHandle(size_t index) { return reinterpret_cast<void*>(intptr_t(0x100 + index)); }

size_t WindowIndex(void* w) { return size_t(intptr_t(w) - 0x100); }

void* FakeFindTopWindow(void* after, const char* title) {
  // The search resumes just past the given window, so passing each result back in walks through
  // all windows with the same title.
  size_t from = after ? WindowIndex(after) + 1 : 0;
  for (size_t i = from; i < g_world.Windows.size(); ++i) {
    const FakeWindow& w = g_world.Windows[i];
    if (w.Title == title && g_world.Now >= w.AppearsAtMs) return WindowHandle(i);
  }
  return nullptr;
}

bool FakeSendQuery(void* window, u32 message, u32 timeoutMs, intptr_t* reply) {
  Note("query " + std::to_string(WindowIndex(window)) + " message " + std::to_string(message));
  *reply = g_world.Windows[WindowIndex(window)].IdentifyReply;
  return true;
}

bool FakeSendCopyData(void* window, void* from, u32 kind, const std::string& text, u32 timeoutMs,
                      intptr_t* reply) {
  FakeWindow& w = g_world.Windows[WindowIndex(window)];
  Note("copydata " + std::to_string(WindowIndex(window)) + " from " +
       std::to_string(intptr_t(from)) + " kind " + std::to_string(kind) + ": " + text);
  // A timeout leaves the reply unset and the scripted replies unconsumed, though the line is
  // already logged.
  if (w.LinesTimeOut) return false;
  *reply = 1;
  if (!w.LineReplies.empty()) {
    *reply = w.LineReplies.front();
    w.LineReplies.pop_front();
  }
  return true;
}

void FakeForeground(void* window) { Note("foreground " + std::to_string(WindowIndex(window))); }

// Moves the clock instead of waiting, so long timeouts pass instantly.
void FakeSleep(u32 ms) { g_world.Now += ms; }

s32 FakeReadFileBytes(const std::string& name, u64 offset, u8* out, u32 count) {
  const std::string* content = FindFile(name);
  if (!content) return -1;
  // Must come before the subtraction below, which would wrap for an offset past the end. Near the
  // end the read is short: 100 bytes asked at 1234 of a 1300-byte file give 66.
  if (offset >= content->size()) return 0;
  const size_t n = std::min<size_t>(count, content->size() - size_t(offset));
  std::copy_n(content->begin() + ptrdiff_t(offset), n, out);
  return s32(n);
}

bool FakeFileExists(const std::string& name) {
  Note("probe " + name);
  return FindFile(name) != nullptr;
}

bool FakeStringBlock(const std::string& file, std::vector<u16>* units) {
  for (const auto& b : g_world.StringBlocks)
    if (CompareNoCase(b.first.c_str(), file.c_str()) == 0) {
      *units = b.second;
      return true;
    }
  return false;
}

void FakeWaitCursor() {}
void FakeSetFolder(const std::string& folder) { Note("current folder " + folder); }
void FakeCloseMainWindow() { Note("close main window"); }

// The entries are matched by position, so their order must follow the members of FrontEndEffects.
const FrontEndEffects kFakeEffects = {
    FakeMessageBox,   FakePost,        FakeOpenFiles,    FakeSaveFile,      FakeChooseFolder,
    FakeShellOpen,    FakeStart,       FakeShift,        FakeDate,          FakeTempFile,
    FakeClipboard,    FakeProfileRead, FakeProfileWrite, FakeFindTopWindow, FakeSendQuery,
    FakeSendCopyData, FakeForeground,  FakeTimer,        FakeSleep,         FakeReadFileBytes,
    FakeFileExists,   FakeStringBlock, FakeWaitCursor,   FakeSetFolder,     FakeCloseMainWindow,
};

}  // namespace

FakeWorld& World() { return g_world; }
const FrontEndEffects* FakeEffects() { return &kFakeEffects; }

FrontEnd FakeFrontEnd() {
  // Drops all files, answers and log lines set earlier, so scripting has to come after this call.
  g_world = FakeWorld();
  FrontEnd fe{};
  fe.Fx = &kFakeEffects;
  fe.Frame = reinterpret_cast<void*>(intptr_t(4660));
  fe.Hook = reinterpret_cast<void*>(intptr_t(4661));
  fe.ToolsFolder = "C:\\Tools\\";
  fe.Path = "C:\\media";
  fe.X = fe.Y = 100;
  return fe;
}

std::vector<std::string> TakeLog() {
  std::vector<std::string> log;
  log.swap(g_world.Log);
  return log;
}

void PutFile(const std::string& name, const std::string& content) { g_world.Files[name] = content; }

void PutPlayerProgram(const std::string& name, const std::string& command, const char* magic) {
  std::string exe(1300, 'M');
  // The magic must be four characters long for the file to stay 1300 bytes.
  exe.replace(1234, 4, magic);
  PutFile(name, exe);
  const size_t length = 512;
  std::vector<u16> block = {u16(length)};
  // The command may have at most 512 characters, or the padding length wraps. The block is a
  // length, 512 characters and 15 zero lengths for empty strings, 528 units in all.
  for (char c : command + std::string(length - command.size(), '~')) block.push_back(u16(c));
  block.insert(block.end(), 15, 0);
  g_world.StringBlocks[name] = block;
}
