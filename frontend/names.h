// File-name operations of the front end, shared by the tool dialogs. A name list has the form
// of the Open dialog's file-name box: names separated by blanks, each in double quotes when it
// holds a blank; one name typed without quotes may hold blanks.
#ifndef FRONTEND_NAMES_H
#define FRONTEND_NAMES_H

#include <string>
#include <vector>

#include "qor_types.h"

// Kinds of output file: a default extension and a Save-dialog filter each.
enum FileKind : u32 {
  kKindVexa,
  kKindPlimmer,
  kKindList,
  kKindAvi,
  kKindWav,
  kKindFlc,
  kKindBmp,
  kKindGif,
  kKindJpg,
  kKindTga,
  kKindTif,
  kKindPcx,
  kKindPng,
  kKindExe,
  kKindScr,
  kKindNone,
  kFileKindCount
};

struct FileKindInfo {
  const char* Extension;    // without the dot; empty for kKindNone
  const char* Description;  // null for kKindNone (no filter)
  const char* Pattern;
};
extern const FileKindInfo kFileKinds[kFileKindCount];

// The Save-dialog filter of a kind (its pair, then all files); empty for kKindNone.
std::vector<std::string> FrontEndKindFilter(FileKind kind);
// The six pairs of the main window and of every input browse (filter index 1 to 6).
std::vector<std::string> FrontEndMainFilter();
// A filter as the common dialogs take it: each text ended by a zero byte, then one more.
std::string FrontEndFilterText(const std::vector<std::string>& pairs);

// Position of the dot starting the extension of the last component (components end at '\'
// or ':'), or the length of the name when it has none.
size_t FrontEndFindExtension(const std::string& name);
// Replaces the extension of the last component, or appends one; an empty extension removes
// it.
void FrontEndSetExtension(std::string* name, const std::string& extension);
// Whether the extension of text, a closing double quote ignored, is ext (".LST" and the like)
// without regard to case.
bool FrontEndExtensionIs(const std::string& text, const char* ext);
// ".LST" or ".LIST": a list file for the front end.
bool FrontEndIsListName(const std::string& text);

// Whether two folders are the same, without regard to ASCII case, with or without a trailing
// backslash (a drive's root keeps its own).
bool FrontEndSameFolder(const std::string& a, const std::string& b);
// Only the file part when the name lies in folder, else the whole name.
std::string FrontEndMakeRelative(const std::string& name, const std::string& folder);
// A relative name joined to folder; a name starting with '\' or with a drive letter as it is.
std::string FrontEndJoinFolder(const std::string& folder, const std::string& name);
// text without each `mark` and the decimal digits after it ('|' and ':' take offsets out).
std::string FrontEndStripOffsets(const std::string& text, char mark);
// The name, in double quotes when it holds a blank.
std::string FrontEndQuoteName(const std::string& name);
// Takes the next name of list into out. Leading blanks and control bytes are skipped; a name
// in double quotes runs to the closing quote (an unclosed one to the end), quotes dropped; an
// unquoted name is the whole rest, blanks inside included. Returns where the next name
// starts, or null (out empty) when no name is left or list is null.
const char* FrontEndNextName(const char* list, std::string* out);
// The non-empty names of a list, in order.
std::vector<std::string> FrontEndSplitNames(const std::string& list);
// Names chosen together in one folder as a list: each quoted and followed by a blank, with
// the folder in front unless it is `path`.
std::string FrontEndMultiSelectToList(const std::string& folder,
                                      const std::vector<std::string>& names,
                                      const std::string& path);
// "New_" in front of the file part of the name.
std::string FrontEndNewPrefixed(const std::string& name);
// The output name of a kind: its extension, every '?' taken out (a sequence pattern becomes a
// plain name), and "New_" in front of the file part when that gives the name itself.
void FrontEndOutputName(std::string* name, FileKind kind);
// The text with blanks trimmed at both ends (the library's rule of a blank).
std::string FrontEndTrimmed(const std::string& text);

#endif
