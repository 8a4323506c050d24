/*
 * Starts the tools as separate processes and hands job lines to the batch editor. The starts go
 * through LaunchStart, which shows its own box for an overlong command, so callers report only
 * kLaunchFailed and one failure never brings two boxes. For a job line the editor's window is
 * found or started first, and the line is then sent to that window.
 */
#include "frontend/launcher.h"

#include <vector>

#include "frontend/commands.h"
#include "frontend/file_dialogs.h"
#include "frontend/identify.h"
#include "frontend/names.h"
#include "frontend/play.h"
#include "qorutil.h"

namespace {

const u32 kPollMs = 10;
const u32 kQueryLimitMs = 250;
const char kSchedulerError[] = "Error loading the QOR scheduler.";
const char kTooLongMessage[] =
    "This command is too long to start. Select fewer files, or files with shorter names.";
const char kHintFileError[] = "The hint file could not be written to the temporary folder.";

s32 Owner(const FrontEnd& fe) { return FrontEndWindowNumber(fe.Frame); }

// The command without its "/#" switch, as the library's switch reader takes it out.
std::string WithoutOwnerSwitch(const std::string& command) {
  // The switch reader changes its line in place, so it gets a writable, terminated copy. A value
  // cannot be longer than the line it comes from, so a buffer of that size holds it.
  std::vector<char> line(command.begin(), command.end());
  line.push_back(0);
  std::vector<char> value(line.size());
  GetSwitchStr(line.data(), '#', value.data(), "");
  return line.data();
}

// The unsigned difference stays right when the timer wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
u32 Elapsed(const FrontEndEffects& fx, u32 since) { return fx.TimerRead() - since; }

}  // namespace

LaunchResult LaunchStart(FrontEnd& fe, const std::string& command) {
  // The limit counts the terminator, so 32766 characters still start and 32767 are refused.
  if (command.size() >= kCommandLineLimit) {
    FrontEndTell(fe, kTooLongMessage);
    return kLaunchTooLong;
  }
  return fe.Fx->StartProcess(command, fe.Path) ? kLaunchStarted : kLaunchFailed;
}

void LaunchRun(FrontEnd& fe, const std::string& command, const char* caption) {
  const FrontEndEffects& fx = *fe.Fx;
  if (fx.ShiftOrCtrlDown()) {
    const std::string shown = WithoutOwnerSwitch(command);
    fx.MessageBox(fe.Frame, shown, (std::string(caption) + " command:").c_str(),
                  kBoxOk | kBoxIconInfo);
    LaunchCopyToClipboard(fe, shown);
    return;
  }
  if (LaunchStart(fe, command) == kLaunchFailed)
    FrontEndTell(fe, "Error loading the " + std::string(caption) + ".");
}

void LaunchCopyToClipboard(FrontEnd& fe, const std::string& text) {
  fe.Fx->CopyToClipboard(fe.Frame, text);
}

void* LaunchFindBatchEditor(FrontEnd& fe) {
  const FrontEndEffects& fx = *fe.Fx;
  const u32 start = fx.TimerRead();
  void* last = nullptr;
  bool started = false;
  // Each pass walks the windows with the title, resuming behind the last one that did not identify
  // itself. Once a pass runs out of windows, the editor is started if that has not been tried, and
  // after a short sleep the walk begins again, which lets a new editor's window turn up.
  for (u32 elapsed; (elapsed = Elapsed(fx, start)) < kBatchWaitMs;) {
    void* window = fx.FindTopWindow(last, BATCH_EDITOR_TITLE);
    if (window) {
      last = window;
      // The loop condition keeps left above 0. At 900 ms elapsed the query may take 100 ms, not
      // 250, so a window that hangs cannot stretch the whole wait.
      const u32 left = kBatchWaitMs - elapsed;
      intptr_t reply = 0;
      if (fx.SendQuery(window, kBatchIdentifyMessage, left < kQueryLimitMs ? left : kQueryLimitMs,
                       &reply) &&
          u32(reply) == kBatchIdentifyReply) {
        fx.BringToForeground(window);
        return window;
      }
      continue;
    }
    last = nullptr;  // the next pass looks from the first window again
    if (!started) {
      // Set before the start, so a failed start is not tried again on every pass; the loop goes on
      // looking until the time is up.
      started = true;
      if (LaunchStart(fe, CommandBatchEditorDefault(fe.ToolsFolder, Owner(fe))) == kLaunchFailed)
        FrontEndNotice(fe, kSchedulerError);
    }
    fx.Sleep(kPollMs);
  }
  return nullptr;
}

bool LaunchSendBatchLine(FrontEnd& fe, const std::string& line) {
  void* editor = LaunchFindBatchEditor(fe);
  if (!editor) return false;
  const FrontEndEffects& fx = *fe.Fx;
  // The clock starts afresh here, so finding the editor and sending the line can together take
  // about two seconds.
  const u32 start = fx.TimerRead();
  for (u32 elapsed; (elapsed = Elapsed(fx, start)) < kBatchWaitMs;) {
    // A send that times out is not repeated: the editor may still take that one.
    intptr_t reply = 0;
    if (!fx.SendCopyData(editor, fe.Frame, kBatchLineDataKind, line, kBatchWaitMs - elapsed,
                         &reply))
      return false;
    // A zero reply means the line was not taken, so sending it again cannot enter it twice.
    if (reply != 0) return true;
    fx.Sleep(kPollMs);
  }
  return false;
}

void LaunchBatchEditor(FrontEnd& fe, const std::string& selection) {
  // The whole selection counts: it ends in a job list (its closing quote ignored), and every
  // name of it goes to the editor, each in its own quotes so that no name can end another's.
  const std::string text = FrontEndTrimmed(selection);
  if (text.empty() || !FrontEndExtensionIs(text, ".QLST")) {
    LaunchFindBatchEditor(fe);
    return;
  }
  const std::vector<std::string> names = FrontEndSplitNames(text);
  // One refused name stops the launch before anything starts, so the editor never gets part of a
  // selection.
  for (const std::string& name : names)
    if (!FrontEndCheckNameField(fe, name)) return;
  if (LaunchStart(fe, CommandBatchEditor(fe.ToolsFolder, names, Owner(fe))) == kLaunchFailed)
    FrontEndNotice(fe, kSchedulerError);
}

void LaunchAnalyzer(FrontEnd& fe, const std::string& selection) {
  const std::vector<std::string> names = FrontEndSplitNames(selection);
  if (names.size() != 1) {
    FrontEndTell(fe, names.empty() ? kNoFileMessage : kOneFileOnlyMessage);
    return;
  }
  // FrontEndIdentify takes a list, so the name is quoted again to stay one name. The call also
  // sets fe.EmbeddedOffset, which the command below needs; it is 0 for a plain video file.
  const VideoKind kind = FrontEndIdentify(fe, "\"" + names[0] + "\"", true);
  if (kind == kVideoOldVexa) return;
  if (kind == kVideoNone) {
    FrontEndTell(fe, "You can only analyze Vexa or Plimmer video files.");
    return;
  }
  if (LaunchStart(fe, CommandAnalyzer(fe.ToolsFolder, names[0], fe.EmbeddedOffset)) ==
      kLaunchFailed)
    FrontEndNotice(fe, "Error loading QORAna.");
}

void LaunchFileInfo(FrontEnd& fe, const std::string& selection) {
  const std::vector<std::string> names = FrontEndSplitNames(selection);
  if (names.empty()) {
    FrontEndTell(fe, kNoFileMessage);
    return;
  }
  for (const std::string& name : names) {
    // One process per name, stopping at the first that does not start: if the third of five fails,
    // two are already running and the last two are not tried.
    const LaunchResult result = LaunchStart(fe, CommandFileInfo(fe.ToolsFolder, name, Owner(fe)));
    if (result == kLaunchStarted) continue;
    if (result == kLaunchFailed) FrontEndNotice(fe, "Error loading QORInfo.");
    return;
  }
}

void LaunchSystemInfo(FrontEnd& fe) {
  if (LaunchStart(fe, CommandSystemInfo(fe.ToolsFolder, Owner(fe))) == kLaunchFailed)
    FrontEndNotice(fe, "Error loading QOR system info.");
}

bool LaunchHintArgument(FrontEnd& fe, const std::string& hintText, std::string* argument) {
  // Cleared first, so a failure cannot leave the caller with an earlier hint's argument.
  argument->clear();
  if (hintText.empty()) return true;
  std::string path;
  if (!fe.Fx->WriteTempFile(hintText, &path)) {
    FrontEndTell(fe, kHintFileError);
    return false;
  }
  *argument = HintArgument(path);
  return true;
}
