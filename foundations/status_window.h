// The progress status window of a command-line tool: one per process, run on the thread that
// opened it. The exported functions (StatusInit ... StatusClose) are declared in qorutil.h.
#ifndef FOUNDATIONS_STATUS_WINDOW_H
#define FOUNDATIONS_STATUS_WINDOW_H

#include <stddef.h>

#include "qor_types.h"
#include "qorutil.h"

// The window class name of a module: "QORSTATUS" and one letter 'A' + each 4-bit digit of the
// low 16 bits of its instance handle, highest first, so that each module has its own class.
// out holds at least 14 bytes.
void StatusClassName(uintptr_t instance, char* out);

// The size of the status text, the subtitle and the title (terminator included).
enum { kStatusTextSize = 256 };

#endif
