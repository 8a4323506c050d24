// The list file editor (template LISTFILE): opens a list file, or makes a new list from the
// selected media files, lets the user order the entries and set each entry's start, end and
// loop switches, and writes the list. A list file is text, one input per line; the media
// library reads it as one input. This is the editor's Windows-free core: the window layer
// (list_edit_win.h) only moves the lines and fields in and out of the controls.
#ifndef FRONTEND_LIST_EDIT_H
#define FRONTEND_LIST_EDIT_H

#include <stddef.h>

#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "qor_types.h"

// The files the editor reads and writes. The program fills it with the library's file calls;
// tests with files in memory.
struct ListFileStore {
  // The full path of a name; a relative name lies in folder.
  std::string (*FullName)(const std::string& name, const std::string& folder);
  // The whole file; false when it cannot be opened or read, or is larger than
  // kListFileLargest.
  bool (*Read)(const std::string& name, std::string* bytes);
  // Writes bytes to a new temporary file beside name and renames it over name, so that a
  // failure leaves the old file as it was; false on failure.
  bool (*Replace)(const std::string& name, const std::string& bytes);
};

// Larger files are no list anyone wrote by hand or with the editor.
const size_t kListFileLargest = size_t(16) << 20;
// The longest line the media library reads from a list file.
const size_t kListFileLineChars = 128;
// The longest text of a switch field that goes into a line.
const size_t kListEditFieldChars = 31;

// The switch fields 500, 501 and 502: the start frame (negative: milliseconds), the end and
// the times to loop, written upper case in this order.
enum ListEditField : u32 { kFieldStart, kFieldEnd, kFieldLoop, kListEditFieldCount };
extern const char kListEditSwitchLetters[kListEditFieldCount];

struct ListEditor {
  FrontEnd* Fe;
  const ListFileStore* Store;
  void* Window;        // the editor while it shows: owner of its boxes and file dialogs
  std::string Name;    // the list file; empty for a new list
  std::string Folder;  // the list's folder, ending in a backslash
  bool Changed;
  std::vector<std::string> Lines;  // as the list box shows them
  s32 Selected;                    // the selected line, -1 for none
  std::string Fields[kListEditFieldCount];
  std::string Title;
};

// Runs the editor's window modally.
using ListEditRunner = void (*)(ListEditor* editor);

// Opens the editor on the list text (the selection, or the start-up name) with the changed
// flag cleared: a list file, or a new list of the media names; an empty text gives an empty
// editor.
void ListEditShow(FrontEnd& fe, const std::string& listText, const ListFileStore& store,
                  ListEditRunner run);

void ListEditLoad(ListEditor* e, const std::string& listText);
// Writes the list under its name; false (the user told why) when it could not be written.
bool ListEditSave(ListEditor* e);
// Asks for the list's name with the Save dialog; true when one was chosen.
bool ListEditAskName(ListEditor* e);
// "Add...": the chosen files appended at the end.
void ListEditAdd(ListEditor* e);
// Selects a line (-1 none) and fills the fields with its switches.
void ListEditSelect(ListEditor* e, s32 index);
void ListEditShowFields(ListEditor* e);
// The fields into the selected line: its S, E and L switches replaced by the fields' values.
void ListEditUpdateLine(ListEditor* e);
// " /" and the letter and the field's trimmed text (at most kListEditFieldChars), when that
// is not empty.
void ListEditAppendField(char letter, const std::string& field, std::string* line);

// The names of the list sorted by ListEditCompare, each written as "name" and a blank, when
// there are at least `minimum`; else the list as it is.
std::string ListEditSortNames(const std::string& list, size_t minimum);
// Byte by byte, letters a to z as upper case, a prefix before the longer name: below 0, 0 or
// above 0.
int ListEditCompare(const std::string& a, const std::string& b);

// A button of the editor, or its close box (2); true when the editor is to close.
bool ListEditCommand(ListEditor* e, int id);

// The lines of a list file, each without its CR LF or LF; a line is never cut.
std::vector<std::string> ListEditSplitLines(const std::string& bytes);
// The bytes of a list file: each line ended by CR LF, the list's folder in front of a line
// without a backslash or colon. Comment lines ('#') and empty lines stay as they are.
std::string ListEditFileBytes(const std::vector<std::string>& lines, const std::string& folder);

#endif
