/*
 * Joins arguments into command text and returns it; no state is kept between calls. The Command
 * functions give a whole command line, with the program's quoted path and, except for the
 * analyzer, the owner number. The BatchLine functions give the same work as a bare program name
 * and its arguments, without folder or owner. A dialog's start picks one form or the other once
 * the user has chosen between running and batching. BatchModeOutput prepares the output name that
 * goes into a batch job line.
 */
#include "frontend/commands.h"

#include <string.h>

namespace {

// No separator is put between folder and file, which is why tools has to end in a backslash.
std::string Program(const std::string& tools, const char* file) {
  return "\"" + tools + file + "\"";
}

// Brings its own leading blank, so it can follow the last argument directly; 5 gives " /#5".
std::string Owner(s32 owner) { return " /#" + std::to_string(owner); }

// Adds quotes without looking at the text, so a name that already has them would get a second
// pair. Use it on bare names only.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

const char* PlayerFile(ToolFamily family) {
  return family == kFamilyVexa ? "VexaPlay.exe" : "PlimPlw.exe";
}

std::string TemplatePath(const std::string& tools, const std::string& templateName) {
  return FrontEndQuoteName(tools + templateName + ".exe");
}

}  // namespace

std::string CommandPlainPlay(const std::string& tools, ToolFamily family, const std::string& list,
                             s32 owner) {
  return Program(tools, PlayerFile(family)) + " " + list + " /!" + Owner(owner) + " ";
}

std::string CommandPlayerOptions(const std::string& tools, ToolFamily family,
                                 const std::string& list, const std::string& switches, s32 owner) {
  // A list that starts with a quote is taken as already quoted throughout; anything else is
  // wrapped as one name, and an empty list becomes an empty pair of quotes. A list in the form
  // CommandPlainPlay takes starts with a blank, so it would be wrapped a second time here.
  const char quote = !list.empty() && list[0] == '"' ? ' ' : '"';
  return Program(tools, PlayerFile(family)) + " " + quote + list + quote + " " + switches +
         Owner(owner) + " ";
}

// inOut is not quoted here: CompressorGather has already quoted its two names where they need it,
// and another pair would merge them into one argument.
std::string CommandCompressor(const std::string& tools, ToolFamily family, const std::string& inOut,
                              const std::string& switches, const std::string& hint, s32 owner) {
  return Program(tools, family == kFamilyVexa ? "Vexa.EXE" : "Plim.EXE") + " " + inOut + " " +
         switches + " " + hint + Owner(owner);
}

// The three names must arrive without quotes. They are told apart by position alone: video, sound,
// output.
std::string CommandMixer(const std::string& tools, ToolFamily family, const std::string& video,
                         const std::string& sound, const std::string& output,
                         const std::string& switches, s32 owner) {
  return Program(tools, family == kFamilyVexa ? "VexaMix.EXE" : "PlimMix.EXE") + " " +
         Quoted(video) + " " + Quoted(sound) + " " + Quoted(output) + " " + switches + Owner(owner);
}

std::string CommandConverter(const std::string& tools, const std::string& input,
                             const std::string& output, const std::string& switches, s32 owner) {
  return Program(tools, "VexaConv.EXE") + " " + Quoted(input) + " " + Quoted(output) + " " +
         switches + Owner(owner);
}

// The input list comes last, after the owner number, and keeps whatever quotes it arrived with;
// only the offsets are taken out.
std::string CommandExeBuilder(const std::string& tools, const std::string& templateName,
                              const std::string& output, const std::string& playerSwitches,
                              bool overwrite, const std::string& inputList, s32 owner) {
  return Program(tools, "QOR2EXE.EXE") + " " + Quoted(tools + templateName + ".exe") + " " +
         Quoted(output) + " " + playerSwitches + " " + (overwrite ? "/o" : "") + Owner(owner) +
         " " + FrontEndStripOffsets(inputList, '|');
}

// Here the template is itself the program started, not an argument of the EXE builder.
std::string CommandExeBuilderList(const std::string& tools, const std::string& templateName,
                                  s32 owner) {
  return Program(tools, templateName.c_str()) + " /?" + Owner(owner);
}

// Name and offset share one pair of quotes, so a name with a blank stays one argument: a.qv at 128
// gives "a.qv|128".
std::string CommandAnalyzer(const std::string& tools, const std::string& name, s32 offset) {
  return Program(tools, "QORAna.EXE") + " " + Quoted(name + "|" + std::to_string(offset));
}

std::string CommandFileInfo(const std::string& tools, const std::string& name, s32 owner) {
  return Program(tools, "QORInfo.EXE") + Owner(owner) + " " + Quoted(name);
}

std::string CommandSystemInfo(const std::string& tools, s32 owner) {
  return Program(tools, "QORSIw.EXE") + Owner(owner);
}

// Without names the result is just the program and the owner number.
std::string CommandBatchEditor(const std::string& tools, const std::vector<std::string>& names,
                               s32 owner) {
  std::string command = Program(tools, "QORBatch.EXE");
  for (const std::string& name : names) command += " " + Quoted(name);
  return command + Owner(owner);
}

std::string CommandBatchEditorDefault(const std::string& tools, s32 owner) {
  return Program(tools, "QORBatch.EXE") + " " + Quoted(tools + "Default.qlst") + Owner(owner) +
         " /D";
}

// The star goes inside the quotes, in front of the name: h.txt gives /@"*h.txt".
std::string HintArgument(const std::string& hintFile) {
  return hintFile.empty() ? std::string() : "/@\"*" + hintFile + "\"";
}

std::string BatchLineFolder(const std::string& path) { return "cd " + path; }

// An empty hint or switch string would leave blanks at the end of the line; the trimming removes
// them. inOut has to be quoted already.
std::string BatchLineCompressor(ToolFamily family, const std::string& inOut,
                                const std::string& switches, const std::string& hint) {
  return FrontEndTrimmed(std::string(family == kFamilyVexa ? "Vexa " : "Plim ") + inOut + " " +
                         switches + " " + hint);
}

// Differs from BatchLineCompressor in taking two bare names and quoting them itself.
std::string BatchLineCompressorJob(ToolFamily family, const std::string& input,
                                   const std::string& output, const std::string& switches,
                                   const std::string& hint) {
  return FrontEndTrimmed(std::string(family == kFamilyVexa ? "Vexa " : "Plim ") +
                         FrontEndQuoteName(input) + " " + FrontEndQuoteName(output) + " " +
                         switches + " " + hint);
}

std::string BatchLineMixer(ToolFamily family, const std::string& video, const std::string& sound,
                           const std::string& output, const std::string& switches) {
  return FrontEndTrimmed(std::string(family == kFamilyVexa ? "VexaMix " : "PlimMix ") +
                         FrontEndQuoteName(video) + " " + FrontEndQuoteName(sound) + " " +
                         FrontEndQuoteName(output) + " " + switches);
}

std::string BatchLineConverter(const std::string& input, const std::string& output,
                               const std::string& switches) {
  return FrontEndTrimmed("VexaConv " + FrontEndQuoteName(input) + " " + FrontEndQuoteName(output) +
                         " " + switches);
}

// Can share the single-job line because BatchLineConverter quotes its names itself, whereas the
// compressor's inOut arrives ready made.
std::string BatchLineConverterJob(const std::string& input, const std::string& output,
                                  const std::string& switches) {
  return BatchLineConverter(input, output, switches);
}

std::string BatchLineExeBuilder(const std::string& tools, const std::string& templateName,
                                const std::string& output, const std::string& playerSwitches,
                                bool overwrite, const std::string& inputList) {
  return "Qor2Exe " + TemplatePath(tools, templateName) + " " + FrontEndQuoteName(output) + " " +
         playerSwitches + " " + (overwrite ? "/o " : "") + FrontEndStripOffsets(inputList, '|');
}

// Takes one bare name and quotes it, but strips no offset, so a "|offset" part would stay in the
// line.
std::string BatchLineExeBuilderJob(const std::string& tools, const std::string& templateName,
                                   const std::string& output, const std::string& playerSwitches,
                                   bool overwrite, const std::string& input) {
  return FrontEndTrimmed("Qor2Exe " + TemplatePath(tools, templateName) + " " +
                         FrontEndQuoteName(output) + " " + playerSwitches + " " +
                         (overwrite ? "/o " : "") + FrontEndQuoteName(input));
}

// Folder C:\out with input D:\in\a.avi gives C:\out\a.avi, which then gets the name for its kind
// and is made relative to path.
std::string BatchModeOutput(const std::string& folder, const std::string& input, FileKind kind,
                            const std::string& path) {
  // The input's file part only: an input named with its own folder still lands in `folder`.
  std::string output = folder;
  // The empty test has to come first, since back() of an empty string is undefined.
  if (output.empty() || output.back() != '\\') output += "\\";
  // The colon counts as well, so that D:a.avi gives a.avi.
  const size_t file = input.find_last_of("\\:");
  output += file == std::string::npos ? input : input.substr(file + 1);
  FrontEndOutputName(&output, kind);
  return FrontEndMakeRelative(output, path);
}
