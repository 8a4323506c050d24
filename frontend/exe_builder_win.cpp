/*
 * Runs the EXE builder dialog on Windows: Qor2ExeDlgShow passes ExeBuilderRun to Qor2ExeDlgStart
 * as its runner, and ToolDialogProc handles the messages.
 */
#include "frontend/exe_builder_win.h"

#include "frontend/exe_builder.h"
#include "frontend/exe_builder_res.h"
#include "frontend/tool_dialog_win.h"

INT_PTR CALLBACK ExeBuilderDialogProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  const INT_PTR result = ToolDialogProc(dialog, msg, wp, lp);
  if (msg == WM_INITDIALOG) {
    // Only in WM_INITDIALOG does lp carry the pointer given to DialogBoxParamA.
    const ToolDialogWindow* w = reinterpret_cast<const ToolDialogWindow*>(lp);
    const bool vexa = static_cast<const ExeBuilderSession*>(w->Context)->Vexa;
    ShowWindow(GetDlgItem(dialog, vexa ? IDC_EB_PLIMMER_PICTURE : IDC_EB_VEXA_PICTURE), SW_HIDE);
  }
  return result;
}

s32 ExeBuilderRun(const ToolDialogDesc& desc, ToolDialogContext* context) {
  // May live on the stack, since the modal call below returns only after the dialog has closed.
  ToolDialogWindow w{&desc, context, true, false, kToolDialogStays, {}};
  const ExeBuilderSession& s = *static_cast<const ExeBuilderSession*>(context);
  // Owned by the player options dialog, so that dialog waits while this one shows.
  const INT_PTR result =
      DialogBoxParamA(static_cast<HINSTANCE>(s.Fe->Instance), desc.Template,
                      static_cast<HWND>(s.Owner), ExeBuilderDialogProc, reinterpret_cast<LPARAM>(&w));
  // The window is gone by now, so no later code may use its handle.
  context->Window = nullptr;
  return s32(result);
}

void Qor2ExeDlgShow(FrontEnd& fe, void* owner, const std::string& nameList,
                    const std::string& playerSwitches, bool vexaPlayer) {
  Qor2ExeDlgStart(fe, owner, nameList, playerSwitches, vexaPlayer, ExeBuilderRun);
}
