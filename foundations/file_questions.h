// Questions a tool asks before it writes a file: may an existing file be overwritten, and is
// the output a different file from the input. The exported forms (overwrite, CheckForDup) are
// declared in qorutil.h; nothing else is shared.
#ifndef FOUNDATIONS_FILE_QUESTIONS_H
#define FOUNDATIONS_FILE_QUESTIONS_H

#include "qor_types.h"
#include "qorutil.h"

#endif
