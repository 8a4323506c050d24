// What every tool dialog of the front end shares, Windows-free: the state of its controls as
// plain values, the reading of a switch string into them and the writing back in a fixed
// order, the rows several dialogs have in common, and the description of a dialog that the
// window layer (tool_dialog_win.h) runs. A dialog's own module says what each control means;
// the window layer only moves the state in and out of the controls.
#ifndef FRONTEND_TOOL_DIALOG_H
#define FRONTEND_TOOL_DIALOG_H

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/front_end.h"
#include "frontend/qorvideo_res.h"
#include "qor_types.h"

// The controls a dialog sets and reads, by control id. Only the ids a map holds are touched.
struct DialogControls {
  std::map<int, bool> Checks;        // check boxes and radio buttons
  std::map<int, std::string> Texts;  // edit fields, and labels the dialog rewrites
  std::map<int, s32> Selections;     // combo boxes: the chosen entry (-1: none)
  std::map<int, bool> Enabled;       // controls the dialog enables and disables
  std::map<int, s32> Menus;          // the choice of a button's popup menu, by the button's id
  // The text that labels each field, as the dialog shows it; the window layer fills it when
  // the dialog opens, and messages name a field by it.
  std::map<int, std::string> Labels;
};

// Boxes that belong together (a group of radio buttons, the sound formats), in their order.
using ControlGroup = std::vector<int>;

bool IsChecked(const DialogControls& c, int id);
// A field's text with blanks trimmed at both ends; empty when the dialog has no such field.
std::string FieldText(const DialogControls& c, int id);
// The chosen entry of a combo box; 0 when none is chosen.
s32 SelectedEntry(const DialogControls& c, int id);
// The entry `value` of a list of `count` entries; 0 for a value the list does not have.
s32 EntryOf(s32 value, size_t count);
// The choice of a button's popup menu; 0 before any.
s32 MenuChoice(const DialogControls& c, int button);
// Checks `checked` (0: none) and unchecks the other boxes of the group.
void CheckOneOf(DialogControls* c, const ControlGroup& group, int checked);
// A box of a group that may be left empty was clicked: a checked box is unchecked, another is
// checked alone.
void ClickInGroup(DialogControls* c, const ControlGroup& group, int clicked);
// Runs ClickInGroup for the group that holds `clicked`, if any does.
void ClickInGroups(DialogControls* c, const std::vector<const ControlGroup*>& groups, int clicked);
// The first checked box of the group, or 0.
int FirstChecked(const DialogControls& c, const ControlGroup& group);
// The place of the id in the group (0 for the first), or -1.
s32 IndexIn(const ControlGroup& group, int id);
// The id at place `index` of the group, or `otherwise` for a place it does not have.
int IdAt(const ControlGroup& group, s32 index, int otherwise);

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
// The same, for a number; nothing when it is 0.
void AppendNumberIfSet(std::string* out, char letter, s64 value);

// num / den with one decimal, rounded half away from zero (what "%.1f" shows, without the C
// libraries' differing rounding of halves); den 0 counts as 1.
std::string FormatTenths(s32 num, u32 den);
// A number typed into a field: an optional sign and digits after leading blanks, clamped to
// 32 bits; the fallback when the field holds no digits at all.
s32 FieldNumber(const std::string& text, s32 fallback);

// ---- Switch rows

// One row of a dialog's switch table. Decoding and encoding walk the same rows, so the order of
// the written switches is the order of the table.
enum SwitchRowKind : u32 {
  kRowFlag,         // a check box: the bare switch
  kRowText,         // a field: the switch with the field's text, nothing when it is empty
  kRowCheckNumber,  // a check box read as a number (checked when not 0), written as 1
  kRowCheckText,    // a check box with a field: the switch with the text, or bare for none
  kRowChoice,       // radio buttons: the place of the checked one, nothing for the first
  kRowGroupPlace,   // boxes that may be left empty: the place of the checked one from 1
  kRowBits,         // check boxes as the bits of one number, the first box bit 0
  kRowCombo,        // a combo box: its entry when not the first
  kRowSoundFormat,  // the four sound-format boxes (/b and /c), read as the mixers read them
  kRowCompressorSoundFormat,  // the same boxes, read as the compressors read them
  kRowDeinterlace,            // the de-interlace boxes (/;)
  kRowPeakRate,               // the compressors' peak rate (/m)
  kRowPaletteFile,            // the palette from the input or from a file (/&)
  kRowCustom,                 // the row's own functions
};
struct SwitchRow {
  SwitchRowKind Kind;
  char Letter;          // lower case, as written
  int Id;               // the control of a plain row
  int Field;            // the field of a check box with a field
  const char* Default;  // the text a field shows when its switch is absent
  const ControlGroup* Group;
  size_t Count;  // the entries of a combo box
  void (*Decode)(SwitchLine* line, DialogControls* c);
  void (*Encode)(const DialogControls& c, std::string* out);
  // A row of its own functions that writes a field's text as its value: that field (0: none).
  int (*WrittenField)(const DialogControls& c);
};
inline SwitchRow FlagRow(char letter, int id) {
  return {kRowFlag, letter, id, 0, "", nullptr, 0, nullptr, nullptr, nullptr};
}
inline SwitchRow TextRow(char letter, int id, const char* fallback = "") {
  return {kRowText, letter, id, 0, fallback, nullptr, 0, nullptr, nullptr, nullptr};
}
inline SwitchRow CheckNumberRow(char letter, int id) {
  return {kRowCheckNumber, letter, id, 0, "", nullptr, 0, nullptr, nullptr, nullptr};
}
// Read: the switch with a value fills the field; with or without one it checks the box.
inline SwitchRow CheckTextRow(char letter, int check, int field) {
  return {kRowCheckText, letter, check, field, "", nullptr, 0, nullptr, nullptr, nullptr};
}
// Read: a value the group has no place for checks the first box.
inline SwitchRow ChoiceRow(char letter, const ControlGroup& group) {
  return {kRowChoice, letter, 0, 0, "", &group, 0, nullptr, nullptr, nullptr};
}
// Read: a value the group has no place for checks none.
inline SwitchRow GroupPlaceRow(char letter, const ControlGroup& group) {
  return {kRowGroupPlace, letter, 0, 0, "", &group, 0, nullptr, nullptr, nullptr};
}
inline SwitchRow BitsRow(char letter, const ControlGroup& group) {
  return {kRowBits, letter, 0, 0, "", &group, 0, nullptr, nullptr, nullptr};
}
// Read: a value the combo box has no entry for chooses the first.
inline SwitchRow ComboRow(char letter, int id, size_t count) {
  return {kRowCombo, letter, id, 0, "", nullptr, count, nullptr, nullptr, nullptr};
}
inline SwitchRow CustomRow(void (*decode)(SwitchLine*, DialogControls*),
                           void (*encode)(const DialogControls&, std::string*),
                           int (*written)(const DialogControls&) = nullptr) {
  return {kRowCustom, 0, 0, 0, "", nullptr, 0, decode, encode, written};
}

void DecodeSwitchRows(const SwitchRow* rows, size_t count, SwitchLine* line, DialogControls* c);
void EncodeSwitchRows(const SwitchRow* rows, size_t count, const DialogControls& c,
                      std::string* out);
// A whole table over a whole switch string; unknown switches are dropped.
template <size_t N>
DialogControls DecodeSwitchTable(const SwitchRow (&rows)[N], const std::string& switches) {
  DialogControls c;
  SwitchLine line(switches);
  DecodeSwitchRows(rows, N, &line, &c);
  return c;
}
template <size_t N>
std::string EncodeSwitchTable(const SwitchRow (&rows)[N], const DialogControls& c) {
  std::string out;
  EncodeSwitchRows(rows, N, c, &out);
  return out;
}

// Whether the switch reader takes a value written after a switch letter back whole: one word
// (a name in double quotes counts as one), so that no blank, '/' or double quote in it puts a
// loose word or another switch on the tool's command line, or ends a quoted name there.
bool SwitchValueReadsBack(const std::string& value);
// The first field whose text the rows write as a switch value that would not read back whole;
// 0 when every written value does.
int FirstUnreadableField(const SwitchRow* rows, size_t count, const DialogControls& c);
template <size_t N>
int FirstUnreadableField(const SwitchRow (&rows)[N], const DialogControls& c) {
  return FirstUnreadableField(rows, N, c);
}

// ---- Rows several dialogs share

// The sound formats: four boxes for 8-bit mono, 8-bit stereo, 16-bit mono and 16-bit stereo,
// written as " /b8 /c1" ... " /b16 /c2" for the first checked one. The mixers and the
// converter read /B 8 as the first, /B 16 as the third, plus /C divided by 2; the compressors
// read /B 8 with /C 1 or 2 as the first or second, /B 16 with /C 1 or 2 as the third or
// fourth, /C 1 or 2 alone as the first or second.
inline SwitchRow SoundFormatRow(const ControlGroup& boxes) {
  return {kRowSoundFormat, 0, 0, 0, "", &boxes, 0, nullptr, nullptr, nullptr};
}
inline SwitchRow CompressorSoundFormatRow(const ControlGroup& boxes) {
  return {kRowCompressorSoundFormat, 0, 0, 0, "", &boxes, 0, nullptr, nullptr, nullptr};
}
// The boxes "Even lines", "Odd lines" and "Blended", in that order: 1 even, 2 odd (in the low
// three bits; odd wins when both are checked), plus 8 blended.
inline SwitchRow DeinterlaceRow(const ControlGroup& lines) {
  return {kRowDeinterlace, 0, 0, 0, "", &lines, 0, nullptr, nullptr, nullptr};
}
// The compressors' peak rate: the "multiple" box, the "specific" box, the multiple's field and
// the specific rate's field, in that order. /M is a fraction (3/1 when absent): up to 10 it is
// a multiple of the overall rate with one decimal, above it the whole bytes; written from the
// checked box's field even when that is empty.
inline SwitchRow PeakRateRow(const ControlGroup& ids) {
  return {kRowPeakRate, 0, 0, 0, "", &ids, 0, nullptr, nullptr, nullptr};
}
// The fields of the peak rate follow their boxes.
void EnablePeakRate(DialogControls* c, const ControlGroup& ids);
// "The input file", "File:" and the file's name field, in that order: the name (trimmed) is
// written, quoted when it holds a blank, only with "File:" checked.
inline SwitchRow PaletteFileRow(const ControlGroup& ids) {
  return {kRowPaletteFile, 0, 0, 0, "", &ids, 0, nullptr, nullptr, nullptr};
}
enum PaletteFilePlace : size_t { kPaletteInputBox, kPaletteFileBox, kPaletteName };

// The scaling types of the "Scaling type..." menu (0 bi-cubic, 1 bi-linear, 2 dupes or drops).
extern const char* const kScalingTypeEntries[3];
// Splits a switch value into the scaling type (200 and above: 2, the rest modulo 200; 100 to
// 199: 1, less 100; else 0) and what remains.
s32 SplitScalingType(s32 value, s32* rest);
// What the scaling type adds to its switch: 0, 100 or 200.
s32 ScalingTypeAddend(s32 scalingType);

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
// A button that shows a popup menu beside itself; a choice lands in DialogControls::Menus
// before the button's command runs (a dismissed menu runs no command).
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

// The main buttons of a dialog that starts a tool: the run button (disabled in batch mode, so
// Enter does nothing there) and "Batch" gather for a start and end the dialog only when that
// succeeds. Cancel (also Esc and the close box) gathers the settings alone and always ends it:
// settings that cannot be kept leave the old ones in place. gather(forStart) -> succeeded.
template <typename Gather>
s32 MainButtonResult(int id, bool batch, const Gather& gather) {
  if (id == IDC_TOOL_RUN && batch) return kToolDialogStays;
  if (id == IDC_TOOL_CANCEL) {
    gather(false);
    return id;
  }
  return gather(true) ? id : kToolDialogStays;
}

// Runs a dialog modally and returns its result.
using ToolDialogRunner = s32 (*)(const ToolDialogDesc& desc, ToolDialogContext* context);

// "<caption> - <subject> ...", the title of a dialog on its subject.
std::string ToolDialogTitle(const char* caption, const std::string& subject);
// A box on the dialog (or on the frame window without one), captioned "Notice...", error icon.
void ToolDialogTell(const ToolDialogContext* context, const std::string& text);
// The gathers' check before they keep a switch string, given FirstUnreadableField: true for 0;
// else false after the "Notice..." box that names the field (by its label) and its value.
bool ToolDialogValuesReadBack(const ToolDialogContext* context, const DialogControls& c, int field);

#endif
