// The Plimmer tool dialogs on Windows: the procedures of PLMCOMP, PLIMMIX and PLMPLAY, which
// only move their state in and out of the controls, and the start operations the main window
// calls. A procedure takes its window record as the lParam of WM_INITDIALOG, so a test program
// can make the dialog modeless over the same record.
#ifndef FRONTEND_PLIM_DIALOGS_WIN_H
#define FRONTEND_PLIM_DIALOGS_WIN_H

#include <windows.h>

#include <string>

#include "frontend/dialog_controls_win.h"
#include "frontend/plim_compressor.h"
#include "frontend/plim_mixer.h"
#include "frontend/plim_player.h"

struct PlimCompWindow {
  ToolDialogHost Host;
  PlimCompDialog* Dialog;
};
struct PlimMixWindow {
  ToolDialogHost Host;
  PlimMixDialog* Dialog;
};
struct PlimPlayWindow {
  ToolDialogHost Host;
  PlimPlayDialog* Dialog;
};

INT_PTR CALLBACK PlimCompDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK PlimMixDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
INT_PTR CALLBACK PlimPlayDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// The main window's "Plim" button, "Mix in sound" for the Plimmer mixer, and advanced play
// of Plimmer names.
void PlimCompDlgStart(FrontEnd& fe, const std::string& selection);
void PlimMixDlgStart(FrontEnd& fe, const std::string& selection);
void PlimPlayDlgShow(FrontEnd& fe, const std::string& nameList);

#endif
