// Starting the tools: the launcher of the tool dialogs' main buttons, the main window's own
// launches (analyzer, file and system information), the compressors' hint file and the link
// to the batch editor, which takes the same jobs as text lines.
#ifndef FRONTEND_LAUNCHER_H
#define FRONTEND_LAUNCHER_H

#include <string>

#include "frontend/front_end.h"
#include "qor_types.h"

// The batch editor is the top-level window with this title that answers the identification
// message (a private application message, wParam and lParam 0) with this value. Job lines
// reach it as WM_COPYDATA with this data kind and the text with its terminator; its answer
// is non-zero once it has taken the line.
#define BATCH_EDITOR_TITLE "QOR Batch Editor"
const u32 kBatchIdentifyMessage = 0x8000 + 0x0B17;  // WM_APP + 0xB17
const u32 kBatchIdentifyReply = 0x51424544;         // "QBED"
const u32 kBatchLineDataKind = 1;
// How long the front end waits for the batch editor's window, and for it to take a line.
const u32 kBatchWaitMs = 1000;

// The longest command line a program can be started with (terminator included).
const size_t kCommandLineLimit = 32767;

enum LaunchResult { kLaunchStarted, kLaunchFailed, kLaunchTooLong };
// Starts the command with fe.Path as the program's current folder. A command too long to start
// is refused with a box (kLaunchTooLong); a failed start is for the caller to report.
LaunchResult LaunchStart(FrontEnd& fe, const std::string& command);

// A tool dialog's main button: with Shift or Ctrl held the command (without its "/#") is shown
// and put on the clipboard; otherwise it is started, or "Error loading the <caption>." shown.
void LaunchRun(FrontEnd& fe, const std::string& command, const char* caption);
void LaunchCopyToClipboard(FrontEnd& fe, const std::string& text);

// The running batch editor (brought to the front), started once with its default list when
// none answers; null when none answered within kBatchWaitMs.
void* LaunchFindBatchEditor(FrontEnd& fe);
// Sends one line to the batch editor; false when there is none or it did not take the line
// (the caller may then drop the rest of its lines).
bool LaunchSendBatchLine(FrontEnd& fe, const std::string& line);
// The main window's "Batch" button: a selection that ends in a job list (".qlst") opens in the
// batch editor, every name of it; else the batch editor is found or started.
void LaunchBatchEditor(FrontEnd& fe, const std::string& selection);

void LaunchAnalyzer(FrontEnd& fe, const std::string& selection);
void LaunchFileInfo(FrontEnd& fe, const std::string& selection);
void LaunchSystemInfo(FrontEnd& fe);

// The compressors' hint argument: empty for an empty hint, else the hint written into a new
// temporary file (which stays). False, after telling the user, when the file cannot be made:
// the tool is then not started.
bool LaunchHintArgument(FrontEnd& fe, const std::string& hintText, std::string* argument);

#endif
