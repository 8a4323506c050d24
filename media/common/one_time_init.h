// One-time initialisations of qorutil's platform components, once per process. The flags
// have no lock: the library's callers make these calls from one thread.
#ifndef MEDIA_COMMON_ONE_TIME_INIT_H
#define MEDIA_COMMON_ONE_TIME_INIT_H

#include "qorutil.h"

extern "C" {
// The imaging kit: the kit's own result the first time (1 ready, 0 not), then 1.
s32 QORAPI QORVICInit(void);
// Video for Windows' file library (Windows build only).
void QORAPI QORAVIInit(void);
}

#endif
