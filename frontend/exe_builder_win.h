// The EXE builder dialog as the player options dialogs open it: the tool dialogs' window
// layer, modal on the player options dialog, showing the picture of the dialog's format.
#ifndef FRONTEND_EXE_BUILDER_WIN_H
#define FRONTEND_EXE_BUILDER_WIN_H

#include <windows.h>

#include <string>

#include "frontend/front_end.h"
#include "qor_types.h"

struct ToolDialogDesc;
struct ToolDialogContext;

// The dialog procedure: the tool dialogs' one, and the other format's picture hidden.
INT_PTR CALLBACK ExeBuilderDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp);
// Modal on the session's owner (the player options dialog). A ToolDialogRunner.
s32 ExeBuilderRun(const ToolDialogDesc& desc, ToolDialogContext* context);

// The front end's ExeBuilder hook.
void Qor2ExeDlgShow(FrontEnd& fe, void* owner, const std::string& nameList,
                    const std::string& playerSwitches, bool vexaPlayer);

#endif
