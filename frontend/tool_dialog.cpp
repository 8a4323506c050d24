#include "frontend/tool_dialog.h"

#include <string.h>

#include "frontend/launcher.h"
#include "frontend/names.h"
#include "qorutil.h"

bool IsChecked(const DialogControls& c, int id) {
  const auto it = c.Checks.find(id);
  return it != c.Checks.end() && it->second;
}

std::string FieldText(const DialogControls& c, int id) {
  const auto it = c.Texts.find(id);
  return it == c.Texts.end() ? std::string() : FrontEndTrimmed(it->second);
}

s32 SelectedEntry(const DialogControls& c, int id) {
  const auto it = c.Selections.find(id);
  return it == c.Selections.end() || it->second < 0 ? 0 : it->second;
}

void CheckOneOf(DialogControls* c, const int* group, size_t count, int checked) {
  for (size_t i = 0; i < count; ++i) c->Checks[group[i]] = group[i] == checked;
}

void ClickInGroup(DialogControls* c, const int* group, size_t count, int clicked) {
  CheckOneOf(c, group, count, IsChecked(*c, clicked) ? 0 : clicked);
}

s32 CheckedPlace(const DialogControls& c, const int* group, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (IsChecked(c, group[i])) return s32(i + 1);
  return 0;
}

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

void AppendSoundFormat(const DialogControls& c, const int (&group)[4], std::string* out) {
  static const char* const kSwitches[] = {" /b8 /c1", " /b8 /c2", " /b16 /c1", " /b16 /c2"};
  const s32 place = CheckedPlace(c, group, 4);
  if (place) *out += kSwitches[place - 1];
}

std::string FormatTenths(s32 num, u32 den) {
  // In 64 bits: twice the tenths plus one, halved, so halves go away from zero.
  const u64 d = den ? den : 1;
  const u64 magnitude = num < 0 ? u64(-s64(num)) : u64(num);
  const u64 tenths = (magnitude * 20 + d) / (d * 2);
  const std::string text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  return num < 0 && tenths != 0 ? "-" + text : text;
}

void DecodeSwitchRows(const SwitchRow* rows, size_t count, const std::string& switches,
                      DialogControls* c) {
  SwitchLine line(switches);
  for (size_t i = 0; i < count; ++i) {
    const SwitchRow& r = rows[i];
    switch (r.Kind) {
      case kRowFlag:
        c->Checks[r.Id] = line.Flag(r.Letter);
        break;
      case kRowText:
        c->Texts[r.Id] = line.Text(r.Letter, r.Default);
        break;
      case kRowCheckNumber:
        c->Checks[r.Id] = line.Number(r.Letter, 0) != 0;
        break;
      case kRowCheckText: {
        bool valued = false;
        c->Texts[r.Field] = line.Text(r.Letter, "", &valued);
        c->Checks[r.Id] = line.Flag(r.Letter) || valued;
        break;
      }
      case kRowCustom:
        r.Decode(&line, c);
        break;
    }
  }
}

std::string EncodeSwitchRows(const SwitchRow* rows, size_t count, const DialogControls& c) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    const SwitchRow& r = rows[i];
    switch (r.Kind) {
      case kRowFlag:
        if (IsChecked(c, r.Id)) AppendSwitch(&out, r.Letter);
        break;
      case kRowText: {
        const std::string text = FieldText(c, r.Id);
        if (!text.empty()) AppendSwitch(&out, r.Letter, text);
        break;
      }
      case kRowCheckNumber:
        if (IsChecked(c, r.Id)) AppendSwitch(&out, r.Letter, "1");
        break;
      case kRowCheckText:
        if (IsChecked(c, r.Id)) AppendSwitch(&out, r.Letter, FieldText(c, r.Field));
        break;
      case kRowCustom:
        r.Encode(c, &out);
        break;
    }
  }
  return out;
}

void ToolDialogTell(const ToolDialogContext* context, const std::string& text) {
  const FrontEnd& fe = *context->Fe;
  fe.Fx->MessageBox(context->Window ? context->Window : fe.Frame, text, "Notice...",
                    kBoxOk | kBoxIconError);
}

const char* const kScalingTypeEntries[3] = {
    "Highest quality (bi-cubic)",
    "Medium quality (bi-linear)",
    "Low quality (dupes or drops pixels)",
};

void SendBatchLines(FrontEnd& fe, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    if (!LaunchSendBatchLine(fe, line)) return;
}
