/*
 * Translates between switch strings and the texts, checks and choices of a ControlState, without
 * touching a window. Decoding starts with SwitchLineOf, whose buffer is handed to the Take
 * functions; the Decode functions turn the values into fields and checked boxes. Encoding reads
 * the state through FieldText and IsChecked and appends to a string with PutSwitch. Box groups are
 * lists of ids whose order carries the meaning, so a decoder and its encoder must get the same
 * list.
 */
#include "frontend/dialog_state.h"

#include <stdint.h>
#include <string.h>

#include "frontend/names.h"
#include "qorutil.h"

// An id the state does not hold reads as empty, and blanks at the ends are dropped, so callers can
// test for empty() alone.
std::string FieldText(const ControlState& state, s32 id) {
  const auto it = state.Texts.find(id);
  return it == state.Texts.end() ? std::string() : FrontEndTrimmed(it->second);
}

bool IsChecked(const ControlState& state, s32 id) {
  const auto it = state.Checks.find(id);
  return it != state.Checks.end() && it->second;
}

s32 ChoiceOf(const ControlState& state, s32 id) {
  const auto it = state.Choices.find(id);
  return it == state.Choices.end() ? 0 : it->second;
}

// Passing 0 clears the whole group, which relies on 0 not being a control id in the list.
void CheckOneOf(ControlState* state, const std::vector<s32>& ids, s32 on) {
  for (s32 id : ids) state->Checks[id] = id == on;
}

s32 FirstChecked(const ControlState& state, const std::vector<s32>& ids) {
  for (s32 id : ids)
    if (IsChecked(state, id)) return id;
  return 0;
}

// Clicking the member that the state has checked clears the group, so none may be on; clicking
// another makes it the only one.
void ClickInGroup(ControlState* state, const std::vector<s32>& group, s32 clicked) {
  CheckOneOf(state, group, IsChecked(*state, clicked) ? 0 : clicked);
}

s32 IndexIn(const std::vector<s32>& ids, s32 id) {
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return s32(i);
  return -1;
}

SwitchLine SwitchLineOf(const std::string& switches) {
  SwitchLine line;
  line.Text.assign(switches.begin(), switches.end());
  // The GetSwitch functions work on a C string, so the buffer needs its own terminating zero.
  line.Text.push_back(0);
  return line;
}

bool TakeFlag(SwitchLine* line, char letter) { return GetSwitch(line->Text.data(), letter); }

s32 TakeNumber(SwitchLine* line, char letter, s32 defaultValue) {
  return GetSwitchNum(line->Text.data(), letter, defaultValue);
}

std::string TakeText(SwitchLine* line, char letter, const char* defaultValue, bool* found) {
  // A value is never longer than the line it comes from, nor the default.
  std::vector<char> value(line->Text.size() + strlen(defaultValue) + 1);
  const bool got = GetSwitchStr(line->Text.data(), letter, value.data(), defaultValue);
  if (found) *found = got;
  return value.data();
}

void TakeFraction(SwitchLine* line, char letter, s32* num, u32* den, s32 defNum, u32 defDen) {
  GetSwitchFractional(line->Text.data(), letter, num, den, defNum, defDen);
}

void PutSwitch(std::string* out, char letter, const std::string& value) {
  *out += " /";
  *out += letter;
  *out += value;
}

void PutSwitchIfText(std::string* out, char letter, const std::string& value) {
  if (!value.empty()) PutSwitch(out, letter, value);
}

// The default is empty, so a switch that is absent blanks its field; the encoder in turn leaves
// out empty fields.
void DecodeTextSwitches(SwitchLine* line, ControlState* state,
                        const std::vector<TextSwitch>& rows) {
  for (const TextSwitch& row : rows) state->Texts[row.Id] = TakeText(line, row.Letter, "");
}

void EncodeTextSwitches(const ControlState& state, std::string* out,
                        const std::vector<TextSwitch>& rows) {
  for (const TextSwitch& row : rows) PutSwitchIfText(out, row.Letter, FieldText(state, row.Id));
}

// Formats a fraction with one decimal: 5/4 gives (100 + 4) / 8 = 13 tenths, so "1.3". A zero
// denominator counts as 1.
std::string FormatTenthsRounded(s32 num, u32 den) {
  const u64 d = den ? den : 1;
  const bool negative = num < 0;
  // Widened before the negation, because the smallest s32 has no positive counterpart in 32 bits.
  const u64 magnitude = negative ? u64(-s64(num)) : u64(num);
  // Tenths rounded half up: (2 * 10 * |num| + d) / (2 * d); no overflow below 2^36 * 2^32.
  const u64 tenths = (magnitude * 20 + d) / (2 * d);
  // The sign depends on the rounded value, so -1/100 gives "0.0" and not "-0.0".
  std::string text = negative && tenths ? "-" : "";
  text += std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  return text;
}

// Reads a leading number and ignores what follows it: "12abc" gives 12, while an empty text or a
// lone sign gives the default.
s32 FieldNumber(const std::string& text, s32 defaultValue) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return defaultValue;
  s64 value = 0;
  // Once the value passes INT32_MAX, further digits are consumed but not added, so the s64 cannot
  // overflow; the limits below then clamp it.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= INT32_MAX) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return s32(value);
}

void DecodeSoundFormat(SwitchLine* line, ControlState* state, const std::vector<s32>& ids) {
  const s32 bits = TakeNumber(line, 'B', 0);
  const s32 channels = TakeNumber(line, 'C', 0);
  // Position in the order 8 mono, 8 stereo, 16 mono, 16 stereo, counted from 1. 16 bits with 2
  // channels gives 3 + 1 = 4, the last id; a position outside the list clears the group.
  const s32 entry = (bits == 8 ? 1 : bits == 16 ? 3 : 0) + channels / 2;
  CheckOneOf(state, ids, entry >= 1 && entry <= s32(ids.size()) ? ids[size_t(entry - 1)] : 0);
}

// Unlike DecodeSoundFormat, this takes missing bits as 8 and requires 1 or 2 channels. 16 bits
// with 1 channel gives index 2, so the list needs four ids.
void DecodeCompressorSoundFormat(SwitchLine* line, ControlState* state,
                                 const std::vector<s32>& ids) {
  const s32 bits = TakeNumber(line, 'B', 0);
  const s32 channels = TakeNumber(line, 'C', 0);
  s32 on = 0;
  if (channels == 1 || channels == 2) {
    if (bits == 8 || bits == 0) on = ids[size_t(channels - 1)];
    if (bits == 16) on = ids[size_t(channels + 1)];
  }
  CheckOneOf(state, ids, on);
}

void EncodeSoundFormat(const ControlState& state, std::string* out, const std::vector<s32>& ids) {
  static const char* const kFormats[] = {" /b8 /c1", " /b8 /c2", " /b16 /c1", " /b16 /c2"};
  // With nothing checked, FirstChecked gives 0, IndexIn gives -1 and no format is written.
  const s32 entry = IndexIn(ids, FirstChecked(state, ids));
  if (entry >= 0) *out += kFormats[entry];
}

void DecodeDeinterlace(SwitchLine* line, ControlState* state, s32 even, s32 odd, s32 blended) {
  // The low three bits select even (1) or odd (2), and 8 is a separate flag for blended: 10 checks
  // both odd and blended.
  const s32 value = TakeNumber(line, ';', 0);
  state->Checks[even] = (value & 7) == 1;
  state->Checks[odd] = (value & 7) == 2;
  state->Checks[blended] = (value & 8) != 0;
}

void EncodeDeinterlace(const ControlState& state, std::string* out, s32 even, s32 odd,
                       s32 blended) {
  // Odd wins if both are checked, since the value can carry only one of them.
  s32 value = IsChecked(state, odd) ? 2 : IsChecked(state, even) ? 1 : 0;
  if (IsChecked(state, blended)) value += 8;
  if (value) PutSwitch(out, ';', std::to_string(value));
}

void DecodePeakRate(SwitchLine* line, ControlState* state, const PeakRateIds& ids) {
  s32 num = 0;
  u32 den = 1;
  TakeFraction(line, 'M', &num, &den, 3, 1);
  if (den == 0) den = 1;
  // Up to and including 10 the value is a multiple, above that a specific rate: 5/2 fills Multiple
  // with "2.5", 150/1 fills Specific with "150". The product is taken in s64 because 10 times a
  // u32 can exceed 32 bits.
  const bool multiple = s64(num) <= 10 * s64(den);
  state->Checks[ids.MultipleBox] = multiple;
  state->Checks[ids.SpecificBox] = !multiple;
  state->Texts[ids.Multiple] = multiple ? FormatTenthsRounded(num, den) : "";
  state->Texts[ids.Specific] = multiple ? "" : std::to_string(s64(num) / s64(den));
}

void EncodePeakRate(const ControlState& state, std::string* out, const PeakRateIds& ids) {
  PutSwitch(out, 'm',
            FieldText(state, IsChecked(state, ids.MultipleBox) ? ids.Multiple : ids.Specific));
}

void EnablePeakRate(ControlState* state, const PeakRateIds& ids) {
  state->Enabled[ids.Multiple] = IsChecked(*state, ids.MultipleBox);
  state->Enabled[ids.Specific] = IsChecked(*state, ids.SpecificBox);
}

s32 IdAt(const std::vector<s32>& ids, s32 value, s32 otherwise) {
  return value >= 0 && value < s32(ids.size()) ? ids[size_t(value)] : otherwise;
}

// A missing or out-of-range value checks the first id, so the list must not be empty.
void DecodeChoice(SwitchLine* line, char letter, ControlState* state, const std::vector<s32>& ids) {
  CheckOneOf(state, ids, IdAt(ids, TakeNumber(line, letter, 0), ids[0]));
}

void EncodeChoice(const ControlState& state, char letter, std::string* out,
                  const std::vector<s32>& ids) {
  const s32 index = IndexIn(ids, FirstChecked(state, ids));
  // Index 0 is what the decoder assumes without the switch, so neither it nor an empty group is
  // written.
  if (index > 0) PutSwitch(out, letter, std::to_string(index));
}

void DecodePaletteFile(SwitchLine* line, ControlState* state, const PaletteFileIds& ids) {
  const std::string name = FrontEndTrimmed(TakeText(line, '&', ""));
  state->Texts[ids.Name] = name;
  // The name alone decides the box: any text left after trimming selects the file, otherwise the
  // input's palette.
  CheckOneOf(state, {ids.InputBox, ids.FileBox}, name.empty() ? ids.InputBox : ids.FileBox);
}

void EncodePaletteFile(const ControlState& state, std::string* out, const PaletteFileIds& ids) {
  const std::string name = FieldText(state, ids.Name);
  // The name is written only while the file box is checked, so a name kept in the field has no
  // effect otherwise.
  if (IsChecked(state, ids.FileBox) && !name.empty()) PutSwitch(out, '&', FrontEndQuoteName(name));
}

// The order matters: an item's index is the scaling type that SplitScalingType returns and
// ScalingTypeAddend takes.
const std::vector<std::string> kScalingTypeItems = {"Highest quality (bi-cubic)",
                                                    "Medium quality (bi-linear)",
                                                    "Low quality (dupes or drops pixels)"};

// Separates the scaling type, carried in the hundreds, from the rest of the value: 201 gives type
// 2 and rest 1, 101 gives type 1 and rest 1, and 55 gives type 0 and rest 55.
s32 SplitScalingType(s32 value, s32* rest) {
  if (value >= 200) {
    *rest = value % 200;
    return 2;
  }
  if (value >= 100) {
    *rest = value - 100;
    return 1;
  }
  *rest = value;
  return 0;
}

// The reverse of the split: the caller adds this to the rest, so type 2 with rest 1 becomes 201.
// Types other than 1 and 2 add nothing.
s32 ScalingTypeAddend(s32 scalingType) {
  return scalingType == 1 ? 100 : scalingType == 2 ? 200 : 0;
}
