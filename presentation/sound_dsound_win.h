// The DirectSound back end over the system's DirectSound (Windows builds only): DSOUND.DLL is
// loaded at run time.
#ifndef PRESENTATION_SOUND_DSOUND_WIN_H
#define PRESENTATION_SOUND_DSOUND_WIN_H

#include "decoder/sound_output.h"

// The SoundOutEntry of the DirectSound back end. The parameter is a caller's IDirectSound, or
// null to create one (and release it after the last track).
SoundTrackOpenFunc DSoundEntry(void* parameter);

#endif
