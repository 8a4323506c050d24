// The Plimmer player options dialog (template PLMPLAY), opened by advanced play on a list of
// Plimmer names: its switch string PlimPlay in and out of the controls, and its buttons: play
// the names (the dialog stays open), set the quick-play switches, make an EXE.
#ifndef FRONTEND_PLIM_PLAYER_H
#define FRONTEND_PLIM_PLAYER_H

#include <string>
#include <vector>

#include "frontend/dialog_state.h"
#include "frontend/front_end.h"

extern const char kPlimPlayCaption[];

// The entries of a combo box, in the order of their values.
struct ComboItems {
  s32 Id;
  std::vector<std::string> Items;
};
extern const std::vector<ComboItems> kPlimPlayCombos;

struct PlimPlayDialog {
  std::string NameList;  // quoted names, each a plain name or name|offset
  ControlState Controls;
};

void PlimPlayDecode(const std::string& switches, ControlState* state);
std::string PlimPlayEncode(const ControlState& state);

void PlimPlayDlgInit(FrontEnd& fe, PlimPlayDialog* d);
// The loop count and the frame rate fields follow their boxes.
void PlimPlayDlgEnable(PlimPlayDialog* d);
// Keeps the switch string; false, after telling the user, when it is refused.
bool PlimPlayDlgGather(FrontEnd& fe, PlimPlayDialog* d);
void PlimPlayDlgDefaults(FrontEnd& fe, PlimPlayDialog* d);
// "Play": the Plimmer player on the names with the gathered switches.
void PlimPlayDlgPlay(FrontEnd& fe, PlimPlayDialog* d);
// "Set as Quick": asked first; on Yes the gathered switches become the quick-play ones.
void PlimPlayDlgSetQuick(FrontEnd& fe, PlimPlayDialog* d);
// "Make EXE": the EXE builder on the names with the gathered switches.
void PlimPlayDlgMakeExe(FrontEnd& fe, PlimPlayDialog* d);

#endif
