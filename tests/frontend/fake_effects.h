// A scripted world for the front end's core: files, program string blocks, the profile, the
// batch editor's windows, a clock that moves by itself, and scripted answers to boxes. Every
// effect the core asks for is written to one log, one line each, so a test compares the log.
#ifndef TESTS_FRONTEND_FAKE_EFFECTS_H
#define TESTS_FRONTEND_FAKE_EFFECTS_H

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "frontend/effects.h"
#include "frontend/front_end.h"

struct FakeWindow {
  std::string Title;
  intptr_t IdentifyReply;
  u32 AppearsAtMs;                   // the window is there from this clock value on
  std::deque<intptr_t> LineReplies;  // answers to WM_COPYDATA, then 1
  bool LinesTimeOut;
};

struct FakeWorld {
  std::vector<std::string> Log;
  std::deque<s32> Answers;                   // boxes take these in order; then OK or Yes
  std::map<std::string, std::string> Files;  // full names, compared without regard to case
  std::map<std::string, std::vector<u16>> StringBlocks;
  std::map<std::string, std::string> Profile;
  std::vector<FakeWindow> Windows;
  std::vector<std::string> Started;  // command lines that started
  std::vector<std::string> Chosen;   // what the Open dialog gives (none: cancelled)
  std::string SaveChoice;            // what the Save dialog gives (empty: cancelled)
  bool StartFails = false;
  bool ShellFails = false;
  bool ShiftDown = false;
  bool TempFileFails = false;
  // A started batch editor's window appears this long after its start (none when negative).
  s64 StartedEditorAppearsAfterMs = -1;
  CalendarDate Today = {2026, 5, 20};
  u32 Now = 0;
  u32 TickMs = 1;                // each clock reading moves the clock on
  void* OpenedWindow = nullptr;  // the window the last box was owned by
};

FakeWorld& World();
const FrontEndEffects* FakeEffects();
// A front end over the fake world: tools in C:\Tools\, browsing C:\media, frame window 4660.
FrontEnd FakeFrontEnd();
// The log lines since the last call, and the log cleared.
std::vector<std::string> TakeLog();
// A file of the fake world.
void PutFile(const std::string& name, const std::string& content);
// A player program of the fake world, 1300 bytes with `magic` at byte 1234, whose string 16
// is `command` padded with '~' to 512 characters (the other strings of its block empty).
void PutPlayerProgram(const std::string& name, const std::string& command, const char* magic);

#endif
