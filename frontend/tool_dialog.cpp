/*
 * Translates between a tool's switch string and the state of its dialog's controls, driven by a
 * table of rows that each tie a switch letter to controls. Decoding reads the letters from one
 * SwitchLine shared by all rows; encoding walks the same kind of table and appends what differs
 * from the unset state. Before a string is kept, the fields that would be written can be tested by
 * reading their values back through the library's own switch reader, and the first one that fails
 * is reported to the user. The controls are plain maps keyed by control id, in which a missing
 * entry counts as unchecked, empty or the first choice.
 */
#include "frontend/tool_dialog.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "frontend/names.h"
#include "qorutil.h"

// Looks the id up without adding it, so asking about an unknown control leaves the state
// unchanged.
bool IsChecked(const DialogControls& c, int id) {
  const auto it = c.Checks.find(id);
  return it != c.Checks.end() && it->second;
}

std::string FieldText(const DialogControls& c, int id) {
  const auto it = c.Texts.find(id);
  return it == c.Texts.end() ? std::string() : FrontEndTrimmed(it->second);
}

// A negative selection, meaning that nothing is selected, counts as entry 0.
s32 SelectedEntry(const DialogControls& c, int id) {
  const auto it = c.Selections.find(id);
  return it == c.Selections.end() || it->second < 0 ? 0 : it->second;
}

// A value outside the list becomes entry 0, so a number from a switch string cannot select past
// the end.
s32 EntryOf(s32 value, size_t count) { return value >= 0 && size_t(value) < count ? value : 0; }

s32 MenuChoice(const DialogControls& c, int button) {
  const auto it = c.Menus.find(button);
  return it == c.Menus.end() ? 0 : it->second;
}

// An id that is not in the group, such as 0, clears all its boxes.
void CheckOneOf(DialogControls* c, const ControlGroup& group, int checked) {
  for (int id : group) c->Checks[id] = id == checked;
}

// A click on the checked box clears the group, so the choice can be taken back. The state must
// still be the one from before the click.
void ClickInGroup(DialogControls* c, const ControlGroup& group, int clicked) {
  CheckOneOf(c, group, IsChecked(*c, clicked) ? 0 : clicked);
}

void ClickInGroups(DialogControls* c, const std::vector<const ControlGroup*>& groups, int clicked) {
  for (const ControlGroup* group : groups)
    if (IndexIn(*group, clicked) >= 0) ClickInGroup(c, *group, clicked);
}

// If several boxes are checked, the group's order decides. 0 stands for none, so it cannot serve
// as a control id here.
int FirstChecked(const DialogControls& c, const ControlGroup& group) {
  for (int id : group)
    if (IsChecked(c, id)) return id;
  return 0;
}

// Callers rely on -1 for a missing id: adding one turns it into 0, the value that is not written.
s32 IndexIn(const ControlGroup& group, int id) {
  for (size_t i = 0; i < group.size(); ++i)
    if (group[i] == id) return s32(i);
  return -1;
}

int IdAt(const ControlGroup& group, s32 index, int otherwise) {
  return index >= 0 && size_t(index) < group.size() ? group[size_t(index)] : otherwise;
}

// The library's readers take a writable, null-terminated line, so they work on this copy and not
// on the caller's string.
SwitchLine::SwitchLine(const std::string& switches) : Line(switches.begin(), switches.end()) {
  Line.push_back(0);
}

bool SwitchLine::Flag(char letter) { return GetSwitch(Line.data(), letter); }

s32 SwitchLine::Number(char letter, s32 fallback) {
  return GetSwitchNum(Line.data(), letter, fallback);
}

std::string SwitchLine::Text(char letter, const char* fallback, bool* found) {
  // The value is never longer than the line; the fallback is copied whole.
  std::vector<char> value(Line.size() + strlen(fallback) + 1);
  // The reader's answer tells a value found in the line from the fallback; a caller that does not
  // need to know passes a null found.
  const bool got = GetSwitchStr(Line.data(), letter, value.data(), fallback);
  if (found) *found = got;
  return value.data();
}

void SwitchLine::Fraction(char letter, s32* num, u32* den, s32 defNum, u32 defDen) {
  GetSwitchFractional(Line.data(), letter, num, den, defNum, defDen);
}

void AppendSwitch(std::string* out, char letter, const std::string& value) {
  *out += " /";
  *out += letter;
  *out += value;
}

// Zero is left out because the decoders read a missing number as 0.
void AppendNumberIfSet(std::string* out, char letter, s64 value) {
  if (value) AppendSwitch(out, letter, std::to_string(value));
}

std::string FormatTenths(s32 num, u32 den) {
  // In 64 bits: twice the tenths plus one, halved, so halves go away from zero.
  const u64 d = den ? den : 1;
  // Widened before the sign is turned, since the smallest 32-bit number has no positive
  // counterpart in 32 bits.
  const u64 magnitude = num < 0 ? u64(-s64(num)) : u64(num);
  // For 5 over 4 this is (100 + 4) / 8 = 13, shown as 1.3.
  const u64 tenths = (magnitude * 20 + d) / (d * 2);
  const std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  // A value that rounds to zero loses its sign: -1 over 100 is shown as 0.0.
  return num < 0 && tenths != 0 ? "-" + text : text;
}

s32 FieldNumber(const std::string& text, s32 fallback) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // A text without a digit after the blanks and sign gives the fallback; text after the digits is
  // ignored, so 25fps gives 25.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return fallback;
  s64 value = 0;
  // Stops adding digits once the value is past the 32-bit range but still steps over them. The
  // value therefore cannot overflow 64 bits and ends at one of the limits below: 99999999999 gives
  // 2147483647.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= INT32_MAX) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return s32(value);
}

namespace {

// The group must list its boxes in the order of kSwitches: 8-bit mono, 8-bit stereo, 16-bit mono,
// 16-bit stereo. With none checked nothing is written.
void EncodeSoundFormat(const DialogControls& c, const ControlGroup& group, std::string* out) {
  static const char* const kSwitches[] = {" /b8 /c1", " /b8 /c2", " /b16 /c1", " /b16 /c2"};
  const s32 place = IndexIn(group, FirstChecked(c, group));
  if (place >= 0 && place < 4) *out += kSwitches[place];
}

void DecodeSoundFormat(SwitchLine* line, DialogControls* c, const ControlGroup& group) {
  const s32 bits = line->Number('b', 0);
  const s32 channels = line->Number('c', 0);
  // Counts from one: 8 bits with one channel is 1 + 0, 16 bits with two is 3 + 1 = 4, the last
  // box. With neither switch it is 0, which checks no box.
  const s32 entry = (bits == 8 ? 1 : bits == 16 ? 3 : 0) + channels / 2;
  CheckOneOf(c, group, IdAt(group, entry - 1, 0));
}

void DecodeCompressorSoundFormat(SwitchLine* line, DialogControls* c, const ControlGroup& group) {
  const s32 bits = line->Number('b', 0);
  const s32 channels = line->Number('c', 0);
  s32 place = -1;
  // Without a valid channel count no box is checked. Missing bits count as 8, so /c2 alone checks
  // the second box, and encoding then writes /b8 /c2.
  if (channels == 1 || channels == 2) {
    if (bits == 8 || bits == 0) place = channels - 1;
    if (bits == 16) place = channels + 1;
  }
  CheckOneOf(c, group, IdAt(group, place, 0));
}

// The places in the groups of the shared rows.
enum DeinterlacePlace : size_t { kEven, kOdd, kBlended };
// The two boxes come first, then the field of each in the same order; a row's group must list its
// ids that way.
enum PeakRatePlace : size_t { kMultipleBox, kSpecificBox, kMultiple, kSpecific };

void DecodeDeinterlace(SwitchLine* line, DialogControls* c, const ControlGroup& ids) {
  // The low three bits choose the lines and 8 adds blending: 10 checks the odd and the blended
  // box.
  const s32 v = line->Number(';', 0);
  c->Checks[ids[kEven]] = (v & 7) == 1;
  c->Checks[ids[kOdd]] = (v & 7) == 2;
  c->Checks[ids[kBlended]] = (v & 8) != 0;
}

void EncodeDeinterlace(const DialogControls& c, const ControlGroup& ids, std::string* out) {
  // If both line boxes are checked, odd wins.
  const s32 lines = IsChecked(c, ids[kOdd]) ? 2 : IsChecked(c, ids[kEven]) ? 1 : 0;
  AppendNumberIfSet(out, ';', lines + (IsChecked(c, ids[kBlended]) ? 8 : 0));
}

void DecodePeakRate(SwitchLine* line, DialogControls* c, const ControlGroup& ids) {
  // The largest peak shown as a multiple of the overall rate.
  const s64 kLargestMultiple = 10;
  s32 num = 0;
  u32 den = 1;
  // Without the switch the peak is 3 over 1, shown as the multiple 3.0.
  line->Fraction('m', &num, &den, 3, 1);
  // Both the tenths and the plain quotient below divide by this.
  if (den == 0) den = 1;
  // Compared by multiplying in 64 bits, so nothing is rounded. 3 over 2 is the multiple 1.5 and
  // exactly 10 still counts as one; 800 over 1 goes to the specific field as 800.
  const bool multiple = s64(num) <= kLargestMultiple * s64(den);
  c->Checks[ids[kMultipleBox]] = multiple;
  c->Checks[ids[kSpecificBox]] = !multiple;
  c->Texts[ids[kMultiple]] = multiple ? FormatTenths(num, den) : "";
  c->Texts[ids[kSpecific]] = multiple ? "" : std::to_string(s64(num) / s64(den));
}

void EncodePeakRate(const DialogControls& c, const ControlGroup& ids, std::string* out) {
  // The multiple's field counts only when its box is checked; otherwise the specific one is
  // written, even if neither box is checked.
  AppendSwitch(out, 'm',
               FieldText(c, IsChecked(c, ids[kMultipleBox]) ? ids[kMultiple] : ids[kSpecific]));
}

void DecodePaletteFile(SwitchLine* line, DialogControls* c, const ControlGroup& ids) {
  // The name alone decides which box is checked, since the switch carries nothing else.
  const std::string name = FrontEndTrimmed(line->Text('&', ""));
  c->Texts[ids[kPaletteName]] = name;
  CheckOneOf(c, {ids[kPaletteInputBox], ids[kPaletteFileBox]},
             name.empty() ? ids[kPaletteInputBox] : ids[kPaletteFileBox]);
}

void EncodePaletteFile(const DialogControls& c, const ControlGroup& ids, std::string* out) {
  const std::string name = FieldText(c, ids[kPaletteName]);
  // A checked file box without a name writes nothing, which decodes as the input's own palette
  // box.
  if (IsChecked(c, ids[kPaletteFileBox]) && !name.empty())
    AppendSwitch(out, '&', FrontEndQuoteName(name));
}

}  // namespace

// Sets the controls named by the rows and leaves all others as they are. EncodeSwitchRows should
// get the same table, or switches are lost on the way back.
void DecodeSwitchRows(const SwitchRow* rows, size_t count, SwitchLine* line, DialogControls* c) {
  for (size_t i = 0; i < count; ++i) {
    const SwitchRow& r = rows[i];
    switch (r.Kind) {
      case kRowFlag:
        c->Checks[r.Id] = line->Flag(r.Letter);
        break;
      case kRowText:
        c->Texts[r.Id] = line->Text(r.Letter, r.Default);
        break;
      case kRowCheckNumber:
        c->Checks[r.Id] = line->Number(r.Letter, 0) != 0;
        break;
      case kRowCheckText: {
        bool valued = false;
        c->Texts[r.Field] = line->Text(r.Letter, "", &valued);
        // Either form checks the box: the letter alone or the letter with a value.
        c->Checks[r.Id] = line->Flag(r.Letter) || valued;
        break;
      }
      case kRowChoice:
        // A missing or unknown number checks the first box, so one of the group is always chosen.
        CheckOneOf(c, *r.Group, IdAt(*r.Group, line->Number(r.Letter, 0), (*r.Group)[0]));
        break;
      case kRowGroupPlace:
        // Places count from one here: 2 checks the second box, and 0 or a missing switch checks
        // none.
        CheckOneOf(c, *r.Group, IdAt(*r.Group, line->Number(r.Letter, 0) - 1, 0));
        break;
      case kRowBits: {
        const s32 bits = line->Number(r.Letter, 0);
        // Bit b belongs to the group's box b, so 5 checks the first and the third.
        for (size_t b = 0; b < r.Group->size(); ++b) c->Checks[(*r.Group)[b]] = (bits >> b) & 1;
        break;
      }
      case kRowCombo:
        c->Selections[r.Id] = EntryOf(line->Number(r.Letter, 0), r.Count);
        break;
      case kRowSoundFormat:
        DecodeSoundFormat(line, c, *r.Group);
        break;
      case kRowCompressorSoundFormat:
        DecodeCompressorSoundFormat(line, c, *r.Group);
        break;
      case kRowDeinterlace:
        DecodeDeinterlace(line, c, *r.Group);
        break;
      case kRowPeakRate:
        DecodePeakRate(line, c, *r.Group);
        break;
      case kRowPaletteFile:
        DecodePaletteFile(line, c, *r.Group);
        break;
      case kRowCustom:
        // Called without a null test, as is Encode, so a custom row must supply both; only
        // WrittenField may be null.
        r.Decode(line, c);
        break;
    }
  }
}

// Adds to out without clearing it. Each switch brings its own leading blank, so several tables can
// be written one after the other.
void EncodeSwitchRows(const SwitchRow* rows, size_t count, const DialogControls& c,
                      std::string* out) {
  for (size_t i = 0; i < count; ++i) {
    const SwitchRow& r = rows[i];
    switch (r.Kind) {
      case kRowFlag:
        if (IsChecked(c, r.Id)) AppendSwitch(out, r.Letter);
        break;
      case kRowText: {
        const std::string text = FieldText(c, r.Id);
        if (!text.empty()) AppendSwitch(out, r.Letter, text);
        break;
      }
      case kRowCheckNumber:
        if (IsChecked(c, r.Id)) AppendSwitch(out, r.Letter, "1");
        break;
      case kRowCheckText:
        // A checked box with an empty field writes the bare letter, which decodes as checked
        // again.
        if (IsChecked(c, r.Id)) AppendSwitch(out, r.Letter, FieldText(c, r.Field));
        break;
      case kRowChoice: {
        const s32 place = IndexIn(*r.Group, FirstChecked(c, *r.Group));
        // Neither the first box nor an empty group is written; both decode as the first box.
        if (place > 0) AppendSwitch(out, r.Letter, std::to_string(place));
        break;
      }
      case kRowGroupPlace:
        // The place counts from one; with none checked the sum is 0 and nothing is written.
        AppendNumberIfSet(out, r.Letter, IndexIn(*r.Group, FirstChecked(c, *r.Group)) + 1);
        break;
      case kRowBits: {
        s32 bits = 0;
        for (size_t b = 0; b < r.Group->size(); ++b)
          if (IsChecked(c, (*r.Group)[b])) bits |= 1 << b;
        AppendNumberIfSet(out, r.Letter, bits);
        break;
      }
      case kRowCombo:
        AppendNumberIfSet(out, r.Letter, EntryOf(SelectedEntry(c, r.Id), r.Count));
        break;
      case kRowSoundFormat:
      case kRowCompressorSoundFormat:
        EncodeSoundFormat(c, *r.Group, out);
        break;
      case kRowDeinterlace:
        EncodeDeinterlace(c, *r.Group, out);
        break;
      case kRowPeakRate:
        EncodePeakRate(c, *r.Group, out);
        break;
      case kRowPaletteFile:
        EncodePaletteFile(c, *r.Group, out);
        break;
      case kRowCustom:
        r.Encode(c, out);
        break;
    }
  }
}

bool SwitchValueReadsBack(const std::string& value) {
  // An empty value writes no text after the letter, so there is nothing to lose.
  if (value.empty()) return true;
  const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  // The reader is expected to take the outer quotes off, so the comparison is made without them.
  const std::string expected = quoted ? value.substr(1, value.size() - 2) : value;
  if (expected.find('"') != std::string::npos) return false;
  // Read back by the library's own reader, after a letter of its own.
  const std::string written = "/v" + value;
  std::vector<char> line(written.begin(), written.end());
  line.push_back(0);
  std::vector<char> got(line.size());
  if (!GetSwitchStr(line.data(), 'V', got.data(), "")) return false;
  // The value must come back unchanged and leave nothing in the line; a remainder means that part
  // of it was not taken as the value.
  return expected == got.data() && FrontEndTrimmed(line.data()).empty();
}

// Returns the id of the first field whose text would not survive, or 0 when all do, which is the
// form ToolDialogValuesReadBack takes. Only fields that encoding would write are tested, so a bad
// text behind an unchecked box does no harm.
int FirstUnreadableField(const SwitchRow* rows, size_t count, const DialogControls& c) {
  for (size_t i = 0; i < count; ++i) {
    const SwitchRow& r = rows[i];
    int field = 0;
    std::string value;
    switch (r.Kind) {
      case kRowText:
        field = r.Id;
        break;
      case kRowCheckText:
        if (IsChecked(c, r.Id)) field = r.Field;
        break;
      case kRowPeakRate: {
        const ControlGroup& ids = *r.Group;
        field = IsChecked(c, ids[kMultipleBox]) ? ids[kMultiple] : ids[kSpecific];
        break;
      }
      case kRowPaletteFile: {
        const ControlGroup& ids = *r.Group;
        if (IsChecked(c, ids[kPaletteFileBox])) field = ids[kPaletteName];
        // Quoted just as EncodePaletteFile does it, because the test must see the text that is
        // really written.
        value = FrontEndQuoteName(FieldText(c, field));
        break;
      }
      case kRowCustom:
        // The row's function names the field it would write now, or 0 for none.
        if (r.WrittenField) field = r.WrittenField(c);
        break;
      default:
        break;
    }
    if (field == 0) continue;
    if (r.Kind != kRowPaletteFile) value = FieldText(c, field);
    if (!SwitchValueReadsBack(value)) return field;
  }
  return 0;
}

// True for field 0 without a message; any other field is reported and gives false, so the caller
// must then not keep the settings.
bool ToolDialogValuesReadBack(const ToolDialogContext* context, const DialogControls& c, int field) {
  if (field == 0) return true;
  const auto label = c.Labels.find(field);
  const std::string name = label == c.Labels.end() || label->second.empty()
                               ? std::string("a setting")
                               : "\"" + label->second + "\"";
  const std::string value = FieldText(c, field);
  // A rate typed as a fraction is the common case of a slash: say how a switch writes one.
  const char* fraction =
      value.find('/') == std::string::npos ? "" : " (A fraction is written with ';', as 30000;1001.)";
  ToolDialogTell(context, "The value \"" + value + "\" of " + name +
                              " cannot be passed on as a switch: it must be one word of plain "
                              "characters, without a blank, a slash (/) or a double quote (\")." +
                              fraction + " These settings are not kept.");
  return false;
}

// Must run again after either box changes, since decoding sets checks and texts but not whether a
// field is enabled.
void EnablePeakRate(DialogControls* c, const ControlGroup& ids) {
  c->Enabled[ids[kMultiple]] = IsChecked(*c, ids[kMultipleBox]);
  c->Enabled[ids[kSpecific]] = IsChecked(*c, ids[kSpecificBox]);
}

// In the order of the types that SplitScalingType returns, so its result can index this list.
const char* const kScalingTypeEntries[3] = {
    "Highest quality (bi-cubic)",
    "Medium quality (bi-linear)",
    "Low quality (dupes or drops pixels)",
};

// The hundreds carry the type and the remainder goes to rest: 203 gives type 2 and 3, 150 gives
// type 1 and 50, 7 gives type 0 and 7.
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

// The inverse of the split: adding this to rest restores any value below 400, as 200 + 3 gives
// 203.
s32 ScalingTypeAddend(s32 scalingType) {
  return scalingType == 1 ? 100 : scalingType == 2 ? 200 : 0;
}

std::string ToolDialogTitle(const char* caption, const std::string& subject) {
  return std::string(caption) + " - " + subject + " ...";
}

void ToolDialogTell(const ToolDialogContext* context, const std::string& text) {
  const FrontEnd& fe = *context->Fe;
  // Without a window of its own the message belongs to the main frame.
  fe.Fx->MessageBox(context->Window ? context->Window : fe.Frame, text, "Notice...",
                    kBoxOk | kBoxIconError);
}
