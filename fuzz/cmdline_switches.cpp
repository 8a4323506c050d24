// Command lines as users type them: every switch getter, the cancelling switches and the word
// cutters on arbitrary bytes. Buffers are exactly as large as their contents, so that any
// write past them is caught; a line never grows.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "foundations/cmdline.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const char letter = char(data[0]);
  const char other = char(data[1]);
  std::vector<char> line(data + 2, data + size);
  line.push_back(0);
  const size_t length = strlen(line.data());
  std::vector<char> word(length + 1);

  RemoveMinusSwitches(line.data());
  Check(strlen(line.data()) <= length);
  s32 num;
  u32 den;
  GetSwitchFractional(line.data(), letter, &num, &den, 1, 1);
  Check(den != 0);
  GetSwitchNum(line.data(), other, 0);
  GetSwitch(line.data(), letter);
  GetSwitchStrN(line.data(), other, word.data(), word.size(), "");
  GetSwitchStr(line.data(), letter, word.data(), "");
  Check(strlen(line.data()) <= length);

  std::vector<char> copy(line);
  GetAndRemoveFirstQuotedN(word.data(), 8, copy.data());
  GetAndRemoveFirstQuoted(word.data(), copy.data());
  GetAndRemoveFirst(word.data(), copy.data());
  RemoveQuotes(copy.data());
  atofr(line.data(), &num, &den);
  Check(den != 0);
  HasExtension(line.data());
  FilePieces pieces;
  SplitFilePieces(line.data(), &pieces);
  char joined[16];
  JoinFilePieces(joined, sizeof joined, pieces, true, true, true, true);
  char temp[12];
  GetTempNameN(temp, sizeof temp, line.data(), line.data(), num);
  Trim(line.data());
  Check(strlen(line.data()) == 0 || !CmdIsBlank(line[0]));
  return 0;
}
