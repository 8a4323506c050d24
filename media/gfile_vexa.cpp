// The graphics input's Vexa reader over the decoder core compiled into the tool library.
#include "media/gfile.h"

int GFileProbeVexa(GFileState*, const char*) { return kProbeRefused; }

int GFileProbeVexaAt(GFileState*, const char*, u64) { return kProbeRefused; }
