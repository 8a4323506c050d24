#include "foundations/sequence_digits.h"

#include <string.h>

namespace {

size_t DecimalDigits(u64 v) {
  size_t n = 0;
  for (; v; v /= 10) ++n;
  return n;
}

}  // namespace

size_t SequenceFillDigits(char* out, size_t size, const char* pattern, u64 number) {
  const size_t length = strlen(pattern);
  const char* leftmost = strchr(pattern, '?');
  // The digits left over once every '?' has taken one grow the name.
  u64 overflow = number;
  for (const char* p = leftmost; p && *p; ++p)
    if (*p == '?') overflow /= 10;
  const size_t total = length + (leftmost ? DecimalDigits(overflow) : 0);
  // Written from the end backwards, dropping what lies beyond the buffer.
  auto put = [&](size_t at, char c) {
    if (at + 1 < size) out[at] = c;
  };
  size_t at = total;
  u64 rest = number;
  for (size_t i = length; i-- > 0;) {
    const char c = pattern[i];
    if (c != '?') {
      put(--at, c);
      continue;
    }
    put(--at, char('0' + rest % 10));
    rest /= 10;
    if (pattern + i == leftmost)
      for (; rest; rest /= 10) put(--at, char('0' + rest % 10));
  }
  if (size) out[total < size ? total : size - 1] = 0;
  return total;
}
