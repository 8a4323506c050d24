// The QuickTime readers QTFile and QTSFile and the process-wide environment they share (the
// exported functions are declared in qorutil.h). They reach the movie framework only through
// the platform record of qt_platform.h.
#ifndef MEDIA_MOVIES_QT_READER_H
#define MEDIA_MOVIES_QT_READER_H

#include "qorutil.h"

// The environment's state: 0 not started, 1 ready, 2 failed (not retried until QORQTShutdown).
enum { kQtEnvironmentOff = 0, kQtEnvironmentReady = 1, kQtEnvironmentFailed = 2 };
u32 QtEnvironmentState();
// The hidden idle window made by the start (null while the environment is not ready).
void* QtIdleWindow();

// True when a QTSFile's sound has ended (its time used up, or a render that failed or yielded
// nothing): every later QTSFileGet, until a QTSFileGoto, gives silence.
bool QTSFileEnded(const QTSFile* s);

// Texts the readers report at level 4.
extern const char kQtBadNameWarning[];
extern const char kQtNoExporterWarning[];
extern const char kQtRenderFailedWarning[];  // a printf format with the error number

#endif
