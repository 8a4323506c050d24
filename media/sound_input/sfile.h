// The sound input's handle within qorutil: opening by request (lists open their entries this
// way, one level deeper), and what a list needs to know of an open entry. The exported calls
// are declared in qorutil.h.
#ifndef MEDIA_SOUND_INPUT_SFILE_H
#define MEDIA_SOUND_INPUT_SFILE_H

#include "media/sound_input/sfile_source.h"
#include "qorutil.h"

// The open the exported SFileOpen makes, with the request's list depth.
SFile* SFileOpenRequest(const SFileRequest& request);

// The whole (trimmed) sound in output bytes: what SFileGet delivers from the start to the end.
u64 SFileOutputBytes(const SFile* file);
// The same in the source's bytes, as stored.
u64 SFileSourceBytes(const SFile* file);

#endif
