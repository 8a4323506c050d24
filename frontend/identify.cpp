/*
 * Decides what kind of video a file holds from four bytes at its start or, for a player program,
 * at the offset its string block names. FrontEndIdentify joins the steps: it takes the first name
 * of a list, parses the block if there is one, then classifies the bytes at the resulting offset.
 * The offset and switches stay in the FrontEnd for the caller, only until the next identification.
 */
#include "frontend/identify.h"

#include <string.h>

#include <vector>

#include "frontend/names.h"

namespace {

const size_t kMagicBytes = 4;
const size_t kEmbeddedSwitchChars = 255;
const char kOldVexaMessage[] =
    "This Vexa file uses an old or beta Vexa file format - please re-Vexa the original video "
    "file.";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at text[at...]; 0 when it does not fit a signed 32-bit offset.
s32 ReadOffset(const std::string& text, size_t at) {
  // Checking after each digit keeps value small enough for the next multiplication, however many
  // digits follow; 2147483648 already gives 0.
  s64 value = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    value = value * 10 + (text[at] - '0');
    if (value > 0x7FFFFFFF) return 0;
  }
  return s32(value);
}

bool IsProgramFile(const std::string& name) {
  return FrontEndExtensionIs(name, ".EXE") || FrontEndExtensionIs(name, ".SCR");
}

}  // namespace

VideoKind FrontEndClassifyMagic(const u8* bytes, size_t count) {
  if (count < kMagicBytes) return kVideoNone;
  if (memcmp(bytes, "VXA", 3) == 0)
    return bytes[3] >= 'f' && bytes[3] <= 'i' ? kVideoVexa : kVideoOldVexa;
  if (memcmp(bytes, "PLM2", 4) == 0 || memcmp(bytes, "PLM4", 4) == 0) return kVideoPlimmer;
  return kVideoNone;
}

EmbeddedCommand FrontEndParseStringBlock(const u16* units, size_t count) {
  std::string text;
  for (size_t i = 0; i < count;) {
    const size_t length = units[i++];
    // A length beyond the data is cut to the units left: with count 10, i at 4 and length 20, end
    // is 10. A zero length leaves end at i, and the next unit is read as a length.
    const size_t end = length < count - i ? i + length : count;
    for (; i < end; ++i) {
      const char c = char(units[i] & 0xFF);
      if (c) text += c;
    }
  }
  while (!text.empty() && text.back() == '~') text.pop_back();
  EmbeddedCommand found{"", 0};
  for (size_t at = text.find(':'); at != std::string::npos; at = text.find(':', at + 1)) {
    if (at + 1 < text.size() && IsDigit(text[at + 1])) {
      found.Offset = ReadOffset(text, at + 1);
      break;
    }
  }
  // Offsets go out before the cut, so their digits use up none of the 255 characters.
  found.Switches = FrontEndStripOffsets(text, ':').substr(0, kEmbeddedSwitchChars);
  return found;
}

VideoKind FrontEndIdentify(FrontEnd& fe, const std::string& list, bool lookInside) {
  const FrontEndEffects& fx = *fe.Fx;
  fe.EmbeddedOffset = 0;
  fe.EmbeddedSwitches.clear();
  std::string name;
  FrontEndNextName(list.c_str(), &name);
  if (name.empty()) return kVideoNone;
  const std::string file = FrontEndJoinFolder(fe.Path, name);
  if (lookInside && IsProgramFile(file)) {
    std::vector<u16> block;
    if (fx.ReadStringBlock(file, &block)) {
      const EmbeddedCommand found = FrontEndParseStringBlock(block.data(), block.size());
      fe.EmbeddedOffset = found.Offset;
      fe.EmbeddedSwitches = found.Switches;
    }
  }
  u8 magic[kMagicBytes];
  // Without a block the offset is still 0, and a program is judged by its own first bytes.
  const s32 got = fx.ReadFileBytes(file, u64(fe.EmbeddedOffset), magic, kMagicBytes);
  if (got < 0) return kVideoNone;
  const VideoKind kind = FrontEndClassifyMagic(magic, size_t(got));
  if (kind == kVideoOldVexa) FrontEndTell(fe, kOldVexaMessage);
  return kind;
}
