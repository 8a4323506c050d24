// The one-time Video for Windows initialisation of the library (exported).
#ifndef MEDIA_AVI_INIT_H
#define MEDIA_AVI_INIT_H

#include "qor_types.h"

#ifdef __cplusplus
extern "C" {
#endif
// Initialises Video for Windows' file library once per process.
void QORAPI QORAVIInit(void);
#ifdef __cplusplus
}
#endif

#endif
