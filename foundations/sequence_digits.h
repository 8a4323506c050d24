// Numbered file sequences: a pattern is a file name whose varying digits are written as '?'.
// The graphics input fills patterns to open each member; the front end fills them to probe
// which members exist.
#ifndef FOUNDATIONS_SEQUENCE_DIGITS_H
#define FOUNDATIONS_SEQUENCE_DIGITS_H

#include <stddef.h>

#include "qor_types.h"

// Writes pattern with its '?' filled by the decimal digits of number, least significant digit
// in the rightmost '?'; '?' beyond the number's digits take 0, and digits that do not fit are
// inserted before the leftmost '?' (img?? with 123 gives img123). A pattern without '?' is
// copied. Writes at most size - 1 bytes and a terminator; returns the length of the whole
// result, so a result of size or more means it was cut.
size_t SequenceFillDigits(char* out, size_t size, const char* pattern, u64 number);

#endif
