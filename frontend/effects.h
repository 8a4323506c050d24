// Every effect of the front end outside its own memory goes through one record of functions:
// message boxes, the common dialogs, the shell, starting programs, the keyboard, the clock and
// the date, temporary files, the clipboard, the profile, the batch editor's window and the
// files it identifies. The program fills it with the Windows calls (win_effects.h); tests fill
// it with scripted answers and a log, so no test opens a web page or starts a real program.
#ifndef FRONTEND_EFFECTS_H
#define FRONTEND_EFFECTS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "common/version_reminder.h"
#include "qor_types.h"

// Message box buttons and icons, and the answers, with the values Windows gives them.
enum : u32 {
  kBoxOk = 0x0,
  kBoxYesNoCancel = 0x3,
  kBoxYesNo = 0x4,
  kBoxIconError = 0x10,
  kBoxIconQuestion = 0x20,
  kBoxIconInfo = 0x40,
};
enum : s32 { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

// An Open or Save dialog to run.
struct FileDialogRequest {
  void* Owner;
  std::string Title;
  std::vector<std::string> Filter;  // description, pattern, description, pattern, ...
  u32 FilterIndex;                  // 1 for the first pair
  std::string Folder;               // shown first
  std::string Name;                 // the proposed name (Save)
  std::string DefaultExtension;
  bool MultiSelect;
};

struct FrontEndEffects {
  // The answer (kAnswer...); style is a button set ORed with an icon.
  s32 (*MessageBox)(void* owner, const std::string& text, const char* caption, u32 style);
  // Posts one of the main window's own messages (FrontEndMessage) with a fixed text or null.
  void (*PostToMainWindow)(u32 message, const char* text);
  // One chosen file gives its full path; several give the folder, then each file name.
  bool (*OpenFiles)(const FileDialogRequest& request, std::vector<std::string>* chosen);
  bool (*SaveFile)(const FileDialogRequest& request, std::string* name);
  bool (*ChooseFolder)(void* owner, const std::string& title, std::string* folder);
  // The shell's verb (null: its default verb) on a file or a web address; true when it ran.
  bool (*ShellOpen)(void* owner, const char* verb, const std::string& target,
                    const std::string& folder);
  // Starts a program from its command line with folder as its current folder.
  bool (*StartProcess)(const std::string& commandLine, const std::string& folder);
  bool (*ShiftOrCtrlDown)();
  CalendarDate (*LocalDate)();
  // A new file in the system's temporary folder holding text; its path.
  bool (*WriteTempFile)(const std::string& text, std::string* path);
  void (*CopyToClipboard)(void* owner, const std::string& text);
  // A key of the profile section; at most bufferSize - 1 characters.
  std::string (*ProfileRead)(const char* key, const char* defaultValue, size_t bufferSize);
  void (*ProfileWrite)(const char* key, const std::string& value);
  // The next top-level window with that title after `after` (null: the first), or null.
  void* (*FindTopWindow)(void* after, const char* title);
  // Sends a message (wParam and lParam 0) waiting at most timeoutMs; false when it timed out
  // or the window is gone.
  bool (*SendQuery)(void* window, u32 message, u32 timeoutMs, intptr_t* reply);
  // Sends text (with its terminator) as WM_COPYDATA from the window `from`; as SendQuery.
  bool (*SendCopyData)(void* window, void* from, u32 dataKind, const std::string& text,
                       u32 timeoutMs, intptr_t* reply);
  void (*BringToForeground)(void* window);
  u32 (*TimerRead)();  // milliseconds
  void (*Sleep)(u32 ms);
  // Up to count bytes of the file from offset (shared reading); -1 when it cannot be opened.
  s32 (*ReadFileBytes)(const std::string& name, u64 offset, u8* out, u32 count);
  bool (*FileExists)(const std::string& name);
  // The string-table block of strings 16 to 31 (else the one of 0 to 15) of a program file
  // loaded as data, as 16-bit units; false when the file has neither.
  bool (*ReadStringBlock)(const std::string& programFile, std::vector<u16>* units);
  void (*ShowWaitCursor)();
  void (*SetCurrentFolder)(const std::string& folder);
  // Closes the main window the way its Close button does.
  void (*CloseMainWindow)();
};

#endif
