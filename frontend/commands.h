// The command lines of every program the front end starts, and the lines it sends to the
// batch editor instead. tools is the front end's own folder, ending in a backslash; every
// program path is quoted, so a folder with a blank cannot start another program. Switch
// strings begin with a blank when not empty and go in unchanged; owner is the "/#" number.
#ifndef FRONTEND_COMMANDS_H
#define FRONTEND_COMMANDS_H

#include <string>
#include <vector>

#include "frontend/names.h"
#include "qor_types.h"

enum ToolFamily : u32 { kFamilyVexa, kFamilyPlimmer };

// Plain play: list is " \"name\"" per name.
std::string CommandPlainPlay(const std::string& tools, ToolFamily family, const std::string& list,
                             s32 owner);
// "&Play" of the player options dialogs: the list goes between blanks when it begins with a
// double quote, else between double quotes.
std::string CommandPlayerOptions(const std::string& tools, ToolFamily family,
                                 const std::string& list, const std::string& switches, s32 owner);
// inOut: the dialog's input and output names, each quoted when it holds a blank.
std::string CommandCompressor(const std::string& tools, ToolFamily family, const std::string& inOut,
                              const std::string& switches, const std::string& hint, s32 owner);
std::string CommandMixer(const std::string& tools, ToolFamily family, const std::string& video,
                         const std::string& sound, const std::string& output,
                         const std::string& switches, s32 owner);
std::string CommandConverter(const std::string& tools, const std::string& input,
                             const std::string& output, const std::string& switches, s32 owner);
// templateName: "VexaPlay", "PlimPlw", "PlimPw6" or "PlimPly". The inputs lose their
// "|offset" parts.
std::string CommandExeBuilder(const std::string& tools, const std::string& templateName,
                              const std::string& output, const std::string& playerSwitches,
                              bool overwrite, const std::string& inputList, s32 owner);
std::string CommandExeBuilderList(const std::string& tools, const std::string& templateName,
                                  s32 owner);
std::string CommandAnalyzer(const std::string& tools, const std::string& name, s32 offset);
std::string CommandFileInfo(const std::string& tools, const std::string& name, s32 owner);
std::string CommandSystemInfo(const std::string& tools, s32 owner);
// The batch editor on the selected job lists (each name in double quotes), and started empty
// to receive jobs.
std::string CommandBatchEditor(const std::string& tools, const std::vector<std::string>& names,
                               s32 owner);
std::string CommandBatchEditorDefault(const std::string& tools, s32 owner);

// The compressors' hint argument: empty without a hint file.
std::string HintArgument(const std::string& hintFile);

// Batch lines. The first line of every job group names the folder; job lines carry no "/#".
std::string BatchLineFolder(const std::string& path);
std::string BatchLineCompressor(ToolFamily family, const std::string& inOut,
                                const std::string& switches, const std::string& hint);
// One job of batch mode (names quoted here when they hold a blank).
std::string BatchLineCompressorJob(ToolFamily family, const std::string& input,
                                   const std::string& output, const std::string& switches,
                                   const std::string& hint);
std::string BatchLineMixer(ToolFamily family, const std::string& video, const std::string& sound,
                           const std::string& output, const std::string& switches);
std::string BatchLineConverter(const std::string& input, const std::string& output,
                               const std::string& switches);
std::string BatchLineConverterJob(const std::string& input, const std::string& output,
                                  const std::string& switches);
// The one-job line of the EXE builder, the only line that is not trimmed.
std::string BatchLineExeBuilder(const std::string& tools, const std::string& templateName,
                                const std::string& output, const std::string& playerSwitches,
                                bool overwrite, const std::string& inputList);
std::string BatchLineExeBuilderJob(const std::string& tools, const std::string& templateName,
                                   const std::string& output, const std::string& playerSwitches,
                                   bool overwrite, const std::string& input);

// The output of one input in batch mode: the folder and the input's file name, given the
// tool's kind, made relative to path.
std::string BatchModeOutput(const std::string& folder, const std::string& input, FileKind kind,
                            const std::string& path);

#endif
