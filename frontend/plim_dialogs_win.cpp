/*
 * Connects three dialog templates to the state records that hold their contents. A procedure
 * passes its messages to ToolDialogMessage with an init function, which fills the state and shows
 * it, and a command function, which reads the controls into the state or changes the state inside
 * ChangeControls. Switches and names are worked out by functions that see the state, not the
 * controls. The window record sits on the stack of the start operation and must stay there until
 * RunModal returns.
 */
#include "frontend/plim_dialogs_win.h"

#include "frontend/dialog_actions.h"
#include "frontend/plim_dialogs_res.h"
#include "frontend/qorvideo_res.h"
#include "frontend/web_pages.h"

namespace {

const char kCompTemplate[] = QV_NAME_TEXT(PLIM_TEMPLATE_COMP_NAME);
const char kMixTemplate[] = QV_NAME_TEXT(PLIM_TEMPLATE_MIX_NAME);
const char kPlayTemplate[] = QV_NAME_TEXT(PLIM_TEMPLATE_PLAY_NAME);

const char kCompHelpPage[] = "cwp";
const char kMixHelpPage[] = "mxp";
const char kPlayHelpPage[] = "pap";

// The player options dialog ends with 0 whichever way it closes.
const s32 kPlayerClosed = 0;

void CompInit(HWND dialog, PlimCompWindow* w) {
  PlimCompDlgInit(*w->Host.Fe, w->Dialog);
  ApplyControls(dialog, nullptr, w->Dialog->Controls);
}

void MixInit(HWND dialog, PlimMixWindow* w) {
  PlimMixDlgInit(*w->Host.Fe, w->Dialog);
  ApplyControls(dialog, nullptr, w->Dialog->Controls);
}

// The lists are filled first because a decoded choice is an entry number, and a combo box without
// entries has nothing to select.
void PlayInit(HWND dialog, PlimPlayWindow* w) {
  for (const ComboItems& combo : kPlimPlayCombos) FillCombo(dialog, combo.Id, combo.Items);
  PlimPlayDlgInit(*w->Host.Fe, w->Dialog);
  ApplyControls(dialog, nullptr, w->Dialog->Controls);
}

// ---- The compressor

void CompCommand(HWND dialog, PlimCompWindow* w, int id) {
  FrontEnd& fe = *w->Host.Fe;
  PlimCompDialog& d = *w->Dialog;
  switch (id) {
    case IDC_TOOL_RUN:
    case IDC_TOOL_BATCH:
    case IDC_TOOL_CANCEL:
      // The gather works on the state, so what the user typed has to be read into it first. A
      // gather that fails leaves the dialog open.
      ReadControls(dialog, &d.Controls);
      if (PlimCompDlgGather(fe, &d, id != IDC_TOOL_CANCEL)) ToolDialogEnd(dialog, &w->Host, id);
      return;
    case IDC_TOOL_DEFAULTS:
      ChangeControls(dialog, &d.Controls, [&] { PlimCompDlgDefaults(fe, &d); });
      return;
    case IDC_PC_HELP:
      FrontEndHelpPage(fe, kCompHelpPage);
      return;
    case IDC_PC_FAQ:
      FrontEndPlimFaq(fe);
      return;
    case IDC_PC_BROWSE:
      ChangeControls(dialog, &d.Controls, [&] {
        DialogBrowseOutput(fe, dialog, &d.Controls, IDC_PC_OUTPUT, d.Batch, kKindPlimmer,
                           "Choose the output Plimmer filename...");
      });
      return;
    case IDC_PC_PAL_BROWSE:
      ChangeControls(dialog, &d.Controls,
                     [&] { DialogBrowsePalette(fe, dialog, &d.Controls, IDC_PC_PAL_FILE); });
      return;
    case IDC_PC_SCALING_TYPE: {
      const s32 chosen = ToolDialogMenu(dialog, &w->Host, id, kScalingTypeItems, d.ScalingType);
      // A negative result keeps the type as it was; 0 is a real entry, so it has to pass the test.
      if (chosen >= 0) d.ScalingType = chosen;
      return;
    }
  }
  ChangeControls(dialog, &d.Controls, [&] { PlimCompDlgClicked(&d, id); });
}

// ---- The mixer

void MixCommand(HWND dialog, PlimMixWindow* w, int id) {
  FrontEnd& fe = *w->Host.Fe;
  PlimMixDialog& d = *w->Dialog;
  switch (id) {
    case IDC_TOOL_RUN:
    case IDC_TOOL_BATCH:
    case IDC_TOOL_CANCEL:
      ReadControls(dialog, &d.Controls);
      // On Cancel the names are not required but the switches are still kept; PlimMixStartWith
      // then gets IDC_TOOL_CANCEL and starts nothing.
      if (PlimMixDlgGather(fe, &d, id != IDC_TOOL_CANCEL)) ToolDialogEnd(dialog, &w->Host, id);
      return;
    case IDC_TOOL_DEFAULTS:
      ChangeControls(dialog, &d.Controls, [&] { PlimMixDlgDefaults(fe, &d); });
      return;
    case IDC_PM_HELP:
      FrontEndHelpPage(fe, kMixHelpPage);
      return;
    case IDC_PM_FAQ:
      FrontEndPlimFaq(fe);
      return;
    case IDC_PM_BROWSE_SOUND:
      ChangeControls(dialog, &d.Controls,
                     [&] { MixDlgBrowseSound(fe, dialog, &d.Controls, IDC_PM_SOUND); });
      return;
    case IDC_PM_BROWSE_OUTPUT:
      ChangeControls(dialog, &d.Controls, [&] {
        DialogBrowseOutput(fe, dialog, &d.Controls, IDC_PM_OUTPUT, false, kKindPlimmer,
                           "Choose the output Plimmer filename...");
      });
      return;
  }
  ChangeControls(dialog, &d.Controls, [&] { PlimMixDlgClicked(&d, id); });
}

// ---- The player options

void PlayCommand(HWND dialog, PlimPlayWindow* w, int id) {
  FrontEnd& fe = *w->Host.Fe;
  PlimPlayDialog& d = *w->Dialog;
  // Read here once, since playing, closing, quick play and the exe builder all gather from the
  // state.
  ReadControls(dialog, &d.Controls);
  switch (id) {
    case IDC_TOOL_RUN:
      // The dialog stays open after a start, so options can be changed and played again.
      PlimPlayDlgPlay(fe, &d);
      return;
    case IDC_TOOL_CANCEL:
      if (PlimPlayDlgGather(fe, &d)) ToolDialogEnd(dialog, &w->Host, kPlayerClosed);
      return;
    case IDC_TOOL_DEFAULTS:
      ChangeControls(dialog, &d.Controls, [&] { PlimPlayDlgDefaults(fe, &d); });
      return;
    case IDC_PP_SET_QUICK:
      PlimPlayDlgSetQuick(fe, &d);
      return;
    case IDC_PP_MAKE_EXE:
      PlimPlayDlgMakeExe(fe, &d);
      return;
    case IDC_PP_HELP:
      FrontEndHelpPage(fe, kPlayHelpPage);
      return;
    case IDC_PP_FAQ:
      FrontEndPlimFaq(fe);
      return;
  }
  // Both fields are set from their boxes whatever was clicked, so the id is not needed.
  ChangeControls(dialog, &d.Controls, [&] { PlimPlayDlgEnable(&d); });
}

}  // namespace

// The record type must match the one whose address PlimCompDlgStart gives RunModal: it arrives as
// an untyped lParam, so the compiler cannot catch a mismatch.
INT_PTR CALLBACK PlimCompDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  return ToolDialogMessage<PlimCompWindow>(dialog, msg, wp, lp, CompInit, CompCommand);
}

INT_PTR CALLBACK PlimMixDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  return ToolDialogMessage<PlimMixWindow>(dialog, msg, wp, lp, MixInit, MixCommand);
}

INT_PTR CALLBACK PlimPlayDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  return ToolDialogMessage<PlimPlayWindow>(dialog, msg, wp, lp, PlayInit, PlayCommand);
}

void PlimCompDlgStart(FrontEnd& fe, const std::string& selection) {
  PlimCompStartWith(fe, selection, [](FrontEnd& f, PlimCompDialog& d) {
    PlimCompWindow w = {{&f, false, -1, nullptr}, &d};
    return RunModal(f, kCompTemplate, PlimCompDlgProc, &w);
  });
}

// The result of RunModal goes back to PlimMixStartWith, which launches on IDC_TOOL_RUN, sends a
// job on IDC_TOOL_BATCH and stops on other values.
void PlimMixDlgStart(FrontEnd& fe, const std::string& selection) {
  PlimMixStartWith(fe, selection, [](FrontEnd& f, PlimMixDialog& d) {
    PlimMixWindow w = {{&f, false, -1, nullptr}, &d};
    return RunModal(f, kMixTemplate, PlimMixDlgProc, &w);
  });
}

// NameList is set before the dialog runs because its init builds the caption from it. The result
// is dropped, as the buttons do their work while the dialog is open.
void PlimPlayDlgShow(FrontEnd& fe, const std::string& nameList) {
  PlimPlayDialog d{};
  d.NameList = nameList;
  PlimPlayWindow w = {{&fe, false, -1, nullptr}, &d};
  RunModal(fe, kPlayTemplate, PlimPlayDlgProc, &w);
}
