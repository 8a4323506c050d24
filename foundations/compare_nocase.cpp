/*
 * Walks both strings in step, skipping equal bytes, and lets the first pair that still differs
 * after folding decide, compared as unsigned bytes.
 */
#include "foundations/compare_nocase.h"

namespace {

char FoldAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

}  // namespace

s32 CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a == *b) {
      if (*a == 0) return 0;
      continue;
    }
    unsigned char fa = static_cast<unsigned char>(FoldAsciiUpper(*a));
    unsigned char fb = static_cast<unsigned char>(FoldAsciiUpper(*b));
    if (fa != fb) return fa < fb ? -1 : 1;
  }
}
