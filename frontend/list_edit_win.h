// The list file editor's window: the dialog procedure that moves the editor's lines, fields
// and title in and out of the controls of LISTFILE, and the list files read and written with
// the library's file calls.
#ifndef FRONTEND_LIST_EDIT_WIN_H
#define FRONTEND_LIST_EDIT_WIN_H

#include <windows.h>

#include <string>

#include "frontend/front_end.h"
#include "frontend/list_edit.h"

// List files on disk: read whole, replaced through a temporary file in the same folder.
extern const ListFileStore kListFileDisk;

// The editor's window while it shows. Busy keeps the fields' change notifications out while
// the editor fills them, and commands out while one runs (from a box's message loop).
struct ListEditWindow {
  ListEditor* Editor;
  int Busy;
  bool Modal;
  s32 Result;  // 0 while open, then the id that closed it
};

INT_PTR CALLBACK ListEditDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);

// Modal on the frame window and centred on it. A ListEditRunner.
void ListEditRun(ListEditor* editor);
// The same window without a modal loop (the tests drive it); w must outlive the window, which
// hides itself when the editor closes.
HWND ListEditCreate(ListEditWindow* w, HWND owner);

// The main window's "List files...", plain play of a list and a list on the command line.
void ListEditDlgShow(FrontEnd& fe, const std::string& listText);

#endif
