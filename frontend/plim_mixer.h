// The Plimmer audio mixer dialog (template PLIMMIX): its switch string PlimMix in and out of
// the controls, and its start from "Mix in sound" when the Plimmer mixer is chosen: a
// Plimmer video and a sound from the selection, the dialog, then the mixer or the batch
// editor. The dialog itself is run by the caller.
#ifndef FRONTEND_PLIM_MIXER_H
#define FRONTEND_PLIM_MIXER_H

#include <functional>
#include <string>

#include "frontend/dialog_state.h"
#include "frontend/front_end.h"

extern const char kPlimMixCaption[];

struct PlimMixDialog {
  std::string Video;  // the Plimmer file mixed into
  std::string Sound;  // the sound to mix in; "-" removes the track; gathered from its field
  ControlState Controls;
  std::string Output;  // gathered, with the Plimmer extension when it had none
};

void PlimMixDecode(const std::string& switches, ControlState* state);
std::string PlimMixEncode(const ControlState& state);

// Init: the caption, the sound field, the output field (the video given the Plimmer
// extension), the switches.
void PlimMixDlgInit(FrontEnd& fe, PlimMixDialog* d);
// A click on a box of a group that may be left empty.
void PlimMixDlgClicked(PlimMixDialog* d, s32 id);
// Keeps the switch string; with names (the main buttons) the sound and output are needed
// first. False, after telling the user, keeps the dialog open.
bool PlimMixDlgGather(FrontEnd& fe, PlimMixDialog* d, bool names);
void PlimMixDlgDefaults(FrontEnd& fe, PlimMixDialog* d);

using PlimMixRun = std::function<s32(FrontEnd& fe, PlimMixDialog& d)>;
void PlimMixStartWith(FrontEnd& fe, const std::string& selection, const PlimMixRun& run);

#endif
