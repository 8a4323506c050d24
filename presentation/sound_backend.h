// What a sound output back end builds on: the contract the playback core defines
// (decoder/sound_output.h) and the place of the back end's own state in each track's record.
#ifndef PRESENTATION_SOUND_BACKEND_H
#define PRESENTATION_SOUND_BACKEND_H

#include "decoder/sound_output.h"
#include "qor_types.h"

// The back end's state inside the record's private area; State must fit there.
template <class State>
State& SoundPrivateState(SoundBackEnd* s) {
  static_assert(sizeof(State) <= sizeof(s->Private), "the state does not fit the record");
  static_assert(alignof(State) <= alignof(void*), "the record's private area is pointer aligned");
  return *reinterpret_cast<State*>(s->Private);
}

#endif
