// What every tool dialog of the front end shares, Windows-free: the state of its controls as
// plain values, the reading of a switch string into them and the writing back in a fixed
// order, and the description of a dialog that the window layer (tool_dialog_win.h) runs. A
// dialog's own module says what each control means; the window layer only moves the state in
// and out of the controls.
#ifndef FRONTEND_TOOL_DIALOG_H
#define FRONTEND_TOOL_DIALOG_H

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "qor_types.h"

// The controls a dialog sets and reads, by control id. Only the ids a map holds are touched.
struct DialogControls {
  std::map<int, bool> Checks;        // check boxes and radio buttons
  std::map<int, std::string> Texts;  // edit fields, and labels the dialog rewrites
  std::map<int, s32> Selections;     // combo boxes: the chosen entry (-1: none)
  std::map<int, bool> Enabled;       // controls the dialog enables and disables
  std::map<int, s32> Menus;          // the choice of a button's popup menu, by the button's id
};

bool IsChecked(const DialogControls& c, int id);
// A field's text with blanks trimmed at both ends; empty when the dialog has no such field.
std::string FieldText(const DialogControls& c, int id);
// The chosen entry of a combo box; 0 when none is chosen.
s32 SelectedEntry(const DialogControls& c, int id);
// Checks `checked` (0: none) and unchecks the other boxes of the group.
void CheckOneOf(DialogControls* c, const int* group, size_t count, int checked);
// A box of a group that may be left empty was clicked: a checked box is unchecked, another is
// checked alone.
void ClickInGroup(DialogControls* c, const int* group, size_t count, int clicked);
// The first checked box of the group, as 1 for the first box; 0 when none is checked.
s32 CheckedPlace(const DialogControls& c, const int* group, size_t count);

// A copy of a switch string that the library's getters read. Each read takes its switch out of
// the copy, so a switch read for one control is not seen by the next.
struct SwitchLine {
  explicit SwitchLine(const std::string& switches);
  bool Flag(char letter);
  s32 Number(char letter, s32 fallback);
  // The value of a switch followed by a word (quotes taken off), else fallback.
  std::string Text(char letter, const char* fallback, bool* found = nullptr);
  void Fraction(char letter, s32* num, u32* den, s32 defNum, u32 defDen);
  std::vector<char> Line;
};

// Appends one switch as the dialogs write it: a blank, a slash, the letter and the value.
void AppendSwitch(std::string* out, char letter, const std::string& value = std::string());
// A group of four boxes for the sound formats 8-bit mono, 8-bit stereo, 16-bit mono and 16-bit
// stereo: the /b and /c switches of the first checked one; nothing when none is checked.
void AppendSoundFormat(const DialogControls& c, const int (&group)[4], std::string* out);

// num / den with one decimal, rounded half away from zero (what "%.1f" shows, without the C
// libraries' differing rounding of halves); den 0 counts as 1.
std::string FormatTenths(s32 num, u32 den);

// One row of a dialog's switch table. Decoding and encoding walk the same rows, so the order of
// the written switches is the order of the table.
enum SwitchRowKind : u32 {
  kRowFlag,         // a check box: the bare switch
  kRowText,         // a field: the switch with the field's text, nothing when it is empty
  kRowCheckNumber,  // a check box read as a number (checked when not 0), written as 1
  kRowCheckText,    // a check box with a field: the switch with the text, or bare for none
  kRowCustom,       // the row's own functions
};
struct SwitchRow {
  SwitchRowKind Kind;
  char Letter;          // lower case, as written
  int Id;               // the control of a plain row
  int Field;            // the field of a check box with a field
  const char* Default;  // the text a field shows when its switch is absent
  void (*Decode)(SwitchLine* line, DialogControls* c);
  void (*Encode)(const DialogControls& c, std::string* out);
};
constexpr SwitchRow FlagRow(char letter, int id) {
  return {kRowFlag, letter, id, 0, "", nullptr, nullptr};
}
constexpr SwitchRow TextRow(char letter, int id, const char* fallback = "") {
  return {kRowText, letter, id, 0, fallback, nullptr, nullptr};
}
constexpr SwitchRow CheckNumberRow(char letter, int id) {
  return {kRowCheckNumber, letter, id, 0, "", nullptr, nullptr};
}
// Read: the switch with a value fills the field; with or without one it checks the box.
constexpr SwitchRow CheckTextRow(char letter, int check, int field) {
  return {kRowCheckText, letter, check, field, "", nullptr, nullptr};
}
constexpr SwitchRow CustomRow(void (*decode)(SwitchLine*, DialogControls*),
                              void (*encode)(const DialogControls&, std::string*)) {
  return {kRowCustom, 0, 0, 0, "", decode, encode};
}

void DecodeSwitchRows(const SwitchRow* rows, size_t count, const std::string& switches,
                      DialogControls* c);
std::string EncodeSwitchRows(const SwitchRow* rows, size_t count, const DialogControls& c);
template <size_t N>
void DecodeSwitchRows(const SwitchRow (&rows)[N], const std::string& switches, DialogControls* c) {
  DecodeSwitchRows(rows, N, switches, c);
}
template <size_t N>
std::string EncodeSwitchRows(const SwitchRow (&rows)[N], const DialogControls& c) {
  return EncodeSwitchRows(rows, N, c);
}

// ---- A dialog as the window layer runs it

// The result of a command that leaves the dialog open; any other result ends it.
const s32 kToolDialogStays = -1;

// The part of every dialog's session the window layer knows. A dialog's session derives from
// it.
struct ToolDialogContext {
  FrontEnd* Fe;
  void* Window;  // the dialog while it shows: owner of its boxes and file dialogs
};

struct ToolDialogCombo {
  int Id;
  const char* const* Entries;
  size_t Count;
  bool WideDropDown;  // the list drops one and a half times the box's width
};
// A button that shows a popup menu beside itself; the choice lands in DialogControls::Menus.
struct ToolDialogMenu {
  int Button;
  const char* const* Entries;
  size_t Count;
};

struct ToolDialogDesc {
  const char* Template;
  const ToolDialogCombo* Combos;
  size_t ComboCount;
  const ToolDialogMenu* Menus;
  size_t MenuCount;
  std::string (*Title)(const ToolDialogContext* context);
  // Every control the dialog sets when it opens.
  DialogControls (*Init)(ToolDialogContext* context);
  // A button was clicked or a combo box's choice changed: the controls as they stand, changed
  // in place; kToolDialogStays or the dialog's result.
  s32 (*Command)(ToolDialogContext* context, int id, DialogControls* c);
};

// Runs a dialog modally and returns its result.
using ToolDialogRunner = s32 (*)(const ToolDialogDesc& desc, ToolDialogContext* context);

// A box on the dialog (or on the frame window without one), captioned "Notice...", error icon.
void ToolDialogTell(const ToolDialogContext* context, const std::string& text);
// The choices of the scaling-type popup menu (types 0, 1 and 2).
extern const char* const kScalingTypeEntries[3];
// Sends the lines to the batch editor in order; the rest are dropped once one is not taken.
void SendBatchLines(FrontEnd& fe, const std::vector<std::string>& lines);

#endif
