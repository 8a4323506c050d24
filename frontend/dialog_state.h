// What a tool dialog shows, as plain data: the texts, checks, combo selections and enabled
// flags of its controls by id. Each dialog's codec turns its switch string into this state and
// back; the dialog procedure only moves the state in and out of the controls, reading back
// exactly the ids the state holds. Also the pieces every codec uses to read and write switches.
#ifndef FRONTEND_DIALOG_STATE_H
#define FRONTEND_DIALOG_STATE_H

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include "qor_types.h"

struct ControlState {
  std::string Title;                 // the window's caption; empty keeps the template's
  std::map<s32, std::string> Texts;  // edit fields and the texts the dialog sets
  std::map<s32, bool> Checks;        // check boxes and radio buttons
  std::map<s32, s32> Choices;        // combo box selections
  std::map<s32, bool> Enabled;       // the controls whose enabling the dialog decides
};

// A field's text with blanks trimmed at both ends ("" for an id the state does not hold).
std::string FieldText(const ControlState& state, s32 id);
bool IsChecked(const ControlState& state, s32 id);
s32 ChoiceOf(const ControlState& state, s32 id);
// Checks exactly `on` of the ids (none when on is not among them).
void CheckOneOf(ControlState* state, const std::vector<s32>& ids, s32 on);
// The first checked id of the list, or 0.
s32 FirstChecked(const ControlState& state, const std::vector<s32>& ids);
// A click on a plain box of a group that may be left empty: a checked box is unchecked,
// else the box is checked and the others of its group unchecked.
void ClickInGroup(ControlState* state, const std::vector<s32>& group, s32 clicked);
// The index of `id` in the list, or -1.
s32 IndexIn(const std::vector<s32>& ids, s32 id);

// A copy of a switch string that reading takes switches out of, so a switch read for one
// control is not seen by the next. The readers are the library's.
struct SwitchLine {
  std::vector<char> Text;  // zero-terminated
};
SwitchLine SwitchLineOf(const std::string& switches);
bool TakeFlag(SwitchLine* line, char letter);
s32 TakeNumber(SwitchLine* line, char letter, s32 defaultValue);
// The switch's text (its quotes removed), or the default; found tells which.
std::string TakeText(SwitchLine* line, char letter, const char* defaultValue,
                     bool* found = nullptr);
void TakeFraction(SwitchLine* line, char letter, s32* num, u32* den, s32 defNum, u32 defDen);

// Appends " /" and the letter (written lower case by the caller) and the value.
void PutSwitch(std::string* out, char letter, const std::string& value);
// The same, but only when the value is not empty.
void PutSwitchIfText(std::string* out, char letter, const std::string& value);

// A field and the switch letter it reads and writes as text.
struct TextSwitch {
  s32 Id;
  char Letter;
};
void DecodeTextSwitches(SwitchLine* line, ControlState* state, const std::vector<TextSwitch>& rows);
void EncodeTextSwitches(const ControlState& state, std::string* out,
                        const std::vector<TextSwitch>& rows);

// num/den with one decimal, rounded half away from zero in integer arithmetic ("2.3" for 9/4,
// where the C libraries' "%.1f" differ); a zero denominator counts as 1.
std::string FormatTenthsRounded(s32 num, u32 den);
// A number typed into a field: an optional sign and digits after leading blanks, clamped to
// 32 bits; the default when the field holds no digits at all.
s32 FieldNumber(const std::string& text, s32 defaultValue);

// The sound format boxes of the mixers and the converter ("8-bit/mono" to "16-bit/stereo"):
// /B 8 gives entry 1, /B 16 entry 3, plus /C divided by 2; entries 1 to 4 check the ids.
void DecodeSoundFormat(SwitchLine* line, ControlState* state, const std::vector<s32>& ids);
// The compressors read the same boxes another way: /B 8 with /C 1 or 2 checks the first or
// second, /B 16 with /C 1 or 2 the third or fourth, /C 1 or 2 alone the first or second.
void DecodeCompressorSoundFormat(SwitchLine* line, ControlState* state,
                                 const std::vector<s32>& ids);
// " /b8 /c1", " /b8 /c2", " /b16 /c1" or " /b16 /c2" for the first checked id.
void EncodeSoundFormat(const ControlState& state, std::string* out, const std::vector<s32>& ids);

// The de-interlace boxes ("Even lines", "Odd lines", "Blended") and their switch ';'.
void DecodeDeinterlace(SwitchLine* line, ControlState* state, s32 even, s32 odd, s32 blended);
void EncodeDeinterlace(const ControlState& state, std::string* out, s32 even, s32 odd, s32 blended);

// The compressors' peak rate: /M as a fraction (3/1 when absent). Up to 10 it is a multiple
// of the overall rate, shown with one decimal in `multiple` with `multipleBox` checked; above,
// the whole bytes go to `specific` with `specificBox` checked.
struct PeakRateIds {
  s32 MultipleBox, SpecificBox, Multiple, Specific;
};
void DecodePeakRate(SwitchLine* line, ControlState* state, const PeakRateIds& ids);
void EncodePeakRate(const ControlState& state, std::string* out, const PeakRateIds& ids);
void EnablePeakRate(ControlState* state, const PeakRateIds& ids);

// The id at index `value` of the list, or `otherwise` for an index it does not have.
s32 IdAt(const std::vector<s32>& ids, s32 value, s32 otherwise);
// A choice among radio buttons written as the index of the checked one, the first writing
// nothing; a value read that the list does not have checks the first.
void DecodeChoice(SwitchLine* line, char letter, ControlState* state, const std::vector<s32>& ids);
void EncodeChoice(const ControlState& state, char letter, std::string* out,
                  const std::vector<s32>& ids);

// The palette taken from "The input file" or from "File:" with its name (switch '&'): the
// name is written, quoted when it holds a blank, only with "File:" checked.
struct PaletteFileIds {
  s32 InputBox, FileBox, Name;
};
void DecodePaletteFile(SwitchLine* line, ControlState* state, const PaletteFileIds& ids);
void EncodePaletteFile(const ControlState& state, std::string* out, const PaletteFileIds& ids);

// The scaling types of the "Scaling type..." menu, in its order.
extern const std::vector<std::string> kScalingTypeItems;
// Splits a switch value into the scaling type (200 and above: 2, the rest modulo 200; 100 to
// 199: 1, less 100; else 0) and what remains.
s32 SplitScalingType(s32 value, s32* rest);
s32 ScalingTypeAddend(s32 scalingType);

#endif
