// The waveOut back end over the system's waveOut (Windows builds only).
#ifndef PRESENTATION_SOUND_WAVEOUT_WIN_H
#define PRESENTATION_SOUND_WAVEOUT_WIN_H

#include "decoder/sound_output.h"

// The SoundOutEntry of the waveOut back end; ignores its parameter.
SoundTrackOpenFunc WaveOutEntry(void* parameter);

#endif
