/*
 * Keeps a list file as lines in memory, moves the selected line's switches to and from the edit
 * fields, and writes the lines back. ListEditShow builds the ListEditor, loads it and gives it to
 * the runner; buttons then come in through ListEditCommand, whose true result ends the editor.
 * Names are made relative to Folder on the way in, and ListEditFileBytes puts the folder back on
 * saving. Changed records edits not yet written, and Close asks about them.
 */
#include "frontend/list_edit.h"

#include <algorithm>

#include "frontend/file_dialogs.h"
#include "frontend/list_edit_res.h"
#include "frontend/names.h"
#include "frontend/sequence.h"
#include "frontend/web_pages.h"
#include "qorutil.h"

const char kListEditSwitchLetters[kListEditFieldCount] = {'S', 'E', 'L'};

namespace {

const char kTitlePrefix[] = "List file editor - ";
const char kUntitled[] = "Untitled.lst";
const char kHelpPage[] = "mal";
const char kAddTitle[] = "Choose the files to add...";
const char kSaveTitle[] = "Choose the output list filename...";
const char kNewListName[] = "untitled";
// A list name without an extension gets the one the media library reads lists by.
const char kListExtension[] = ".LST";
// Lists of fewer names keep the order they were selected in.
const size_t kSortMinimum = 3;

void Tell(const ListEditor* e, const std::string& text) {
  // Window is null until the runner sets it; until then the frame window owns the box.
  e->Fe->Fx->MessageBox(e->Window ? e->Window : e->Fe->Frame, text, "Notice...",
                        kBoxOk | kBoxIconError);
}

bool HasSelection(const ListEditor* e) {
  return e->Selected >= 0 && size_t(e->Selected) < e->Lines.size();
}

// The value of a line's switch (empty when it has none), taken out of the line.
std::string TakeSwitch(std::vector<char>* line, char letter) {
  std::vector<char> value(line->size() + 1);
  GetSwitchStr(line->data(), letter, value.data(), "");
  return value.data();
}

std::vector<char> Writable(const std::string& text) {
  std::vector<char> line(text.begin(), text.end());
  line.push_back(0);
  return line;
}

// A line the media library skips: a comment or nothing but blanks. It is kept as written.
bool IsKeptAsWritten(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos || line[first] == '#';
}

// The drive and folder of a full name, with a backslash.
std::string FolderOf(const std::string& fullName) {
  const size_t cut = fullName.find_last_of("\\:");
  std::string folder = cut == std::string::npos ? std::string() : fullName.substr(0, cut + 1);
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder;
}

void SetTitle(ListEditor* e, const std::string& shown) { e->Title = kTitlePrefix + shown; }

void LoadListFile(ListEditor* e, const std::string& name) {
  const std::string full = e->Store->FullName(name, e->Fe->Path);
  e->Folder = FolderOf(full);
  std::string bytes;
  // An unreadable list leaves the editor empty and untitled. Name is cleared so that Close asks
  // for a name before it saves.
  if (!e->Store->Read(full, &bytes)) {
    e->Name.clear();
    SetTitle(e, kUntitled);
    return;
  }
  e->Name = full;
  for (const std::string& line : ListEditSplitLines(bytes))
    e->Lines.push_back(IsKeptAsWritten(line) ? line : FrontEndMakeRelative(line, e->Folder));
  SetTitle(e, full);
}

// A name relative to the browser's folder as the list box shows it: relative to the list's
// folder, which the saved file puts in front of it again.
std::string AsListLine(const ListEditor* e, const std::string& name) {
  return FrontEndMakeRelative(FrontEndJoinFolder(e->Fe->Path, name), e->Folder);
}

void NewList(ListEditor* e, const std::string& names) {
  FrontEnd& fe = *e->Fe;
  // Each name is asked about against the names after it, which a found sequence may take.
  std::vector<SelectionEntry> rest = SelectionEntries(names);
  while (!rest.empty()) {
    const SelectionEntry entry = rest.front();
    // The entry leaves rest before the prompt, which gets only the names after it. As the prompt
    // may take some of those, the loop runs until rest is empty and does not count by index.
    rest.erase(rest.begin());
    std::string name = entry.Name;
    if (!entry.InSequence) SeqDetectPromptInList(fe, &rest, &name);
    e->Lines.push_back(AsListLine(e, name));
  }
  e->Name.clear();
  // A new list is in no file yet, so it counts as changed from the start and closing offers to
  // save it.
  e->Changed = true;
  SetTitle(e, kUntitled);
}

void Swap(ListEditor* e, s32 a, s32 b) {
  // Moving the first line up asks for index -1 and the last line down for one past the end; both
  // do nothing here.
  if (a < 0 || b < 0 || size_t(a) >= e->Lines.size() || size_t(b) >= e->Lines.size()) return;
  std::swap(e->Lines[size_t(a)], e->Lines[size_t(b)]);
  // The selection follows the moved line, so the fields still show the right switches.
  e->Selected = b;
  e->Changed = true;
}

void Remove(ListEditor* e) {
  if (!HasSelection(e)) return;
  e->Lines.erase(e->Lines.begin() + e->Selected);
  e->Changed = true;
  // The selection stays at the same index, now the following line, or moves back if the last line
  // went. With three lines and index 2 it becomes 1; removing the only line gives -1, which clears
  // the fields.
  ListEditSelect(e, std::min(e->Selected, s32(e->Lines.size()) - 1));
}

void Duplicate(ListEditor* e) {
  if (!HasSelection(e)) return;
  const std::string copy = e->Lines[size_t(e->Selected)];
  // The copy goes in at the selected index, so the selection is now on the copy. Its text is the
  // same, and the fields need no refresh.
  e->Lines.insert(e->Lines.begin() + e->Selected, copy);
  e->Changed = true;
}

bool SaveAs(ListEditor* e) { return ListEditAskName(e) && ListEditSave(e); }

// Close and the close box: a changed list is offered for saving first. True when the editor
// closes.
bool Close(ListEditor* e) {
  if (!e->Changed) return true;
  const s32 answer =
      e->Fe->Fx->MessageBox(e->Window, "You have changed this list file, would you like to save it?",
                            "Save?", kBoxYesNoCancel | kBoxIconQuestion);
  if (answer == kAnswerNo) return true;
  // Any other answer keeps the editor open, as do a cancelled name dialog and a failed write
  // below, so the changes are not lost.
  if (answer != kAnswerYes) return false;
  if (e->Name.empty() && !ListEditAskName(e)) return false;
  return ListEditSave(e);
}

void WarnLongLines(const ListEditor* e, const std::string& bytes) {
  size_t longest = 0;
  // Measures the bytes as saved, not the lines as shown: a 40-character line behind a
  // 100-character folder is 140 long and is reported, though the list box shows only 40.
  for (const std::string& line : ListEditSplitLines(bytes)) longest = std::max(longest, line.size());
  if (longest <= kListFileLineChars) return;
  Tell(e, "The list was saved, but it has a line of " + std::to_string(longest) +
              " characters (with its folder). The video tools read at most " +
              std::to_string(kListFileLineChars) +
              " characters of a line, so that entry will not open. Move the files to a folder "
              "with a shorter name, or give the list fewer switches.");
}

}  // namespace

void ListEditShow(FrontEnd& fe, const std::string& listText, const ListFileStore& store,
                  ListEditRunner run) {
  ListEditor e{};
  e.Fe = &fe;
  e.Store = &store;
  e.Selected = -1;
  ListEditLoad(&e, listText);
  ListEditSelect(&e, e.Lines.empty() ? -1 : 0);
  // The editor lives in this call's frame, so the runner may return only when its window no longer
  // uses it.
  run(&e);
}

void ListEditLoad(ListEditor* e, const std::string& listText) {
  e->Lines.clear();
  SetTitle(e, kUntitled);
  // A new or empty list lies in the browser's folder.
  e->Folder = e->Fe->Path;
  if (!e->Folder.empty() && e->Folder.back() != ':' && e->Folder.back() != '\\') e->Folder += '\\';
  const std::string names = ListEditSortNames(listText, kSortMinimum);
  std::string first;
  FrontEndNextName(names.c_str(), &first);
  if (first.empty()) return;
  // Only the first name, after any sorting, decides. If it is a list file, that list is opened and
  // the other names are ignored; otherwise the whole selection makes a new list.
  if (FrontEndIsListName(first))
    LoadListFile(e, first);
  else
    NewList(e, names);
}

// Name must be set beforehand; SaveAs and Close both see to that.
bool ListEditSave(ListEditor* e) {
  const std::string bytes = ListEditFileBytes(e->Lines, e->Folder);
  if (!e->Store->Replace(e->Name, bytes)) {
    Tell(e, "The list file \"" + e->Name +
                "\" could not be written. The list is not saved; a list that was there before "
                "is unchanged.");
    return false;
  }
  SetTitle(e, e->Name);
  // The file is written by now, so the long-line warning below neither marks the list as changed
  // nor makes the save fail.
  e->Changed = false;
  WarnLongLines(e, bytes);
  return true;
}

bool ListEditAskName(ListEditor* e) {
  FrontEnd& fe = *e->Fe;
  std::string name = e->Name;
  if (name.empty()) {
    name = fe.Path;
    if (!name.empty() && name.back() != ':' && name.back() != '\\') name += '\\';
    name += kNewListName;
  }
  if (!FrontEndSaveDialog(fe, &name, kKindList, kSaveTitle, e->Window)) return false;
  // The finder returns the length of the name when there is no extension: dance becomes dance.LST,
  // while dance.txt stays.
  if (FrontEndFindExtension(name) == name.size()) name += kListExtension;
  // Folder is left alone although the new name may lie elsewhere: the lines are still relative to
  // the old folder, and saving must put that one in front of them.
  e->Name = name;
  return true;
}

void ListEditAdd(ListEditor* e) {
  FrontEnd& fe = *e->Fe;
  std::string chosen;
  if (!FrontEndOpenDialog(fe, 1 | kOpenMultiSelect, &chosen, kAddTitle, e->Window)) return;
  for (std::string name : FrontEndSplitNames(ListEditSortNames(chosen, kSortMinimum))) {
    // The prompt may rewrite the name, so the loop works on its own copy.
    SeqDetectPrompt(fe, &name);
    e->Lines.push_back(AsListLine(e, name));
  }
  e->Changed = true;
}

void ListEditSelect(ListEditor* e, s32 index) {
  // An index outside the list means no selection, so callers need not check the range. The fields
  // are filled again either way, to match the new line.
  e->Selected = index >= 0 && size_t(index) < e->Lines.size() ? index : -1;
  ListEditShowFields(e);
}

void ListEditShowFields(ListEditor* e) {
  if (!HasSelection(e)) {
    for (std::string& field : e->Fields) field.clear();
    return;
  }
  // Taking a switch cuts it out of the text, so this works on a copy and the list's line stays
  // whole.
  std::vector<char> line = Writable(e->Lines[size_t(e->Selected)]);
  for (u32 i = 0; i < kListEditFieldCount; ++i)
    e->Fields[i] = TakeSwitch(&line, kListEditSwitchLetters[i]);
}

void ListEditUpdateLine(ListEditor* e) {
  if (!HasSelection(e)) return;
  std::vector<char> line = Writable(e->Lines[size_t(e->Selected)]);
  // All three switches come out before any goes back, which fixes their order and lets an empty
  // field remove its switch. With fields 5, empty and 2, "a.vxa /L2 /S10" becomes "a.vxa /S5 /L2".
  for (char letter : kListEditSwitchLetters) TakeSwitch(&line, letter);
  std::string updated = FrontEndTrimmed(line.data());
  for (u32 i = 0; i < kListEditFieldCount; ++i)
    ListEditAppendField(kListEditSwitchLetters[i], e->Fields[i], &updated);
  e->Lines[size_t(e->Selected)] = updated;
  e->Changed = true;
}

void ListEditAppendField(char letter, const std::string& field, std::string* line) {
  // Trimmed before the cut, so leading blanks do not count towards the 31 characters.
  const std::string text = FrontEndTrimmed(field).substr(0, kListEditFieldChars);
  if (!text.empty()) *line += std::string(" /") + letter + text;
}

std::string ListEditSortNames(const std::string& list, size_t minimum) {
  std::vector<std::string> names = FrontEndSplitNames(list);
  if (names.size() < minimum) return list;
  // Names that differ only in case compare equal, and the stable sort keeps them in the order they
  // were selected.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return ListEditCompare(a, b) < 0;
  });
  std::string sorted;
  for (const std::string& name : names) sorted += "\"" + name + "\" ";
  return sorted;
}

int ListEditCompare(const std::string& a, const std::string& b) {
  auto upper = [](char c) {
    // Compared as unsigned, so bytes above 127 sort after the ASCII letters. Digits have no number
    // value here: clip10 comes before clip2.
    const u8 b = u8(c);
    return b >= 'a' && b <= 'z' ? u8(b - 'a' + 'A') : b;
  };
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const u8 x = upper(a[i]), y = upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool ListEditCommand(ListEditor* e, int id) {
  switch (id) {
    case IDC_LE_ADD:
      ListEditAdd(e);
      break;
    case IDC_LE_REMOVE:
      Remove(e);
      break;
    case IDC_LE_DUPLICATE:
      Duplicate(e);
      break;
    case IDC_LE_MOVE_UP:
      if (HasSelection(e)) Swap(e, e->Selected, e->Selected - 1);
      break;
    case IDC_LE_MOVE_DOWN:
      if (HasSelection(e)) Swap(e, e->Selected, e->Selected + 1);
      break;
    case IDC_LE_SAVE_AS:
      SaveAs(e);
      break;
    case IDC_LE_HELP:
      FrontEndHelpPage(*e->Fe, kHelpPage);
      break;
    case IDC_LE_CLOSE:
    case IDC_TOOL_CANCEL:
      // The Close button and the close box share this path, so neither skips the question about
      // saving; no other command can end the editor.
      return Close(e);
  }
  return false;
}

std::vector<std::string> ListEditSplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    size_t cut = end;
    // Only a CR right before the line's end is dropped, and the start check keeps an empty line
    // from looking at the byte before it. "a\r\n\nb\n" gives a, an empty line and b; the final LF
    // adds no further line.
    if (cut > start && bytes[cut - 1] == '\r') --cut;
    lines.push_back(bytes.substr(start, cut - start));
    start = end + 1;
  }
  return lines;
}

std::string ListEditFileBytes(const std::vector<std::string>& lines, const std::string& folder) {
  std::string bytes;
  for (const std::string& line : lines) {
    // With folder C:\v\, "a.vxa /S5" is written as "C:\v\a.vxa /S5", while "D:\b.vxa" already
    // names its place and stays as it is.
    if (!IsKeptAsWritten(line) && line.find_first_of("\\:") == std::string::npos) bytes += folder;
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}
