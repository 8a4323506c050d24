// The case-insensitive string compare of the tools. Not exported: every deliverable that needs
// it compiles this module in.
#ifndef FOUNDATIONS_COMPARE_NOCASE_H
#define FOUNDATIONS_COMPARE_NOCASE_H

#include "qor_types.h"

// -1, 0 or 1, byte by byte, folding a-z to A-Z (no other byte is folded).
s32 CompareNoCase(const char* a, const char* b);

#endif
