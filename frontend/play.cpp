/*
 * Routes the names in the main window's selection to a player, a dialog or the shell, according to
 * the format found in each file. Plain play sorts the names into one list per player, while
 * advanced play demands a single format and opens that player's options dialog. The mixer choice
 * works from the same formats, and the selection check narrows the text to one name or a batch.
 * Identifying with a look inside leaves an offset in the FrontEnd, so advanced play reads it
 * before it identifies the next name.
 */
#include "frontend/play.h"

#include "frontend/commands.h"
#include "frontend/identify.h"
#include "frontend/launcher.h"
#include "frontend/names.h"

namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

// The selection as a list of quoted names: an unquoted text is one name.
std::string AsQuotedList(const std::string& selection) {
  // The first character alone decides: clip one.avi becomes a single quoted name, its space
  // included.
  return !selection.empty() && selection[0] == '"' ? selection : Quoted(selection);
}

VideoKind IdentifyName(FrontEnd& fe, const std::string& name, bool lookInside) {
  return FrontEndIdentify(fe, Quoted(name), lookInside);
}

void OpenThroughShell(FrontEnd& fe, const std::string& name) {
  const FrontEndEffects& fx = *fe.Fx;
  const std::string file = FrontEndJoinFolder(fe.Path, name);
  // If the play verb is refused, the file is tried again with no verb; the notice appears only
  // when both calls fail.
  if (fx.ShellOpen(fe.Frame, "play", file, fe.Path) ||
      fx.ShellOpen(fe.Frame, nullptr, file, fe.Path))
    return;
  FrontEndNotice(fe, "Error opening the file.");
}

void StartPlayer(FrontEnd& fe, ToolFamily family, const std::string& list, const char* failure) {
  // An empty list starts nothing, so FrontEndPlay can call this for both players whatever the
  // selection held.
  if (list.empty()) return;
  const std::string command =
      CommandPlainPlay(fe.ToolsFolder, family, list, FrontEndWindowNumber(fe.Frame));
  if (LaunchStart(fe, command) == kLaunchFailed) FrontEndNotice(fe, failure);
}

}  // namespace

// The extern declarations in the header give these const arrays external linkage; without them
// they would be local to this source.
const char kNoFileMessage[] = "You haven't highlighted a file.";
const char kOneFileOnlyMessage[] =
    "You must only highlight a single file. If you want to process all of the selected files "
    "into one output file, then create a list file first.";

void FrontEndPlay(FrontEnd& fe, const std::string& selection) {
  const std::string text = AsQuotedList(selection);
  if (FrontEndIsListName(text)) {
    if (fe.Dialogs.ListEditor) fe.Dialogs.ListEditor(fe, text);
    return;
  }
  // The names are collected first so that each player starts once: a Vexa, b Plimmer and c Vexa
  // give the lists "a" "c" and "b". Files of other kinds open inside the loop, ahead of both
  // players.
  std::string vexa, plimmer;
  for (const std::string& name : FrontEndSplitNames(text)) {
    const VideoKind kind = IdentifyName(fe, name, false);
    if (kind == kVideoVexa)
      vexa += " " + Quoted(name);
    else if (kind == kVideoPlimmer)
      plimmer += " " + Quoted(name);
    else
      OpenThroughShell(fe, name);
  }
  StartPlayer(fe, kFamilyVexa, vexa, "Error loading the Vexa player.");
  StartPlayer(fe, kFamilyPlimmer, plimmer, "Error loading the Plimmer player.");
}

void FrontEndAdvancedPlay(FrontEnd& fe, const std::string& selection) {
  VideoKind format = kVideoNone;
  bool lastEmbedded = false;
  std::string list;
  for (const std::string& name : FrontEndSplitNames(AsQuotedList(selection))) {
    const VideoKind kind = IdentifyName(fe, name, true);
    // One old Vexa file ends the whole call, whatever names came before it, with no message from
    // here.
    if (kind == kVideoOldVexa) return;
    if (kind != kVideoVexa && kind != kVideoPlimmer) {
      FrontEndTell(fe, "Advanced playback options are only available for Vexa and Plimmer files.");
      return;
    }
    // The first name fixes the format that the later names must match.
    if (format == kVideoNone) format = kind;
    if (kind != format) {
      FrontEndTell(
          fe, "To play multiple files at once, highlight all Vexa files or all Plimmer files.");
      return;
    }
    // The offset belongs to the name just identified: with 4096, demo.exe goes into the list as
    // "demo.exe|4096". After the loop the flag speaks for the last name.
    lastEmbedded = fe.EmbeddedOffset != 0;
    list += " " + Quoted(lastEmbedded ? name + "|" + std::to_string(fe.EmbeddedOffset) : name);
  }
  list = FrontEndTrimmed(list);
  if (list.empty()) {
    FrontEndTell(fe, kNoFileMessage);
    return;
  }
  const bool vexa = format == kVideoVexa;
  const SwitchSlot slot = vexa ? kSwitchVexaPlay : kSwitchPlimPlay;
  auto dialog = vexa ? fe.Dialogs.VexaPlayerOptions : fe.Dialogs.PlimPlayerOptions;
  // A stand-alone player's own switches stand in for the kept ones while its dialog is open.
  const std::string kept = fe.Switches[slot];
  // What the dialog keeps in this slot meanwhile is dropped by the restore below, so the user's
  // own switches survive.
  if (lastEmbedded) fe.Switches[slot] = fe.EmbeddedSwitches;
  if (dialog) dialog(fe, list);
  if (lastEmbedded) fe.Switches[slot] = kept;
}

s32 FrontEndChooseMixer(FrontEnd& fe, const std::string& selection) {
  bool vexa = false, plimmer = false;
  for (const std::string& name : FrontEndSplitNames(selection)) {
    const VideoKind kind = IdentifyName(fe, name, true);
    vexa = vexa || kind == kVideoVexa;
    plimmer = plimmer || kind == kVideoPlimmer;
  }
  // A selection with neither format, or with no names, gets the Vexa mixer without a question.
  if (!plimmer) return 1;
  if (!vexa) return 0;
  return FrontEndAsk(fe, "Do you want to use the Vexa mixer (hit No for the Plimmer Mixer)?",
                     "Vexa or Plimmer Mixer", kBoxYesNo) == kAnswerYes;
}

void FrontEndMixSound(FrontEnd& fe, const std::string& selection) {
  auto dialog = FrontEndChooseMixer(fe, selection) ? fe.Dialogs.VexaMixer : fe.Dialogs.PlimMixer;
  if (dialog) dialog(fe, selection);
}

bool FrontEndCheckSelection(FrontEnd& fe, const std::string& selection, std::string* first,
                            bool* batch) {
  const std::vector<std::string> names = FrontEndSplitNames(selection);
  // Both results are reset before any test, so a false return leaves first empty and batch false.
  if (batch) *batch = false;
  first->clear();
  if (names.size() > 1) {
    // Without a batch pointer the question is skipped. A No falls through to the single-file
    // message, while Cancel returns without one.
    if (batch) {
      const s32 answer = FrontEndAsk(fe,
                                     "You have selected multiple files, do you want to batch "
                                     "process them one by one into separate output files?",
                                     "Batch process?", kBoxYesNoCancel);
      if (answer == kAnswerYes) {
        *batch = true;
        *first = names[0];
        return true;
      }
      if (answer == kAnswerCancel) return false;
    }
    FrontEndTell(fe, kOneFileOnlyMessage);
    return false;
  }
  if (names.empty()) {
    FrontEndTell(fe, kNoFileMessage);
    return false;
  }
  *first = names[0];
  return true;
}

void FrontEndOpenStartupName(FrontEnd& fe) {
  if (fe.StartupName.empty()) return;
  if (FrontEndIsListName(fe.StartupName)) {
    if (fe.Dialogs.ListEditor) fe.Dialogs.ListEditor(fe, fe.StartupName);
    return;
  }
  FrontEndAdvancedPlay(fe, fe.StartupName);
}
