// The converter dialog on Windows: the procedure of VEXACONV, which only moves its state in
// and out of the controls, and the start operation of the main window's "Convert a file". The
// procedure takes its window record as the lParam of WM_INITDIALOG, so a test program can make
// the dialog modeless over the same record.
#ifndef FRONTEND_CONVERTER_DIALOG_WIN_H
#define FRONTEND_CONVERTER_DIALOG_WIN_H

#include <windows.h>

#include <string>

#include "frontend/converter.h"
#include "frontend/dialog_controls_win.h"

struct ConvWindow {
  ToolDialogHost Host;
  ConvDialog* Dialog;
};

INT_PTR CALLBACK VexaConvDlgProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// The output type menu beside its button; a choice changes the groups in use.
void VexaConvDlgOutputTypeMenu(HWND dialog, ConvWindow* w);

void VexaConvDlgStart(FrontEnd& fe, const std::string& selection);

#endif
